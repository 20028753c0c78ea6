"""The demo front end (demo/www), the real page in the test build: each panel's button
reaches the shell and the panel shows what came back. The page's files are served as they
are, with the steps driver added to its head so the test can press its buttons and read
its logs."""
import http.client
import json
import os
import re
import shlex
import signal
import socket
import subprocess
import sys
import time
import unittest
import urllib.parse

from harness import (DEFAULT_TIMEOUT, SOURCE_DIR, DovraTestCase, Steps, dovra_binary, guess_type,
                     wait_until)

DEMO_WWW = os.path.join(SOURCE_DIR, "demo", "www")
DEMO_SERVER = os.path.join(SOURCE_DIR, "demo", "serve.py")
FAKE_NOTIFYD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_notifyd.py")
DRIVER = '<script src="/report.js"></script><script src="/services/driver.js"></script>'
# The test build's sign-in host suffix is "signin.test": a navigation here goes to xdg-open.
PROVIDER_URL = "http://demo.signin.test/auth/v1/authorize?provider=demo"
NAME_RULE = "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."

# Binary paths a shown command must carry through a shell unchanged.
QUOTED_PATHS = ["/opt/dovra/dovra", "/home/me/my dovra/dovra", "/tmp/it's/dovra",
                "/tmp/$HOME/`id`/dovra", '/tmp/"quoted"\\/dovra']

# Commands the front end holds no grant for, and the permission check's answer to each.
REFUSED_COMMANDS = [
    ("plugin:window|start_dragging", "Command plugin:window|start_dragging not allowed by ACL"),
    ("plugin:webview|print", "Command plugin:webview|print not allowed by ACL"),
    ("plugin:deep-link|get_current", "Command plugin:deep-link|get_current not allowed by ACL"),
]


class DemoPageTestCase(DovraTestCase):
    def setUp(self):
        super().setUp()
        for name in os.listdir(DEMO_WWW):
            with open(os.path.join(DEMO_WWW, name), encoding="utf-8") as f:
                body = f.read()
            path = "/" + name
            if name == "index.html":
                body = body.replace("</head>", DRIVER + "</head>", 1)
                path = "/"
            self.server.add_page(path, body, content_type=guess_type(name))
        self.server.add_page("/demo-config.json",
                             json.dumps({"providerUrl": PROVIDER_URL, "dovraBinary": dovra_binary()}),
                             content_type="application/json")

    def launch_demo(self):
        dovra = self.launch()
        self.steps = Steps(self.server)
        self.steps.value("return 1")
        return dovra

    def press(self, button_id):
        self.steps.value(f"document.getElementById({button_id!r}).click();")

    def set_value(self, element_id, value):
        self.steps.value(f"document.getElementById({element_id!r}).value = {json.dumps(value)};")

    def text(self, element_id):
        return self.steps.value(f"return document.getElementById({element_id!r}).textContent;")

    def wait_for_entry(self, panel, pattern):
        """Waits until the panel's log has an entry matching `pattern` (a regular
        expression); returns that entry's text."""
        return self.steps.value(f"""
            const pattern = new RegExp({json.dumps(pattern)});
            for (;;) {{
              const entries = [...document.querySelectorAll("#{panel}-log li span")];
              const found = entries.find((entry) => pattern.test(entry.textContent));
              if (found) return found.textContent;
              await new Promise((resolve) => setTimeout(resolve, 50));
            }}""", timeout=DEFAULT_TIMEOUT)


class DemoPanelsTest(DemoPageTestCase):
    def start_notification_server(self):
        self.record = os.path.join(self.session.tmp, "notifyd.jsonl")
        self.session.spawn(["/usr/bin/python3", FAKE_NOTIFYD, self.record])
        wait_until(lambda: os.path.exists(self.record + ".ready"), what="the fake notification server")

    def notifications(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            calls = [json.loads(line) for line in f if line.strip()]
        return [(c["summary"], c["body"]) for c in calls if c["method"] == "Notify"]

    def urgent(self, window):
        hints = self.session.x("xprop", "-id", str(window), "WM_HINTS", "_NET_WM_STATE")
        return "urgency hint" in hints.lower() or "_NET_WM_STATE_DEMANDS_ATTENTION" in hints

    def test_both_notification_buttons_notify_and_the_countdown_asks_for_attention(self):
        self.start_notification_server()
        dovra = self.launch_demo()
        window = dovra.window()

        self.press("notify-bridge")
        self.press("notify-web")
        self.wait_for_entry("notifications", r"^Sent through new Notification")
        self.assertEqual(self.wait_for_entry("notifications", "requestPermission"),
                         'Notification.requestPermission() answered "granted".')
        wait_until(lambda: len(self.notifications()) >= 2, what="two notifications")
        self.assertEqual(sorted(self.notifications()), [
            ("Hello from the demo", "Sent through window.Notification."),
            ("Hello from the demo", "Sent through window.__dovraNotify."),
        ])

        # The countdown leaves the user time to switch away (here: before it starts); then
        # the window asks for attention.
        self.session.spawn(["xmessage", "-title", "focus-thief", "focus thief"])
        other = wait_until(lambda: self.session.x("xdotool", "search", "--onlyvisible", "--name",
                                                  "^focus-thief$", check=False).split(),
                           what="another window")[0]
        self.session.x("xdotool", "windowactivate", "--sync", other)
        self.press("attention")
        self.assertEqual(self.text("attention"), "Asking in 5 s\u2026 switch away now")
        self.assertEqual(self.wait_for_entry("notifications", "^Asked"),
                         "Asked for the user\u2019s attention.")
        wait_until(lambda: self.urgent(window), what="the urgency hint")
        self.assertEqual(self.text("attention"), "Ask for attention in 5 s")

    def test_an_emitted_event_arrives_and_a_bad_event_name_shows_the_shells_answer(self):
        dovra = self.launch_demo()
        self.set_value("event-payload", "hi \"there\"")
        self.press("event-listen")
        self.assertRegex(self.wait_for_entry("events", "^Listening"),
                         r"^Listening to demo-ping \(listener \d+\)\.$")
        self.press("event-emit")
        heard = self.wait_for_entry("events", "^Heard")
        name, payload = re.fullmatch(r"Heard (\S+): (.*)", heard).groups()
        self.assertEqual(name, "demo-ping")
        self.assertEqual(json.loads(payload)["text"], "hi \"there\"")

        self.press("event-unlisten")
        self.wait_for_entry("events", "^Stopped listening to demo-ping")

        self.set_value("event-name", "no spaces allowed")
        self.press("event-listen")
        self.assertEqual(self.wait_for_entry("events", "^invalid args"),
                         f"invalid args `event` for command `listen`: {NAME_RULE}")
        self.assertClosesCleanly(dovra)

    def test_a_refused_command_shows_the_permission_checks_answer_verbatim(self):
        self.launch_demo()
        for command, refusal in REFUSED_COMMANDS:
            with self.subTest(command=command):
                self.set_value("refused-command", command)
                self.press("refused-call")
                self.assertEqual(self.wait_for_entry("refused", re.escape(refusal)), refusal)
                self.assertEqual(self.steps.value(
                    'return document.querySelector("#refused-log li").className'), "refusal")

    def test_a_file_dropped_on_the_window_shows_its_path_and_position(self):
        dropped = os.path.join(self.session.home, "dropped fil\u00e9.txt")
        with open(dropped, "w") as f:
            f.write("dropped\n")
        dovra = self.launch_demo()
        self.wait_for_entry("drops", "^Listening to the window")
        window = dovra.window()
        self.session.x("xdotool", "windowactivate", "--sync", str(window))

        self.session.drag_files([dropped], window, 500, 400)
        entry = self.wait_for_entry("drops", "^Dropped")
        self.assertRegex(entry, r"^Dropped at \(\d+, \d+\): ")
        self.assertEqual(entry.split(": ", 1)[1], dropped)
        self.assertTrue(self.wait_for_entry("drops", "^Enter").endswith("with 1 file(s)."))


class DemoTitleBarTest(DemoPageTestCase):
    def maximized(self):
        state = self.session.x("xprop", "-id", str(self.window), "_NET_WM_STATE")
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

    def title_bar_point(self):
        """The middle of the title bar's hint text, in the X window's coordinates. Taken in
        the window's first size, it stays on the bar: maximized, the bar only grows."""
        box = self.steps.value("""const r = document.querySelector(".title-bar__hint").getBoundingClientRect();
                                  return {x: r.x + r.width / 2, y: r.y + r.height / 2};""")
        # Where the web view's (0, 0) lies in the X window (below the menu bar).
        self.steps.value("""window.nextMove = new Promise((resolve) => addEventListener("mousemove",
            (e) => resolve({x: e.screenX - e.clientX, y: e.screenY - e.clientY}), {once: true}));""")
        self.session.x("xdotool", "mousemove", "--window", str(self.window), "700", "600")
        view = self.steps.value("return await window.nextMove;")
        info = self.session.x("xwininfo", "-id", str(self.window))
        left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        return str(round(box["x"] + view["x"] - left)), str(round(box["y"] + view["y"] - top))

    def double_click(self, point):
        x, y = point
        self.session.x("xdotool", "mousemove", "--window", str(self.window), x, y,
                       "click", "--repeat", "2", "--delay", "80", "1")
        # Let the double-click time pass, so the next click starts a new count.
        time.sleep(0.6)

    def test_a_double_click_on_the_title_bar_maximizes_and_restores_the_window(self):
        dovra = self.launch_demo()
        self.window = dovra.window()
        self.session.x("xdotool", "windowactivate", "--sync", str(self.window))
        wait_until(lambda: self.text("window-state") == "window: normal", what="the window state")
        self.assertFalse(self.maximized())
        title_bar = self.title_bar_point()

        self.double_click(title_bar)
        wait_until(self.maximized, what="the window to be maximized")
        wait_until(lambda: self.text("window-state") == "window: maximized", what="the page to see it")
        self.assertEqual(self.wait_for_entry("window", "^Maximized"), "Maximized.")

        self.double_click(title_bar)
        wait_until(lambda: not self.maximized(), what="the window to be restored")
        self.assertEqual(self.wait_for_entry("window", "^Restored"), "Restored.")
        self.assertClosesCleanly(dovra, self.window)


class StepsOfTheNextDocument(Steps):
    """Steps for the document the window loads next: its count starts again at 1, so only
    the reports made from now on are its own."""

    def __init__(self, server):
        super().__init__(server)
        self.after = server.report_count()

    def run(self, code, timeout=None):
        n = self.start(code)
        return self.server.wait_for_report("step", match=lambda r: r.get("n") == n, after=self.after,
                                           timeout=timeout or DEFAULT_TIMEOUT)


class DemoSignInTest(DemoPageTestCase):
    def forget_steps(self):
        """Drops the published steps, which the document the window loads next must not
        run again; returns the steps for that document."""
        for path in [p for p in self.server.pages if p.startswith("/services/step/")]:
            del self.server.pages[path]
        return StepsOfTheNextDocument(self.server)

    def test_sign_in_opens_the_provider_in_the_browser_and_the_shown_command_returns(self):
        self.session.add_recording_stub("xdg-open")
        running = self.launch_demo()
        window = running.window()

        self.press("sign-in-start")
        wait_until(lambda: self.session.stub_calls("xdg-open"), what="xdg-open")
        [[opened]] = self.session.stub_calls("xdg-open")
        provider = urllib.parse.urlsplit(opened)
        self.assertEqual((provider.scheme, provider.netloc, provider.path),
                         ("http", "demo.signin.test", "/auth/v1/authorize"))
        query = urllib.parse.parse_qs(provider.query)
        self.assertEqual(query["provider"], ["demo"])
        [state] = query["state"]
        self.assertRegex(state, r"^[0-9a-f]{16}$")

        # The window stayed on the demo page, which shows the link and the command.
        self.assertEqual(self.steps.value("return location.href"), self.server.url)
        link = self.text("sign-in-link")
        self.assertEqual(link, f"dovra://auth/callback?code=demo-{state}#state={state}")
        command = self.text("sign-in-command")
        self.assertEqual(shlex.split(command), [dovra_binary(), link])

        for path in QUOTED_PATHS:
            with self.subTest(path=path):
                quoted = self.steps.value(f"return shellQuote({json.dumps(path)});")
                self.assertEqual(shlex.split(quoted), [path])

        # Pasted into a shell, the command hands the link to the running instance.
        next_steps = self.forget_steps()
        later = self.session.spawn(["/bin/sh", "-c", command])
        self.assertEqual(later.wait(timeout=DEFAULT_TIMEOUT), 0)
        wait_until(lambda: f"/?code=demo-{state}" in self.server.paths(), what="the return's load")

        self.steps = next_steps
        self.assertEqual(self.wait_for_entry("sign-in", "^Back in dovra"),
                         f"Back in dovra with query ?code=demo-{state} and fragment #state={state}")
        self.assertEqual(self.wait_for_entry("sign-in", "^Its state"), "Its state is the one this page sent.")
        self.assertTrue(running.running())
        self.assertEqual(running.window(), window)
        self.assertEqual(len(self.session.stub_calls("xdg-open")), 1)
        self.assertClosesCleanly(running, window)


def read_www(name):
    with open(os.path.join(DEMO_WWW, name), "rb") as f:
        return f.read()


# What demo/serve.py answers: request path, status, and the file of www/ it serves (None:
# only the status counts).
SERVER_CASES = [
    ("/", 200, "index.html"),
    ("/demo.js", 200, "demo.js"),
    ("/auth/v1/authorize?provider=demo&state=0123456789abcdef", 200, "provider.html"),
    ("/missing.html", 404, None),
    # Nothing outside www/ is served, however the path is spelled.
    ("/../serve.py", 404, None),
    ("/%2e%2e/serve.py", 404, None),
    ("/..%2fserve.py", 404, None),
    ("//etc/passwd", 404, None),
]


class DemoServerTest(unittest.TestCase):
    """demo/serve.py, which tools/run.sh --demo starts: the page's files, the stand-in
    provider, the page's configuration, on loopback only, and a clean stop."""

    def setUp(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.server = subprocess.Popen([sys.executable, DEMO_SERVER, "--port", str(self.port),
                                        "--dovra", "/opt/it's/dovra"],
                                       stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.stop)
        # Its first line says it serves; the port is bound by then.
        self.assertIn("serving", self.server.stderr.readline())

    def stop(self):
        if self.server.poll() is None:
            self.server.kill()
            self.server.wait()
        self.server.stderr.close()

    def get(self, path):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=DEFAULT_TIMEOUT)
        try:
            connection.request("GET", path)
            response = connection.getresponse()
            return response.status, response.getheader("Content-Type"), response.read()
        finally:
            connection.close()

    def test_it_serves_the_page_the_provider_and_nothing_else(self):
        for path, status, file in SERVER_CASES:
            with self.subTest(path=path):
                answer_status, _, body = self.get(path)
                self.assertEqual(answer_status, status)
                if file:
                    self.assertEqual(body, read_www(file))

        status, content_type, body = self.get("/demo-config.json")
        self.assertEqual((status, content_type), (200, "application/json"))
        self.assertEqual(json.loads(body), {
            "providerUrl": f"http://localhost:{self.port}/auth/v1/authorize?provider=demo",
            "dovraBinary": "/opt/it's/dovra",
        })

    def listening_addresses(self):
        """The local addresses of the sockets listening on the server's port (/proc/net/tcp:
        the address as little-endian hex, state 0A is LISTEN)."""
        addresses = set()
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            with open(table) as f:
                for line in f.readlines()[1:]:
                    local, state = line.split()[1], line.split()[3]
                    address, port = local.split(":")
                    if int(port, 16) == self.port and state == "0A":
                        addresses.add(address)
        return addresses

    def test_it_listens_on_loopback_only_and_stops_cleanly(self):
        self.assertEqual(self.listening_addresses(), {"0100007F"})  # 127.0.0.1
        self.server.send_signal(signal.SIGTERM)
        self.assertEqual(self.server.wait(timeout=DEFAULT_TIMEOUT), 0)
        self.assertIn("stopped", self.server.stderr.read())
        self.assertEqual(self.listening_addresses(), set())

if __name__ == "__main__":
    unittest.main()
