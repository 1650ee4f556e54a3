#!/usr/bin/env python3
"""Hostile SSH clients, a bounded number on loopback: a silent one, one that
sends its version line only, one that stops in the middle of a packet of the
key exchange, one whose client never logs on, a score sending garbage after
the version line, and a crowd of 200 at once, half of them stopping after
their key exchange offer, half (asyncssh, on one event loop) through the key
exchange and then never authenticating. Each is dropped for its reason
(the garbage at once, as a broken protocol; the silent and stalled ones at
the end of the log-on time) while a normal SSH caller's answers stay under
2 seconds, and the host's descriptors and threads come back to what they
were."""
import asyncio
import os
import resource
import socket
import struct
import threading
import time
import warnings

import pexpect

from live_board import Board, closed_within, event_is, listen_table

with warnings.catch_warnings():
    warnings.simplefilter("ignore")   # the library's old ciphers, never offered here
    import asyncssh

SECRET = "Tr0ub4dor&3"
LOGON_SECONDS = 12
HALF_CROWD = 100
CROWD = 2 * HALF_CROWD
SINGLES = 5          # silent, version only, mid packet, not SSH, never logs on (OpenSSH)
# Each connection gone before the host wrote its greeting is a chance for
# the host to keep what that write holds: a score of them make it show.
GARBAGE = 20
LINES = CROWD + SINGLES + GARBAGE + 20

BOARD = """channels = ["1-%d"]

[limits]
logon_seconds = %d
most_logging_on = %d
""" % (LINES, LOGON_SECONDS, LINES) + listen_table('"1-%d"' % LINES, "ssh")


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


def packet(payload):
    """An SSH binary packet before any key is agreed: no MAC, no cipher."""
    pad = 8 - (len(payload) + 5) % 8
    if pad < 4:
        pad += 8
    return struct.pack(">IB", len(payload) + pad + 1, pad) + payload + bytes(pad)


def key_exchange_offer():
    """A whole, valid KEXINIT the host can answer, after which this client says nothing."""
    def names(text):
        return struct.pack(">I", len(text)) + text.encode()
    lists = ["curve25519-sha256", "ssh-ed25519", "aes128-ctr", "aes128-ctr", "hmac-sha2-256", "hmac-sha2-256",
             "none", "none", "", ""]
    return packet(bytes([20]) + os.urandom(16) + b"".join(map(names, lists)) + b"\x00" + bytes(4))


def stopped_after_offer(b):
    s = connect(b)
    s.sendall(b"SSH-2.0-probe\r\n")
    server_version(s)
    s.sendall(key_exchange_offer())
    return s


class NeverLogsOn(asyncssh.SSHClient):
    """Through the key exchange, then asked for a password it never gives."""

    def __init__(self, asked):
        self.asked = asked

    def password_auth_requested(self):
        self.asked()
        return asyncio.get_running_loop().create_future()


class Crowd:
    """Clients that never log on, all on one event loop of their own thread."""

    def __init__(self, port, count):
        self.asked = 0
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.thread.start()
        self.calls = [asyncio.run_coroutine_threadsafe(self.call(port), self.loop) for _ in range(count)]

    def count_asked(self):
        self.asked += 1

    async def call(self, port):
        try:
            await asyncssh.connect("127.0.0.1", port, username="NOBODY", known_hosts=None, config=None,
                                   client_keys=None, agent_path=None, preferred_auth="password",
                                   login_timeout=600, client_factory=lambda: NeverLogsOn(self.count_asked))
        except (OSError, asyncssh.Error) as e:
            return e
        return None

    def wait_asked(self, wait):
        end = time.monotonic() + wait
        while self.asked < len(self.calls) and time.monotonic() < end:
            time.sleep(0.05)
        return self.asked

    def ended_early(self):
        """What ended the calls that are over already, for a failure message."""
        return "ended: %s" % sorted({repr(c.exception() or c.result()) for c in self.calls if c.done()})

    def ended(self, wait):
        """What ended each call: none may have logged on."""
        return [c.result(wait) for c in self.calls]

    def stop(self):
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(10)


slowest = 0.0


def answers_stay_quick(c, rounds=3):
    global slowest
    for _ in range(rounds):
        start = time.monotonic()
        c.sendline("time")
        c.expect(b"\r\n> ")
        slowest = max(slowest, time.monotonic() - start)
    assert slowest < 2.0, "a command took %.2f s" % slowest


def why_lost(b, sock):
    """Why the host says the call of this client's socket was lost."""
    address = "%s:%d" % sock.getsockname()[:2]
    events = b.events[:]
    called = next(i for i, e in enumerate(events) if e["event"] == "connect" and e.get("address") == address)
    channel = events[called]["channel"]
    return next(e["why"] for e in events[called:] if e["event"] == "lost" and e["channel"] == channel)


def wait_for(condition, wait):
    end = time.monotonic() + wait
    while not condition() and time.monotonic() < end:
        time.sleep(0.1)
    return condition()


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))   # the host inherits it too
    with Board({"ANNA": ("MEMBER", SECRET)}, BOARD) as b:
        anna = b.ssh_log_on("ANNA", SECRET, b.port)
        descriptors, threads = b.descriptors(), b.threads()

        started = time.monotonic()
        silent = connect(b)
        version_only = connect(b)
        version_only.sendall(b"SSH-2.0-probe\r\n")
        mid_packet = connect(b)
        mid_packet.sendall(b"SSH-2.0-probe\r\n")
        server_version(mid_packet)
        mid_packet.sendall(b"\x00\x00\x04\x00\x0a\x14")       # a packet of 1 KiB begun, never finished
        not_ssh = connect(b)
        not_ssh.sendall(b"GET / HTTP/1.0\r\n\r\n")
        offers = [stopped_after_offer(b) for _ in range(HALF_CROWD)]
        # Spawned before the crowd calls: a fork while the crowd's thread
        # hands its client options to an executor once broke a call there.
        never = b.ssh("ANNA", b.port)
        never.expect(b"password: ")
        crowd = Crowd(b.port, HALF_CROWD)
        crowd_called = time.monotonic()
        garbage = [connect(b) for _ in range(GARBAGE)]
        for s in garbage:
            s.sendall(b"SSH-2.0-probe\r\n" + b"\xff" * 1024)   # a packet longer than any may be

        # Garbage after the version line goes at once, for what it is; the line stays answered meanwhile.
        assert all(closed_within(s, 5) for s in garbage), "a client sending garbage was kept"
        b.awaited("lost", count=GARBAGE, why="protocol", wait=5)
        answers_stay_quick(anna)
        assert crowd.wait_asked(LOGON_SECONDS) == HALF_CROWD, "%d of %d clients got through the key exchange; %s" % (
            crowd.asked, HALF_CROWD, crowd.ended_early())
        through = time.monotonic() - crowd_called
        # All of them at once, each on a line and a thread of the host's.
        held = b.descriptors() - descriptors
        assert time.monotonic() - started < LOGON_SECONDS - 1, "the crowd took too long to call"
        assert held >= CROWD + SINGLES - 1, "the host holds %d calls, not %d" % (held, CROWD + SINGLES - 1)
        more_threads = b.threads() - threads
        assert more_threads >= CROWD, "the host has %d threads more" % more_threads
        answers_stay_quick(anna)

        # The rest hold their lines until the log-on time is over, then go.
        # A client that never sends a version line is as one that sends nothing.
        for s in [silent, version_only, mid_packet, not_ssh] + offers:
            assert closed_within(s, LOGON_SECONDS + 10), "a silent client was kept"
        assert time.monotonic() - started >= LOGON_SECONDS - 1, "dropped before the log-on time"
        ended = crowd.ended(LOGON_SECONDS + 10)
        assert all(isinstance(e, (OSError, asyncssh.Error)) for e in ended), set(map(repr, ended))
        # The client that sits at its password prompt reads no more from the
        # network until it is answered: the host's side shows it dropped.
        b.awaited("lost", count=CROWD + 4, why="timeout", wait=LOGON_SECONDS + 10)
        never.close(force=True)
        b.awaited("lost", count=2, why="closed", wait=10)   # the two key scans
        # and the client that spoke no SSH, for one reason or the other: every call gone
        assert len(b.awaited("lost", count=CROWD + 7 + GARBAGE, wait=10)) == CROWD + 7 + GARBAGE
        answers_stay_quick(anna)
        # The client that spoke no SSH goes at once too, for what it is or
        # as hung up, by how its bytes reach the library.
        broken = GARBAGE + (why_lost(b, not_ssh) == "protocol")
        assert len(b.seen("lost", why="protocol")) == broken, b.seen("lost", why="protocol")
        assert len(b.seen("logon")) == 1, b.seen("logon")
        assert wait_for(lambda: b.descriptors() <= descriptors, 10), "the host holds %d descriptors, not %d" % (
            b.descriptors(), descriptors)
        assert wait_for(lambda: b.threads() <= threads, 10), "the host has %d threads, not %d" % (
            b.threads(), threads)
        for s in [silent, version_only, mid_packet, not_ssh] + garbage + offers:
            s.close()
        crowd.stop()
        anna.sendline("bye")
        anna.expect(pexpect.EOF)
        b.expect(event_is("logoff", user="ANNA"))
    print("ok: %d calls and %d threads more at once, the crowd through its key exchange in %.1f s, "
          "slowest answer %.3f s" % (held, more_threads, through, slowest))


if __name__ == "__main__":
    main()
