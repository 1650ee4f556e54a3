#!/usr/bin/env python3
"""Hostile clients beside a caller who logs on and uses the prompt: random
bytes, an option storm, a slow trickle, a silent caller, a caller who never
reads, one idle on-line, and more calls than may log on at once. Each is
dropped for its own reason; the normal caller's answers keep coming."""
import random
import threading
import time

from live_board import Board, closed_within, listen_table, read_until

IAC, WILL, DO = 255, 251, 253

BOARD = """channels = ["1-12"]
[limits]
logon_seconds = 5
idle_seconds = 10
most_logging_on = 8
flood_bytes = 4096
output_bytes = 8192
""" + listen_table('"1-12"')

ACCOUNTS = {"ANNA": ("MEMBER", "anna-pw"), "SINK": ("MEMBER", "sink-pw"), "IDLER": ("MEMBER", "idler-pw")}


class Prompt:
    """The normal caller: `time` at the prompt, each answer timed, all along."""

    def __init__(self, b):
        self.t = b.log_on("ANNA", "anna-pw")
        self.slowest = 0.0
        self.answers = 0

    def ask(self):
        start = time.monotonic()
        self.t.sendline("time")
        self.t.expect(rb"\d\d/\d\d/\d\d \d\d:\d\d:\d\d\r\n> ")
        self.slowest = max(self.slowest, time.monotonic() - start)
        self.answers += 1


def trickle(b, stop):
    s = b.raw()
    for _ in range(40):
        if stop.is_set():
            break
        try:
            s.send(b"A")
        except OSError:
            break
        time.sleep(0.25)
    s.close()


def main():
    rng = random.Random(7)
    with Board(ACCOUNTS, BOARD) as b:
        anna = Prompt(b)

        noise = b.raw()
        noise.sendall(bytes(rng.randrange(256) for _ in range(20000)))
        storm = b.raw()
        storm.sendall(bytes(x for i in range(3000) for x in (IAC, WILL if i % 2 else DO, i % 256)))
        silent = b.raw()
        stop = threading.Event()
        slow = threading.Thread(target=trickle, args=(b, stop))
        slow.start()
        sink = b.raw_log_on("SINK", "sink-pw", rcvbuf=2048)
        sink.setblocking(False)
        idler = b.raw_log_on("IDLER", "idler-pw")

        # The non-reader asks without end and reads nothing.
        end = time.monotonic() + 20
        while not b.seen("lost", why="output") and time.monotonic() < end:
            try:
                sink.send(b"help\r\n" * 20)
            except (BlockingIOError, OSError):
                pass
            anna.ask()
            time.sleep(0.05)
        lost = b.awaited("lost", why="output", wait=1)
        assert [e["user"] for e in lost] == ["SINK"], lost

        assert len(b.awaited("lost", why="flood", wait=5, count=2)) == 2
        assert closed_within(noise, 5) and closed_within(storm, 5)
        b.awaited("lost", why="timeout", wait=10)
        silent.settimeout(10)
        assert b"did not log on in time" in read_until(silent, b"Goodbye.")
        assert closed_within(silent, 5)
        idle = b.awaited("lost", why="idle", wait=15)
        assert [e["user"] for e in idle] == ["IDLER"], idle
        assert b"idle too long" in read_until(idler, b"Goodbye.")
        stop.set()
        slow.join(15)
        for _ in range(5):
            anna.ask()

        # More calls than may log on at once: the one past the limit is closed.
        waiting = [b.raw() for _ in range(8)]
        for s in waiting:
            read_until(s, b"User-ID: ")
        extra = b.raw()
        assert b"Too many callers are logging on." in read_until(extra, b"later.")
        assert closed_within(extra, 5)
        for s in waiting:
            s.close()
        anna.ask()

        why = sorted(e["why"] for e in b.seen("lost"))
        assert why.count("flood") >= 2 and "output" in why and "idle" in why and "timeout" in why, why
        assert not b.seen("lost", user="ANNA")
        assert anna.slowest < 2.0, "a prompt answer took %.2f s" % anna.slowest
        assert b.stop() == 0
    print("ok: %d answers, slowest %.3f s" % (anna.answers, anna.slowest))


if __name__ == "__main__":
    main()
