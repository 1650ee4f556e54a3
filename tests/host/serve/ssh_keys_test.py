#!/usr/bin/env python3
"""SSH log-on by public key and by keyboard-interactive, with OpenSSH's own
client and keys made by ssh-keygen: `wgserver account ssh-key` adds, lists
and removes an account's keys and refuses what is no key of ours; a key
added while the board runs logs its account on at the next call; a key the
account does not hold, another account's key and any key of an unknown
user-ID are refused alike and counted; a key only asked about is not;
a locked account cannot log on by key; keyboard-interactive asks
"Password: " and counts a wrong one. `wgserver ssh-fingerprint BOARD`
prints the host keys the board file names, as a client sees them."""
import os
import shutil
import subprocess
import tempfile

import pexpect

from live_board import WGSERVER, Board, event_is, listen_table

SECRET = "Tr0ub4dor&3"
WRONG = "n0t-the-0ne"

BOARD = """channels = ["1-4"]
""" + listen_table('"1-4"', "ssh")

ACCOUNTS = {"ANNA": ("MEMBER", SECRET), "BERT": ("MEMBER", "bert-pw"), "CARL": ("MEMBER", None)}


def account(b, *words):
    return subprocess.run([WGSERVER, "account", *words, "--data", b.data], capture_output=True, text=True,
                          timeout=30, stdin=subprocess.DEVNULL)


def make_key(folder, name, kind, comment=""):
    path = os.path.join(folder, name)
    subprocess.run(["ssh-keygen", "-q", "-t", kind, "-N", "", "-C", comment, "-f", path], check=True, timeout=60,
                   stdin=subprocess.DEVNULL)
    return path


def keygen_print(pub):
    """The fingerprint `ssh-keygen -lf` prints: "BITS SHA256:... COMMENT (TYPE)"."""
    return subprocess.run(["ssh-keygen", "-lf", pub], capture_output=True, text=True, check=True,
                          timeout=30).stdout.split()[1]


def write(b, name, text):
    path = os.path.join(b.dir, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def editor_adds_lists_and_removes(b, keys):
    for uid, names in (("ANNA", ["anna_ed25519", "anna_rsa"]), ("BERT", ["bert_ecdsa"])):
        for name in names:
            done = account(b, "ssh-key", "add", uid, keys[name] + ".pub")
            assert (done.returncode, done.stdout, done.stderr) == (0, "", ""), done
    listed = account(b, "ssh-key", "list", "ANNA")
    assert listed.returncode == 0, listed
    assert listed.stdout.splitlines() == [
        "ssh-ed25519 %s anna@home" % keygen_print(keys["anna_ed25519"] + ".pub"),
        "ssh-rsa %s anna's other key" % keygen_print(keys["anna_rsa"] + ".pub")], listed.stdout
    # Removed, then added again: it comes last.
    rsa = keygen_print(keys["anna_rsa"] + ".pub")
    assert account(b, "ssh-key", "remove", "ANNA", rsa).returncode == 0
    assert rsa not in account(b, "ssh-key", "list", "ANNA").stdout
    assert account(b, "ssh-key", "add", "ANNA", keys["anna_rsa"] + ".pub").returncode == 0
    assert "ssh keys: 2\n" in account(b, "show", "ANNA").stdout


def editor_refusals_change_nothing(b, keys):
    ed25519 = open(keys["anna_ed25519"] + ".pub").read()
    blob = open(keys["stray_rsa"] + ".pub").read().split()[1]
    dsa = "ssh-dss AAAAB3NzaC1kc3MAAACBAPzL8hqn2oQfhsBQV0uNx1Ro4ZHdxFsK3J5wn+ZP0Dmm dsa@old\n"
    cases = [
        ("a private key", ["add", "ANNA", keys["stray_rsa"]], "found a private key"),
        ("garbage", ["add", "ANNA", write(b, "garbage.pub", "hello there\n")], 'found "hello"'),
        ("a DSA key", ["add", "ANNA", write(b, "dsa.pub", dsa)], 'type "ssh-dss"'),
        ("key options", ["add", "ANNA", write(b, "options.pub", 'from="10.0.0.1" ' + ed25519)], "takes no options"),
        ("another type's key", ["add", "ANNA", write(b, "mixed.pub", "ssh-ed25519 %s x\n" % blob)],
         "expected the key in base64 after ssh-ed25519"),
        ("no key at all", ["add", "ANNA", write(b, "empty.pub", "# nothing\n\n")], "found none"),
        ("a good key before a bad one", ["add", "CARL", write(b, "half.pub", ed25519 + "nonsense\n")], "line 2:"),
        ("no such file", ["add", "ANNA", os.path.join(b.dir, "missing.pub")], "cannot read"),
        ("a key it holds", ["add", "ANNA", keys["anna_ed25519"] + ".pub"], "which it holds already"),
        ("an unknown user-ID", ["add", "NOBODY", keys["stray_rsa"] + ".pub"], 'found "NOBODY"'),
        ("an unknown fingerprint", ["remove", "ANNA", "SHA256:nothing"], 'found "SHA256:nothing"'),
        ("a fingerprint of another account's key", ["remove", "ANNA", keygen_print(keys["bert_ecdsa"] + ".pub")],
         "expected the fingerprint of a key"),
        ("the list of an unknown user-ID", ["list", "NOBODY"], 'found "NOBODY"'),
    ]
    before = {uid: account(b, "ssh-key", "list", uid).stdout for uid in ACCOUNTS}
    for what, words, told in cases:
        done = account(b, "ssh-key", *words)
        assert done.returncode == 2 and done.stdout == "", (what, done)
        assert done.stderr.count("\n") == 1 and told in done.stderr, (what, done.stderr)
        assert done.stderr.startswith("account ssh-key %s: " % words[0]), (what, done.stderr)
    assert {uid: account(b, "ssh-key", "list", uid).stdout for uid in ACCOUNTS} == before


def failures(b):
    return [e["user"] for e in b.events if e["event"] == "badlogon"]


def key_log_on(b, keys):
    c = b.ssh("ANNA", b.port, methods="publickey", key=keys["anna_ed25519"])
    c.expect(b"> ")
    b.expect(event_is("logon", user="ANNA"))
    c.sendline("bye")
    c.expect(b"Goodbye.")
    c.expect(pexpect.EOF)
    c.close()
    assert c.exitstatus == 0, c.before
    # His client asked about the key before it signed: no failure.
    assert failures(b) == [], failures(b)


def refused_keys_are_counted(b, keys):
    tries = [("ANNA", "stray_rsa"), ("ANNA", "bert_ecdsa"), ("NOBODY", "anna_ed25519"), ("CARL", "anna_ed25519")]
    for counted, (uid, name) in enumerate(tries, 1):
        c = b.ssh(uid, b.port, methods="publickey", key=keys[name])
        c.expect(b"Permission denied \\(publickey")
        c.expect(pexpect.EOF)
        c.close()
        assert c.exitstatus == 255, (uid, name, c.exitstatus)
        b.awaited("badlogon", count=counted)
    assert failures(b) == ["ANNA", "ANNA", "NOBODY", "CARL"], failures(b)
    assert not b.seen("logon", user="NOBODY") and not b.seen("logon", user="CARL")


def key_changes_count_while_running(b, keys):
    # CARL has no password: a key is all he logs on with.
    assert account(b, "ssh-key", "add", "CARL", keys["stray_rsa"] + ".pub").returncode == 0
    c = b.ssh("CARL", b.port, methods="publickey", key=keys["stray_rsa"])
    c.expect(b"> ")
    b.expect(event_is("logon", user="CARL"))
    c.sendline("bye")
    c.expect(pexpect.EOF)
    c.close()
    assert account(b, "ssh-key", "remove", "CARL", keygen_print(keys["stray_rsa"] + ".pub")).returncode == 0
    c = b.ssh("CARL", b.port, methods="publickey", key=keys["stray_rsa"])
    c.expect(b"Permission denied \\(publickey")
    c.expect(pexpect.EOF)
    c.close()
    b.awaited("badlogon", user="CARL", count=2)


def locked_account_cannot_log_on_by_key(b, keys):
    c = b.ssh("BERT", b.port, methods="publickey", key=keys["bert_ecdsa"])
    c.expect(b"> ")
    b.expect(event_is("logon", user="BERT"))
    c.sendline("bye")
    c.expect(pexpect.EOF)
    c.close()
    ctl = subprocess.run([WGSERVER, "ctl", "--data", b.data, "lock", "BERT"], capture_output=True, text=True,
                         timeout=30, stdin=subprocess.DEVNULL)
    assert ctl.returncode == 0, ctl
    c = b.ssh("BERT", b.port, methods="publickey", key=keys["bert_ecdsa"])
    c.expect(b"Permission denied \\(publickey")
    c.expect(pexpect.EOF)
    c.close()
    b.awaited("badlogon", user="BERT")
    assert len(b.seen("logon", user="BERT")) == 1


def keyboard_interactive(b):
    c = b.ssh("ANNA", b.port, methods="keyboard-interactive")
    c.expect(b"Password: ")
    c.sendline(WRONG)
    c.expect(b"Password: ")
    before = len(b.awaited("badlogon", user="ANNA", count=3))
    c.sendline(SECRET)
    c.expect(b"> ")
    b.expect(event_is("logon", user="ANNA"))
    c.sendline("bye")
    c.expect(pexpect.EOF)
    c.close()
    assert len(b.seen("badlogon", user="ANNA")) == before == 3
    # An unknown user-ID is asked and answered as a known one is.
    c = b.ssh("NOBODY", b.port, methods="keyboard-interactive")
    for _ in range(3):
        c.expect(b"Password: ")
        c.sendline(WRONG)
    c.expect(pexpect.EOF)
    c.close()
    assert c.exitstatus == 255, c.exitstatus
    b.expect(event_is("lost", why="failures"))
    b.awaited("badlogon", user="NOBODY", count=4)


def named_host_keys_are_printed(folder):
    keys = [make_key(folder, "named_" + kind, kind) for kind in ("ed25519", "ecdsa")]
    # host_keys is a top-level key: it goes before the first table.
    board = "host_keys = [%s]\n" % ", ".join('"%s"' % k for k in keys) + BOARD
    with Board(ACCOUNTS, board) as b:
        board_file = os.path.join(b.dir, "board.toml")
        printed = subprocess.run([WGSERVER, "ssh-fingerprint", "--data", b.data, board_file], capture_output=True,
                                 text=True, timeout=30, stdin=subprocess.DEVNULL)
        assert printed.returncode == 0, printed
        seen = subprocess.run(["ssh-keygen", "-lf", b.known_hosts(b.port)], capture_output=True, text=True,
                              check=True, timeout=30).stdout
        assert sorted(l.split()[1] for l in printed.stdout.splitlines()) == sorted(
            l.split()[1] for l in seen.splitlines()), (printed.stdout, seen)
        assert [l.split()[2] for l in printed.stdout.splitlines()] == keys, printed.stdout
        # The board made no keys of its own, so the data directory alone has none to print.
        alone = subprocess.run([WGSERVER, "ssh-fingerprint", "--data", b.data], capture_output=True, text=True,
                               timeout=30, stdin=subprocess.DEVNULL)
        assert alone.returncode == 2 and "no SSH host keys here" in alone.stderr, alone


# Loopback is not exempt here, so that this machine's calls can be penalised.
PENALTY_BOARD = """channels = ["1-4"]

[limits]
penalty_failures = 2
penalty_window = 60
penalty_seconds = 60
exempt_addresses = []
""" + listen_table('"1-4"', "ssh")


def refused_keys_start_a_penalty(folder):
    with Board(ACCOUNTS, PENALTY_BOARD) as b:
        right, wrong = make_key(folder, "right", "ed25519"), make_key(folder, "wrong", "ed25519")
        assert account(b, "ssh-key", "add", "ANNA", right + ".pub").returncode == 0
        for _ in range(2):
            c = b.ssh("ANNA", b.port, methods="publickey", key=wrong)
            c.expect(b"Permission denied \\(publickey")
            c.expect(pexpect.EOF)
            c.close()
        started = b.awaited("audit", title="wgserver penalised an address")
        assert started[0]["detail"].startswith("127.0.0.1: 2 failed log-ons"), started
        # Even the right key: the address may not call.
        late = b.ssh("ANNA", b.port, methods="publickey", key=right)
        late.expect(pexpect.EOF)
        late.close()
        assert late.exitstatus == 255, late.before
        assert not b.seen("logon"), b.seen("logon")


def main():
    with Board(ACCOUNTS, BOARD) as b:
        keys = {name: make_key(b.dir, name, kind, comment) for name, kind, comment in (
            ("anna_ed25519", "ed25519", "anna@home"), ("anna_rsa", "rsa", "anna's other key"),
            ("bert_ecdsa", "ecdsa", "bert@work"), ("stray_rsa", "rsa", "stray"))}
        editor_adds_lists_and_removes(b, keys)
        editor_refusals_change_nothing(b, keys)
        key_log_on(b, keys)
        refused_keys_are_counted(b, keys)
        key_changes_count_while_running(b, keys)
        locked_account_cannot_log_on_by_key(b, keys)
        keyboard_interactive(b)
    folder = tempfile.mkdtemp(prefix="wgs-host-keys-")
    try:
        named_host_keys_are_printed(folder)
        refused_keys_start_a_penalty(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
