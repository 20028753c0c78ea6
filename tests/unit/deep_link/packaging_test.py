"""The Linux package: `cmake --install` puts dovra, its desktop entry (the handler of
`dovra:` links) and its icons in place, and the committed icons are the window icon's.

Run as: /usr/bin/python3 packaging_test.py <build dir> <source dir>
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR, SOURCE_DIR = sys.argv[1], sys.argv[2]
DESKTOP_ID = "io.dovraapp.desktop"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="dovra-install-")
        cls.prefix = cls.tmp.name
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_program_is_installed(self):
        program = os.path.join(self.prefix, "bin", "dovra")
        self.assertTrue(os.access(program, os.X_OK))

    def test_the_desktop_entry_handles_dovra_links(self):
        # Parsed by GLib, as desktop environments read it, in a process whose data dirs
        # hold only this prefix and whose PATH finds the installed program (TryExec).
        probe = f"""
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename({os.path.join(self.prefix, "share", "applications", DESKTOP_ID + ".desktop")!r})
print(info.get_string("Type"), info.get_commandline(), info.supports_uris(), info.get_string("Icon"),
      ",".join(info.get_supported_types()), sep="|")
print(",".join(app.get_id() for app in Gio.AppInfo.get_all()))
"""
        env = dict(os.environ, XDG_DATA_DIRS=os.path.join(self.prefix, "share"),
                   XDG_DATA_HOME=os.path.join(self.prefix, "empty-home"),
                   XDG_CONFIG_HOME=os.path.join(self.prefix, "empty-config"),
                   PATH=os.path.join(self.prefix, "bin") + os.pathsep + "/usr/bin:/bin")
        result = subprocess.run(["/usr/bin/python3", "-c", probe], env=env, capture_output=True,
                                text=True, check=True)
        entry, apps = result.stdout.splitlines()
        self.assertEqual(entry.split("|"),
                         ["Application", "dovra %u", "True", DESKTOP_ID, "x-scheme-handler/dovra"])
        self.assertEqual(apps, DESKTOP_ID + ".desktop")

    def test_the_icons_are_in_the_hicolor_theme(self):
        for size in (32, 128, 256):
            path = os.path.join(self.prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps",
                                DESKTOP_ID + ".png")
            self.assertEqual(png_size(path), (size, size), path)


class IconSourceTest(unittest.TestCase):
    def test_the_committed_icons_are_generated_from_the_window_icon(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run(["/usr/bin/python3",
                            os.path.join(SOURCE_DIR, "packaging", "linux", "make_icons.py"), out],
                           check=True, capture_output=True)
            committed = os.path.join(SOURCE_DIR, "packaging", "linux", "icons")
            for name in sorted(os.listdir(out)):
                with open(os.path.join(out, name), "rb") as fresh, \
                        open(os.path.join(committed, name), "rb") as kept:
                    self.assertEqual(fresh.read(), kept.read(),
                                     f"{name} is stale: run packaging/linux/make_icons.py")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
