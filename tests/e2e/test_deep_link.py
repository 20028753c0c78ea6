"""Sign-in return on Linux: a link given to a later launch is handed to the running
instance, raised as "deep-link://new-url" and turns into a navigation of the main window;
a link on the first launch's command line arrives once the application runs."""
import os
import signal
import stat
import unittest
import urllib.parse

from harness import SINGLE_INSTANCE_SOCKET as SOCKET, DovraTestCase, read_fixture, wait_until

LINK = "dovra://auth/callback?code=a%22b#state"


class DeepLinkReturnTest(DovraTestCase):
    def setUp(self):
        super().setUp()
        self.server.add_page("/", read_fixture("events", "deep-link.html"))

    def visible_dovra_windows(self):
        out = self.session.x("xdotool", "search", "--onlyvisible", "--name", "^dovra$", check=False)
        return out.split()

    def test_a_later_launch_hands_its_link_over_and_the_window_follows_it(self):
        running = self.launch()
        listening = self.server.wait_for_report("listening")
        self.assertNotIn("error", listening)
        window = running.window()

        after = self.server.report_count()
        later = self.session.launch([LINK])
        self.assertEqual(later.wait(timeout=30), 0, later.stderr())
        self.assertEqual(self.visible_dovra_windows(), [str(window)])

        # The page's own listener heard the event before the window left the page.
        event = self.server.wait_for_report("deep-link-event", after=after)
        self.assertEqual(event["delivered"]["event"], "deep-link://new-url")
        self.assertEqual(event["delivered"]["payload"], [LINK])
        self.assertEqual(event["delivered"]["id"], listening["id"])
        self.assertEqual(event["url"], self.server.url)

        # The window went to the front-end root with exactly that query and fragment.
        load = self.server.wait_for_report("load", after=after)
        self.assertEqual(load["url"], self.server.url + "?code=a%22b#state")
        self.assertEqual(load["search"], "?code=a%22b")
        self.assertEqual(load["hash"], "#state")
        requested = [urllib.parse.urlsplit(path) for path in self.server.paths()]
        self.assertIn(("", "", "/", "code=a%22b", ""), requested)

        # Still one instance, one window.
        self.assertTrue(running.running())
        self.assertEqual(self.visible_dovra_windows(), [str(window)])
        self.assertClosesCleanly(running)

    def test_a_link_on_the_first_launch_arrives_once_the_application_runs(self):
        dovra = self.launch(["dovra://auth/callback?code=first"])
        load = self.server.wait_for_report(
            "load", match=lambda r: r["url"] == self.server.url + "?code=first")
        self.assertEqual(load["search"], "?code=first")
        self.assertClosesCleanly(dovra)

    def test_a_link_handed_over_while_the_instance_starts_is_not_lost(self):
        first = self.launch()
        # The instance claims the socket before it opens its display. Held still right
        # there, it has no window, no listener and no page when the link is handed over.
        wait_until(lambda: os.path.lexists(SOCKET), what="the socket")
        os.kill(first.pid, signal.SIGSTOP)
        try:
            later = self.session.launch([LINK])
            self.assertEqual(later.wait(timeout=30), 0, later.stderr())
        finally:
            os.kill(first.pid, signal.SIGCONT)
        load = self.server.wait_for_report(
            "load", match=lambda r: r["url"] == self.server.url + "?code=a%22b#state")
        self.assertEqual(load["hash"], "#state")
        self.assertClosesCleanly(first)

    def test_a_later_launch_that_cannot_open_a_display_still_hands_over(self):
        running = self.launch()
        self.server.wait_for_report("listening")
        after = self.server.report_count()
        later = self.session.launch([LINK], env={"DISPLAY": ":4242", "WAYLAND_DISPLAY": ""})
        self.assertEqual(later.wait(timeout=30), 0, later.stderr())
        self.server.wait_for_report(
            "load", match=lambda r: r["url"].endswith("?code=a%22b#state"), after=after)
        self.assertClosesCleanly(running)


class SingleInstanceSocketTest(DovraTestCase):
    def test_the_socket_exists_while_dovra_runs_and_is_gone_after_it_quits(self):
        dovra = self.launch_page(read_fixture("events", "deep-link.html"))
        self.server.wait_for_report("listening")
        info = os.lstat(SOCKET)
        self.assertTrue(stat.S_ISSOCK(info.st_mode))
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
        self.assertEqual(info.st_uid, os.geteuid())

        # A later launch without a link hands over too, and changes nothing on screen.
        later = self.session.launch(["--anything"])
        self.assertEqual(later.wait(timeout=30), 0, later.stderr())
        self.assertTrue(dovra.running())

        self.assertClosesCleanly(dovra)
        self.assertFalse(os.path.lexists(SOCKET))

    def test_a_stale_socket_left_by_a_killed_instance_does_not_stop_the_next_launch(self):
        killed = self.launch_page(read_fixture("events", "deep-link.html"))
        self.server.wait_for_report("listening")
        killed.children()  # remembered, so that end() also ends its WebKit processes
        os.kill(killed.pid, signal.SIGKILL)  # no exit event: the socket file stays behind
        killed.wait()
        killed.end()
        self.assertTrue(os.path.lexists(SOCKET))

        after = self.server.report_count()
        dovra = self.launch()
        self.server.wait_for_report("listening", after=after)
        dovra.window()
        # It listens: a later launch hands over to it instead of starting.
        later = self.session.launch([LINK])
        self.assertEqual(later.wait(timeout=30), 0, later.stderr())
        self.server.wait_for_report(
            "load", match=lambda r: r["url"].endswith("?code=a%22b#state"), after=after)
        self.assertClosesCleanly(dovra)
        self.assertFalse(os.path.lexists(SOCKET))


if __name__ == "__main__":
    unittest.main()
