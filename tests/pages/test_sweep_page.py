"""`wgserver simulate --sweep/--target-blocked --html`: the pages of many runs
open offline, draw each group against the option's value, and show the
model's texts as text."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_checks import PageTestCase, chart_data, check_page, shows_as_text, wgserver_output  # noqa: E402
from test_simulate_page import MARKED_NAME, MODEL  # noqa: E402

RESERVES = ["0", "1", "2", "3"]


class SweepPageTest(PageTestCase):
    @classmethod
    def write_pages(cls, folder):
        model = os.path.join(folder, MARKED_NAME)
        with open(model, "w") as f:
            f.write(MODEL)
        cls.sweep = os.path.join(folder, "sweep.html")
        cls.target = os.path.join(folder, "target.html")
        wgserver_output("simulate", model, "--days", "1", "--jobs", "2", "--sweep", "15=0..3", "--html", cls.sweep)
        wgserver_output("simulate", model, "--days", "1", "--jobs", "2", "--target-blocked", "member=1",
                        "--html", cls.target)

    def test_charts_draw_with_no_error_and_nothing_fetched(self):
        for path in (self.sweep, self.target):
            with self.subTest(page=os.path.basename(path)):
                check_page(self, self.page, path, charts=2)

    def test_each_group_is_drawn_against_the_swept_value(self):
        check_page(self, self.page, self.sweep, charts=2)
        for chart in (1, 2):
            self.assertEqual(self.page.evaluate("Chart.getChart('chart-{}').data.labels".format(chart)), RESERVES)
            lines = {d["label"]: d["data"] for d in chart_data(self.page, chart)}
            self.assertEqual(sorted(lines), ["guest", "member"])
            self.assertTrue(all(len(v) == len(RESERVES) for v in lines.values()))
        bumps = {d["label"]: d["data"] for d in chart_data(self.page, 2)}
        self.assertGreater(sum(bumps["guest"]) + sum(bumps["member"]), 0)

    def test_the_search_draws_the_target_as_a_level(self):
        check_page(self, self.page, self.target, charts=2)
        lines = {d["label"]: d["data"] for d in chart_data(self.page, 1)}
        self.assertEqual(set(lines["the target for member (1%)"]), {1})

    def test_markup_in_the_model_shows_as_text(self):
        for path in (self.sweep, self.target):
            with self.subTest(page=os.path.basename(path)):
                check_page(self, self.page, path, charts=2)
                shows_as_text(self, self.page, MARKED_NAME)


if __name__ == "__main__":
    unittest.main()
