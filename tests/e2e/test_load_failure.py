"""Failed loads in real WebKitGTK: a front end that refuses connections shows the program's
own page in place of WebKit's error text, which loads the failed URL again by itself once
the server answers (query and fragment kept, no history entry of its own); navigations
ended on purpose, and failures inside frames, show nothing."""
import gi

from harness import DovraTestCase, wait_until

gi.require_version("Gio", "2.0")
from gi.repository import Gio  # noqa: E402

LINK = "dovra://auth/callback?code=a%22b#state"
SIGN_IN_URL = "http://abc.signin.test/auth/v1/authorize?provider=google&redirect_to=x"
# A port nothing listens on: loads from it are refused.
CLOSED_PORT_URL = "http://127.0.0.1:9/unreachable?x=1"

# The front end: reports each load, with what the page finds of its history and bridge.
FRONT_END = """<!doctype html><meta charset="utf-8"><title>front end</title>
<script src="/report.js"></script><script>
  document.addEventListener("DOMContentLoaded", async () => {
    let version;
    try {
      version = await window.__SHELL_INTERNALS__.invoke("plugin:app|version");
    } catch (e) {
      version = "refused: " + e;
    }
    report({ kind: "load", url: location.href, search: location.search, hash: location.hash,
             historyLength: history.length, version });
  });
</script><body>front end</body>"""

# A page that leaves for "/landed?x=1#part" the first time it finds the server gone, and
# reports each time it is shown (also when Back brings it back).
LEAVING = """<!doctype html><meta charset="utf-8"><title>leaving</title>
<script src="/report.js"></script><script>
  addEventListener("pageshow", async () => {
    report({ kind: "shown", url: location.href });
    if (sessionStorage.getItem("left")) return;
    sessionStorage.setItem("left", "1");
    for (;;) {
      try {
        await fetch("/report.js", { cache: "no-store" });
      } catch (e) {
        break;
      }
      await new Promise((done) => setTimeout(done, 100));
    }
    location.href = "/landed?x=1#part";
  });
</script><body>leaving</body>"""

# Reports its load, then goes back once.
LANDED = """<!doctype html><meta charset="utf-8"><title>landed</title>
<script src="/report.js"></script><script>
  document.addEventListener("DOMContentLoaded", async () => {
    await report({ kind: "landed", url: location.href, historyLength: history.length });
    if (sessionStorage.getItem("back")) return;
    sessionStorage.setItem("back", "1");
    history.back();
  });
</script><body>landed</body>"""

WEBKIT_ERROR_TEXTS = ("Could not connect", "Connection refused", "Error resolving",
                      "Failed to", "Load request")


class LoadFailureTest(DovraTestCase):
    def expected_sentence(self):
        # What the system reports about the network decides between the two sentences.
        if not Gio.NetworkMonitor.get_default().get_network_available():
            return "You're offline."
        return "dovra can't reach 127.0.0.1."

    def wait_for_failure_page(self, window):
        shown = {}

        def page_shown():
            shown["text"] = self.session.copied_text(window)
            return "Try again" in shown["text"]
        wait_until(page_shown, timeout=30, what="the failed-load page")
        return shown["text"]

    def assertShowsTheFailurePage(self, text):
        self.assertIn("dovra", text)
        self.assertIn(self.expected_sentence(), text)
        self.assertIn("tries again by itself", text)
        for webkit_text in WEBKIT_ERROR_TEXTS:
            self.assertNotIn(webkit_text, text)

    def test_a_refused_front_end_shows_the_page_and_loads_by_itself_once_it_answers(self):
        self.server.add_page("/", FRONT_END)
        self.server.stop_listening()
        dovra = self.launch()
        window = dovra.window()
        self.assertShowsTheFailurePage(self.wait_for_failure_page(window))
        # The page holds no grants: the calls the bridge's own scripts make in it are refused.
        wait_until(lambda: 'refused a call while window "main" shows the failed-load page'
                   in dovra.stderr(), what="a refused call")

        self.server.listen_again()
        load = self.server.wait_for_report("load", timeout=30)
        self.assertEqual(load["url"], self.server.url)
        # The failed-load page held the load's own entry and no other.
        self.assertEqual(load["historyLength"], 1)
        # The page it made way for has its bridge again.
        self.assertNotIn("refused", str(load["version"]))
        self.assertNotIn("Try again", self.session.copied_text(window))
        self.assertClosesCleanly(dovra, window)

    def test_a_sign_in_return_while_offline_lands_on_its_url_once_the_server_answers(self):
        self.server.add_page("/", FRONT_END)
        running = self.launch()
        first = self.server.wait_for_report("load")
        self.assertEqual(first["historyLength"], 1)
        window = running.window()

        self.server.stop_listening()
        later = self.session.launch([LINK])
        self.assertEqual(later.wait(timeout=30), 0, later.stderr())
        self.assertShowsTheFailurePage(self.wait_for_failure_page(window))

        after = self.server.report_count()
        self.server.listen_again()
        load = self.server.wait_for_report("load", after=after, timeout=30)
        self.assertEqual(load["url"], self.server.url + "?code=a%22b#state")
        self.assertEqual(load["search"], "?code=a%22b")
        self.assertEqual(load["hash"], "#state")
        # The return replaces the first page's entry; the failed-load page added none.
        self.assertEqual(load["historyLength"], 1)
        self.assertNotIn("refused", str(load["version"]))
        self.assertTrue(running.running())
        self.assertClosesCleanly(running, window)

    def test_back_from_the_recovered_page_skips_the_failed_load_page(self):
        self.server.add_page("/", LEAVING)
        self.server.add_page("/landed", LANDED)
        dovra = self.launch()
        window = dovra.window()
        self.server.wait_for_report("shown")

        self.server.stop_listening()
        self.assertShowsTheFailurePage(self.wait_for_failure_page(window))
        after = self.server.report_count()
        self.server.listen_again()
        landed = self.server.wait_for_report("landed", after=after, timeout=30)
        self.assertEqual(landed["url"], self.server.url + "landed?x=1#part")
        # The first page and the one it went to; the failed-load page took the latter's entry.
        self.assertEqual(landed["historyLength"], 2)
        back = self.server.wait_for_report("shown", after=after)
        self.assertEqual(back["url"], self.server.url)
        self.assertClosesCleanly(dovra, window)

    def test_an_http_error_response_shows_as_the_server_sent_it(self):
        self.server.add_page("/", '<script>location.href = "/missing?x=1";</script>')
        dovra = self.launch()
        window = dovra.window()
        self.server.wait_for_request("/missing")
        wait_until(lambda: self.session.copied_text(window).strip() == "not found",
                   what="the server's own 404 text")
        self.assertClosesCleanly(dovra, window)

    def test_cancelled_navigations_and_failing_frames_show_nothing(self):
        self.session.add_recording_stub("xdg-open")
        dovra = self.launch_steps()
        window = dovra.window()
        self.steps.value("return 1")

        # The sign-in guard cancels this navigation and hands it to the browser.
        self.steps.value(f"location.href = {SIGN_IN_URL!r};")
        wait_until(lambda: self.session.stub_calls("xdg-open"), what="the sign-in hand-off")
        # A page stopping its own navigation to a server that refuses it.
        self.steps.value(f"location.href = {CLOSED_PORT_URL!r}; window.stop();")
        # A frame the page points at a port that refuses connections.
        self.steps.value(f"""const f = document.createElement("iframe");
                             f.src = {CLOSED_PORT_URL!r}; document.body.appendChild(f);
                             await Promise.race([
                               new Promise((done) => f.addEventListener("load", done)),
                               new Promise((done) => setTimeout(done, 3000))]);""")

        # Still the driver page, its own document, showing no failed-load page.
        self.assertEqual(self.steps.value("return location.href"), self.server.url)
        self.assertNotIn("Try again", self.session.copied_text(window))
        self.assertEqual(self.steps.value("return 2"), 2)
        self.assertClosesCleanly(dovra, window)
