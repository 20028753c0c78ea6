#!/usr/bin/env python3
"""The icon of dovra.app (packaging/linux/icons/icon.icns): the icns container is whole, holds
a PNG of the declared size for every entry Finder and the Dock pick from, 16 px and 1024 px
(ic10) included, and is what packaging/linux/make_icons.py writes today.

Usage: bundle_icon_test.py <repository root>"""

import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).parents[4])
ICNS = ROOT / "packaging" / "linux" / "icons" / "icon.icns"

# Each entry type and the pixel size its PNG must have (Apple's icns types).
EXPECTED = {"icp4": 16, "icp5": 32, "icp6": 64, "ic07": 128, "ic08": 256, "ic09": 512,
            "ic10": 1024}


def entries(data):
    """(type, payload) of each entry; fails on a broken container."""
    if data[:4] != b"icns" or struct.unpack(">I", data[4:8])[0] != len(data):
        raise ValueError("not an icns file, or its length is not the file's")
    found = []
    offset = 8
    while offset < len(data):
        kind = data[offset:offset + 4].decode("ascii")
        length = struct.unpack(">I", data[offset + 4:offset + 8])[0]
        if length < 8 or offset + length > len(data):
            raise ValueError(f"entry {kind} runs past the end")
        found.append((kind, data[offset + 8:offset + length]))
        offset += length
    return found


def png_size(payload):
    if payload[:8] != b"\x89PNG\r\n\x1a\n" or payload[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", payload[16:24])


class BundleIcon(unittest.TestCase):
    def test_every_size_is_there_as_a_png_of_that_size(self):
        found = dict(entries(ICNS.read_bytes()))
        self.assertEqual(set(found), set(EXPECTED))
        for kind, size in EXPECTED.items():
            with self.subTest(kind=kind):
                self.assertEqual(png_size(found[kind]), (size, size))

    def test_the_file_is_what_make_icons_writes(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, str(ROOT / "packaging" / "linux" / "make_icons.py"),
                            out], check=True, capture_output=True, timeout=120)
            self.assertEqual((pathlib.Path(out) / "icon.icns").read_bytes(), ICNS.read_bytes(),
                             "run packaging/linux/make_icons.py again")

    def test_a_broken_container_is_refused(self):
        data = ICNS.read_bytes()
        for name, broken in [("short", data[:-1]), ("magic", b"icnz" + data[4:]),
                             ("entry", data[:12] + struct.pack(">I", 1 << 30) + data[16:])]:
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    entries(broken)


if __name__ == "__main__":
    unittest.main()
