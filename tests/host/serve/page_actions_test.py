#!/usr/bin/env python3
"""The sysop's actions on the status page against a live board with a real
telnet caller: only a POST with the page's token, from the page's own
origin and with its CSRF token acts; every refusal changes nothing; a good
one is the console's action, audited as asked by "the page"."""
import http.client
import json
import os
import re
import tempfile

import pexpect

from console_test import audit_lines, ok, sysop_events
from guarded_board_test import ACCOUNTS as GUARDED_ACCOUNTS, BOARD as GUARDED_BOARD
from live_board import Board, event_is, listen_table

TOKEN = "page-token-0123456789abcdef"
ACCOUNTS = {"ANNA": ("MEMBER", "anna-pw"), "BERT": ("MEMBER", "bert-pw")}


def board_with(token_file):
    page = '[http]\naddress = "127.0.0.1:0"\n' + ("token_file = %s\n" % json.dumps(token_file) if token_file else "")
    return 'channels = ["1-4"]\nclock = "2024-06-14 19:00:00"\n' + page + listen_table('"1-4"')


def page_port(b):
    return int(b.seen("http")[0]["address"].rsplit(":", 1)[1])


def ask(port, method, path, body=None, headers=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        c.request(method, path, body=json.dumps(body) if body is not None else None, headers=headers or {})
        r = c.getresponse()
        return r.status, r.read().decode()
    finally:
        c.close()


def page_meta(port, name, token=TOKEN):
    status, html = ask(port, "GET", "/?token=" + token)
    assert status == 200, (status, html)
    found = re.search(r'<meta name="%s" content="([^"]*)">' % name, html)
    assert found, html[:400]
    return found.group(1)


def refusals_change_nothing(work):
    token_file = os.path.join(work, "page.token")
    with open(token_file, "w") as f:
        f.write(TOKEN + "\n")
    with Board(ACCOUNTS, board_with(token_file)) as b:
        anna = b.log_on("ANNA", "anna-pw")
        port = page_port(b)
        own = "http://127.0.0.1:%d" % port
        csrf = page_meta(port, "page-csrf")
        assert re.fullmatch(r"[0-9a-f]{64}", csrf), csrf
        assert page_meta(port, "page-actions") == "on"
        hangup = {"action": "hangup", "line": 1, "csrf": csrf}
        bearer = {"Authorization": "Bearer " + TOKEN, "Content-Type": "application/json"}
        cases = [
            # (what, method, path, body, headers, status, said)
            ("another site's page", "POST", "/action", hangup, dict(bearer, Origin="http://evil.example"), 403,
             "own address"),
            ("another site's referrer", "POST", "/action", hangup,
             dict(bearer, Referer="http://evil.example/?%s" % own), 403, "own address"),
            ("no origin at all", "POST", "/action", hangup, bearer, 403, "own address"),
            ("no token", "POST", "/action", hangup, {"Origin": own}, 401, "token"),
            ("a wrong token", "POST", "/action", hangup,
             {"Origin": own, "Authorization": "Bearer " + TOKEN[:-1] + "X"}, 401, "token"),
            ("no CSRF token", "POST", "/action", {"action": "hangup", "line": 1}, dict(bearer, Origin=own), 403,
             "CSRF"),
            ("a wrong CSRF token", "POST", "/action", dict(hangup, csrf=csrf[:-1] + ("0" if csrf[-1] != "0" else "1")),
             dict(bearer, Origin=own), 403, "CSRF"),
            ("not JSON", "POST", "/action", None, dict(bearer, Origin=own), 403, "CSRF"),
            ("no such action", "POST", "/action", {"action": "reload", "csrf": csrf}, dict(bearer, Origin=own), 400,
             "expected an action"),
            ("a GET of the action", "GET", "/action?action=hangup&line=1&csrf=%s&token=%s" % (csrf, TOKEN),
             None, {"Origin": own}, 405, "POST only"),
        ]
        for what, method, path, body, headers, status, said in cases:
            got = ask(port, method, path, body, headers)
            assert got[0] == status and said in got[1], (what, got)
        assert not b.seen("sysop") and not b.seen("lost"), b.so_far()
        assert not any("sysop" in l for l in audit_lines(b)), audit_lines(b)
        assert ok(b, "who").splitlines()[1].split()[1:3] == ["on-line", "ANNA"]

        # The good ones: the same action code as the console's, the texts escaped as the console's.
        bert = b.log_on("BERT", "bert-pw")
        b.expect(event_is("logon", user="BERT", channel=2))
        got = ask(port, "POST", "/action", {"action": "send", "line": "2", "text": "tea\x07 is ready", "csrf": csrf},
                  dict(bearer, Origin=own))
        assert got == (200, "line 2: sent to BERT\n"), got
        bert.expect(rb"From the sysop: tea<BEL> is ready\r\n> ")
        got = ask(port, "POST", "/action", {"action": "broadcast", "text": "down at ten", "csrf": csrf},
                  dict(bearer, Referer=own + "/?token=x"))
        assert got == (200, "sent to 2 callers on-line\n"), got
        for t in (anna, bert):
            t.expect(b"From the sysop: down at ten\r\n> ")
        got = ask(port, "POST", "/action", {"action": "hangup", "line": 1, "text": "Closing.", "csrf": csrf},
                  dict(bearer, Origin=own))
        assert got == (200, "line 1: hung up ANNA\n"), got
        anna.expect(b"Closing.\r\n")
        anna.expect(pexpect.EOF)
        lost = b.expect(event_is("lost", channel=1))
        assert lost["why"] == "sysop" and lost["user"] == "ANNA", lost
        assert ok(b, "who").splitlines()[1].split()[1] == "free"
        assert all(e["by"] == "the page" for e in b.seen("sysop")), b.seen("sysop")
        assert sysop_events(b, "hangup")[0]["user"] == "ANNA"
        assert any(l.endswith("\twgserver sysop hangup\tChannel 1, User-ID: ANNA, by the page: Closing.")
                   for l in audit_lines(b)), audit_lines(b)
        # A refused action says why and changes nothing.
        got = ask(port, "POST", "/action", {"action": "hangup", "line": 3, "csrf": csrf}, dict(bearer, Origin=own))
        assert got[0] == 400 and "line 3 has no caller" in got[1], got
        assert len(b.seen("sysop")) == 3, b.seen("sysop")
        bert.sendline("time")
        bert.expect(b"> ")


def lift_from_the_page(work):
    token_file = os.path.join(work, "page.token")
    board = GUARDED_BOARD + '\n[http]\naddress = "127.0.0.1:0"\ntoken_file = %s\n' % json.dumps(token_file)
    with Board(GUARDED_ACCOUNTS, board) as b:
        staff = b.log_on("STAFF", "staff-pw")
        demo = b.log_on("DEMO1", "demo-pw")
        demo.expect(pexpect.EOF)
        b.expect(event_is("hangup", user="DEMO1"))
        port = page_port(b)
        got = ask(port, "POST", "/action", {"action": "lift", "user": "DEMO1", "csrf": page_meta(port, "page-csrf")},
                  {"Authorization": "Bearer " + TOKEN, "Origin": "http://127.0.0.1:%d" % port})
        assert got[0] == 200 and got[1].startswith("DEMO1: delay lifted (bumped 06/14/24 "), got
        entry = [l for l in audit_lines(b) if "\twgserver delay lifted\t" in l]
        assert len(entry) == 1 and entry[0].endswith(", by the page"), entry
        back = b.log_on("DEMO1", "demo-pw")   # at once: no refusal
        b.awaited("logon", user="DEMO1", count=2)
        assert not b.seen("refused", user="DEMO1")
        back.sendline("bye")
        back.expect(pexpect.EOF)
        staff.sendline("bye")
        staff.expect(pexpect.EOF)


def without_a_token_file_the_page_is_read_only():
    with Board(ACCOUNTS, board_with(None)) as b:
        anna = b.log_on("ANNA", "anna-pw")
        port = page_port(b)
        own = "http://127.0.0.1:%d" % port
        assert page_meta(port, "page-actions", token="") == "off"
        csrf = page_meta(port, "page-csrf", token="")
        got = ask(port, "POST", "/action", {"action": "hangup", "line": 1, "csrf": csrf},
                  {"Origin": own, "Content-Type": "application/json"})
        assert got[0] == 403 and "read-only" in got[1], got
        assert not b.seen("sysop") and not b.seen("lost"), b.so_far()
        anna.sendline("time")
        anna.expect(b"> ")


def main():
    with tempfile.TemporaryDirectory() as work:
        refusals_change_nothing(work)
        lift_from_the_page(work)
    without_a_token_file_the_page_is_read_only()
    print("page actions: ok")


if __name__ == "__main__":
    main()
