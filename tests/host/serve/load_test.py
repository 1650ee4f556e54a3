#!/usr/bin/env python3
"""256 lines on-line while the module polls them, then 1,000 further calls,
each told that every line is busy: no line is lost, every caller is on the
line he called into, and the host's memory stays flat."""
import socket
import sqlite3
import time
from concurrent.futures import ThreadPoolExecutor

from live_board import Board, closed_within, listen_table, read_until

LINES = 256
BUSY_CALLS = 1000
WAVE = 16            # log-ons at once: within the password checker's queue

# Guarded lines 1..8 with a reserve of 1; a poll every 20 s. Everybody is
# exempt but U000 on line 1, whom a poll with every line busy warns.
BOARD = """channels = ["1-%d"]
[options]
16 = 20
19 = 120
[limits]
most_logging_on = 64
""" % LINES + listen_table('"1-%d"' % LINES)


def user(n):
    return "U%03d" % n


def copy_template(store):
    """The same password for every caller: the template's hash, copied."""
    with sqlite3.connect(store) as db:
        (hash_,) = db.execute("SELECT password_hash FROM account WHERE user_id = 'TEMPLATE'").fetchone()
        db.executemany("INSERT INTO account (user_id, keys, flags, uncounted, password_hash) VALUES (?, ?, 0, 0, ?)",
                       [(user(n), "DEMO" if n == 0 else "EXEMPT", hash_) for n in range(LINES)])


def call_in(b):
    s = socket.create_connection(("127.0.0.1", b.port), timeout=30)
    read_until(s, b"User-ID: ", 30)
    return s


def log_on(s, n):
    s.sendall(user(n).encode() + b"\r\n")
    read_until(s, b"Password: ", 30)
    s.sendall(b"load-pw\r\n")
    read_until(s, b"> ", 60)


def busy_call(b):
    s = b.raw()
    got = read_until(s, b"later.", 30)
    closed = closed_within(s, 10)
    s.close()
    return b"All lines are busy." in got and closed


def main():
    with Board({"TEMPLATE": ("", "load-pw")}, BOARD, wait=90, store=copy_template,
               env={"ASAN_OPTIONS": "quarantine_size_mb=1"}) as b:
        callers = []
        with ThreadPoolExecutor(WAVE) as pool:
            for first in range(0, LINES, WAVE):
                wave = [call_in(b) for _ in range(WAVE)]   # one by one: line n+1 is U(n)'s
                list(pool.map(log_on, wave, range(first, first + WAVE)))
                callers += wave
        logons = b.awaited("logon", wait=30)
        assert len(logons) == LINES, len(logons)
        assert all(e["channel"] == int(e["user"][1:]) + 1 for e in logons), logons

        b.awaited("output", wait=60, user="U000")   # a poll over 256 busy lines warned him
        with ThreadPoolExecutor(20) as pool:
            refused = list(pool.map(lambda _: busy_call(b), range(200)))
            before = b.memory_kib()
            refused += list(pool.map(lambda _: busy_call(b), range(BUSY_CALLS - 200)))
            after = b.memory_kib()
        assert all(refused), refused.count(False)
        assert len(b.seen("busy")) == BUSY_CALLS, len(b.seen("busy"))
        assert len(b.seen("connect")) == LINES
        assert not b.seen("lost") and not b.seen("hangup"), b.seen("lost")[:3]
        grown = after - before
        assert grown < 2 * 1024, "the host grew by %d KiB over %d busy calls" % (grown, BUSY_CALLS - 200)

        callers[5].sendall(b"who\r\n")
        who = read_until(callers[5], b"> ", 30).decode("latin-1")
        for n in range(LINES):
            assert "Line %5d  %s " % (n + 1, user(n)) in who, user(n)
        assert b.stop() == 0
        for s in callers:
            s.close()
    print("ok: memory %d KiB -> %d KiB over %d busy calls" % (before, after, BUSY_CALLS - 200))


if __name__ == "__main__":
    main()
