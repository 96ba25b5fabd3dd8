#!/usr/bin/env python3
"""Coloured 60-byte lines at 300 KB/s into `linkora --vt` and into xterm running picocom, side by side
on one Xvfb display: CPU seconds of each terminal's processes (utime + stime) per MiB received.
--plain adds Linkora's own screen on the same stream, --base DIR `linkora --vt` of another build (the
one before a change).

  bench/vt/vt_busy.py [--build DIR] [--seconds N] [--reps N] [--plain] [--base DIR]

Each run: a pseudo-terminal pair, the terminal on its slave, this script writing the lines at the
master in 1 ms pieces at their deadlines; the terminals take turns, REPS runs each.
"""
import argparse
import os
import pty
import statistics
import subprocess
import sys
import tempfile
import time
import tty

LINE = b"\x1b[32mINFO\x1b[0m 12:00:01 service started, listening on port 8\r\n"  # 60 bytes
RATE = 300_000
MIB = 1 << 20
TICK = os.sysconf("SC_CLK_TCK")


def cpu_s(pids):
    total = 0
    for pid in pids:
        try:
            fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / TICK


def tree(pid):
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        try:
            for t in os.listdir("/proc/%d/task" % p):
                todo += [int(c) for c in open("/proc/%d/task/%s/children" % (p, t)).read().split()]
        except OSError:
            pass
    return out


def feed(fd, seconds):
    """LINE at RATE for seconds, a piece every millisecond; returns the bytes written."""
    data = LINE * (RATE // len(LINE) + 1)
    sent, t0 = 0, time.monotonic()
    while True:
        now = time.monotonic() - t0
        if now >= seconds:
            return sent
        due = int(now * RATE) - sent
        while due > 0:
            k = sent % len(LINE)
            n = os.write(fd, data[k:k + min(due, 4096)])
            sent += n
            due -= n
        time.sleep(0.001)


def run(kind, build, seconds, env, base=None):
    master, slave = pty.openpty()
    tty.setraw(master)
    path = os.ttyname(slave)
    work = tempfile.mkdtemp()
    if kind.startswith("linkora"):
        with open(os.path.join(work, "linkora.ini"), "w") as ini:
            ini.write("115200 0 8 20 1 0 0 line\r\n")
        os.symlink(path, os.path.join(work, "line"))
        binary = os.path.join(base if kind == "linkora-base" else build, "shell/linkora")
        args = [binary, "--open"] + ([] if kind == "linkora-without-vt" else ["--vt"])
        proc = subprocess.Popen(args, cwd=work, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        proc = subprocess.Popen(["xterm", "-geometry", "80x25", "-e", "picocom", "-q", "-b", "115200", path],
                                cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2.0)  # the window up and the port open
    pids = tree(proc.pid)
    before = cpu_s(pids)
    sent = feed(master, seconds)
    time.sleep(0.5)  # what is on its way is taken
    used = cpu_s(pids) - before
    proc.terminate()
    proc.wait()
    os.close(master)
    os.close(slave)
    return used / (sent / MIB)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "../../build"))
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--plain", action="store_true", help="also Linkora's own screen, without --vt")
    ap.add_argument("--base", help="a build whose linkora --vt runs beside, as linkora-base")
    args = ap.parse_args()
    # a display of its own, whichever number is free
    rfd, wfd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1280x1024x24"],
                            stderr=subprocess.DEVNULL, pass_fds=(wfd,))
    os.close(wfd)
    display = os.read(rfd, 16).decode().strip()
    os.close(rfd)
    env = dict(os.environ, DISPLAY=":" + display)
    env.pop("QT_QPA_PLATFORM", None)
    try:
        cost = {"linkora": [], "picocom-in-xterm": []}
        if args.plain:
            cost["linkora-without-vt"] = []
        if args.base:
            cost["linkora-base"] = []
        for _ in range(args.reps):
            for kind in cost:
                cost[kind].append(run(kind, args.build, args.seconds, env, args.base))
        for kind, v in cost.items():
            print("%-18s CPU s/MiB median %.3f  (%s)" % (kind, statistics.median(v), ", ".join("%.3f" % x for x in v)))
        print("ratio linkora --vt / picocom-in-xterm: %.2f" % (statistics.median(cost["linkora"]) /
                                                               statistics.median(cost["picocom-in-xterm"])))
    finally:
        xvfb.terminate()


if __name__ == "__main__":
    sys.exit(main())
