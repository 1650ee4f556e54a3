#!/usr/bin/env python3
"""Every way a start of `wgserver run` or `wgserver serve` can be refused
leaves the data folder as it found it, byte for byte, or removes it when it
made it; a refused `serve --record` keeps an earlier recording. The error
is one line naming where the fault is and, for an address in use, the
system's reason. Only loopback addresses are used."""
import os
import shutil
import socket
import subprocess
import tempfile

WGSERVER = os.environ["WGSERVER"]
MODULES = os.environ["QUELLAN_MODULES_DIR"]

SCENARIO = """clock 2024-06-14 19:00:00
channels 1-4
account ANNA keys DEMO
{option}load QUELLANS
logon ANNA 1
wait 60
"""

BOARD = """channels = ["1-4"]
{extra}
[[listen]]
address = "127.0.0.1:{listen}"
channels = ["1-4"]
"""


def state_of(folder):
    """Every file and folder below FOLDER: its bytes, mode and time."""
    if not os.path.exists(folder):
        return None
    seen = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            st = os.lstat(path)
            data = None
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    data = f.read()
            seen[os.path.relpath(path, folder)] = (data, st.st_mode, st.st_mtime_ns)
    return seen


def wgserver(*args):
    try:
        return subprocess.run([WGSERVER, *args], capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise AssertionError("it started: %s" % (args,))


def main():
    taken = socket.socket()
    taken.bind(("127.0.0.1", 0))
    taken.listen(1)
    port = taken.getsockname()[1]
    with tempfile.TemporaryDirectory(prefix="wgs-refused-") as work:
        def write(name, text):
            path = os.path.join(work, name)
            with open(path, "w") as f:
                f.write(text)
            return path

        good = write("good.scn", SCENARIO.format(option=""))
        bad_option = write("bad.scn", SCENARIO.format(option="option 16 10\n"))
        # A folder a board has used: its store, accounts.dat, the module's files, the audit trail.
        filled = os.path.join(work, "filled")
        assert wgserver("account", "add", "ANNA", "--keys", "DEMO", "--data", filled).returncode == 0
        done = wgserver("run", good, "--data", filled, "--modules", MODULES)
        assert done.returncode == 0, done.stderr
        assert {"accounts.dat", "audit.log", "quellans.dat", "board-accounts.sqlite"} <= set(os.listdir(filled))

        def serve(board_text):
            return lambda data, record: wgserver("serve", write("board.toml", board_text), "--data", data,
                                                 "--modules", MODULES, "--record", record)

        def run(scenario, *extra):
            return lambda data, record: wgserver("run", scenario, "--data", data, "--modules", MODULES, *extra)

        cases = [
            ("an option line of the scenario", run(bad_option), ["bad.scn:4: option 16: expected a whole number"]),
            ("--option", run(good, "--option", "16=10"), ["good.scn:4: load QUELLANS: --option 16=10: option 16"]),
            ("[options] of the board file", serve(BOARD.format(extra="[options]\n16 = 10\n", listen=0)),
             ["board.toml:3: option 16: expected a whole number"]),
            ("the status page's port in use",
             serve(BOARD.format(extra='[http]\naddress = "127.0.0.1:%d"\n' % port, listen=0)),
             ["board.toml:3: ", "127.0.0.1:%d" % port, ": Address already in use"]),
            ("a [[listen]] port in use", serve(BOARD.format(extra="", listen=port)),
             ["board.toml:4: listen 127.0.0.1:%d: cannot listen there: Address already in use" % port]),
            ("a module that is not there", serve('modules = ["NOSUCH"]\n' + BOARD.format(extra="", listen=0)),
             ["NOSUCH.DLL"]),
        ]
        for what, start, says in cases:
            for found in ("none", "filled"):
                data = os.path.join(work, "data")
                record = os.path.join(work, "evening.scn")
                shutil.rmtree(data, ignore_errors=True)
                if os.path.exists(record):
                    os.remove(record)
                if found == "filled":
                    shutil.copytree(filled, data, copy_function=shutil.copy2)
                    write("evening.scn", "# an earlier evening\nchannels 1\n")
                before, recorded = state_of(data), state_of(work).get("evening.scn")
                done = start(data, record)
                err = done.stderr.decode()
                assert done.returncode == 2, (what, found, done.returncode, err)
                assert err.count("\n") == 1, (what, found, err)
                at = 0
                for part in says:
                    at = err.find(part, at)
                    assert at >= 0, (what, found, part, err)
                assert state_of(data) == before, (what, found, sorted((state_of(data) or {}).keys()))
                assert state_of(work).get("evening.scn") == recorded, (what, found)
    taken.close()
    print("ok")


if __name__ == "__main__":
    main()
