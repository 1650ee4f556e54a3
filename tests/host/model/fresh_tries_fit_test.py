#!/usr/bin/env python3
"""Callers who never call back, but call so often that a fresh call of theirs
follows most bumps within the call-back window: the fit takes those tries for
what they likely are, fresh calls, and the rate it gives holds the true one.
Left out of the rates as call-backs, they would make the rate too low."""
import os
import re
import tempfile

from fit_tools import period_of, quarter_rates, wgserver

RATES = [150 if 18 <= h <= 23 else 20 for h in range(24)]
MODEL = f"""seed = 4
days = 20
start = 1997-06-02
channels = ["1-8"]

[options]
15 = 2
17 = 1
18 = 8

[[group]]
name = "guest"
keys = ["GUEST"]
accounts = 100
calls_per_hour = {RATES}
call_length = {{ distribution = "exponential", mean = 2 }}
"""

PERIOD_CALLS = re.compile(r"^#     period .*: ([\d.]+) calls in ([\d.]+) hours")
CALLBACKS = re.compile(r"^#   calls: .* (\d+) of them call-backs, left out of the rates but for the ([\d.]+) fresh")


def main():
    with tempfile.TemporaryDirectory(prefix="wgs-fit-fresh-") as work:
        model, recording = os.path.join(work, "model.toml"), os.path.join(work, "month.scn")
        with open(model, "w") as f:
            f.write(MODEL)
        wgserver("simulate", model, "--record", recording)
        text = wgserver("model", "fit", recording)
        quarters = quarter_rates(RATES)
        fitted = expected = 0.0
        tries = fresh = None
        for line in text.splitlines():
            if (p := period_of(line)) and (m := PERIOD_CALLS.match(line)):
                fitted += float(m.group(1))
                expected += sum(quarters[p[0]:p[1]]) / (p[1] - p[0]) * float(m.group(2))
            if m := CALLBACKS.match(line):
                tries, fresh = int(m.group(1)), float(m.group(2))
        assert abs(fitted - expected) < 3 * expected ** 0.5, (fitted, expected)
        # Many tries fall in the window after a bump, and the fit counts
        # nearly all of them as the fresh calls they are.
        assert tries and tries > 0.05 * expected and fresh > 0.9 * tries, (tries, fresh, expected)
        print(f"ok: {fitted:.0f} fresh calls fitted, {expected:.0f} expected; {fresh:.1f} of {tries} tries after a setback")


if __name__ == "__main__":
    main()
