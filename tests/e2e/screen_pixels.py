#!/usr/bin/python3
"""Prints where a colour is on screen: `screen_pixels.py X Y WIDTH HEIGHT RRGGBB` reads that
rectangle of the root window (absolute coordinates) and prints the bounding box of the
pixels of exactly that colour, relative to the rectangle, as JSON
{"count": n, "box": [left, top, width, height]} ("box" is null when there is none).
Used through Session.find_colour in harness.py."""
import json
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

x, y, width, height = (int(value) for value in sys.argv[1:5])
wanted = bytes.fromhex(sys.argv[5])

Gdk.init([])
shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, width, height)
if shot is None:
    sys.exit("screen_pixels: the rectangle could not be read")
data = shot.get_pixels()
stride, channels = shot.get_rowstride(), shot.get_n_channels()
count, left, top, right, bottom = 0, width, height, -1, -1
for row in range(shot.get_height()):
    start = row * stride
    for column in range(shot.get_width()):
        offset = start + column * channels
        if data[offset:offset + 3] == wanted:
            count += 1
            left, right = min(left, column), max(right, column)
            top, bottom = min(top, row), max(bottom, row)
box = [left, top, right - left + 1, bottom - top + 1] if count else None
print(json.dumps({"count": count, "box": box}))
