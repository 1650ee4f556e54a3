#!/usr/bin/env python3
"""Callers who never read, dropped while their last text cannot go out: the
host still closes each within seconds, an honest caller's prompt comes
within 2 s while a thousand of them are held, and the host's descriptors
come back to where they were. Near the host's descriptor limit a call is
told at once that the host cannot take it, and once the stuck connections
are closed the honest caller gets on.

A stuck caller sends a burst of empty lines without reading: each one gets
the user-ID prompt again, more than the kernel buffers hold, so the host's
write waits for him. He is then dropped when his log-on time is over, with
"You did not log on in time." queued behind it."""
import socket
import time

from live_board import Board, closed_within, listen_table, read_until

STUCK = 1000
EMPTY_LINES = 3000                    # 27 KB of prompts: past the kernel's buffers, within output_bytes
LOGON_SECONDS = 15                    # time for a thousand bursts before the first drop
ACCOUNTS = {"ANNA": ("MEMBER", "anna-pw")}


def board(lines, most_logging_on):
    return """channels = ["1-%d"]
[limits]
logon_seconds = %d
most_logging_on = %d
""" % (lines, LOGON_SECONDS, most_logging_on) + listen_table('"1-%d"' % lines)


def stuck_callers(b, count):
    """Callers who read nothing, each with more prompts waiting for him
    than the kernel holds; all called at once, so that they are dropped
    within a second or so of each other."""
    callers = [b.raw(rcvbuf=1024) for _ in range(count)]
    taken = [s for s in callers if b"User-ID: " in read_until(s, b"User-ID: ", 30)]   # the rest: turned away
    for s in taken:
        s.sendall(b"\n" * EMPTY_LINES)
    return callers, len(taken)


def timed_log_on(b):
    """Seconds to the user-ID prompt, and to the answer to `time` once on."""
    start = time.monotonic()
    s = b.raw()
    read_until(s, b"User-ID: ", 10)
    prompt = time.monotonic() - start
    s.sendall(b"ANNA\r\n")
    read_until(s, b"Password: ", 10)
    s.sendall(b"anna-pw\r\n")
    read_until(s, b"> ", 10)
    start = time.monotonic()
    s.sendall(b"time\r\n")
    read_until(s, b"> ", 10)
    answer = time.monotonic() - start
    s.sendall(b"bye\r\n")
    assert closed_within(s, 5)
    s.close()
    return prompt, answer


def wait_for(what, wait):
    end = time.monotonic() + wait
    while not what():
        if time.monotonic() > end:
            return False
        time.sleep(0.1)
    return True


def thousand_held(b):
    """One wave of stuck callers, and from their first drop the honest
    caller calling again and again until the host has closed them all: the
    most of them that were held when he called, his slowest prompt and
    answer, and whether the host's descriptors came back."""
    lost_before = len(b.seen("lost", why="timeout"))
    callers, taken = stuck_callers(b, STUCK)
    assert taken == STUCK, "%d of %d stuck callers got a line" % (taken, STUCK)
    b.awaited("lost", why="timeout", count=lost_before + 1, wait=LOGON_SECONDS + 30)
    most_held, slowest = 0, (0.0, 0.0)
    end = time.monotonic() + 60
    while time.monotonic() < end:
        held = b.descriptors() - baseline
        most_held = max(most_held, held)
        slowest = tuple(map(max, slowest, timed_log_on(b)))
        if held <= 0:
            break
        time.sleep(0.2)
    dropped = len(b.seen("lost", why="timeout")) - lost_before
    assert dropped == STUCK, "%d of %d stuck callers were dropped for their time" % (dropped, STUCK)
    for s in callers:
        s.close()
    return most_held, slowest, b.descriptors() <= baseline


def main():
    global baseline
    with Board(ACCOUNTS, board(STUCK + 24, 1024), wait=60, env={"ASAN_OPTIONS": "quarantine_size_mb=1"}) as b:
        timed_log_on(b)
        baseline = b.descriptors()
        memory = [b.memory_kib()]
        for wave in range(2):
            held, (prompt, answer), back = thousand_held(b)
            memory.append(b.memory_kib())
            print("wave %d: %d stuck callers dropped; up to %d held while the honest caller called; his slowest prompt "
                  "%.3f s, answer %.3f s; descriptors %s to %d; memory %d KiB" % (
                      wave + 1, STUCK, held, prompt, answer, "back" if back else "NOT back", baseline, memory[-1]),
                  flush=True)
            assert held >= STUCK * 9 // 10, "only %d of %d callers were held at once: the test showed nothing" % (held, STUCK)
            assert prompt < 2.0 and answer < 2.0, "the honest caller waited %.2f s, %.2f s" % (prompt, answer)
            assert back, "the host holds %d descriptors, not %d, long after dropping them" % (b.descriptors(), baseline)
        # The second wave reuses what the first one freed.
        assert memory[2] - memory[1] < 8 * 1024, "the host grew from %d KiB to %d KiB in the second wave" % tuple(memory[1:])
        assert b.stop() == 0

    # 256 descriptors: 128 of them for calls, the rest kept for the host's own files.
    limit, stuck = 256, 240
    with Board(ACCOUNTS, board(stuck + 8, 1024), descriptors=limit) as b:
        baseline = b.descriptors()
        callers, taken = stuck_callers(b, stuck)
        start = time.monotonic()
        refused = b.raw()
        told = read_until(refused, b"later.", 5)
        assert b"The host cannot take another call now." in told, told
        assert closed_within(refused, 2)
        refused_after = time.monotonic() - start
        assert taken < stuck, "all %d stuck callers took a line under a limit of %d descriptors" % (taken, limit)
        b.awaited("lost", why="timeout", count=taken, wait=30)
        assert wait_for(lambda: b.descriptors() <= baseline, 30), "the host holds %d descriptors, not %d" % (
            b.descriptors(), baseline)
        for s in callers:
            s.close()
        prompt, answer = timed_log_on(b)
        print("at %d descriptors: %d of %d stuck callers taken, a call beyond them refused in %.3f s; "
              "once they were closed, the honest caller's prompt in %.3f s" % (limit, taken, stuck, refused_after, prompt))
        assert b.stop() == 0
    print("ok")


if __name__ == "__main__":
    main()
