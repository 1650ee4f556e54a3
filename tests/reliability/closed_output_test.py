#!/usr/bin/env python3
"""`wgserver run` whose reader has gone (`| head`): the run ends cleanly,
exit status 0, the module shut down and its files closed whole, nothing
left beside SQLite's files."""
import os
import subprocess
import tempfile

WGSERVER = os.environ["WGSERVER"]
MODULES = os.environ["QUELLAN_MODULES_DIR"]

SCENARIO = """clock 2024-06-14 19:00:00
channels 1-4
account ANNA keys DEMO
account BERT keys MEMBER
account CARL keys MEMBER
option 18 4
load QUELLANS
logon ANNA 1
logon BERT 2
logon CARL 3
wait 180
logon ANNA 1
"""


def main():
    with tempfile.TemporaryDirectory(prefix="wgs-closed-") as work:
        scenario = os.path.join(work, "my.scn")
        with open(scenario, "w") as f:
            f.write(SCENARIO)
        data = os.path.join(work, "data")
        read_end, write_end = os.pipe()
        os.close(read_end)            # the reader is gone before the first line
        done = subprocess.run([WGSERVER, "run", scenario, "--data", data, "--modules", MODULES],
                              stdout=write_end, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
        os.close(write_end)
        assert done.returncode == 0, (done.returncode, done.stderr)
        assert done.stderr == b"", done.stderr
        left = sorted(os.listdir(data))
        assert not [f for f in left if f.endswith(("-wal", "-shm", "-journal"))], left
        assert "quellans.dat" in left and "audit.log" in left, left
        listing = subprocess.run([WGSERVER, "dat", os.path.join(data, "quellans.dat")], capture_output=True,
                                 timeout=30)
        assert listing.returncode == 0, listing.stderr
    print("ok")


if __name__ == "__main__":
    main()
