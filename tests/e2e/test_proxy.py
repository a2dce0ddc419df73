"""Proxies, through a real one: tinyproxy on loopback, for http, for https
by CONNECT, through all_proxy, bypassed by no_proxy; and a dead proxy."""

import shutil
import subprocess

import pytest

from conftest import free_port, wait_for_port


class Tinyproxy:
    def __init__(self, directory):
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
""")
        self.process = subprocess.Popen(["tinyproxy", "-d", "-c", str(conf)],
                                        stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_for_port(self.port, self.process)

    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


@pytest.fixture(scope="module")
def proxy(tmp_path_factory):
    if shutil.which("tinyproxy") is None:
        pytest.fail("tinyproxy is not installed (scripts/install-deps)")
    server = Tinyproxy(tmp_path_factory.mktemp("tinyproxy"))
    yield server
    server.stop()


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


def test_a_dead_proxy_fails_in_one_line_without_its_password(run, server):
    dead = "http://proxyuser:hunter2@127.0.0.1:%d" % free_port()
    result = run(server.url("/body/abc"), env={"http_proxy": dead})
    assert (result.status, result.stdout) == (254, b"")
    assert result.stderr.count("\n") == 1 and result.stderr.endswith("\n")
    assert "hunter2" not in result.stderr
