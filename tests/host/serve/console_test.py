#!/usr/bin/env python3
"""`wgserver ctl` against a live board with real telnet callers: each
command as the caller sees it, in the transcript and the audit trail, and
the evening recorded with --record replayed by `wgserver run`; bad commands
change nothing; the control socket is the owner's alone, one board to a
data directory, and a killed board's socket does not stop the next."""
import os
import pwd
import signal
import socket
import stat
import subprocess
import tempfile
import time

import pexpect

from guarded_board_test import ACCOUNTS as GUARDED_ACCOUNTS, BOARD as GUARDED_BOARD
from live_board import MODULES, WGSERVER, Board, event_is, listen_table
from record_replay_test import decisions, replay

BOARD = 'channels = ["1-4"]\nclock = "2024-06-14 19:00:00"\n' + listen_table('"1-4"')
ACCOUNTS = {"ANNA": ("MEMBER", "anna-pw"), "BERT": ("DEMO,MEMBER", "bert-pw")}


def ctl(b, *words, data=None):
    return subprocess.run([WGSERVER, "ctl", "--data", data or b.data, *words], capture_output=True, text=True,
                          timeout=30, stdin=subprocess.DEVNULL)


def ok(b, *words):
    done = ctl(b, *words)
    assert done.returncode == 0 and not done.stderr, (words, done)
    return done.stdout


def audit_lines(b):
    with open(os.path.join(b.data, "audit.log")) as f:
        return f.read().splitlines()


def sysop_events(b, command):
    return b.awaited("sysop", command=command)


def agrees_with_replay(b, recording, work):
    live = decisions(b.events, b.data)
    fresh = os.path.join(work, "replayed-" + os.path.basename(recording))
    replayed = decisions(replay(recording, fresh), fresh)
    assert replayed == live, "\n".join(["live:"] + list(map(str, live)) + ["replayed:"] + list(map(str, replayed)))


def who_send_broadcast_hangup(work):
    recording = os.path.join(work, "sysop.scn")
    with Board(ACCOUNTS, BOARD, serve_args=["--record", recording]) as b:
        anna = b.log_on("ANNA", "anna-pw")
        bert = b.log_on("BERT", "bert-pw")
        b.expect(event_is("logon", user="BERT", channel=2))

        table = ok(b, "who").splitlines()
        assert table[0].split() == ["LINE", "STATE", "USER-ID", "KEYS", "ON-LINE", "WARNED"], table
        rows = {int(r.split()[0]): r.split() for r in table[1:]}
        assert sorted(rows) == [1, 2, 3, 4], table
        assert rows[1][1:4] == ["on-line", "ANNA", "MEMBER"] and rows[1][5] == "-", table
        assert rows[2][1:4] == ["on-line", "BERT", "DEMO,MEMBER"], table
        assert rows[3][1:] == ["free", "-", "-", "-", "-"], table

        # A control byte the sysop pasted reaches the caller as a visible name, never as the byte.
        assert ok(b, "send", "1", "tea\x07 is", "ready") == "line 1: sent to ANNA\n"
        anna.expect(rb"From the sysop: tea<BEL> is ready\r\n> ")
        assert b"\x07" not in anna.before
        sent = sysop_events(b, "send")[0]
        assert (sent["channel"], sent["user"], sent["by"], sent["text"]) == (
            1, "ANNA", pwd.getpwuid(os.geteuid()).pw_name, "tea\x07 is ready"), sent
        assert any(l.endswith("\twgserver sysop send\tChannel 1, User-ID: ANNA, by %s: tea<BEL> is ready"
                              % sent["by"]) for l in audit_lines(b)), audit_lines(b)

        assert ok(b, "broadcast", "--", "down at ten") == "sent to 2 callers on-line\n"
        for t in (anna, bert):
            t.expect(b"From the sysop: -- down at ten\r\n> ")

        assert ok(b, "hangup", "2", "Closing the line.") == "line 2: hung up BERT\n"
        bert.expect(b"Closing the line.\r\n")
        bert.expect(pexpect.EOF)
        lost = b.expect(event_is("lost", channel=2))
        assert lost["why"] == "sysop" and lost["user"] == "BERT", lost
        assert not b.seen("logoff", user="BERT") and not b.seen("hangup", user="BERT")
        assert ok(b, "who").splitlines()[2].split()[1] == "free"
        anna.sendline("time")
        anna.expect(b"> ")                 # the other caller goes on

        # With no text he is told the host's own notice; a caller still logging on may be hung up too.
        caller = b.call()
        b.expect(event_is("connect", channel=2))
        assert ok(b, "hangup", "2") == "line 2: hung up\n"
        caller.expect(b"The sysop has ended your call. Goodbye.")
        caller.expect(pexpect.EOF)
        b.expect(event_is("lost", channel=2, why="sysop"))

        bad_commands_change_nothing(b)
        anna.sendline("bye")
        anna.expect(pexpect.EOF)
        assert b.stop() == 0
    with open(recording) as f:
        text = f.read()
    assert "lost 2 sysop\n" in text, text
    agrees_with_replay(b, recording, work)


def bad_commands_change_nothing(b):
    cases = [
        (["hangup", "9"], "LINE: expected a channel number of the board, found 9"),
        (["hangup", "x2"], "LINE: expected a channel number, found \"x2\""),
        (["hangup", "3"], "line 3 has no caller"),
        (["send", "3", "hello"], "line 3 has no caller on-line"),
        (["send", "1"], "expected \"send LINE TEXT\""),
        (["who", "me"], "expected \"who\""),
        (["frobnicate"], "expected a command (who, status, hangup"),
        (["lock", "NOBODY"], "expected the user-ID of an account"),
        (["lift", "ANNA"], "expected a user-ID with a record"),
    ]
    events, audit = len(b.events), audit_lines(b)
    for words, message in cases:
        done = ctl(b, *words)
        assert done.returncode == 2 and not done.stdout, (words, done)
        assert len(done.stderr.splitlines()) == 1 and message in done.stderr, (words, done.stderr)
    time.sleep(0.3)
    assert [e for e in b.events[events:] if e["event"] in ("sysop", "lost", "audit")] == [], b.events[events:]
    assert audit_lines(b) == audit


def lock_and_unlock(work):
    with Board(ACCOUNTS, BOARD) as b:
        anna = b.log_on("ANNA", "anna-pw")
        b.expect(event_is("logon", user="ANNA"))
        assert ok(b, "lock", "ANNA") == "ANNA: locked; on-line at line 1, where he stays until hung up\n"
        anna.sendline("time")
        anna.expect(b"> ")                 # not hung up unless asked
        assert sysop_events(b, "lock")[0]["user"] == "ANNA"
        anna.sendline("bye")
        anna.expect(pexpect.EOF)
        b.expect(event_is("logoff", user="ANNA"))

        # The right password of a locked account: the answer of a wrong one.
        again = b.call()
        again.sendline("ANNA")
        again.expect(b"Password: ")
        again.sendline("anna-pw")
        again.expect(b"Wrong user-ID or password.\r\n")
        again.expect(b"User-ID: ")
        b.expect(event_is("badlogon", user="ANNA"))
        assert len(b.seen("logon", user="ANNA")) == 1

        assert ok(b, "unlock", "ANNA") == "ANNA: unlocked\n"
        again.sendline("ANNA")
        again.expect(b"Password: ")
        again.sendline("anna-pw")
        again.expect(b"> ")
        b.awaited("logon", user="ANNA", count=2)
        assert [l.split("\t")[1] for l in audit_lines(b) if "sysop" in l] == [
            "wgserver sysop lock", "wgserver sysop unlock"], audit_lines(b)


def lift_through_the_board(work):
    recording = os.path.join(work, "lift.scn")
    with Board(GUARDED_ACCOUNTS, GUARDED_BOARD, serve_args=["--record", recording]) as b:
        staff = b.log_on("STAFF", "staff-pw")
        demo = b.log_on("DEMO1", "demo-pw")
        demo.expect(pexpect.EOF)
        b.expect(event_is("hangup", user="DEMO1"))
        table = ok(b, "who")
        assert "DEMO1" not in table, table

        lifted = ok(b, "lift", "DEMO1")
        assert lifted.startswith("DEMO1: delay lifted (bumped 06/14/24 "), lifted
        entry = [l for l in audit_lines(b) if "\twgserver delay lifted\t" in l]
        assert len(entry) == 1 and entry[0].endswith(", by " + pwd.getpwuid(os.geteuid()).pw_name), entry
        back = b.log_on("DEMO1", "demo-pw")   # at once: no refusal
        b.awaited("logon", user="DEMO1", count=2)
        assert not b.seen("refused", user="DEMO1")
        back.sendline("bye")
        back.expect(pexpect.EOF)
        b.expect(event_is("logoff", user="DEMO1"))
        staff.sendline("bye")
        staff.expect(pexpect.EOF)
        assert b.stop() == 0
    with open(recording) as f:
        assert "\nlift DEMO1\n" in f.read()
    agrees_with_replay(b, recording, work)


def accounts_changed_while_it_runs(work):
    """Added, changed and removed with `wgserver account` while the board runs:
    the next log-on counts them, for the module too, and a replay the same."""
    recording = os.path.join(work, "accounts.scn")
    with Board(ACCOUNTS, BOARD, serve_args=["--record", recording]) as b:
        account = lambda *w, **kw: subprocess.run([WGSERVER, "account", *w, "--data", b.data], check=True,
                                                  timeout=30, capture_output=True, **kw)
        account("add", "CARL", "--keys", "EXEMPT")
        account("password", "CARL", input=b"carl-pw\n")
        account("keys", "ANNA", "WATCHER,MEMBER")
        account("remove", "BERT")
        carl = b.log_on("CARL", "carl-pw")
        b.expect(event_is("logon", user="CARL"))
        anna = b.log_on("ANNA", "anna-pw")
        b.expect(event_is("logon", user="ANNA"))
        rows = {r.split()[0]: r.split() for r in ok(b, "who").splitlines()[1:]}
        assert rows["1"][2:4] == ["CARL", "EXEMPT"] and rows["2"][2:4] == ["ANNA", "WATCHER,MEMBER"], rows
        listing = subprocess.run([WGSERVER, "dat", os.path.join(b.data, "accounts.dat")], capture_output=True,
                                 timeout=30).stdout.decode()
        records = dict(line.split() for line in listing.splitlines())
        assert sorted(records) == ["ANNA", "CARL"] and b"WATCHER,MEMBER".hex() in records["ANNA"], listing
        for t in (carl, anna):
            t.sendline("bye")
            t.expect(pexpect.EOF)
        b.awaited("logoff", count=2)
        assert b.stop() == 0
    with open(recording) as f:
        text = f.read()
    run_part = text[text.index("load QUELLANS"):]
    for line in ("account BERT removed", "account CARL keys EXEMPT", "account ANNA keys WATCHER,MEMBER"):
        assert line + "\n" in run_part, text
    agrees_with_replay(b, recording, work)


def reload_takes_limits_and_names_the_rest(work):
    with Board(ACCOUNTS, BOARD + "\n[limits]\nidle_seconds = 600\n") as b:
        board_file = os.path.join(b.dir, "board.toml")
        assert ok(b, "reload") == "reloaded: 0 accounts changed\n"
        with open(board_file, "w") as f:
            f.write(BOARD + "\n[options]\n15 = 2\n\n[limits]\nidle_seconds = 10\npenalty_failures = 5\n")
        answer = ok(b, "reload")
        assert answer.startswith("reloaded: 0 accounts changed, [limits] taken; [options], [limits] penalty_failures, "
                                 "penalty_window, penalty_seconds, exempt_addresses changed in "), answer
        assert answer.endswith(": they take a restart\n"), answer
        # Only what changed is named: the same file again leaves nothing to say.
        assert ok(b, "reload").startswith("reloaded: 0 accounts changed; [options], [limits] penalty_"), answer
        idle = b.log_on("ANNA", "anna-pw")
        idle.expect(b"You have been idle too long.")          # the new idle limit
        b.expect(event_is("lost", user="ANNA", why="idle"))

        with open(board_file, "w") as f:
            f.write("channels = [\n")
        done = ctl(b, "reload")
        assert done.returncode == 2 and len(done.stderr.splitlines()) == 1 and "board.toml" in done.stderr, done
        assert ok(b, "who").splitlines()[1].split()[1] == "free"   # the board goes on


def status_is_the_page_s(work):
    import json
    import urllib.request
    with Board(ACCOUNTS, BOARD + '\n[http]\naddress = "127.0.0.1:0"\n') as b:
        page = b.awaited("http")[0]["address"]
        anna = b.log_on("ANNA", "anna-pw")
        b.expect(event_is("logon", user="ANNA"))
        s = json.loads(ok(b, "status"))
        assert [l["status"] for l in s["lines"]] == ["on-line", "free", "free", "free"], s
        assert s["lines"][0]["user"] == "ANNA" and s["today"]["logons"] == 1, s
        with urllib.request.urlopen("http://%s/status.json" % page, timeout=10) as answer:
            shown = json.loads(answer.read())
        # The same board, but for the clock, which may have moved a second between the two.
        timeless = lambda lines: [{k: v for k, v in l.items() if k != "online_seconds"} for l in lines]
        assert timeless(s["lines"]) == timeless(shown["lines"]), (s["lines"], shown["lines"])
        for part in ("today", "guard", "delayed"):
            assert s[part] == shown[part], (part, s[part], shown[part])
        anna.close()


def the_socket_is_the_owner_s(work):
    with Board(ACCOUNTS, BOARD) as b:
        path = os.path.join(b.data, "control.sock")
        mode = os.stat(path).st_mode
        assert stat.S_ISSOCK(mode) and stat.S_IMODE(mode) == 0o600, oct(mode)
        refused_by_uid(b, path)

        second = subprocess.run([WGSERVER, "serve", os.path.join(b.dir, "board.toml"), "--data", b.data,
                                 "--modules", MODULES], capture_output=True, text=True, timeout=30,
                                stdin=subprocess.DEVNULL)
        assert second.returncode == 2 and second.stderr.splitlines() == [
            path + ": another wgserver serve runs on this data directory"], second
        assert ok(b, "who")                # the first goes on
        b.stop(signal.SIGKILL)
        assert os.path.exists(path)        # a killed board leaves its socket

        nobody = ctl(b, "who")
        assert nobody.returncode == 2 and nobody.stderr.startswith(path + ": no board answers"), nobody
        assert len(nobody.stderr.splitlines()) == 1
        stale_socket_is_replaced(b)


def idle_clients_hold_up_nothing(work):
    """Local clients that connect and send nothing: the lines go on, those
    past the board's few are closed at once, the others within seconds,
    and ctl is answered again."""
    with Board(ACCOUNTS, BOARD) as b:
        path = os.path.join(b.data, "control.sock")
        idle = []
        for _ in range(8):
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(path)
            s.settimeout(15)
            idle.append(s)
        anna = b.log_on("ANNA", "anna-pw")
        anna.sendline("time")
        anna.expect(b"> ")
        start = time.monotonic()
        for s in idle:
            assert s.recv(100) == b"", "an idle client was answered"
        assert time.monotonic() - start < 12, "idle clients were held too long"
        assert ok(b, "who").splitlines()[1].split()[2] == "ANNA"
        for s in idle:
            s.close()
        anna.close()


def stale_socket_is_replaced(b):
    server = subprocess.Popen([WGSERVER, "serve", os.path.join(b.dir, "board.toml"), "--data", b.data,
                               "--modules", MODULES, "--json"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL)
    try:
        end = time.monotonic() + 20
        while ctl(b, "who").returncode != 0:
            assert server.poll() is None, server.stderr.read()
            assert time.monotonic() < end, "the board did not take over the stale socket"
            time.sleep(0.1)
    finally:
        server.send_signal(signal.SIGTERM)
        assert server.wait(10) == 0
    assert not os.path.exists(os.path.join(b.data, "control.sock")), "a clean stop removes the socket"


def refused_by_uid(b, path):
    """Another user: the socket's mode keeps him out, and should the sysop open
    it wider, the board still answers only its own user and root."""
    if os.geteuid() != 0:
        print("skipped: another uid is refused (the test must run as root to switch uid)")
        return
    other = pwd.getpwnam("nobody").pw_uid

    def as_other():
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            try:
                os.setgid(65534)
                os.setuid(other)
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.settimeout(10)
                s.connect(path)
                s.sendall(b'["who"]\n')
                got = b""
                while True:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    got += chunk
                os.write(w, got or b"(nothing)")
            except OSError as e:
                os.write(w, ("error %d" % e.errno).encode())
            os._exit(0)
        os.close(w)
        _, status = os.waitpid(pid, 0)
        with os.fdopen(r, "rb") as f:
            return f.read().decode()

    for folder in (b.dir, b.data):
        os.chmod(folder, 0o755)
    assert as_other() == "error 13", "the socket's mode 0600 lets another user connect"
    os.chmod(path, 0o666)
    answer = as_other()
    os.chmod(path, 0o600)
    assert '"status":2' in answer and "refused" in answer and "LINE" not in answer, answer
    entry = b.awaited("audit", title="wgserver control refused")[0]
    assert entry["detail"].startswith("uid %d " % other), entry


def main():
    with tempfile.TemporaryDirectory(prefix="wgs-console-") as work:
        who_send_broadcast_hangup(work)
        lock_and_unlock(work)
        lift_through_the_board(work)
        accounts_changed_while_it_runs(work)
        reload_takes_limits_and_names_the_rest(work)
        status_is_the_page_s(work)
        idle_clients_hold_up_nothing(work)
        the_socket_is_the_owner_s(work)
    print("ok")


if __name__ == "__main__":
    main()
