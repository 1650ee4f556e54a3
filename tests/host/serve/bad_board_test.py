#!/usr/bin/env python3
"""A board that cannot be served: one line on standard error naming the
file and the fault, exit status 2, and no line ever answers."""
import os
import socket
import subprocess
import tempfile

WGSERVER = os.environ["WGSERVER"]
MODULES = os.environ["QUELLAN_MODULES_DIR"]

LISTEN = '[[listen]]\naddress = "127.0.0.1:%d"\nchannels = [1]\n'


def serve(folder, board, port=0):
    path = os.path.join(folder, "board.toml")
    if board is not None:
        with open(path, "w") as f:
            f.write(board)
    return subprocess.run([WGSERVER, "serve", path, "--data", os.path.join(folder, "data"), "--modules", MODULES],
                          capture_output=True, timeout=30, stdin=subprocess.DEVNULL)


def main():
    taken = socket.socket()
    taken.bind(("127.0.0.1", 0))
    taken.listen(1)
    port = taken.getsockname()[1]
    cases = [
        ("no board file", None, "board.toml: cannot read"),
        ("not TOML", "channels = [1", "not valid TOML"),
        ("no listener", "channels = [1]\n", 'expected a key "listen"'),
        ("a bad option", 'channels = [1]\n[options]\n15 = "many"\n' + LISTEN % 0, "option 15"),
        ("a missing module", 'channels = [1]\nmodules = ["NOSUCH"]\n' + LISTEN % 0, "NOSUCH.DLL"),
        ("an address in use", "channels = [1]\n" + LISTEN % port, "cannot listen there"),
    ]
    for what, board, said in cases:
        with tempfile.TemporaryDirectory() as folder:
            done = serve(folder, board)
            err = done.stderr.decode()
            assert done.returncode == 2, (what, done.returncode, err)
            assert err.count("\n") == 1 and said in err, (what, err)
            assert b" listen " not in done.stdout and b"connect" not in done.stdout, (what, done.stdout)
    taken.close()
    print("ok")


if __name__ == "__main__":
    main()
