"""The address a browser would ask for: what urlcat requests for an address
typed loosely or made to mislead, seen by a recorder that stands in as the
proxy (so that no name needs resolving): the host and path asked for, the
credentials sent, or that nothing was asked at all."""

import socket
import socketserver
import threading

import pytest

from conftest import WINDOWS


class Recorder(socketserver.ThreadingTCPServer):
    """A proxy that records each request's line and headers. It answers a
    path that ends in /401 with a Basic challenge, one that ends in /moved
    with a redirect to \\\\other.example\\x, any other request with 200 and
    "recorded", and refuses every tunnel."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), RecorderHandler)
        self.requests = []  # (request line, {header: value})
        self.port = self.server_address[1]
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def lines(self):
        return [line for line, _ in self.requests]


class RecorderHandler(socketserver.StreamRequestHandler):
    def handle(self):
        self.request.settimeout(10)
        while True:
            line = self.rfile.readline().decode("latin-1").rstrip("\r\n")
            if not line:
                return
            headers = {}
            while True:
                header = self.rfile.readline().decode("latin-1").rstrip("\r\n")
                if not header:
                    break
                name, _, value = header.partition(":")
                headers[name.strip().lower()] = value.strip()
            self.server.requests.append((line, headers))
            if line.startswith("CONNECT "):
                self.wfile.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                return
            if line.split(" ")[1].endswith("/moved"):
                # Where a browser goes: host other.example, path /x.
                self.wfile.write(b"HTTP/1.1 302 Found\r\nLocation: \\\\other.example\\x\r\n"
                                 b"Content-Length: 0\r\n\r\n")
            elif line.split(" ")[1].endswith("/401"):
                self.wfile.write(b"HTTP/1.1 401 Unauthorized\r\n"
                                 b"WWW-Authenticate: Basic realm=\"r\"\r\n"
                                 b"Content-Length: 0\r\n\r\n")
            else:
                self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nrecorded")


@pytest.fixture
def recorder():
    server = Recorder()
    yield server
    server.shutdown()
    server.server_close()


def through(recorder):
    return {"http_proxy": recorder.url(), "https_proxy": recorder.url(),
            "ftp_proxy": recorder.url()}


@pytest.mark.parametrize("address, asked", [
    # A backslash ends the host, as in a browser: the path is the rest.
    ("http://evil.example\\@good.example/", "GET http://evil.example/@good.example/"),
    ("http://evil.example:81\\@good.example/", "GET http://evil.example:81/@good.example/"),
    ("http://[::1]\\@good.example/", "GET http://[::1]/@good.example/"),
    ("http:\\\\h.example\\a\\b", "GET http://h.example/a/b"),
    # Dot segments, encoded or not, are gone before anything is asked.
    ("http://h.example/a/%2e%2E/b/./%2e/c", "GET http://h.example/b/c"),
    # Typed loosely: spaces at the ends, a tab, no slashes.
    ("  http://h.ex\tample/a b ", "GET http://h.example/a%20b"),
    ("http:h.example", "GET http://h.example/"),
    # Hosts in the one form they are asked for.
    ("http://B\u00fccher.invalid/", "GET http://xn--bcher-kva.invalid/"),
    ("http://\uff48.invalid/", "GET http://h.invalid/"),
    ("http://0x7f.1/", "GET http://127.0.0.1/"),
    ("http://127.0.0.1./", "GET http://127.0.0.1/"),
], ids=["backslash", "backslash after a port", "backslash after ipv6", "backslashes",
        "dot segments", "spaces and tab", "no slashes", "international", "fullwidth",
        "ipv4 in hex", "ipv4 with a final dot"])
def test_what_a_browser_would_ask_for_is_asked(run, recorder, address, asked):
    result = run(address, env=through(recorder))
    assert (result.status, result.stdout, result.stderr) == (0, b"recorded", "")
    assert recorder.lines() == [asked + " HTTP/1.1"]


@pytest.mark.parametrize("address, words", [
    ("https://good.example\uff20evil.example/", "its host name is not valid"),
    ("http://good.example\uff20evil.example/", "its host name is not valid"),
    ("http://[fe80::1%25eth0]/", "may not name a zone"),
    ("http://[::%31]/", "may not name a zone"),
    ("http://a\u200cb.example/", "its host name is not valid"),
    ("http://\u0634a.example/", "its host name is not valid"),
    ("http://xn--a.example/", "its host name is not valid"),
    ("http://256.0.0.1/", "is not a valid IPv4 address"),
    ("http://1.2.3.4.5/", "is not a valid IPv4 address"),
], ids=["fullwidth at, https", "fullwidth at, http", "zone id", "encoded zone",
        "joiner", "bidi", "bad punycode", "ipv4 out of range", "five parts"])
def test_hosts_a_browser_refuses_are_never_asked(run, recorder, address, words):
    result = run(address, env=through(recorder))
    assert result.status == 1 and result.stdout == b""
    assert result.stderr.startswith("urlcat: unhandled System.UriFormatException: ")
    assert words in result.stderr and result.stderr.count("\n") == 1
    assert recorder.lines() == []


def test_no_credentials_go_where_the_address_gave_none(run, recorder):
    # The user name a backslash seemed to give, and the empty one of "@".
    for address in ("http://evil.example\\@good.example/401", "http://@h.example/401"):
        result = run(address, env=through(recorder))
        assert result.status == 254, address
    assert recorder.requests and all("authorization" not in headers
                                     for _, headers in recorder.requests)
    assert recorder.lines()[0] == "GET http://evil.example/@good.example/401 HTTP/1.1"


def test_no_proxy_names_the_host_in_its_one_form(run, recorder):
    # Each of these is the same name as the entry: urlcat goes direct, and
    # the name (reserved, so never found) fails to resolve.
    for entry in ("xn--bcher-kva.invalid", "b\u00fccher.invalid", "\uff42\u00fccher.invalid"):
        for host in ("b\u00fccher.invalid", "xn--bcher-kva.invalid", "B\u00fcCHER.invalid"):
            result = run("http://%s/" % host, env={**through(recorder), "no_proxy": entry})
            assert result.status == 254, (entry, host)
            assert "could not be resolved" in result.stderr
    assert recorder.lines() == []


@pytest.mark.skipif(WINDOWS, reason="POSIX paths; Windows' file addresses: test_windows.py")
def test_a_file_address_names_the_folder_written(run, tmp_path):
    (tmp_path / "b.txt").write_text("relative")
    (tmp_path / "dir").mkdir()
    # As a browser reads it: from the root, never the working directory.
    result = run("file:b.txt", cwd=tmp_path)
    assert (result.status, result.stdout) == (254, b"")
    assert result.stderr.startswith("Could not open '/b.txt'")
    # Dot segments stay in the tree written; encoded slashes are refused.
    result = run("file://%s/dir/../b.txt" % tmp_path)
    assert (result.status, result.stdout, result.stderr) == (0, b"relative", "")
    for address in ("file://%s/dir/..%%2Fb.txt" % tmp_path,
                    "file://%s/dir/..%%5Cb.txt" % tmp_path):
        result = run(address)
        assert (result.status, result.stdout) == (1, b"")
        assert "would name another folder than the one written" in result.stderr
    result = run("file://127.0.0.1%s/b.txt" % tmp_path)
    assert (result.status, result.stdout) == (1, b"")
    assert "names a host" in result.stderr


def test_a_location_is_read_as_a_browser_reads_it(run, recorder):
    result = run("http://h.example/moved", env=through(recorder))
    assert (result.status, result.stdout, result.stderr) == (0, b"recorded", "")
    assert recorder.lines() == ["GET http://h.example/moved HTTP/1.1",
                                "GET http://other.example/x HTTP/1.1"]
