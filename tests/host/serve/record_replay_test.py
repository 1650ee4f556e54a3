#!/usr/bin/env python3
"""A live evening recorded with --record and replayed by `wgserver run`: the
module decides the same at the same second on the same line, and leaves the
same bumped-user file. A recording cut off by SIGKILL still runs, and a
replay with another reserve changes the decisions as that setting says."""
import json
import os
import signal
import subprocess
import tempfile

import pexpect

from guarded_board_test import ACCOUNTS, BOARD   # lines 1..3 guarded, reserve 1; line 4 a group of its own
from live_board import MODULES, WGSERVER, Board, event_is

PASSWORDS = [pw for _, pw in ACCOUNTS.values()]

# What the module decides, and what the host does to a line for it. The
# host's own events (its lines, its failed log-ons) have no place in a replay.
DECISIONS = {"load", "logon", "refused", "output", "hangup", "logoff", "lost", "daily", "shutdown"}


def decisions(events, data_dir):
    """The events that must agree, each without what only a run's folder changes."""
    kept = []
    for e in events:
        if e["event"] == "audit" and e["title"].startswith("wgserver"):
            continue
        if e["event"] not in DECISIONS | {"audit"}:
            continue
        e = {k: v for k, v in e.items() if k != "text" or e["event"] != "output"}
        if "messages" in e:
            e["messages"] = [m["n"] for m in e["messages"]]
        kept.append(json.loads(json.dumps(e).replace(data_dir, "DATA")))
    return kept


def replay(recording, data_dir, *extra):
    run = subprocess.run([WGSERVER, "run", recording, "--data", data_dir, "--modules", MODULES, "--json", *extra],
                         capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    assert run.returncode == 0, run.stderr.decode()
    return [json.loads(line) for line in run.stdout.splitlines()]


def bumped_file(data_dir):
    return subprocess.run([WGSERVER, "dat", os.path.join(data_dir, "quellans.dat")], capture_output=True,
                          check=True, timeout=30).stdout


def live_evening(b):
    """A board that fills, a warning and a bump, a refused call-back, a bye and a dropped line."""
    staff = b.log_on("STAFF", "staff-pw")
    demo = b.log_on("DEMO1", "demo-pw")
    demo.expect(b"you will be disconnected in 10 seconds")
    demo.expect(pexpect.EOF)
    b.expect(event_is("hangup", user="DEMO1"))
    again = b.call()
    again.sendline("DEMO1")
    again.expect(b"Password: ")
    again.sendline("demo-pw")
    again.expect(pexpect.EOF)
    b.expect(event_is("refused", user="DEMO1", by="vector"))
    member = b.log_on("MEMBER3", "member-pw", port=b.ports[1])
    member.sendline("bye")
    member.expect(pexpect.EOF)
    b.expect(event_is("logoff", user="MEMBER3"))
    dropped = b.log_on("MEMBER4", "member4-pw", port=b.ports[1])
    dropped.close(force=True)
    b.expect(event_is("lost", user="MEMBER4"))
    return staff


def the_replay_agrees(work):
    recording = os.path.join(work, "evening.scn")
    with Board(ACCOUNTS, BOARD, serve_args=["--record", recording]) as b:
        live_evening(b)
        assert b.stop() == 0
        live = decisions(b.events, b.data)
        live_file = bumped_file(b.data)
    with open(recording) as f:
        text = f.read()
    for pw in PASSWORDS:
        assert pw not in text, "a password in the recording"
    assert text.rstrip().endswith("shutdown"), text
    assert "\nlogoff MEMBER3 4\n" in text, "a log-off is recorded with the line he left"
    fresh = os.path.join(work, "replayed")
    replayed = replay(recording, fresh)
    assert decisions(replayed, fresh) == live, "\n".join(
        ["live:"] + list(map(str, live)) + ["replayed:"] + list(map(str, decisions(replayed, fresh))))
    assert bumped_file(fresh) == live_file and b"DEMO1" in live_file, (bumped_file(fresh), live_file)
    return recording


def another_reserve_changes_it(recording, work):
    """With no reserve two busy guarded lines are not enough: nobody is bumped,
    and the call-back that found its line still held is skipped."""
    fresh = os.path.join(work, "what-if")
    events = replay(recording, fresh, "--option", "15=0")
    assert not [e for e in events if e["event"] == "hangup"], events
    skipped = [e for e in events if e["event"] == "skipped"]
    assert [(e["command"], e["why"]) for e in skipped] == [
        ("connect 2", "channel 2 is not free"),
        ("logon DEMO1 2", f"its call was skipped at line {skipped[0]['line']}")], skipped
    assert [e["user"] for e in events if e["event"] == "logon"] == ["STAFF", "DEMO1", "MEMBER3", "MEMBER4"], events
    bad = subprocess.run([WGSERVER, "run", recording, "--data", os.path.join(work, "bad"), "--modules", MODULES,
                          "--option", "15"], capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
    assert bad.returncode == 2 and len(bad.stderr.decode().strip().splitlines()) == 1, bad.stderr


def a_fit_of_the_evening_simulates(recording, work):
    """The live evening, fitted, is a traffic model that the simulator runs."""
    model = os.path.join(work, "fitted.toml")
    fit = subprocess.run([WGSERVER, "model", "fit", recording, "--out", model, "--modules", MODULES],
                         capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    assert fit.returncode == 0, fit.stderr.decode()
    with open(model) as f:
        text = f.read()
    assert "# From " + recording + " (recording, replayed with the module)" in text, text
    run = subprocess.run([WGSERVER, "simulate", model, "--days", "1", "--modules", MODULES], capture_output=True,
                         timeout=60, stdin=subprocess.DEVNULL)
    assert run.returncode == 0, run.stderr.decode()


def a_killed_recording_still_runs(work):
    recording = os.path.join(work, "killed.scn")
    with Board(ACCOUNTS, BOARD, serve_args=["--record", recording]) as b:
        b.log_on("STAFF", "staff-pw")
        b.log_on("MEMBER3", "member-pw", port=b.ports[1])
        b.expect(event_is("logon", user="MEMBER3"))
        b.stop(signal.SIGKILL)
    with open(recording) as f:
        text = f.read()
    assert text.endswith("\n") and "shutdown" not in text, text
    events = replay(recording, os.path.join(work, "after-kill"))
    assert [e["user"] for e in events if e["event"] == "logon"] == ["STAFF", "MEMBER3"], events
    assert events[-1]["event"] == "shutdown"


def a_mixed_evening_agrees(work):
    """SSH callers on the guarded lines, a telnet caller on line 4: the replay decides alike."""
    import ssh_line_test
    recording = os.path.join(work, "mixed.scn")
    with Board(ssh_line_test.ACCOUNTS, ssh_line_test.BOARD, serve_args=["--record", recording]) as b:
        ssh_port, telnet_port = b.ports
        anna = b.ssh_log_on("ANNA", ssh_line_test.SECRET, ssh_port)
        demo = b.ssh_log_on("DEMO1", "demo-pw", ssh_port)
        demo.expect(b"you will be disconnected in 10 seconds")
        demo.expect(pexpect.EOF)
        b.expect(event_is("hangup", user="DEMO1"))
        again = b.ssh("DEMO1", ssh_port)
        again.expect(b"password: ")
        again.sendline("demo-pw")
        again.expect(pexpect.EOF)
        b.expect(event_is("refused", user="DEMO1", by="vector"))
        carl = b.log_on("CARL", "carl-pw", port=telnet_port)
        carl.sendline("bye")
        carl.expect(pexpect.EOF)
        anna.sendline("bye")
        anna.expect(pexpect.EOF)
        b.expect(event_is("logoff", user="ANNA"))
        assert b.stop() == 0
        live = decisions(b.events, b.data)
    fresh = os.path.join(work, "mixed-replayed")
    replayed = decisions(replay(recording, fresh), fresh)
    assert replayed == live, "\n".join(["live:"] + list(map(str, live)) + ["replayed:"] + list(map(str, replayed)))
    assert any(e["event"] == "logon" and e["channel"] == 4 for e in live), live


def main():
    with tempfile.TemporaryDirectory(prefix="wgs-record-") as work:
        a_mixed_evening_agrees(work)
        recording = the_replay_agrees(work)
        another_reserve_changes_it(recording, work)
        a_fit_of_the_evening_simulates(recording, work)
        a_killed_recording_still_runs(work)
    print("ok")


if __name__ == "__main__":
    main()
