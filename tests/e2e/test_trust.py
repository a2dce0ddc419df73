"""Which authorities https trusts: by default the system's hashed directory
alone, looked up rather than loaded; SSL_CERT_FILE and SSL_CERT_DIR, when
set, are the whole trust. Each case binds a store of its own over
/etc/ssl/certs in a private mount namespace (root only, as CI runs)."""

import os
import shutil
import subprocess

import pytest

from conftest import PROXY_VARIABLES



def can_make_mount_namespace():
    # Root is needed, and a root directory that is a mount point: in a
    # chroot it is not, and unshare cannot make the new namespace private.
    return (os.geteuid() == 0 and shutil.which("unshare") is not None and
            subprocess.run(["unshare", "-m", "true"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL).returncode == 0)


pytestmark = pytest.mark.skipif(not can_make_mount_namespace(),
                                reason="needs root and a private mount namespace")

BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


@pytest.fixture(scope="module")
def site(nginx):
    (nginx.www / "trust.txt").write_bytes(b"trusted\n")
    return nginx


def make_store(directory, certificates, hashed=(), bundle=()):
    """A store like Debian's: the named certificates as hashed links, and a
    bundle file holding the others."""
    directory.mkdir()
    for name, path in hashed:
        shutil.copy(path, directory / (name + ".pem"))
    if hashed:
        subprocess.run(["openssl", "rehash", str(directory)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    (directory / "ca-certificates.crt").write_bytes(
        b"".join(path.read_bytes() for path in bundle))
    return directory


def run_with_store(urlcat_path, store, url, env=None, trace=None):
    """Runs urlcat with `store` over /etc/ssl/certs; with `trace`, under
    strace, which logs every file urlcat opens there."""
    environment = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
    environment.update(env or {})
    command = [urlcat_path, url]
    if trace is not None:
        command = ["strace", "-f", "-qq", "-e", "trace=openat", "-o", str(trace)] + command
        if "ASAN_OPTIONS" in environment:
            # LeakSanitizer cannot run under ptrace; the rest of ASan can.
            environment["ASAN_OPTIONS"] += ":detect_leaks=0"
    inner = 'mount --bind "$0" /etc/ssl/certs && exec "$@"'
    return subprocess.run(["unshare", "-m", "sh", "-c", inner, str(store), *command],
                          capture_output=True, env=environment, timeout=60)


@pytest.mark.parametrize("case, hashed, bundle, env, trusted", [
    ("authority only in the hashed directory", ["ca"], [], {}, True),
    ("authority only in the bundle, beside a hashed directory", ["other"], ["ca"], {},
     False),
    ("no hashed directory: the bundle", [], ["ca"], {}, True),
    ("SSL_CERT_DIR without the authority", ["ca"], ["ca"], {"SSL_CERT_DIR": "other"},
     False),
    ("SSL_CERT_FILE with it", ["other"], [], {"SSL_CERT_FILE": "ca"}, True),
], ids=lambda value: value if isinstance(value, str) and " " in value else None)
def test_default_trust_is_the_hashed_directory(urlcat_path, site, certificates, tmp_path,
                                               case, hashed, bundle, env, trusted):
    files = {"ca": certificates.ca,
             # A certificate that signed nothing here: an authority, but not ours.
             "other": certificates.servers["self-signed"][0]}
    store = make_store(tmp_path / "store", certificates,
                       hashed=[(name, files[name]) for name in hashed],
                       bundle=[files[name] for name in bundle])
    settings = {}
    for variable, name in env.items():
        if variable == "SSL_CERT_DIR":
            settings[variable] = str(make_store(tmp_path / "setting", certificates,
                                                hashed=[(name, files[name])]))
        else:
            settings[variable] = str(files[name])
    trace = tmp_path / "trace"
    result = run_with_store(urlcat_path, store, site.https("/trust.txt"), settings,
                            trace if shutil.which("strace") else None)
    if trusted:
        assert (result.returncode, result.stdout, result.stderr) == (0, b"trusted\n", b"")
    else:
        assert (result.returncode, result.stdout) == (254, b"")
        assert result.stderr == b"The certificate of localhost is not from a trusted authority.\n"
    if trace.exists() and hashed and not env:
        # Looked up, never loaded: the bundle is not even opened.
        assert BUNDLE not in trace.read_text()
