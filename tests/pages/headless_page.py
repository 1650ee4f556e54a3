"""A page opened in headless Chromium and driven over its DevTools socket.

    with HeadlessPage() as page:
        page.load("file:///tmp/x.html")
        page.evaluate("document.title")
        page.console_errors   # console.error calls, uncaught exceptions, log errors
        page.requests         # every URL the page asked for
        page.responses        # (URL, HTTP status) of every answer, opaque ones too
        page.click("#go")     # a person's click: the mouse pressed and released on it
        page.screenshot("x.png")

Only file:, data: and loopback http(s) URLs may be loaded, and the browser
resolves no other host name, so a page under test can reach nothing beyond
this machine. Every wait has a deadline: a hung browser fails the test
instead of stalling it.
"""

import base64
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.parse

import websocket

BROWSER = os.environ.get("QUELLAN_CHROMIUM", "/usr/bin/chromium")
START_SECONDS = 30
STEP_SECONDS = 20


class PageError(Exception):
    pass


def _allowed(url):
    parts = urllib.parse.urlsplit(url)
    if parts.scheme in ("file", "data", "about"):
        return True
    return parts.scheme in ("http", "https", "ws") and parts.hostname in ("127.0.0.1", "::1", "localhost")


def file_url(path):
    return "file://" + urllib.parse.quote(os.path.abspath(path))


class HeadlessPage:
    def __init__(self, width=1200, height=900):
        self.width, self.height = width, height
        self.console_errors = []
        self.requests = []
        self.responses = []
        self._next_id = 0
        self._events = []
        self._browser = None
        self._socket = None
        self._profile = None
        self._session = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *_):
        self.close()

    def _start(self):
        self._profile = tempfile.mkdtemp(prefix="quellan-chromium-")
        args = [BROWSER, "--headless=new", "--remote-debugging-port=0",
                "--user-data-dir=" + self._profile, "--no-first-run", "--no-default-browser-check",
                "--disable-gpu", "--disable-extensions", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-default-apps",
                "--mute-audio", "--hide-scrollbars", "--allow-file-access-from-files",
                "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost",
                "--window-size={},{}".format(self.width, self.height), "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self._browser = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True)
        port_file = os.path.join(self._profile, "DevToolsActivePort")
        deadline = time.monotonic() + START_SECONDS
        lines = []
        while len(lines) < 2:
            if self._browser.poll() is not None:
                raise PageError("chromium exited with status {} before it listened".format(self._browser.returncode))
            if time.monotonic() > deadline:
                raise PageError("chromium did not write DevToolsActivePort within {} s".format(START_SECONDS))
            time.sleep(0.05)
            try:
                with open(port_file) as f:
                    lines = f.read().split()
            except FileNotFoundError:
                pass
        self._socket = websocket.create_connection("ws://127.0.0.1:{}{}".format(lines[0], lines[1]),
                                                   timeout=STEP_SECONDS, suppress_origin=True)
        target = self._call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self._session = self._call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                   session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self._call(domain + ".enable")
        self._metrics(self.height)

    def close(self):
        if self._socket is not None:
            try:
                self._socket.settimeout(2)
                self._send("Browser.close", {}, session=False)
            except Exception:
                pass
            self._socket.close()
            self._socket = None
        if self._browser is not None:
            try:
                self._browser.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self._browser.pid, signal.SIGKILL)
                self._browser.wait(timeout=5)
            self._browser = None
        if self._profile is not None:
            shutil.rmtree(self._profile, ignore_errors=True)
            self._profile = None

    def _send(self, method, params, session=True):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = self._session
        self._socket.send(json.dumps(message))
        return self._next_id

    def _receive(self, deadline):
        if time.monotonic() > deadline:
            raise PageError("no answer from chromium within {} s".format(STEP_SECONDS))
        self._socket.settimeout(max(0.1, deadline - time.monotonic()))
        try:
            message = json.loads(self._socket.recv())
        except websocket.WebSocketTimeoutException:
            raise PageError("no answer from chromium within {} s".format(STEP_SECONDS)) from None
        if "method" in message:
            self._note(message["method"], message.get("params", {}))
        return message

    def _note(self, method, params):
        self._events.append(method)
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console_errors.append("console." + params["type"] + ": " + text)
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            text = details.get("exception", {}).get("description") or details.get("text", "")
            self.console_errors.append("exception: " + text)
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
            self.console_errors.append("log: " + params["entry"].get("text", ""))
        elif method == "Network.requestWillBeSent":
            self.requests.append(params.get("request", {}).get("url", ""))
        elif method == "Network.responseReceived":
            response = params.get("response", {})
            self.responses.append((response.get("url", ""), response.get("status")))

    def _call(self, method, params=None, session=True):
        wanted = self._send(method, params or {}, session)
        deadline = time.monotonic() + STEP_SECONDS
        while True:
            message = self._receive(deadline)
            if message.get("id") == wanted:
                if "error" in message:
                    raise PageError("{}: {}".format(method, message["error"].get("message")))
                return message.get("result", {})

    def load(self, url):
        """Opens the URL and waits for its load event."""
        if not _allowed(url):
            raise PageError("refusing to open {}: only file: and loopback URLs".format(url))
        self._events.clear()
        result = self._call("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise PageError("{}: {}".format(url, result["errorText"]))
        deadline = time.monotonic() + STEP_SECONDS
        while "Page.loadEventFired" not in self._events:
            self._receive(deadline)

    def evaluate(self, expression):
        """The value of a JavaScript expression (awaited when it is a promise)."""
        result = self._call("Runtime.evaluate",
                            {"expression": expression, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise PageError("{}: {}".format(expression, details.get("exception", {}).get("description")
                                            or details.get("text")))
        return result.get("result", {}).get("value")

    def until(self, expression, seconds):
        """Seconds until the expression held in the page, asked every 50 ms;
        None when it had not within `seconds`."""
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            if self.evaluate(expression):
                return time.monotonic() - start
            time.sleep(0.05)
        return None

    def click(self, selector, hold=0.3):
        """The mouse moved to the middle of the first element the selector
        finds, pressed there for `hold` seconds, as long as a person's
        press, and released: a page that replaces the element meanwhile, or
        covers it, gets no click on it."""
        box = self.evaluate("""(e => {
            if (!e) return null;
            e.scrollIntoView({block: "center"});
            const r = e.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2, r.width * r.height];
        })(document.querySelector(%s))""" % json.dumps(selector))
        if not box or not box[2]:
            raise PageError("nothing to click at {}".format(selector))
        x, y = box[0], box[1]
        self._call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
        self._call("Input.dispatchMouseEvent", {"type": "mousePressed", "x": x, "y": y, "button": "left",
                                                "buttons": 1, "clickCount": 1})
        time.sleep(hold)
        self._call("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": x, "y": y, "button": "left",
                                                "buttons": 0, "clickCount": 1})

    def type_text(self, text):
        """Text typed into whatever has the focus."""
        self._call("Input.insertText", {"text": text})

    def inked_canvases(self):
        """For each canvas in document order, its id and how many of its pixels are not transparent."""
        return self.evaluate("""[...document.querySelectorAll('canvas')].map(c => {
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let inked = 0;
            for (let i = 3; i < d.length; i += 4) if (d[i] !== 0) inked++;
            return {id: c.id, inked: inked, pixels: c.width * c.height};
        })""")

    def screenshot(self, path, most_height=None):
        """A PNG of the whole page, or of its top `most_height` pixels: the view is made as tall as
        that and given two frames to paint before it is taken."""
        height = self.evaluate("Math.ceil(document.documentElement.scrollHeight)")
        if most_height is not None:
            height = min(height, most_height)
        self._metrics(height)
        try:
            self.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")
            data = self._call("Page.captureScreenshot", {"format": "png"})["data"]
        finally:
            self._metrics(self.height)
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def _metrics(self, height):
        self._call("Emulation.setDeviceMetricsOverride",
                   {"width": self.width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def disallowed_requests(self):
        return [url for url in self.requests if not _allowed(url)]


if __name__ == "__main__":
    import argparse

    parser = argparse.ArgumentParser(description="Take a screenshot of a local page in headless Chromium.")
    parser.add_argument("page", help="an HTML file, or a file: or loopback URL")
    parser.add_argument("png", help="where to write the screenshot")
    parser.add_argument("--width", type=int, default=1000)
    parser.add_argument("--most-height", type=int, help="cut the page at this many pixels")
    given = parser.parse_args()
    with HeadlessPage(width=given.width) as page:
        page.load(given.page if "://" in given.page else file_url(given.page))
        page.screenshot(given.png, given.most_height)
        if page.console_errors:
            raise SystemExit("\n".join(page.console_errors))
