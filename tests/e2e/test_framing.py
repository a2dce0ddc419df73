"""What urlcat takes for a whole response: a body's length judged as
RFC 9112, 6.3 says, whatever libcurl lets through; a redirect followed on
its head; content codings named "none"; and each end in one table, with
what it does and why."""

import time

import pytest

BAD_LENGTH = ("The response from 127.0.0.1 has a Content-Length that is not valid, "
              "so where its body ends cannot be known.\n")
BROKEN_CHUNKS = "The body from 127.0.0.1 is broken: its chunked coding is not valid.\n"


FRAMING = [
    # libcurl drops a length it cannot hold and reads to the close: the 6
    # bytes would pass for the whole of 2^63 or 2^65.
    ("length-2^63", 254, b"", BAD_LENGTH),
    ("length-2^65", 254, b"", BAD_LENGTH),
    # libcurl takes the first of two lengths, or the leading digits of a
    # value: which end is right cannot be told.
    ("two-lengths", 254, b"", BAD_LENGTH),
    ("length-list", 254, b"", BAD_LENGTH),
    # The same value twice is one value (RFC 9110, 8.6).
    ("length-repeated", 0, b"abcdef", ""),
    # Chunked coding frames the body whatever the length says.
    ("length-and-chunked", 0, b"abcdef", ""),
    # A chunk size that is not hex, or past 64 bits: the body cannot be
    # framed; the server's fault, so it is not asked again.
    ("bad-chunk-size", 254, b"", BROKEN_CHUNKS),
    ("overflowing-chunk-size", 254, b"", BROKEN_CHUNKS),
    # Bytes past the length belong to no response: the body is its length.
    ("longer-than-length", 0, b"abc", ""),
    # Trailers say nothing of a body already framed and decoded; a line
    # among them that is no header field breaks the chunked coding.
    ("trailers", 0, b"abcdef", ""),
    ("bad-trailer", 254, b"", BROKEN_CHUNKS),
]


@pytest.mark.parametrize("case, status, stdout, stderr", FRAMING,
                         ids=[case[0] for case in FRAMING])
def test_framing(run, server, case, status, stdout, stderr):
    result = run(server.url("/framing/" + case))
    assert (result.status, result.stdout, result.stderr) == (status, stdout, stderr)


def test_a_redirect_is_followed_on_its_head(run, server):
    # Its server keeps the body coming for 30 s; urlcat does not wait for it.
    started = time.monotonic()
    result = run(server.url("/redirect-never-ends"))
    elapsed = time.monotonic() - started
    assert (result.status, result.stdout, result.stderr) == (0, b"abc", "")
    assert elapsed < 10, "waited %.1f s for the redirect's body" % elapsed


@pytest.mark.parametrize("coding, status, stdout, stderr", [
    ("none", 0, b"plain", ""),
    ("NONE", 0, b"plain", ""),
    ("lzw", 254, b"", "The body from 127.0.0.1 comes in a coding that urlcat does not "
                      "know: 'lzw'.\n"),
], ids=["none", "NONE", "unknown"])
def test_codings_none_and_unknown(run, server, coding, status, stdout, stderr):
    result = run(server.url("/coding/" + coding))
    assert (result.status, result.stdout, result.stderr) == (status, stdout, stderr)
