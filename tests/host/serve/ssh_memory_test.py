#!/usr/bin/env python3
"""SSH callers coming and going while many others hold their lines: the
host's memory settles instead of growing with each call. Every connection
has a thread of its own; were each thread to take an allocator arena of its
own, what the calls freed would stay in the arenas between the held ones.
Not run under the sanitizers, whose allocator keeps what is freed on
purpose. asyncssh clients on one event loop, loopback only, bounded in count
and time."""
import asyncio
import warnings

from live_board import Board, listen_table

with warnings.catch_warnings():
    warnings.simplefilter("ignore")   # the library's old ciphers, never offered here
    import asyncssh

SECRET = "Tr0ub4dor&3"
HELD = 150
WARM = 40            # calls before the first reading
CALLS = 120          # then these, before the second
MOST_GROWTH_KIB = 2048

BOARD = """channels = ["1-%d"]

[limits]
logon_seconds = 600
most_logging_on = %d
""" % (HELD + 10, HELD + 10) + listen_table('"1-%d"' % (HELD + 10), "ssh")

OPTIONS = dict(known_hosts=None, config=None, client_keys=None, agent_path=None, preferred_auth="password")


class NeverLogsOn(asyncssh.SSHClient):
    def password_auth_requested(self):
        return asyncio.get_running_loop().create_future()


async def call_and_leave(port):
    async with asyncssh.connect("127.0.0.1", port, username="ANNA", password=SECRET, **OPTIONS) as c:
        p = await c.create_process(term_type="xterm")
        got = ""
        while "> " not in got:
            got += await p.stdout.read(1024)
        p.stdin.write("bye\r")
        await p.wait_closed()


async def calls(b, count):
    for _ in range(count):
        await asyncio.wait_for(call_and_leave(b.port), 30)


async def run(b):
    held = [asyncio.ensure_future(asyncssh.connect("127.0.0.1", b.port, username="NOBODY", login_timeout=600,
                                                   client_factory=NeverLogsOn, **OPTIONS)) for _ in range(HELD)]
    for _ in range(300):
        if b.threads() >= HELD:
            break
        await asyncio.sleep(0.1)
    assert b.threads() >= HELD, "%d threads for %d held calls" % (b.threads(), HELD)
    await calls(b, WARM)
    settled = b.memory_kib()
    await calls(b, CALLS)
    grown = b.memory_kib() - settled
    assert grown < MOST_GROWTH_KIB, "the host grew by %d KiB over %d calls" % (grown, CALLS)
    assert not any(h.done() for h in held), "a held call was dropped"
    for h in held:
        h.cancel()
    return grown


def main():
    with Board({"ANNA": ("MEMBER", SECRET)}, BOARD) as b:
        grown = asyncio.run(run(b))
        assert len(b.seen("logon", user="ANNA")) == WARM + CALLS
    print("ok: %d KiB more after %d calls, %d held" % (grown, CALLS, HELD))


if __name__ == "__main__":
    main()
