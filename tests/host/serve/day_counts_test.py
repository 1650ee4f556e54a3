#!/usr/bin/env python3
"""The day's counts of the status page and of `wgserver ctl status` are kept
in the data directory: a board restarted on it, after a clean stop or a
kill, counts on from where it was, until the board's daily call begins a
new day, whether the call comes while it runs or falls between two runs.
A damaged counts file refuses the start in one line and is left as it was.
Real telnet callers on loopback; every wait is bounded."""
import json
import os
import shutil
import stat
import subprocess
import tempfile
import time
import urllib.request

import pexpect

from live_board import MODULES, WGSERVER, Board, event_is, files_of, listen_table

COUNTS_FILE = "day-counts.json"
ZERO = {"logons": 0, "warnings": 0, "bumps": 0, "refusals": 0, "already_online": 0}

ACCOUNTS = {
    "STAFF": ("EXEMPT,WATCHER", "staff-pw"),
    "DEMO1": ("DEMO", "demo-pw"),
    "MEMBER3": ("MEMBER", "member-pw"),
}


def board(clock, rate=20, daily_at="04:00:00"):
    """Guarded lines 1..3 with a reserve of 1 (as the guarded-board test's),
    a daily call at `daily_at`, the page on a free port."""
    return ('channels = ["1-4"]\nclock = "%s"\nrate = %d\ndaily_at = "%s"\n'
            "[options]\n15 = 1\n16 = 20\n17 = 1\n18 = 3\n19 = 10\n"
            '[http]\naddress = "127.0.0.1:0"\n' % (clock, rate, daily_at)) + listen_table('"1-3"') + listen_table("4")


def today_of(b):
    """The day's counts as ctl status and the page both show them."""
    done = subprocess.run([WGSERVER, "ctl", "--data", b.data, "status"], capture_output=True, text=True,
                          timeout=30, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done
    told = json.loads(done.stdout)["today"]
    with urllib.request.urlopen("http://%s/status.json" % b.awaited("http")[0]["address"], timeout=10) as answer:
        shown = json.loads(answer.read())["today"]
    assert told == shown, (told, shown)
    return told


def kept(data):
    with open(os.path.join(data, COUNTS_FILE)) as f:
        return json.load(f)


def kept_counts(data):
    return {k: v for k, v in kept(data).items() if k != "as_of"}


def refused_log_on(b, uid, password, text):
    t = b.call()
    t.sendline(uid)
    t.expect(b"Password: ")
    t.sendline(password)
    t.expect(text)
    t.expect(pexpect.EOF)


def an_evening(b):
    """Two log-ons, a warning, a bump, the bumped caller's refused call-back
    and a user-ID already on-line."""
    staff = b.log_on("STAFF", "staff-pw")
    demo = b.log_on("DEMO1", "demo-pw")
    demo.expect(b"You are disconnected to free a line.")
    demo.expect(pexpect.EOF)
    b.expect(event_is("hangup", user="DEMO1"))
    refused_log_on(b, "DEMO1", "demo-pw", b"You were disconnected recently to free a line.")
    refused_log_on(b, "STAFF", "staff-pw", b"already on-line")
    b.awaited("refused", count=2)
    staff.sendline("bye")
    staff.expect(pexpect.EOF)


def wait_for(what, wait=20):
    end = time.monotonic() + wait
    while True:
        got = what()
        if got or time.monotonic() > end:
            return got
        time.sleep(0.1)


def kept_across_restarts(work):
    data = os.path.join(work, "board-data")
    with Board(ACCOUNTS, board("2024-06-14 19:00:00"), data=data) as b:
        an_evening(b)
        evening = {"logons": 2, "warnings": 1, "bumps": 1, "refusals": 1, "already_online": 1}
        assert today_of(b) == evening, today_of(b)
        assert b.stop() == 0
    # The clean stop wrote the last counts, in a file of the host's own.
    assert kept_counts(data) == evening, kept(data)
    assert stat.S_IMODE(os.stat(os.path.join(data, COUNTS_FILE)).st_mode) == 0o640
    shutil.copytree(data, os.path.join(work, "after-the-evening"))

    with Board({}, board("2024-06-14 21:00:00"), data=data) as b:
        assert today_of(b) == evening, today_of(b)
        t = b.log_on("MEMBER3", "member-pw")
        t.sendline("bye")
        one_more = dict(evening, logons=3)
        # Written within a few seconds of the change, with no stop to wait for.
        assert wait_for(lambda: kept_counts(data) == one_more, wait=20), kept(data)
        b.server.kill()
        b.server.wait(10)
    with Board({}, board("2024-06-14 22:00:00"), data=data) as b:
        assert today_of(b) == one_more, today_of(b)
        assert b.stop() == 0


def a_daily_call_between_two_runs(work):
    """The board's day begins at its daily call (04:00 here), not at midnight."""
    evening = os.path.join(work, "after-the-evening")
    cases = [("2024-06-15 00:30:00", kept_counts(evening)),
             ("2024-06-15 03:58:00", kept_counts(evening)),
             ("2024-06-15 04:00:00", ZERO),
             ("2024-06-16 19:00:00", ZERO)]
    for clock, counts in cases:
        data = os.path.join(work, "between-" + clock.replace(" ", "-").replace(":", ""))
        shutil.copytree(evening, data)
        with Board({}, board(clock, rate=1), data=data) as b:
            assert today_of(b) == counts, (clock, today_of(b))
            assert b.stop() == 0, clock


def a_daily_call_while_it_runs(work):
    data = os.path.join(work, "over-the-call")
    with Board(ACCOUNTS, board("2024-06-14 03:59:30", rate=2), data=data) as b:
        staff = b.log_on("STAFF", "staff-pw")
        b.expect(event_is("logon", user="STAFF"))
        assert not b.seen("daily"), "the daily call came before the first log-on: a machine too slow for this test"
        assert today_of(b)["logons"] == 1
        b.expect(event_is("daily"), wait=40)
        assert today_of(b) == ZERO, today_of(b)
        member = b.log_on("MEMBER3", "member-pw")
        b.expect(event_is("logon", user="MEMBER3"))
        staff.sendline("bye")
        member.sendline("bye")
        assert b.stop() == 0
    with Board({}, board("2024-06-14 05:00:00"), data=data) as b:
        assert today_of(b) == dict(ZERO, logons=1), today_of(b)
        assert b.stop() == 0


def damaged_files_refuse_the_start(work):
    damages = [("not JSON", b"\x00\x01garbage"),
               ("another program's", b'{"name": "quellan", "version": 2}\n'),
               ("cut short", b'{"as_of":"2024-06-14 19:00:00","logons":2,"warn')]
    board_file = os.path.join(work, "damaged.toml")
    with open(board_file, "w") as f:
        f.write(board("2024-06-14 23:00:00"))
    for name, text in damages:
        data = os.path.join(work, "damaged-" + name.replace(" ", "-").replace("'", ""))
        shutil.copytree(os.path.join(work, "after-the-evening"), data)
        with open(os.path.join(data, COUNTS_FILE), "wb") as f:
            f.write(text)
        before = files_of(data)
        done = subprocess.run([WGSERVER, "serve", board_file, "--data", data, "--modules", MODULES],
                              capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
        err = done.stderr.decode()
        assert done.returncode == 2, (name, done.returncode, err)
        assert err.count("\n") == 1, (name, err)
        assert err.startswith(os.path.join(data, COUNTS_FILE) + ": expected the day's counts"), (name, err)
        assert "remove the file to count the day from zero" in err, (name, err)
        assert files_of(data) == before, name


def main():
    work = tempfile.mkdtemp(prefix="wgs-day-")
    try:
        kept_across_restarts(work)
        a_daily_call_between_two_runs(work)
        a_daily_call_while_it_runs(work)
        damaged_files_refuse_the_start(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("day counts: kept across a stop and a kill, begun again at the daily call, a damaged file refused")


if __name__ == "__main__":
    main()
