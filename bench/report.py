"""Prints bench/run's results as tables: medians, ratios, peak memory, and
the decoder's throughput."""

import json
import os
import platform
import sys
import time


def load(folder, name):
    with open(os.path.join(folder, name)) as results:
        return {r["command"]: r["median"] for r in json.load(results)["results"]}


def rss_mib(folder, name):
    with open(os.path.join(folder, name)) as kib:
        return int(kib.read().split()[-1]) / 1024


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
    print("| case | tool | median | ratio | peak RSS |")
    print("|---|---|---:|---:|---:|")
    cases = [("http %s" % size, "http-%s.json" % size, "curl", "rss-http-%s-" % size)
             for size in ("1k", "4m", "256m", "1g")]
    cases.insert(1, ("https 1k", "https-1k.json", "curl", "rss-https-1k-"))
    cases.append(("file 1g", "file-1g.json", "cat", "rss-file-1g-"))
    for label, results, baseline, rss in cases:
        medians = load(folder, results)
        for tool, median in medians.items():
            print("| %s | %s | %.1f ms | %.2f | %.1f MiB |"
                  % (label, tool, median * 1000, median / medians[baseline],
                     rss_mib(folder, rss + tool)))
    print()
    print("ratio: to curl for http and https, to cat | cat for the file address.")
    with open(os.path.join(folder, "authorities")) as count:
        print("https: the system's trust store with %s authorities, every tool on its "
              "defaults." % count.read().strip())
    print()
    decode = load(folder, "decode.json")
    print("| 128 MiB of French text over http | median | ratio to UTF-8 |")
    print("|---|---:|---:|")
    for form, median in decode.items():
        print("| %s | %.1f ms | %.2f |" % (form, median * 1000, median / decode["utf8"]))
    print()
    with open(os.path.join(folder, "decoder.json")) as decoder:
        benchmarks = json.load(decoder)["benchmarks"]
    print("| decoder case | GB/s |")
    print("|---|---:|")
    for b in benchmarks:
        print("| %s | %.2f |" % (b["name"], b["bytes_per_second"] / 1e9))


if __name__ == "__main__":
    main(sys.argv[1])
