"""Checks the generated Info.plist of dovra.app: it parses, and declares what the system
needs to know about the application (identity, version, minimum macOS, the dovra URL
scheme, App Transport Security for its front end). Each argument is one generated file and
the front end it was made for.

Usage: info_plist_test.py <front end URL>=<configured Info.plist>..."""

import plistlib
import sys
import unittest

# (front end URL, path) of each Info.plist to check.
PLISTS = []

# What App Transport Security must say, by the front end's scheme: a loopback front end on
# plain http: needs local networking allowed, and nothing wider; https: needs no exception.
TRANSPORT_SECURITY = {
    "http": {"NSAllowsLocalNetworking": True},
    "https": None,
}


def load(path):
    with open(path, "rb") as handle:
        raw = handle.read()
    return raw, plistlib.loads(raw)


class InfoPlistTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.loaded = [(frontend, *load(path)) for frontend, path in PLISTS]

    def each_plist(self):
        """Each (front end, raw text, plist); tests name the front end in their subTest."""
        self.assertTrue(self.loaded)
        return self.loaded

    def test_every_placeholder_is_filled(self):
        for frontend, raw, _ in self.each_plist():
            with self.subTest(frontend=frontend):
                self.assertNotIn(b"@", raw.replace(b"@2x", b""))
                self.assertNotIn(b"${", raw)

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
        for frontend, _, plist in self.each_plist():
            for key, value in expected.items():
                with self.subTest(frontend=frontend, key=key):
                    self.assertEqual(plist.get(key), value)

    def test_high_resolution_capable(self):
        for frontend, _, plist in self.each_plist():
            with self.subTest(frontend=frontend):
                self.assertIs(plist.get("NSHighResolutionCapable"), True)

    def test_declares_the_dovra_url_scheme(self):
        for frontend, _, plist in self.each_plist():
            with self.subTest(frontend=frontend):
                url_types = plist.get("CFBundleURLTypes")
                self.assertIsInstance(url_types, list)
                schemes = [
                    scheme
                    for url_type in url_types
                    for scheme in url_type.get("CFBundleURLSchemes", [])
                ]
                self.assertEqual(schemes, ["dovra"])

    def test_names_its_icon(self):
        for frontend, _, plist in self.each_plist():
            with self.subTest(frontend=frontend):
                self.assertIn(plist.get("CFBundleIconFile"), ("icon", "icon.icns"))

    def test_transport_security_fits_the_front_end(self):
        schemes = set()
        for frontend, _, plist in self.each_plist():
            with self.subTest(frontend=frontend):
                scheme = frontend.split(":", 1)[0].lower()
                schemes.add(scheme)
                self.assertIn(scheme, TRANSPORT_SECURITY)
                self.assertEqual(plist.get("NSAppTransportSecurity"), TRANSPORT_SECURITY[scheme])
        # Both kinds of front end are checked, whatever this build's is.
        self.assertEqual(schemes, set(TRANSPORT_SECURITY))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for argument in sys.argv[1:]:
        frontend, separator, path = argument.partition("=")
        if not separator:
            sys.exit(f"info_plist_test.py: expected <front end URL>=<path>, got {argument!r}")
        PLISTS.append((frontend, path))
    del sys.argv[1:]
    unittest.main(verbosity=2)
