"""The harness itself: that it sees what the page tests rely on it to see."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_page import HeadlessPage, PageError, file_url  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


class HeadlessPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = HeadlessPage(width=320, height=200).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def setUp(self):
        self.page.console_errors.clear()
        self.page.requests.clear()

    def test_drawn_and_blank_canvases_are_told_apart(self):
        self.page.load(file_url(os.path.join(FIXTURES, "drawn.html")))
        inked = {c["id"]: c["inked"] for c in self.page.inked_canvases()}
        self.assertEqual(inked, {"drawn": 100, "blank": 0})
        self.assertEqual(self.page.console_errors, [])

    def test_console_errors_and_uncaught_exceptions_are_collected(self):
        self.page.load(file_url(os.path.join(FIXTURES, "faulty.html")))
        errors = self.page.console_errors
        self.assertEqual(len(errors), 2, errors)
        self.assertIn("told of a fault", errors[0])
        self.assertIn("undefinedFunction", errors[1])

    def test_every_request_is_recorded(self):
        self.page.load(file_url(os.path.join(FIXTURES, "drawn.html")))
        self.assertTrue(any(url.endswith("/drawn.html") for url in self.page.requests), self.page.requests)
        self.assertTrue(any(url.endswith("/dot.svg") for url in self.page.requests), self.page.requests)
        self.assertEqual(self.page.disallowed_requests(), [])

    def test_only_local_urls_are_opened(self):
        for url in ("http://example.com/", "https://192.0.2.1/x.html", "ftp://127.0.0.1/"):
            with self.subTest(url=url), self.assertRaises(PageError):
                self.page.load(url)

    def test_a_missing_file_is_a_fault(self):
        with self.assertRaises(PageError):
            self.page.load(file_url(os.path.join(FIXTURES, "no-such-page.html")))

    def test_screenshot_is_a_png_of_the_whole_page(self):
        self.page.load(file_url(os.path.join(FIXTURES, "drawn.html")))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "shot.png")
            self.page.screenshot(path)
            with open(path, "rb") as f:
                head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(int.from_bytes(head[16:20], "big"), 320)


if __name__ == "__main__":
    unittest.main()
