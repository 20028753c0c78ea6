#!/usr/bin/env python3
"""How tools/check_macos_binaries.py reads otool's output and what it finds wrong, on output
as otool prints it (no Mac needed).

Usage: check_macos_binaries_test.py <repository root>"""

import os
import sys
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))

import check_macos_binaries as check  # noqa: E402


def load_commands(*commands, architecture=None):
    """`otool -l` text: a few segments, then the given commands (each a list of lines)."""
    header = "dovra.app/Contents/MacOS/dovra"
    header += f" (architecture {architecture}):" if architecture else ":"
    lines = [header, "Load command 0", "      cmd LC_SEGMENT_64", "  cmdsize 72",
             "  segname __PAGEZERO"]
    for number, command in enumerate(commands, start=1):
        lines.append(f"Load command {number}")
        lines += command
    return "\n".join(lines) + "\n"


def build_version(minos):
    return ["      cmd LC_BUILD_VERSION", "  cmdsize 32", " platform 1", f"    minos {minos}",
            "      sdk 14.2", "   ntools 1", "     tool 3", "  version 1015.7"]


def version_min(version):
    return ["      cmd LC_VERSION_MIN_MACOSX", "  cmdsize 16", f"  version {version}",
            "      sdk 10.15"]


def rpath(path):
    return ["          cmd LC_RPATH", "      cmdsize 32", f"         path {path} (offset 12)"]


def libraries(*names):
    """`otool -L` text for the executable."""
    lines = ["dovra.app/Contents/MacOS/dovra:"]
    lines += [f"\t{name} (compatibility version 1.0.0, current version 74.1.0)" for name in names]
    return "\n".join(lines) + "\n"


SYSTEM = libraries(
    "/System/Library/Frameworks/AppKit.framework/Versions/C/AppKit",
    "/System/Library/Frameworks/WebKit.framework/Versions/A/WebKit",
    "/usr/lib/libicucore.A.dylib",
    "/usr/lib/libc++.1.dylib",
    "/usr/lib/libSystem.B.dylib",
)


def bundled(name):
    return name == "@executable_path/../Frameworks/libicuuc.74.dylib"


class ReadingOtool(unittest.TestCase):
    def test_minimum_versions_of_each_kind_and_slice(self):
        cases = [
            ("build version", load_commands(build_version("11.0")),
             [(None, "LC_BUILD_VERSION", "11.0")]),
            ("older linker", load_commands(version_min("10.13")),
             [(None, "LC_VERSION_MIN_MACOSX", "10.13")]),
            ("universal", load_commands(build_version("11.0"), architecture="x86_64")
             + load_commands(build_version("14.0"), architecture="arm64"),
             [("x86_64", "LC_BUILD_VERSION", "11.0"), ("arm64", "LC_BUILD_VERSION", "14.0")]),
            ("none", load_commands(), []),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(check.minimum_versions(text), expected)

    def test_tool_version_in_a_build_version_is_not_a_minimum(self):
        # LC_BUILD_VERSION lists the linker's own "version 1015.7" after minos.
        self.assertEqual(check.minimum_versions(load_commands(build_version("12.3"))),
                         [(None, "LC_BUILD_VERSION", "12.3")])

    def test_run_paths_and_linked_libraries(self):
        text = load_commands(rpath("@executable_path/../Frameworks"), rpath("/opt/homebrew/lib"))
        self.assertEqual(check.run_paths(text), ["@executable_path/../Frameworks",
                                                 "/opt/homebrew/lib"])
        listed = libraries("/usr/lib/libc++.1.dylib", "@rpath/libx.dylib").replace(
            "74.1.0)", "74.1.0, weak)", 1)
        self.assertEqual(check.linked_libraries(listed),
                         ["/usr/lib/libc++.1.dylib", "@rpath/libx.dylib"])


class Problems(unittest.TestCase):
    def problems(self, otool_l, otool_big_l, minimum="11.0"):
        return check.problems("Contents/MacOS/dovra", otool_l, otool_big_l, minimum, bundled)

    def test_a_binary_for_the_deployment_target_on_system_libraries_passes(self):
        for name, otool_l in [("same", load_commands(build_version("11.0"))),
                              ("older", load_commands(build_version("10.15"))),
                              ("older linker", load_commands(version_min("10.13"))),
                              ("bundled rpath", load_commands(
                                  build_version("11.0"),
                                  rpath("@executable_path/../Frameworks")))]:
            with self.subTest(name):
                self.assertEqual(self.problems(otool_l, SYSTEM), [])

    def test_newer_than_the_deployment_target_fails(self):
        cases = [
            ("build version", load_commands(build_version("14.0")), "11.0", "macOS 14.0"),
            ("minor", load_commands(build_version("11.3")), "11.0", "macOS 11.3"),
            ("ten", load_commands(build_version("10.10")), "10.9", "macOS 10.10"),
            ("older linker", load_commands(version_min("12.0")), "11.0", "macOS 12.0"),
            ("one slice", load_commands(build_version("11.0"), architecture="x86_64")
             + load_commands(build_version("14.0"), architecture="arm64"), "11.0",
             "(arm64): built for macOS 14.0"),
        ]
        for name, otool_l, minimum, expected in cases:
            with self.subTest(name):
                found = self.problems(otool_l, SYSTEM, minimum)
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])
                self.assertIn(f"deployment target {minimum}", found[0])

    def test_no_minimum_at_all_fails(self):
        found = self.problems(load_commands(), SYSTEM)
        self.assertEqual(len(found), 1)
        self.assertIn("declares no minimum macOS", found[0])

    def test_libraries_from_outside_the_system_and_bundle_fail(self):
        cases = [
            ("/opt/homebrew/opt/icu4c/lib/libicuuc.74.dylib", "from Homebrew"),
            ("/usr/local/opt/icu4c/lib/libicuuc.74.dylib", "from Homebrew"),
            ("/Users/runner/work/lib/libx.dylib", "from this machine"),
            ("@rpath/libicuuc.74.dylib", "not in the bundle"),
            ("@executable_path/../Frameworks/libgone.dylib", "not in the bundle"),
        ]
        for name, expected in cases:
            with self.subTest(name):
                listed = SYSTEM + f"\t{name} (compatibility version 74.0.0, current version 74.2.0)\n"
                found = self.problems(load_commands(build_version("11.0")), listed)
                self.assertEqual(len(found), 1, found)
                self.assertIn(name, found[0])
                self.assertIn(expected, found[0])

    def test_a_bundled_copy_passes(self):
        listed = SYSTEM + ("\t@executable_path/../Frameworks/libicuuc.74.dylib "
                           "(compatibility version 74.0.0, current version 74.2.0)\n")
        self.assertEqual(self.problems(load_commands(build_version("11.0")), listed), [])

    def test_a_run_path_outside_the_bundle_fails(self):
        found = self.problems(load_commands(build_version("11.0"), rpath("/opt/homebrew/lib")),
                              SYSTEM)
        self.assertEqual(len(found), 1, found)
        self.assertIn("/opt/homebrew/lib", found[0])


if __name__ == "__main__":
    unittest.main()
