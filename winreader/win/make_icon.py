#!/usr/bin/env python3
"""Draws the reader's default program icon, Reader.ico: a closed book with a ribbon.

    python3 make_icon.py Reader.ico

Each size is drawn from the same shapes, sampled 4x4 per pixel for smooth edges; 16 to 64
pixels as 32-bit bitmaps, 256 pixels as PNG. Run again only to change the drawing.
"""
import struct
import sys
import zlib

COVER = (32, 96, 112)
SPINE = (20, 66, 78)
PAGES = (246, 240, 222)
RIBBON = (214, 160, 40)


def inside_round_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """The colour at (x, y) in the unit square, or None outside the book."""
    if ribbon(x, y):
        return RIBBON
    if inside_round_rect(x, y, 0.16, 0.08, 0.86, 0.86, 0.06):
        return SPINE if x < 0.26 else COVER
    if inside_round_rect(x, y, 0.20, 0.12, 0.90, 0.94, 0.04):
        return PAGES
    return None


def ribbon(x, y):
    if not (0.64 <= x <= 0.74 and 0.08 <= y <= 0.98):
        return False
    # a notch cut into the ribbon's end
    return y <= 0.90 + abs(x - 0.69) * 1.6


def draw(size):
    """Rows of (r, g, b, a), top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = hits = 0
            for sy in range(4):
                for sx in range(4):
                    c = colour_at((px + (sx + 0.5) / 4) / size, (py + (sy + 0.5) / 4) / size)
                    if c:
                        r, g, b, hits = r + c[0], g + c[1], b + c[2], hits + 1
            row.append((r // hits, g // hits, b // hits, hits * 255 // 16) if hits else (0, 0, 0, 0))
        rows.append(row)
    return rows


def bitmap(size):
    rows = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def png(size):
    rows = draw(size)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    images = [(s, bitmap(s)) for s in (16, 20, 24, 32, 40, 48, 64)] + [(256, png(256))]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, data in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as out:
        out.write(directory + b"".join(data for _, data in images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "Reader.ico")
