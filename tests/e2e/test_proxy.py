"""Proxies, through a real one: tinyproxy on loopback, for http, for https
by CONNECT, through all_proxy, bypassed by no_proxy; a proxy that refuses
the tunnel; and proxies that cannot be reached."""

import pytest

from conftest import Daemon, free_port, run_daemon


class Tinyproxy(Daemon):
    def __init__(self, directory, extra=""):
        self.port = free_port()
        self.log = directory / "tinyproxy.log"
        conf = directory / "tinyproxy.conf"
        conf.write_text(f"""
Port {self.port}
Listen 127.0.0.1
Timeout 30
MaxClients 16
Allow 127.0.0.1
LogFile "{self.log}"
LogLevel Connect
PidFile "{directory}/tinyproxy.pid"
{extra}
""")
        self.start(["tinyproxy", "-d", "-c", str(conf)], self.port)

    def url(self):
        return "http://127.0.0.1:%d" % self.port


@pytest.fixture(scope="module")
def proxy(tmp_path_factory):
    yield from run_daemon(tmp_path_factory, "tinyproxy", Tinyproxy)


@pytest.fixture(scope="module")
def strict_proxy(tmp_path_factory):
    """A tinyproxy that opens tunnels to port 443 alone."""
    yield from run_daemon(tmp_path_factory, "tinyproxy", Tinyproxy, "ConnectPort 443")


@pytest.mark.parametrize("variable", ["http_proxy", "all_proxy"])
def test_http_goes_through_the_proxy(run, server, proxy, variable):
    result = run(server.url("/body/abc"), env={variable: proxy.url()})
    assert (result.status, result.stdout, result.stderr) == (0, b"abc", "")
    path, headers = server.seen[-1]
    assert path == "/body/abc"
    assert "tinyproxy" in headers.get("via", "")


def test_https_goes_through_the_proxy_by_connect(run, nginx, certificates, proxy):
    (nginx.www / "proxied.txt").write_bytes(b"through a tunnel\n")
    result = run(nginx.https("/proxied.txt"),
                 env={"https_proxy": proxy.url(), "SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stdout, result.stderr) == (0, b"through a tunnel\n", "")
    assert "CONNECT localhost:%d" % nginx.https_port in proxy.log.read_text()


def test_no_proxy_bypasses_a_dead_proxy(run, server):
    dead = "http://127.0.0.1:%d" % free_port()
    result = run(server.url("/body/abc"), env={"http_proxy": dead, "no_proxy": "127.0.0.1"})
    assert (result.status, result.stdout, result.stderr) == (0, b"abc", "")


def test_a_proxy_that_refuses_the_tunnel_gives_its_status(run, nginx, certificates,
                                                           strict_proxy):
    result = run(nginx.https("/hello.txt"),
                 env={"https_proxy": strict_proxy.url(),
                      "SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stdout, result.stderr) == (
        254, b"", "The proxy returned an error: (403) Access violation.\n")


def test_unreachable_proxies_are_named_without_their_password(run, server):
    closed = free_port()
    cases = [
        ({"http_proxy": "http://proxyuser:hunter2@127.0.0.1:%d" % closed},
         "Could not connect to the proxy 127.0.0.1 port %d: the connection was refused."
         % closed),
        # No port: libcurl's default for a proxy.
        ({"all_proxy": "proxyuser:hunter2@no-such-proxy.invalid"},
         "The proxy's host name 'no-such-proxy.invalid' could not be resolved."),
    ]
    for env, message in cases:
        result = run(server.url("/body/abc"), env=env)
        assert (result.status, result.stdout, result.stderr) == (254, b"", message + "\n")
