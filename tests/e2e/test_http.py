"""HTTP against the scripted server: bodies, statuses, breakage, redirects."""

import os
import subprocess

import pytest

from conftest import PROXY_VARIABLES, free_port
from scripted_server import WHOLE, IMPERFECT, ScriptedServer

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


@pytest.mark.parametrize("form, codec", [("utf8", "utf-8"), ("utf16le", "utf-16")])
def test_a_body_in_pieces_cut_anywhere_decodes_as_the_whole(run, server, form, codec):
    # Bad parts and multi-byte characters fall across the pieces the body
    # arrives in; the text is what Python's decoder, which replaces the same
    # maximal subparts, makes of the whole.
    result = run(server.url("/trickle/" + form))
    assert (result.status, result.stderr) == (0, "")
    assert result.stdout == IMPERFECT[form].decode(codec, "replace").encode()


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


def test_typed_characters_are_sent_encoded_as_browsers_do(run, server):
    result = run(server.url("/target/\u00e9t\u00e9 1?q=a b&r=\u00fc#top"))
    assert (result.status, result.stdout, result.stderr) == (
        0, b"/target/%C3%A9t%C3%A9%201?q=a%20b&r=%C3%BC", "")


@pytest.mark.parametrize("path, message", [
    ("/status/404", "The remote server returned an error: (404) Not Found."),
    ("/status/401", "The remote server returned an error: (401) Unauthorized."),
    ("/status/403", "The remote server returned an error: (403) Forbidden."),
    ("/status/500", "The remote server returned an error: (500) Internal Server Error."),
    ("/status/503?reason=Busy%20Now", "The remote server returned an error: (503) Busy Now."),
    ("/status/418?reason=%1B%5B31mred%07",
     "The remote server returned an error: (418) \\x1b[31mred\\x07."),
    ("/garbage-status", "The answer from 127.0.0.1 port {port} is not HTTP."),
    ("/http09", "The answer from 127.0.0.1 port {port} is not HTTP."),
    ("/nothing", "The server 127.0.0.1 port {port} closed the connection without "
                 "answering."),
    ("/huge-header", "The response from 127.0.0.1 has a header larger than urlcat "
                     "accepts (100 KiB)."),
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
    assert (result.status, result.stdout, result.stderr) == (
        254, b"", message.format(port=server.port) + "\n")


@pytest.mark.parametrize("path, messages", [
    ("/bad-chunk", ["The body from 127.0.0.1 is broken: its chunked coding is not valid."]),
    ("/corrupt-gzip", ["The body from 127.0.0.1 is corrupt: its gzip coding cannot be "
                       "decoded."]),
    ("/corrupt-deflate", ["The body from 127.0.0.1 is corrupt: its deflate coding cannot "
                          "be decoded."]),
])
def test_a_broken_body_leaves_stdout_empty_at_once(run, server, path, messages):
    # The server's fault, not the connection's: nothing is asked again.
    result = run(server.url(path))
    assert (result.status, result.stdout) == (254, b"")
    assert result.stderr in [message + "\n" for message in messages]
    assert [seen for seen, _ in server.seen].count(path) == 1


@pytest.mark.parametrize("path", ["/truncate", "/chunked-truncate", "/reset"])
def test_a_body_that_breaks_off_is_asked_for_again(run, server, path):
    # Cut short (by its length, by its chunking, by a reset): nothing is
    # written, and the whole is asked for again (no validator), which this
    # time comes. The words after the attempts run out, and the waits
    # between them, are the unit tests' (fetch_session_test).
    address = server.url(path) + "?once=1"
    result = run(address)
    assert (result.status, result.stdout, result.stderr) == (0, WHOLE, "")
    assert [seen for seen, _ in server.seen].count(path) == 2


def test_unreachable_servers(run):
    closed = free_port()
    cases = [
        ("http://127.0.0.1:%d/" % closed,
         "Could not connect to 127.0.0.1 port %d: the connection was refused." % closed),
        ("http://[::1]:%d/" % closed,
         "Could not connect to [::1] port %d: the connection was refused." % closed),
        ("http://no-such-host.invalid/",
         "The host name 'no-such-host.invalid' could not be resolved."),
        # An international name is looked up in its ASCII form, and named as
        # the user wrote it.
        ("http://b\u00fccher.invalid/", "The host name 'b\u00fccher.invalid' could not "
                                        "be resolved."),
    ]
    for address, message in cases:
        result = run(address)
        assert (result.status, result.stdout, result.stderr) == (254, b"", message + "\n")


def test_ipv6_literal(run):
    server = ScriptedServer(host="::1")
    try:
        result = run("http://[::1]:%d/body/abc" % server.port)
    finally:
        server.stop()
    assert (result.status, result.stdout) == (0, b"abc")


def test_credentials_go_after_a_challenge_and_stay_with_their_origin(
        run, server, other_server):
    # Nothing is sent before the server asks: the request that meets the
    # challenge carries no credentials.
    same = run(server.url("/to?url=/basic-auth", credentials="alice:secret@"))
    assert (same.status, same.stdout) == (0, b"authorization: Basic YWxpY2U6c2VjcmV0")
    assert [headers.get("authorization") for path, headers in server.seen[-2:]] == [
        None, "Basic YWxpY2U6c2VjcmV0"]

    elsewhere = run(server.url("/to?url=" + other_server.url("/basic-auth"),
                               credentials="alice:secret@"))
    assert (elsewhere.status, elsewhere.stdout, elsewhere.stderr) == (
        254, b"", "The remote server returned an error: (401) Unauthorized.\n")
    assert all("authorization" not in headers for _, headers in other_server.seen)


def test_failure_message_never_shows_the_password(run, server):
    result = run(server.url("/status/404", credentials="alice:hunter2@"))
    assert result.status == 254
    assert "hunter2" not in result.stderr
