#!/usr/bin/env python3
"""Draws Tovik's application icon and writes it as a Windows .ico file.

The icon is a rounded square in a blue gradient with a white "T" whose stem
ends in an orange launch chevron. It is drawn at 16, 32 and 48 pixels, each
once with 8-bit colour (a 256-entry palette and a transparency mask) and once
with 32-bit colour (alpha channel), six images in all, in that order:
16/8, 32/8, 48/8, 16/32, 32/32, 48/32.

Only the standard library is used. The output is the same on every run.

    make_icon.py OUTPUT.ico
"""
import struct
import sys

SIZES = (16, 32, 48)
SUPERSAMPLE = 4  # samples per pixel edge for smooth edges

TOP_BLUE = (0x2F, 0x80, 0xED)
BOTTOM_BLUE = (0x0B, 0x3D, 0x91)
WHITE = (0xFF, 0xFF, 0xFF)
ORANGE = (0xF5, 0x8A, 0x1F)


def inside_rounded_square(x, y, radius):
    """x, y in 0..1; a square with corners rounded by `radius`."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_t(x, y):
    bar = 0.20 <= x <= 0.80 and 0.18 <= y <= 0.34
    stem = 0.41 <= x <= 0.59 and 0.18 <= y <= 0.62
    return bar or stem


def inside_chevron(x, y):
    """A downward chevron below the stem: two slanted strokes meeting at the middle."""
    if not 0.62 <= y <= 0.86:
        return False
    # Distance below the chevron's upper edge, which falls from both sides to x = 0.5.
    edge = 0.62 + 0.22 * (1 - abs(x - 0.5) / 0.30)
    return abs(x - 0.5) <= 0.30 and edge - 0.12 <= y <= edge + 0.02


def sample(x, y):
    """Colour and coverage (0 or 1) of one point of the drawing."""
    if not inside_rounded_square(x, y, 0.22):
        return (0, 0, 0), 0
    if inside_t(x, y):
        return WHITE, 1
    if inside_chevron(x, y):
        return ORANGE, 1
    t = y
    colour = tuple(round(a + (b - a) * t) for a, b in zip(TOP_BLUE, BOTTOM_BLUE))
    return colour, 1


def render(size):
    """Rows top to bottom of (r, g, b, a) pixels, edges averaged over samples."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    colour, cover = sample(x, y)
                    if cover:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        covered += 1
            if covered:
                row.append((r // covered, g // covered, b // covered, covered * 255 // (n * n)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def palette():
    """256 colours: a 6x6x6 colour cube, then 40 greys."""
    levels = (0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF)
    colours = [(r, g, b) for r in levels for g in levels for b in levels]
    colours += [(v, v, v) for v in (round(i * 255 / 39) for i in range(40))]
    return colours


def nearest(colour, colours):
    return min(range(len(colours)), key=lambda i: sum((a - b) ** 2 for a, b in zip(colour, colours[i])))


def mask_rows(rows, size, opaque):
    """The 1-bit AND mask, bottom row first, each row padded to 4 bytes: 1 = transparent."""
    stride = ((size + 31) // 32) * 4
    data = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, pixel in enumerate(row):
            if not opaque(pixel):
                bits[x // 8] |= 0x80 >> (x % 8)
        data += bits
    return bytes(data)


def header(size, bits, colours_used):
    stride_xor = ((size * bits + 31) // 32) * 4
    stride_and = ((size + 31) // 32) * 4
    image_bytes = (stride_xor + stride_and) * size
    return struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, image_bytes, 0, 0, colours_used, 0)


def image_8bit(size):
    rows = render(size)
    colours = palette()
    opaque = lambda p: p[3] >= 128
    data = bytearray(header(size, 8, 256))
    for r, g, b in colours:
        data += bytes((b, g, r, 0))
    stride = ((size * 8 + 31) // 32) * 4
    cache = {}
    for row in reversed(rows):
        line = bytearray(stride)
        for x, pixel in enumerate(row):
            if opaque(pixel):
                key = pixel[:3]
                if key not in cache:
                    cache[key] = nearest(key, colours)
                line[x] = cache[key]
        data += line
    data += mask_rows(rows, size, opaque)
    return bytes(data)


def image_32bit(size):
    rows = render(size)
    data = bytearray(header(size, 32, 0))
    for row in reversed(rows):
        for r, g, b, a in row:
            data += bytes((b, g, r, a))
    data += mask_rows(rows, size, lambda p: p[3] > 0)
    return bytes(data)


def icon_file():
    images = [(size, 8, image_8bit(size)) for size in SIZES] + [(size, 32, image_32bit(size)) for size in SIZES]
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    return bytes(out)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], 'wb') as f:
        f.write(icon_file())
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
