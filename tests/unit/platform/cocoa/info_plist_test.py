"""Checks the generated Info.plist of dovra.app: it parses, and declares what the system
needs to know about the application (identity, version, minimum macOS, the dovra URL
scheme). Usage: info_plist_test.py <configured Info.plist>"""

import plistlib
import sys
import unittest

PLIST_PATH = None


class InfoPlistTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(PLIST_PATH, "rb") as handle:
            cls.raw = handle.read()
        cls.plist = plistlib.loads(cls.raw)

    def test_every_placeholder_is_filled(self):
        self.assertNotIn(b"@", self.raw.replace(b"@2x", b""))
        self.assertNotIn(b"${", self.raw)

    def test_identity_and_version(self):
        expected = {
            "CFBundleIdentifier": "io.dovraapp.desktop",
            "CFBundleName": "dovra",
            "CFBundleExecutable": "dovra",
            "CFBundlePackageType": "APPL",
            "CFBundleShortVersionString": "1.6.3",
            "CFBundleVersion": "1.6.3",
            "LSMinimumSystemVersion": "11.0",
        }
        for key, value in expected.items():
            with self.subTest(key=key):
                self.assertEqual(self.plist.get(key), value)

    def test_high_resolution_capable(self):
        self.assertIs(self.plist.get("NSHighResolutionCapable"), True)

    def test_declares_the_dovra_url_scheme(self):
        url_types = self.plist.get("CFBundleURLTypes")
        self.assertIsInstance(url_types, list)
        schemes = [
            scheme
            for url_type in url_types
            for scheme in url_type.get("CFBundleURLSchemes", [])
        ]
        self.assertEqual(schemes, ["dovra"])

    def test_names_its_icon(self):
        self.assertIn(self.plist.get("CFBundleIconFile"), ("icon", "icon.icns"))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    PLIST_PATH = sys.argv.pop(1)
    unittest.main(verbosity=2)
