"""`wgserver report --html`: the page opens offline, its charts draw, and the
category keys of the report are shown as text."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_checks import PageTestCase, chart_data, check_page, shows_as_text, wgserver_output  # noqa: E402

MARKED_KEY = "<i>VI</i>&lt"   # 12 characters, as many as a report row keeps
KEYS = ["DEMO", MARKED_KEY, "NEWUSER", "VISITOR", "TRIAL", "BASIC", "MEMBER", "REGULAR", "PREMIUM", "SPONSOR"]
SLOTS = "             06-12 13-15 16-18 19    20    21    22    23    24    01    02-05\n"


def block(dates, table, count):
    """A table as the module writes it; row r, slot s holds count(r, s)."""
    text = "-" * 80 + "\n" + "{} Orvimax Quellan Activity Report: {}\n".format(dates, table) + SLOTS
    for r, key in enumerate(KEYS):
        text += "{:<13.12}".format(key) + "".join("{:<6}".format(count(r, s)) for s in range(11)) + "\n"
    return text


def report_file(folder):
    text = ""
    for day, dates in enumerate(("06/13/26-06/14/26", "06/14/26-06/15/26")):
        for k, table in enumerate(("LOGONS", "WARNINGS", "BUMPS", "DELAYS")):
            text += block(dates, table, lambda r, s: (day + 1) * (r + s + k) % 50)
    path = os.path.join(folder, "quellans.rpt")
    with open(path, "w") as f:
        f.write(text)
    return path


class ReportPageTest(PageTestCase):
    @classmethod
    def write_pages(cls, folder):
        cls.html = os.path.join(folder, "report.html")
        if wgserver_output("report", report_file(folder), "--html", cls.html):
            raise AssertionError("report --html printed the text as well")

    def test_charts_draw_with_no_error_and_nothing_fetched(self):
        check_page(self, self.page, self.html, charts=3)

    def test_the_charts_hold_the_reports_counts(self):
        check_page(self, self.page, self.html, charts=3)
        totals = {d["label"]: d["data"] for d in chart_data(self.page, 1)}
        expected = [sum((day + 1) * (r + s) % 50 for r in range(10) for s in range(11)) for day in (0, 1)]
        self.assertEqual(totals["Log-ons"], expected)
        by_slot = {d["label"]: d["data"] for d in chart_data(self.page, 2)}
        self.assertEqual(by_slot["Bumps"], [sum(2 * (r + s + 2) % 50 for r in range(10)) for s in range(11)])
        by_category = {d["label"]: d["data"] for d in chart_data(self.page, 3)}
        self.assertEqual(by_category["Delayed log-ons"], [sum(2 * (r + s + 3) % 50 for s in range(11)) for r in range(10)])
        self.assertEqual(self.page.evaluate("Chart.getChart('chart-3').data.labels"), KEYS)

    def test_a_category_key_with_markup_shows_as_text(self):
        check_page(self, self.page, self.html, charts=3)
        shows_as_text(self, self.page, MARKED_KEY)
        cells = self.page.evaluate("[...document.querySelectorAll('tbody th')].map(c => c.textContent)")
        self.assertEqual(cells.count(MARKED_KEY), 8)   # a row of each table of each day


if __name__ == "__main__":
    unittest.main()
