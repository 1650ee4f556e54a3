"""What every page a wgserver command writes must pass, and running wgserver."""

import os
import subprocess
import tempfile
import unittest

from headless_page import HeadlessPage, file_url

WGSERVER = os.environ.get("WGSERVER", "wgserver")
RUN_SECONDS = 120

# Chart.js ran and drew: more than this share of a chart's pixels is ink.
LEAST_INK = 0.01


def run_wgserver(*args):
    """wgserver run to its end, bounded in time: its status and what it printed."""
    return subprocess.run([WGSERVER, *args], capture_output=True, text=True, timeout=RUN_SECONDS)


def wgserver_output(*args):
    """What wgserver printed; a failure of the test when it did not exit 0."""
    done = run_wgserver(*args)
    if done.returncode != 0:
        raise AssertionError("wgserver {}: status {}: {}".format(" ".join(args), done.returncode, done.stderr))
    return done.stdout


class PageTestCase(unittest.TestCase):
    """One browser and one scratch folder for the tests of a class; write_pages(folder) makes
    the pages they open."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="page-test-")
        try:
            cls.write_pages(cls.folder.name)
            cls.page = HeadlessPage().__enter__()
        except BaseException:
            cls.folder.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.folder.cleanup()


def check_page(test, page, path, charts):
    """Opens the page and checks that it drew `charts` charts, each with ink on it, asked for
    nothing but itself and logged no error."""
    url = file_url(path)
    page.console_errors.clear()
    page.requests.clear()
    page.load(url)
    test.assertEqual(page.console_errors, [])
    test.assertEqual(page.requests, [url])
    canvases = page.inked_canvases()
    test.assertEqual(len(canvases), charts, canvases)
    for c in canvases:
        test.assertGreater(c["inked"], LEAST_INK * c["pixels"], c)
    test.assertTrue(page.evaluate("[...document.querySelectorAll('canvas')].every(c => Chart.getChart(c))"))


def chart_data(page, number):
    """The datasets of chart `number` (from 1) as Chart.js holds them: label and values."""
    return page.evaluate(
        "Chart.getChart('chart-{}').data.datasets.map(d => ({{label: d.label, data: d.data}}))".format(number))


def shows_as_text(test, page, text):
    """The text is in the page as text; no element of the kinds it names was made."""
    test.assertIn(text, page.evaluate("document.body.innerText"))
    test.assertEqual(page.evaluate("document.querySelectorAll('b, i, img, em, u').length"), 0)
