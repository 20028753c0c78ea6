#!/usr/bin/python3
"""Writes the application icons from the compiled-in 32x32 window icon.

The pixel art is read from src/kernel/default_icon.cpp (rows of '#' = blue, anything else =
white) and scaled up by whole pixels, so every icon shows exactly the window icon:

  packaging/linux/icons/32x32.png, 64x64.png, 128x128.png, 128x128@2x.png (256x256),
  512x512.png,
  icon.icns (PNG entries 16, 32, 64, 128, 256, 512, 1024) and icon.ico (PNG entries 32, 64,
  128, 256). The 16 px entry is the one size below the art's own: each of its pixels is the
  mean of four.

Run it again whenever the window icon changes; the output is deterministic. An optional
argument names another output directory.
"""
import pathlib
import re
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCE = ROOT / "src" / "kernel" / "default_icon.cpp"
OUT = ROOT / "packaging" / "linux" / "icons"


def color(text, name):
    found = re.search(name + r"\[4\] = \{([^}]*)\}", text)
    if not found:
        sys.exit(f"make_icons: no {name} in {SOURCE}")
    return bytes(int(value, 0) for value in found.group(1).split(","))


def read_art():
    """The icon as rows of RGBA pixel bytes."""
    text = SOURCE.read_text()
    start = text.index("kArt[] = {")
    rows = re.findall(r'"([^"]*)"', text[start:text.index("};", start)])
    if len(rows) != 32 or any(len(row) != 32 for row in rows):
        sys.exit("make_icons: the icon art in default_icon.cpp is not 32 rows of 32 pixels")
    blue, white = color(text, "kBlue"), color(text, "kWhite")
    return [[blue if pixel == "#" else white for pixel in row] for row in rows]


def halved(rows):
    """The art at half size, each pixel the mean of the 2x2 block it stands for."""
    out = []
    for y in range(0, len(rows), 2):
        line = []
        for x in range(0, len(rows[y]), 2):
            block = (rows[y][x], rows[y][x + 1], rows[y + 1][x], rows[y + 1][x + 1])
            line.append(bytes((sum(pixel[i] for pixel in block) + 2) // 4 for i in range(4)))
        out.append(line)
    return out


def png(rows, scale):
    size = len(rows) * scale
    raw = bytearray()
    for row in rows:
        line = bytearray(b"\x00")  # filter type: none
        for pixel in row:
            line += pixel * scale
        raw += bytes(line) * scale

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# The icns entry types, by pixel size, each holding a PNG: icp4 16, icp5 32, icp6 64,
# ic07 128, ic08 256, ic09 512, ic10 1024 (512 at 2x, which Finder and the Dock use on
# Retina displays).
ICNS_TYPES = ((b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128), (b"ic08", 256),
              (b"ic09", 512), (b"ic10", 1024))


def icns(rows):
    entries = b""
    for kind, size in ICNS_TYPES:
        data = png(halved(rows), 1) if size == 16 else png(rows, size // 32)
        entries += kind + struct.pack(">I", len(data) + 8) + data
    return b"icns" + struct.pack(">I", len(entries) + 8) + entries


def ico(rows):
    sizes = (32, 64, 128, 256)
    images = [png(rows, size // 32) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        dimension = 0 if size == 256 else size  # 0 means 256
        out += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else OUT
    rows = read_art()
    out.mkdir(parents=True, exist_ok=True)
    files = {
        "32x32.png": png(rows, 1),
        "64x64.png": png(rows, 2),
        "128x128.png": png(rows, 4),
        "128x128@2x.png": png(rows, 8),
        "512x512.png": png(rows, 16),
        "icon.icns": icns(rows),
        "icon.ico": ico(rows),
    }
    for name, data in files.items():
        (out / name).write_bytes(data)
        print(f"wrote {out / name} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
