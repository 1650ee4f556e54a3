#!/usr/bin/env python3
"""A caller logs on with a real telnet client and uses the prompt; wrong
passwords and unknown user-IDs get the same answer, three of them hang up,
each is audited and no password is kept anywhere, not even in the host's
memory; the password prompt takes the longest password an account can have
and no longer one; SIGTERM tells the callers and ends the board cleanly."""
import os
import re
import socket

import pexpect

from live_board import Board, listen_table, read_until

SECRET = "Tr0ub4dor&3"
WRONG = "n0t-the-0ne"

BOARD = 'channels = ["1-4"]\nclock = "2024-06-14 19:00:00"\n' + listen_table('"1-4"')

# Printable passwords of the lengths that matter beside line_bytes (128) and
# the longest password an account takes (256).
LONG = {n: "".join(chr(33 + (i * 7 + n) % 94) for i in range(n)) for n in (128, 200, 256)}
ACCOUNTS = {"ANNA": ("MEMBER", SECRET)}
ACCOUNTS.update({"P%d" % n: ("MEMBER", pw) for n, pw in LONG.items()})


def who_time_help_bye(b):
    anna = b.log_on("ANNA", SECRET)
    logon = b.expect(lambda e: e["event"] == "logon")
    assert (logon["channel"], logon["user"]) == (1, "ANNA"), logon
    connect = next(e for e in b.events if e["event"] == "connect")
    assert connect["channel"] == 1 and connect["address"].startswith("127.0.0.1:"), connect

    anna.sendline("who")
    anna.expect(rb"Line +1  ANNA +on since 06/14/24 19:00:\d\d\r\n> ")
    anna.sendline("time")
    anna.expect(rb"06/14/24 19:0\d:\d\d\r\n> ")
    anna.sendline("help")
    anna.expect(rb"who .*\r\ntime .*\r\nhelp .*\r\nbye .*\r\n> ")
    anna.sendline("frobnicate")
    anna.expect(b"Unknown command")
    anna.sendline("bye")
    anna.expect(b"Goodbye.")
    anna.expect(pexpect.EOF)
    logoff = b.expect(lambda e: e["event"] == "logoff")
    assert (logoff["channel"], logoff["user"]) == (1, "ANNA"), logoff


def three_failures(b):
    t = b.call()
    answers = []
    for uid, password in (("ANNA", WRONG), ("NOBODY", WRONG), ("ANNA", WRONG)):
        t.sendline(uid)
        t.expect(b"Password: ")
        t.sendline(password)
        t.expect(b"Wrong user-ID or password.\r\n")
        answers.append(t.before.strip())
        if len(answers) < 3:
            t.expect(b"User-ID: ")
    t.expect(pexpect.EOF)
    assert answers[0] == answers[1] == answers[2], answers   # unknown user-ID: the same text
    lost = b.expect(lambda e: e["event"] == "lost")
    assert (lost["why"], lost["user"]) == ("failures", ""), lost
    bad = [e for e in b.events if e["event"] == "badlogon"]
    assert [e["user"] for e in bad] == ["ANNA", "NOBODY", "ANNA"], bad
    caller = bad[0]["address"]
    assert caller.startswith("127.0.0.1:") and all(e["address"] == caller for e in bad), bad
    audits = [e["detail"] for e in b.events if e["event"] == "audit" and "failed log-on" in e["title"]]
    assert len(audits) == 3 and "NOBODY" in audits[1], audits
    assert all(a.endswith(" from " + caller) for a in audits), audits


def unsafe_user_id_is_shown_safely(b):
    t = b.call()
    t.send(b"EVE\x1b[2J\r\n")
    t.expect(b"Password: ")
    t.sendline(WRONG)
    t.expect(b"Wrong user-ID or password.")
    audit = b.expect(lambda e: e["event"] == "audit" and "failed log-on" in e["title"])
    assert "\x1b" not in audit["detail"] and "EVE<ESC>[2J" in audit["detail"], audit
    t.close()


def password_typed_without_echo(b):
    t = b.call()
    t.sendline("ANNA")
    t.expect(b"Password: ")
    t.sendline(SECRET)
    t.expect(b"> ")
    assert SECRET.encode() not in t.before, t.before
    return t


def a_second_log_on_is_told_why(b, on_line):
    """The same user-ID on a second line: he is told, the line closes, the
    transcript says why, and the first call goes on."""
    t = b.call()
    t.sendline("ANNA")
    t.expect(b"Password: ")
    t.sendline(SECRET)
    t.expect(b"That user-ID is already on-line on another line. Goodbye.\r\n")
    t.expect(pexpect.EOF)
    refused = b.expect(lambda e: e["event"] == "refused")
    assert (refused["user"], refused["by"], refused["why"]) == ("ANNA", "host", "already on-line at channel 1"), refused
    on_line.sendline("time")
    on_line.expect(rb"06/14/24 \d\d:\d\d:\d\d\r\n> ")


def unreadable_store_turns_the_caller_away(b, on_line):
    with open(os.path.join(b.data, "board-accounts.sqlite"), "r+b") as f:
        f.write(b"not a database any more" * 8)
    t = b.call()
    t.sendline("ANNA")
    t.expect(b"Password: ")
    t.sendline(SECRET)
    t.expect(b"The host is busy; please try again.\r\n")
    t.expect(b"User-ID: ")
    audit = b.expect(lambda e: e["event"] == "audit" and "cannot read the accounts" in e["title"])
    assert "cannot use the account store" in audit["detail"], audit
    t.close()
    on_line.sendline("who")                     # the board goes on for the caller on line
    on_line.expect(rb"Line +\d+  ANNA +on since .*\r\n> ")


def long_passwords(b):
    cases = [
        ("P200", LONG[200], True),
        ("P256", LONG[256], True),
        ("P128", LONG[128] + "x" * 48, False),     # never cut to the password it begins with
        ("P256", LONG[256] + "x", False),          # longer than any account's: a failed log-on
        ("P256", LONG[256] + "x" * 3000, False),
    ]
    for uid, typed, on in cases:
        s = socket.create_connection(("127.0.0.1", b.port), timeout=30)
        read_until(s, b"User-ID: ")
        s.sendall(uid.encode() + b"\r\n")
        read_until(s, b"Password: ")
        s.sendall(typed.encode() + b"\r\n")
        got = b""
        while b"> " not in got and b"User-ID: " not in got:
            chunk = s.recv(4096)                   # bounded by the socket's timeout
            assert chunk, (uid, len(typed), got)
            got += chunk
        assert (b"> " in got) == on and (b"Wrong user-ID or password." in got) != on, (uid, len(typed), got)
        s.close()
    b.awaited("badlogon", count=2, user="P256")   # the transcript may lag behind the answers
    bad = [e["user"] for e in b.events if e["event"] == "badlogon" and e["user"].startswith("P")]
    assert bad == ["P128", "P256", "P256"], bad


def host_memory(pid):
    """Every writable mapping of the host's memory but the sanitizers' shadow."""
    out = []
    with open("/proc/%d/maps" % pid) as maps, open("/proc/%d/mem" % pid, "rb", buffering=0) as mem:
        for line in maps:
            m = re.match(r"([0-9a-f]+)-([0-9a-f]+) rw", line)
            if not m or "[v" in line:
                continue
            start, end = int(m.group(1), 16), int(m.group(2), 16)
            if end - start > 256 << 20:
                continue
            try:
                mem.seek(start)
                out.append(mem.read(end - start))
            except OSError:
                continue
    return out


def no_password_in_memory(b, passwords):
    memory = host_memory(b.server.pid)
    assert sum(map(len, memory)) > 1 << 20, "read too little of the host's memory"
    for password in passwords:
        found = sum(chunk.count(password.encode()) for chunk in memory)
        assert found == 0, "%d copies of a password of %d bytes in the host's memory" % (found, len(password))


def main():
    with Board(ACCOUNTS, BOARD) as b:
        who_time_help_bye(b)
        three_failures(b)
        unsafe_user_id_is_shown_safely(b)
        on_line = password_typed_without_echo(b)
        long_passwords(b)
        no_password_in_memory(b, [SECRET, WRONG] + list(LONG.values()))
        a_second_log_on_is_told_why(b, on_line)
        unreadable_store_turns_the_caller_away(b, on_line)
        waiting = b.call()

        assert b.stop() == 0
        on_line.expect(b"The board is going down now.")
        on_line.expect(pexpect.EOF)
        waiting.expect(b"The board is going down now.")
        waiting.expect(pexpect.EOF)
        assert [e["event"] for e in b.events][-1] == "shutdown", b.events[-3:]
        everything = "\n".join(map(str, b.events)).encode() + b.file_bytes()
        for password in [SECRET, WRONG] + list(LONG.values()):
            assert password.encode() not in everything, password
    print("ok")


if __name__ == "__main__":
    main()
