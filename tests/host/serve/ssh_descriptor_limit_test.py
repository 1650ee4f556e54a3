#!/usr/bin/env python3
"""SSH calls near the host's descriptor limit: each SSH connection holds two
descriptors (its socket and its thread's wake-up), so the host takes half as
many of them as of telnet calls, and tells each call beyond that at once
that it cannot take it. None is left waiting unanswered, and once they are
gone a caller logs on. Loopback only, bounded in count and time."""
import time

from live_board import Board, closed_within, listen_table, read_until

SECRET = "Tr0ub4dor&3"
LIMIT = 256                 # 128 descriptors for calls, the rest kept for the host's own files
CALLS = 140                 # more than 64 SSH calls, fewer than 128 telnet ones
BOARD = """channels = ["1-%d"]
[limits]
logon_seconds = 30
most_logging_on = %d
""" % (CALLS + 8, CALLS + 8) + listen_table('"1-%d"' % (CALLS + 8), "ssh")


def main():
    with Board({"ANNA": ("MEMBER", SECRET)}, BOARD, descriptors=LIMIT) as b:
        b.known_hosts(b.port)
        baseline = b.descriptors()
        calls = [b.raw() for _ in range(CALLS)]
        answered = refused = 0
        start = time.monotonic()
        for s in calls:
            got = read_until(s, b"\n", 5)
            if got.startswith(b"SSH-2.0-"):
                answered += 1
            else:
                assert b"The host cannot take another call now." in read_until(s, b"later.", 5) + got, got
                assert closed_within(s, 5), "a call the host cannot take was kept"
                refused += 1
        took = time.monotonic() - start
        assert answered + refused == CALLS
        assert answered <= (LIMIT - 128) // 2, "%d SSH calls taken under a limit of %d descriptors" % (answered, LIMIT)
        assert answered >= (LIMIT - 128) // 2 - 8, "only %d SSH calls taken" % answered
        assert b.descriptors() <= LIMIT
        for s in calls:
            s.close()
        end = time.monotonic() + 30
        while b.descriptors() > baseline and time.monotonic() < end:
            time.sleep(0.1)
        assert b.descriptors() <= baseline, "the host holds %d descriptors, not %d" % (b.descriptors(), baseline)
        anna = b.ssh_log_on("ANNA", SECRET, b.port)
        anna.sendline("bye")
        anna.expect("Goodbye")
        assert b.stop() == 0
    print("ok: %d SSH calls taken, %d told the host cannot take them, in %.2f s" % (answered, refused, took))


if __name__ == "__main__":
    main()
