"""The bridge's trust boundary, tried as an attacker would in a real window: a page that
replaces the built-ins sees neither the key nor any call text; a frame of another origin
reaches nothing, whatever it replays or posts; a page's calls are judged by that page even
while it is being replaced."""
import re
import time
import unittest

from harness import memory_kib, process_cpu_ms, read_fixture
from test_notifications import NotificationTestCase

# A Z85 key as a line of a call text.
KEY_LINE = re.compile(r"(^|\n)[0-9A-Za-z.\-:+=^!/*?&<>()\[\]{}@%$#]{20}\n[pf]\n")


class HostilePageTest(NotificationTestCase):
    def test_a_page_that_replaces_the_built_ins_sees_no_call_text_and_no_key(self):
        dovra = self.launch_page(read_fixture("bridge", "hostile.html"))
        report = self.server.wait_for_report("hostile")
        values = [r.get("value", r.get("error")) for r in report["results"][:4]]
        self.assertEqual(values, ["1.6.3", "a/b", "Command plugin:shell|open not allowed by ACL", "dovra"])
        self.assertEqual(report["results"][4], [{"ok": True, "value": "1.6.3"}] * 20)
        # The hooks saw plenty, but no text of a call or an answer (those are lines).
        self.assertGreater(len(report["seen"]), 0)
        for value in report["seen"]:
            self.assertNotIn("\n", value)
            self.assertNotIn('"plugin:', value)
        for source in report["sources"]:
            self.assertIsNone(KEY_LINE.search(source))
            self.assertNotRegex(source, r'"[0-9A-Za-z.\-:+=^!/*?&<>()\[\]{}@%$#]{20}"')
        self.assertClosesCleanly(dovra)
        self.assertNotIn("without the invoke key", dovra.stderr())


class ForeignFrameTest(NotificationTestCase):
    def test_a_frame_of_another_origin_reaches_nothing_whatever_it_replays(self):
        self.start_notification_server()
        dovra = self.launch_page(read_fixture("bridge", "framed.html"))
        report = self.server.wait_for_report("attacker")
        self.assertGreaterEqual(report["replayed"], 2)
        self.assertEqual(report["answers"], [])
        self.assertEqual(report["reached"]["handlers"], {"ipc": "undefined", "ipc_reply": "undefined"})
        self.assertEqual((report["reached"]["ipc"], report["reached"]["internals"]), ("undefined", "undefined"))
        for route in ("parentDocument", "parentInternals", "parentIpc"):
            self.assertEqual(report["reached"][route], "SecurityError", route)
        # A marker from the hosted page after the replays: everything before it was handled.
        time.sleep(0.5)
        titles = [call["summary"] for call in self.server_calls()]
        self.assertEqual(titles, ["hosted"])
        self.assertClosesCleanly(dovra)


class IpcSchemeFloodTest(NotificationTestCase):
    def test_a_frames_large_posts_to_the_ipc_scheme_never_reach_the_ui_process(self):
        # Six posts of 64 MiB each: were their bodies taken into the UI process, its peak
        # memory would grow by a few of them and its threads would spend a second or more.
        dovra = self.launch_page(read_fixture("bridge", "ipc-flood.html"))
        self.server.wait_for_report("frame-ready")
        time.sleep(1)  # start-up's own work done
        hwm, rss = memory_kib(dovra.pid, "VmHWM"), memory_kib(dovra.pid, "VmRSS")
        main_thread, all_threads = process_cpu_ms(dovra.pid, dovra.pid), process_cpu_ms(dovra.pid)
        self.server.add_page("/flood-go", "go", content_type="text/plain")
        flooded = self.server.wait_for_report("flooded", timeout=120)
        self.assertEqual(flooded["outcomes"], ["failed"] * 6)
        self.assertEqual(flooded["granted"], {"ok": True, "value": "1.6.3"})
        self.assertLess(memory_kib(dovra.pid, "VmHWM") - hwm, 32 << 10)
        self.assertLess(memory_kib(dovra.pid, "VmRSS") - rss, 32 << 10)
        self.assertLess(process_cpu_ms(dovra.pid, dovra.pid) - main_thread, 300)
        self.assertLess(process_cpu_ms(dovra.pid) - all_threads, 600)
        self.assertClosesCleanly(dovra)


class LeavingPageTest(NotificationTestCase):
    def test_calls_of_a_page_being_replaced_are_judged_by_that_page(self):
        # A page of another origin may not notify; the hosted page that replaces it may.
        self.start_notification_server()
        self.server.add_page("/", '<!doctype html><script>location.replace('
                                  '"http://localhost:18471/bridge/leaving.html");</script>')
        dovra = self.launch()
        self.server.wait_for_report("arrived")
        self.wait_for_notifications(1)
        time.sleep(1.5)  # calls still on their way would show up here
        titles = [call["summary"] for call in self.server_calls()]
        self.assertEqual(titles, ["arrived"])
        refusals = [line for line in dovra.stderr().splitlines() if "without the invoke key" in line]
        self.assertEqual(refusals, [])
        self.assertClosesCleanly(dovra)


class LaterDocumentTest(NotificationTestCase):
    def test_events_for_a_page_that_has_gone_never_reach_the_page_after_it(self):
        # The hosted page listens to the sign-in return's event, then a link takes the window
        # to another origin, whose page claims every listener. The return arrives while it
        # shows: its link must not reach that page.
        running = self.launch_page(read_fixture("bridge", "listen-then-leave.html"))
        self.server.wait_for_report("thief-ready")
        after = self.server.report_count()
        later = self.session.launch(["dovra://auth/callback?code=secret#state"])
        self.assertEqual(later.wait(timeout=30), 0, later.stderr())
        returned = self.server.wait_for_report("returned", after=after)
        self.assertEqual(returned["url"], self.server.url + "?code=secret#state")
        time.sleep(1)
        kinds = [r["kind"] for r in self.server.reports[after:]]
        self.assertNotIn("stolen", kinds)
        self.assertClosesCleanly(running)


if __name__ == "__main__":
    unittest.main()
