#!/usr/bin/env python3
"""One address guessing passwords on sixteen connections at once, then one
trickling sixteen idle calls, while an honest caller from another address
logs on again and again: the guesser gets at most `penalty_failures`
answers before his address is refused on every listener, right password
or not, with one audit entry for it; the trickler never holds more than
his share of the calls logging on; every honest log-on goes through.

Any address of 127/8 is this machine's: the attackers call from 127.0.0.1
and 127.0.0.3, the honest caller from 127.0.0.2, and the board exempts
none of them."""
import threading
import time

from live_board import Board, closed_within, listen_table, read_until

PENALTY_FAILURES = 10
BOARD = """channels = ["1-24"]
[limits]
logon_seconds = 5
exempt_addresses = []
""" + listen_table('"1-20"') + listen_table('"21-24"')
ACCOUNTS = {"ANNA": ("MEMBER", "anna-pw"), "BERT": ("MEMBER", "bert-pw")}
GUESSER, HONEST, TRICKLER = "127.0.0.1", "127.0.0.2", "127.0.0.3"
FLOOD_SECONDS = 8
TRICKLE_SECONDS = 12
CONNECTIONS = 16


class Told:
    """What the attackers' calls were told, counted across their threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}

    def add(self, what):
        with self.lock:
            self.counts[what] = self.counts.get(what, 0) + 1

    def __getitem__(self, what):
        return self.counts.get(what, 0)


def first_words(got):
    for text, name in ((b"Too many failed log-ons", "penalised"), (b"Too many callers", "too many"),
                       (b"User-ID: ", "prompt")):
        if text in got:
            return name
    return "other"


def guesser(b, stop, told):
    """Calls and guesses BERT's password until the host hangs up, and calls again."""
    while not stop.is_set():
        try:
            s = b.raw(source=GUESSER)
            s.settimeout(10)
            got = read_until(s, b"User-ID: ", 10)
            told.add(first_words(got))
            while b"User-ID: " in got and not stop.is_set():
                s.sendall(b"BERT\r\n")
                read_until(s, b"Password: ", 10)
                s.sendall(b"guess-%d\r\n" % time.monotonic_ns())
                got = read_until(s, b"User-ID: ", 10)
                told.add("answered" if b"Wrong user-ID" in got else first_words(got))
            s.close()
        except (OSError, AssertionError):
            pass
        time.sleep(0.05)


def trickler(b, stop, told):
    """One idle call, opened again whenever the host closes it."""
    while not stop.is_set():
        try:
            s = b.raw(source=TRICKLER)
            told.add(first_words(read_until(s, b"User-ID: ", 10)))
            closed_within(s, 10)
            s.close()
        except (OSError, AssertionError):
            pass
        time.sleep(0.05)


def honest_log_ons(b, seconds):
    """ANNA from another address, logging on and leaving until the time is
    up: how many tries, and how many got on."""
    tries = on = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        tries += 1
        try:
            s = b.raw_log_on("ANNA", "anna-pw", source=HONEST)
            on += 1
            s.sendall(b"bye\r\n")
            closed_within(s, 5)
            s.close()
        except (OSError, AssertionError) as e:
            print("an honest log-on failed: %s" % e, flush=True)
        time.sleep(0.5)
    return tries, on


def attack(b, attacker, seconds):
    stop, told = threading.Event(), Told()
    threads = [threading.Thread(target=attacker, args=(b, stop, told)) for _ in range(CONNECTIONS)]
    for t in threads:
        t.start()
    time.sleep(0.5)                        # the attack is under way before the honest caller calls
    tries, on = honest_log_ons(b, seconds)
    stop.set()
    for t in threads:
        t.join(30)
    assert not any(t.is_alive() for t in threads)
    return told, tries, on


def guessing_flood(b):
    start = time.monotonic()
    told, tries, on = attack(b, guesser, FLOOD_SECONDS)
    took = time.monotonic() - start
    guesses = [e for e in b.seen("badlogon") if e["address"].startswith(GUESSER + ":")]
    # A check the guesser hung up on is a failed log-on too, answered or not.
    penalty_at = next(i for i, e in enumerate(b.events) if e["event"] == "audit" and "penalised" in e["title"])
    before = [e for e in b.events[:penalty_at] if e["event"] == "badlogon" and e["address"].startswith(GUESSER + ":")]
    print("guessing flood: %d guesses answered from one address in %.0f s on %d connections (penalty_failures %d; "
          "refused for 900 s after, so at most %d in any ten minutes); %d failed log-ons in all; %d calls refused; "
          "honest log-ons %d of %d" % (told["answered"], took, CONNECTIONS, PENALTY_FAILURES, PENALTY_FAILURES,
                                       len(guesses), told["penalised"], on, tries), flush=True)
    assert told["answered"] <= PENALTY_FAILURES and len(before) == PENALTY_FAILURES, (
        "%d guesses answered, %d failed log-ons before the penalty: %s" % (told["answered"], len(before), told.counts))
    assert told["penalised"] > 0, told.counts
    assert on == tries > 0, "%d of %d honest log-ons went through during the flood" % (on, tries)

    # The right password from the penalised address: refused before it is asked, on either listener.
    for port in b.ports:
        s = b.raw(port=port, source=GUESSER)
        got = read_until(s, b"later.", 5)
        assert b"Too many failed log-ons from your address." in got and b"User-ID" not in got, got
        assert closed_within(s, 2)
    penalties = [e for e in b.seen("audit") if e["title"] == "wgserver penalised an address"]
    assert len(penalties) == 1, penalties
    assert penalties[0]["detail"].startswith("%s: %d failed log-ons within 600 s" % (GUESSER, PENALTY_FAILURES)), penalties
    failed = [e for e in b.seen("audit") if e["title"] == "wgserver failed log-on"]
    assert len(failed) == len(guesses) and all(" from %s:" % GUESSER in e["detail"] for e in failed), failed
    assert not b.seen("logon", user="BERT")


def trickle(b):
    timeouts = len(b.seen("lost", why="timeout"))
    told, tries, on = attack(b, trickler, TRICKLE_SECONDS)
    idle = len(b.seen("lost", why="timeout")) - timeouts
    print("trickle: %d idle calls from one address on %d connections over %d s, %d of them turned away as too many; "
          "honest log-ons %d of %d" % (told["prompt"], CONNECTIONS, TRICKLE_SECONDS, told["too many"], on, tries),
          flush=True)
    assert told["too many"] > 0 and idle >= 4, (told.counts, idle)
    assert on == tries > 0, "%d of %d honest log-ons went through during the trickle" % (on, tries)


def main():
    with Board(ACCOUNTS, BOARD, env={"ASAN_OPTIONS": "quarantine_size_mb=1"}) as b:
        b.raw_log_on("ANNA", "anna-pw", source=HONEST).close()
        time.sleep(1)
        baseline = b.descriptors()
        for name, run in (("guessing flood", guessing_flood), ("trickle", trickle)):
            memory = b.memory_kib()
            run(b)
            end = time.monotonic() + 15
            while b.descriptors() > baseline and time.monotonic() < end:
                time.sleep(0.2)
            print("after the %s: %d descriptors (%d before it), memory %d KiB (%d KiB before it)" % (
                name, b.descriptors(), baseline, b.memory_kib(), memory), flush=True)
            assert b.descriptors() <= baseline, "after the %s the host holds %d descriptors, not %d" % (
                name, b.descriptors(), baseline)
        assert b.stop() == 0
    print("ok")


if __name__ == "__main__":
    main()
