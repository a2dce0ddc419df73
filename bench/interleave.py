"""Times shell commands in rounds, each round running every command once in
turn, and writes their medians as hyperfine's --export-json does. For ratios
within one tool: on a virtual machine whose host takes back freed memory,
a command run straight after itself reuses the memory it just freed, and
one run after another command may not; taking turns gives each the same
conditions.

usage: interleave.py ROUNDS OUT.json NAME COMMAND [NAME COMMAND ...]"""

import json
import statistics
import subprocess
import sys
import time


def main(rounds, out, pairs):
    names, commands = pairs[0::2], pairs[1::2]
    times = {name: [] for name in names}
    for command in commands:  # a warm-up round
        subprocess.run(command, shell=True, check=True)
    for _ in range(rounds):
        for name, command in zip(names, commands):
            started = time.monotonic()
            subprocess.run(command, shell=True, check=True)
            times[name].append(time.monotonic() - started)
    results = [{"command": name, "median": statistics.median(times[name]),
                "times": times[name]} for name in names]
    with open(out, "w") as output:
        json.dump({"results": results}, output)


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2], sys.argv[3:])
