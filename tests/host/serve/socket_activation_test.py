#!/usr/bin/env python3
"""A board started the way the service manager starts it on a socket unit:
systemd-socket-activate binds the listening sockets on loopback and starts
`wgserver serve` at the first call, passing them. The board answers through
the passed sockets (and binds itself what is not passed), the call that woke
it is answered, the status page is served on a socket passed for its [http]
address, and a passed socket that nothing of the board asks for refuses the
start with one line, exit 2."""
import os
import random
import shutil
import socket
import subprocess
import tempfile
import time

from live_board import MODULES, WGSERVER, Board, read_until

ACTIVATE = shutil.which("systemd-socket-activate") or "/usr/bin/systemd-socket-activate"
ACTIVATOR_LINES = ("Listening on ", "Communication attempt on ", "Execing ")
SECRET = "s0cket-Passed"
ACCOUNTS = {"ANNA": ("MEMBER", SECRET), "BERT": ("MEMBER", SECRET)}


def free_port():
    """A loopback port free now: the activator cannot be asked for port 0.
    Taken below the kernel's range for port 0 and outgoing calls, so that
    no test running beside this one is handed it before the activator binds it."""
    low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
    for port in random.sample(range(max(1024, low - 12000), low), 200):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise AssertionError("no free loopback port below %d" % low)


def knock(port, wait=10):
    """The first call, which starts the board; retried until the activator listens."""
    end = time.monotonic() + wait
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=wait)
        except ConnectionRefusedError:
            assert time.monotonic() < end, "the activator never listened on %d" % port
            time.sleep(0.05)


def board_file(passed_port, http=""):
    return ('channels = ["1-3"]\nclock = "2024-06-14 19:00:00"\n'
            '[[listen]]\naddress = "127.0.0.1:%d"\nchannels = ["1-2"]\n'
            '[[listen]]\naddress = "127.0.0.1:0"\nchannels = ["3"]\n%s' % (passed_port, http))


def served_through_passed_socket():
    port = free_port()
    first = []
    board = Board(ACCOUNTS, board_file(port), launcher=[ACTIVATE, "-l", "127.0.0.1:%d" % port],
                  wake=lambda: first.append(knock(port)))
    with board as b:
        listens = [e["address"] for e in b.awaited("listen", count=2)]
        assert listens[0] == "127.0.0.1:%d" % port, listens
        assert b.ports[1] != port, listens          # the table not passed is bound by the host
        woke = read_until(first[0], b"User-ID: ")
        assert woke.endswith(b"User-ID: "), woke
        first[0].close()
        # Real telnet clients through the passed socket and the host's own.
        anna = b.log_on("ANNA", SECRET, port=port)
        bert = b.log_on("BERT", SECRET, port=b.ports[1])
        on = {e["user"]: e["channel"] for e in b.awaited("logon", count=2)}
        assert on["ANNA"] in (1, 2) and on["BERT"] == 3, on
        anna.sendline("bye")
        bert.sendline("bye")
        assert b.stop() == 0, b.server.stderr.read()


def page_served_through_passed_socket():
    """The page's address held by the activator too: a request to it wakes
    the board, and the page answers it on the socket it was passed (binding
    the address itself would fail, as the activator holds it)."""
    line, page = free_port(), free_port()
    asked = []

    def ask_the_page():
        s = knock(page)
        s.sendall(b"GET /status.json HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % page)
        asked.append(s)

    board = Board(ACCOUNTS, board_file(line, '[http]\naddress = "127.0.0.1:%d"\n' % page),
                  launcher=[ACTIVATE, "-l", "127.0.0.1:%d" % line, "-l", "127.0.0.1:%d" % page],
                  wake=ask_the_page)
    with board as b:
        assert b.awaited("http")[0]["address"] == "127.0.0.1:%d" % page, b.so_far()
        answer = read_until(asked[0], b"}", wait=20)
        asked[0].close()
        head, _, body = answer.partition(b"\r\n\r\n")
        assert head.startswith(b"HTTP/1.1 200"), answer
        assert b'"lines":[' in body, answer
        # The lines' passed socket is served as well.
        anna = b.log_on("ANNA", SECRET, port=line)
        anna.sendline("bye")
        assert b.stop() == 0, b.server.stderr.read()


def refused_start(passed, text):
    """Exit status and the board's own lines on standard error when those
    sockets are passed: the activator's lines ("Listening on ...") left out."""
    folder = tempfile.mkdtemp(prefix="wgs-activate-")
    try:
        path = os.path.join(folder, "board.toml")
        with open(path, "w") as f:
            f.write(text)
        words = [ACTIVATE] + [w for p in passed for w in ("-l", "127.0.0.1:%d" % p)]
        host = subprocess.Popen(words + [WGSERVER, "serve", path, "--data", os.path.join(folder, "data"),
                                         "--modules", MODULES], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        with knock(passed[0]):
            try:
                out, err = host.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                host.kill()
                host.communicate()
                raise AssertionError("it started with %s passed" % passed)
        own = [l for l in err.decode().splitlines() if not l.startswith(ACTIVATOR_LINES)]
        return host.returncode, own, os.path.exists(os.path.join(folder, "data"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def refused_starts():
    port, stray, page = free_port(), free_port(), free_port()
    http = '[http]\naddress = "127.0.0.1:%d"\n' % page
    unasked = "passed socket 127.0.0.1:%d: no [[listen]] table of the board has this address, nor its [http] table"
    cases = [
        ("a socket no table asks for", [port, stray], board_file(port), unasked % stray),
        ("a socket beside the page's", [port, page, stray], board_file(port, http), unasked % stray),
        ("the page's address, on a board with no page", [port, page], board_file(port), unasked % page),
    ]
    for name, passed, text, message in cases:
        status, lines, made_data = refused_start(passed, text)
        assert status == 2, (name, status, lines)
        assert len(lines) == 1 and message in lines[0], (name, lines)
        assert not made_data, (name, "the refused start left a data folder")


def main():
    served_through_passed_socket()
    page_served_through_passed_socket()
    refused_starts()
    print("socket activation: passed sockets served, the page's too, unmatched ones refused")


if __name__ == "__main__":
    main()
