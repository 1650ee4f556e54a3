#!/usr/bin/env python3
"""`make live`'s walkthrough, twice: the example board started by
scripts/live.sh, DEMO logs on with the password it printed and is warned
and bumped. The second run starts on a data folder of its own, so DEMO's
bump of the first run does not refuse him, and the accounts it made are
kept. The example board's own loopback ports are used, as the docs name them."""
import os
import re
import shutil
import sys

import pexpect

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.dirname(os.path.dirname(os.path.dirname(os.environ["WGSERVER"])))
TELNET = shutil.which("telnet")


def one_run():
    """DEMO's walk through a fresh start; the run's data folder."""
    live = pexpect.spawn("bash", [os.path.join(ROOT, "scripts", "live.sh"), BUILD], timeout=60, cwd=ROOT)
    try:
        live.expect(rb"DEMO\s+password (\S+)")
        password = live.match.group(1).decode()
        live.expect(b"Call it from another terminal")
        live.expect(rb"Ctrl-C stops the board\. Data: (\S+)")
        data = live.match.group(1).decode()
        demo = pexpect.spawn(TELNET, ["127.0.0.1", "2323"], timeout=30)
        demo.expect(b"User-ID: ")
        demo.sendline("DEMO")
        demo.expect(b"Password: ")
        demo.sendline(password)
        demo.expect(b"> ")
        demo.expect(b"\x07")
        demo.expect(b"You are disconnected to free a line. Please do not call again before ")
        demo.expect(pexpect.EOF)
        live.sendintr()
        live.expect(pexpect.EOF)
    finally:
        live.close(force=True)
    return data


def main():
    shutil.rmtree(os.path.join(BUILD, "live-accounts"), ignore_errors=True)
    first = one_run()
    second = one_run()
    assert first != second, "both runs used %s" % first
    for data in (first, second):
        assert os.path.exists(os.path.join(data, "board-accounts.sqlite")), os.listdir(data)
    assert os.path.exists(os.path.join(BUILD, "live-accounts", "board-accounts.sqlite"))
    print("live walkthrough: two runs on %s and %s, DEMO bumped in each" % (
        os.path.basename(first), os.path.basename(second)))


if __name__ == "__main__":
    sys.exit(main())
