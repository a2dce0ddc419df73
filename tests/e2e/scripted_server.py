"""A loopback HTTP server whose answers are scripted by path.

It speaks just enough HTTP/1.1 to misbehave on purpose: wrong lengths,
broken chunking, resets, odd bodies, redirects and statuses.
"""

import gzip
import socket
import socketserver
import struct
import threading
import time
import urllib.parse
import zlib

BODIES = {
    "abc": ("text/plain", b"abc"),
    "empty": ("text/plain", b""),
    "utf8-bom": ("text/plain", b"\xef\xbb\xbfhello"),
    "utf16le-bom": ("text/plain", b"\xff\xfe" + "h\u00e9\u2603".encode("utf-16-le")),
    "utf16be-bom": ("text/plain", b"\xfe\xff" + "h\u00e9\u2603".encode("utf-16-be")),
    "invalid": ("text/plain", b"a\xffb\xc0\xafc\xe2\x82"),
    # Declared Latin-1, decoded as UTF-8 all the same.
    "latin1": ("text/plain; charset=iso-8859-1", b"caf\xe9 \xc3\xa9"),
    "binary-nul": ("application/octet-stream", b"a\x00b"),
}


# What a path with ?once=1 answers when it is asked again.
WHOLE = b"the whole body, the second time"


def large_body(size):
    """`size` bytes of numbered lines of mixed-script text, well-formed."""
    line = "line %08d: caf\u00e9 \u65e5\u672c \u0436\n"
    text = "".join(line % i for i in range(size // 31 + 1)).encode()
    whole = text[:text.rfind(b"\n", 0, size) + 1]
    return whole + b"." * (size - len(whole))


def imperfect_bodies():
    """Bodies of a few hundred KiB with bad parts every so often: for UTF-8,
    stray bytes, cut-off and overlong sequences and surrogates among
    mixed-script text; for UTF-16LE (with its mark), pairs, lone surrogates
    and an odd byte at the end."""
    text = "line %05d: caf\u00e9 \u65e5\u672c \U0001F98A \u0436\n"
    flaws = [b"\xff", b"\xe2\x82", b"\xc0\xaf", b"\xed\xa0\x80", b"\xf0\x9f\x98",
             b"\x80\xbf", b"\xe0\xd0\xb8"]
    utf8 = b"".join((text % i).encode() + flaws[i % len(flaws)] * (i % 3 == 0)
                    for i in range(8000))
    units = ["\ud83e", "\udd8a", "\ud83e\udd8a", "x"]
    utf16 = b"\xff\xfe" + b"".join(
        (text % i).encode("utf-16-le") +
        units[i % len(units)].encode("utf-16-le", "surrogatepass") * (i % 5 == 0)
        for i in range(8000)) + b"\x41"
    return {"utf8": utf8, "utf16le": utf16}


IMPERFECT = imperfect_bodies()

# Responses framed rightly and wrongly (RFC 9112, 6.3), by name: sent as
# they stand, and the connection closed after them.
FRAMING = {
    "length-2^63": b"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nabcdef",
    "length-2^65": b"HTTP/1.1 200 OK\r\nContent-Length: 36893488147419103232\r\n\r\nabcdef",
    "two-lengths": b"HTTP/1.1 200 OK\r\nContent-Length: 6\r\nContent-Length: 3\r\n\r\nabcdef",
    "length-list": b"HTTP/1.1 200 OK\r\nContent-Length: 6, 3\r\n\r\nabcdef",
    "length-repeated": b"HTTP/1.1 200 OK\r\nContent-Length: 6, 6\r\n\r\nabcdef",
    "length-signed": b"HTTP/1.1 200 OK\r\nContent-Length: +6\r\n\r\nabcdef",
    "length-and-chunked": b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n"
                          b"Transfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n0\r\n\r\n",
    "bad-chunk-size": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      b"6\r\nabcdef\r\nzz\r\nghi\r\n0\r\n\r\n",
    "overflowing-chunk-size": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                              b"6\r\nabcdef\r\n10000000000000000\r\nghi\r\n0\r\n\r\n",
    "longer-than-length": b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef",
    "trailers": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n"
                b"6\r\nabcdef\r\n0\r\nX-Sum: 1\r\nContent-Encoding: gzip\r\n"
                b"Content-Length: 99\r\n\r\n",
    "bad-trailer": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                   b"6\r\nabcdef\r\n0\r\nHTTP/1.1 200 OK\r\n\r\n",
}

REASONS = {401: "Unauthorized", 403: "Forbidden", 404: "Not Found",
           500: "Internal Server Error", 503: "Service Unavailable"}


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.request.settimeout(10)

    def read_request(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.request.recv(65536)
            if not chunk:
                return None, {}
            data += chunk
        head = data.split(b"\r\n\r\n", 1)[0].decode("latin-1")
        lines = head.split("\r\n")
        target = lines[0].split(" ")[1]
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        return target, headers

    def send(self, data):
        self.request.sendall(data)

    def respond(self, status, body=b"", headers=(), reason=None):
        reason = REASONS.get(status, "OK") if reason is None else reason
        head = "HTTP/1.1 %d %s\r\n" % (status, reason)
        head += "Content-Length: %d\r\n" % len(body)
        for name, value in headers:
            head += "%s: %s\r\n" % (name, value)
        self.send(head.encode("latin-1") + b"\r\n" + body)

    def handle(self):
        target, headers = self.read_request()
        if target is None:
            return
        url = urllib.parse.urlsplit(target)
        query = dict(urllib.parse.parse_qsl(url.query))
        parts = url.path.strip("/").split("/")
        kind, arg = parts[0], (parts[1] if len(parts) > 1 else "")
        self.server.seen.append((url.path, headers))
        self.server.targets.append(target)
        if query.get("once") and self.server.targets.count(target) > 1:
            # ?once=1: the fault is the first answer's only; asked again,
            # the server sends WHOLE.
            self.respond(200, WHOLE)
            return

        if kind == "body":
            content_type, body = BODIES[arg]
            self.respond(200, body, [("Content-Type", content_type)])
        elif kind == "status":
            self.respond(int(arg), b"error page", reason=query.get("reason"))
        elif kind == "redirect":
            # /redirect/N/CODE: N more hops, then /body/abc.
            hops = int(arg)
            code = int(parts[2]) if len(parts) > 2 else 302
            location = "/redirect/%d/%d" % (hops - 1, code) if hops > 0 else "/body/abc"
            self.respond(code, b"moved", [("Location", location)], reason="Moved")
        elif kind == "lazy-redirect":
            # /lazy-redirect/N: like /redirect, but the connection stays open
            # a moment after each answer and then closes under the client.
            hops = int(arg)
            location = "/lazy-redirect/%d" % (hops - 1) if hops > 0 else "/body/abc"
            self.respond(302, b"", [("Location", location)], reason="Found")
            time.sleep(0.05)
        elif kind == "loop":
            self.respond(302, b"", [("Location", "/loop")], reason="Found")
        elif kind == "to":
            self.respond(302, b"", [("Location", query["url"])], reason="Found")
        elif kind == "no-location":
            self.respond(300, b"choose", reason="Multiple Choices")
        elif kind == "basic-auth":
            seen = headers.get("authorization")
            if seen is None:
                self.respond(401, b"who are you?",
                             [("WWW-Authenticate", 'Basic realm="urlcat"')])
            else:
                self.respond(200, ("authorization: %s" % seen).encode())
        elif kind == "target":
            self.respond(200, target.encode("latin-1"))
        elif kind == "agent":
            self.respond(200, ("%s|%s" % (headers.get("user-agent"),
                                          headers.get("accept"))).encode())
        elif kind == "gzip":
            body = b"zipped " * 1000
            self.respond(200, gzip.compress(body), [("Content-Encoding", "gzip")])
        elif kind == "corrupt-gzip":
            data = bytearray(gzip.compress(b"zipped " * 1000))
            data[20:40] = b"\xff" * 20
            self.respond(200, bytes(data), [("Content-Encoding", "gzip")])
        elif kind == "truncate":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b")
        elif kind == "corrupt-deflate":
            data = bytearray(zlib.compress(b"deflated " * 1000))
            data[10:30] = b"\xff" * 20
            self.respond(200, bytes(data), [("Content-Encoding", "deflate")])
        elif kind == "chunked-truncate":
            self.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      b"5\r\nhello\r\n")
        elif kind == "nothing":
            pass
        elif kind == "bad-chunk":
            self.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      b"5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n")
        elif kind == "lying-length":
            # Promises 10 GiB, sends 1 KiB, then closes at once or after
            # `stall` seconds.
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n" +
                      b"x" * 1024)
            time.sleep(float(query.get("stall", "0")))
        elif kind == "large":
            self.respond(200, large_body(int(arg)))
        elif kind == "trickle":
            # An imperfect body in chunks of 1 to 4099 bytes, each written
            # on its own, so that the client gets it in pieces cut anywhere.
            body = IMPERFECT[arg]
            self.send(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            at, size = 0, 1
            while at < len(body):
                piece = body[at:at + size]
                self.send(b"%x\r\n%s\r\n" % (len(piece), piece))
                at += len(piece)
                size = (size * 7 + 13) % 4099 + 1
                if at % 7 == 0:
                    time.sleep(0.001)
            self.send(b"0\r\n\r\n")
        elif kind == "reset":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"x" * 1000)
            # Linger with a zero timeout: close sends RST, not FIN.
            self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                    struct.pack("ii", 1, 0))
            # Closed here, before socketserver would send a FIN first.
            time.sleep(0.2)
            self.request.close()
        elif kind == "continue":
            self.send(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.respond(200, b"after continue")
        elif kind == "garbage-status":
            self.send(b"GARBAGE LINE\r\n\r\nhello")
        elif kind == "http09":
            self.send(b"hello, 1991\n")
        elif kind == "huge-header":
            self.send(b"HTTP/1.1 200 OK\r\nX-Huge: " + b"h" * 300000 +
                      b"\r\nContent-Length: 2\r\n\r\nhi")
        elif kind == "framing":
            self.send(FRAMING[arg])
        elif kind == "coding":
            # /coding/NAME: a plain body that says it comes in coding NAME.
            self.respond(200, b"plain", [("Content-Encoding", arg)])
        elif kind == "redirect-never-ends":
            # A redirect whose body only the connection's end would end,
            # and a server that keeps the connection open.
            self.send(b"HTTP/1.1 302 Found\r\nLocation: /body/abc\r\n"
                      b"Connection: close\r\n\r\nmoved, and more to come")
            time.sleep(float(query.get("hold", "30")))
        elif kind == "no-content":
            self.send(b"HTTP/1.1 204 No Content\r\n\r\n")
        else:
            self.respond(404, b"no such script")


class ScriptedServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, host="127.0.0.1"):
        self.address_family = socket.AF_INET6 if ":" in host else socket.AF_INET
        super().__init__((host, 0), Handler)
        self.seen = []
        self.targets = []
        self.port = self.server_address[1]
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path, credentials=""):
        return "http://%s127.0.0.1:%d%s" % (credentials, self.port, path)

    def stop(self):
        self.shutdown()
        self.server_close()
