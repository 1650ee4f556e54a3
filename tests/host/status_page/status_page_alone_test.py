"""The status page in headless Chromium, served with made-up boards: what a
caller typed shows as text, a new board shows within a second, and the page
asks for nothing but its own server."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.environ["PAGES_HARNESS"])
from headless_page import HeadlessPage  # noqa: E402

FIXTURE = os.environ["STATUS_PAGE_FIXTURE"]
MARKUP = "<b>BERT</b><script>document.title='owned'</script>"


class StatusPageAlone(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = subprocess.Popen([FIXTURE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = cls.server.stdout.readline().split()
        assert line[0] == "address", line
        # The harness's browser resolves no name but localhost, and maps even address literals.
        cls.url = "http://localhost:" + line[1].rsplit(":", 1)[1] + "/"
        cls.page = HeadlessPage(width=1200, height=800).__enter__()
        cls.page.load(cls.url)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.server.stdin.close()
        cls.server.wait(timeout=10)

    def cell(self, channel, column):
        return self.page.evaluate(
            "document.querySelector('tr[data-channel=\"{}\"] td.{}').textContent".format(channel, column))

    def test_1_lines_in_channel_order_with_their_callers(self):
        self.assertIsNotNone(self.page.until("document.querySelectorAll('#lines tr').length === 9", 5))
        self.assertEqual(self.page.evaluate("[...document.querySelectorAll('#lines tr')].map(r => r.dataset.channel)"),
                         [str(n) for n in range(1, 10)])
        self.assertEqual(self.cell(1, "user"), "ANNA")
        self.assertEqual(self.cell(1, "category"), "DEMO")
        self.assertEqual(self.cell(1, "online"), "0:12:34")
        self.assertEqual(self.cell(3, "status"), "logging on")
        self.assertEqual(self.cell(9, "status"), "in a program")
        self.assertEqual(self.cell(4, "status"), "free")
        self.assertEqual(self.page.evaluate("document.getElementById('busy').textContent"), "3 / 7")
        self.assertEqual(self.page.evaluate("document.getElementById('logons').textContent"), "12")
        self.assertIn("DORA", self.page.evaluate("document.getElementById('delayed').textContent"))

    def test_2_markup_in_a_user_id_is_shown_as_text(self):
        self.assertEqual(self.cell(2, "user"), MARKUP)
        self.assertEqual(self.page.evaluate("document.querySelectorAll('#lines b, #lines script').length"), 0)
        self.assertEqual(self.page.evaluate("document.title"), "Board status")

    def test_3_a_new_board_shows_within_a_second(self):
        self.assertEqual(self.cell(1, "warned"), "")
        self.server.stdin.write("next\n")
        self.server.stdin.flush()
        took = self.page.until("document.querySelector('tr[data-channel=\"1\"]').classList.contains('warned')", 5)
        self.assertIsNotNone(took)
        self.assertLess(took, 1.0)
        self.assertEqual(self.cell(1, "warned"), "warned")
        self.assertEqual(self.page.evaluate("document.getElementById('link').textContent"), "live")

    def test_4_nothing_from_elsewhere_and_no_errors(self):
        self.assertEqual(self.page.disallowed_requests(), [])
        origin = self.url.rstrip("/")
        self.assertTrue(all(u.startswith(origin) for u in self.page.requests), self.page.requests)
        self.assertEqual(self.page.console_errors, [])


if __name__ == "__main__":
    unittest.main()
