#!/usr/bin/env python3
"""The status page's actions clicked in headless Chromium on a live board
with real telnet callers: each asks in a dialog of the page and is taken
only when confirmed; the caller is told, the line freed, the delay gone,
the audit entry written, and the board's answer shown as text. A POST from
another origin, or without the token, is refused and changes nothing; a
board without a token file shows a read-only page with no buttons.

Every wait is bounded; the browser and the callers reach only loopback.
STATUS_PAGE_ACTIONS_SHOT=PATH takes the picture of docs/live.md there."""
import http.server
import json
import os
import tempfile
import threading
import time
import unittest

import pexpect

from console_test import audit_lines
from headless_page import HeadlessPage
from live_board import Board, event_is, listen_table
from page_actions_test import page_port

TOKEN = "page-token-" + "5e1f0a7c93b2d648" * 2

# Lines 1..3 guarded with a reserve of 1, so two busy guarded lines start a
# search; polls every 20 board seconds and a 10-second warning at 20 board
# seconds a wall second bump DEMO1 within seconds, and his two-hour delay
# lasts six wall minutes, longer than the test. Lines 4..6 are not guarded.
BOARD = """channels = ["1-6"]
clock = "2024-06-14 19:00:00"
rate = 20

[options]
15 = 1
16 = 20
17 = 1
18 = 3
19 = 10
23 = 7200
""" + listen_table('"1-3"') + listen_table('"4-6"')

MARKUP = "M<i>x</i>&amp;"
ACCOUNTS = {
    "STAFF": ("EXEMPT,WATCHER", "staff-pw"),
    "DEMO1": ("DEMO", "demo-pw"),
    "ANNA": ("MEMBER", "anna-pw"),
    MARKUP: ("MEMBER", "markup-pw"),
    "CARL": ("MEMBER", "carl-pw"),
}


def with_page(board, token_file=None):
    return board + '\n[http]\naddress = "127.0.0.1:0"\n' + (
        "token_file = %s\n" % json.dumps(token_file) if token_file else "")


def row(channel):
    return 'tr[data-channel="%d"]' % channel


def js(text):
    return json.dumps(text)


class ElsewherePage(http.server.BaseHTTPRequestHandler):
    """Another site's page, on another port of this machine."""

    def do_GET(self):
        body = b"<!DOCTYPE html><title>elsewhere</title><p>another site"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


class StatusPageActions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        token_file = os.path.join(cls.folder.name, "page.token")
        with open(token_file, "w") as f:
            f.write(TOKEN + "\n")
        cls.board = Board(ACCOUNTS, with_page(BOARD, token_file)).__enter__()
        cls.page = HeadlessPage(width=1200, height=820).__enter__()
        b = cls.board
        cls.callers = {"STAFF": b.log_on("STAFF", "staff-pw")}
        demo = b.log_on("DEMO1", "demo-pw")
        demo.expect(pexpect.EOF)
        b.expect(event_is("hangup", user="DEMO1"))
        for user in ("ANNA", MARKUP, "CARL"):
            cls.callers[user] = b.log_on(user, ACCOUNTS[user][1], port=b.ports[1])
        cls.line = {u: b.awaited("logon", user=u)[0]["channel"] for u in cls.callers}
        cls.port = page_port(b)
        # The harness's browser resolves localhost alone.
        cls.own = "http://localhost:%d" % cls.port
        cls.page.load(cls.own + "/?token=" + TOKEN)
        assert cls.page.until("document.querySelectorAll('%s td.actions button').length === 2" % row(cls.line[MARKUP]),
                              10) is not None, cls.page.evaluate("document.body.innerText")

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.board.__exit__(None, None, None)
        cls.folder.cleanup()

    def confirm_dialog(self, go):
        """The page's dialog, open with its confirming button named `go`; its title and text."""
        self.assertIsNotNone(self.page.until("document.getElementById('confirm').open", 5), "no dialog")
        self.assertEqual(self.page.evaluate("document.getElementById('confirm-go').textContent"), go)
        return self.page.evaluate("document.getElementById('confirm').innerText")

    def answered(self, expected):
        self.assertIsNotNone(self.page.until("document.getElementById('answer').textContent === %s" % js(expected),
                                             10), self.page.evaluate("document.getElementById('answer').textContent"))
        return self.page.evaluate("document.getElementById('answer').className")

    def sysop(self):
        return self.board.seen("sysop")

    def test_1_refused_posts_change_nothing(self):
        b, page = self.board, self.page
        csrf = page.evaluate("document.querySelector('meta[name=\"page-csrf\"]').content")
        hangup = json.dumps({"action": "hangup", "line": self.line["ANNA"], "csrf": csrf})
        # Another site's page that somehow knows both tokens still cannot act:
        # the browser names its origin, and the page answers 403.
        elsewhere = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ElsewherePage)
        threading.Thread(target=elsewhere.serve_forever, daemon=True).start()
        try:
            page.load("http://localhost:%d/" % elsewhere.server_address[1])
            url = "%s/action?token=%s" % (self.own, TOKEN)
            kind = page.evaluate("fetch(%s, {method: 'POST', mode: 'no-cors', body: %s}).then(r => r.type)"
                                 % (js(url), js(hangup)))
            self.assertEqual(kind, "opaque")
            end = time.monotonic() + 5
            while (url, 403) not in page.responses and time.monotonic() < end:
                page.evaluate("0")     # takes the browser's events that came meanwhile
            self.assertIn((url, 403), page.responses)
        finally:
            elsewhere.shutdown()
            elsewhere.server_close()
        page.load(self.own + "/?token=" + TOKEN)
        # The page's own origin, without the token.
        status = page.evaluate("fetch('/action', {method: 'POST', referrerPolicy: 'same-origin', body: %s})"
                               ".then(r => r.status)" % js(hangup))
        self.assertEqual(status, 401)
        # The browser logs both refusals, as it does every failed request.
        self.assertEqual([e for e in page.console_errors if "(Unauthorized)" not in e and "(Forbidden)" not in e], [])
        page.console_errors.clear()
        self.assertEqual(self.sysop(), [])
        self.assertFalse(b.seen("lost"), b.so_far())
        self.assertFalse([l for l in audit_lines(b) if "wgserver sysop" in l or "lifted" in l])
        self.assertIsNotNone(page.until("document.querySelectorAll('#delayed button.lift').length === 1", 5))
        self.assertEqual(page.evaluate("document.querySelector('%s td.user').textContent" % row(self.line["ANNA"])),
                         "ANNA")
        anna = self.callers["ANNA"]
        anna.sendline("time")
        anna.expect(b"> ")

    def test_2_a_cancelled_or_stale_dialog_does_nothing(self):
        page = self.page
        asked = len(self.sysop())
        page.click(row(self.line["ANNA"]) + " button.hangup")
        self.assertIn("ANNA on line %d" % self.line["ANNA"], self.confirm_dialog("Hang up"))
        page.click("#confirm-cancel")
        self.assertIsNotNone(page.until("!document.getElementById('confirm').open", 5))

        # A caller who leaves while the dialog is open: confirming it later
        # hangs up no one who may have his line by then.
        carl = self.callers.pop("CARL")
        page.click(row(self.line["CARL"]) + " button.hangup")
        self.confirm_dialog("Hang up")
        carl.sendline("bye")
        carl.expect(pexpect.EOF)
        self.board.awaited("logoff", user="CARL")
        self.assertIsNotNone(page.until("document.querySelector('%s td.status').textContent === 'free'"
                                        % row(self.line["CARL"]), 5))
        page.click("#confirm-go")
        self.assertEqual(self.answered("Nothing done: line %d has changed since you asked (now free)."
                                       % self.line["CARL"]), "refused")
        self.assertEqual(len(self.sysop()), asked)

    def test_3_each_action_clicked_and_confirmed(self):
        b, page = self.board, self.page
        anna, markup = self.callers["ANNA"], self.callers[MARKUP]
        on = self.line
        cases = [
            # (what, button, the dialog's button, what the dialog says, text typed, answer,
            #  {caller: what he is told}, audit detail)
            ("send", row(on["ANNA"]) + " button.send", "Send", "ANNA is told it", "tea <b>is</b> ready",
             "line %d: sent to ANNA" % on["ANNA"], {"ANNA": b"From the sysop: tea <b>is</b> ready\r\n> "},
             "Channel %d, User-ID: ANNA, by the page: tea <b>is</b> ready" % on["ANNA"]),
            ("send to markup", row(on[MARKUP]) + " button.send", "Send", MARKUP + " is told it", "hello",
             "line %d: sent to %s" % (on[MARKUP], MARKUP), {MARKUP: b"From the sysop: hello\r\n> "},
             "Channel %d, User-ID: %s, by the page: hello" % (on[MARKUP], MARKUP)),
            ("broadcast", "#broadcast button", "Broadcast", "\u201cdown at ten\u201d", None,
             "sent to 3 callers on-line",
             {u: b"From the sysop: down at ten\r\n> " for u in ("STAFF", "ANNA", MARKUP)},
             "by the page: down at ten"),
            ("hangup with a text", row(on["ANNA"]) + " button.hangup", "Hang up", "ANNA on line %d" % on["ANNA"],
             "Closing.",
             "line %d: hung up ANNA" % on["ANNA"], {"ANNA": b"Closing.\r\n"},
             "Channel %d, User-ID: ANNA, by the page: Closing." % on["ANNA"]),
            ("hangup with the board's goodbye", row(on[MARKUP]) + " button.hangup", "Hang up",
             "%s on line %d" % (MARKUP, on[MARKUP]), "",
             "line %d: hung up %s" % (on[MARKUP], MARKUP), {MARKUP: b"The sysop has ended your call. Goodbye.\r\n"},
             "Channel %d, User-ID: %s, by the page" % (on[MARKUP], MARKUP)),
        ]
        for what, open_it, go, says, typed, expected, told, detail in cases:
            with self.subTest(what):
                before = len(self.sysop())
                if what == "broadcast":
                    page.click("#broadcast-text")
                    page.type_text("down at ten")
                page.click(open_it)
                self.assertIn(says, self.confirm_dialog(go))
                self.assertEqual(page.evaluate("document.querySelectorAll('#confirm i').length"), 0)
                if typed:
                    page.click("#confirm-text")
                    page.type_text(typed)
                page.click("#confirm-go")
                self.assertEqual(self.answered(expected), "done")
                self.assertEqual(page.evaluate("document.querySelectorAll('#answer *').length"), 0)
                for user, text in told.items():
                    self.callers[user].expect_exact(text)
                event = b.awaited("sysop", count=before + 1)[before]
                self.assertEqual((event["command"], event["by"]), (what.split()[0], "the page"), event)
                title = "wgserver sysop " + what.split()[0]
                self.assertIn(title + "\t" + detail, [l.split("\t", 1)[1] for l in audit_lines(b)])
                if what == "send" and os.environ.get("STATUS_PAGE_ACTIONS_SHOT"):
                    page.screenshot(os.environ["STATUS_PAGE_ACTIONS_SHOT"])
        for user, t in ((u, self.callers[u]) for u in ("ANNA", MARKUP)):
            t.expect(pexpect.EOF)
            lost = b.expect(event_is("lost", user=user))
            self.assertEqual(lost["why"], "sysop", lost)
            self.assertIsNotNone(page.until("document.querySelector('%s td.status').textContent === 'free'"
                                            % row(on[user]), 5), user)
            self.assertEqual(page.evaluate("document.querySelectorAll('%s button').length" % row(on[user])), 0)

    def test_4_a_delay_lifted(self):
        b, page = self.board, self.page
        self.assertIn("DEMO1", page.evaluate("document.getElementById('delayed').textContent"))
        page.click("#delayed button.lift")
        self.assertIn("Lift the delay of DEMO1?", self.confirm_dialog("Lift"))
        page.click("#confirm-go")
        self.assertIsNotNone(page.until("document.getElementById('answer').textContent"
                                        ".startsWith('DEMO1: delay lifted (bumped 06/14/24 ')", 10),
                             page.evaluate("document.getElementById('answer').textContent"))
        self.assertIsNotNone(page.until("!document.getElementById('delayed').textContent.includes('DEMO1')", 5))
        entry = [l for l in audit_lines(b) if "\twgserver delay lifted\t" in l]
        self.assertTrue(len(entry) == 1 and entry[0].endswith(", by the page"), entry)
        refusals = len(b.seen("refused", user="DEMO1"))
        back = b.log_on("DEMO1", "demo-pw")
        b.awaited("logon", user="DEMO1", count=2)
        self.assertEqual(len(b.seen("refused", user="DEMO1")), refusals)
        back.close(force=True)
        self.assertEqual(page.console_errors, [])


class ReadOnlyPage(unittest.TestCase):
    def test_without_a_token_file_no_buttons_and_a_line_saying_why(self):
        with Board({"ANNA": ("MEMBER", "anna-pw")}, with_page(BOARD)) as b, HeadlessPage() as page:
            anna = b.log_on("ANNA", "anna-pw")
            page.load("http://localhost:%d/" % page_port(b))
            self.assertIsNotNone(page.until("document.querySelector('%s td.user')?.textContent === 'ANNA'"
                                            % row(1), 10))
            self.assertEqual(page.evaluate("document.querySelector('meta[name=\"page-actions\"]').content"), "off")
            visible = page.evaluate("[...document.querySelectorAll('button, input')]"
                                    ".filter(e => e.getClientRects().length).length")
            self.assertEqual(visible, 0)
            self.assertEqual(page.evaluate("document.querySelectorAll('td.actions').length"), 0)
            said = page.evaluate("document.getElementById('read-only').innerText")
            self.assertIn("Read-only", said)
            self.assertIn("token_file", said)
            self.assertEqual(page.console_errors, [])
            anna.close(force=True)


if __name__ == "__main__":
    unittest.main()
