#!/usr/bin/env python3
"""What the live board keeps of each account's calls: every log-on counted
in the account store with the board's clock, as `account list` and
`account show` tell it, and a board nobody can log on to served with a
warning on standard error. Only loopback addresses are used."""
import subprocess

from live_board import WGSERVER, Board, listen_table

BOARD = 'channels = ["1-4"]\nclock = "2024-06-14 19:00:00"\n' + listen_table('"1-4"')
WARNING = b"wgserver: warning: no account can log on: "


def account(data, *words):
    done = subprocess.run([WGSERVER, "account", *words, "--data", data], capture_output=True, timeout=30,
                          stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stderr
    return done.stdout.decode()


def counts_each_log_on():
    with Board({"ANNA": ("DEMO", "anna-pw"), "BERT": ("MEMBER", None)}, BOARD) as b:
        for _ in range(2):
            anna = b.log_on("ANNA", "anna-pw")
            anna.sendline("bye")
            anna.expect(b"Goodbye.")
            b.expect(lambda e: e["event"] == "logoff")
        assert b.stop() == 0
        err = b.server.stderr.read()
        assert WARNING not in err, err
        listed = account(b.data, "list").splitlines()
        assert listed[0].startswith("ANNA DEMO 0 password - 2 06/14/24 19:"), listed
        assert listed[1] == "BERT MEMBER 0 no-password - 0 -", listed
        shown = account(b.data, "show", "ANNA")
        assert "calls: 2\n" in shown and "last call: 06/14/24 19:" in shown, shown


def warns_when_nobody_can_log_on():
    cases = [({"BERT": ("MEMBER", None)}, b"holds no account with a password or an SSH key that is not locked"),
             ({}, b"holds no account;")]
    for accounts, why in cases:
        with Board(accounts, BOARD) as b:
            t = b.call()                  # it serves on
            t.sendline("BERT")
            t.close()
            assert b.stop() == 0
            err = b.server.stderr.read()
            assert err.count(WARNING) == 1 and why in err, err


def main():
    counts_each_log_on()
    warns_when_nobody_can_log_on()


if __name__ == "__main__":
    main()
