"""HTTP/2 streams that end before END_STREAM are cuts, fetched on like any
other; a stream that ended whole stays one request, whatever follows."""

import os

import pytest

from http2_server import INTERNAL_ERROR, NO_ERROR, Http2Server, text

SIZE = 256 * 1024
CUT = 64 * 1024
# The embedded libcurl carries a patch for a reset with NO_ERROR; a system
# libcurl may take such a stream for whole when no length was announced.
RESET_IS_A_CUT = os.environ.get("URLCAT_H2_RESET_IS_A_CUT", "1") == "1"


@pytest.fixture(scope="module")
def h2_server(certificates):
    server = Http2Server(*certificates.servers["good"])
    yield server
    server.stop()


@pytest.mark.parametrize("key, query", [
    ("rst no_error, length", dict(end="rst", code=NO_ERROR, length=1)),
    pytest.param("rst no_error, no length", dict(end="rst", code=NO_ERROR, length=0),
                 marks=pytest.mark.xfail(not RESET_IS_A_CUT, strict=False,
                                         reason="this libcurl takes the reset for an end")),
    ("rst internal_error, no length", dict(end="rst", code=INTERNAL_ERROR, length=0)),
    ("goaway, length", dict(end="goaway", code=NO_ERROR, length=1)),
    ("goaway internal_error, no length", dict(end="goaway", code=INTERNAL_ERROR, length=0)),
])
def test_a_stream_ended_early_is_fetched_on(run, certificates, h2_server, key, query):
    result = run(h2_server.url(key, size=SIZE, cut=CUT, **query),
                 env={"SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stderr) == (0, "")
    assert result.stdout == text(SIZE)
    first, rest = h2_server.requests(key)
    assert first == (None, None)
    # The rest from where the body broke: at the cut, or before it where the
    # connection's end lost what was on its way.
    assert rest[1] == '"v1"'
    assert 0 < int(rest[0][len("bytes="):-1]) <= CUT, rest
    if query["end"] == "rst":
        assert rest[0] == "bytes=%d-" % CUT


@pytest.mark.parametrize("length", [1, 0], ids=["length", "no length"])
def test_a_whole_stream_then_a_reset_is_one_request(run, certificates, h2_server, length):
    key = "whole then rst %d" % length
    result = run(h2_server.url(key, size=SIZE, end="whole-then-rst", length=length),
                 env={"SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stderr) == (0, "")
    assert result.stdout == text(SIZE)
    assert h2_server.requests(key) == [(None, None)]
