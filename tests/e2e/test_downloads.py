"""Downloads in real WebKitGTK: what the view cannot show, or what the server marks an
attachment, lands in the user's Downloads folder of the throw-away HOME under a name of its
own; each end is told on the (fake) freedesktop notification server, and a click on a
finished download's notification asks the (fake) file manager to show the file."""
import json
import os
import stat

import dbus

from harness import DovraTestCase, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE_NOTIFYD = os.path.join(HERE, "fake_notifyd.py")
FAKE_FILE_MANAGER = os.path.join(HERE, "fake_file_manager.py")

# Starts a download from the driver page the way a link does, and stays on the page.
FOLLOW = """const link = document.createElement("a");
link.href = %s;
document.body.append(link);
link.click();
return true;"""

# The same with a link that asks for a download by its `download` attribute.
DOWNLOAD_LINK = """const link = document.createElement("a");
link.href = %s;
link.download = "notes.txt";
document.body.append(link);
link.click();
return true;"""


def records(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


class DownloadTest(DovraTestCase):
    def setUp(self):
        super().setUp()
        self.notices = os.path.join(self.session.tmp, "notifyd.jsonl")
        self.shown = os.path.join(self.session.tmp, "file-manager.jsonl")
        self.session.spawn(["/usr/bin/python3", FAKE_NOTIFYD, self.notices])
        self.session.spawn(["/usr/bin/python3", FAKE_FILE_MANAGER, self.shown])
        for record in (self.notices, self.shown):
            wait_until(lambda: os.path.exists(record + ".ready"), what=f"{record} ready")
        self.downloads = os.path.join(self.session.home, "Downloads")

    def notifications(self, count):
        """The first `count` notifications, once there are that many."""
        def sent():
            calls = [c for c in records(self.notices) if c["method"] == "Notify"]
            return calls if len(calls) >= count else None
        return wait_until(sent, what=f"{count} notifications")[:count]

    def download(self, path):
        self.steps.value(FOLLOW % json.dumps(path))

    def saved(self):
        return sorted(os.listdir(self.downloads)) if os.path.isdir(self.downloads) else []

    def read(self, name):
        with open(os.path.join(self.downloads, name)) as f:
            return f.read()

    def click(self, notification_id):
        bus = dbus.bus.BusConnection(self.session.bus_address)
        try:
            server = bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
            server.Click(dbus.UInt32(notification_id), dbus_interface="io.dovraapp.test.FakeNotifyd")
        finally:
            bus.close()

    def test_two_downloads_of_one_name_keep_both_and_a_click_shows_the_file(self):
        for name, text in (("first", "the first report"), ("second", "the second report")):
            self.server.add_page(f"/files/{name}", text, content_type="text/plain",
                                 headers=[("Content-Disposition", 'attachment; filename="report.txt"')])
        dovra = self.launch_steps()
        # One after the other: the second starts once the first has finished.
        self.download("/files/first")
        first = self.notifications(1)[0]
        self.download("/files/second")
        second = self.notifications(2)[1]

        self.assertEqual(self.saved(), ["report (1).txt", "report.txt"])
        self.assertEqual(self.read("report.txt"), "the first report")
        self.assertEqual(self.read("report (1).txt"), "the second report")
        for name in self.saved():
            mode = os.stat(os.path.join(self.downloads, name)).st_mode
            self.assertEqual(mode & (stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH), 0, name)
        self.assertEqual((first["summary"], first["body"]), ("Download finished", "report.txt"))
        self.assertEqual((second["summary"], second["body"]), ("Download finished", "report (1).txt"))
        self.assertEqual(second["actions"], ["default", "Show"])

        self.click(second["id"])
        shown = wait_until(lambda: records(self.shown), what="a ShowItems call")
        self.assertEqual(shown[0]["uris"],
                         ["file://" + os.path.join(self.downloads, "report%20(1).txt")])
        self.assertClosesCleanly(dovra)

    def test_hostile_names_stay_inside_the_folder_and_links_and_unshowable_types_download(self):
        self.server.add_page("/files/escape", "not a profile", content_type="text/plain",
                             headers=[("Content-Disposition", 'attachment; filename="../../.profile"')])
        self.server.add_page("/files/data.bin", b"\x00\x01\x02", content_type="application/x-dovra-test")
        self.server.add_page("/files/plain", "plain words", content_type="text/plain")
        dovra = self.launch_steps()
        self.download("/files/escape")
        self.notifications(1)
        self.download("/files/data.bin")
        self.notifications(2)
        # A type the view shows, behind a link that asks for a download.
        self.steps.value(DOWNLOAD_LINK % json.dumps("/files/plain"))
        notices = self.notifications(3)

        # Whatever WebKit makes of the path first, what is saved is a visible file inside
        # the folder, and nothing lands outside it.
        saved = self.saved()
        self.assertEqual(len(saved), 3, saved)
        self.assertIn("data.bin", saved)
        self.assertEqual(self.read("notes.txt"), "plain words")
        escaped = next(name for name in saved if name not in ("data.bin", "notes.txt"))
        self.assertFalse(escaped.startswith("."), escaped)
        self.assertTrue(escaped.endswith("profile"), escaped)
        self.assertEqual(self.read(escaped), "not a profile")
        self.assertEqual(self.read("data.bin"), "\x00\x01\x02")
        self.assertFalse(os.path.exists(os.path.join(self.session.home, ".profile")))
        self.assertFalse(os.path.exists(os.path.join(self.session.tmp, ".profile")))
        self.assertEqual([n["body"] for n in notices], [escaped, "data.bin", "notes.txt"])
        self.assertClosesCleanly(dovra)

    def test_a_download_cut_short_leaves_no_file_and_says_it_failed(self):
        self.server.add_raw_page(
            "/files/broken",
            b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            b"Content-Disposition: attachment; filename=\"broken.bin\"\r\n"
            b"Content-Length: 100000\r\n\r\n" + b"x" * 1000)
        dovra = self.launch_steps()
        self.download("/files/broken")
        notice = self.notifications(1)[0]

        self.assertEqual(notice["summary"], "Download failed")
        self.assertTrue(notice["body"].startswith("broken.bin could not be downloaded"), notice["body"])
        self.assertEqual(notice["actions"], [])
        self.assertEqual(self.saved(), [])
        self.assertClosesCleanly(dovra)
