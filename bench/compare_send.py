#!/usr/bin/env python3
"""The far end of a benchmark line: writes numbered text lines to a pseudo-terminal's master.

  compare_send.py paced FD RATE SIZE SECONDS   lines at RATE bytes/s for SECONDS
  compare_send.py flood FD SIZE SECONDS        lines as fast as the reader takes them
  compare_send.py count FD COUNT SIZE SECONDS  COUNT lines as fast as the reader takes them (as seq
                                               writes), giving up after SECONDS

SIZE is a line length in bytes including CR LF, or "mixed" for lengths of 10-120 drawn from a fixed
seed. Prints one JSON object: bytes and lines written, monotonic start and end (ns), the last line, and
the number of writes with their smallest, median and largest size. Stops at the end of its time even
when the terminal has stopped reading (the last line is then cut).
Runs as a process of its own so that its work never shares an interpreter with the measuring one.
"""
import json
import os
import random
import select
import sys
import time

# Each line's text follows from its number alone, so a screen can be checked against it.
BASE = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
FILL = BASE * 3


def line_text(seq, size):
    """The text of line seq of a stream of size-byte lines (CR LF not included)."""
    head = "%08d:" % (seq % 100000000)
    k = seq % len(BASE)
    return (head + FILL[k:k + size])[:size - 2]


class Lines:
    """The stream of lines: fixed size, or mixed sizes of 10-120 bytes."""

    def __init__(self, size):
        self.size = size
        self.rng = random.Random(20240601)
        self.seq = 0
        self.last = ""

    def take(self, cb):
        """Whole lines of about cb bytes (at least one), as one buffer."""
        parts = []
        got = 0
        while got < cb or not parts:
            size = self.rng.randint(10, 120) if self.size == "mixed" else self.size
            self.last = line_text(self.seq, size)
            parts.append(self.last)
            got += size
            self.seq += 1
        return ("\r\n".join(parts) + "\r\n").encode()


def write_all(fd, data, end_at, sizes):
    """Writes data unless the line stops taking it before end_at; the bytes written. Adds the size of
    every write the line took to sizes."""
    view = memoryview(data)
    poller = select.poll()
    poller.register(fd, select.POLLOUT)
    while view:
        left_ms = (end_at - time.monotonic_ns()) / 1e6
        if left_ms <= 0 or not poller.poll(left_ms):
            break
        try:
            n = os.write(fd, view)
            sizes.append(n)
            view = view[n:]
        except BlockingIOError:
            pass
    return len(data) - len(view)


def paced(fd, rate, size, seconds, sizes):
    """Whole lines at rate bytes/s: after each write it sleeps until the next byte is due, at most 1 ms,
    so a write holds what came due while it slept (one line or more, ended by its CR LF)."""
    lines = Lines(size)
    sent = 0
    start = time.monotonic_ns()
    end_at = start + int(seconds * 1e9)
    while True:
        now = time.monotonic_ns()
        if now >= end_at:
            break
        due = rate * (now - start) / 1e9
        if sent < due:
            sent += write_all(fd, lines.take(due - sent), end_at, sizes)
        else:
            time.sleep(min(0.001, (sent - due) / rate))
    return lines, sent, start


def flood(fd, size, seconds, sizes):
    lines = Lines(size)
    chunk = lines.take(65536)
    sent = 0
    start = time.monotonic_ns()
    end_at = start + int(seconds * 1e9)
    while time.monotonic_ns() < end_at:
        sent += write_all(fd, chunk, end_at, sizes)
    return lines, sent, start


def count(fd, n, size, seconds, sizes):
    lines = Lines(size)
    data = b"".join(lines.take(1) for _ in range(n))
    start = time.monotonic_ns()
    sent = write_all(fd, data, start + int(seconds * 1e9), sizes)
    return lines, sent, start


def main():
    mode, fd = sys.argv[1], int(sys.argv[2])
    os.set_blocking(fd, False)  # a terminal that stops reading must not hold the far end past its time
    size_arg = sys.argv[4] if mode in ("paced", "count") else sys.argv[3]
    size = size_arg if size_arg == "mixed" else int(size_arg)
    sizes = []
    if mode == "paced":
        lines, sent, start = paced(fd, float(sys.argv[3]), size, float(sys.argv[5]), sizes)
    elif mode == "count":
        lines, sent, start = count(fd, int(sys.argv[3]), size, float(sys.argv[5]), sizes)
    else:
        lines, sent, start = flood(fd, size, float(sys.argv[4]), sizes)
    end = time.monotonic_ns()
    sizes.sort()
    json.dump({"bytes": sent, "lines": lines.seq, "start_ns": start, "end_ns": end, "last": lines.last,
               "far_end": "compare_send.py " + mode, "writes": len(sizes), "write_min": sizes[0] if sizes else 0,
               "write_median": sizes[len(sizes) // 2] if sizes else 0, "write_max": sizes[-1] if sizes else 0},
              sys.stdout)


if __name__ == "__main__":
    main()
