#!/usr/bin/env python3
"""The same history read two ways: a recording, replayed by the fit, and the
JSON transcript of its replay with the accounts given beside it and the board
from a board file, give the same groups, figure for figure. Then the inputs
the fit refuses leave no model behind."""
import os
import re
import subprocess
import tempfile

WGSERVER = os.environ["WGSERVER"]
MODULES = os.environ["QUELLAN_MODULES_DIR"]
SOURCE = os.path.dirname(os.path.abspath(__file__))
MODEL = os.path.join(SOURCE, "..", "simulate", "models", "busy-all-day.toml")

BOARD = """channels = ["1-16"]
daily_at = "00:00:00"
[[listen]]
address = "127.0.0.1:0"
channels = ["1-16"]
[options]
15 = 2
17 = 1
18 = 16
23 = 1800
24 = "06:00:00"
25 = "05:59:58"
"""


def wgserver(*args, status=0):
    run = subprocess.run([WGSERVER, *args, "--modules", MODULES], capture_output=True, timeout=240,
                         stdin=subprocess.DEVNULL)
    assert run.returncode == status, (args, run.stderr.decode())
    return run


def groups_of(model):
    return model[model.index("\n# Group"):]


def main():
    with tempfile.TemporaryDirectory(prefix="wgs-fit-json-") as work:
        recording, transcript, board = (os.path.join(work, n) for n in ("busy.scn", "busy.json", "board.toml"))
        wgserver("simulate", MODEL, "--days", "2", "--record", recording)
        with open(transcript, "wb") as f:
            f.write(wgserver("run", recording, "--data", os.path.join(work, "data"), "--json").stdout)
        with open(board, "w") as f:
            f.write(BOARD)
        from_recording = wgserver("model", "fit", recording).stdout.decode()
        from_transcript = wgserver("model", "fit", transcript, "--accounts", recording, "--board", board).stdout.decode()
        assert "(recording, replayed with the module)" in from_recording
        assert "(JSON transcript)" in from_transcript
        assert re.search(r" answered, [1-9]\d* refused by the module", from_recording), from_recording
        assert groups_of(from_recording) == groups_of(from_transcript), (from_recording, from_transcript)

        out = os.path.join(work, "fitted.toml")
        with open(out, "w") as f:
            f.write("# the sysop's earlier model\n")
        cut = os.path.join(work, "cut.json")
        with open(transcript) as f, open(cut, "w") as g:
            lines = f.read().splitlines()
            g.write("\n".join(lines[:40]) + "\n" + lines[40][:25] + "\n")
        bad = wgserver("model", "fit", cut, "--accounts", recording, "--board", board, "--out", out, status=2)
        assert bad.stderr.decode() == f"{cut}:41: expected a line of a JSON transcript (--json), found no JSON\n", bad.stderr
        with open(out) as f:
            assert f.read() == "# the sysop's earlier model\n"
        assert sorted(os.listdir(work)) == ["board.toml", "busy.json", "busy.scn", "cut.json", "data", "fitted.toml"]
    print("ok")


if __name__ == "__main__":
    main()
