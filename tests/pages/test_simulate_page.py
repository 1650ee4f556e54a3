"""`wgserver simulate --html`: the page opens offline, its charts draw, and a
model's texts are shown as text."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_checks import PageTestCase, chart_data, check_page, run_wgserver, shows_as_text, wgserver_output  # noqa: E402

# A small evening board. The model's file name and a category key hold
# markup, as any text a sysop writes may.
MARKED_NAME = "<img src=x onerror=alert(1)>.toml"
MARKED_KEY = "<b>GUEST</b>"
MODEL = """seed = 3
days = 2
start = 2001-03-05
channels = ["1-8"]
[options]
5 = "{key}"
15 = 1
17 = 1
18 = 6
[[group]]
name = "guest"
keys = ["{key}"]
accounts = 40
calls_per_hour = 8
call_length = {{ distribution = "exponential", mean = 30 }}
callback = {{ chance = 0.5, after = {{ distribution = "fixed", mean = 5 }} }}
[[group]]
name = "member"
keys = ["MEMBER"]
accounts = 60
calls_per_hour = 10
call_length = {{ distribution = "exponential", mean = 20 }}
""".format(key=MARKED_KEY)
LINES = 8


class SimulatePageTest(PageTestCase):
    @classmethod
    def write_pages(cls, folder):
        model = os.path.join(folder, MARKED_NAME)
        with open(model, "w") as f:
            f.write(MODEL)
        cls.alone = os.path.join(folder, "alone.html")
        cls.both = os.path.join(folder, "both.html")
        wgserver_output("simulate", model, "--html", cls.alone)
        cls.summary = wgserver_output("simulate", model, "--html", cls.both, "--no-module")

    def test_charts_draw_with_no_error_and_nothing_fetched(self):
        for path in (self.alone, self.both):
            with self.subTest(page=os.path.basename(path)):
                check_page(self, self.page, path, charts=2)

    def test_busy_lines_stay_within_the_board_and_the_guarded_within_all(self):
        check_page(self, self.page, self.both, charts=2)
        sets = {d["label"]: d["data"] for d in chart_data(self.page, 1)}
        for run in ("with the module", "without the module"):
            every, guarded = sets["all lines, " + run], sets["guarded lines, " + run]
            self.assertEqual(len(every), 96)
            self.assertTrue(all(0 <= g <= a + 0.01 <= LINES + 0.01 for g, a in zip(guarded, every)), run)
            self.assertGreater(max(every), 1, run)
        self.assertEqual(set(sets["busy threshold of the guarded lines (5)"]), {5})

    def test_blocked_shares_are_the_summarys(self):
        check_page(self, self.page, self.both, charts=2)
        sets = {d["label"]: d["data"] for d in chart_data(self.page, 2)}
        rows = 0
        for line in self.summary.splitlines():
            words = line.split()
            if words and words[0] in ("guest", "member"):
                row = ["guest", "member"].index(words[0])
                # group, calls, blocked (share%), calls, blocked (share%), bumps, refused
                self.assertAlmostEqual(sets["without the module"][row], float(words[3].strip("(%)")), places=2)
                self.assertAlmostEqual(sets["with the module"][row], float(words[6].strip("(%)")), places=2)
                rows += 1
        self.assertEqual(rows, 2, self.summary)

    def test_a_page_that_cannot_be_written_stops_the_run_before_it_starts(self):
        model = os.path.join(self.folder.name, MARKED_NAME)
        for page, why in ((os.path.join(self.folder.name, "none", "p.html"), "no such folder"),
                          (self.folder.name, "it is a folder")):
            with self.subTest(page=page):
                done = run_wgserver("simulate", model, "--html", page)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                self.assertEqual(done.stderr, "{}: cannot write the page: {}\n".format(page, why))

    def test_markup_in_the_model_shows_as_text(self):
        check_page(self, self.page, self.alone, charts=2)
        shows_as_text(self, self.page, MARKED_KEY)
        shows_as_text(self, self.page, MARKED_NAME)
        self.assertIn(MARKED_NAME, self.page.evaluate("document.title"))


if __name__ == "__main__":
    unittest.main()
