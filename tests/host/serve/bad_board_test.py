#!/usr/bin/env python3
"""A board that cannot be served: one line on standard error naming the
file and the fault, exit status 2, and no line ever answers."""
import os
import socket
import stat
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


def a_host_key(folder):
    """An Ed25519 key as the sysop's own tools make it."""
    path = os.path.join(folder, "made_key")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path], check=True, timeout=30,
                   stdin=subprocess.DEVNULL)
    with open(path, "rb") as f:
        return f.read()


def main():
    taken = socket.socket()
    taken.bind(("127.0.0.1", 0))
    taken.listen(1)
    port = taken.getsockname()[1]
    ssh = 'channels = [1]\n' + LISTEN % 0 + 'protocol = "ssh"\n'
    with tempfile.TemporaryDirectory() as folder:
        key = a_host_key(folder)
    # (what, board, what stderr says, {file beside the board: (bytes, mode)})
    cases = [
        ("no board file", None, "board.toml: cannot read", {}),
        ("not TOML", "channels = [1", "not valid TOML", {}),
        ("no listener", "channels = [1]\n", 'expected a key "listen"', {}),
        ("a bad option", 'channels = [1]\n[options]\n15 = "many"\n' + LISTEN % 0, "option 15", {}),
        ("a missing module", 'channels = [1]\nmodules = ["NOSUCH"]\n' + LISTEN % 0, "NOSUCH.DLL", {}),
        ("an address in use", "channels = [1]\n" + LISTEN % port, "cannot listen there", {}),
        ("telnet off loopback", 'channels = [1]\n[[listen]]\naddress = "0.0.0.0:0"\nchannels = [1]\n',
         'use protocol = "ssh", or say cleartext = true', {}),
        ("a host key others can read", ssh, "ssh_host_ed25519_key: the host key grants access to group or others "
         "(mode 0644); chmod 600 it", {"data/ssh_host_ed25519_key": (key, 0o644)}),
        ("a host key the group can write", ssh, "(mode 0620)", {"data/ssh_host_ed25519_key": (key, 0o620)}),
        ("a host key that is no key", ssh, "ssh_host_ecdsa_key: expected an SSH private key",
         {"data/ssh_host_ecdsa_key": (b"not a key\n", 0o600)}),
        ("a named host key that is missing", 'host_keys = ["nokey"]\n' + ssh, "nokey: cannot read the host key", {}),
        ("a named host key open to others", 'host_keys = ["key"]\n' + ssh, "(mode 0604)", {"key": (key, 0o604)}),
    ]
    for what, board, said, files in cases:
        with tempfile.TemporaryDirectory() as folder:
            for name, (content, mode) in files.items():
                path = os.path.join(folder, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(content)
                os.chmod(path, mode)
            done = serve(folder, board)
            err = done.stderr.decode()
            assert done.returncode == 2, (what, done.returncode, err)
            assert err.count("\n") == 1 and said in err, (what, err)
            assert b" listen " not in done.stdout and b"connect" not in done.stdout, (what, done.stdout)
            for name, (content, mode) in files.items():   # nothing of the sysop's is touched
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    assert f.read() == content and stat.S_IMODE(os.stat(path).st_mode) == mode, (what, name)
    taken.close()
    print("ok")


if __name__ == "__main__":
    main()
