#!/usr/bin/env python3
"""A network port's cost beside a local one: the same paced stream (bench_pacer, 300 KB/s of 10-120-byte
lines by default) into one pseudo-terminal, read by Linkora from the pseudo-terminal itself (F3 on a
link to it) and through a ser2net on 127.0.0.1 serving that pseudo-terminal, raw TCP and RFC 2217,
taking turns on one X display. Prints, per run, Linkora's CPU seconds per MiB (the whole process, from
/proc) and ser2net's beside it, and the ratio to the local port's of the same round.

  bench/netport.py PACER PROGRAM [--rate 300000] [--size mixed] [--seconds 10] [--runs 3]
PACER: build/bench/pacer/bench_pacer; PROGRAM: build/shell/linkora."""
import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_lib import READY_S, Desktop, Line, Terminal, cpu_ns, pacer, stop, wait_for  # noqa: E402

SETTLE_S = 0.5
AFTER_S = 0.3


class Bins:
    def __init__(self, program):
        self.product = self.testbuild = program


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Ser2net:
    """ser2net serving the line's slave at 115200 8N1 as raw TCP and as telnet with RFC 2217."""

    def __init__(self, scratch, line):
        self.raw, self.rfc = free_port(), free_port()
        self.dir = tempfile.mkdtemp(dir=scratch)
        with open(os.path.join(self.dir, "ser2net.yaml"), "w") as yaml:
            yaml.write("%YAML 1.1\n---\n")
            for port, accepter in ((self.raw, "tcp"), (self.rfc, "telnet(rfc2217),tcp")):
                yaml.write("connection: &p%d\n  accepter: %s,127.0.0.1,%d\n  connector: serialdev,%s,115200n81,local\n"
                           % (port, accepter, port, line.slave_path))
        self.proc = subprocess.Popen(["ser2net", "-n", "-d", "-c", "ser2net.yaml"], cwd=self.dir,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: self._listening(), 5, 0.01):
            raise RuntimeError("ser2net did not listen")

    def _listening(self):
        wanted = {"0100007F:%04X" % p for p in (self.raw, self.rfc)}
        with open("/proc/net/tcp") as tcp:
            return wanted <= {f[1] for f in (l.split() for l in tcp) if len(f) > 3 and f[3] == "0A"}

    def close(self):
        stop(self.proc)


class NetTerminal:
    """Linkora opened on a network PORT with -o, up once its title says open."""

    def __init__(self, desk, program, port):
        self.desk, self.program, self.port = desk, program, port

    def __enter__(self):
        workdir = tempfile.mkdtemp(dir=self.desk.scratch)
        self.proc = subprocess.Popen([self.program, "-o", "-b", "115200", "-f", "8N1", "--flow", "none", self.port],
                                     cwd=workdir, env=self.desk.env(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.STDOUT)
        found = wait_for(lambda: self.desk.windows_of(self.proc.pid), READY_S, 0.01)
        if not found or not wait_for(lambda: " ".join(self.desk.xdotool("getwindowname", found[0])).endswith(" open"),
                                     READY_S, 0.01):
            self.__exit__()
            raise RuntimeError("linkora on %s: not open within %d s" % (self.port, READY_S))
        return self

    def __exit__(self, *exc):
        stop(self.proc)


def measure(proc_pid, server, line, args):
    time.sleep(SETTLE_S)
    pids = [proc_pid]
    cpu0, srv0 = cpu_ns(pids), cpu_ns([server.proc.pid]) if server else 0
    sent = pacer(args.pacer, args.step_us).send(line, args.rate, args.size, args.seconds)
    time.sleep(AFTER_S)
    mib = sent["bytes"] / 1048576.0
    cpu = (cpu_ns(pids) - cpu0) / 1e9 / mib
    srv = (cpu_ns([server.proc.pid]) - srv0) / 1e9 / mib if server else 0
    return cpu, srv


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("pacer")
    parser.add_argument("program")
    parser.add_argument("--rate", type=int, default=300000)
    parser.add_argument("--size", default="mixed")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--step-us", type=int, default=100)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    args.pacer, args.program = os.path.abspath(args.pacer), os.path.abspath(args.program)
    print("far end: %s LINE %d %s %g --step-us %d" % (args.pacer, args.rate, args.size, args.seconds, args.step_us))
    with Desktop(tempfile.mkdtemp(prefix="linkora-netport-")) as desk:
        for i in range(args.runs):
            with Line() as line:
                with Terminal(desk, "linkora", line, Bins(args.program)) as term:
                    local, _ = measure(term.proc.pid, None, line, args)
                print("run %d, local pseudo-terminal: %.3f s/MiB" % (i + 1, local), flush=True)
                server = Ser2net(desk.scratch, line)
                try:
                    for form, port in (("raw TCP", "tcp://127.0.0.1:%d" % server.raw),
                                       ("RFC 2217", "rfc2217://127.0.0.1:%d" % server.rfc)):
                        line.drain()
                        with NetTerminal(desk, args.program, port) as term:
                            cpu, srv = measure(term.proc.pid, server, line, args)
                        print("run %d, %s through ser2net: %.3f s/MiB (%.2f x local), ser2net %.3f s/MiB"
                              % (i + 1, form, cpu, cpu / local, srv), flush=True)
                finally:
                    server.close()


if __name__ == "__main__":
    main()
