#!/usr/bin/env python3
"""The status page of a live board called by real telnet clients, read by
headless Chromium and by plain HTTP: each caller on his line, a user-ID
with markup shown as text, a warning on the page within seconds of the
transcript's, the JSON agreeing with `who`, no password in anything the
page server sends; a page off loopback without a token file refused at
start, 401 without the token, and wrong tokens penalising their address on
the page and on the lines."""
import http.client
import json
import os
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from headless_page import HeadlessPage
from live_board import MODULES, WGSERVER, Board, event_is, listen_table, read_until

# Guarded lines 1..3 with a reserve of 1: two busy guarded lines start a
# search. A poll every 20 board seconds and a minute's warning, on a clock
# at 5 board seconds a wall second: the warning lasts 12 wall seconds.
GUARDED = """channels = ["1-4"]
clock = "2024-06-14 19:00:00"
rate = 5

[options]
15 = 1
16 = 20
17 = 1
18 = 3
19 = 60

[http]
address = "127.0.0.1:0"
""" + listen_table('"1-4"')

MARKUP = "M<i>x</i>&amp;"
ACCOUNTS = {
    "STAFF": ("EXEMPT,WATCHER", "staff-secret-1"),
    MARKUP: ("", "markup-secret-2"),
    "DEMO1": ("DEMO", "demo-secret-3"),
}
PASSWORDS = [password for _, password in ACCOUNTS.values()]


def page_port(board):
    return int(board.seen("http")[0]["address"].rsplit(":", 1)[1])


def fetch(url, headers=None, wait=10):
    """(status, body bytes) of a GET, 401 included."""
    try:
        with urllib.request.urlopen(urllib.request.Request(url, headers=headers or {}), timeout=wait) as r:
            return r.status, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def refused(url, headers):
    """Whether the page closes the connection without an answer."""
    try:
        fetch(url, headers)
    except (ConnectionError, http.client.RemoteDisconnected, urllib.error.URLError):
        return True
    return False


def with_token_file(folder, token, board=GUARDED):
    """The board with its page behind a token, kept in `folder`."""
    token_file = os.path.join(folder, "page.token")
    with open(token_file, "w") as f:
        f.write(token + "\n")
    return board.replace('address = "127.0.0.1:0"\n', 'address = "127.0.0.1:0"\ntoken_file = %s\n'
                         % json.dumps(token_file), 1)


def event_stream_bytes(url, seconds):
    """What /events sends in that many seconds."""
    got = b""
    with urllib.request.urlopen(url, timeout=seconds + 5) as r:
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            got += r.read1(65536)
    return got


def row(channel):
    return "document.querySelector('tr[data-channel=\"%d\"]')" % channel


def since_text(clock):
    t = time.gmtime(clock)
    return time.strftime("%m/%d/%y %H:%M:%S", t)


class LiveStatusPage(unittest.TestCase):
    def test_a_guarded_evening_on_the_page(self):
        with Board(ACCOUNTS, GUARDED) as b, HeadlessPage(width=1200, height=760) as page:
            port = page_port(b)
            base = "http://127.0.0.1:%d" % port
            page.load("http://localhost:%d/" % port)     # the harness's browser resolves localhost only
            self.assertIsNotNone(page.until("document.querySelectorAll('#lines tr').length === 4", 10))

            staff = b.log_on("STAFF", "staff-secret-1")
            markup = b.log_on(MARKUP, "markup-secret-2")
            demo = b.log_on("DEMO1", "demo-secret-3")
            # The prompt can come before the host's transcript line is read: wait for each.
            on = {user: b.awaited("logon", wait=10, user=user)[0]["channel"] for user in ACCOUNTS}
            self.assertEqual(sorted(on.values()), [1, 2, 3], on)

            # Each caller on his line, the markup as text.
            for user, channel in on.items():
                self.assertIsNotNone(page.until(row(channel) + ".querySelector('td.user').textContent === %s"
                                              % json.dumps(user), 5), user)
            self.assertEqual(page.evaluate("document.querySelectorAll('#lines i').length"), 0)
            self.assertEqual(page.evaluate(row(on["DEMO1"]) + ".querySelector('td.category').textContent"), "DEMO")

            # Three busy guarded lines against a threshold of two: the bar is past
            # the meter's good region (red), not full and green.
            self.assertIsNotNone(page.until("document.getElementById('busy').textContent === '3 / 2'", 5))
            meter = page.evaluate("(m => [m.value, m.max, m.low, m.high, m.optimum])(document.getElementById('busy-meter'))")
            value, top, low, high, optimum = meter
            self.assertTrue(value == 3 and top >= value and optimum < low <= high < value, meter)
            # The last events wrap within their panel rather than scroll sideways.
            self.assertEqual(page.evaluate("getComputedStyle(document.querySelector('#recent li')).whiteSpace"),
                             "pre-wrap")

            # The JSON agrees with `who`, line for line.
            staff.sendline("who")
            staff.expect(b"> ")
            who = {}
            for line in staff.before.decode().splitlines():
                words = line.split()
                if len(words) == 7 and words[0] == "Line":   # Line N USER on since DATE TIME
                    who[int(words[1])] = (words[2], words[5] + " " + words[6])
            status, body = fetch(base + "/status.json")
            self.assertEqual(status, 200)
            s = json.loads(body)
            shown = {l["channel"]: (l["user"], since_text(s["now"]["clock"] - l["online_seconds"]))
                     for l in s["lines"] if l["status"] == "on-line"}
            self.assertEqual(shown, who)
            self.assertEqual(set(who), set(on.values()))

            # The warning: on the page within seconds of the transcript.
            b.expect(lambda e: e["event"] == "output" and e["user"] == "DEMO1"
                     and any(m["n"] == 35 for m in e["messages"]), wait=30)
            took = page.until(row(on["DEMO1"]) + ".classList.contains('warned')", 5)
            self.assertIsNotNone(took, "the warning never showed")
            self.assertLess(took, 2.0)
            if os.environ.get("STATUS_PAGE_SHOT"):
                page.screenshot(os.environ["STATUS_PAGE_SHOT"])

            # The bump: the line free, the caller delayed, the day's counts.
            b.expect(event_is("hangup", user="DEMO1"), wait=30)
            self.assertIsNotNone(page.until(row(on["DEMO1"]) + ".querySelector('td.status').textContent"
                                          " === 'free'", 3))
            self.assertIsNotNone(page.until("document.getElementById('delayed').textContent.includes('DEMO1')", 3))
            # Each poll in the warning period warns again, as the module counts it.
            warnings = len([e for e in b.events if e["event"] == "output" and any(m["n"] == 35 for m in e["messages"])])
            self.assertGreaterEqual(warnings, 1)
            self.assertIsNotNone(page.until("document.getElementById('warnings').textContent === '%d'" % warnings, 3))
            self.assertEqual(page.evaluate("document.getElementById('bumps').textContent"), "1")
            self.assertEqual(page.evaluate("document.getElementById('logons').textContent"), "3")

            # Nothing the page server sends holds a password or a hash.
            sent = fetch(base + "/")[1] + fetch(base + "/status.json")[1] + event_stream_bytes(base + "/events", 1.5)
            sent += page.evaluate("document.documentElement.outerHTML").encode()
            for secret in PASSWORDS + ["$argon2"]:
                self.assertNotIn(secret.encode(), sent)
            self.assertEqual(page.console_errors, [])
            self.assertTrue(all(u.startswith("http://localhost:%d/" % port) for u in page.requests), page.requests)
            for t in (staff, markup, demo):
                t.close(force=True)

    def test_off_loopback_without_a_token_file_it_does_not_start(self):
        with tempfile.TemporaryDirectory() as folder:
            board = os.path.join(folder, "board.toml")
            with open(board, "w") as f:
                f.write('channels = [1]\n[http]\naddress = "0.0.0.0:0"\n' + listen_table("1"))
            run = subprocess.run([WGSERVER, "serve", board, "--data", os.path.join(folder, "data"),
                                  "--modules", MODULES, "--json"], capture_output=True, timeout=30)
            self.assertEqual(run.returncode, 2)
            self.assertEqual(run.stdout, b"")      # no line, no page was opened
            lines = run.stderr.decode().splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertIn("0.0.0.0:0 is not a loopback address, so the page needs a token_file", lines[0])

    def test_with_a_token_file_every_path_wants_the_token(self):
        token = "tok-" + "7f3a9c21e8b54d06" * 2
        with tempfile.TemporaryDirectory() as folder:
            # The board's own folder holds the token file; Board writes the board into a folder of its own.
            board = with_token_file(folder, token)
            with Board({"STAFF": ("EXEMPT", "staff-secret-1")}, board) as b, HeadlessPage() as page:
                port = page_port(b)
                for path in ("/", "/status.json", "/events"):
                    url = "http://127.0.0.1:%d%s" % (port, path)
                    status, body = fetch(url)
                    self.assertEqual(status, 401, path)
                    self.assertNotIn(token.encode(), body)
                    self.assertEqual(fetch(url + "?token=" + token[:-1] + "x")[0], 401, path)
                self.assertEqual(fetch("http://127.0.0.1:%d/status.json" % port,
                                       {"Authorization": "Bearer " + token})[0], 200)
                staff = b.log_on("STAFF", "staff-secret-1")
                page.load("http://localhost:%d/?token=%s" % (port, token))
                self.assertIsNotNone(page.until("[...document.querySelectorAll('#lines td.user')]"
                                              ".some(c => c.textContent === 'STAFF')", 10))
                self.assertIsNotNone(page.until("document.getElementById('link').textContent === 'live'", 5))
                self.assertEqual(page.console_errors, [])
                staff.close(force=True)

    def test_wrong_tokens_penalise_the_address_on_the_page_and_on_the_lines(self):
        token = "tok-" + "0c4e8a2f6b1d9357" * 2
        with tempfile.TemporaryDirectory() as folder:
            board = with_token_file(folder, token) + "\n[limits]\npenalty_failures = 3\nexempt_addresses = []\n"
            with Board({"STAFF": ("EXEMPT", "staff-secret-1")}, board) as b:
                url = "http://127.0.0.1:%d/status.json" % page_port(b)
                good = {"Authorization": "Bearer " + token}
                self.assertEqual(fetch(url, good)[0], 200)
                for wrong in ({}, {"Authorization": "Bearer nope"}, {"Authorization": "Bearer " + token + "x"}):
                    self.assertEqual(fetch(url, wrong)[0], 401)
                audit = b.expect(lambda e: e["event"] == "audit" and e["title"] == "wgserver penalised an address")
                self.assertTrue(audit["detail"].startswith("127.0.0.1: 3 failed log-ons"), audit)
                # Refused from then on, the right token too, on the page and on every line.
                self.assertTrue(refused(url, good))
                call = b.raw()
                self.assertIn(b"Too many failed log-ons from your address.", read_until(call, b"later."))
                call.close()
                self.assertEqual(len(b.seen("audit", title="wgserver penalised an address")), 1)


if __name__ == "__main__":
    unittest.main()
