#!/usr/bin/env python3
"""README's scenario and its two runs, as a newcomer types them: the JSON
run shows the same events as the plain one."""
import json
import os
import re
import subprocess
import tempfile

WGSERVER = os.environ["WGSERVER"]
MODULES = os.environ["QUELLAN_MODULES_DIR"]
README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


def main():
    with open(README) as f:
        text = f.read()
    scenario = re.search(r"A scenario sets up a board.*?```\n(.*?)```", text, re.S).group(1)
    runs = re.findall(r"^    (wgserver run my\.scn [^#\n]*?)\s*(?:#.*)?$", text, re.M)
    assert len(runs) == 2 and "--json" in runs[1] and "--json" not in runs[0], runs
    with tempfile.TemporaryDirectory(prefix="wgs-readme-") as work:
        with open(os.path.join(work, "my.scn"), "w") as f:
            f.write(scenario)
        seen = []
        for run in runs:
            words = run.split()[1:] + ["--modules", MODULES]
            done = subprocess.run([WGSERVER, *words], cwd=work, capture_output=True, timeout=60,
                                  stdin=subprocess.DEVNULL)
            assert done.returncode == 0, (run, done.stderr)
            lines = done.stdout.decode().splitlines()
            if "--json" in words:
                seen.append([json.loads(line)["event"] for line in lines])
            else:
                seen.append([line.split()[2] for line in lines])
        assert seen[0] == seen[1], seen
        assert "hangup" in seen[0] and seen[0].count("refused") == 1, seen[0]
    print("ok")


if __name__ == "__main__":
    main()
