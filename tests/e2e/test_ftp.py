"""FTP against pyftpdlib: passive, binary, anonymous or with credentials."""

import pytest

BINARY = bytes(range(256)) * 4 + "\r\nCRLF stays\r\n".encode()


@pytest.fixture(scope="module")
def files(ftp):
    (ftp.root / "hello.txt").write_bytes(b"hello over ftp\r\n")
    (ftp.root / "bom16.txt").write_bytes(b"\xff\xfe" + "ftp \u2603".encode("utf-16-le"))
    (ftp.root / "dir").mkdir()
    (ftp.root / "dir" / "listed.txt").write_bytes(b"x")
    return ftp


@pytest.mark.parametrize("path, credentials, body", [
    ("/hello.txt", "", b"hello over ftp\r\n"),
    ("/hello.txt", "alice:wonderland@", b"hello over ftp\r\n"),
    ("/bom16.txt", "", "ftp \u2603".encode()),
])
def test_ftp_file(run, files, path, credentials, body):
    result = run(files.url(path, credentials))
    assert (result.status, result.stdout, result.stderr) == (0, body, "")


def test_ftp_directory_is_listed(run, files):
    result = run(files.url("/dir/"))
    assert result.status == 0
    assert b"listed.txt" in result.stdout


@pytest.mark.parametrize("path, credentials, message", [
    ("/missing.txt", "", "The remote server returned an error: (550) /missing.txt is not "
                         "retrievable."),
    ("/hello.txt", "alice:wrong@", "The remote server returned an error: (530) "
                                   "Authentication failed."),
])
def test_ftp_refusals_name_the_reply(run, files, path, credentials, message):
    result = run(files.url(path, credentials))
    assert (result.status, result.stdout, result.stderr) == (254, b"", message + "\n")
    assert "wrong" not in result.stderr


def test_address_in_passive_reply_is_ignored(run, tmp_path):
    from conftest import FtpServer
    (tmp_path / "hello.txt").write_bytes(b"via the control host")
    # 127.0.0.2 is loopback too, but nothing listens there: following the
    # reply would fail.
    server = FtpServer(tmp_path, masquerade_address="127.0.0.2")
    try:
        result = run(server.url("/hello.txt"))
    finally:
        server.stop()
    assert (result.status, result.stdout, result.stderr) == (0, b"via the control host", "")
