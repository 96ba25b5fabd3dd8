"""The pieces bench/compare runs its cases with: the X display, pseudo-terminal lines, the terminals
(Linkora, and picocom or tio inside xterm) and what /proc tells about their processes."""
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
SENDER = os.path.join(HERE, "compare_send.py")
READY_S = 20  # a terminal is up with its port open within this


def wait_for(done, seconds, step=0.002):
    deadline = time.monotonic() + seconds
    while True:
        value = done()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


class Desktop:
    """An Xvfb display of our own; every program of the run shows on it."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.proc = None
        self.display = None

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1200x24",
                                      "-nolisten", "tcp"], pass_fds=[write_fd],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                sys.exit("compare: Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        self.xvfb_pid = self.proc.pid
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if k not in ("LINKORA_PAINT_LOG", "QT_QPA_PLATFORM",
                                                               "WAYLAND_DISPLAY")}
        runtime = os.path.join(self.scratch, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(DISPLAY=self.display, XDG_RUNTIME_DIR=runtime)
        env.update(extra)
        return env

    def xdotool(self, *args):
        done = subprocess.run(["xdotool"] + list(args), env=self.env(), capture_output=True, text=True,
                              timeout=READY_S)
        return done.stdout.split() if done.returncode == 0 else []

    def top_level(self):
        """The ids of the root window's children (the top-level windows), in xdotool's decimal form."""
        done = subprocess.run(["xwininfo", "-root", "-children"], env=self.env(), capture_output=True, text=True,
                              timeout=READY_S)
        return {str(int(w, 16)) for w in re.findall(r"^\s+(0x[0-9a-f]+)", done.stdout, re.M)}

    def windows_of(self, pid):
        """A process's visible top-level windows: its frames and message boxes. Not the child windows Qt
        maps inside a frame on its own time (a menu bar, a native client area): taken for new windows,
        those once made a run look as if a message box had come up."""
        ids = self.xdotool("search", "--onlyvisible", "--pid", str(pid))
        if not ids:
            return ids
        top = self.top_level()
        return [w for w in ids if w in top]

    def focus(self, wid):
        self.xdotool("windowfocus", "--sync", wid)


class Line:
    """A pseudo-terminal pair: this script holds the master (the far end) and keeps the slave open too,
    so that the line stays up while terminals come and go."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.slave_path = os.ttyname(self.slave)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass

    def drain(self):
        """Throws away what the terminal has sent so far."""
        os.set_blocking(self.master, False)
        try:
            while os.read(self.master, 4096):
                pass
        except (BlockingIOError, OSError):
            pass
        os.set_blocking(self.master, True)


class FarEnd:
    """A program that writes paced numbered lines on a line's master (bench_pacer, or compare_send.py):
    FarEnd.send runs it and returns its JSON report; describe tells how it wrote."""

    def __init__(self, label, prefix, suffix=()):
        self.label, self.prefix, self.suffix = label, list(prefix), list(suffix)

    def send(self, line, rate, size, seconds):
        return _run_far_end(line, self.prefix, [rate, size, seconds] + self.suffix)

    def command(self, rate, size, seconds):
        """The command line to repeat a run by hand, LINE standing for the master's descriptor or path."""
        return " ".join(self.prefix + ["LINE"] + [str(a) for a in [rate, size, seconds] + self.suffix])


def pacer(path, step_us):
    """bench_pacer writing about step_us of the rate at each deadline."""
    return FarEnd("bench_pacer, a write every %g us" % step_us, [path], ["--step-us", step_us])


PYTHON_FAR_END = FarEnd("compare_send.py (a write per wake-up, sleeps of at most 1 ms)",
                        [sys.executable, SENDER, "paced"])


def describe(sent):
    """How the far end wrote, from its report: writes, their sizes, and (bench_pacer) its lateness."""
    span = (sent["end_ns"] - sent["start_ns"]) / 1e9
    text = "%s: %d B in %.2f s (%.0f B/s), %d writes of %d-%d B (median %d B, one every %.0f us)" % (
        sent["far_end"], sent["bytes"], span, sent["bytes"] / span, sent["writes"], sent["write_min"],
        sent["write_max"], sent["write_median"], span * 1e6 / max(1, sent["writes"]))
    if "late_writes" in sent:
        text += "; %d late by a step or more (at most %.1f ms), schedule moved on %d times (%.1f ms in all)" % (
            sent["late_writes"], sent["max_late_us"] / 1e3, sent["slips"], sent["slipped_us"] / 1e3)
    return text


def _run_far_end(line, prefix, args):
    done = subprocess.run(prefix + [str(line.master)] + [str(a) for a in args], pass_fds=[line.master],
                          capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def drain_rate(size, seconds, cb_read):
    """Bytes/s that a plain reader (dd, reads of cb_read bytes, output discarded) takes off a raw line."""
    with Line() as line:
        tty.setraw(line.slave)
        reader = subprocess.Popen(["dd", "of=/dev/null", "bs=%d" % cb_read, "status=none"], stdin=line.slave)
        try:
            sent = _run_far_end(line, [sys.executable, SENDER, "flood"], [size, seconds])
        finally:
            reader.kill()
            reader.wait()
    return sent["bytes"] / ((sent["end_ns"] - sent["start_ns"]) / 1e9)


def children(pid):
    out = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            out.append(int(stat.split("/")[2]))
    return out


def holds_port(pid, path):
    for fd in glob.glob("/proc/%d/fd/*" % pid):
        try:
            if os.readlink(fd) == path:
                return True
        except OSError:
            pass
    return False


def _task_files(pids, name):
    for pid in pids:
        for task in glob.glob("/proc/%d/task/*" % pid):
            try:
                with open(os.path.join(task, name)) as f:
                    yield f.read()
            except OSError:
                pass


def cpu_ns(pids):
    """CPU time of every thread of the processes, in ns (the scheduler's own count)."""
    return sum(int(text.split()[0]) for text in _task_files(pids, "schedstat"))


def cpu_ticks_ns(pids):
    """The same from a second count: utime + stime of /proc/PID/stat (all threads, in clock ticks)."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total * 1e9 / os.sysconf("SC_CLK_TCK")


def wakeups(pids):
    """Voluntary context switches summed over every thread: how often they went to sleep and woke."""
    total = 0
    for text in _task_files(pids, "status"):
        for row in text.splitlines():
            if row.startswith("voluntary_ctxt_switches:"):
                total += int(row.split()[1])
    return total


def rss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as f:
                for row in f:
                    if row.startswith("VmRSS:"):
                        total += int(row.split()[1])
        except OSError:
            pass
    return total


def stop(proc, seconds=3):
    """Ends a program: SIGTERM, then SIGKILL after seconds."""
    proc.terminate()
    try:
        proc.wait(seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Terminal:
    """One terminal on a line, as a user runs it, up with its window mapped and its port open.

    kind "linkora": the program in a directory of its own whose linkora.ini names the port "line", a
    link to the line's slave; F3 opens it. With paint_log the test build runs and logs every paint.
    kind "picocom" or "tio": that program inside xterm, given the slave's path."""

    def __init__(self, desk, kind, line, bins, paint_log=None):
        self.desk, self.kind, self.line, self.bins, self.paint_log = desk, kind, line, bins, paint_log
        self.proc = None
        self.wid = None
        self.ready_at = None
        self.port_pid = None
        self.initial = set()

    def __enter__(self):
        workdir = tempfile.mkdtemp(dir=self.desk.scratch)
        log = open(os.path.join(workdir, "output.log"), "w")
        if self.kind == "linkora":
            with open(os.path.join(workdir, "linkora.ini"), "w") as ini:
                ini.write("115200 0 8 20 1 0 0 line\r\n")
            os.symlink(self.line.slave_path, os.path.join(workdir, "line"))
            extra = {"LINKORA_PAINT_LOG": self.paint_log} if self.paint_log else {}
            binary = self.bins.testbuild if self.paint_log else self.bins.product
            self.proc = subprocess.Popen([binary], cwd=workdir, env=self.desk.env(**extra), stdout=log,
                                         stderr=subprocess.STDOUT)
        else:
            far = {"picocom": ["picocom", "-q", "-b", "115200", "-f", "n", self.line.slave_path],
                   "tio": ["tio", "-b", "115200", "-f", "none", self.line.slave_path]}[self.kind]
            self.proc = subprocess.Popen(["xterm", "-geometry", "80x25", "-e"] + far, cwd=workdir,
                                         env=self.desk.env(), stdout=log, stderr=subprocess.STDOUT)
        log.close()
        try:
            self._wait_ready()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _wait_ready(self):
        found = wait_for(lambda: self.proc.poll() is None and self.desk.windows_of(self.proc.pid), READY_S, 0)
        if not found:
            raise RuntimeError("%s: no window within %d s" % (self.kind, READY_S))
        self.wid = found[0]
        self.initial = set(found)
        if self.kind == "linkora":
            self.desk.xdotool("windowfocus", "--sync", self.wid, "key", "F3")
            self.port_pid = self.proc.pid
            opened = wait_for(lambda: holds_port(self.proc.pid, self.line.slave_path), READY_S)
        else:
            def child_holding():
                return next((c for c in children(self.proc.pid) if holds_port(c, self.line.slave_path)), None)
            opened = self.port_pid = wait_for(child_holding, READY_S)
        if not opened:
            raise RuntimeError("%s: the port was not opened within %d s" % (self.kind, READY_S))
        self.ready_at = time.monotonic()

    def pids(self):
        return [p for p in (self.proc.pid, self.port_pid) if p] if self.kind != "linkora" else [self.proc.pid]

    def extra_windows(self):
        """The titles of visible windows beyond the ones it started with (a message box, for Linkora)."""
        ids = [w for w in self.desk.windows_of(self.proc.pid) if w not in self.initial]
        return [" ".join(self.desk.xdotool("getwindowname", w)) or "(untitled)" for w in ids]

    def __exit__(self, *exc):
        if self.proc is None:  # never entered (a case ends all it made when one fails to come up)
            return
        for pid in ([self.port_pid] if self.port_pid and self.port_pid != self.proc.pid else []):
            try:
                os.kill(pid, 15)
            except OSError:
                pass
        stop(self.proc)
