#!/usr/bin/env python3
"""The packaged logrotate file run with `logrotate -f` and a state file of
its own on a running board's folder: the board, signalled by the
postrotate, writes on into new files, and the rotated and the new files
together hold every entry once. SIGHUP also opens a transcript file anew."""
import json
import os
import pwd
import grp
import shutil
import signal
import subprocess
import tempfile
import time

import pexpect

from guarded_board_test import BOARD
from live_board import MODULES, WGSERVER, Board, event_is

PACKAGED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "packaging", "logrotate")
LOGROTATE = shutil.which("logrotate") or "/usr/sbin/logrotate"
ACCOUNTS = {"STAFF": ("EXEMPT,WATCHER", "staff-pw"), "DEMO1": ("DEMO", "demo-pw"), "DEMO2": ("DEMO", "demo2-pw")}


def bump(b, uid, password):
    victim = b.log_on(uid, password)
    victim.expect(pexpect.EOF)
    b.expect(event_is("hangup", user=uid))


def for_this_folder(folder, pid):
    """The packaged file, pointed at the test's folder and board: its files,
    this user instead of the service's, and a signal to this board instead
    of to the service."""
    with open(PACKAGED) as f:
        text = f.read()
    assert "systemctl kill --signal=HUP --kill-whom=main quellan.service" in text, text
    user, group = pwd.getpwuid(os.geteuid()).pw_name, grp.getgrgid(os.getegid()).gr_name
    text = text.replace("/var/lib/quellan", folder).replace("su quellan quellan", "su %s %s" % (user, group))
    return text.replace("systemctl kill --signal=HUP --kill-whom=main quellan.service", "kill -HUP %d" % pid)


def lines_of(*files):
    out = []
    for name in files:
        if os.path.exists(name):
            with open(name, errors="replace") as f:
                out += f.read().splitlines()
    return out


def audit_entries(events):
    return ["%s\t%s" % (e["title"], e["detail"]) for e in events if e["event"] == "audit"]


def logrotate_on_a_running_board(work):
    with Board(ACCOUNTS, BOARD) as b:
        staff = b.log_on("STAFF", "staff-pw")
        bump(b, "DEMO1", "demo-pw")
        data = b.data
        before = lines_of(os.path.join(data, "quellans.log"))
        assert before, "the bump wrote no event log"

        conf = os.path.join(work, "quellan.logrotate")
        with open(conf, "w") as f:
            f.write(for_this_folder(data, b.server.pid))
        # logrotate wants its configuration and the rotated folder safe from others.
        os.chmod(conf, 0o644)
        os.chmod(data, 0o700)
        done = subprocess.run([LOGROTATE, "-f", "-s", os.path.join(work, "logrotate.state"), conf],
                              capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, done.stderr
        for name in ("audit.log", "quellans.log"):
            assert os.path.exists(os.path.join(data, name + ".1")), os.listdir(data)
        b.awaited("sysop", command="reload")   # the board took the signal

        bump(b, "DEMO2", "demo2-pw")
        assert subprocess.run([WGSERVER, "ctl", "--data", data, "broadcast", "after the rotation"],
                              capture_output=True, timeout=30).returncode == 0
        b.awaited("sysop", command="broadcast")
        staff.sendline("bye")
        staff.expect(pexpect.EOF)
        assert b.stop() == 0

        new_audit = lines_of(os.path.join(data, "audit.log"))
        assert any("wgserver sysop broadcast" in l for l in new_audit), new_audit
        assert any("DEMO2" in l for l in lines_of(os.path.join(data, "quellans.log"))), os.listdir(data)
        assert lines_of(os.path.join(data, "quellans.log.1")) == before
        # Nothing lost, nothing twice: the rotated and the new trail are the transcript's audit entries.
        written = [l.split("\t", 1)[1] for l in lines_of(os.path.join(data, "audit.log.1")) + new_audit]
        assert written == audit_entries(b.events), (written, audit_entries(b.events))


def hangup_signal_opens_the_transcript_file_anew(work):
    """Standard output sent to a file: moved away and signalled, the board
    goes on in a new file of that name, and the two hold every event once."""
    folder = os.path.join(work, "transcript")
    data = os.path.join(folder, "data")
    os.makedirs(folder)
    subprocess.run([WGSERVER, "account", "add", "ANNA", "--data", data], check=True, capture_output=True)
    board = os.path.join(folder, "board.toml")
    with open(board, "w") as f:
        f.write('channels = ["1-2"]\n[[listen]]\naddress = "127.0.0.1:0"\nchannels = ["1-2"]\n')
    transcript = os.path.join(folder, "transcript.jsonl")
    with open(transcript, "w") as out:
        server = subprocess.Popen([WGSERVER, "serve", board, "--data", data, "--modules", MODULES, "--json"],
                                  stdout=out, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    try:
        ctl = lambda *w: subprocess.run([WGSERVER, "ctl", "--data", data, *w], capture_output=True, timeout=30)
        end = time.monotonic() + 20
        while ctl("who").returncode != 0:
            assert server.poll() is None and time.monotonic() < end, server.stderr.read()
            time.sleep(0.1)
        assert ctl("broadcast", "before").returncode == 0
        os.rename(transcript, transcript + ".1")
        server.send_signal(signal.SIGHUP)
        end = time.monotonic() + 20
        while not os.path.exists(transcript):
            assert time.monotonic() < end, "no new transcript file after SIGHUP"
            time.sleep(0.05)
        assert ctl("broadcast", "after").returncode == 0
    finally:
        server.send_signal(signal.SIGTERM)
        assert server.wait(10) == 0
    old = [json.loads(l) for l in lines_of(transcript + ".1")]
    new = [json.loads(l) for l in lines_of(transcript)]
    texts = lambda events: [e.get("text") for e in events if e["event"] == "sysop" and e["command"] == "broadcast"]
    assert texts(old) == ["before"] and texts(new) == ["after"], (old, new)
    assert new[-1]["event"] == "shutdown" and not [e for e in old if e["event"] == "shutdown"]


def main():
    with tempfile.TemporaryDirectory(prefix="wgs-rotate-") as work:
        logrotate_on_a_running_board(work)
        hangup_signal_opens_the_transcript_file_anew(work)
    print("ok")


if __name__ == "__main__":
    main()
