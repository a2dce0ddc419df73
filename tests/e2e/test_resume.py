"""A body that breaks off is fetched on from where it broke, under a strong
validator, or taken whole again; never two versions spliced, never a byte
twice, and standard output written once or not at all."""

import gzip
import os
import threading

import pytest
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler

from conftest import FtpServer

from flaky_server import FlakyServer, OLD_DATE, representation

MIB = 1 << 20


@pytest.fixture(scope="module")
def flaky():
    server = FlakyServer()
    yield server
    server.stop()


@pytest.fixture(scope="module")
def flaky_tls(certificates):
    server = FlakyServer(*certificates.servers["good"])
    yield server
    server.stop()


def text(size, version=1):
    return representation(size, version, "identity")[0]


# name: (script, the body expected (size, version), the requests expected
# as (Range, If-Range) pairs; None where only the count matters)
FETCHED_ON = {
    "cut every MiB, strong ETag": (
        dict(size=4 * MIB, cut=MIB, validator="etag"), (4 * MIB, 1),
        [(None, None)] + [("bytes=%d-" % (n * MIB), '"v1"') for n in (1, 2, 3)]),
    "cut every MiB, a Last-Modified a minute old": (
        dict(size=3 * MIB, cut=MIB, validator="date"), (3 * MIB, 1),
        [(None, None)] + [("bytes=%d-" % (n * MIB), OLD_DATE) for n in (1, 2)]),
    # A reset throws away what the client had not read yet: the rest is
    # asked for from wherever it got to.
    "reset, strong ETag": (
        dict(size=2 * MIB, cut=MIB, how="reset"), (2 * MIB, 1), None),
    "closed before the last chunk": (
        dict(size=2 * MIB, cut=MIB, how="chunked"), (2 * MIB, 1),
        [(None, None), ("bytes=%d-" % MIB, '"v1"')]),
    "weak ETag: taken whole again": (
        dict(size=2 * MIB, cut=MIB, cuts=1, validator="weak"), (2 * MIB, 1),
        [(None, None), (None, None)]),
    "no validator: taken whole again": (
        dict(size=2 * MIB, cut=MIB, cuts=1, validator="none"), (2 * MIB, 1),
        [(None, None), (None, None)]),
    "no byte ranges offered: taken whole again": (
        dict(size=2 * MIB, cut=MIB, cuts=1, ranges="0"), (2 * MIB, 1),
        [(None, None), (None, None)]),
    "a 200 to the range: the text so far dropped": (
        dict(size=2 * MIB, cut=MIB, cuts=1, answer="whole"), (2 * MIB, 1),
        [(None, None), ("bytes=%d-" % MIB, '"v1"')]),
    "the resource changed: the new one whole, never spliced": (
        dict(size=3 * MIB, cut=MIB, cuts=2, changes="1"), (3 * MIB, 2),
        [(None, None), ("bytes=%d-" % MIB, '"v1"'), ("bytes=%d-" % MIB, '"v2"')]),
}


@pytest.mark.parametrize("name", FETCHED_ON)
def test_a_body_that_breaks_off_is_fetched_on(run, flaky, name):
    script, (size, version), requests = FETCHED_ON[name]
    result = run(flaky.url(name, **script))
    assert (result.status, result.stderr) == (0, "")
    assert result.stdout == text(size, version)
    if requests is not None:
        assert flaky.requests(name) == requests
    else:
        seen = flaky.requests(name)
        offsets = [int(asked[6:-1]) for asked, _ in seen[1:]]
        assert seen[0] == (None, None) and offsets == sorted(set(offsets))
        assert all(if_range == '"v1"' for _, if_range in seen[1:])


def test_credentials_answer_each_attempt(run, flaky):
    # libcurl answers the 401 of every attempt with the credentials, as it
    # did the first's; the 401 is not taken for the answer to the range.
    size = 2 * MIB
    result = run(flaky.url("auth", credentials="alice:wonderland@", size=size,
                           cut=MIB, auth="1"))
    assert (result.status, result.stderr) == (0, "")
    assert result.stdout == text(size)
    assert flaky.requests("auth") == [(None, None), ("bytes=%d-" % MIB, '"v1"')]


@pytest.mark.parametrize("cut", [777, 4096, 65537, 100003])
def test_a_coded_body_goes_on_through_the_same_decoder(run, flaky, cut):
    # The ranges are of the coded bytes, cut wherever the cut falls in the
    # coding's blocks.
    size = MIB
    key = "gzip cut every %d" % cut
    result = run(flaky.url(key, size=size, cut=cut, coding="gzip"))
    assert (result.status, result.stderr) == (0, "")
    assert result.stdout == text(size)
    coded = len(gzip.compress(text(size), 6, mtime=0))
    assert len(flaky.requests(key)) == -(-coded // cut)


def test_a_tls_body_cut_without_close_notify_is_fetched_on(run, flaky_tls, certificates):
    size = 2 * MIB
    result = run(flaky_tls.url("tls cut", size=size, cut=MIB, how="tls"),
                 env={"SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stderr) == (0, "")
    assert result.stdout == text(size)
    assert flaky_tls.requests("tls cut") == [(None, None), ("bytes=%d-" % MIB, '"v1"')]


@pytest.mark.parametrize("answer, message", [
    ("wrong", "The server 127.0.0.1 sent the wrong part of the body: asked for it from "
              "byte 1048576 on, it sent bytes 1048575-2097151/2097152."),
    ("refuse", "The remote server returned an error: (416) Range Not Satisfiable."),
])
def test_a_wrong_answer_to_the_range_fails(run, flaky, answer, message):
    result = run(flaky.url(answer, size=2 * MIB, cut=MIB, answer=answer))
    assert (result.status, result.stdout, result.stderr) == (254, b"", message + "\n")
    assert len(flaky.requests(answer)) == 2


def test_attempts_that_bring_nothing_run_out(run, flaky):
    # The same cut every time, and no validator: each attempt starts over
    # and gets no further, so after five in a row (waiting 1, 2, 4 and 8 s
    # between them) the run ends with the last cut, and how far it got.
    result = run(flaky.url("stuck", size=2 * MIB, cut=MIB, validator="none"))
    assert (result.status, result.stdout, result.stderr) == (
        254, b"", "The body from 127.0.0.1 ended early: 1048576 of 2097152 bytes "
                  "arrived, after 6 attempts.\n")
    assert len(flaky.requests("stuck")) == 6


class CutFiles(AbstractedFS):
    """Files whose first transfer breaks off after 700000 bytes; the file
    "changing.bin" is also replaced, by another text one byte longer, as that
    transfer begins."""
    lock = threading.Lock()
    opened = {}

    class Short:
        def __init__(self, file, end):
            self.file, self.end, self.name = file, end, file.name

        def read(self, size=-1):
            left = max(self.end - self.file.tell(), 0)
            return self.file.read(left if size < 0 else min(size, left))

        def __getattr__(self, name):
            return getattr(self.file, name)

    def open(self, filename, mode):
        file = super().open(filename, mode)
        with self.lock:
            count = self.opened.get(filename, 0) + 1
            self.opened[filename] = count
        if count > 1:
            return file
        if filename.endswith("changing.bin"):
            # A new file in its place: the transfer under way goes on
            # reading the old one.
            with open(filename + ".new", "wb") as another:
                another.write(text(2 * MIB, 2) + b"!")
            os.replace(filename + ".new", filename)
        return self.Short(file, 700000)


@pytest.fixture(scope="module")
def cut_ftp(tmp_path_factory):
    restarts = []

    def rest(handler, line):
        restarts.append(line)
        return FTPHandler.ftp_REST(handler, line)
    # Sent by the handler itself (no sendfile), so that the file's reads
    # decide where the data connection ends.
    server = FtpServer(tmp_path_factory.mktemp("cut-ftp"), abstracted_fs=CutFiles,
                       use_sendfile=False, ftp_REST=rest)
    server.restarts = restarts
    yield server
    server.stop()


@pytest.mark.parametrize("name, expected, restarts", [
    # SIZE and MDTM as they were: the rest, from where it broke.
    ("same.bin", lambda first: first, ["700000"]),
    # Another size: REST is tried, the file's first bytes show it changed,
    # and the new file is taken whole.
    ("changing.bin", lambda first: text(2 * MIB, 2) + b"!", ["700000"]),
], ids=["the same file: the rest from REST", "a changed file: the new one whole"])
def test_an_ftp_transfer_that_breaks_off_is_fetched_on(run, cut_ftp, name, expected,
                                                        restarts):
    first = text(2 * MIB)
    (cut_ftp.root / name).write_bytes(first)
    del cut_ftp.restarts[:]
    result = run(cut_ftp.url("/" + name))
    assert (result.status, result.stderr) == (0, "")
    assert result.stdout == expected(first)
    assert cut_ftp.restarts == restarts
