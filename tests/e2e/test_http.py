"""HTTP against the scripted server: bodies, statuses, breakage, redirects."""

import pytest

from conftest import free_port
from scripted_server import ScriptedServer

DECODED = {
    "abc": b"abc",
    "empty": b"",
    "utf8-bom": b"hello",
    "utf16le-bom": "h\u00e9\u2603".encode(),
    "utf16be-bom": "h\u00e9\u2603".encode(),
    "invalid": "a\ufffdb\ufffd\ufffdc\ufffd".encode(),
    "latin1": "caf\ufffd \u00e9".encode(),
    "binary-nul": b"a\x00b",
}


@pytest.mark.parametrize("name", DECODED)
def test_body_is_written_decoded_with_nothing_added(run, server, name):
    result = run(server.url("/body/" + name))
    assert (result.status, result.stdout, result.stderr) == (0, DECODED[name], "")


@pytest.mark.parametrize("path, body", [
    ("/gzip", b"zipped " * 1000),
    ("/redirect/3/301", b"abc"),
    ("/redirect/1/302", b"abc"),
    ("/redirect/1/303", b"abc"),
    ("/redirect/1/307", b"abc"),
    ("/redirect/19/308", b"abc"),  # 20 hops: the most followed
    # A server that closes each connection a moment after answering: every
    # hop finds the old connection gone, which must not add up to a failure.
    ("/lazy-redirect/12", b"abc"),
    ("/no-location", b"choose"),
    ("/continue", b"after continue"),
    ("/no-content", b""),
])
def test_successful_exchanges(run, server, path, body):
    result = run(server.url(path))
    assert (result.status, result.stdout, result.stderr) == (0, body, "")


def test_request_carries_the_defaults(run, server):
    result = run(server.url("/agent"))
    assert result.stdout == b"urlcat/0.1.0|*/*"
    path, headers = server.seen[-1]
    assert "gzip" in headers["accept-encoding"]


@pytest.mark.parametrize("path, message", [
    ("/status/404", "The remote server returned an error: (404) Not Found."),
    ("/status/401", "The remote server returned an error: (401) Unauthorized."),
    ("/status/403", "The remote server returned an error: (403) Forbidden."),
    ("/status/500", "The remote server returned an error: (500) Internal Server Error."),
    ("/status/503?reason=Busy%20Now", "The remote server returned an error: (503) Busy Now."),
    ("/status/418?reason=%1B%5B31mred%07",
     "The remote server returned an error: (418) \\x1b[31mred\\x07."),
    ("/garbage-status", "Received HTTP/0.9 when not allowed"),
    ("/http09", "Received HTTP/0.9 when not allowed"),
    ("/huge-header", "The response could not be received: a header is larger than "
                     "libcurl accepts (100 KiB), or memory ran out."),
    ("/redirect/20/302", "Too many redirects: gave up after 20."),  # 21 hops
    ("/loop", "Too many redirects: gave up after 20."),
    ("/to?url=file:///etc/passwd", "Refused to follow a redirect to 'file:///etc/passwd': "
                                   "only http and https redirects are followed."),
    ("/to?url=gopher://example.com/", "Refused to follow a redirect to "
                                      "'gopher://example.com/': only http and https "
                                      "redirects are followed."),
])
def test_http_failures_give_254_and_the_message(run, server, path, message):
    result = run(server.url(path))
    assert (result.status, result.stdout, result.stderr) == (254, b"", message + "\n")


@pytest.mark.parametrize("path, fragments", [
    ("/truncate", ["transfer closed with 90 bytes remaining"]),
    ("/bad-chunk", ["chunk"]),
    # Whether the reset or the missing rest is seen first is the kernel's call.
    ("/reset", ["connection reset", "bytes remaining"]),
    ("/corrupt-gzip", ["content unencoding"]),
])
def test_body_that_breaks_off_leaves_stdout_empty(run, server, path, fragments):
    result = run(server.url(path))
    assert (result.status, result.stdout) == (254, b"")
    assert any(fragment in result.stderr.lower() for fragment in fragments), result.stderr
    assert result.stderr.count("\n") == 1


@pytest.mark.parametrize("address, message", [
    ("http://127.0.0.1:%d/" % free_port(), "Couldn't connect to server"),
    ("http://[::1]:%d/" % free_port(), "Couldn't connect to server"),
    ("http://no-such-host.invalid/", "Could not resolve host: no-such-host.invalid"),
    # An international name is accepted and looked up in its ASCII form.
    ("http://b\u00fccher.invalid/", "Could not resolve host: xn--bcher-kva.invalid"),
])
def test_unreachable_servers(run, address, message):
    result = run(address)
    assert (result.status, result.stdout) == (254, b"")
    assert message in result.stderr and result.stderr.count("\n") == 1


def test_ipv6_literal(run):
    server = ScriptedServer(host="::1")
    try:
        result = run("http://[::1]:%d/body/abc" % server.port)
    finally:
        server.stop()
    assert (result.status, result.stdout) == (0, b"abc")


def test_credentials_stay_with_their_origin(run, server, other_server):
    same = run(server.url("/to?url=/auth", credentials="alice:secret@"))
    assert same.stdout == b"authorization: Basic YWxpY2U6c2VjcmV0"

    elsewhere = run(server.url("/to?url=" + other_server.url("/auth"),
                               credentials="alice:secret@"))
    assert (elsewhere.status, elsewhere.stdout) == (0, b"authorization: none")
    assert all("authorization" not in headers for _, headers in other_server.seen)


def test_failure_message_never_shows_the_password(run, server):
    result = run(server.url("/status/404", credentials="alice:hunter2@"))
    assert result.status == 254
    assert "hunter2" not in result.stderr
