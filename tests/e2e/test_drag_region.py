"""Drag regions and the print override in the real page: which presses count as a drag
region, double clicks that maximize and restore the window, and window.print refused."""
import re
import time
import unittest

from harness import DovraTestCase, read_fixture, wait_until

# Elements of regions.html, and whether a press on them is a drag region (the drag-region
# script then stops the press, so the page's own mousedown listener does not see it).
PRESS_CASES = [
    ("true-region", True),
    ("span-in-true", False),  # "true" marks the element itself, not what is inside it
    ("button-in-true", False),
    ("deep-region", True),
    ("span-in-deep", True),  # "deep" marks everything inside it...
    ("button-in-deep", False),  # ...except controls, which keep their presses
    ("false-in-deep", False),  # and what opts out with "false"
    ("true-button-in-deep", True),  # a control marked itself is a region
    ("empty-region", True),  # the empty value means "true"
    ("other-value", False),  # an unknown value counts as absent
    ("tabindex-in-deep", False),  # focusable elements are controls
    ("editable-in-deep", False),  # so are editable ones
    ("not-editable-in-deep", True),  # contenteditable="false" is not
]


class DragRegionTest(DovraTestCase):
    def setUp(self):
        super().setUp()
        self.server.add_page("/", read_fixture("menu", "regions.html"))
        self.dovra, ready = self.launch_and_wait_for_load("ready")
        self.centers = ready["centers"]
        self.wid = self.dovra.window()
        self.session.x("xdotool", "windowactivate", "--sync", str(self.wid))
        self.view_offset = self.find_view_offset()

    def find_view_offset(self):
        """Where the web view's (0, 0) lies in the X window (below the menu bar)."""
        before = self.server.report_count()
        self.session.x("xdotool", "mousemove", "--window", str(self.wid), "700", "700")
        move = self.server.wait_for_report("move", after=before)
        left, top = self.position()
        return move["screenX"] - move["x"] - left, move["screenY"] - move["y"] - top

    def point(self, element_id):
        center = self.centers[element_id]
        return (str(round(center["x"] + self.view_offset[0])),
                str(round(center["y"] + self.view_offset[1])))

    def click(self, element_id, repeat=1):
        x, y = self.point(element_id)
        self.session.x("xdotool", "mousemove", "--window", str(self.wid), x, y,
                       "click", "--repeat", str(repeat), "--delay", "80", "1")
        # Let the double-click time pass, so the next click starts a new count.
        time.sleep(0.6)

    def position(self):
        info = self.session.x("xwininfo", "-id", str(self.wid))
        return (int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1)),
                int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1)))

    def maximized(self):
        state = self.session.x("xprop", "-id", str(self.wid), "_NET_WM_STATE")
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

    def size(self):
        info = self.session.x("xwininfo", "-id", str(self.wid))
        return (int(re.search(r"Width: (\d+)", info).group(1)),
                int(re.search(r"Height: (\d+)", info).group(1)))

    def expect_maximized(self, expected, what):
        wait_until(lambda: self.maximized() == expected, timeout=10, what=what)
        # A stray second toggle would land shortly after; the state must hold.
        time.sleep(1.0)
        self.assertEqual(self.maximized(), expected, what)

    def test_presses_on_drag_regions_are_taken_and_the_refused_commands_change_nothing(self):
        printed = self.server.wait_for_report("print")
        self.assertEqual(printed, {"kind": "print", "ok": False,
                                   "error": "Command plugin:webview|print not allowed by ACL"})
        dragging = self.server.wait_for_report("start_dragging")
        self.assertEqual(dragging, {"kind": "start_dragging", "ok": False,
                                    "error": "Command plugin:window|start_dragging not allowed by ACL"})
        position = self.position()

        before = self.server.report_count()
        for element_id, _ in PRESS_CASES:
            self.click(element_id)
        reaching = {element_id for element_id, region in PRESS_CASES if not region}

        def seen():
            return {r["target"] for r in self.server.reports[before:] if r.get("kind") == "mousedown"}
        wait_until(lambda: reaching <= seen(), timeout=10, what=f"presses on {sorted(reaching)}")
        self.assertEqual(seen(), reaching)
        # The refused drag command leaves the window where it was.
        self.assertFalse(self.maximized())
        self.assertEqual(self.position(), position)
        self.assertClosesCleanly(self.dovra, self.wid)

    def test_double_clicks_on_drag_regions_maximize_and_restore(self):
        self.assertFalse(self.maximized())
        normal = self.size()

        self.click("true-region", repeat=2)
        self.expect_maximized(True, "maximized by a double click on a region")
        self.assertNotEqual(self.size(), normal)

        # Each step below: presses that must not toggle, then one that must.
        self.click("button-in-true", repeat=2)
        self.click("true-region", repeat=2)
        self.expect_maximized(False, "restored by the second double click")
        self.assertEqual(self.size(), normal)

        self.click("button-in-deep", repeat=2)
        self.click("span-in-deep", repeat=2)
        self.expect_maximized(True, "maximized by a double click inside a deep region")

        # A double click whose release lands elsewhere does nothing.
        x, y = self.point("true-region")
        self.session.x("xdotool", "mousemove", "--window", str(self.wid), x, y, "click", "1",
                       "mousedown", "1", "mousemove", "--window", str(self.wid), str(int(x) + 30), y,
                       "mouseup", "1")
        time.sleep(0.6)
        self.click("false-in-deep", repeat=2)
        self.click("empty-region", repeat=2)
        self.expect_maximized(False, "restored by a double click on an empty-valued region")
        self.assertEqual(self.size(), normal)

        self.assertClosesCleanly(self.dovra, self.wid)


if __name__ == "__main__":
    unittest.main()
