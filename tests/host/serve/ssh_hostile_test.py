#!/usr/bin/env python3
"""Hostile SSH clients, a bounded number on loopback: a silent one, one that
sends its version line only, one that stops in the middle of the key
exchange, one whose client never logs on, garbage after the version line,
and many silent ones at once. Each is dropped for its reason while a normal
SSH caller's answers stay under 2 seconds."""
import socket
import time

import pexpect

from live_board import Board, closed_within, event_is, listen_table

SECRET = "Tr0ub4dor&3"
LOGON_SECONDS = 5
CROWD = 40

BOARD = """channels = ["1-60"]

[limits]
logon_seconds = %d
most_logging_on = 60
""" % LOGON_SECONDS + listen_table('"1-60"', "ssh")


def connect(b):
    s = socket.create_connection(("127.0.0.1", b.port), timeout=10)
    s.settimeout(10)
    return s


def server_version(s):
    got = b""
    while b"\n" not in got:
        chunk = s.recv(256)
        assert chunk, got
        got += chunk
    assert got.startswith(b"SSH-2.0-"), got
    return got


def answers_stay_quick(c, rounds=3):
    worst = 0.0
    for _ in range(rounds):
        start = time.monotonic()
        c.sendline("time")
        c.expect(b"\r\n> ")
        worst = max(worst, time.monotonic() - start)
    assert worst < 2.0, "a command took %.2f s" % worst


def main():
    with Board({"ANNA": ("MEMBER", SECRET)}, BOARD) as b:
        anna = b.ssh_log_on("ANNA", SECRET, b.port)

        silent = connect(b)
        version_only = connect(b)
        version_only.sendall(b"SSH-2.0-probe\r\n")
        mid_kex = connect(b)
        mid_kex.sendall(b"SSH-2.0-probe\r\n")
        server_version(mid_kex)
        mid_kex.sendall(b"\x00\x00\x04\x00\x0a\x14")       # a packet of 1 KiB begun, never finished
        garbage = connect(b)
        garbage.sendall(b"SSH-2.0-probe\r\n" + b"\xff" * 1024)   # a packet longer than any may be
        not_ssh = connect(b)
        not_ssh.sendall(b"GET / HTTP/1.0\r\n\r\n")
        crowd = [connect(b) for _ in range(CROWD)]
        never = b.ssh("ANNA", b.port)
        never.expect(b"password: ")

        # Garbage after the version line goes at once; the line stays answered meanwhile.
        started = time.monotonic()
        assert closed_within(garbage, 5), "a client sending garbage was kept"
        answers_stay_quick(anna)

        # The rest hold their lines until the log-on time is over, then go.
        # A client that never sends a version line is as one that sends nothing.
        for s in [silent, version_only, mid_kex, not_ssh] + crowd:
            assert closed_within(s, LOGON_SECONDS + 10), "a silent client was kept"
        assert time.monotonic() - started >= LOGON_SECONDS - 1, "dropped before the log-on time"
        # The client that sits at its password prompt reads no more from the
        # network until it is answered: the host's side shows it dropped.
        b.awaited("lost", count=CROWD + 4, why="timeout", wait=LOGON_SECONDS + 10)
        never.close(force=True)
        b.awaited("lost", count=3, why="closed", wait=10)   # the two key scans and the garbage
        # and the client that spoke no SSH, for one reason or the other: every call gone
        assert len(b.awaited("lost", count=CROWD + 8, wait=10)) == CROWD + 8
        answers_stay_quick(anna)
        assert len(b.seen("logon")) == 1, b.seen("logon")
        for s in [silent, version_only, mid_kex, garbage, not_ssh] + crowd:
            s.close()
        anna.sendline("bye")
        anna.expect(pexpect.EOF)
        b.expect(event_is("logoff", user="ANNA"))
    print("ok")


if __name__ == "__main__":
    main()
