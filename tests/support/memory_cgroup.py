"""Where this process's memory cgroup is, for the tests and the benchmark
that run a command in a memory cgroup of its own."""

import os


def memory_cgroup_parent():
    """This process's memory cgroup folder and its version ("v1" or "v2"),
    or None where there is none."""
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


def limit_file(version):
    """The file that sets a cgroup's memory limit."""
    return "memory.limit_in_bytes" if version == "v1" else "memory.max"


def peak_file(version):
    """The file that tells a cgroup's peak memory."""
    return "memory.max_usage_in_bytes" if version == "v1" else "memory.peak"
