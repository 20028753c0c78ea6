"""Window drag events: a real X file drag over the window reaches the page as the shell's
drag events, never as HTML drag-and-drop events."""
import os
import time
import unittest

from harness import DovraTestCase, read_fixture


class DragEventsTest(DovraTestCase):
    def setUp(self):
        super().setUp()
        # A name with a space and a non-ASCII letter: paths arrive decoded, not as URIs.
        self.dropped = os.path.join(self.session.home, "dropped fil\u00e9.txt")
        with open(self.dropped, "w") as f:
            f.write("dropped\n")
        self.server.add_page("/", read_fixture("menu", "drag_events.html"))
        self.dovra, ready = self.launch_and_wait_for_load("ready")
        self.assertNotIn("error", ready)
        self.wid = self.dovra.window()
        self.session.x("xdotool", "windowmove", "--sync", str(self.wid), "250", "250")
        self.session.x("xdotool", "windowactivate", "--sync", str(self.wid))

        _, self.source_wid = self.session.start_drag_source([self.dropped])
        self.session.x("xdotool", "windowmove", "--sync", str(self.source_wid), "0", "0")

    def view_origin(self):
        """The web view's (0, 0) in root-window coordinates."""
        before = self.server.report_count()
        self.session.x("xdotool", "mousemove", "--window", str(self.wid), "600", "500")
        move = self.server.wait_for_report("move", after=before)
        return move["screenX"] - move["x"], move["screenY"] - move["y"]

    def drag(self, path_points, release_over_source=False):
        """Presses on the drag source, moves through `path_points` (root coordinates) and
        releases there, or back over the source."""
        x = self.session.x
        x("xdotool", "mousemove", "--window", str(self.source_wid), "100", "100", "mousedown", "1")
        for _ in range(6):  # past the drag threshold, so the source starts the drag
            x("xdotool", "mousemove_relative", "4", "4")
            time.sleep(0.05)
        for px, py in path_points:
            x("xdotool", "mousemove", str(px), str(py))
            time.sleep(0.25)
        if release_over_source:
            x("xdotool", "mousemove", "--window", str(self.source_wid), "100", "100")
            time.sleep(0.25)
        x("xdotool", "mouseup", "1")

    def events_after(self, before):
        return [r for r in self.server.reports[before:] if r.get("kind") == "event"]

    def wait_for_event(self, name, before):
        return self.server.wait_for_report(
            "event", match=lambda r: r["event"] == name, after=before, timeout=15)

    def test_a_file_dragged_over_and_out_raises_enter_over_and_leave(self):
        origin = self.view_origin()
        before = self.server.report_count()
        self.drag([(origin[0] + 300, origin[1] + 200), (origin[0] + 340, origin[1] + 230)],
                  release_over_source=True)

        enter = self.wait_for_event("shell://drag-enter", before)
        self.assertEqual(enter["payload"]["paths"], [self.dropped])
        self.assertEqual(set(enter["payload"]["position"]), {"x", "y"})
        over = self.wait_for_event("shell://drag-over", before)
        self.assertEqual(set(over["payload"]), {"position"})
        leave = self.wait_for_event("shell://drag-leave", before)
        self.assertIsNone(leave["payload"])
        self.assertNotIn("shell://drag-drop", [r["event"] for r in self.events_after(before)])

    def test_a_file_dropped_on_the_window_raises_drop_with_its_path_and_position(self):
        origin = self.view_origin()
        before = self.server.report_count()
        target = (origin[0] + 400, origin[1] + 300)
        self.drag([(origin[0] + 300, origin[1] + 200), target])

        drop = self.wait_for_event("shell://drag-drop", before)
        self.assertEqual(drop["payload"]["paths"], [self.dropped])
        position = drop["payload"]["position"]
        self.assertAlmostEqual(position["x"], 400, delta=2)
        self.assertAlmostEqual(position["y"], 300, delta=2)
        names = {r["event"] for r in self.events_after(before)}
        self.assertLessEqual({"shell://drag-enter", "shell://drag-over"}, names)
        self.assertNotIn("shell://drag-leave", names)

        # The web view's own drag and drop never saw the drag, and nothing was navigated to.
        self.assertEqual([r for r in self.server.reports if r.get("kind") == "html"], [])
        self.assertTrue(self.dovra.running())
        self.assertEqual(self.server.paths().count("/"), 1)
        self.assertClosesCleanly(self.dovra, self.wid)


if __name__ == "__main__":
    unittest.main()
