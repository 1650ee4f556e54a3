#!/usr/bin/env python3
"""A loss system's history fitted and simulated again without the module:
its blocked share is Erlang B of the fitted offered load, quarter hour by
quarter hour, within 0.2 percentage points. One group of Poisson callers
with exponential calls on 5 lines, exempt and below the guard's threshold,
so the module never acts."""
import os
import re
import subprocess
import tempfile
import tomllib

WGSERVER = os.environ["WGSERVER"]
MODULES = os.environ["QUELLAN_MODULES_DIR"]
LINES = 5

TRUE_MODEL = f"""seed = 3
days = 30
channels = ["1-{LINES}"]
[[group]]
name = "caller"
keys = ["EXEMPT"]
accounts = 300
calls_per_hour = 240
call_length = {{ distribution = "exponential", mean = 1 }}
"""


def wgserver(*args):
    run = subprocess.run([WGSERVER, *args, "--modules", MODULES], capture_output=True, timeout=240,
                         stdin=subprocess.DEVNULL)
    assert run.returncode == 0, (args, run.stderr.decode())
    return run.stdout.decode()


def erlang_b(traffic, lines):
    b = 1.0
    for n in range(1, lines + 1):
        b = traffic * b / (n + traffic * b)
    return b


def main():
    with tempfile.TemporaryDirectory(prefix="wgs-fit-erlang-") as work:
        true_file, recording, fitted_file = (os.path.join(work, n) for n in ("loss.toml", "loss.scn", "fitted.toml"))
        with open(true_file, "w") as f:
            f.write(TRUE_MODEL)
        wgserver("simulate", true_file, "--record", recording)
        wgserver("model", "fit", recording, "--out", fitted_file)
        with open(fitted_file, "rb") as f:
            fitted = tomllib.load(f)
        [group] = fitted["group"]
        assert group["call_length"]["distribution"] == "exponential", group
        assert "callback" not in group, group
        rates, minutes = group["calls_per_hour"], group["call_length"]["mean"]
        assert len(rates) == 96
        expected = sum(r * erlang_b(r * minutes / 60, LINES) for r in rates) / sum(rates)

        summary = wgserver("simulate", fitted_file, "--days", "60", "--seed", "11", "--no-module")
        row = re.search(rf"^{group['name']}\s+(\d+)\s+(\d+) \([\d.]+%\)", summary, re.M)
        assert row, summary
        seen = int(row.group(2)) / int(row.group(1))
        assert abs(seen - expected) < 0.002, (seen, expected)
        print(f"blocked {seen:.4%}, Erlang B of the fitted load {expected:.4%}")
    print("ok")


if __name__ == "__main__":
    main()
