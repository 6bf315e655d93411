#!/usr/bin/env python3
"""Draws Velvane's built-in pictures: the 160 x 140 start picture of the
preview (GIF) and the application icon (16 x 16 and 32 x 32, as PNG files for
the desktop and as one .ico holding 8-bit and 24-bit images of both sizes).

Run from anywhere: python3 resources/tools/make_images.py
The outputs are committed; the build does not run this script.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.dirname(HERE)


# ---- drawing ----

def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def scene(u, v):
    """The picture both the icon and the start picture show: a sky, a sun and
    hills, u and v from 0 to 1 (v downwards). Returns (r, g, b)."""
    sky = mix((255, 170, 90), (70, 120, 200), min(1.0, max(0.0, (0.62 - v) / 0.62)))
    colour = sky
    sun = math.hypot(u - 0.68, v - 0.36)
    if sun < 0.13:
        colour = (255, 236, 150)
    elif sun < 0.2:
        colour = mix((255, 220, 130), sky, (sun - 0.13) / 0.07)
    far = 0.62 + 0.07 * math.sin(u * 7.0 + 1.0)
    near = 0.74 + 0.06 * math.sin(u * 4.0 + 2.5)
    if v > far:
        colour = mix((90, 110, 150), (60, 90, 110), min(1.0, (v - far) / 0.3))
    if v > near:
        colour = mix((70, 140, 60), (30, 80, 35), min(1.0, (v - near) / 0.26))
    return colour


def icon_pixel(u, v):
    """The icon: the scene on a rounded square, cut into a 4 x 3 grid of
    tiles. Returns (r, g, b, a)."""
    margin, radius = 0.03, 0.16
    x = min(u - margin, 1 - margin - u)
    y = min(v - margin, 1 - margin - v)
    if x < 0 or y < 0:
        return (0, 0, 0, 0)
    if x < radius and y < radius and math.hypot(radius - x, radius - y) > radius:
        return (0, 0, 0, 0)
    inner = 0.1
    if not (inner < u < 1 - inner and inner < v < 1 - inner):
        return (40, 48, 64, 255)
    su = (u - inner) / (1 - 2 * inner)
    sv = (v - inner) / (1 - 2 * inner)
    for line in (0.25, 0.5, 0.75):
        if abs(su - line) < 0.028:
            return (40, 48, 64, 255)
    for line in (1 / 3, 2 / 3):
        if abs(sv - line) < 0.028:
            return (40, 48, 64, 255)
    return scene(su, sv) + (255,)


def render(width, height, pixel, samples=4):
    """Supersampled rendering into rows of (r, g, b, a) tuples of ints."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / width
                    v = (y + (sy + 0.5) / samples) / height
                    p = pixel(u, v)
                    if len(p) == 3:
                        p = p + (255,)
                    a = p[3] / 255.0
                    for i in range(3):
                        acc[i] += p[i] * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha > 0:
                colour = tuple(int(round(acc[i] / acc[3])) for i in range(3))
            else:
                colour = (0, 0, 0)
            row.append(colour + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


# A 5 x 7 pixel font for the letters of the name.
GLYPHS = {
    'V': ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
}


def draw_text(rows, text, left, top, scale, colour, shadow):
    for dx, dy, c in ((1, 1, shadow), (0, 0, colour)):
        x0 = left + dx
        for ch in text:
            glyph = GLYPHS[ch]
            for gy, line in enumerate(glyph):
                for gx, bit in enumerate(line):
                    if bit != '1':
                        continue
                    for py in range(scale):
                        for px in range(scale):
                            y = top + dy + gy * scale + py
                            x = x0 + gx * scale + px
                            if 0 <= y < len(rows) and 0 <= x < len(rows[0]):
                                rows[y][x] = c + (255,)
            x0 += 6 * scale


# ---- palettes ----

def cube_palette():
    """216 colours of a 6 x 6 x 6 cube and 40 greys: 256 entries."""
    levels = [0, 51, 102, 153, 204, 255]
    palette = [(r, g, b) for r in levels for g in levels for b in levels]
    palette += [(int(i * 255 / 39),) * 3 for i in range(40)]
    return palette


def nearest(palette, colour, cache):
    key = colour[:3]
    if key not in cache:
        cache[key] = min(range(len(palette)),
                         key=lambda i: sum((palette[i][k] - key[k]) ** 2 for k in range(3)))
    return cache[key]


def adaptive_palette(rows, size=256):
    """The most frequent colours at 5 bits a channel, filled up with greys."""
    counts = {}
    for row in rows:
        for p in row:
            key = (p[0] & 0xF8 | 4, p[1] & 0xF8 | 4, p[2] & 0xF8 | 4)
            counts[key] = counts.get(key, 0) + 1
    palette = [c for c, _ in sorted(counts.items(), key=lambda kv: -kv[1])][:size]
    grey = 0
    while len(palette) < size:
        palette.append((grey, grey, grey))
        grey = min(255, grey + 17)
    return palette


# ---- GIF ----

def lzw_encode(indices, min_code_size=8):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, width):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    prefix = ()
    for index in indices:
        candidate = prefix + (index,)
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = reset()
        prefix = (index,)
    if prefix:
        emit(table[prefix], width)
    emit(end, width)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def write_gif(path, rows, palette):
    height, width = len(rows), len(rows[0])
    cache = {}
    indices = [nearest(palette, p, cache) for row in rows for p in row]
    data = lzw_encode(indices)
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", width, height, 0xF7, 0, 0)  # global table of 256 entries
    for colour in palette:
        gif += bytes(colour)
    gif += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
    gif.append(8)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        gif.append(len(chunk))
        gif += chunk
    gif += b"\x00;"
    with open(path, "wb") as f:
        f.write(gif)


# ---- PNG ----

def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---- ICO ----

def ico_image(rows, bits, palette=None):
    """One icon image: a BITMAPINFOHEADER of twice the height, the colour rows
    bottom-up, then the 1-bit transparency mask."""
    height, width = len(rows), len(rows[0])
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, 0, 0, 0,
                         256 if bits == 8 else 0, 0)
    body = bytearray()
    if bits == 8:
        for colour in palette:
            body += bytes((colour[2], colour[1], colour[0], 0))
    cache = {}
    for row in reversed(rows):
        line = bytearray()
        for p in row:
            if bits == 8:
                line.append(nearest(palette, p, cache) if p[3] >= 128 else 0)
            else:
                line += bytes((p[2], p[1], p[0])) if p[3] >= 128 else b"\x00\x00\x00"
        while len(line) % 4:
            line.append(0)
        body += line
    for row in reversed(rows):
        line = bytearray((width + 31) // 32 * 4)
        for x, p in enumerate(row):
            if p[3] < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        body += line
    return header + bytes(body)


def write_ico(path, images):
    """images: (width, height, colour count, bits, data) each."""
    ico = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for width, height, colours, bits, data in images:
        ico += struct.pack("<BBBBHHII", width % 256, height % 256, colours % 256, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    for image in images:
        ico += image[4]
    with open(path, "wb") as f:
        f.write(ico)


def main():
    os.makedirs(os.path.join(RESOURCES, "pictures"), exist_ok=True)
    os.makedirs(os.path.join(RESOURCES, "icons"), exist_ok=True)

    start = render(160, 140, scene, samples=2)
    # The tile grid the program cuts, drawn faintly over the picture.
    for x in (40, 80, 120):
        for y in range(140):
            start[y][x] = tuple(int(c * 0.7 + 255 * 0.3) for c in start[y][x][:3]) + (255,)
    for y in (47, 94):
        for x in range(160):
            start[y][x] = tuple(int(c * 0.7 + 255 * 0.3) for c in start[y][x][:3]) + (255,)
    draw_text(start, "VELVANE", 17, 12, 3, (255, 255, 255), (40, 48, 64))
    write_gif(os.path.join(RESOURCES, "pictures", "StartPicture.gif"), start,
              adaptive_palette(start))

    icons = {size: render(size, size, icon_pixel) for size in (16, 32)}
    for size, rows in icons.items():
        write_png(os.path.join(RESOURCES, "icons", "velvane-%d.png" % size), rows)
    palette = cube_palette()
    write_ico(os.path.join(RESOURCES, "icons", "velvane.ico"), [
        (16, 16, 256, 8, ico_image(icons[16], 8, palette)),
        (32, 32, 256, 8, ico_image(icons[32], 8, palette)),
        (16, 16, 0, 24, ico_image(icons[16], 24)),
        (32, 32, 0, 24, ico_image(icons[32], 24)),
    ])


if __name__ == "__main__":
    main()
