"""urlcat confines itself before it reads a server's bytes: no new
privileges and a seccomp filter, seen from outside while a body is on its
way; and every fetch still works (the rest of this suite runs confined)."""

import os
import subprocess
import time

import pytest

from conftest import PROXY_VARIABLES
from scripted_server import WHOLE

pytestmark = pytest.mark.skipif(
    os.environ.get("URLCAT_CONFINED", "1") != "1",
    reason="this build does not confine itself (sanitizers, qemu-user, Windows)")


def status_fields(pid):
    fields = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def test_a_fetch_runs_confined(urlcat_path, server):
    # The server sends 1 KiB of a body it says is 10 GiB, and waits; asked
    # again, it sends the body it has.
    environment = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
    child = subprocess.Popen(
        [urlcat_path, server.url("/lying-length?once=1&stall=2&probe=confined")],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
    time.sleep(1)
    fields = status_fields(child.pid)
    stdout, stderr = child.communicate(timeout=30)
    assert (child.returncode, stdout, stderr) == (0, WHOLE, b"")
    assert fields["NoNewPrivs"] == "1"
    assert fields["Seccomp"] == "2"
