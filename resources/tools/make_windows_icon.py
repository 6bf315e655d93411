#!/usr/bin/env python3
"""Packs the icon PNGs (resources/icons/velvane-<size>.png, 16 to 256 pixels)
into resources/windows/velvane.ico, the program's icon on Windows: one
PNG-compressed image per size, as Windows Vista and later read them.

Run from anywhere: python3 resources/tools/make_windows_icon.py
The output is committed; the build does not run this script.
"""

import os
import struct

SIZES = (16, 32, 48, 64, 128, 256)
HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.dirname(HERE)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    return struct.unpack(">II", data[16:24])


def main():
    images = []
    for size in SIZES:
        with open(os.path.join(RESOURCES, "icons", "velvane-%d.png" % size), "rb") as f:
            data = f.read()
        if png_size(data) != (size, size):
            raise ValueError("velvane-%d.png is not %d x %d" % (size, size, size))
        images.append((size, data))
    ico = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        # 256 is written as 0; planes 1, 32 bits a pixel.
        ico += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        ico += data
    with open(os.path.join(RESOURCES, "windows", "velvane.ico"), "wb") as f:
        f.write(ico)


if __name__ == "__main__":
    main()
