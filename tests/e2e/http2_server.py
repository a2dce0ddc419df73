"""An HTTP/2 server over TLS (python3-h2) that ends streams as the test
asks: a body is cut by RST_STREAM with a given error code, or by GOAWAY,
before END_STREAM, or sent whole and followed by a RST_STREAM. A request
for the rest (Range under If-Range) is answered with a 206 and END_STREAM.

Paths: /KEY?size=N&cut=M&end=rst|goaway|whole-then-rst&code=C&length=0|1
"""

import socket
import ssl
import threading
import urllib.parse

import h2.config
import h2.connection
import h2.events
import h2.exceptions

NO_ERROR = 0
INTERNAL_ERROR = 2


def text(size):
    line = b"the quick brown fox jumps over the lazy dog 0123456789\n"
    return (line * (size // len(line) + 1))[:size]


class Http2Server:
    def __init__(self, certificate, key):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate, key)
        self.context.set_alpn_protocols(["h2"])
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.seen = {}  # key -> [(range, if-range)]
        threading.Thread(target=self._accept, daemon=True).start()

    def url(self, key, **query):
        return "https://localhost:%d/%s?%s" % (self.port, urllib.parse.quote(key),
                                               urllib.parse.urlencode(query))

    def requests(self, key):
        with self.lock:
            return list(self.seen.get(key, []))

    def stop(self):
        self.listener.close()

    def _accept(self):
        while True:
            try:
                raw, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(raw,), daemon=True).start()

    def _serve(self, raw):
        try:
            with self.context.wrap_socket(raw, server_side=True) as tls:
                self._converse(tls)
        except (OSError, ssl.SSLError, h2.exceptions.ProtocolError):
            pass

    def _converse(self, tls):
        connection = h2.connection.H2Connection(
            h2.config.H2Configuration(client_side=False, header_encoding="utf-8"))
        connection.initiate_connection()
        tls.sendall(connection.data_to_send())
        while True:
            data = tls.recv(65536)
            if not data:
                return
            for event in connection.receive_data(data):
                if isinstance(event, h2.events.RequestReceived):
                    if self._answer(tls, connection, event.stream_id, dict(event.headers)):
                        return
            tls.sendall(connection.data_to_send())

    def _send(self, tls, connection, stream_id, body, end_stream):
        """Sends `body` as the flow-control windows allow."""
        while body:
            window = min(connection.local_flow_control_window(stream_id),
                         connection.max_outbound_frame_size)
            if window <= 0:
                data = tls.recv(65536)
                if not data:
                    raise OSError("client left")
                connection.receive_data(data)
                continue
            piece, body = body[:window], body[window:]
            connection.send_data(stream_id, piece, end_stream=end_stream and not body)
            tls.sendall(connection.data_to_send())
        if end_stream and not body:
            tls.sendall(connection.data_to_send())

    def _answer(self, tls, connection, stream_id, headers):
        """Answers one request; True when the connection is to end."""
        path = urllib.parse.urlsplit(headers[":path"])
        key = urllib.parse.unquote(path.path.lstrip("/"))
        query = dict(urllib.parse.parse_qsl(path.query))
        size = int(query.get("size", "262144"))
        cut = int(query.get("cut", "65536"))
        end = query.get("end", "rst")
        code = int(query.get("code", str(NO_ERROR)))
        length = query.get("length", "1") == "1"
        body = text(size)
        asked = headers.get("range")
        with self.lock:
            self.seen.setdefault(key, []).append((asked, headers.get("if-range")))
        validators = [("etag", '"v1"'), ("accept-ranges", "bytes")]
        if asked:
            first = int(asked[len("bytes="):].rstrip("-"))
            connection.send_headers(stream_id, [
                (":status", "206"), ("content-length", str(size - first)),
                ("content-range", "bytes %d-%d/%d" % (first, size - 1, size))] + validators)
            self._send(tls, connection, stream_id, body[first:], True)
            return False
        response = [(":status", "200")] + validators
        if length:
            response.append(("content-length", str(size)))
        connection.send_headers(stream_id, response)
        if end == "whole-then-rst":
            self._send(tls, connection, stream_id, body, True)
            # RST_STREAM (type 3) on a stream already ended: h2 refuses to
            # send it, so the frame is written as it stands.
            tls.sendall(b"\x00\x00\x04\x03\x00" + stream_id.to_bytes(4, "big") +
                        NO_ERROR.to_bytes(4, "big"))
            return False
        self._send(tls, connection, stream_id, body[:cut], False)
        if end == "goaway":
            connection.close_connection(error_code=code, last_stream_id=stream_id)
            tls.sendall(connection.data_to_send())
            return True
        connection.reset_stream(stream_id, error_code=code)
        tls.sendall(connection.data_to_send())
        return False
