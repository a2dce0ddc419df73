"""Standard output that refuses the body."""

import os
import subprocess
import signal


def test_full_disk_is_never_success(urlcat_path):
    with open("/dev/full", "wb") as full:
        result = subprocess.run([urlcat_path, "/etc/hostname"], stdout=full,
                                stderr=subprocess.PIPE, timeout=30)
    assert result.returncode == 1
    assert result.stderr == (b"urlcat: unhandled System.IO.IOException: Could not write "
                             b"to standard output: No space left on device\n")


def test_closed_stdout_is_never_success(urlcat_path):
    result = subprocess.run([urlcat_path, "/etc/hostname"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, timeout=30,
                            preexec_fn=lambda: os.close(1))
    assert result.returncode == 1
    assert b"Bad file descriptor" in result.stderr


def test_reader_that_leaves_early_ends_urlcat_by_sigpipe(urlcat_path, tmp_path):
    big = tmp_path / "big.txt"
    big.write_bytes(b"x" * (4 << 20))
    process = subprocess.Popen([urlcat_path, str(big)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    assert process.stdout.read(1) == b"x"
    process.stdout.close()
    process.wait(30)
    assert process.returncode == -signal.SIGPIPE
    assert process.stderr.read() == b""
