"""Runs a shell command in a memory cgroup of its own and prints the
cgroup's peak memory in bytes: every page the command's processes held, a
memory file's pages (which no RSS counts unless mapped) and pipe buffers
included. Where no cgroup can be made, prints the largest RSS of the
command's processes instead, followed by " rss".

usage: peak.py COMMAND"""

import os
import subprocess
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from memory_cgroup import memory_cgroup_parent, peak_file  # noqa: E402


def main(command):
    parent = memory_cgroup_parent()
    folder = None
    if parent is not None and os.geteuid() == 0:
        folder = os.path.join(parent[0], "urlcat-bench-" + uuid.uuid4().hex[:8])
        try:
            os.mkdir(folder)
        except OSError:
            folder = None
    if folder is None:
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", command],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                check=True)
        print(int(result.stderr.split()[-1]) * 1024, "rss")
        return

    def enter():
        with open(os.path.join(folder, "cgroup.procs"), "w") as procs:
            procs.write(str(os.getpid()))
    try:
        subprocess.run(["sh", "-c", command], stdout=subprocess.DEVNULL,
                       preexec_fn=enter, check=True)
        with open(os.path.join(folder, peak_file(parent[1]))) as peak:
            print(int(peak.read()))
    finally:
        os.rmdir(folder)


if __name__ == "__main__":
    main(sys.argv[1])
