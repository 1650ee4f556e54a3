#!/usr/bin/env python3
"""Fits of histories of known truth: each shipped model simulated for 30 days
with --record, then fitted. The true rate of each pooled period falls inside
the fit's 95% interval for at least 90% of the periods over the models, each
group's call-length family is the true one, its call-back share lies within
its interval, the delay before a call-back has the true family and a mean
within 12% of the true one, and the simulator takes the fitted model."""
import os
import re
import sys
import tempfile
import tomllib

from fit_tools import period_of, quarter_rates, wgserver

SOURCE = os.path.dirname(os.path.abspath(__file__))
MODELS = os.path.join(SOURCE, "..", "..", "..", "examples", "models")

GROUP = re.compile(r"^# Group (\w+): ")
EITHER = re.compile(r"^#     after a bump or a refused call-back \(the model's rule\): .*share ([\d.]+) \(95%: ([\d.]+) to ([\d.]+)\)")


def truth_by_keys(model):
    """The true groups by the keys they hold: a fitted group holds the keys of its standing."""
    truth = {}
    for g in model["group"]:
        truth[frozenset(k.upper() for k in g["keys"])] = g
    return truth


def comments_by_group(text):
    groups, name = {}, None
    for line in text.splitlines():
        m = GROUP.match(line)
        if m:
            name = m.group(1)
            groups[name] = {"periods": [], "either": None}
        elif name and (p := period_of(line)):
            groups[name]["periods"].append(p)
        elif name and (m := EITHER.match(line)):
            groups[name]["either"] = tuple(map(float, m.groups()))
    return groups


def check_model(name, work):
    source = os.path.join(MODELS, name)
    with open(source, "rb") as f:
        true = tomllib.load(f)
    recording = os.path.join(work, name + ".scn")
    fitted_file = os.path.join(work, "fitted-" + name)
    wgserver("simulate", source, "--days", "30", "--record", recording)
    wgserver("model", "fit", recording, "--out", fitted_file)
    with open(fitted_file) as f:
        text = f.read()
    fitted = tomllib.loads(text)
    comments = comments_by_group(text)
    truth = truth_by_keys(true)
    inside = total = 0
    for g in fitted["group"]:
        t = truth[frozenset(k.upper() for k in g["keys"])]
        rates = quarter_rates(t["calls_per_hour"])
        for first, end, low, high in comments[g["name"]]["periods"]:
            rate = sum(rates[first:end]) / (end - first)
            total += 1
            inside += low <= rate <= high
        assert g["call_length"]["distribution"] == t["call_length"]["distribution"], (name, g["name"], g["call_length"])
        assert abs(g["call_length"]["mean"] - t["call_length"]["mean"]) < 0.1 * t["call_length"]["mean"], (name, g)
        chance = t.get("callback", {}).get("chance", 0)
        either = comments[g["name"]]["either"]
        if either:
            assert either[1] <= chance <= either[2], (name, g["name"], chance, either)
        if chance > 0:
            after, true_after = g["callback"]["after"], t["callback"]["after"]
            assert after["distribution"] == true_after["distribution"], (name, g["name"], after)
            assert abs(after["mean"] - true_after["mean"]) < 0.12 * true_after["mean"], (name, g["name"], after)
        assert g["accounts"] == t["accounts"], (name, g["name"])
    assert fitted["channels"] == true["channels"] and fitted["days"] == 30, fitted
    wgserver("simulate", fitted_file, "--days", "1")
    return inside, total


def main():
    inside = total = 0
    with tempfile.TemporaryDirectory(prefix="wgs-fit-") as work:
        for name in sorted(os.listdir(MODELS)):
            i, t = check_model(name, work)
            print(f"{name}: {i} of {t} periods hold the true rate", file=sys.stderr)
            inside, total = inside + i, total + t
    assert total > 100 and inside >= 0.9 * total, (inside, total)
    print("ok")


if __name__ == "__main__":
    main()
