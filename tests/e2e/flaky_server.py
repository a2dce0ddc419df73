"""A loopback HTTP(S) server whose connections break off on purpose, and
which answers requests for the rest of a body as it is told to.

Each request names its script in the query:
  size      the body's length in bytes (large_body text)
  cut       bytes of body sent on one connection before it breaks (0: none)
  cuts      how many connections break at most (default: all of them)
  how       how a connection breaks: close (short of its Content-Length),
            reset (RST), chunked (before the last chunk), tls (a body that
            the connection's end delimits, ended without close_notify)
  validator etag, weak (a weak ETag, and a Last-Modified), date, none
  ranges    1 (default) offers byte ranges; 0 does not
  answer    how a request for the rest is answered: right (a 206 from
            where it asked), wrong (a 206 from a byte before), whole (a
            200 with the whole body), refuse (416)
  coding    identity (default) or gzip
  changes   1: after the first request the resource is another one
  auth      1: Basic credentials alice:wonderland are asked for (401)
  key       what the server counts requests by
"""

import email.utils
import functools
import gzip
import socket
import socketserver
import ssl
import struct
import threading
import urllib.parse

from scripted_server import large_body

OLD_DATE = "Tue, 15 Nov 1994 08:12:31 GMT"


@functools.lru_cache(maxsize=4)
def representation(size, version, coding):
    """The body of `version` as text, and as sent."""
    text = large_body(size)
    if version == 2:
        text = text.upper()
    return text, (gzip.compress(text, 6, mtime=0) if coding == "gzip" else text)


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.request.settimeout(10)
        # The head and the body go out as they are written, not held back
        # for an acknowledgement.
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.connection = self.request
        if self.server.tls is not None:
            self.connection = self.server.tls.wrap_socket(self.request, server_side=True)

    def read_request(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.connection.recv(65536)
            if not chunk:
                return None, {}
            data += chunk
        lines = data.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        return lines[0].split(" ")[1], headers

    def handle(self):
        try:
            self.serve()
        except (OSError, ssl.SSLError):
            pass

    def serve(self):
        target, headers = self.read_request()
        if target is None:
            return
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(target).query))
        key = query.get("key", "")
        with self.server.lock:
            count = self.server.counts.get(key, 0) + 1
            self.server.counts[key] = count
            if headers.get("authorization") or query.get("auth") != "1":
                self.server.seen.append(
                    (key, headers.get("range"), headers.get("if-range")))
        if query.get("auth") == "1" and headers.get("authorization") != \
                "Basic YWxpY2U6d29uZGVybGFuZA==":
            self.send_head(401, [("WWW-Authenticate", 'Basic realm="flaky"')], 0)
            return
        version = 2 if query.get("changes") == "1" and count > 1 else 1
        coding = query.get("coding", "identity")
        _, sent = representation(int(query["size"]), version, coding)

        validator = query.get("validator", "etag")
        tag = '"v%d"' % version
        head = []
        if validator == "etag":
            head.append(("ETag", tag))
        elif validator == "weak":
            head += [("ETag", "W/" + tag), ("Last-Modified", OLD_DATE)]
        elif validator == "date":
            head.append(("Last-Modified", OLD_DATE if version == 1 else
                         "Wed, 16 Nov 1994 08:12:31 GMT"))
        head.append(("Date", email.utils.formatdate(usegmt=True)))
        if query.get("ranges", "1") == "1":
            head.append(("Accept-Ranges", "bytes"))
        if coding != "identity":
            head.append(("Content-Encoding", coding))

        status, start = 200, 0
        asked = headers.get("range", "")
        current = {"etag": tag, "date": OLD_DATE if version == 1 else None}.get(validator)
        # A range applies unless an If-Range names another representation.
        if asked.startswith("bytes=") and headers.get("if-range", current) == current:
            answer = query.get("answer", "right")
            offset = int(asked[6:].rstrip("-"))
            if answer == "refuse":
                self.send_head(416, [("Content-Range", "bytes */%d" % len(sent))], 0)
                return
            if answer in ("right", "wrong"):
                status = 206
                start = offset if answer == "right" else max(offset - 1, 0)
                head.append(("Content-Range", "bytes %d-%d/%d" %
                             (start, len(sent) - 1, len(sent))))
        payload = memoryview(sent)[start:]

        how = query.get("how", "close")
        cut = int(query.get("cut", "0"))
        breaks = cut > 0 and count <= int(query.get("cuts", "1000000")) and cut < len(payload)
        if how == "chunked":
            self.send_head(status, head + [("Transfer-Encoding", "chunked")], None)
            part = payload[:cut] if breaks else payload
            for at in range(0, len(part), 65536):
                piece = part[at:at + 65536]
                self.connection.sendall(b"%x\r\n%s\r\n" % (len(piece), piece))
            if not breaks:
                self.connection.sendall(b"0\r\n\r\n")
        elif how == "tls":
            # Only the connection's end says where the body ends.
            self.send_head(status, head + [("Connection", "close")], None)
            self.connection.sendall(payload[:cut] if breaks else payload)
            if not breaks:
                self.connection = self.connection.unwrap()
        else:
            self.send_head(status, head, len(payload))
            self.connection.sendall(payload[:cut] if breaks else payload)
        if breaks:
            if how == "reset":
                # Linger with a zero timeout: close sends RST, not FIN.
                self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                        struct.pack("ii", 1, 0))
            # Closing the socket underneath TLS sends no alert.
            self.request.shutdown(socket.SHUT_RDWR)
            self.request.close()

    def send_head(self, status, headers, length):
        reason = {200: "OK", 206: "Partial Content", 401: "Unauthorized",
                  416: "Range Not Satisfiable"}[status]
        head = "HTTP/1.1 %d %s\r\n" % (status, reason)
        if length is not None:
            head += "Content-Length: %d\r\n" % length
        for name, value in headers:
            head += "%s: %s\r\n" % (name, value)
        self.connection.sendall(head.encode("latin-1") + b"\r\n")


class FlakyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, certificate=None, key=None):
        super().__init__(("127.0.0.1", 0), Handler)
        self.tls = None
        if certificate is not None:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(certificate, key)
        self.lock = threading.Lock()
        self.counts = {}
        self.seen = []
        self.port = self.server_address[1]
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def url(self, key, credentials="", **script):
        scheme = "https" if self.tls is not None else "http"
        host = "localhost" if self.tls is not None else "127.0.0.1"
        query = urllib.parse.urlencode(dict(script, key=key))
        return "%s://%s%s:%d/body?%s" % (scheme, credentials, host, self.port, query)

    def requests(self, key):
        """The Range and If-Range of each request made with `key`."""
        with self.lock:
            return [(asked, if_range) for seen_key, asked, if_range in self.seen
                    if seen_key == key]

    def stop(self):
        self.shutdown()
        self.server_close()
