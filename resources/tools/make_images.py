#!/usr/bin/env python3
"""Draws Velvane's built-in pictures: the 160 x 140 start picture of the
preview (GIF) and the application icon: PNG files at the sizes desktops ask for
(16 to 256 pixels), the same drawing as a scalable SVG, and one .ico holding
8-bit and 24-bit images of 16 x 16 and 32 x 32.

Run from anywhere: python3 resources/tools/make_images.py
The outputs are committed; the build does not run this script.
"""

import math
import os
import struct
import zlib

# The sizes of the hicolor icon theme that desktops ask for; the window uses 16 and 32.
ICON_SIZES = (16, 32, 48, 64, 128, 256)

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.dirname(HERE)


# ---- drawing ----

def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


# The scene's shapes, shared by the pixel drawing and the SVG.
SKY_TOP, SKY_BOTTOM, SKY_END = (70, 120, 200), (255, 170, 90), 0.62
SUN_CENTRE, SUN_RADIUS, SUN_GLOW = (0.68, 0.36), 0.13, 0.07
SUN, SUN_EDGE = (255, 236, 150), (255, 220, 130)
FAR_HILLS = (0.62, 0.07, 7.0, 1.0, (90, 110, 150), (60, 90, 110), 0.3)
NEAR_HILLS = (0.74, 0.06, 4.0, 2.5, (70, 140, 60), (30, 80, 35), 0.26)

# The icon's frame: a rounded square around the scene, cut into the tile grid.
FRAME = (40, 48, 64)
ICON_MARGIN, ICON_RADIUS, ICON_INNER = 0.03, 0.16, 0.1
GRID_COLUMNS, GRID_ROWS, GRID_HALF_WIDTH = (0.25, 0.5, 0.75), (1 / 3, 2 / 3), 0.028


def hill_top(hills, u):
    level, amplitude, frequency, phase = hills[:4]
    return level + amplitude * math.sin(u * frequency + phase)


def scene(u, v):
    """The picture both the icon and the start picture show: a sky, a sun and
    hills, u and v from 0 to 1 (v downwards). Returns (r, g, b)."""
    sky = mix(SKY_BOTTOM, SKY_TOP, min(1.0, max(0.0, (SKY_END - v) / SKY_END)))
    colour = sky
    sun = math.hypot(u - SUN_CENTRE[0], v - SUN_CENTRE[1])
    if sun < SUN_RADIUS:
        colour = SUN
    elif sun < SUN_RADIUS + SUN_GLOW:
        colour = mix(SUN_EDGE, sky, (sun - SUN_RADIUS) / SUN_GLOW)
    for hills in (FAR_HILLS, NEAR_HILLS):
        top = hill_top(hills, u)
        if v > top:
            colour = mix(hills[4], hills[5], min(1.0, (v - top) / hills[6]))
    return colour


def icon_pixel(u, v):
    """The icon: the scene on a rounded square, cut into a 4 x 3 grid of
    tiles. Returns (r, g, b, a)."""
    margin, radius = ICON_MARGIN, ICON_RADIUS
    x = min(u - margin, 1 - margin - u)
    y = min(v - margin, 1 - margin - v)
    if x < 0 or y < 0:
        return (0, 0, 0, 0)
    if x < radius and y < radius and math.hypot(radius - x, radius - y) > radius:
        return (0, 0, 0, 0)
    inner = ICON_INNER
    if not (inner < u < 1 - inner and inner < v < 1 - inner):
        return FRAME + (255,)
    su = (u - inner) / (1 - 2 * inner)
    sv = (v - inner) / (1 - 2 * inner)
    for line in GRID_COLUMNS:
        if abs(su - line) < GRID_HALF_WIDTH:
            return FRAME + (255,)
    for line in GRID_ROWS:
        if abs(sv - line) < GRID_HALF_WIDTH:
            return FRAME + (255,)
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


# ---- SVG ----

def write_svg(path):
    """The icon as vector shapes on a 256 x 256 canvas: the same frame, grid,
    sky and sun; the hills follow their sine through 65 points, shaded by a
    vertical gradient from their mean height."""
    size = 256.0
    lo, span = ICON_INNER * size, (1 - 2 * ICON_INNER) * size

    def num(value):
        return ("%.2f" % value).rstrip("0").rstrip(".")

    def hexcolour(colour):
        return "#%02x%02x%02x" % colour

    def sx(su):
        return num(lo + su * span)

    def gradient(name, top, bottom, colours):
        return ('    <linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="0" y1="%s" '
                'x2="0" y2="%s">\n      <stop offset="0" stop-color="%s"/>\n'
                '      <stop offset="1" stop-color="%s"/>\n    </linearGradient>\n'
                % (name, sx(top), sx(bottom), hexcolour(colours[0]), hexcolour(colours[1])))

    def hill_path(hills):
        steps = 64
        points = ["%s,%s" % (sx(i / steps), sx(hill_top(hills, i / steps)))
                  for i in range(steps + 1)]
        return "M%s L%s L%s,%s L%s,%s Z" % (points[0], " ".join(points[1:]), sx(1), sx(1),
                                            sx(0), sx(1))

    cx, cy = sx(SUN_CENTRE[0]), sx(SUN_CENTRE[1])
    inner_stop = num(SUN_RADIUS / (SUN_RADIUS + SUN_GLOW))
    margin = num(ICON_MARGIN * size)
    side = num((1 - 2 * ICON_MARGIN) * size)
    frame = hexcolour(FRAME)
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
           'viewBox="0 0 256 256">\n  <defs>\n']
    out.append('    <clipPath id="scene"><rect x="%s" y="%s" width="%s" height="%s"/></clipPath>\n'
               % (sx(0), sx(0), num(span), num(span)))
    out.append(gradient("sky", 0, SKY_END, (SKY_TOP, SKY_BOTTOM)))
    out.append('    <radialGradient id="sun" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s">\n'
               '      <stop offset="0" stop-color="%s"/>\n'
               '      <stop offset="%s" stop-color="%s"/>\n'
               '      <stop offset="%s" stop-color="%s"/>\n'
               '      <stop offset="1" stop-color="%s" stop-opacity="0"/>\n'
               '    </radialGradient>\n'
               % (cx, cy, num((SUN_RADIUS + SUN_GLOW) * span), hexcolour(SUN), inner_stop,
                  hexcolour(SUN), inner_stop, hexcolour(SUN_EDGE), hexcolour(SUN_EDGE)))
    for name, hills in (("far", FAR_HILLS), ("near", NEAR_HILLS)):
        out.append(gradient(name, hills[0], hills[0] + hills[6], hills[4:6]))
    out.append('  </defs>\n')
    out.append('  <rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"/>\n'
               % (margin, margin, side, side, num(ICON_RADIUS * size), frame))
    out.append('  <g clip-path="url(#scene)">\n')
    out.append('    <rect x="%s" y="%s" width="%s" height="%s" fill="url(#sky)"/>\n'
               % (sx(0), sx(0), num(span), num(span)))
    out.append('    <circle cx="%s" cy="%s" r="%s" fill="url(#sun)"/>\n'
               % (cx, cy, num((SUN_RADIUS + SUN_GLOW) * span)))
    for name, hills in (("far", FAR_HILLS), ("near", NEAR_HILLS)):
        out.append('    <path d="%s" fill="url(#%s)"/>\n' % (hill_path(hills), name))
    width = num(2 * GRID_HALF_WIDTH * span)
    for line in GRID_COLUMNS:
        out.append('    <rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>\n'
                   % (sx(line - GRID_HALF_WIDTH), sx(0), width, num(span), frame))
    for line in GRID_ROWS:
        out.append('    <rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>\n'
                   % (sx(0), sx(line - GRID_HALF_WIDTH), num(span), width, frame))
    out.append('  </g>\n</svg>\n')
    with open(path, "w") as f:
        f.write("".join(out))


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

    icons = {size: render(size, size, icon_pixel) for size in ICON_SIZES}
    for size, rows in icons.items():
        write_png(os.path.join(RESOURCES, "icons", "velvane-%d.png" % size), rows)
    write_svg(os.path.join(RESOURCES, "icons", "velvane.svg"))
    palette = cube_palette()
    write_ico(os.path.join(RESOURCES, "icons", "velvane.ico"), [
        (16, 16, 256, 8, ico_image(icons[16], 8, palette)),
        (32, 32, 256, 8, ico_image(icons[32], 8, palette)),
        (16, 16, 0, 24, ico_image(icons[16], 24)),
        (32, 32, 0, 24, ico_image(icons[32], 24)),
    ])


if __name__ == "__main__":
    main()
