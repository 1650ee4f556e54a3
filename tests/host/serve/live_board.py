"""A live board for tests: accounts made with `wgserver account`, a board
file on 127.0.0.1 port 0, `wgserver serve --json` running with its
transcript read as it comes, and callers on real telnet clients.

Every wait is bounded in time; nothing here talks beyond loopback."""
import collections
import json
import os
import queue
import resource
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

import pexpect

WGSERVER = os.environ["WGSERVER"]
MODULES = os.environ["QUELLAN_MODULES_DIR"]
TELNET = shutil.which("telnet") or "/usr/bin/telnet"
SSH = shutil.which("ssh") or "/usr/bin/ssh"


class Board:
    """`with Board(accounts, board_toml) as b:` serves until the block ends."""

    def __init__(self, accounts, board, wait=30, serve_args=(), env=None, store=None, descriptors=None,
                 launcher=(), wake=None, data=None):
        self.accounts = accounts          # {uid: (keys, password or None)}
        self.board = board                # the board file, without [[listen]] tables
        self.wait = wait
        self.serve_args = list(serve_args)
        self.events = []
        self._new = queue.Queue()
        self.env = dict(os.environ, **(env or {}))
        self.store = store                # called with the store's path once the accounts are made
        self.descriptor_limit = descriptors   # the host's RLIMIT_NOFILE, when not this process's
        self.launcher = list(launcher)    # words before the host's own, e.g. a socket activator
        self.wake = wake                  # called once started, before the listeners are awaited
        self.dir = tempfile.mkdtemp(prefix="wgs-serve-")
        # A folder given is the caller's: it outlives the board, for a restart on it.
        self.data = data or os.path.join(self.dir, "data")

    def __enter__(self):
        for uid, (keys, password) in self.accounts.items():
            words = [WGSERVER, "account", "add", uid, "--data", self.data]
            if keys:
                words += ["--keys", keys]
            subprocess.run(words, check=True, stdin=subprocess.DEVNULL)
            if password is not None:
                subprocess.run([WGSERVER, "account", "password", uid, "--data", self.data],
                               input=(password + "\n").encode(), check=True)
        if self.store:
            self.store(os.path.join(self.data, "board-accounts.sqlite"))
        board_file = os.path.join(self.dir, "board.toml")
        with open(board_file, "w") as f:
            f.write(self.board)
        self.server = subprocess.Popen(
            self.launcher + [WGSERVER, "serve", board_file, "--data", self.data, "--modules", MODULES, "--json"]
            + self.serve_args,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=self.env,
            preexec_fn=self._limit_descriptors if self.descriptor_limit else None)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        if self.wake:
            self.wake()
        self.ports = []
        for _ in range(self.board.count("[[listen]]")):
            listen = self.expect(lambda e: e["event"] == "listen")
            self.ports.append(int(listen["address"].rsplit(":", 1)[1]))
        self.port = self.ports[0]
        return self

    def _limit_descriptors(self):
        resource.setrlimit(resource.RLIMIT_NOFILE, (self.descriptor_limit, self.descriptor_limit))

    def __exit__(self, *exc):
        if self.server.poll() is None:
            self.server.kill()
            self.server.wait(10)
        shutil.rmtree(self.dir, ignore_errors=True)

    def _read(self):
        for raw in self.server.stdout:
            e = json.loads(raw)
            self.events.append(e)
            self._new.put(e)
        self._new.put(None)

    def expect(self, match, wait=None):
        """The first event from now on that matches; fails after `wait` s."""
        end = time.monotonic() + (wait or self.wait)
        while True:
            left = end - time.monotonic()
            assert left > 0, "no such event; the transcript so far:\n" + self.so_far()
            try:
                e = self._new.get(timeout=left)
            except queue.Empty:
                continue
            assert e is not None, "the host ended; stderr: %s" % self.server.stderr.read()
            if match(e):
                return e

    def awaited(self, event, wait=None, count=1, **fields):
        """Those events so far, waiting up to `wait` s until there are `count`
        of them: the transcript is read on a thread of its own and may lag
        behind what a caller has already been told."""
        end = time.monotonic() + (wait or self.wait)
        while len(self.seen(event, **fields)) < count:
            assert time.monotonic() < end, "%d of %d %s %s in %s s; the transcript so far:\n%s" % (
                len(self.seen(event, **fields)), count, event, fields, wait or self.wait, self.so_far())
            time.sleep(0.05)
        return self.seen(event, **fields)

    def so_far(self, last=100):
        """The transcript for a failure message: whole when short, else the
        number of events of each kind and the last ones."""
        if len(self.events) <= 2 * last:
            return "\n".join(map(str, self.events))
        kinds = collections.Counter(e["event"] for e in self.events)
        return "%s\n... the last %d:\n%s" % (
            ", ".join("%d %s" % (n, k) for k, n in sorted(kinds.items())), last,
            "\n".join(map(str, self.events[-last:])))

    def memory_kib(self):
        """The host's resident memory now."""
        with open("/proc/%d/status" % self.server.pid) as f:
            return next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))

    def descriptors(self):
        """The descriptors the host has open now."""
        return len(os.listdir("/proc/%d/fd" % self.server.pid))

    def threads(self):
        """The host's threads now."""
        return len(os.listdir("/proc/%d/task" % self.server.pid))

    def stop(self, sig=signal.SIGTERM, wait=10):
        self.server.send_signal(sig)
        status = self.server.wait(wait)
        self._reader.join(wait)           # the reader takes the last lines
        return status

    def file_bytes(self):
        """Everything the host wrote in its data directory's files (not its
        control socket, which is no file to read)."""
        out = b""
        for root, _, files in os.walk(self.data):
            for name in files:
                path = os.path.join(root, name)
                if not os.path.isfile(path):
                    continue
                with open(path, "rb") as f:
                    out += f.read()
        return out

    def dial(self, port=None):
        """A real telnet client calling a listener (the first by default)."""
        return pexpect.spawn(TELNET, ["127.0.0.1", str(port or self.port)], timeout=self.wait)

    def call(self, port=None):
        """A real telnet client on a line, at the user-ID prompt."""
        t = self.dial(port)
        t.expect(b"User-ID: ")
        return t

    def log_on(self, uid, password, port=None):
        t = self.call(port)
        t.sendline(uid)
        t.expect(b"Password: ")
        t.sendline(password)
        t.expect(b"> ")
        return t

    def known_hosts(self, port):
        """A known-hosts file of the board's host keys as ssh-keyscan reads
        them from the listener; the fingerprint test holds them to what
        `wgserver ssh-fingerprint` prints."""
        path = os.path.join(self.dir, "known_hosts")
        if not os.path.exists(path):
            scan = subprocess.run(["ssh-keyscan", "-p", str(port), "-t", "ed25519,ecdsa", "127.0.0.1"],
                                  capture_output=True, timeout=30, check=True, stdin=subprocess.DEVNULL)
            assert scan.stdout.count(b"\n") == 2, scan
            with open(path, "wb") as f:
                f.write(scan.stdout)
        return path

    def ssh(self, uid, port, *options, command=(), methods="password", key=None):
        """OpenSSH's own client calling an SSH listener, with no configuration
        of the machine's and the board's host keys the only ones it trusts;
        `command` goes after the address, never taken for a host name.
        It logs on by `methods` only, in that order, offering no key but
        `key` (a private key file) and none of an agent's."""
        keys = ["-o", "PubkeyAuthentication=no"] if key is None else [
            "-o", "PubkeyAuthentication=yes", "-o", "IdentitiesOnly=yes", "-o", "IdentityAgent=none", "-i", key]
        words = ["-F", "/dev/null", "-p", str(port), "-o", "UserKnownHostsFile=" + self.known_hosts(port),
                 "-o", "GlobalKnownHostsFile=/dev/null", "-o", "StrictHostKeyChecking=yes", *keys,
                 "-o", "PreferredAuthentications=" + methods,
                 "-o", "NumberOfPasswordPrompts=5", *options, uid + "@127.0.0.1", *command]
        return pexpect.spawn(SSH, words, timeout=self.wait)

    def ssh_log_on(self, uid, password, port, *options):
        """An SSH caller at the on-line prompt."""
        c = self.ssh(uid, port, *options)
        c.expect(b"password: ")
        c.sendline(password)
        c.expect(b"> ")
        return c

    def raw(self, port=None, source="127.0.0.1", rcvbuf=None):
        """A bare TCP connection to a listener, from `source` (any address
        of 127/8 is this machine's), with a receive buffer that small."""
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if rcvbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        s.settimeout(self.wait)
        s.bind((source, 0))
        s.connect(("127.0.0.1", port or self.port))
        return s

    def raw_log_on(self, uid, password, source="127.0.0.1", rcvbuf=None, wait=10):
        """A bare connection logged on, at the prompt."""
        s = self.raw(source=source, rcvbuf=rcvbuf)
        read_until(s, b"User-ID: ", wait)
        s.sendall(uid.encode() + b"\r\n")
        read_until(s, b"Password: ", wait)
        s.sendall(password.encode() + b"\r\n")
        got = read_until(s, b"> ", wait)
        assert got.endswith(b"> "), "%s from %s was not logged on: %r" % (uid, source, got)
        return s

    def seen(self, event, **fields):
        """The events so far of that kind with those fields."""
        return [e for e in self.events if e["event"] == event and all(e.get(k) == v for k, v in fields.items())]


def files_of(folder):
    """Every file under the folder by its relative path, with its bytes: to
    see that a refused start left the folder as it was."""
    seen = {}
    for top, _, files in os.walk(folder):
        for name in files:
            with open(os.path.join(top, name), "rb") as f:
                seen[os.path.relpath(os.path.join(top, name), folder)] = f.read()
    return seen


def listen_table(channels, protocol="telnet"):
    return '\n[[listen]]\naddress = "127.0.0.1:0"\nchannels = [%s]\nprotocol = "%s"\n' % (channels, protocol)


def event_is(event, **fields):
    """A match for Board.expect: that kind of event with those fields."""
    return lambda e: e["event"] == event and all(e.get(k) == v for k, v in fields.items())


def read_until(sock, text, wait=10):
    """Bytes from a raw connection up to and including `text`."""
    got = b""
    end = time.monotonic() + wait
    while text not in got:
        assert time.monotonic() < end, "no %r in %r" % (text, got)
        chunk = sock.recv(4096)
        if not chunk:
            break
        got += chunk
    return got


def closed_within(sock, wait=10):
    """Whether the host closes the connection within `wait` seconds."""
    end = time.monotonic() + wait
    sock.settimeout(0.5)
    while time.monotonic() < end:
        try:
            if not sock.recv(65536):
                return True
        except socket.timeout:
            continue
        except ConnectionResetError:
            return True
    return False
