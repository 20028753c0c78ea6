"""The default menu on Linux: its keys end the program, edit the page's focused field and
leave the page's own key handling alone; the Window and View items act on the window; the
empty Help menu is not shown; About opens the About dialog with the application's icon."""
import os
import re
import struct
import unittest
import zlib

from harness import SINGLE_INSTANCE_SOCKET, DovraTestCase, read_fixture, read_source, wait_until

IDENTIFIER = "io.dovraapp.desktop"  # the name the package installs the icon by
MAGENTA = (0xff, 0x00, 0xff)


def solid_png(size, rgb):
    """A PNG of `size` x `size` pixels, all of the colour `rgb`."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    rows = b"".join(b"\x00" + bytes(rgb) * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def built_in_icon():
    """The built-in 32x32 icon (src/kernel/default_icon.cpp): its blue as "rrggbb", and the
    box [left, top, width, height] of its blue pixels."""
    text = read_source("src", "kernel", "default_icon.cpp")
    blue = re.search(r"kBlue\[4\] = \{([^}]*)\}", text).group(1).split(",")[:3]
    start = text.index("kArt[] = {")
    rows = re.findall(r'"([^"]*)"', text[start:text.index("};", start)])
    cells = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row) if pixel == "#"]
    xs, ys = [x for x, _ in cells], [y for _, y in cells]
    box = [min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1]
    return "".join(f"{int(value, 0):02x}" for value in blue), box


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

    def open_about(self, dovra, window):
        """Opens the About dialog from the menu; its X window id."""
        # Open the application menu (the menu bar's first entry, top left) and choose its
        # first item with the keyboard.
        self.session.x("xdotool", "mousemove", "--window", str(window), "12", "10", "click", "1")
        self.session.x("xdotool", "key", "--delay", "150", "Down", "Return")
        return self.wait_for_about(dovra)

    def wait_for_about(self, dovra):
        """The X window id of the About dialog, once it is on screen."""
        def found():
            return self.session.x("xdotool", "search", "--all", "--onlyvisible", "--pid",
                                  str(dovra.pid), "--name", "^About dovra$", check=False).split()
        return int(wait_until(found, timeout=10, what="the About dialog")[0])

    def test_about_opens_a_dialog_for_the_window(self):
        dovra, window, _ = self.launch_fixture("edit.html")
        about = self.open_about(dovra, window)
        # (Its name and version texts are not visible to X clients; the title carries the name.)
        transient = self.session.x("xprop", "-id", str(about), "WM_TRANSIENT_FOR")
        self.assertIn(hex(window), transient)
        # About changes nothing else: the program runs on and still closes normally.
        self.assertClosesCleanly(dovra, window)

    def test_about_shows_the_installed_application_icon(self):
        # Installed as the package installs it, in the user's hicolor theme (256 pixels).
        apps = os.path.join(self.session.xdg["XDG_DATA_HOME"], "icons", "hicolor", "256x256",
                            "apps")
        os.makedirs(apps)
        with open(os.path.join(apps, IDENTIFIER + ".png"), "wb") as f:
            f.write(solid_png(256, MAGENTA))
        dovra, window, _ = self.launch_fixture("edit.html")
        about = self.open_about(dovra, window)
        logo = wait_until(lambda: self.session.find_colour(about, bytes(MAGENTA).hex())["box"],
                          timeout=10, what="the installed icon in the About dialog")
        # GtkAboutDialog shows a themed logo at 128 pixels.
        self.assertEqual(logo[2:], [128, 128])
        self.assertClosesCleanly(dovra, window)

    def test_about_without_an_installed_icon_shows_the_built_in_one_enlarged(self):
        blue, art = built_in_icon()
        dovra, window, _ = self.launch_fixture("edit.html")
        about = self.open_about(dovra, window)
        logo = wait_until(lambda: self.session.find_colour(about, blue)["box"], timeout=10,
                          what="the built-in icon in the About dialog")
        # Four times the 32-pixel window icon: 128 pixels, like a themed logo.
        self.assertEqual(logo[2:], [art[2] * 4, art[3] * 4])
        self.assertClosesCleanly(dovra, window)

    def test_the_empty_help_menu_is_not_in_the_menu_bar(self):
        dovra, window, _ = self.launch_fixture("edit.html")
        # Open the application menu and walk right past the fifth and last menu (Window):
        # with no Help menu after it, the walk comes round to the application menu, whose
        # first item is About. (An empty Help menu would take that step and open an empty
        # popup, where Down and Return do nothing.)
        self.session.x("xdotool", "mousemove", "--window", str(window), "12", "10", "click", "1")
        self.key("Right", "Right", "Right", "Right", "Right", "Down", "Return")
        self.wait_for_about(dovra)
        self.assertClosesCleanly(dovra, window)


if __name__ == "__main__":
    unittest.main()
