"""The whole body or nothing, at a cost that follows what arrived: a lying
Content-Length, a non-blocking standard output, a TLS connection cut short."""

import os
import socket
import ssl
import subprocess
import tempfile
import threading
import time

import pytest

from conftest import PROXY_VARIABLES
from scripted_server import WHOLE, large_body


def clean_environment(extra=None):
    environment = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
    environment.update(extra or {})
    return environment


def run_measured(urlcat_path, address, stdout=None):
    """Runs urlcat on `address`; returns its status, standard output (unless
    `stdout` is given), standard error, resource usage and time taken."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        started = time.monotonic()
        child = subprocess.Popen([urlcat_path, address], stdout=stdout or out,
                                 stderr=err, env=clean_environment())
        _, wait_status, usage = os.wait4(child.pid, 0)
        elapsed = time.monotonic() - started
        child.returncode = os.waitstatus_to_exitcode(wait_status)
        out.seek(0)
        err.seek(0)
        return (child.returncode, out.read(), err.read().decode("utf-8", "replace"),
                usage, elapsed)


@pytest.mark.parametrize("stall", ["0", "1"], ids=["closes at once", "stalls, then closes"])
def test_a_lying_length_costs_no_memory_it_did_not_receive(urlcat_path, server, stall):
    # The server promises 10 GiB and sends 1 KiB; asked again (no
    # validator: the whole), it sends the body it has.
    status, stdout, stderr, usage, _ = run_measured(
        urlcat_path, server.url("/lying-length?once=1&stall=" + stall))
    assert (status, stdout, stderr) == (0, WHOLE, "")
    # ru_maxrss is in KiB: the 1 KiB that came, the program, and a bounded
    # window ahead of the data; never the 10 GiB that was promised.
    assert usage.ru_maxrss < 96 * 1024, usage.ru_maxrss
    assert [seen for seen, _ in server.seen].count("/lying-length") >= 2


@pytest.mark.parametrize("kind", ["http", "file"])
def test_a_non_blocking_pipe_gets_every_byte(urlcat_path, server, tmp_path, kind):
    body = large_body(1 << 20)
    if kind == "http":
        address = server.url("/large/%d" % len(body))
    else:
        path = tmp_path / "large.txt"
        path.write_bytes(body)
        address = "file://%s" % path
    read_end, write_end = os.pipe()
    # What Node.js' child_process and some job runners hand over: the pipe
    # fills after 64 KiB and a write then fails with EAGAIN.
    os.set_blocking(write_end, False)
    received = bytearray()

    def read_slowly():
        while chunk := os.read(read_end, 16384):
            received.extend(chunk)
            time.sleep(0.001)

    reader = threading.Thread(target=read_slowly)
    reader.start()
    try:
        status, _, stderr, _, _ = run_measured(urlcat_path, address, stdout=write_end)
    finally:
        os.close(write_end)
        reader.join(30)
        os.close(read_end)
    assert (status, stderr) == (0, "")
    assert bytes(received) == body


class TlsServer:
    """Answers every request over TLS with an HTTP/1.1 body that only the
    connection's end delimits (no Content-Length, no chunking), then ends
    the connection with close_notify or, as a cut on the path would, with a
    bare TCP close."""

    def __init__(self, certificate, key):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate, key)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.paths = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                raw, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(raw,), daemon=True).start()

    def answer(self, raw):
        try:
            with self.context.wrap_socket(raw, server_side=True) as tls:
                request = b""
                while b"\r\n\r\n" not in request:
                    chunk = tls.recv(4096)
                    if not chunk:
                        return
                    request += chunk
                path = request.split(b" ")[1].decode()
                with self.lock:
                    self.paths.append(path)
                    again = path == "/cut-once" and self.paths.count(path) > 1
                tls.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nthe first half")
                if path == "/close-notify" or again:
                    tls.unwrap().close()
                else:
                    # Closing the socket underneath TLS sends no alert.
                    raw.shutdown(socket.SHUT_RDWR)
        except (OSError, ssl.SSLError):
            pass

    def url(self, path):
        return "https://localhost:%d%s" % (self.port, path)

    def stop(self):
        self.listener.close()


@pytest.fixture(scope="module")
def tls_server(certificates):
    server = TlsServer(*certificates.servers["good"])
    yield server
    server.stop()


@pytest.mark.parametrize("path, status, stdout, stderr", [
    ("/close-notify", 0, b"the first half", ""),
    # Asked for again, as any cut is (see test_resume.py), and closed with
    # close_notify the second time. The words when every attempt is cut are
    # the unit tests' (fetch_session_test).
    ("/cut-once", 0, b"the first half", ""),
], ids=["close_notify", "bare TCP close"])
def test_a_tls_body_ended_by_the_connection_needs_close_notify(
        run, certificates, tls_server, path, status, stdout, stderr):
    result = run(tls_server.url(path), env={"SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stdout, result.stderr) == (status, stdout, stderr)
    assert tls_server.paths.count(path) == (2 if path == "/cut-once" else 1)
