"""The cases of bench/compare that watch the screen or the keyboard: Linkora's paint log (written by
the test build, one line per paint) and keys pressed through the X server's XTEST extension."""
import contextlib
import ctypes
import os
import random
import re
import select
import time

from compare_lib import Desktop, Line, Terminal, rss_kib, wait_for
from compare_send import line_text

FRAME_MS = 1000 / 60
_ESCAPE = re.compile(r"\\x([0-9A-F]{2})")


def _row_text(cells):
    if "\\" in cells:
        cells = _ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), cells)
    return cells.rstrip(" \0")


class PaintLog:
    """Reads the paint log as it grows: "<monotonic ns> <origin row> <origin col> <row>|...|<row>"."""

    def __init__(self, path):
        self.path = path
        self.file = None
        self.partial = b""

    def new(self):
        """The paints appended since the last call, as (ns, [25 row texts])."""
        if self.file is None:
            if not os.path.exists(self.path):
                return []
            self.file = open(self.path, "rb")
        data = self.partial + self.file.read()
        cut = data.rfind(b"\n") + 1
        self.partial = data[cut:]
        paints = []
        for raw in data[:cut].splitlines():
            ns, _, _, rows = raw.decode("latin-1").split(" ", 3)
            paints.append((int(ns), [_row_text(r) for r in rows.split("|")]))
        return paints

    def wait(self, match, seconds):
        """The time of the first new paint for which match(rows) holds, or None."""
        found = []

        def seen():
            for ns, rows in self.new():
                if match(rows):
                    found.append(ns)
                    return True
            return False
        wait_for(seen, seconds, 0.0005)
        return found[0] if found else None

    def close(self):
        if self.file:
            self.file.close()


def _check_page(rows, size, last_seq, seen, wrong):
    """Each shown row must be the line its number names (the newest may be still arriving), and the
    rows of one page consecutive. Returns the number of faults; adds the numbers it saw to seen and
    the first faulty row (with the page it was on) to wrong."""
    faults = 0
    shown = [(r, t) for r, t in enumerate(rows) if t]
    prev = None
    for i, (_, text) in enumerate(shown):
        seq = int(text[:8]) if len(text) >= 9 and text[:8].isdigit() and text[8] == ":" else -1
        newest = i == len(shown) - 1
        if seq < 0 and newest:
            # the newest line may have arrived only as far as its number's first digits; alone on the
            # page it is the first line of the run (the screen starts empty)
            seq = prev + 1 if prev is not None else 0
        expected = line_text(seq, size) if 0 <= seq <= last_seq else None
        if expected is None or not (text == expected or (newest and expected.startswith(text))):
            faults += 1
            wrong.extend([] if wrong else ["row %r, expected %r, page %r" % (text, expected, rows)])
            continue
        if prev is not None and seq != prev + 1:
            faults += 1
            wrong.extend([] if wrong else ["row %r after line %d, page %r" % (text, prev, rows)])
        prev = seq
        seen.add(seq)
    return faults


def _watch(log, sent, size, seconds):
    """Checks each new paint (_check_page, unless size is "mixed") until one shows the far end's last
    line, for at most seconds. Returns the paints, the faulty rows, the line numbers seen, the first
    faulty row and the time of that paint (None when none came)."""
    paints, faults, seen, wrong, shown_at = 0, 0, set(), [], None
    deadline = time.monotonic() + seconds
    while shown_at is None and time.monotonic() < deadline:
        batch = log.new()
        for ns, rows in batch:
            paints += 1
            if size != "mixed":
                faults += _check_page(rows, size, sent["lines"] - 1, seen, wrong)
            # a line longer than a row wraps onto the next
            if shown_at is None and sent["last"] in "".join(rows):
                shown_at = ns
        if not batch:
            time.sleep(0.002)
    return paints, faults, seen, wrong, shown_at


def follow_trial(desk, bins, far, size, rate, seconds):
    """Linkora (test build) on a line that far paces at rate bytes/s of size-byte lines, Page Mode off."""
    with Line() as line:
        log_path = os.path.join(desk.scratch, "paint-%d.log" % time.monotonic_ns())
        with Terminal(desk, "linkora", line, bins, paint_log=log_path) as tty:
            log = PaintLog(log_path)
            time.sleep(0.5)
            rss0 = rss_kib(tty.pids())
            sent = far.send(line, rate, size, seconds)
            paints, faults, seen, wrong, shown_at = _watch(log, sent, size, 2)
            rss1 = rss_kib(tty.pids())
            boxes = tty.extra_windows()
            log.close()
        os.unlink(log_path)
    achieved = sent["bytes"] / ((sent["end_ns"] - sent["start_ns"]) / 1e9)
    lag_ms = None if shown_at is None else max(0, shown_at - sent["end_ns"]) / 1e6
    why = []
    if achieved < 0.97 * rate:
        why.append("the line took only %.0f KB/s" % (achieved / 1e3))
    if lag_ms is None:
        why.append("the last line never appeared (Page Mode on)")
    elif lag_ms > 2 * FRAME_MS:
        why.append("the last line appeared %.0f ms late" % lag_ms)
    if boxes:
        why.append("a message box appeared (%s)" % ", ".join(boxes))
    if faults:
        why.append("%d rows differ from the lines sent (the first: %s)" % (faults, wrong[0]))
    verified = ("%d paints checked, %d distinct lines seen on screen (%.1f%% of %d sent), every row equal "
                "to the line its number names and consecutive within its page, no message box; the last "
                "line shown %.1f ms after its write" % (paints, len(seen), 100.0 * len(seen) / max(1, sent["lines"]),
                                                        sent["lines"], lag_ms or 0))
    return {"ok": not why, "verdict": "; ".join(why) or "followed (last line after %.1f ms)" % lag_ms,
            "verified": verified, "rss0": rss0, "rss1": rss1, "sent": sent}


PROBE_LINES = 30  # more than a page: a page that Page Mode holds cannot show the last of them


def _page_mode_off(line, log):
    """After a run: PROBE_LINES more lines, one a write 2 ms apart, as a quiet line brings them. Page
    Mode is off when the last of them is painted (a page held by Page Mode cannot show it)."""
    for i in range(PROBE_LINES):
        os.write(line.master, ("\r\nprobe %02d" % i).encode())
        time.sleep(0.002)
    last = "probe %02d" % (PROBE_LINES - 1)
    return log.wait(lambda rows: last in rows, 2) is not None


def burst_trial(desk, bins, send, size):
    """Linkora (test build), Page Mode off, on a line that send(line) fills in bursts (it returns the
    far end's report); size is the lines' size, or "mixed" (rows then not checked against the text).
    Passes when no message box came up, the last line was painted, and Page Mode is off at the end."""
    with Line() as line:
        log_path = os.path.join(desk.scratch, "paint-%d.log" % time.monotonic_ns())
        with Terminal(desk, "linkora", line, bins, paint_log=log_path) as tty:
            log = PaintLog(log_path)
            time.sleep(0.5)
            sent = send(line)
            paints, faults, _, wrong, shown_at = _watch(log, sent, size, 5)
            boxes = tty.extra_windows()
            following = shown_at is not None and not boxes and _page_mode_off(line, log)
            log.close()
        os.unlink(log_path)
    why = []
    if shown_at is None:
        why.append("the last line was never painted")
    if boxes:
        why.append("a message box appeared (%s)" % ", ".join(boxes))
    elif shown_at is not None and not following:
        why.append("Page Mode was on at the end")
    if faults:
        why.append("%d rows differ from the lines sent (the first: %s)" % (faults, wrong[0]))
    return {"ok": not why, "verdict": "; ".join(why) or "followed to the last line, Page Mode off, no box",
            "paints": paints, "sent": sent,
            "lag_ms": None if shown_at is None else max(0, shown_at - sent["end_ns"]) / 1e6}


class Keyboard:
    """Presses keys through XTEST, as xdotool does, but without starting a process per key."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)

    def press(self, name):
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XFlush(self.dpy)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def _time_key(keys, line, samples):
    """Presses a key, adds the ms until its byte is on the line's master (none after 1 s: no sample),
    then pauses 3-10 ms as a typist does."""
    t0 = time.monotonic_ns()
    keys.press("a")
    if select.select([line.master], [], [], 1.0)[0]:
        os.read(line.master, 64)
        samples.append((time.monotonic_ns() - t0) / 1e6)
    time.sleep(random.uniform(0.003, 0.010))


def key_to_byte(desk, bins, terms, n, blocks=5):
    """ms from a key pressed to its byte on the line's master, n samples per terminal, the terminals
    taking turns in blocks with the keyboard's focus."""
    lines = [Line() for _ in terms]
    ttys = [Terminal(desk, term, line, bins) for term, line in zip(terms, lines)]
    samples = {t: [] for t in terms}
    keys = Keyboard(desk.display)
    try:
        for tty in ttys:
            tty.__enter__()
        for block in range(blocks):
            for tty, line in zip(ttys, lines):
                desk.focus(tty.wid)
                time.sleep(0.3)
                line.drain()
                for _ in range(n // blocks + (1 if block < n % blocks else 0)):
                    _time_key(keys, line, samples[tty.kind])
    finally:
        keys.close()
        for tty in ttys:
            tty.__exit__(None, None, None)
        for line in lines:
            line.close()
    return samples


def key_to_byte_interleaved(scratch, bins, terms, n):
    """The same, each terminal on an X display of its own that keeps its keyboard focus, and the keys
    going to the terminals one at a time, in a new random order each round: all of them see the machine
    at the same moments (blocks taking turns each see it at other moments, and that differs by more
    than the terminals do)."""
    samples = {t: [] for t in terms}
    with contextlib.ExitStack() as stack:
        seats = []
        for term in terms:
            desk = stack.enter_context(Desktop(scratch))
            line = stack.enter_context(Line())
            tty = stack.enter_context(Terminal(desk, term, line, bins))
            desk.focus(tty.wid)
            keys = Keyboard(desk.display)
            stack.callback(keys.close)
            seats.append((term, line, keys))
        time.sleep(0.3)
        for _, line, _ in seats:
            line.drain()
        for _ in range(n):
            for term, line, keys in random.sample(seats, len(seats)):
                _time_key(keys, line, samples[term])
    return samples


def byte_to_paint(desk, bins, n):
    """ms from a byte written on the master to the paint that shows it in Linkora's window."""
    latencies = []
    with Line() as line:
        log_path = os.path.join(desk.scratch, "paint-echo.log")
        with Terminal(desk, "linkora", line, bins, paint_log=log_path):
            log = PaintLog(log_path)
            text = ""
            for i in range(n):
                if i % 60 == 0:
                    text = "M%04d:" % i  # each run of samples starts a line of its own
                    os.write(line.master, ("\r\n" + text).encode())
                    log.wait(lambda rows, t=text: t in rows, 5)
                ch = chr(ord("a") + i % 26)
                text += ch
                t0 = time.monotonic_ns()
                os.write(line.master, ch.encode())
                shown = log.wait(lambda rows, t=text: t in rows, 5)
                if shown is not None:
                    latencies.append((shown - t0) / 1e6)
                time.sleep(random.uniform(0.002, 0.008))
            log.close()
    return latencies
