#!/usr/bin/env python3
"""Weekdays and weekends fitted apart on a history of known truth: a model
whose members call at noon on weekdays and in the evening at weekends,
simulated for two weeks with --record and fitted, gives both sets of rates,
each period's interval holding the true rate of its own kind of day, and a
model the simulator takes. Five weekdays alone give no weekend rates and the
model says so."""
import os
import re
import tempfile
import tomllib

from fit_tools import period_of, quarter_rates, wgserver

WEEKDAY = [30 if h in (11, 12, 13) else 3 for h in range(24)]
WEEKEND = [30 if h in (19, 20, 21) else 3 for h in range(24)]
MODEL = f"""seed = 11
days = 14
start = 1997-06-02
channels = ["1-40"]

[options]
15 = 2
17 = 1
18 = 40

[[group]]
name = "member"
keys = ["MEMBER"]
accounts = 300
calls_per_hour = {WEEKDAY}
weekend_calls_per_hour = {WEEKEND}
call_length = {{ distribution = "exponential", mean = 5 }}
"""

KIND = re.compile(r"^#   (weekdays'|Saturdays' and Sundays') fresh calls per hour")


def periods_by_kind(text):
    periods, kind = {}, None
    for line in text.splitlines():
        if m := KIND.match(line):
            kind = m.group(1)
            periods[kind] = []
        elif kind and (p := period_of(line)):
            periods[kind].append(p)
    return periods


def fitted(work, days):
    model, recording, out = (os.path.join(work, f"{n}-{days}") for n in ("model.toml", "month.scn", "fitted.toml"))
    with open(model, "w") as f:
        f.write(MODEL)
    wgserver("simulate", model, "--days", str(days), "--record", recording)
    wgserver("model", "fit", recording, "--out", out)
    wgserver("simulate", out, "--days", "1")
    with open(out) as f:
        return f.read()


def main():
    with tempfile.TemporaryDirectory(prefix="wgs-fit-weekend-") as work:
        text = fitted(work, 14)
        group = tomllib.loads(text)["group"][0]
        assert "weekend_calls_per_hour" in group, text
        assert "fitted apart" in text, text
        periods = periods_by_kind(text)
        inside = total = 0
        for kind, truth in (("weekdays'", WEEKDAY), ("Saturdays' and Sundays'", WEEKEND)):
            quarters = quarter_rates(truth)
            assert periods.get(kind), (kind, text)
            for first, end, low, high in periods[kind]:
                total += 1
                inside += low <= sum(quarters[first:end]) / (end - first) <= high
        assert inside >= 0.85 * total, (inside, total, text)
        # The fitted busy hours are where each kind of day has them.
        assert min(group["calls_per_hour"][12 * 4:13 * 4]) > 20 > max(group["calls_per_hour"][20 * 4:21 * 4]), group
        assert min(group["weekend_calls_per_hour"][20 * 4:21 * 4]) > 20 > max(group["weekend_calls_per_hour"][12 * 4:13 * 4])

        text = fitted(work, 5)
        assert "weekend_calls_per_hour" not in tomllib.loads(text)["group"][0], text
        assert "the history holds weekdays only, so no weekend rates" in text, text
        print(f"ok: {inside} of {total} periods hold the true rate")


if __name__ == "__main__":
    main()
