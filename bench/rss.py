#!/usr/bin/env python3
"""Linkora's resident memory, two builds side by side on one X display: each build started RUNS times
(taking turns), RSS read 0.5 s after the window is up and F3 has opened the port, and again after a far
end has written lines of 10-120 bytes at 300 KB/s for 20 s. With --smaps, where the first start's memory
is (Rss by mapping kind, from /proc/PID/smaps).

  bench/rss.py BEFORE AFTER PACER [--runs 5] [--seconds 20] [--smaps]
BEFORE, AFTER: the programs (build/shell/linkora of each tree, or a script that execs one with another
environment); PACER: build/bench/pacer/bench_pacer."""
import argparse
import collections
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_lib import Desktop, Line, Terminal, pacer, rss_kib  # noqa: E402

RATE = 300000
SETTLE_S = 0.5


def mapping_kind(name):
    if name == "[heap]":
        return "heap"
    if name.startswith("/SYSV") or "SYSV" in name:
        return "X shared-memory images"
    if name == "" or name.startswith("[anon"):
        return "anonymous (malloc arenas, stacks, Qt)"
    if name.startswith("["):
        return name
    base = os.path.basename(name)
    if ".so" in base:
        for key in ("Qt6", "xcb", "GL", "fontconfig", "freetype", "icu", "harfbuzz", "libc.", "stdc++", "glib"):
            if key in base:
                return "libraries: " + key
        return "libraries: other"
    if name.endswith(".cache-8") or "fontconfig" in name:
        return "fontconfig caches"
    if name.endswith((".ttf", ".otf", ".pfb", ".ttc")):
        return "font files"
    return "files: other"


def smaps_by_kind(pid):
    kinds = collections.Counter()
    name = ""
    with open("/proc/%d/smaps" % pid) as f:
        for row in f:
            fields = row.split()
            if fields and not fields[0].endswith(":"):
                name = fields[5] if len(fields) > 5 else ""
            elif fields and fields[0] == "Rss:":
                kinds[mapping_kind(name)] += int(fields[1])
    return kinds


def one_run(desk, binary, far, seconds, want_smaps):
    bins = type("Bins", (), {"product": binary, "testbuild": binary})
    with Line() as line, Terminal(desk, "linkora", line, bins) as term:
        time.sleep(SETTLE_S)
        started = rss_kib(term.pids())
        kinds = smaps_by_kind(term.proc.pid) if want_smaps else None
        far.send(line, RATE, "mixed", seconds)
        time.sleep(SETTLE_S)
        loaded = rss_kib(term.pids())
        boxes = term.extra_windows()
    return started, loaded, kinds, boxes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("pacer")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--smaps", action="store_true")
    args = ap.parse_args()
    far = pacer(args.pacer, 100)
    builds = [("before", args.before), ("after", args.after)]
    for label, binary in builds:
        print("%s: %s" % (label, binary))
    got = {label: {"start": [], "load": [], "boxes": 0} for label, _ in builds}
    with tempfile.TemporaryDirectory() as scratch, Desktop(scratch) as desk:
        for run in range(args.runs):
            for label, binary in builds:
                started, loaded, kinds, boxes = one_run(desk, binary, far, args.seconds, args.smaps and run == 0)
                got[label]["start"].append(started)
                got[label]["load"].append(loaded)
                got[label]["boxes"] += bool(boxes)
                print("%s run %d: %.1f MiB after start+open, %.1f MiB after the line%s" % (
                    label, run + 1, started / 1024, loaded / 1024, " (a box: %s)" % boxes if boxes else ""))
                if kinds:
                    for kind, kib in kinds.most_common():
                        print("    %-40s %7d KiB" % (kind, kib))
    print("| build | RSS after start+open (median, MiB) | after 20 s at 300 KB/s (median, MiB) | runs with a box |")
    print("|---|---|---|---|")
    for label, _ in builds:
        g = got[label]
        print("| %s | %.1f | %.1f | %d/%d |" % (label, statistics.median(g["start"]) / 1024,
                                                statistics.median(g["load"]) / 1024, g["boxes"], args.runs))


if __name__ == "__main__":
    main()
