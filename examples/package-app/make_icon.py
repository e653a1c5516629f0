#!/usr/bin/env python3
"""Draws the example application's own icon (a green disc with a white "H")
and writes it as a Windows .ico file: 16, 32 and 48 pixels as 32-bit bitmaps
and 256 pixels as a PNG image, as today's icons have them. tovik-pack gives
it to the example's program (docs/getting-started.md).

Only the standard library is used. The output is the same on every run.

    make_icon.py OUTPUT.ico
"""
import struct
import sys
import zlib

GREEN = (0x2E, 0x9E, 0x4F)
DARK_GREEN = (0x1B, 0x6B, 0x33)
WHITE = (0xFF, 0xFF, 0xFF)
SAMPLES = 3


def sample(x, y):
    """Colour and coverage of one point (x, y in 0..1)."""
    dx, dy = x - 0.5, y - 0.5
    if dx * dx + dy * dy > 0.47 * 0.47:
        return (0, 0, 0), 0
    stems = 0.30 <= x <= 0.42 or 0.58 <= x <= 0.70
    if 0.25 <= y <= 0.75 and (stems or (0.30 <= x <= 0.70 and 0.45 <= y <= 0.55)):
        return WHITE, 1
    t = y
    return tuple(round(a + (b - a) * t) for a, b in zip(GREEN, DARK_GREEN)), 1


def render(size):
    """Rows top to bottom of (r, g, b, a)."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour, cover = sample((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if cover:
                        r, g, b, covered = r + colour[0], g + colour[1], b + colour[2], covered + 1
            row.append((r // covered, g // covered, b // covered, covered * 255 // SAMPLES ** 2) if covered else (0, 0, 0, 0))
        rows.append(row)
    return rows


def bitmap(size):
    rows = render(size)
    stride_mask = ((size + 31) // 32) * 4
    data = bytearray(struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, (4 * size + stride_mask) * size, 0, 0, 0, 0))
    for row in reversed(rows):
        for r, g, b, a in row:
            data += bytes((b, g, r, a))
    for row in reversed(rows):
        bits = bytearray(stride_mask)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        data += bits
    return bytes(data)


def png(size):
    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in render(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def icon_file():
    images = [(size, bitmap(size)) for size in (16, 32, 48)] + [(256, png(256))]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "wb") as f:
        f.write(icon_file())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
