"""A body too large for the memory a container allows stops the run with
urlcat's message (status 1, nothing written), not the kernel's kill: urlcat
run inside a cgroup with a 64 MiB memory limit, made below this process's
own (root, and a memory controller that allows it)."""

import os
import subprocess
import threading
import uuid

import pytest

from conftest import PROXY_VARIABLES
from memory_cgroup import limit_file, memory_cgroup_parent

LIMIT = 64 << 20


@pytest.fixture
def memory_cgroup():
    if os.geteuid() != 0:
        pytest.skip("needs root to make a cgroup")
    parent = memory_cgroup_parent()
    # A v1 hierarchy may leave the limit out where the cgroup cannot have one.
    if parent is None or (parent[1] == "v1" and not os.path.exists(
            os.path.join(parent[0], limit_file("v1")))):
        pytest.skip("no memory cgroup here")
    folder = os.path.join(parent[0], "urlcat-test-" + uuid.uuid4().hex[:8])
    try:
        os.mkdir(folder)
        with open(os.path.join(folder, limit_file(parent[1])), "w") as limit:
            limit.write(str(LIMIT))
    except OSError as error:
        if os.path.isdir(folder):
            os.rmdir(folder)
        pytest.skip("cannot make a memory-limited cgroup here: %s" % error)
    yield folder
    os.rmdir(folder)


def run_in(folder, urlcat_path, address):
    def enter():
        with open(os.path.join(folder, "cgroup.procs"), "w") as procs:
            procs.write(str(os.getpid()))
    environment = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
    return subprocess.run([urlcat_path, address], capture_output=True, env=environment,
                          preexec_fn=enter, timeout=60)


def refusal(size):
    return ("urlcat: unhandled System.OutOfMemoryException: The body needs %s and "
            "urlcat holds at most %d bytes (half of this container's memory limit); "
            "nothing was written.\n" % (size, LIMIT // 2)).encode()


def test_a_file_larger_than_the_container_allows(urlcat_path, memory_cgroup, tmp_path):
    path = tmp_path / "sparse"
    with open(path, "wb") as sparse:
        sparse.truncate(80 << 20)
    result = run_in(memory_cgroup, urlcat_path, "file://%s" % path)
    assert (result.returncode, result.stdout, result.stderr) == (
        1, b"", refusal("83886080 bytes"))


def test_a_body_that_grows_past_what_the_container_allows(urlcat_path, memory_cgroup,
                                                          tmp_path):
    # A fifo has no size up front: the body is stopped as it grows.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)

    def feed():
        try:
            with open(fifo, "wb") as writer:
                for _ in range(80):
                    writer.write(b"x" * (1 << 20))
        except BrokenPipeError:
            pass

    feeder = threading.Thread(target=feed)
    feeder.start()
    result = run_in(memory_cgroup, urlcat_path, "file://%s" % fifo)
    feeder.join(30)
    assert (result.returncode, result.stdout, result.stderr) == (1, b"", refusal("more"))


def test_a_promised_length_past_what_the_container_allows(urlcat_path, memory_cgroup,
                                                          server):
    result = run_in(memory_cgroup, urlcat_path, server.url("/lying-length"))
    assert (result.returncode, result.stdout, result.stderr) == (
        1, b"", refusal("10737418240 bytes"))
