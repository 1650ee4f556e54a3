#!/usr/bin/env python3
"""What the host makes is its own whatever the umask: under 022 and under 000
every folder it makes is 0750, the account store 0600 and every other file
0640 (SQLite's log and index beside a keyed file included), for a live
evening with its recording, its replay and a simulation's transcript,
recording and page. An account store that its group or others may read or write is
refused by `serve` and `account`, in one line naming the chmod that mends it."""
import os
import stat
import subprocess
import tempfile

from guarded_board_test import ACCOUNTS, BOARD, bump_and_refused_call_back
from live_board import MODULES, WGSERVER, Board

FOLDER, FILE, SECRET = 0o750, 0o640, 0o600
CONTROL_SOCKET = "control.sock"          # the running board's, for wgserver ctl: owner only
STORE = "board-accounts.sqlite"
MODEL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "examples", "models",
                     "evening-16.toml")


def modes(top):
    """The mode of TOP and of everything below it, by path relative to TOP."""
    out = {".": stat.S_IMODE(os.stat(top).st_mode)}
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(root, name)
            out[os.path.relpath(path, top)] = stat.S_IMODE(os.lstat(path).st_mode)
    return out


def wrong_modes(top, made_by_host=lambda path: True):
    """Whatever below TOP the host made that has another mode than its own."""
    wrong = {}
    for path, mode in modes(top).items():
        if not made_by_host(path):
            continue
        full = os.path.join(top, path)
        owner_only = os.path.basename(path).startswith(STORE) or os.path.basename(path) == CONTROL_SOCKET
        want = FOLDER if os.path.isdir(full) else SECRET if owner_only else FILE
        if mode != want:
            wrong[path] = "%04o, not %04o" % (mode, want)
    return wrong


def run(*words):
    done = subprocess.run([WGSERVER, *words], capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, (words, done.stderr.decode())
    return done


def everything_the_host_makes_is_its_own(umask):
    old = os.umask(umask)
    try:
        with tempfile.TemporaryDirectory(prefix="wgs-modes-") as work:
            os.chmod(work, 0o700)
            recording = os.path.join(work, "evening.scn")
            board = Board(ACCOUNTS, BOARD, serve_args=["--record", recording])
            # Folders the host must make on the way to its data folder.
            board.data = os.path.join(work, "boards", "evening", "data")
            with board as b:
                bump_and_refused_call_back(b)
                running = modes(work)
                beside = [p for p in running if p.endswith(("-wal", "-shm"))]
                assert any(p.startswith(os.path.join("boards", "evening", "data", "quellans.dat-"))
                           for p in beside), running
                assert wrong_modes(work, lambda p: p != ".") == {}, (umask, running)
                assert b.stop() == 0
            # The board's data folder stays, as the host left it at its shutdown.
            run("run", recording, "--data", os.path.join(work, "replay", "data"), "--modules", MODULES)
            run("simulate", MODEL, "--days", "1", "--modules", MODULES, "--data", os.path.join(work, "simulated"),
                "--transcript", os.path.join(work, "simulated.txt"), "--html", os.path.join(work, "simulated.html"),
                "--record", os.path.join(work, "simulated.scn"))
            left = modes(work)
            for made in ("evening.scn", "replay", os.path.join("replay", "data", "quellans.dat"),
                         os.path.join("replay", "data", "audit.log"), "simulated.txt", "simulated.html",
                         "simulated.scn"):
                assert made in left, (made, left)
            assert wrong_modes(work, lambda p: p != ".") == {}, (umask, left)
    finally:
        os.umask(old)


def a_store_open_to_others_is_refused():
    with tempfile.TemporaryDirectory(prefix="wgs-store-") as work:
        data = os.path.join(work, "data")
        run("account", "add", "ANNA", "--data", data)
        store = os.path.join(data, STORE)
        board = os.path.join(work, "board.toml")
        with open(board, "w") as f:
            f.write('channels = ["1"]\n\n[[listen]]\naddress = "127.0.0.1:0"\nchannels = [1]\n')
        refusers = (["account", "list", "--data", data], ["account", "add", "BERT", "--data", data],
                    ["serve", board, "--data", data, "--modules", MODULES])
        for mode in (0o644, 0o640, 0o604, 0o602):
            os.chmod(store, mode)
            before = open(store, "rb").read()
            for words in refusers:
                done = subprocess.run([WGSERVER, *words], capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
                err = done.stderr.decode()
                assert done.returncode == 2 and len(err.splitlines()) == 1, (oct(mode), words, err)
                assert ("%s: " % store) in err and ("chmod 600 %s" % store) in err and ("%04o" % mode) in err, err
                assert b"listen" not in done.stdout, done.stdout
            assert stat.S_IMODE(os.stat(store).st_mode) == mode and open(store, "rb").read() == before
        os.chmod(store, 0o600)
        assert run("account", "list", "--data", data).stdout.decode().startswith("ANNA ")


def main():
    for umask in (0o022, 0o000):
        everything_the_host_makes_is_its_own(umask)
    a_store_open_to_others_is_refused()
    print("ok")


if __name__ == "__main__":
    main()
