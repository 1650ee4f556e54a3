#!/usr/bin/env python3
"""`wgserver account password` at a terminal: the password is asked twice,
never echoed, and two entries that differ change nothing."""
import os
import sqlite3
import subprocess
import tempfile

import pexpect

WGSERVER = os.environ["WGSERVER"]
PASSWORD = b"pa55 w0rd"


def stored_hash(data):
    with sqlite3.connect(os.path.join(data, "board-accounts.sqlite")) as db:
        return db.execute("SELECT password_hash FROM account WHERE user_id = 'ANNA'").fetchone()[0]


def ask(data, first, second):
    """Answers both prompts; returns the exit status and all the terminal showed."""
    child = pexpect.spawn(WGSERVER, ["account", "password", "ANNA", "--data", data], timeout=30)
    child.expect(b"New password: ")
    shown = child.before + child.after
    child.sendline(first)
    child.expect(b"The same again: ")
    shown += child.before + child.after
    child.sendline(second)
    child.expect(pexpect.EOF)
    shown += child.before
    child.close()
    return child.exitstatus, shown


def main():
    with tempfile.TemporaryDirectory() as data:
        subprocess.run([WGSERVER, "account", "add", "ANNA", "--data", data], check=True, stdin=subprocess.DEVNULL)

        status, shown = ask(data, PASSWORD, PASSWORD)
        assert status == 0, (status, shown)
        assert PASSWORD not in shown, shown
        first_hash = stored_hash(data)
        assert first_hash.startswith("$argon2id$"), first_hash

        status, shown = ask(data, b"another one", b"another 0ne")
        assert status == 2, (status, shown)
        assert b"the two passwords differ" in shown, shown
        assert b"another" not in shown, shown
        assert stored_hash(data) == first_hash, "a refused change changed the hash"

        for root, _, files in os.walk(data):
            for name in files:
                with open(os.path.join(root, name), "rb") as f:
                    assert PASSWORD not in f.read(), name
    print("ok")


if __name__ == "__main__":
    main()
