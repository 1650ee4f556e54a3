#!/usr/bin/env python3
"""A guarded board fills up under real telnet callers: the victim hears the
bell and the warning, then is bumped and disconnected while the watcher is
told; his call-back is refused with its texts. A call to a full group is
told that every line is busy; a dropped connection frees its line and the
caller departs."""
import pexpect

from live_board import Board, event_is, listen_table

# Guarded lines 1..3 with a reserve of 1: two busy guarded lines start a
# search. Polls every 20 board seconds and a 10-second warning, on a clock
# at 20 board seconds a wall second: a bump comes within a few seconds.
BOARD = """channels = ["1-4"]
clock = "2024-06-14 19:00:00"
rate = 20

[options]
15 = 1
16 = 20
17 = 1
18 = 3
19 = 10
""" + listen_table('"1-3"') + listen_table("4")

ACCOUNTS = {
    "STAFF": ("EXEMPT,WATCHER", "staff-pw"),
    "DEMO1": ("DEMO", "demo-pw"),
    "MEMBER3": ("MEMBER", "member-pw"),
    "MEMBER4": ("MEMBER", "member4-pw"),
}


def bump_and_refused_call_back(b):
    staff = b.log_on("STAFF", "staff-pw")
    demo = b.log_on("DEMO1", "demo-pw")
    b.expect(event_is("logon", user="DEMO1", channel=2))

    demo.expect(b"\x07All lines are busy: you will be disconnected in 10 seconds")
    demo.expect(b"You are disconnected to free a line. Please do not call again before 06/14/24 ")
    demo.expect(b"It is now 06/14/24 ")
    demo.expect(pexpect.EOF)
    staff.expect(b"Quellan has disconnected DEMO1 to free a line.\r\n")
    # he sat at the prompt: the notice has a line of its own, then the prompt comes back
    assert staff.before == b"\r\n", staff.before
    staff.expect_exact(b"> ")
    assert staff.before == b"", staff.before
    staff.sendline("WHO")
    staff.expect(rb"Line +1  STAFF +on since 06/14/24 [\d:]+\r\n> ")
    b.expect(event_is("hangup", user="DEMO1", channel=2))
    warned = b.seen("output", user="DEMO1")[0]
    assert warned["text"].startswith("\x07") and warned["messages"][0]["n"] == 35, warned

    again = b.call()
    again.sendline("DEMO1")
    again.expect(b"Password: ")
    again.sendline("demo-pw")
    again.expect(b"You were disconnected recently to free a line. Please call again after 06/14/24 ")
    again.expect(b"It is now ")
    again.expect(pexpect.EOF)
    b.expect(event_is("refused", user="DEMO1", by="vector"))
    return staff


def all_lines_busy(b):
    member4 = b.log_on("MEMBER4", "member4-pw", port=b.ports[1])
    late = b.dial(port=b.ports[1])
    late.expect(b"All lines are busy. Please call again later.\r\n")
    late.expect(pexpect.EOF)
    busy = b.expect(event_is("busy"))
    assert busy["address"].endswith(":%d" % b.ports[1]), busy
    return member4


def dropped_connection_departs(b, staff):
    member = b.log_on("MEMBER3", "member-pw", port=b.ports[1])
    on = b.expect(event_is("logon", user="MEMBER3", channel=4))
    member.close(force=True)
    lost = b.expect(event_is("lost", user="MEMBER3"))
    assert (lost["channel"], lost["why"]) == (on["channel"], "closed"), lost
    staff.sendline("who")
    staff.expect(b"> ")
    assert b"MEMBER3" not in staff.before, staff.before
    assert not b.seen("logoff", user="MEMBER3") and not b.seen("hangup", user="MEMBER3")


def main():
    with Board(ACCOUNTS, BOARD) as b:
        staff = bump_and_refused_call_back(b)
        dropped_connection_departs(b, staff)
        member4 = all_lines_busy(b)   # on the line the dropped caller freed
        assert b.stop() == 0
        for t in (staff, member4):
            t.expect(b"The board is going down now.")
            t.expect(pexpect.EOF)
    print("ok")


if __name__ == "__main__":
    main()
