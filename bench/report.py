"""Prints bench/run's results as tables (medians, ratios, peak memory, the
decoder's throughput), then each target with the figure it is held to."""

import json
import os
import platform
import sys
import time

MIB = 1 << 20


def load(folder, name):
    with open(os.path.join(folder, name)) as results:
        return {r["command"]: r["median"] for r in json.load(results)["results"]}


def number(folder, name):
    with open(os.path.join(folder, name)) as value:
        return int(value.read().split()[0])


def cpu_name():
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor()


def main(folder):
    print("urlcat benchmark, %s, %s, %d cores"
          % (time.strftime("%Y-%m-%d"), cpu_name(), os.cpu_count()))
    print()
    targets = []

    def target(label, value, limit, unit="×", at_least=False):
        holds = value >= limit if at_least else value <= limit
        targets.append("| %s | %.2f%s | %s %.2f%s | %s |" % (
            label, value, unit, "≥" if at_least else "≤", limit, unit,
            "holds" if holds else "MISSED"))

    print("| case | tool | median | ratio to curl |")
    print("|---|---|---:|---:|")
    cases = [("http 1k", "http-1k"), ("https 1k", "https-1k"),
             ("https 1k, Debian's stock openssl.cnf", "https-1k-stock"), ("http 4m", "http-4m"),
             ("http 256m > /dev/null", "http-256m"), ("http 1g > /dev/null", "http-1g"),
             ("http 1g > /dev/null, after 3 s idle", "cold-1g"),
             ("http 256m \\| cat", "pipe-256m"), ("http 1g \\| cat", "pipe-1g")]
    for label, name in cases:
        medians = load(folder, name + ".json")
        for tool, median in medians.items():
            print("| %s | %s | %.1f ms | %.2f |"
                  % (label, tool, median * 1000, median / medians["curl"]))
        ratio = medians["urlcat"] / medians["curl"]
        target(label + ", portable to urlcat", medians["portable"] / medians["urlcat"], 1.0)
        if name == "http-1k":
            target(label + ", urlcat to wget", medians["urlcat"] / medians["wget"], 0.9)
            target(label + ", portable to wget", medians["portable"] / medians["wget"], 0.7)
            target(label + ", portable to curl", medians["portable"] / medians["curl"], 0.4)
            target(label + ", the room's cost (urlcat to unconfined)",
                   medians["urlcat"] / medians["unconfined"], 1.05)
        elif name == "https-1k":
            target(label + ", portable to wget", medians["portable"] / medians["wget"], 0.3)
            target(label + ", portable to curl", medians["portable"] / medians["curl"], 0.2)
        elif name == "https-1k-stock":
            target(label + ", urlcat to wget", medians["urlcat"] / medians["wget"], 0.5)
        if name.startswith("pipe") and "hold" in medians:
            target(label + ", urlcat to the hold client", medians["urlcat"] / medians["hold"],
                   1.0)
        elif name in ("http-1g", "cold-1g"):
            target(label + ", urlcat to curl", ratio, 1.0)
        elif name == "http-256m":
            target(label + ", urlcat to curl", ratio, 1.25)
        elif "before" in medians:
            target(label + ", urlcat to before", medians["urlcat"] / medians["before"], 1.0)
    print()
    with open(os.path.join(folder, "authorities")) as count:
        print("https: the system's trust store with %s authorities, every tool on its "
              "defaults." % count.read().strip())
    print()

    print("| case | median | ratio to its twin |")
    print("|---|---:|---:|")
    stray = load(folder, "stray.json")
    decode = load(folder, "decode.json")
    for tool in ("urlcat", "portable", "before"):
        if tool + " 1g" not in stray:
            continue
        valid = stray[tool + " 1g"]
        print("| %s, 1 GiB valid | %.1f ms | 1.00 |" % (tool, valid * 1000))
        print("| %s, 1 GiB with one stray byte | %.1f ms | %.2f |"
              % (tool, stray[tool + " 1g-stray"] * 1000, stray[tool + " 1g-stray"] / valid))
        utf8 = decode[tool + " utf8"]
        for form in ("utf8", "latin1", "utf16le"):
            print("| %s, 128 MiB French, %s | %.1f ms | %.2f |"
                  % (tool, form, decode[tool + " " + form] * 1000,
                     decode[tool + " " + form] / utf8))
    target("one stray byte, to its valid twin", stray["urlcat 1g-stray"] / stray["urlcat 1g"], 1.05)
    target("UTF-16LE, to its UTF-8 twin", decode["urlcat utf16le"] / decode["urlcat utf8"], 1.3)
    target("Latin-1, to its UTF-8 twin", decode["urlcat latin1"] / decode["urlcat utf8"], 1.2)
    for case, results in (("1g-stray", stray), ("1g", stray), ("utf8", decode),
                          ("latin1", decode), ("utf16le", decode)):
        target("%s, portable to urlcat" % case,
               results["portable " + case] / results["urlcat " + case], 1.0)
    print()

    files = load(folder, "file-1g.json")
    print("| 1 GiB file address into a pipe | median | ratio to cat \\| cat |")
    print("|---|---:|---:|")
    for tool, median in files.items():
        print("| %s | %.1f ms | %.2f |" % (tool, median * 1000, median / files["cat"]))
    target("file 1g \\| cat, to cat \\| cat", files["urlcat"] / files["cat"], 1.0)
    target("file 1g \\| cat, portable to urlcat", files["portable"] / files["urlcat"], 1.0)
    print()

    print("| body | tool | peak memory | text | peak − text |")
    print("|---|---|---:|---:|---:|")
    for body in ("256m", "1g", "1g-stray", "fr-utf8", "fr-latin1", "fr-utf16le"):
        text = number(folder, "text-" + body)
        for tool in ("urlcat", "portable", "before", "curl", "wget", "wget2"):
            name = os.path.join(folder, "peak-%s-%s" % (body, tool))
            if not os.path.exists(name):
                continue
            peak = number(folder, "peak-%s-%s" % (body, tool))
            print("| %s | %s | %.1f MiB | %.1f MiB | %.1f MiB |"
                  % (body, tool, peak / MIB, text / MIB, (peak - text) / MIB))
            if tool == "urlcat" and body != "256m":
                target("peak memory, %s, above the text" % body, (peak - text) / MIB, 32,
                       " MiB")
    with open(os.path.join(folder, "peak-1g-urlcat")) as kind:
        how = "largest RSS (no cgroup could be made)" if "rss" in kind.read() \
            else "the peak of a memory cgroup made for the one command"
    print()
    print("peak memory: %s; a memory file's pages and pipe buffers count." % how)
    print()

    print("| build | size, stripped | page faults, 1 KiB fetch |")
    print("|---|---:|---:|")
    for tool in ("urlcat", "portable"):
        print("| %s | %.1f MiB | %d |" % (tool, number(folder, "size-" + tool) / MIB,
                                         number(folder, "faults-" + tool)))
    print()

    with open(os.path.join(folder, "decoder.json")) as decoder:
        benchmarks = json.load(decoder)["benchmarks"]
    print("| decoder case | GB/s |")
    print("|---|---:|")
    for b in benchmarks:
        rate = b["bytes_per_second"] / 1e9
        print("| %s | %.2f |" % (b["name"], rate))
        if b["name"] == "Decode/utf16le":
            target("decoder, UTF-16LE", rate, 3.0, " GB/s", at_least=True)
        elif b["name"] == "Decode/invalid_bytes":
            target("decoder, invalid-heavy", rate, 1.0, " GB/s", at_least=True)
    print()

    print("| target | measured | goal | |")
    print("|---|---:|---:|---|")
    for line in targets:
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
