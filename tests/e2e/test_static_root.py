"""A static urlcat needs nothing of the system it runs on but /etc/hosts,
/etc/resolv.conf and a trust store wherever the distribution keeps it.
Each case runs it in a root that holds only those (chroot: root only, and
a static build; other builds skip, except that where URLCAT_STATIC=1, as
for the portable build, a skip is a failure). Names resolve through /etc/hosts and
a DNS server on loopback, with no NSS plug-ins."""

import os
import shutil
import struct
import subprocess

import pytest

from conftest import PROXY_VARIABLES, Daemon

DNS_ADDRESS = "127.0.0.77"  # resolv.conf names no port: the server takes 53


def is_static_elf(path):
    """An ELF program with no interpreter (no dynamic loader to find)."""
    with open(path, "rb") as program:
        head = program.read(64)
        if head[:4] != b"\x7fELF" or head[4] != 2:  # 64-bit only
            return False
        phoff, = struct.unpack_from("<Q", head, 0x20)
        phentsize, phnum = struct.unpack_from("<HH", head, 0x36)
        program.seek(phoff)
        table = program.read(phentsize * phnum)
    PT_INTERP = 3
    return all(struct.unpack_from("<I", table, i * phentsize)[0] != PT_INTERP
               for i in range(phnum))


@pytest.fixture(scope="module")
def static_urlcat(urlcat_path):
    skip = pytest.fail if os.environ.get("URLCAT_STATIC") == "1" else pytest.skip
    if os.geteuid() != 0:
        skip("chroot needs root")
    if not is_static_elf(urlcat_path):
        skip("a dynamically linked build needs its libraries in the root")
    return urlcat_path


class Dnsmasq(Daemon):
    """dnsmasq on `address`:53 that knows one name, urlcat-dns.test."""

    def __init__(self, directory, address=DNS_ADDRESS):
        self.process = subprocess.Popen(
            ["dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null",
             "--no-hosts", "--no-resolv", "--bind-interfaces",
             "--listen-address=" + address, "--port=53", "--user=root",
             "--pid-file=" + str(directory / "pid"),
             "--address=/urlcat-dns.test/127.0.0.1"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        answered = subprocess.run(
            ["/usr/bin/python3", "-c", WAIT_FOR_DNS, address], timeout=15)
        if answered.returncode != 0:
            self.stop()
            raise RuntimeError("dnsmasq did not answer: " +
                               self.process.stderr.read().decode())


# Asks until the server answers (an A query for urlcat-dns.test).
WAIT_FOR_DNS = r"""
import socket, sys, time
query = bytes.fromhex("abcd01000001000000000000") + b"".join(
    bytes([len(p)]) + p.encode() for p in "urlcat-dns.test".split(".")) + bytes.fromhex("0000010001")
for _ in range(100):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(0.1)
        try:
            s.sendto(query, (sys.argv[1], 53))
            if s.recv(512)[:2] == b"\xab\xcd":
                sys.exit(0)
        except OSError:
            time.sleep(0.05)
sys.exit(1)
"""


@pytest.fixture(scope="module")
def dns(tmp_path_factory, static_urlcat):
    if shutil.which("dnsmasq") is None:
        pytest.fail("dnsmasq is not installed (scripts/install-deps)")
    server = Dnsmasq(tmp_path_factory.mktemp("dnsmasq"))
    yield server
    server.stop()


@pytest.fixture(scope="module")
def site(nginx):
    (nginx.www / "root.txt").write_bytes(b"from an empty root\n")
    return nginx


def make_root(directory, urlcat_path, ca, trust_place, hashed=False):
    """A root holding only urlcat, /etc/hosts, /etc/resolv.conf and the
    test authority at `trust_place` (a hashed directory when `hashed`)."""
    shutil.copy(urlcat_path, directory / "urlcat")
    etc = directory / "etc"
    etc.mkdir()
    (etc / "hosts").write_text("127.0.0.1 urlcat-hosts.test xn--bcher-kva.test\n")
    (etc / "resolv.conf").write_text("nameserver %s\n" % DNS_ADDRESS)
    place = directory / trust_place.lstrip("/")
    if hashed:
        place.mkdir(parents=True)
        shutil.copy(ca, place / "urlcat-test-ca.pem")
        subprocess.run(["openssl", "rehash", str(place)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        place.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(ca, place)
    return directory


def run_in_root(root, url):
    environment = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
    completed = subprocess.run(["chroot", str(root), "/urlcat", url],
                               capture_output=True, env=environment, timeout=60)
    return completed.returncode, completed.stdout, completed.stderr.decode()


@pytest.mark.parametrize("trust_place, hashed", [
    ("/etc/ssl/certs", True),                                   # Debian, Alpine
    ("/etc/ssl/certs/ca-certificates.crt", False),              # Debian, Gentoo
    ("/etc/pki/tls/certs/ca-bundle.crt", False),                # Fedora
    ("/etc/ssl/ca-bundle.pem", False),                          # openSUSE
    ("/etc/pki/tls/cacert.pem", False),                         # OpenELEC
    ("/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", False),  # RHEL
    ("/etc/ssl/cert.pem", False),                               # Alpine
])
def test_each_distributions_trust_verifies_the_peer(static_urlcat, dns, site,
                                                    certificates, tmp_path,
                                                    trust_place, hashed):
    root = make_root(tmp_path, static_urlcat, certificates.ca, trust_place, hashed)
    for host in ("urlcat-hosts.test", "urlcat-dns.test"):
        status, out, err = run_in_root(root, site.https("/root.txt", host=host))
        assert (status, out, err) == (0, b"from an empty root\n", ""), host


def test_names_resolve_from_hosts_and_dns_and_an_unknown_one_fails(
        static_urlcat, dns, site, certificates, tmp_path):
    root = make_root(tmp_path, static_urlcat, certificates.ca, "/etc/ssl/cert.pem")
    # An international name too: the root has no locale to convert it by.
    for host in ("urlcat-hosts.test", "urlcat-dns.test", "bücher.test"):
        url = "http://%s:%d/root.txt" % (host, site.http_port)
        assert run_in_root(root, url) == (0, b"from an empty root\n", ""), host
    status, out, err = run_in_root(
        root, "http://urlcat-nowhere.test:%d/root.txt" % site.http_port)
    assert (status, out) == (254, b"")
    assert "'urlcat-nowhere.test' could not be resolved." in err


def test_no_trust_anywhere_refuses_the_peer(static_urlcat, site, certificates,
                                            tmp_path):
    root = make_root(tmp_path, static_urlcat, certificates.ca, "/srv/ca.pem")
    status, out, err = run_in_root(root, site.https("/root.txt", host="urlcat-hosts.test"))
    assert (status, out, err) == (
        254, b"", "No trusted authorities were found in any of the places where systems "
                  "keep them; name a bundle with SSL_CERT_FILE or a directory with "
                  "SSL_CERT_DIR.\n")
