#!/usr/bin/env python3
"""The password checks against a hostile day: an account store that another
process holds locked makes only the caller logging on wait (he is told the
host is busy), never the callers on-line; calls that send a user-ID and a
password and hang up at once leave no check behind to fill the queue, each
counted as a failed log-on, while honest callers from another address log
on."""
import socket
import sqlite3
import threading
import time

from live_board import Board, listen_table, read_until

HONEST = 11
GUESSES = 60

ACCOUNTS = {"ANNA": ("MEMBER", "anna-pw"), "BOB": ("MEMBER", "bob-pw")}
ACCOUNTS.update({"H%02d" % i: ("MEMBER", "h%02d-pw" % i) for i in range(HONEST)})


def raw_call(b, port=None, family=socket.AF_INET, host="127.0.0.1"):
    s = socket.socket(family, socket.SOCK_STREAM)
    s.settimeout(30)
    s.connect((host, port or b.port))
    read_until(s, b"User-ID: ", wait=30)
    return s


def timed_time(anna):
    start = time.monotonic()
    anna.sendall(b"time\r\n")
    read_until(anna, b"> ", wait=30)
    return time.monotonic() - start


def locked_store(b):
    anna = raw_call(b)
    anna.sendall(b"ANNA\r\nanna-pw\r\n")
    read_until(anna, b"> ")
    # Waits for the board to have counted ANNA's call in the store.
    holder = sqlite3.connect(b.data + "/board-accounts.sqlite", isolation_level=None, timeout=5)
    holder.execute("BEGIN EXCLUSIVE")
    try:
        bob = raw_call(b)
        bob.sendall(b"BOB\r\n")
        read_until(bob, b"Password: ")
        bob.sendall(b"bob-pw\r\n")
        time.sleep(0.3)                    # his check now waits for the store
        slowest = max(timed_time(anna) for _ in range(5))
        assert slowest < 1.0, "an on-line caller's time took %.2f s while the store was held" % slowest
        told = read_until(bob, b"User-ID: ", wait=15)
        assert b"The host is busy; please try again." in told, told
        audit = b.expect(lambda e: e["event"] == "audit" and "cannot read the accounts" in e["title"])
        assert "locked" in audit["detail"], audit
    finally:
        holder.execute("ROLLBACK")
        holder.close()
    bob.sendall(b"BOB\r\nbob-pw\r\n")
    read_until(bob, b"> ", wait=30)       # the store free again, he logs on
    assert not b.seen("badlogon", user="BOB")
    anna.close()
    bob.close()
    print("locked store: slowest time at the prompt %.3f s" % slowest)


def guess_and_hang_up(b, sent):
    """One guess a call, the caller gone before the answer. Calls the host
    refuses before its prompt send no guess."""
    try:
        s = raw_call(b)
    except (AssertionError, OSError):
        return
    s.sendall(b"GUESS\r\nwrong-pw\r\n")
    s.shutdown(socket.SHUT_WR)
    s.close()
    sent.append(1)


def honest_log_on(b, i, port, answers):
    s = raw_call(b, port, socket.AF_INET6, "::1")
    s.sendall(b"H%02d\r\nh%02d-pw\r\n" % (i, i))
    got = b""
    while b"> " not in got and b"busy" not in got:
        chunk = s.recv(4096)
        if not chunk:
            break
        got += chunk
    answers[i] = got
    s.close()


def abandoned_checks(b):
    sent = []
    guessers = []
    end = time.monotonic() + 1.0
    for i in range(GUESSES):           # 60 in about a second
        t = threading.Thread(target=guess_and_hang_up, args=(b, sent))
        t.start()
        guessers.append(t)
        time.sleep(max(0.0, (end - time.monotonic()) / (GUESSES - i)))
    answers = {}
    honest = [threading.Thread(target=honest_log_on, args=(b, i, b.ports[1], answers)) for i in range(HONEST)]
    for t in honest:
        t.start()
    for t in guessers + honest:
        t.join(90)
    busy = [i for i, got in answers.items() if b"> " not in got]
    assert len(answers) == HONEST and not busy, "honest callers told busy or not on: %s of %d" % (
        sorted(set(range(HONEST)) - set(answers)) + busy, HONEST)
    assert len(sent) > GUESSES // 2, "only %d of %d guesses reached the password prompt" % (len(sent), GUESSES)
    bad = b.awaited("badlogon", wait=30, count=len(sent), user="GUESS")
    assert len(bad) == len(sent), "%d failed log-ons for %d guesses" % (len(bad), len(sent))
    audits = [e for e in b.events if e["event"] == "audit" and "failed log-on" in e["title"]
              and "GUESS" in e["detail"]]
    assert len(audits) == len(sent), "%d audit entries for %d guesses" % (len(audits), len(sent))
    print("abandoned checks: %d guesses, %d failed log-ons, %d of %d honest callers on" % (
        len(sent), len(bad), len(answers) - len(busy), HONEST))


BOARD = """channels = ["1-100"]
[limits]
most_logging_on = 100
""" + listen_table('"1-80"') + '\n[[listen]]\naddress = "[::1]:0"\nchannels = ["81-100"]\n'


def main():
    with Board(ACCOUNTS, BOARD, wait=60) as b:
        locked_store(b)
        abandoned_checks(b)
        assert b.stop() == 0
    print("ok")


if __name__ == "__main__":
    main()
