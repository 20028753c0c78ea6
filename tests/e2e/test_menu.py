"""The default menu on Linux: its keys end the program, edit the page's focused field and
leave the page's own key handling alone; the Window and View items act on the window; About
opens the About dialog."""
import os
import unittest

from harness import SINGLE_INSTANCE_SOCKET, DovraTestCase, read_fixture, wait_until


class MenuTest(DovraTestCase):
    def launch_fixture(self, name):
        self.server.add_page("/", read_fixture("menu", name))
        dovra, ready = self.launch_and_wait_for_load("ready")
        window = dovra.window()
        self.session.x("xdotool", "windowactivate", "--sync", str(window))
        return dovra, window, ready

    def key(self, *keys):
        # Real (XTEST) key events to the focused window: GTK ignores the synthetic events
        # that `xdotool key --window` would send.
        self.session.x("xdotool", "key", "--delay", "80", *keys)

    def test_quit_and_close_window_keys_end_the_program_with_status_0(self):
        for key in ("ctrl+q", "ctrl+w"):
            with self.subTest(key=key):
                dovra, window, ready = self.launch_fixture("edit.html")
                self.assertTrue(ready["focused"])
                # The single-instance service removes its socket when it sees the exit event.
                wait_until(lambda: os.path.exists(SINGLE_INSTANCE_SOCKET), timeout=10,
                           what="the single-instance socket")
                self.key(key)
                self.assertEndsWith(dovra, 0)
                self.assertFalse(os.path.exists(SINGLE_INSTANCE_SOCKET),
                                 "the services did not see the exit event")

    def test_edit_keys_act_on_the_focused_field_and_reach_the_page_first(self):
        dovra, window, ready = self.launch_fixture("edit.html")
        self.assertTrue(ready["focused"])
        self.session.x("xdotool", "type", "--delay", "60", "hello")
        self.server.wait_for_report("value", match=lambda r: r["value"] == "hello")

        before = self.server.report_count()
        self.key("ctrl+a", "ctrl+c", "End", "ctrl+v")
        self.server.wait_for_report("value", match=lambda r: r["value"] == "hellohello", after=before)
        keys = {r["key"] for r in self.server.reports[before:] if r.get("kind") == "keydown"}
        self.assertLessEqual({"a", "c", "v"}, keys, "the page did not see its editing keys")

        # Undo and redo of the paste.
        before = self.server.report_count()
        self.key("ctrl+z")
        self.server.wait_for_report("value", match=lambda r: r["value"] == "hello", after=before)
        before = self.server.report_count()
        self.key("ctrl+shift+z")
        self.server.wait_for_report("value", match=lambda r: r["value"] == "hellohello", after=before)

        self.assertClosesCleanly(dovra, window)

    def window_state(self, window):
        return self.session.x("xprop", "-id", str(window), "_NET_WM_STATE", "WM_STATE")

    def test_window_items_act_on_the_window(self):
        dovra, window, _ = self.launch_fixture("edit.html")
        # Zoom has no key: open the application menu, walk right to the fifth menu
        # (Window) and take its second item.
        self.session.x("xdotool", "mousemove", "--window", str(window), "12", "10", "click", "1")
        self.key("Right", "Right", "Right", "Right", "Down", "Down", "Return")
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in self.window_state(window), timeout=10,
                   what="Zoom to maximize the window")

        self.key("F11")
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in self.window_state(window), timeout=10,
                   what="F11 to make the window full screen")
        self.key("F11")
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" not in self.window_state(window), timeout=10,
                   what="F11 to leave full screen")

        self.key("ctrl+m")
        wait_until(lambda: "window state: Iconic" in self.window_state(window), timeout=10,
                   what="Minimize to iconify the window")
        self.assertTrue(dovra.running())
        self.assertClosesCleanly(dovra, window)

    def test_about_opens_a_dialog_for_the_window(self):
        dovra, window, _ = self.launch_fixture("edit.html")
        # Open the application menu (the menu bar's first entry, top left) and choose its
        # first item with the keyboard.
        self.session.x("xdotool", "mousemove", "--window", str(window), "12", "10", "click", "1")
        self.session.x("xdotool", "key", "--delay", "150", "Down", "Return")
        about = wait_until(lambda: self.session.x(
            "xdotool", "search", "--all", "--onlyvisible", "--pid", str(dovra.pid), "--name", "^About dovra$",
            check=False).split(), timeout=10, what="the About dialog")
        # (Its name and version texts are not visible to X clients; the title carries the name.)
        transient = self.session.x("xprop", "-id", about[0], "WM_TRANSIENT_FOR")
        self.assertIn(hex(window), transient)
        # About changes nothing else: the program runs on and still closes normally.
        self.assertClosesCleanly(dovra, window)


if __name__ == "__main__":
    unittest.main()
