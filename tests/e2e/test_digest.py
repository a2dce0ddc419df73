"""Credentials in the address against a real server that asks for Digest
(lighttpd's mod_auth, MD5 with qop=auth) or Basic: urlcat answers the
scheme the server asks for."""

import hashlib

import pytest

from conftest import Daemon, free_port, run_daemon

REALM = "urlcat"


class Lighttpd(Daemon):
    def __init__(self, directory):
        self.port = free_port()
        www = directory / "www"
        for area in ("digest", "basic"):
            (www / area).mkdir(parents=True)
            (www / area / "secret.txt").write_bytes(b"behind %s\n" % area.encode())
        ha1 = hashlib.md5(("alice:%s:wonderland" % REALM).encode()).hexdigest()
        users = directory / "htdigest"
        users.write_text("alice:%s:%s\n" % (REALM, ha1))
        conf = directory / "lighttpd.conf"
        conf.write_text(f"""
server.document-root = "{www}"
server.bind = "127.0.0.1"
server.port = {self.port}
server.errorlog = "{directory}/error.log"
server.modules = ("mod_auth", "mod_authn_file")
mimetype.assign = (".txt" => "text/plain")
auth.backend = "htdigest"
auth.backend.htdigest.userfile = "{users}"
auth.require = (
  "/digest/" => ("method" => "digest", "realm" => "{REALM}", "require" => "valid-user"),
  "/basic/" => ("method" => "basic", "realm" => "{REALM}", "require" => "valid-user"),
)
""")
        self.start(["lighttpd", "-D", "-f", str(conf)], self.port)

    def url(self, path, credentials=""):
        return "http://%s127.0.0.1:%d%s" % (credentials, self.port, path)



@pytest.fixture(scope="module")
def lighttpd(tmp_path_factory):
    yield from run_daemon(tmp_path_factory, "lighttpd", Lighttpd)


@pytest.mark.parametrize("area", ["digest", "basic"])
def test_credentials_answer_the_scheme_asked_for(run, lighttpd, area):
    result = run(lighttpd.url("/%s/secret.txt" % area, credentials="alice:wonderland@"))
    assert (result.status, result.stdout, result.stderr) == (
        0, b"behind %s\n" % area.encode(), "")


@pytest.mark.parametrize("credentials", ["", "alice:wrong@"], ids=["none", "wrong"])
def test_digest_without_the_right_credentials_is_refused(run, lighttpd, credentials):
    result = run(lighttpd.url("/digest/secret.txt", credentials=credentials))
    assert (result.status, result.stdout, result.stderr) == (
        254, b"", "The remote server returned an error: (401) Unauthorized.\n")
    assert "wrong" not in result.stderr
