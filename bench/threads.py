#!/usr/bin/env python3
"""Where Linkora's CPU goes on a paced line, thread by thread: builds side by side on one X display,
taking turns, each started in a directory of its own whose linkora.ini names a link to a pseudo-terminal
(F3 opens the port); bench_pacer then writes for SECONDS and the run prints, per build, the CPU seconds
per MiB of the whole process and each thread's CPU time (ms, from /proc/PID/task/TID/schedstat) and
voluntary context switches (its sleeps), beside the far end's writes.

  bench/threads.py PACER PROGRAM [PROGRAM...] [--rate 300000] [--size mixed] [--seconds 10] [--runs 2]
PROGRAM: build/shell/linkora of each tree; PACER: build/bench/pacer/bench_pacer. The threads are named
by their order of creation: the window thread first, then the Qt helpers, then the connection's
port writer, port reader and screen writer."""
import argparse
import glob
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_lib import Desktop, Line, Terminal, cpu_ns, pacer  # noqa: E402

SETTLE_S = 0.5
AFTER_S = 0.3
CONNECTION = ["port writer", "port reader", "screen writer"]


class Bins:
    def __init__(self, program):
        self.product = self.testbuild = program


def threads_of(pid):
    """Each thread's name, CPU ms and voluntary switches, in the order the threads were made."""
    rows = []
    for task in sorted(glob.glob("/proc/%d/task/*" % pid), key=lambda t: int(t.rsplit("/", 1)[1])):
        try:
            name = open(os.path.join(task, "comm")).read().strip()
            ms = int(open(os.path.join(task, "schedstat")).read().split()[0]) / 1e6
            switches = next(int(l.split()[1]) for l in open(os.path.join(task, "status"))
                            if l.startswith("voluntary_ctxt_switches"))
        except (OSError, StopIteration):
            continue
        rows.append([name, ms, switches])
    # the connection's three workers are the last threads made that carry the program's own name
    plain = [r for r in rows[1:] if rows and r[0] == rows[0][0]]
    for row, role in zip(plain[-3:], CONNECTION):
        row[0] = role
    if rows:
        rows[0][0] = "window"
    return rows


def run(desk, program, pacer_bin, args):
    with Line() as line, Terminal(desk, "linkora", line, Bins(program)) as term:
        time.sleep(SETTLE_S)
        before = {r[0]: r for r in threads_of(term.proc.pid)}
        cpu0 = cpu_ns([term.proc.pid])
        sent = pacer(pacer_bin, args.step_us).send(line, args.rate, args.size, args.seconds)
        time.sleep(AFTER_S)
        cpu1 = cpu_ns([term.proc.pid])
        after = threads_of(term.proc.pid)
        boxes = term.extra_windows()
    mib = sent["bytes"] / 1048576.0
    rows = []
    for name, ms, switches in after:
        old = before.get(name, [name, 0, 0])
        if ms - old[1] >= 1:
            rows.append("%s %.0f ms %d sleeps" % (name, ms - old[1], switches - old[2]))
    return "%.3f s/MiB, %d writes, %s%s" % ((cpu1 - cpu0) / 1e9 / mib, sent.get("writes", 0), "; ".join(rows),
                                             ", a message box came up" if boxes else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("pacer")
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--rate", type=int, default=300000)
    parser.add_argument("--size", default="mixed")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--step-us", type=int, default=100)
    parser.add_argument("--runs", type=int, default=2)
    args = parser.parse_args()
    args.pacer = os.path.abspath(args.pacer)
    args.programs = [os.path.abspath(p) for p in args.programs]
    print("far end: %s LINE %d %s %g --step-us %d" % (args.pacer, args.rate, args.size, args.seconds, args.step_us))
    with Desktop(tempfile.mkdtemp(prefix="linkora-threads-")) as desk:
        for i in range(args.runs):
            for program in args.programs:
                print("run %d, %s: %s" % (i + 1, program, run(desk, program, args.pacer, args)), flush=True)


if __name__ == "__main__":
    main()
