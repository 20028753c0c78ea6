"""The bridge's trust boundary, tried as an attacker would in a real window: a page that
replaces the built-ins sees neither the key nor any call text; a frame of another origin
reaches nothing, whatever it replays; a page's calls are judged by that page even while it
is being replaced."""
import json
import os
import re
import time
import unittest

from harness import FIXTURES_DIR
from test_notifications import NotificationTestCase

# A Z85 key as a line of a call text.
KEY_LINE = re.compile(r"(^|\n)[0-9A-Za-z.\-:+=^!/*?&<>()\[\]{}@%$#]{20}\n[pf]\n")


def fixture(name):
    with open(os.path.join(FIXTURES_DIR, "bridge", name), encoding="utf-8") as f:
        return f.read()


class HostilePageTest(NotificationTestCase):
    def test_a_page_that_replaces_the_built_ins_sees_no_call_text_and_no_key(self):
        self.server.add_page("/", fixture("hostile.html"))
        dovra = self.launch()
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
        dovra.close_window()
        self.assertEndsWith(dovra, 0)
        self.assertNotIn("without the invoke key", dovra.stderr())


class ForeignFrameTest(NotificationTestCase):
    def test_a_frame_of_another_origin_reaches_nothing_whatever_it_replays(self):
        self.start_notification_server()
        self.server.add_page("/", fixture("framed.html"))
        dovra = self.launch()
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
        dovra.close_window()
        self.assertEndsWith(dovra, 0)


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
        dovra.close_window()
        self.assertEndsWith(dovra, 0)


if __name__ == "__main__":
    unittest.main()
