#!/usr/bin/env python3
"""The decision a fit is for: each shipped model simulated for 30 days with
--record and fitted, --target-blocked on the true and on the fitted model
gives the same reserve, or one line off where the true model's blocked share
at the lower of the two reserves is within the target's sampling error (the
95% binomial margin of the target share over that many calls of the group).
Each model's line says which case it was."""
import math
import os
import re
import sys
import tempfile

from fit_tools import wgserver

SOURCE = os.path.dirname(os.path.abspath(__file__))
MODELS = os.path.join(SOURCE, "..", "..", "..", "examples", "models")
JOBS = "3"

# A target each model's true reserve meets: the 16-line board's member share
# falls steeply with the reserve, the 64-line board's sponsor share slowly.
TARGETS = {"evening-16.toml": ("member", 1.0), "evening-64.toml": ("sponsor", 2.0)}

FOUND = re.compile(r"^The smallest reserve that meets it is (\d+) \(busy threshold \d+\): ([\d.]+)% of (\w+)'s calls")


def reserve_for(model, group, percent):
    text = wgserver("simulate", model, "--target-blocked", f"{group}={percent:g}", "--jobs", JOBS)
    for line in text.splitlines():
        if m := FOUND.match(line):
            assert m.group(3) == group, line
            return int(m.group(1))
    raise AssertionError(f"{model}: no reserve meets {group}={percent:g}:\n{text}")


def calls_and_blocked(model, group, reserve):
    text = wgserver("simulate", model, "--sweep", f"15={reserve}..{reserve}")
    row = re.compile(rf"^(?:\d+\s+\d+\s+)?\s*{group}\s+(\d+)\s+(\d+) \(")
    for line in text.splitlines():
        if m := row.match(line.strip()):
            return int(m.group(1)), int(m.group(2))
    raise AssertionError(f"{model}: no row for {group} in:\n{text}")


def check_model(name, work):
    true_model = os.path.join(MODELS, name)
    recording, fitted = os.path.join(work, name + ".scn"), os.path.join(work, "fitted-" + name)
    wgserver("simulate", true_model, "--days", "30", "--record", recording)
    wgserver("model", "fit", recording, "--out", fitted)
    group, percent = TARGETS[name]
    true_reserve = reserve_for(true_model, group, percent)
    fitted_reserve = reserve_for(fitted, group, percent)
    if fitted_reserve == true_reserve:
        return f"{name}: {group}={percent:g}: the same reserve, {true_reserve}, from the true and the fitted model"
    assert abs(fitted_reserve - true_reserve) == 1, (name, true_reserve, fitted_reserve)
    lower = min(true_reserve, fitted_reserve)
    calls, blocked = calls_and_blocked(true_model, group, lower)
    share, target = blocked / calls, percent / 100
    margin = 1.959963984540054 * math.sqrt(target * (1 - target) / calls)
    said = (f"{name}: {group}={percent:g}: reserve {fitted_reserve} fitted, {true_reserve} true; at {lower} the true "
            f"model blocks {100 * share:.2f}% of {calls} calls, the target's sampling error is {100 * margin:.2f} points")
    assert abs(share - target) <= margin, said
    return said + ": one line off within it"


def main():
    with tempfile.TemporaryDirectory(prefix="wgs-fit-decision-") as work:
        for name in sorted(os.listdir(MODELS)):
            print(check_model(name, work), file=sys.stderr)
    print("ok")


if __name__ == "__main__":
    main()
