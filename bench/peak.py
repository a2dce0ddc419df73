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


def memory_cgroup_parent():
    """This process's memory cgroup folder and its version, or None."""
    mounts = {}
    with open("/proc/self/mountinfo") as mountinfo:
        for line in mountinfo:
            fields, _, after = line.partition(" - ")
            fields, after = fields.split(), after.split()
            if after[0] == "cgroup2":
                mounts.setdefault("v2", (fields[3], fields[4]))
            elif after[0] == "cgroup" and "memory" in after[2].split(","):
                mounts.setdefault("v1", (fields[3], fields[4]))
    with open("/proc/self/cgroup") as cgroup:
        for line in cgroup:
            number, controllers, path = line.rstrip("\n").split(":", 2)
            version = "v1" if "memory" in controllers.split(",") else (
                "v2" if number == "0" and not controllers else None)
            if version in mounts:
                root, point = mounts[version]
                relative = path[len(root):] if root != "/" and path.startswith(root) \
                    else path
                return point + relative.rstrip("/"), version
    return None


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
        name = "memory.max_usage_in_bytes" if parent[1] == "v1" else "memory.peak"
        with open(os.path.join(folder, name)) as peak:
            print(int(peak.read()))
    finally:
        os.rmdir(folder)


if __name__ == "__main__":
    main(sys.argv[1])
