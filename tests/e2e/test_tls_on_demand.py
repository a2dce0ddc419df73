"""OpenSSL only when a fetch speaks TLS: an http or a file fetch neither
loads libssl (where the build loads it on demand) nor reads OpenSSL's
configuration; a redirect from http to https, inside the room, still
verifies. Where the build loads libraries on demand, nghttp2, zlib, brotli
and zstd too are loaded only by the fetch that needs them."""
import gzip
import http.server
import os
import shutil
import subprocess
import threading

import pytest

from conftest import PROXY_VARIABLES, WINDOWS

pytestmark = pytest.mark.skipif(WINDOWS, reason="Linux's loader and strace")
# The builds that load OpenSSL on demand, and those that read no
# configuration of OpenSSL's before it is needed: the embedded libcurl's,
# patched (a system libcurl, or one the patch no longer applies to, sets
# OpenSSL up when it is itself set up), and the portable one, which reads
# none at all.
ON_DEMAND = os.environ.get("URLCAT_LIBRARIES_ON_DEMAND") == "1"
LAZY_CONFIG = (os.environ.get("URLCAT_OPENSSL_ON_FIRST_USE") == "1"
               or os.environ.get("URLCAT_STATIC") == "1")


def opened(urlcat_path, tmp_path, address, env=None):
    """The files a run opened (not those opened only to be named, O_PATH,
    as the room's rules do), and its status and standard output."""
    if shutil.which("strace") is None:
        pytest.fail("strace is not installed (scripts/install-deps)")
    log = tmp_path / "strace.log"
    environment = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
    environment.update(env or {})
    # LeakSanitizer cannot run under ptrace, and would end the run.
    environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    result = subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat,open", "-o", str(log),
                             urlcat_path, address], capture_output=True, env=environment,
                            timeout=60)
    files = [line.split('"')[1] for line in log.read_text().splitlines()
             if '"' in line and "O_PATH" not in line and "= -1" not in line]
    return result.returncode, result.stdout, files


@pytest.fixture
def page(tmp_path):
    path = tmp_path / "page.txt"
    path.write_bytes(b"plain\n")
    return path


@pytest.mark.skipif(not LAZY_CONFIG, reason="this libcurl sets OpenSSL up at once")
def test_http_and_file_fetches_never_set_openssl_up(urlcat_path, tmp_path, page, nginx):
    (nginx.www / "plain.txt").write_bytes(b"plain\n")
    for address in (nginx.http("/plain.txt"), str(page), "file://" + str(page)):
        status, body, files = opened(urlcat_path, tmp_path, address)
        assert (address, status, body) == (address, 0, b"plain\n")
        assert not [f for f in files if f.endswith("openssl.cnf")], (address, files)
        if ON_DEMAND:
            assert not [f for f in files if "libssl" in f or "libcrypto" in f], (address, files)


# "plain\n" in each content coding (brotli's and zstd's made by their own
# encoders), and the library that decodes it.
CODED = {
    "gzip": (gzip.compress(b"plain\n", mtime=0), "libz.so"),
    "br": (bytes.fromhex("8b0280706c61696e0a03"), "libbrotlidec.so"),
    "zstd": (bytes.fromhex("28b52ffd0458310000706c61696e0a4ea44ccd"), "libzstd.so"),
}
ON_DEMAND_LIBRARIES = ("libnghttp2.so", "libz.so", "libbrotlidec.so", "libzstd.so",
                       "libssl.so")


def needed_by(libraries):
    """Which of ON_DEMAND_LIBRARIES the shared `libraries` load themselves."""
    listed = subprocess.run(["ldd", *libraries], capture_output=True, text=True).stdout
    return {library for library in ON_DEMAND_LIBRARIES if library in listed}


class Coded(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        coding = self.path.strip("/")
        body = CODED[coding][0] if coding in CODED else b"plain\n"
        self.send_response(200)
        if coding in CODED:
            self.send_header("Content-Encoding", coding)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


@pytest.mark.skipif(not ON_DEMAND, reason="this build links its libraries")
def test_each_library_is_loaded_by_the_fetch_that_needs_it(urlcat_path, tmp_path, nginx,
                                                         certificates):
    (nginx.www / "plain.bin").write_bytes(b"plain\n")  # a type nginx leaves uncoded
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Coded)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    at = "http://127.0.0.1:%d/" % server.server_address[1]
    cases = [(at + "identity", set())]
    cases += [(at + coding, {library}) for coding, (_, library) in CODED.items()]
    # nginx speaks HTTP/2 over TLS.
    cases += [(nginx.https("/plain.bin"), {"libssl.so", "libnghttp2.so"})]
    try:
        for address, wanted in cases:
            status, body, files = opened(urlcat_path, tmp_path, address,
                                         {"SSL_CERT_FILE": str(certificates.ca)})
            loaded = {library for library in ON_DEMAND_LIBRARIES
                      if any(library in f for f in files)}
            if "libssl.so" in wanted:
                # And what OpenSSL itself needs (OpenSSL 3.2 and on compress
                # certificates with zlib and zstd).
                wanted = wanted | needed_by([f for f in files if "libssl.so" in f
                                             or "libcrypto.so" in f])
            assert (address, status, body, loaded) == (address, 0, b"plain\n", wanted)
    finally:
        server.shutdown()


class ToHttps(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(301)
        self.send_header("Location", self.server.target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def test_a_redirect_to_https_sets_openssl_up_inside_the_room(urlcat_path, tmp_path, nginx,
                                                             certificates):
    (nginx.www / "secure.txt").write_bytes(b"over TLS\n")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ToHttps)
    server.target = nginx.https("/secure.txt")
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        status, body, files = opened(
            urlcat_path, tmp_path, "http://127.0.0.1:%d/" % server.server_address[1],
            {"SSL_CERT_FILE": str(certificates.ca)})
    finally:
        server.shutdown()
    assert (status, body) == (0, b"over TLS\n")
    if ON_DEMAND:
        assert [f for f in files if "libssl.so" in f], files
