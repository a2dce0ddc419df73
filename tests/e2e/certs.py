"""Test certificates: an authority, a good server certificate, and the bad
ones a client must refuse."""

import datetime
import ipaddress

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

NOW = datetime.datetime.now(datetime.timezone.utc)
DAY = datetime.timedelta(days=1)
# The two .test names are given to 127.0.0.1 in an empty root, one by its
# /etc/hosts and one by a DNS server (test_static_root.py).
LOOPBACK_NAMES = [x509.DNSName("localhost"),
                  x509.DNSName("urlcat-hosts.test"), x509.DNSName("urlcat-dns.test"),
                  x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]


def _name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def _certificate(subject, key, issuer, issuer_key, *, ca, names=None,
                 not_before=NOW - DAY, not_after=NOW + DAY):
    builder = (x509.CertificateBuilder()
               .subject_name(_name(subject)).issuer_name(_name(issuer))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(not_before).not_valid_after(not_after)
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), True))
    if ca:
        builder = builder.add_extension(
            x509.KeyUsage(digital_signature=True, content_commitment=False,
                          key_encipherment=False, data_encipherment=False,
                          key_agreement=False, key_cert_sign=True, crl_sign=True,
                          encipher_only=False, decipher_only=False), True)
    else:
        builder = builder.add_extension(
            x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), False)
        if names is not None:
            builder = builder.add_extension(x509.SubjectAlternativeName(names), False)
    return builder.sign(issuer_key, hashes.SHA256())


def _write(directory, stem, certificate, key):
    cert_path = directory / (stem + ".pem")
    key_path = directory / (stem + ".key")
    cert_path.write_bytes(certificate.public_bytes(serialization.Encoding.PEM))
    key_path.write_bytes(key.private_bytes(serialization.Encoding.PEM,
                                           serialization.PrivateFormat.PKCS8,
                                           serialization.NoEncryption()))
    return cert_path, key_path


class Certificates:
    """`ca` is the trusted authority's file; `servers` maps a variant to the
    (certificate, key) files a server presents:
    good, expired, not-yet-valid, wrong-host, self-signed, untrusted-ca,
    cn-only (the host in the subject alone), san-only (in subjectAltName
    alone) and untrusted-root (a chain that ends in a self-signed root
    nobody trusts, sent along)."""

    def __init__(self, directory):
        ca_key = ec.generate_private_key(ec.SECP256R1())
        ca = _certificate("urlcat test CA", ca_key, "urlcat test CA", ca_key, ca=True)
        self.ca, _ = _write(directory, "ca", ca, ca_key)
        other_key = ec.generate_private_key(ec.SECP256R1())

        def leaf(subject, issuer, issuer_key, **kwargs):
            key = ec.generate_private_key(ec.SECP256R1())
            signer = key if issuer_key is None else issuer_key
            return _certificate(subject, key, issuer, signer, ca=False, **kwargs), key

        variants = {
            "good": leaf("localhost", "urlcat test CA", ca_key, names=LOOPBACK_NAMES),
            "expired": leaf("localhost", "urlcat test CA", ca_key, names=LOOPBACK_NAMES,
                            not_before=NOW - 10 * DAY, not_after=NOW - 5 * DAY),
            "not-yet-valid": leaf("localhost", "urlcat test CA", ca_key,
                                  names=LOOPBACK_NAMES,
                                  not_before=NOW + 5 * DAY, not_after=NOW + 10 * DAY),
            "wrong-host": leaf("other.example", "urlcat test CA", ca_key,
                               names=[x509.DNSName("other.example")]),
            "self-signed": leaf("localhost", "localhost", None, names=LOOPBACK_NAMES),
            "untrusted-ca": leaf("localhost", "some other CA", other_key,
                                 names=LOOPBACK_NAMES),
            "cn-only": leaf("localhost", "urlcat test CA", ca_key, names=None),
            "san-only": leaf("urlcat test server", "urlcat test CA", ca_key,
                             names=LOOPBACK_NAMES),
            "untrusted-root": leaf("localhost", "some other CA", other_key,
                                   names=LOOPBACK_NAMES),
        }
        self.servers = {name: _write(directory, name, cert, key)
                        for name, (cert, key) in variants.items()}
        # The server sends the root along with its certificate.
        other = _certificate("some other CA", other_key, "some other CA", other_key, ca=True)
        chain, _ = self.servers["untrusted-root"]
        chain.write_bytes(chain.read_bytes() + other.public_bytes(serialization.Encoding.PEM))
