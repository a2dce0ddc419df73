"""A real web server: nginx over HTTP/1.1 with gzip, and HTTP/2 over TLS."""

import pytest

TEXT = ("Grüße, мир, 世界, 🌍\n" * 20000).encode()


@pytest.fixture(scope="module")
def site(nginx):
    (nginx.www / "hello.txt").write_bytes(b"hello from nginx\n")
    (nginx.www / "big.txt").write_bytes(TEXT)
    (nginx.www / "bom.txt").write_bytes(b"\xef\xbb\xbf" + TEXT)
    return nginx


def test_http_with_gzip(run, site):
    result = run(site.http("/big.txt"))
    assert (result.status, result.stderr) == (0, "")
    assert result.stdout == TEXT
    last = site.access_log().splitlines()[-1]
    assert '"GET /big.txt HTTP/1.1" 200' in last
    # What travelled was compressed: far smaller than the text.
    assert int(last.split('" 200 ')[1].split()[0]) < len(TEXT) // 10


def test_https_over_http2_with_the_test_authority(run, site, certificates):
    result = run(site.https("/bom.txt"), env={"SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stdout, result.stderr) == (0, TEXT, "")
    assert '"GET /bom.txt HTTP/2.0" 200' in site.access_log().splitlines()[-1]


def test_https_by_ip_address(run, site, certificates):
    result = run(site.https("/hello.txt", host="127.0.0.1"),
                 env={"SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stdout) == (0, b"hello from nginx\n")


def test_https_without_the_authority_fails_on_the_certificate(run, site):
    result = run(site.https("/hello.txt"))
    assert (result.status, result.stdout) == (254, b"")
    assert result.stderr == "The certificate of localhost is not from a trusted authority.\n"


def test_http2_error_carries_the_standard_reason(run, site, certificates):
    result = run(site.https("/missing.txt"), env={"SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stdout, result.stderr) == (
        254, b"", "The remote server returned an error: (404) Not Found.\n")


def test_redirect_from_https_down_to_http_is_refused(run, site, certificates):
    result = run(site.https("/down"), env={"SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stdout, result.stderr) == (
        254, b"", "Refused to follow a redirect from https down to '%s'.\n"
        % site.http("/hello.txt"))


@pytest.mark.parametrize("variant, message", [
    ("expired", "The certificate of localhost has expired."),
    ("not-yet-valid", "The certificate of localhost is not yet valid."),
    ("wrong-host", "The certificate of localhost is for another host name."),
    ("self-signed", "The certificate of localhost is self-signed, and not by a trusted "
                    "authority."),
    ("untrusted-ca", "The certificate of localhost is not from a trusted authority."),
    # Its chain's root is self-signed, not the certificate itself.
    ("untrusted-root", "The certificate of localhost is not from a trusted authority."),
    # The subject's CN is no host name (RFC 9525); only subjectAltName is.
    ("cn-only", "The certificate of localhost names it only in its subject, without "
                "subjectAltName, which is not accepted."),
])
def test_bad_certificates_are_refused(run, site, certificates, variant, message):
    result = run(site.https("/hello.txt", variant=variant),
                 env={"SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stdout, result.stderr) == (254, b"", message + "\n")


def test_a_certificate_for_another_address_is_refused_in_own_words(run, site,
                                                                   certificates):
    # An address in the URL is checked as a host name is, and named so: no
    # OpenSSL reason in parentheses.
    result = run(site.https("/hello.txt", host="127.0.0.1", variant="wrong-host"),
                 env={"SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stdout, result.stderr) == (
        254, b"", "The certificate of 127.0.0.1 is for another host name.\n")


@pytest.mark.parametrize("variable, make, message", [
    ("SSL_CERT_FILE", lambda d: d / "missing.pem",
     "SSL_CERT_FILE names '{path}', which cannot be read: No such file or directory."),
    ("SSL_CERT_FILE", lambda d: d,
     "SSL_CERT_FILE names '{path}', which cannot be read: Is a directory."),
    ("SSL_CERT_FILE", lambda d: (d / "empty.pem").write_text("no certificate here\n")
     and d / "empty.pem",
     "SSL_CERT_FILE names '{path}', which holds no certificate."),
    ("SSL_CERT_DIR", lambda d: d / "missing",
     "SSL_CERT_DIR names '{path}', which is not a directory that can be read: No such "
     "file or directory."),
], ids=["file missing", "file a directory", "file without a certificate", "dir missing"])
def test_trust_that_cannot_work_is_named(run, site, tmp_path, variable, make, message):
    path = make(tmp_path)
    result = run(site.https("/hello.txt"), env={variable: str(path)})
    assert (result.status, result.stdout, result.stderr) == (
        254, b"", message.format(path=path) + "\n")


def test_a_host_named_in_subject_alt_name_alone_is_accepted(run, site, certificates):
    result = run(site.https("/hello.txt", variant="san-only"),
                 env={"SSL_CERT_FILE": str(certificates.ca)})
    assert (result.status, result.stdout, result.stderr) == (0, b"hello from nginx\n", "")


def test_certificate_directory_replaces_the_store(run, site, certificates, tmp_path):
    # OpenSSL looks a directory's authorities up by subject hash.
    import subprocess
    subject_hash = subprocess.run(
        ["openssl", "x509", "-hash", "-noout", "-in", str(certificates.ca)],
        capture_output=True, text=True, check=True).stdout.strip()
    (tmp_path / (subject_hash + ".0")).write_bytes(certificates.ca.read_bytes())
    result = run(site.https("/hello.txt"), env={"SSL_CERT_DIR": str(tmp_path)})
    assert (result.status, result.stdout) == (0, b"hello from nginx\n")


def test_https_to_a_plain_http_port_fails_in_the_handshake(run, site):
    result = run("https://127.0.0.1:%d/hello.txt" % site.http_port)
    assert (result.status, result.stdout, result.stderr) == (
        254, b"", "The TLS handshake with 127.0.0.1 port %d failed: it speaks no TLS, "
                  "or none that urlcat accepts.\n" % site.http_port)
