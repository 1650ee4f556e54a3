#!/usr/bin/env python3
"""256 lines on-line while the module polls them, then 1,400 further calls,
each told that every line is busy: no line is lost, every caller is on the
line he called into, and the host's memory stays flat. Then the first caller
leaves, one whom the module may bump takes his line, and a poll over the 256
busy lines warns him.

No timer of the module decides the outcome, however slowly a busy machine
lets the calls go: every caller before the last is exempt, so no warning
period runs while they log on and call, and the last one leaves within
seconds of his warning, long before the 120 s after which he is bumped."""
import socket
import sqlite3
import time
from concurrent.futures import ThreadPoolExecutor

from live_board import Board, closed_within, listen_table, read_until

LINES = 256
BUSY_CALLS = 1400
# Busy calls before the host's memory is first read. The sanitizer keeps
# what is freed in its quarantine (1 MiB here) until more has been freed,
# so the first few hundred calls raise the memory whatever the host does.
WARM_UP = 600
WAVE = 16            # log-ons at once: within the password checker's queue
GROWTH_KIB = 2 * 1024

# Guarded lines 1..8 with a reserve of 1; a poll every 20 s, which warns
# LATE once he holds line 1 with every line busy.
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
                       [(user(n), "EXEMPT", hash_) for n in range(LINES)] + [("LATE", "DEMO", hash_)])


def say(text):
    print(text, flush=True)


def call_in(b):
    s = socket.create_connection(("127.0.0.1", b.port), timeout=30)
    read_until(s, b"User-ID: ", 30)
    return s


def log_on(s, uid):
    s.sendall(uid.encode() + b"\r\n")
    read_until(s, b"Password: ", 30)
    s.sendall(b"load-pw\r\n")
    got = read_until(s, b"> ", 60)
    assert b"> " in got, "%s was not logged on: %r" % (uid, got)


def busy_call(b):
    """What the caller was told, and whether the host then closed the call."""
    s = b.raw()
    got = read_until(s, b"later.", 30)
    closed = closed_within(s, 10)
    s.close()
    return got, closed


def refusals(b, count, pool):
    calls = list(pool.map(lambda _: busy_call(b), range(count)))
    wrong = [c for c in calls if b"All lines are busy." not in c[0] or not c[1]]
    assert not wrong, "%d of %d calls not told that every line is busy and closed, such as %r" % (
        len(wrong), count, wrong[:3])


def log_everybody_on(b):
    callers = []
    with ThreadPoolExecutor(WAVE) as pool:
        for first in range(0, LINES, WAVE):
            wave = [call_in(b) for _ in range(WAVE)]   # one by one: line n+1 is U(n)'s
            list(pool.map(log_on, wave, map(user, range(first, first + WAVE))))
            callers += wave
    logons = b.awaited("logon", count=LINES, wait=30)
    assert len(logons) == LINES, "%d log-ons for %d callers" % (len(logons), LINES)
    astray = [e for e in logons if e["channel"] != int(e["user"][1:]) + 1]
    assert not astray, "callers not on the line they called into: %s" % astray[:5]
    return callers


def main():
    with Board({"TEMPLATE": ("", "load-pw")}, BOARD, wait=90, store=copy_template,
               env={"ASAN_OPTIONS": "quarantine_size_mb=1"}) as b:
        start = time.monotonic()
        callers = log_everybody_on(b)
        say("%d callers on-line after %.1f s" % (LINES, time.monotonic() - start))

        start = time.monotonic()
        with ThreadPoolExecutor(20) as pool:
            refusals(b, WARM_UP, pool)
            before = b.memory_kib()
            refusals(b, BUSY_CALLS - WARM_UP, pool)
            after = b.memory_kib()
        say("%d busy calls in %.1f s; memory %d KiB -> %d KiB over the last %d" % (
            BUSY_CALLS, time.monotonic() - start, before, after, BUSY_CALLS - WARM_UP))
        busy = b.awaited("busy", count=BUSY_CALLS, wait=30)
        assert len(busy) == BUSY_CALLS, "%d busy events for %d busy calls" % (len(busy), BUSY_CALLS)
        connects = b.seen("connect")
        assert len(connects) == LINES, "%d calls took a line, not %d: %s" % (len(connects), LINES, connects[LINES:][:3])
        assert after - before < GROWTH_KIB, "the host grew by %d KiB (%d -> %d) over %d busy calls" % (
            after - before, before, after, BUSY_CALLS - WARM_UP)

        start = time.monotonic()
        callers[0].sendall(b"bye\r\n")
        b.awaited("logoff", user=user(0), wait=30)
        late = call_in(b)
        log_on(late, "LATE")
        assert b.awaited("logon", user="LATE", wait=30)[0]["channel"] == 1, b.seen("logon", user="LATE")
        warned = b.awaited("output", user="LATE", wait=60)[0]   # a poll over 256 busy lines warned him
        assert warned["messages"][0]["n"] == 35, warned
        read_until(late, b"you will be disconnected in 120 seconds", 30)
        say("LATE warned %.1f s after U000 left" % (time.monotonic() - start))

        callers[5].sendall(b"who\r\n")
        who = read_until(callers[5], b"> ", 30).decode("latin-1")
        for n, uid in enumerate(["LATE"] + [user(n) for n in range(1, LINES)]):
            assert "Line %5d  %s " % (n + 1, uid) in who, "%s is not on line %d in:\n%s" % (uid, n + 1, who)
        late.sendall(b"bye\r\n")
        b.awaited("logoff", user="LATE", wait=30)
        dropped = b.seen("lost") + b.seen("hangup")
        assert not dropped, "%d lines lost or hung up, such as %s" % (len(dropped), dropped[:3])
        assert [e["user"] for e in b.seen("logoff")] == [user(0), "LATE"], b.seen("logoff")
        status = b.stop(wait=30)
        assert status == 0, "the host ended with status %s; stderr: %s" % (status, b.server.stderr.read()[-2000:])
        for s in callers + [late]:
            s.close()
    say("ok")


if __name__ == "__main__":
    main()
