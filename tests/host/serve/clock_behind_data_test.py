#!/usr/bin/env python3
"""A board with a fixed clock earlier than the newest entry of its data
folder's audit trail is refused in one line that names both times and the
way out, and the folder is left as it was; a clock at or after that entry,
or no fixed clock, starts. Only loopback addresses are used."""
import os
import shutil
import subprocess
import tempfile

from live_board import MODULES, WGSERVER, Board, files_of, listen_table

SCENARIO = """clock 2024-06-14 19:00:00
channels 1-4
account ANNA keys DEMO
load QUELLANS
logon ANNA 1
wait 60
"""


def board(clock):
    return 'channels = ["1-4"]\n' + ('clock = "%s"\n' % clock if clock else "") + listen_table('"1-4"')


def main():
    with tempfile.TemporaryDirectory(prefix="wgs-clock-") as work:
        used = os.path.join(work, "used")
        scenario = os.path.join(work, "evening.scn")
        with open(scenario, "w") as f:
            f.write(SCENARIO)
        done = subprocess.run([WGSERVER, "run", scenario, "--data", used, "--modules", MODULES],
                              capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
        assert done.returncode == 0, done.stderr
        # As a board that ran on until 19:42:10 leaves it.
        with open(os.path.join(used, "audit.log"), "a") as f:
            f.write("06/14/24 19:42:10\twgserver failed log-on\tUser-ID: BERT on channel 2 from 127.0.0.1:4000\n")
        newest_text = "2024-06-14 19:42:10"

        refused = ["2024-06-14 18:00:00", "2024-06-14 19:42:09", "2023-12-31 23:59:59"]
        for clock in refused:
            board_file = os.path.join(work, "board.toml")
            with open(board_file, "w") as f:
                f.write(board(clock))
            before = files_of(used)
            done = subprocess.run([WGSERVER, "serve", board_file, "--data", used, "--modules", MODULES],
                                  capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
            err = done.stderr.decode()
            assert done.returncode == 2, (clock, done.returncode, err)
            assert err.count("\n") == 1, err
            for part in (board_file + ": clock: ", os.path.join(used, "audit.log"), newest_text, "found " + clock,
                         "give --data a fresh folder, or leave out clock"):
                assert part in err, (clock, part, err)
            assert files_of(used) == before, clock

        # At the newest entry or after it, or on the real time, the board starts on that folder.
        for clock in [newest_text, "2024-06-15 09:00:00", None]:
            copy = lambda store: shutil.copytree(used, os.path.dirname(store), dirs_exist_ok=True)
            with Board({}, board(clock), store=copy) as b:
                t = b.call()
                t.close()
                assert b.stop() == 0, clock
    print("ok")


if __name__ == "__main__":
    main()
