"""`wgserver model fit --html`: the page opens offline, its charts draw with a
point for each quarter hour or bin, what they show is what the model written
in the same run says, and the history's texts are shown as text."""

import math
import os
import re
import stat
import sys
import tomllib
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_checks import PageTestCase, check_page, run_wgserver, shows_as_text, wgserver_output  # noqa: E402
from test_simulate_page import LINES, MARKED_KEY  # noqa: E402
from test_simulate_page import MODEL as SIMULATED_MODEL  # noqa: E402

# The simulator page's small board, recorded over a few days by the
# simulator so that the truth is known, its members' calls lognormal so
# that both families are drawn. The recording's name and a category key
# hold markup.
MARKED_NAME = "<img src=x onerror=alert(1)>.scn"
MEMBERS_EXPONENTIAL = 'call_length = { distribution = "exponential", mean = 20 }'
assert MEMBERS_EXPONENTIAL in SIMULATED_MODEL
MODEL = SIMULATED_MODEL.replace(MEMBERS_EXPONENTIAL, 'call_length = { distribution = "lognormal", mean = 20, sd = 12 }')
# From a Monday: a week, whose weekdays and weekend are fitted apart, and
# its first five days, which are fitted together.
DAYS = {"week": 7, "weekdays": 5}

PERIOD = re.compile(r"^#     period (\d\d):(\d\d)-(\d\d):(\d\d): ([\d.]+) calls in ([\d.]+) hours: "
                    r".* \(95%: ([\d.]+) to ([\d.]+)\)")
LENGTHS = re.compile(r"^#   call length, from the (\d+) calls that ended of themselves and the (\d+) bumped")
RULE = "the model's rule (a bump or a refused call-back)"


def charts_by_title(page):
    """Each chart as Chart.js holds it, by its title: its labels and its datasets' values by label."""
    charts = page.evaluate("""[...document.querySelectorAll('canvas')].map(c => {
        const chart = Chart.getChart(c);
        return {title: chart.options.plugins.title.text, labels: chart.data.labels,
                sets: chart.data.datasets.map(d => ({label: d.label, data: d.data}))};
    })""")
    return {c["title"]: (c["labels"], {d["label"]: d["data"] for d in c["sets"]}) for c in charts}


def comments_by_group(text):
    """Each group's periods (first quarter, end quarter, calls, hours, low, high) by the days they
    are of ("" for every day together), and its lengths' counts, from the model's comments."""
    groups, name, days = {}, None, None
    for line in text.splitlines():
        if m := re.match(r"^# Group (\w+): ", line):
            name = m.group(1)
            groups[name] = {"periods": {}, "lengths": None}
        elif name and (m := re.match(r"^#   (weekdays' |Saturdays' and Sundays' |)fresh calls per hour", line)):
            days = {"weekdays' ": " on weekdays", "Saturdays' and Sundays' ": " on Saturdays and Sundays"}.get(m.group(1), "")
            groups[name]["periods"][days] = []
        elif name and (m := PERIOD.match(line)):
            first = int(m.group(1)) * 4 + int(m.group(2)) // 15
            end = int(m.group(3)) * 4 + int(m.group(4)) // 15 or 96
            groups[name]["periods"][days].append((first, end, *map(float, m.group(5, 6, 7, 8))))
        elif name and (m := LENGTHS.match(line)):
            groups[name]["lengths"] = (int(m.group(1)), int(m.group(2)))
    return groups


def law_cdf(law, minutes):
    """The share of lengths at most `minutes` under a model's law, as the model file gives it."""
    mean = law["mean"]
    if law["distribution"] == "exponential":
        return 1 - math.exp(-minutes / mean)
    if law["distribution"] == "lognormal":
        s2 = math.log1p((law["sd"] / mean) ** 2)
        mu = math.log(mean) - s2 / 2
        return 0.0 if minutes <= 0 else 0.5 * math.erfc(-(math.log(minutes) - mu) / math.sqrt(2 * s2))
    return 1.0 if minutes >= mean else 0.0


class History:
    """A recording of the small board over some days, fitted with --out and --html."""

    def __init__(self, folder, name, days):
        self.name, self.folder = name, os.path.join(folder, name)
        os.mkdir(self.folder)
        model = os.path.join(self.folder, "truth.toml")
        with open(model, "w") as f:
            f.write(MODEL)
        self.recording = os.path.join(self.folder, MARKED_NAME)
        self.fitted_file = os.path.join(self.folder, "fitted.toml")
        self.path = os.path.join(self.folder, "fit.html")
        wgserver_output("simulate", model, "--days", str(days), "--record", self.recording)
        # The page and the model are the host's own files whatever the umask.
        umask = os.umask(0)
        try:
            wgserver_output("model", "fit", self.recording, "--out", self.fitted_file, "--html", self.path)
        finally:
            os.umask(umask)
        with open(self.fitted_file) as f:
            self.text = f.read()
        self.fitted = tomllib.loads(self.text)
        self.comments = comments_by_group(self.text)

    def rate_charts(self):
        return sum(len(self.comments[g["name"]]["periods"]) for g in self.fitted["group"])


class FitPageTest(PageTestCase):
    @classmethod
    def write_pages(cls, folder):
        cls.histories = [History(folder, name, days) for name, days in DAYS.items()]

    def each_page(self):
        """Each history, opened, with its charts by title."""
        for h in self.histories:
            with self.subTest(history=h.name):
                check_page(self, self.page, h.path, charts=2 + len(h.fitted["group"]) + h.rate_charts())
                yield h, charts_by_title(self.page)

    def test_the_histories_give_what_the_checks_below_check(self):
        for h in self.histories:
            with self.subTest(history=h.name):
                self.assertEqual(len(h.fitted["group"]), 2, h.text)
                self.assertTrue(all(h.comments[g["name"]]["lengths"] for g in h.fitted["group"]), h.text)
                self.assertTrue(any("callback" in g for g in h.fitted["group"]), h.text)
                split = all("weekend_calls_per_hour" in g for g in h.fitted["group"])
                self.assertEqual(split, h.name == "week", h.text)

    def test_the_page_and_the_model_are_written_as_the_host_writes_its_files(self):
        for h in self.histories:
            with self.subTest(history=h.name):
                self.assertEqual(stat.S_IMODE(os.stat(h.path).st_mode), 0o640)
                self.assertEqual(stat.S_IMODE(os.stat(h.fitted_file).st_mode), 0o640)
                self.assertEqual(sorted(os.listdir(h.folder)), sorted(["truth.toml", MARKED_NAME, "fitted.toml", "fit.html"]))

    def test_fitted_rates_and_intervals_are_the_models(self):
        for h, charts in self.each_page():
            for g in h.fitted["group"]:
                kinds = h.comments[g["name"]]["periods"]
                self.assertEqual(sorted(kinds), [" on Saturdays and Sundays", " on weekdays"] if h.name == "week" else [""])
                for days, periods in kinds.items():
                    with self.subTest(group=g["name"], days=days):
                        labels, sets = charts["Fresh calls per hour{}, group {}".format(days, g["name"])]
                        self.assertEqual(len(labels), 96)
                        self.assertEqual(labels[0], "00:00")
                        self.assertEqual(labels[95], "23:45")
                        self.assertEqual(len(sets), 4)
                        self.assertTrue(all(len(v) == 96 for v in sets.values()))
                        fitted = sets["fitted (the model's rate)"]
                        self.assertEqual(fitted, g["weekend_calls_per_hour" if "Sundays" in days else "calls_per_hour"])
                        observed = sets["observed (the quarter hour's calls over its hours of history)"]
                        low, high = sets["95% interval of the period, low"], sets["95% interval of the period, high"]
                        self.assertGreater(len(periods), 1)
                        # Where the history covers each quarter hour of a period
                        # alike, the period's rate is the mean of its quarter hours'.
                        whole = max(hours / (end - first) for first, end, _, hours, _, _ in periods)
                        alike = 0
                        for first, end, calls, hours, period_low, period_high in periods:
                            for q in range(first, end):
                                self.assertAlmostEqual(low[q], period_low, places=4)
                                self.assertAlmostEqual(high[q], period_high, places=4)
                                self.assertLessEqual(low[q], fitted[q] + 1e-4)
                                self.assertLessEqual(fitted[q], high[q] + 1e-4)
                            if abs(hours / (end - first) - whole) < 0.01:
                                alike += 1
                                self.assertAlmostEqual(sum(observed[first:end]) / (end - first), calls / hours,
                                                       delta=2e-3 * calls / hours + 1e-3)
                        self.assertGreater(alike, len(periods) / 2)
                        self.assertTrue(all(v >= 0 for v in observed))

    def test_length_histogram_holds_every_length_and_the_curve_is_the_models_law(self):
        for h, charts in self.each_page():
            for g in h.fitted["group"]:
                with self.subTest(group=g["name"]):
                    labels, sets = charts["Call lengths, group " + g["name"]]
                    ended_count, bumped_count = h.comments[g["name"]]["lengths"]
                    ended = sets["ended of themselves ({})".format(ended_count)]
                    bumped = sets["bumped, cut short ({})".format(bumped_count)]
                    [law_label] = [label for label in sets if label.startswith("the fitted law: ")]
                    law = g["call_length"]
                    self.assertTrue(law_label.startswith("the fitted law: " + law["distribution"]), law_label)
                    self.assertEqual(sum(ended), ended_count)
                    self.assertEqual(sum(bumped), bumped_count)
                    self.assertGreater(len(labels), 5)
                    self.assertLessEqual(len(labels), 31)
                    all_calls = ended_count + bumped_count
                    edges = [float(label.rstrip("+").split("-")[0]) for label in labels]
                    self.assertEqual(edges, sorted(edges))
                    for i, label in enumerate(labels):
                        low = edges[i]
                        if label.endswith("+"):
                            self.assertEqual(i, len(labels) - 1)
                            expected = all_calls * (1 - law_cdf(law, low))
                        else:
                            expected = all_calls * (law_cdf(law, float(label.split("-")[1])) - law_cdf(law, low))
                        self.assertAlmostEqual(sets[law_label][i], expected, delta=2e-3 + 1e-3 * expected)

    def test_call_back_shares_are_the_models(self):
        for h, charts in self.each_page():
            labels, sets = charts["Share who call back"]
            self.assertEqual(labels, [g["name"] for g in h.fitted["group"]])
            self.assertEqual(len(sets), 4)
            for g, share in zip(h.fitted["group"], sets[RULE]):
                with self.subTest(group=g["name"]):
                    if "callback" in g:
                        self.assertAlmostEqual(share, g["callback"]["chance"], delta=6e-5)
                    else:
                        self.assertIn(share, (None, 0))

    def test_busy_lines_of_the_history_beside_the_fitted_models_simulation(self):
        for h, charts in self.each_page():
            [(labels, sets)] = [chart for title, chart in charts.items() if title.startswith("Busy lines")]
            self.assertEqual(len(labels), 96)
            [history] = [v for label, v in sets.items() if label.startswith("the history (")]
            simulated = sets["the fitted model simulated ({} days)".format(h.fitted["days"])]
            self.assertEqual(h.fitted["days"], DAYS[h.name])
            self.assertEqual(set(sets["lines on the board ({})".format(LINES)]), {LINES})
            for series in (history, simulated):
                self.assertEqual(len(series), 96)
                self.assertTrue(all(0 <= v <= LINES for v in series))
            # The fitted model carries the history's load: a simulation of the
            # wrong length, or of the wrong model, would not come this close.
            self.assertGreater(sum(history), 96)
            self.assertLess(abs(sum(simulated) - sum(history)), 0.1 * sum(history))

    def test_markup_in_the_history_shows_as_text(self):
        for _ in self.each_page():
            shows_as_text(self, self.page, MARKED_KEY)
            shows_as_text(self, self.page, MARKED_NAME)

    def test_the_page_may_take_nothing_from_anywhere_else(self):
        h = self.histories[0]
        check_page(self, self.page, h.path, charts=2 + len(h.fitted["group"]) + h.rate_charts())
        violated = self.page.evaluate("""new Promise(done => {
            document.addEventListener('securitypolicyviolation', e => done(e.violatedDirective));
            const img = document.createElement('img');
            img.src = 'http://127.0.0.1:9/x.png';
            document.body.append(img);
            setTimeout(() => done('none'), 5000);
        })""")
        self.assertEqual(violated, "img-src")
        self.page.console_errors.clear()

    def test_a_page_that_cannot_be_written_stops_the_fit_before_it_writes_anything(self):
        h = self.histories[0]
        out = os.path.join(h.folder, "never.toml")
        for page, why in ((os.path.join(h.folder, "none", "p.html"), "no such folder"), (h.folder, "it is a folder")):
            with self.subTest(page=page):
                done = run_wgserver("model", "fit", h.recording, "--out", out, "--html", page)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                self.assertEqual(done.stderr, "{}: cannot write the page: {}\n".format(page, why))
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
