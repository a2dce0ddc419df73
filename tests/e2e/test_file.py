"""file addresses and absolute paths, read natively."""

import os
import pathlib
import shutil
import tempfile
import subprocess
import threading
import urllib.parse

import pytest

from test_http import DECODED
from scripted_server import BODIES


@pytest.fixture
def bodies(tmp_path):
    for name, (_, body) in BODIES.items():
        (tmp_path / name).write_bytes(body)
    return tmp_path


@pytest.mark.parametrize("name", DECODED)
@pytest.mark.parametrize("form", ["file url", "path", "localhost url"])
def test_file_body_is_written_decoded(run, bodies, name, form):
    path = str(bodies / name)
    address = {"file url": "file://" + path, "path": path,
               "localhost url": "file://localhost" + path}[form]
    result = run(address)
    assert (result.status, result.stdout, result.stderr) == (0, DECODED[name], "")


def test_percent_escapes_and_spaces_in_the_path(run, tmp_path):
    (tmp_path / "a b%c.txt").write_bytes(b"spaced")
    quoted = urllib.parse.quote(str(tmp_path / "a b%c.txt"))
    result = run("file://" + quoted)
    assert (result.status, result.stdout) == (0, b"spaced")
    # A plain path is taken as it stands: no percent-decoding.
    assert run(str(tmp_path / "a b%c.txt")).stdout == b"spaced"


def test_missing_file_and_directory_are_request_failures(run, tmp_path):
    missing = run("file://%s/missing.txt" % tmp_path)
    assert (missing.status, missing.stdout, missing.stderr) == (
        254, b"", "Could not open '%s/missing.txt': No such file or directory\n" % tmp_path)
    directory = run(str(tmp_path))
    assert (directory.status, directory.stdout, directory.stderr) == (
        254, b"", "Could not read '%s': Is a directory\n" % tmp_path)


def test_unreadable_file_is_a_request_failure(run, urlcat_path):
    if os.geteuid() == 0 and os.environ.get("URLCAT_EMULATED") == "1":
        # As nobody, the emulator would have to open the binary itself, in
        # a build tree that only root may enter (/root, in CI).
        pytest.skip("runs as nobody, which cannot open an emulated build")
    # A folder of its own that anyone may enter, so that only the file's
    # own permissions stand in the way.
    folder = pathlib.Path(tempfile.mkdtemp(prefix="urlcat-"))
    try:
        folder.chmod(0o755)
        secret = folder / "secret.txt"
        secret.write_bytes(b"hidden")
        secret.chmod(0)
        command = [urlcat_path, str(secret)]
        if os.geteuid() == 0:
            # root reads anything: run as nobody.
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                       *command]
        result = subprocess.run(command, capture_output=True, timeout=30)
    finally:
        shutil.rmtree(folder)
    assert (result.returncode, result.stdout) == (254, b"")
    assert result.stderr == ("Could not open '%s': Permission denied\n" % secret).encode()


def test_fifo_is_read_to_its_end(run, tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    payload = b"through a pipe " * 10000

    def feed():
        with open(fifo, "wb") as writer:
            writer.write(payload)

    feeder = threading.Thread(target=feed)
    feeder.start()
    result = run("file://" + str(fifo))
    feeder.join()
    assert (result.status, result.stdout) == (0, payload)
