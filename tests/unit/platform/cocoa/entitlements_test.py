"""Checks the entitlements dovra.app is signed with for notarization: they parse, and grant
nothing beyond outgoing network connections. In particular no hardened-runtime exception
(com.apple.security.cs.*), which would undo what the hardened runtime protects, and no App
Sandbox, which the application is not built for.
Usage: entitlements_test.py <packaging/macos/dovra.entitlements>"""

import plistlib
import sys
import unittest

ENTITLEMENTS_PATH = None


class EntitlementsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ENTITLEMENTS_PATH, "rb") as handle:
            cls.entitlements = plistlib.load(handle)

    def test_grants_outgoing_connections_and_nothing_more(self):
        self.assertEqual(
            self.entitlements, {"com.apple.security.network.client": True}
        )

    def test_no_hardened_runtime_exception_and_no_sandbox(self):
        for key in self.entitlements:
            with self.subTest(key=key):
                self.assertFalse(key.startswith("com.apple.security.cs."))
                self.assertNotEqual(key, "com.apple.security.app-sandbox")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    ENTITLEMENTS_PATH = sys.argv.pop(1)
    unittest.main(verbosity=2)
