import os
import pathlib
import shutil
import socket
import subprocess
import threading
import time

import pytest

from certs import Certificates
from scripted_server import ScriptedServer

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROXY_VARIABLES = ("http_proxy", "https_proxy", "all_proxy", "no_proxy",
                   "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY",
                   "SSL_CERT_FILE", "SSL_CERT_DIR")


# urlcat.exe under Wine (scripts/test-windows): the same tests, but for
# those that cannot hold on Windows, each skipped in WINDOWS_SKIPS below.
WINDOWS = os.environ.get("URLCAT_WINDOWS") == "1"


# What cannot hold on Windows, by test (a node id, or the start of one),
# and why. Each is skipped with its reason; nothing else is.
WINDOWS_SKIPS = {
    "test_memory_limit.py": "a Linux cgroup's limit; on Windows a job object's, "
                            "whose limits Wine does not enforce (test_windows.py "
                            "checks the machine's)",
    "test_confinement.py": "Linux's seccomp and Landlock; Windows has nothing a "
                           "running process can apply to itself (man urlcat)",
    "test_static_root.py": "roots holding nothing but the portable Linux binary",
    "test_room_layouts.py": "the room's view of a Linux /etc (test_confinement.py)",
    "test_trust.py::test_default_trust_is_the_hashed_directory":
        "the places Linux distributions keep their trust; on Windows urlcat "
        "asks Windows' store (test_windows.py)",
    "test_usage.py::test_rejected_address_ends_unhandled_with_one_line[file host]":
        "a file: URL with a host names a UNC share on Windows (test_windows.py)",
    "test_usage.py::test_odd_addresses_are_rejected_in_one_escaped_line[./README.md]":
        "a relative path on Windows (test_windows.py)",
    "test_usage.py::test_odd_addresses_are_rejected_in_one_escaped_line[C:\\\\urlcat\\\\README.md]":
        "a drive path on Windows (test_windows.py)",
}


@pytest.fixture(scope="session", autouse=True)
def wineserver():
    """Under Wine, one wineserver for the whole session, and Wine's own
    services, started here with no standard streams of ours. Otherwise the
    first urlcat.exe of each moment starts them, and they inherit urlcat's
    pipes and keep them open: the wineserver for its three seconds of
    idling, the services for good."""
    if not WINDOWS:
        yield
        return
    loader = os.environ["URLCAT_WINE"]
    server = os.path.join(os.path.dirname(loader), "wineserver")
    if not os.access(server, os.X_OK):
        server = shutil.which("wineserver")
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
             "stderr": subprocess.DEVNULL}
    # (One that is already running for this prefix stays, and serves.)
    subprocess.run([server, "-p"], **quiet)
    subprocess.run([loader, "cmd", "/c", "exit"], check=True, timeout=120, **quiet)
    yield
    subprocess.run([server, "-k"], **quiet)


def pytest_collection_modifyitems(config, items):
    if not WINDOWS:
        return
    for item in items:
        for test, reason in WINDOWS_SKIPS.items():
            # A module, a test with all its cases, or one case.
            if item.nodeid == test or item.nodeid.startswith((test + "::", test + "[")):
                item.add_marker(pytest.mark.skip(reason="on Windows: " + reason),
                                append=False)


class Result:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout
        # Windows ends a line with CR LF; the messages are the same
        # (test_windows.py checks the line end itself).
        self.raw_stderr = completed.stderr.decode("utf-8", "replace")
        self.stderr = self.raw_stderr.replace("\r\n", "\n") if WINDOWS else self.raw_stderr


@pytest.fixture(scope="session")
def urlcat_path():
    path = os.environ.get("URLCAT", str(ROOT / "build" / "src" / "urlcat"))
    assert os.access(path, os.X_OK), "build urlcat first: " + path
    return path


@pytest.fixture(scope="session")
def run(urlcat_path):
    """Runs urlcat with `args`; proxies and certificate settings cleared."""
    def run(*args, env=None, **kwargs):
        environment = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
        environment.update(env or {})
        completed = subprocess.run([urlcat_path, *args], capture_output=True,
                                   env=environment, timeout=60, **kwargs)
        return Result(completed)
    return run


@pytest.fixture(scope="session")
def server():
    scripted = ScriptedServer()
    yield scripted
    scripted.stop()


@pytest.fixture(scope="session")
def other_server():
    scripted = ScriptedServer()
    yield scripted
    scripted.stop()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, process, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError("server exited with %d" % process.returncode)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("server did not listen on %d" % port)


class Daemon:
    """A server program run in the foreground, listening on loopback."""

    def start(self, command, *ports):
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        for port in ports:
            wait_for_port(port, self.process)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def run_daemon(tmp_path_factory, program, make, *args):
    """The body of a fixture: `make(directory, *args)` starts `program`,
    which must be installed, in a folder of its own; stopped afterwards."""
    if shutil.which(program) is None:
        pytest.fail("%s is not installed (scripts/install-deps)" % program)
    server = make(tmp_path_factory.mktemp(program), *args)
    yield server
    server.stop()


class Nginx(Daemon):
    """A real nginx on loopback, serving `www`: HTTP/1.1 with gzip on one
    port, HTTP/2 over TLS on another, and one more TLS port for each bad
    certificate (see Certificates)."""

    def __init__(self, directory, certificates):
        self.www = directory / "www"
        self.www.mkdir()
        self.http_port = free_port()
        self.tls_ports = {name: free_port() for name in certificates.servers}
        self.https_port = self.tls_ports["good"]
        self.directory = directory
        (directory / "tmp").mkdir()
        conf = directory / "nginx.conf"
        tls_servers = "".join(f"""
  server {{
    listen 127.0.0.1:{self.tls_ports[name]} ssl http2;
    ssl_certificate {certificate};
    ssl_certificate_key {key};
    root {self.www};
    location = /down {{ return 302 http://127.0.0.1:{self.http_port}/hello.txt; }}
  }}""" for name, (certificate, key) in certificates.servers.items())
        conf.write_text(f"""
daemon off;
master_process off;
worker_processes 1;
pid {directory}/nginx.pid;
error_log {directory}/error.log;
events {{ worker_connections 64; }}
http {{
  access_log {directory}/access.log;
  client_body_temp_path {directory}/tmp/body;
  proxy_temp_path {directory}/tmp/proxy;
  fastcgi_temp_path {directory}/tmp/fastcgi;
  uwsgi_temp_path {directory}/tmp/uwsgi;
  scgi_temp_path {directory}/tmp/scgi;
  types {{ text/plain txt; }}
  default_type application/octet-stream;
  gzip on;
  gzip_types text/plain;
  gzip_min_length 1;
  server {{
    listen 127.0.0.1:{self.http_port};
    root {self.www};
  }}
{tls_servers}
}}
""")
        self.start(["nginx", "-e", str(directory / "error.log"), "-p", str(directory),
                    "-c", str(conf)], self.http_port, *self.tls_ports.values())

    def http(self, path):
        return "http://127.0.0.1:%d%s" % (self.http_port, path)

    def https(self, path, host="localhost", variant="good"):
        return "https://%s:%d%s" % (host, self.tls_ports[variant], path)

    def access_log(self):
        return (self.directory / "access.log").read_text()


@pytest.fixture(scope="session")
def certificates(tmp_path_factory):
    return Certificates(tmp_path_factory.mktemp("certificates"))


@pytest.fixture(scope="session")
def nginx(tmp_path_factory, certificates):
    yield from run_daemon(tmp_path_factory, "nginx", Nginx, certificates)


class FtpServer:
    """pyftpdlib on loopback: anonymous and user "alice" (password
    "wonderland"), read-only, over `root`; `settings` are more of the
    handler's."""

    def __init__(self, root, masquerade_address=None, **settings):
        from pyftpdlib.authorizers import DummyAuthorizer
        from pyftpdlib.handlers import FTPHandler
        from pyftpdlib.ioloop import IOLoop
        from pyftpdlib.servers import ThreadedFTPServer
        import logging
        logging.getLogger("pyftpdlib").setLevel(logging.WARNING)

        self.root = root
        authorizer = DummyAuthorizer()
        authorizer.add_anonymous(str(root))
        authorizer.add_user("alice", "wonderland", str(root), perm="elr")
        settings["authorizer"] = authorizer
        # A wrong password is refused at once, not after pyftpdlib's 3 s.
        settings.setdefault("auth_failed_timeout", 0)
        if masquerade_address:
            # Name another address in PASV replies, and offer no EPSV, whose
            # replies carry no address, so that the client must use PASV.
            settings["masquerade_address"] = masquerade_address
            settings["proto_cmds"] = {name: spec for name, spec in
                                      FTPHandler.proto_cmds.items() if name != "EPSV"}
        handler = type("Handler", (FTPHandler,), settings)
        # pyftpdlib keeps the event that stops a server's sessions, and its
        # loop, where every server shares them: each server gets its own,
        # so that stopping one leaves the others' sessions alone.
        server = type("Server", (ThreadedFTPServer,),
                      {"_exit": threading.Event(), "_lock": threading.Lock()})
        self.server = server(("127.0.0.1", 0), handler, ioloop=IOLoop())
        self.port = self.server.address[1]
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       kwargs={"handle_exit": False}, daemon=True)
        self.thread.start()

    def url(self, path, credentials=""):
        return "ftp://%s127.0.0.1:%d%s" % (credentials, self.port, path)

    def stop(self):
        self.server.close_all()


@pytest.fixture(scope="session")
def ftp(tmp_path_factory):
    server = FtpServer(tmp_path_factory.mktemp("ftp"))
    yield server
    server.stop()
