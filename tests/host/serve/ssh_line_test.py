#!/usr/bin/env python3
"""Callers on an SSH line with OpenSSH's own client: the host keys are the
ones `wgserver ssh-fingerprint` prints, a password log-on reaches the same
prompt as a telnet caller, wrong passwords and unknown user-IDs are counted
alike until the caller is dropped, a guarded line warns and bumps an SSH
caller with the bell and refuses his call-back, exec and forwarding are
refused and audited, weak algorithms are not offered, and a dropped
connection frees the line."""
import os
import re
import stat
import subprocess

import pexpect

from live_board import WGSERVER, Board, closed_within, event_is, listen_table, read_until

SECRET = "Tr0ub4dor&3"
WRONG = "n0t-the-0ne"

# Guarded lines 1..3 with a reserve of 1, polled every 20 board seconds, a
# 10-second warning, 20 board seconds a wall second: as the telnet test.
BOARD = """channels = ["1-4"]
clock = "2024-06-14 19:00:00"
rate = 20

[options]
15 = 1
16 = 20
17 = 1
18 = 3
19 = 10
""" + listen_table('"1-3"', "ssh") + listen_table("4")

ACCOUNTS = {
    "ANNA": ("EXEMPT,WATCHER", SECRET),
    "DEMO1": ("DEMO", "demo-pw"),
    "CARL": ("MEMBER", "carl-pw"),
}


def fingerprints_are_what_a_client_sees(b, port):
    printed = subprocess.run([WGSERVER, "ssh-fingerprint", "--data", b.data], capture_output=True, timeout=30,
                             check=True, stdin=subprocess.DEVNULL).stdout.decode().splitlines()
    seen = subprocess.run(["ssh-keygen", "-lf", b.known_hosts(port)], capture_output=True, timeout=30,
                          check=True).stdout.decode().splitlines()
    # "256 SHA256:... COMMENT (ED25519)": the comment is where the key is
    def bits_print_kind(line):
        words = line.split()
        return words[0], words[1], words[-1]
    assert sorted(map(bits_print_kind, printed)) == sorted(map(bits_print_kind, seen)), (printed, seen)
    assert {w.split()[-1] for w in printed} == {"(ED25519)", "(ECDSA)"}, printed
    for name in ("ssh_host_ed25519_key", "ssh_host_ecdsa_key"):
        mode = stat.S_IMODE(os.stat(os.path.join(b.data, name)).st_mode)
        assert mode == 0o600, (name, oct(mode))


def log_on_prompt_and_bye(b, port):
    anna = b.ssh_log_on("ANNA", SECRET, port)
    on = b.expect(event_is("logon", user="ANNA"))
    assert on["channel"] == 1, on
    anna.sendline("who")
    anna.expect(rb"Line +1  ANNA +on since 06/14/24 19:\d\d:\d\d\r\n> ")
    anna.sendline("help")
    anna.expect(rb"who .*\r\ntime .*\r\nhelp .*\r\nbye .*\r\n> ")
    return anna


def failures_count_alike(b, port):
    c = b.ssh("ANNA", port)
    for password in (WRONG, WRONG):
        c.expect(b"password: ")
        c.sendline(password)
        c.expect(b"Permission denied, please try again.")
    c.expect(b"password: ")
    c.sendline(WRONG)
    c.expect(pexpect.EOF)
    c.close()
    assert c.exitstatus == 255, c.exitstatus
    lost = b.expect(event_is("lost", why="failures"))
    assert lost["user"] == "", lost

    # An unknown user-ID hears what a wrong password hears.
    c = b.ssh("NOBODY", port)
    c.expect(b"password: ")
    c.sendline(WRONG)
    c.expect(b"Permission denied, please try again.")
    c.close(force=True)
    bad = [e["user"] for e in b.events if e["event"] == "badlogon"]
    assert bad == ["ANNA", "ANNA", "ANNA", "NOBODY"], bad


def bumped_over_ssh_and_call_back_refused(b, port, anna):
    demo = b.ssh_log_on("DEMO1", "demo-pw", port)
    b.expect(event_is("logon", user="DEMO1", channel=2))
    demo.expect(b"\x07All lines are busy: you will be disconnected in 10 seconds")
    demo.expect(b"You are disconnected to free a line. Please do not call again before 06/14/24 ")
    demo.expect(pexpect.EOF)
    anna.expect(b"Quellan has disconnected DEMO1 to free a line.\r\n")
    b.expect(event_is("hangup", user="DEMO1", channel=2))

    again = b.ssh("DEMO1", port)
    again.expect(b"password: ")
    again.sendline("demo-pw")
    again.expect(b"You were disconnected recently to free a line. Please call again after 06/14/24 ")
    again.expect(pexpect.EOF)
    b.expect(event_is("refused", user="DEMO1", by="vector"))


def refusals_are_audited(b, port):
    # A command instead of the board.
    c = b.ssh("CARL", port, command=["who"])
    c.expect(b"password: ")
    c.sendline("carl-pw")
    c.expect(b"exec request failed")
    c.expect(pexpect.EOF)
    c.close()
    # Remote forwarding, which the client asks for at once.
    c = b.ssh("CARL", port, "-N", "-o", "ExitOnForwardFailure=yes", "-R", "127.0.0.1:0:127.0.0.1:9")
    c.expect(b"password: ")
    c.sendline("carl-pw")
    c.expect(b"forwarding failed")
    c.close(force=True)
    refused = [e["detail"] for e in b.events if e["event"] == "audit" and e["title"] == "wgserver SSH request refused"]
    assert any("User-ID: CARL" in d and d.endswith("asked for exec") for d in refused), refused
    assert any(d.endswith("asked for remote port forwarding") for d in refused), refused


def weak_algorithms_are_not_offered(b, port):
    weak = [["Ciphers=aes128-cbc"], ["Ciphers=aes256-cbc"], ["KexAlgorithms=diffie-hellman-group14-sha1"],
            ["KexAlgorithms=diffie-hellman-group1-sha1"], ["HostKeyAlgorithms=ssh-rsa"],
            ["Ciphers=aes128-ctr", "MACs=hmac-md5"]]
    for options in weak + [["Ciphers=aes128-ctr", "MACs=hmac-sha2-256"]]:
        c = b.ssh("ANNA", port, *[w for o in options for w in ("-o", o)])
        offered = options not in weak
        c.expect(b"password: " if offered else pexpect.EOF)
        c.close(force=True)
        if not offered:
            assert c.exitstatus == 255 and b"no matching" in c.before, (options, c.before)


def dropped_connection_frees_the_line(b, port):
    c = b.ssh_log_on("ANNA", SECRET, port)
    on = b.expect(event_is("logon", user="ANNA"))
    c.close(force=True)
    lost = b.expect(event_is("lost", why="closed", channel=on["channel"]))
    assert lost["user"] == "ANNA", lost


# Loopback is not exempt here, so that this machine's calls can be penalised.
PENALTY_BOARD = """channels = ["1-4"]

[limits]
failures = 5
penalty_failures = 2
penalty_window = 60
penalty_seconds = 60
exempt_addresses = []
""" + listen_table('"1-2"', "ssh") + listen_table('"3-4"')


def guessing_ssh_caller_is_penalised_on_every_line(b):
    ssh_port, telnet_port = b.ports
    c = b.ssh("ANNA", ssh_port)
    # The second failure starts the penalty; the try after it is not checked.
    for _ in range(3):
        c.expect(b"password: ")
        c.sendline(WRONG)
    c.expect(pexpect.EOF)
    c.close()
    assert c.exitstatus == 255, c.exitstatus
    b.expect(event_is("lost", why="penalty"))
    started = b.awaited("audit", title="wgserver penalised an address")
    assert started[0]["detail"].startswith("127.0.0.1: 2 failed log-ons"), started
    # The penalty holds on the telnet listener, and on the SSH one before any SSH is spoken.
    for port in (telnet_port, ssh_port):
        raw = b.raw(port)
        assert b"Too many failed log-ons from your address." in read_until(raw, b"later."), port
        assert closed_within(raw), port
        raw.close()
    late = b.ssh("ANNA", ssh_port)
    late.expect(pexpect.EOF)
    late.close()
    assert late.exitstatus == 255 and b"password" not in late.before, late.before
    assert not b.seen("logon"), b.seen("logon")


def main():
    with Board(ACCOUNTS, BOARD) as b:
        ssh_port = b.ports[0]
        listen = b.seen("listen")
        assert [e["protocol"] for e in listen] == ["ssh", "telnet"], listen
        fingerprints_are_what_a_client_sees(b, ssh_port)
        anna = log_on_prompt_and_bye(b, ssh_port)
        failures_count_alike(b, ssh_port)
        bumped_over_ssh_and_call_back_refused(b, ssh_port, anna)
        refusals_are_audited(b, ssh_port)
        weak_algorithms_are_not_offered(b, ssh_port)
        anna.sendline("bye")
        anna.expect(b"Goodbye.")
        anna.expect(pexpect.EOF)
        anna.close()
        assert anna.exitstatus == 0, (anna.exitstatus, anna.before)
        b.expect(event_is("logoff", user="ANNA"))
        dropped_connection_frees_the_line(b, ssh_port)
        assert SECRET.encode() not in b.file_bytes()
    with Board(ACCOUNTS, PENALTY_BOARD) as b:
        guessing_ssh_caller_is_penalised_on_every_line(b)
    print("ok")


if __name__ == "__main__":
    main()
