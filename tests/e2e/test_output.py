"""Standard output that refuses the body, and standard streams that were
closed when urlcat began."""

import os
import subprocess
import signal

import pytest

from conftest import WINDOWS

# The line end of urlcat's messages.
EOL = b"\r\n" if WINDOWS else b"\n"


def test_full_disk_is_never_success(urlcat_path):
    with open("/dev/full", "wb") as full:
        result = subprocess.run([urlcat_path, "/etc/hostname"], stdout=full,
                                stderr=subprocess.PIPE, timeout=30)
    assert result.returncode == 1
    assert result.stderr == (b"urlcat: unhandled System.IO.IOException: Could not write "
                             b"to standard output: No space left on device" + EOL)


def test_reader_that_leaves_early_ends_urlcat(urlcat_path, tmp_path):
    # By SIGPIPE, as cat ends; Windows has none, and the write fails there.
    big = tmp_path / "big.txt"
    big.write_bytes(b"x" * (4 << 20))
    process = subprocess.Popen([urlcat_path, str(big)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    assert process.stdout.read(1) == b"x"
    process.stdout.close()
    process.wait(30)
    if WINDOWS:
        assert (process.returncode, process.stderr.read()) == (
            1, b"urlcat: unhandled System.IO.IOException: Could not write to standard "
               b"output: Broken pipe" + EOL)
    else:
        assert (process.returncode, process.stderr.read()) == (-signal.SIGPIPE, b"")


# Bodies on each kind of address, small and past 64 KiB (where the text
# waits in a memory file and reaches standard output by splice or sendfile).
SMALL = b"small body\n"
LARGE = ("line of text, \u00e9t\u00e9\n" * 20000).encode()
BODIES = {"small.txt": SMALL, "large.txt": LARGE}
SCHEMES = ["http", "https", "ftp", "file"]


@pytest.fixture(scope="module")
def addresses(nginx, ftp, certificates, tmp_path_factory):
    """address(scheme, name) for a body served over each scheme, and the
    environment that trusts the test authority."""
    folder = tmp_path_factory.mktemp("streams")
    for name, body in BODIES.items():
        for root in (nginx.www, ftp.root, folder):
            (root / name).write_bytes(body)

    def address(scheme, name):
        return {"http": nginx.http("/" + name), "https": nginx.https("/" + name),
                "ftp": ftp.url("/" + name), "file": str(folder / name)}[scheme]
    address.env = dict(os.environ, SSL_CERT_FILE=str(certificates.ca))
    for variable in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY",
                     "HTTPS_PROXY", "ALL_PROXY"):
        address.env.pop(variable, None)
    return address


def run_without(urlcat_path, descriptor, address, env):
    """Runs urlcat with `descriptor` closed, capturing the other two."""
    streams = {"stdin": subprocess.DEVNULL, "stdout": subprocess.PIPE,
               "stderr": subprocess.PIPE}
    streams[("stdin", "stdout", "stderr")[descriptor]] = subprocess.DEVNULL
    return subprocess.run([urlcat_path, address], env=env, timeout=30,
                          preexec_fn=lambda: os.close(descriptor), **streams)


@pytest.mark.parametrize("name", BODIES)
@pytest.mark.parametrize("scheme", SCHEMES)
def test_closed_stdout_fails_whatever_urlcat_opens(urlcat_path, addresses, scheme, name):
    # libcurl's own socket pair once took descriptor 1, and the body went
    # into it: status 0, or a hang once the socket's buffer was full.
    result = run_without(urlcat_path, 1, addresses(scheme, name), addresses.env)
    assert (result.returncode, result.stderr) == (
        1, b"urlcat: unhandled System.IO.IOException: Could not write to standard "
           b"output: Bad file descriptor" + EOL)


@pytest.mark.parametrize("name", BODIES)
@pytest.mark.parametrize("scheme", SCHEMES)
def test_closed_stdin_or_stderr_changes_nothing(urlcat_path, addresses, scheme, name):
    body = BODIES[name]
    without_stdin = run_without(urlcat_path, 0, addresses(scheme, name), addresses.env)
    assert (without_stdin.returncode, without_stdin.stdout, without_stdin.stderr) == (
        0, body, b"")
    without_stderr = run_without(urlcat_path, 2, addresses(scheme, name), addresses.env)
    assert (without_stderr.returncode, without_stderr.stdout) == (0, body)


@pytest.mark.parametrize("scheme", SCHEMES)
def test_closed_stderr_loses_the_message_but_not_the_status(urlcat_path, addresses,
                                                            scheme):
    result = run_without(urlcat_path, 2, addresses(scheme, "missing.txt"), addresses.env)
    assert (result.returncode, result.stdout) == (254, b"")


def test_closed_stdout_with_an_empty_body_is_still_a_failure(urlcat_path, tmp_path):
    empty = tmp_path / "empty.txt"
    empty.write_bytes(b"")
    result = run_without(urlcat_path, 1, str(empty), None)
    assert result.returncode == 1
    assert b"Bad file descriptor" in result.stderr


@pytest.mark.skipif(WINDOWS, reason="NUL is not told apart on Windows (man urlcat)")
def test_into_dev_null_every_failure_and_status_stays(urlcat_path, server, tmp_path):
    # Nothing is held for /dev/null, but the body is still read to its end:
    # a body that breaks off is still asked for again, a corrupt one is
    # still a failure, a missing file still names itself.
    def into_null(address):
        with open(os.devnull, "wb") as null:
            completed = subprocess.run([urlcat_path, address], stdout=null,
                                       stderr=subprocess.PIPE, timeout=60)
        return completed.returncode, completed.stderr.decode()

    assert into_null(server.url("/body/abc")) == (0, "")
    before = [seen for seen, _ in server.seen].count("/truncate")
    assert into_null(server.url("/truncate") + "?once=1&into=null") == (0, "")
    assert [seen for seen, _ in server.seen].count("/truncate") - before == 2
    assert into_null(server.url("/corrupt-gzip")) == (
        254, "The body from 127.0.0.1 is corrupt: its gzip coding cannot be decoded.\n")
    missing = tmp_path / "missing.txt"
    status, message = into_null(str(missing))
    assert status == 254 and str(missing) in message
