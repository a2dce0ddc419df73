"""Layouts of real systems that the room a fetch runs in must let it work
in: trust whose links lead elsewhere under /etc (Arch), and a resolv.conf
that a network manager replaces by rename between two look-ups of one run.
Each case binds an /etc of its own over the system's in a private mount
namespace (root only, as CI runs), and urlcat runs as root: the case the
room must serve without handing root all of /etc."""

import http.server
import os
import shutil
import subprocess
import threading

import pytest

from conftest import PROXY_VARIABLES
from test_static_root import Dnsmasq
from test_trust import can_make_mount_namespace

pytestmark = [
    pytest.mark.skipif(not can_make_mount_namespace(),
                       reason="needs root and a private mount namespace"),
    pytest.mark.skipif(os.environ.get("URLCAT_CONFINED", "1") != "1",
                       reason="this build does not confine itself"),
]

NEW_DNS = "127.0.0.79"   # the nameserver after the change: it knows urlcat-dns.test
OLD_DNS = "127.0.0.80"   # before it: nothing answers there


@pytest.fixture(scope="module")
def site(nginx):
    (nginx.www / "room.txt").write_bytes(b"inside the room\n")
    return nginx


@pytest.fixture(scope="module")
def dns(tmp_path_factory):
    if shutil.which("dnsmasq") is None:
        pytest.fail("dnsmasq is not installed (scripts/install-deps)")
    server = Dnsmasq(tmp_path_factory.mktemp("dnsmasq"), NEW_DNS)
    yield server
    server.stop()


def subject_hash(certificate):
    return subprocess.run(["openssl", "x509", "-hash", "-noout", "-in", str(certificate)],
                          check=True, capture_output=True, text=True).stdout.strip()


def make_etc(directory, ca, resolver="plain", nameserver=OLD_DNS):
    """An /etc for urlcat: hosts, nsswitch.conf, the loader's cache, and
    trust laid out as Arch lays it out: /etc/ssl/certs holds links into
    /etc/ca-certificates/extracted/cadir, the hash's link through the
    named one. `resolver` is "plain" (resolv.conf a file in /etc) or
    "linked" (a link into a folder of the resolver's own, as with
    systemd-resolved); the folder is `directory`/run."""
    etc = directory / "etc"
    (etc / "ssl" / "certs").mkdir(parents=True)
    (etc / "hosts").write_text("127.0.0.1 localhost urlcat-hosts.test\n")
    (etc / "nsswitch.conf").write_text("hosts: files dns\n")
    shutil.copy("/etc/ld.so.cache", etc / "ld.so.cache")
    cadir = etc / "ca-certificates" / "extracted" / "cadir"
    cadir.mkdir(parents=True)
    shutil.copy(ca, cadir / "urlcat_test_CA.pem")
    certs = etc / "ssl" / "certs"
    (certs / "urlcat_test_CA.pem").symlink_to(
        "/etc/ca-certificates/extracted/cadir/urlcat_test_CA.pem")
    (certs / (subject_hash(ca) + ".0")).symlink_to("urlcat_test_CA.pem")
    run = directory / "run"
    run.mkdir()
    if resolver == "plain":
        (etc / "resolv.conf").write_text("nameserver %s\n" % nameserver)
        resolv_conf = etc / "resolv.conf"
    else:
        (run / "resolv.conf").write_text("nameserver %s\n" % nameserver)
        (etc / "resolv.conf").symlink_to(run / "resolv.conf")
        resolv_conf = run / "resolv.conf"
    return etc, resolv_conf


def run_with_etc(urlcat_path, etc, url, env=None):
    environment = {k: v for k, v in os.environ.items()
                   if k not in PROXY_VARIABLES and k not in ("SSL_CERT_FILE", "SSL_CERT_DIR")}
    environment.update(env or {})
    completed = subprocess.run(
        ["unshare", "--mount", "--propagation", "private", "--",
         "sh", "-c", 'mount --bind "$0" /etc && exec "$@"', str(etc), urlcat_path, url],
        capture_output=True, env=environment, timeout=60)
    return completed.returncode, completed.stdout, completed.stderr.decode()


@pytest.mark.parametrize("resolver", ["plain", "linked"])
@pytest.mark.parametrize("env", [{}, {"SSL_CERT_DIR": "/etc/ssl/certs"}],
                         ids=["default trust", "SSL_CERT_DIR"])
def test_trust_linked_elsewhere_under_etc_verifies(urlcat_path, site, certificates,
                                                   tmp_path, resolver, env):
    etc, _ = make_etc(tmp_path, certificates.ca, resolver)
    assert run_with_etc(urlcat_path, etc, site.https("/room.txt"), env) == (
        0, b"inside the room\n", "")


def test_a_store_of_ones_own_linked_elsewhere_verifies(urlcat_path, site, certificates,
                                                       tmp_path):
    # SSL_CERT_DIR outside every place the room knows, its certificates
    # links into a folder of their own.
    etc, _ = make_etc(tmp_path, certificates.ca, "linked")
    (tmp_path / "elsewhere").mkdir()
    shutil.copy(certificates.ca, tmp_path / "elsewhere" / "ca.pem")
    store = tmp_path / "store"
    store.mkdir()
    (store / (subject_hash(certificates.ca) + ".0")).symlink_to(tmp_path / "elsewhere" / "ca.pem")
    assert run_with_etc(urlcat_path, etc, site.https("/room.txt"),
                        {"SSL_CERT_DIR": str(store)}) == (0, b"inside the room\n", "")


def test_a_store_of_links_into_many_folders_verifies_whichever_comes_last(
        urlcat_path, site, certificates, tmp_path):
    # As Guix lays a profile's store out: a link per certificate into the
    # folder of the package that brought it, and a local authority's two
    # links, among 125 entries, into a folder of its own.
    etc, _ = make_etc(tmp_path, certificates.ca, "linked")
    packaged, local = tmp_path / "gnu" / "nss-certs", tmp_path / "gnu" / "local-ca"
    packaged.mkdir(parents=True)
    local.mkdir()
    store = tmp_path / "profile" / "certs"
    store.mkdir(parents=True)
    for i in range(123):
        (packaged / ("authority-%03d.pem" % i)).write_text("not a certificate\n")
        (store / ("authority-%03d.pem" % i)).symlink_to(packaged / ("authority-%03d.pem" % i))
    shutil.copy(certificates.ca, local / "urlcat_test_CA.pem")
    (store / "urlcat_test_CA.pem").symlink_to(local / "urlcat_test_CA.pem")
    (store / (subject_hash(certificates.ca) + ".0")).symlink_to(local / "urlcat_test_CA.pem")
    assert run_with_etc(urlcat_path, etc, site.https("/room.txt"),
                        {"SSL_CERT_DIR": str(store)}) == (0, b"inside the room\n", "")


@pytest.mark.parametrize("link", ["absolute", "relative"])
def test_an_authority_only_root_may_read_keeps_roots_identity(urlcat_path, site,
                                                             certificates, tmp_path, link):
    # An administrator's authority, copied with mode 0600: root would read
    # the room's files as nobody, who cannot read this one, so it reads
    # them as root. Found through its link either way it is written.
    etc, _ = make_etc(tmp_path, certificates.ca)
    if link == "relative":
        named = etc / "ssl" / "certs" / "urlcat_test_CA.pem"
        named.unlink()
        named.symlink_to("../../ca-certificates/extracted/cadir/urlcat_test_CA.pem")
    os.chmod(etc / "ca-certificates" / "extracted" / "cadir" / "urlcat_test_CA.pem", 0o600)
    assert run_with_etc(urlcat_path, etc, site.https("/room.txt")) == (
        0, b"inside the room\n", "")


def test_a_certificate_out_of_the_rooms_reach_is_named(urlcat_path, site, certificates,
                                                      tmp_path):
    # An authority nobody may read, root included once its capabilities
    # are gone.
    etc, _ = make_etc(tmp_path, certificates.ca)
    os.chmod(etc / "ca-certificates" / "extracted" / "cadir" / "urlcat_test_CA.pem", 0o000)
    link = "/etc/ssl/certs/%s.0" % subject_hash(certificates.ca)
    assert run_with_etc(urlcat_path, etc, site.https("/room.txt")) == (
        254, b"", "Could not read the trusted authorities in '%s': Permission denied.\n"
        % link)


class RenamingRedirect(http.server.BaseHTTPRequestHandler):
    """Replaces resolv.conf by rename, as a network manager does when the
    network changes, then redirects to a name only the new nameserver knows."""

    def do_GET(self):
        resolv_conf, target = self.server.resolv_conf, self.server.target
        fresh = resolv_conf.with_name("resolv.conf.new")
        fresh.write_text("nameserver %s\n" % NEW_DNS)
        os.rename(fresh, resolv_conf)
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


@pytest.mark.skipif(os.environ.get("URLCAT_STATIC") == "1",
                    reason="the portable build's resolver, c-ares, reads resolv.conf "
                           "once a run, in the room or not")
@pytest.mark.parametrize("resolver", ["plain", "linked"])
def test_a_lookup_after_resolv_conf_was_replaced_works(urlcat_path, site, dns, certificates,
                                                       tmp_path, resolver):
    etc, resolv_conf = make_etc(tmp_path, certificates.ca, resolver)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), RenamingRedirect)
    server.resolv_conf = resolv_conf
    server.target = "http://urlcat-dns.test:%d/room.txt" % site.http_port
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        url = "http://urlcat-hosts.test:%d/hop" % server.server_address[1]
        assert run_with_etc(urlcat_path, etc, url) == (0, b"inside the room\n", "")
    finally:
        server.shutdown()
        server.server_close()
