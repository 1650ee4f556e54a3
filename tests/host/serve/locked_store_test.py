#!/usr/bin/env python3
"""An account store another program holds locked costs only those who wait
for it: while a connection of this test holds it in an exclusive
transaction, a caller on-line keeps getting quick answers at his prompt,
while another caller logs on and the sysop locks an account with `ctl`. A
lock shorter than the host's patience (2 s) only delays the log-on and the
ctl answer, which then come with the right results: the caller takes his
account as changed just before; a longer one is answered "busy" with
nothing changed."""
import os
import signal
import sqlite3
import subprocess
import threading
import time

from live_board import WGSERVER, Board, event_is, listen_table, read_until

BOARD = 'channels = ["1-4"]\n' + listen_table('"1-4"')
ACCOUNTS = {"ANNA": ("MEMBER", "anna-pw"), "BOB": ("MEMBER", "bob-pw"), "CARL": ("MEMBER", "carl-pw")}
BUSY = "wgserver ctl %s: the account store is busy (locked by another program): try again\n"


def ctl(b, *words):
    start = time.monotonic()
    done = subprocess.run([WGSERVER, "ctl", "--data", b.data, *words], capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL)
    return done, time.monotonic() - start


def in_background(work):
    """work() on a thread of its own; the returned call gives its result."""
    result = {}
    t = threading.Thread(target=lambda: result.setdefault("value", work()), daemon=True)
    t.start()

    def outcome():
        t.join(30)
        assert "value" in result, "still waiting after 30 s"
        return result["value"]
    return outcome


def prompt_times(anna, until):
    """How long each `time` at Anna's prompt took to be answered, asked
    every 20 ms until `until` (monotonic), a few hundred at most."""
    took = []
    while time.monotonic() < until and len(took) < 400:
        start = time.monotonic()
        anna.sendall(b"time\r\n")
        read_until(anna, b"> ", wait=10)
        took.append(time.monotonic() - start)
        time.sleep(0.02)
    return took


def p99(times):
    ordered = sorted(times)
    return ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))]


def audit_lines(b):
    with open(os.path.join(b.data, "audit.log")) as f:
        return f.read().splitlines()


def held(b, seconds, let_go=None):
    """The store held in an exclusive transaction from now for `seconds`, or
    until `let_go` (a threading.Event) is set if that comes first; the
    returned call waits for its end and gives its monotonic time."""
    holder = sqlite3.connect(os.path.join(b.data, "board-accounts.sqlite"), isolation_level=None, timeout=5,
                             check_same_thread=False)
    holder.execute("BEGIN EXCLUSIVE")

    def release():
        (let_go or threading.Event()).wait(seconds)
        holder.execute("ROLLBACK")
        holder.close()
        return time.monotonic()
    return in_background(release)


def is_locked(b, uid):
    shown = subprocess.run([WGSERVER, "account", "show", uid, "--data", b.data], capture_output=True, text=True,
                           timeout=30, check=True, stdin=subprocess.DEVNULL).stdout
    return "locked: yes" in shown


def short_lock(b, anna):
    # Changed just before the lock: Bob's log-on during it takes the change.
    subprocess.run([WGSERVER, "account", "keys", "BOB", "WATCHER,MEMBER", "--data", b.data], check=True,
                   timeout=30, capture_output=True)
    bob = b.raw()
    read_until(bob, b"User-ID: ")
    bob.sendall(b"BOB\r\n")
    read_until(bob, b"Password: ")

    released_at = held(b, 1.0)
    locked_at = time.monotonic()
    bob.sendall(b"bob-pw\r\n")

    def bob_logs_on():
        got = read_until(bob, b"> ", wait=15)
        return got, time.monotonic()
    bob_on = in_background(bob_logs_on)
    lock = in_background(lambda: ctl(b, "lock", "CARL"))
    took = prompt_times(anna, locked_at + 0.9)
    released = released_at()

    got, on_at = bob_on()
    assert got.endswith(b"> "), got
    assert on_at >= released - 0.05, "Bob was on %.3f s before the store was free" % (released - on_at)
    done, lock_took = lock()
    assert done.returncode == 0 and done.stdout == "CARL: locked\n" and not done.stderr, done
    assert lock_took >= 0.8, "the lock answered in %.3f s, before the store was free" % lock_took
    assert is_locked(b, "CARL")
    assert b.awaited("sysop", command="lock", user="CARL")
    rows = {r.split()[0]: r.split() for r in ctl(b, "who")[0].stdout.splitlines()[1:]}
    assert rows["2"][2:4] == ["BOB", "WATCHER,MEMBER"], rows

    assert len(took) >= 10, took
    print("store held 1 s: %d answers at the prompt, p99 %.3f s, slowest %.3f s; Bob on %.3f s and the lock %.3f s "
          "after it was taken" % (len(took), p99(took), max(took), on_at - locked_at, lock_took))
    assert p99(took) < 0.2, "p99 of the answers at the prompt %.3f s while the store was held" % p99(took)
    bob.close()


def long_lock(b, anna):
    before = audit_lines(b)
    sysop_events = len(b.seen("sysop"))
    # Held until every answer is in (20 s at most), however slowly a ctl starts on a busy machine.
    let_go = threading.Event()
    released_at = held(b, 20.0, let_go)
    locked_at = time.monotonic()
    unlock = in_background(lambda: ctl(b, "unlock", "CARL"))
    reload = in_background(lambda: ctl(b, "reload"))
    b.server.send_signal(signal.SIGHUP)
    took = prompt_times(anna, locked_at + 2.5)
    try:
        answers = ((unlock(), "unlock"), (reload(), "reload"))
        failed = b.expect(event_is("audit", title="wgserver reload failed"))
    finally:
        let_go.set()
    released_at()

    for (done, answer_took), word in answers:
        assert done.returncode == 2 and not done.stdout and done.stderr == BUSY % word, done
        assert 1.5 < answer_took < 5, "%s answered busy after %.3f s" % (word, answer_took)
    assert failed["detail"] == BUSY.strip() % "reload", failed

    assert is_locked(b, "CARL"), "nothing changes"
    assert len(b.seen("sysop")) == sysop_events
    assert [l for l in audit_lines(b)[len(before):] if "wgserver sysop" in l] == []
    print("store held 3 s: %d answers at the prompt, p99 %.3f s" % (len(took), p99(took)))
    assert p99(took) < 0.2, "p99 of the answers at the prompt %.3f s while the store was held" % p99(took)

    # Free again: the same command does it.
    done, _ = ctl(b, "unlock", "CARL")
    assert done.returncode == 0 and done.stdout == "CARL: unlocked\n", done
    assert not is_locked(b, "CARL")


def main():
    with Board(ACCOUNTS, BOARD) as b:
        anna = b.raw_log_on("ANNA", "anna-pw")
        b.expect(event_is("logon", user="ANNA"))
        short_lock(b, anna)
        long_lock(b, anna)
        anna.close()
        assert b.stop() == 0
    print("ok")


if __name__ == "__main__":
    main()
