#!/usr/bin/env python3
"""Writes the framed boxes' pictures as PNG; the build turns each into the
TGA the game reads:

    border.png    64 x 64 frame picture, a 4 x 4 grid of 16 x 16 cells:
                  row 0 the top corners and edge, row 1 the side edges with
                  the centre cell between them, row 2 the bottom, row 3 the
                  title tab (its left end, middle and right end); column 3 is
                  not used
    boxtile.png   32 x 32 pattern laid over the frame, tiled over the screen
    monogram.png  256 x 128 picture drawn in the box behind its text: the
                  contour lines of a map sheet, thicker every fifth, over a
                  faint grid, brighter towards the middle (the box's
                  background, not an emblem). The box adds it to what lies
                  below at a third of its brightness and stretches it over
                  the box, so it is faint (no channel above 0x28) and drawn
                  with smooth lines that stay smooth when stretched

    python3 data/hud/genframes.py [OUTDIR]      (default: this folder)

Only the standard library is used; the output is deterministic and the files
it writes are the ones committed beside it.
"""
import os
import struct
import sys
import zlib

CELL = 16


def png(path, width, height, pixels):
    """pixels: rows top first of (r, g, b, a) tuples."""
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def frame_cell(col, row, x, y):
    """One pixel of the frame picture, in cell (col, row) at (x, y) within it."""
    clear = (0, 0, 0, 0)
    if col == 3:
        return clear
    # Distance from the outer edges the cell touches; the rim is 5 pixels
    # deep: a light outer line, a dark band and a light inner line.
    edges = []
    if row in (0, 3):
        edges.append(y)
    if row == 2:
        edges.append(CELL - 1 - y)
    if col == 0:
        edges.append(x)
    if col == 2:
        edges.append(CELL - 1 - x)
    if row == 1 and col == 1:
        # The centre: a dark translucent fill with a faint cross-hatch.
        hatch = (x + y) % 8 == 0 or (x - y) % 8 == 0
        v = 40 if hatch else 24
        return (v, v + 4, v + 8, 200)
    if row == 3 and col == 1:
        edges = [y]  # the tab's middle stretches: rows only
    if not edges:
        return (24, 28, 32, 200)
    d = min(edges)
    if d == 0:
        return (210, 215, 220, 255)
    if d < 4:
        return (70, 80, 90, 255)
    if d == 4:
        return (160, 170, 180, 255)
    return (24, 28, 32, 200)


def border():
    side = 4 * CELL
    rows = []
    for py in range(side):
        rows.append([frame_cell(px // CELL, py // CELL, px % CELL, py % CELL) for px in range(side)])
    return side, side, rows


def boxtile():
    side = 32
    rows = []
    for y in range(side):
        row = []
        for x in range(side):
            v = 255 if (x + 2 * y) % 16 < 2 else 200
            row.append((v, v, v, 255))
        rows.append(row)
    return side, side, rows


MONOGRAM_W, MONOGRAM_H = 256, 128
MONOGRAM_PEAK = 0x28


def height(px, py):
    """Smooth hills over the picture, in contour intervals."""
    import math
    x, y = px / MONOGRAM_W, py / MONOGRAM_H
    return (3.0 * math.sin(5.1 * x + 1.3) * math.cos(3.7 * y - 0.4)
            + 2.0 * math.sin(2.3 * x * 2 + 4.1 * y) + 1.5 * math.cos(7.9 * x - 2.8 * y + 0.7)) * 0.8


def monogram_ink(px, py):
    """How much ink a point of the map takes, 0 to 1: a contour line where
    the height crosses a whole interval (every fifth thicker), a grid line
    every 32 pixels."""
    h = height(px, py)
    # The distance to the nearest contour in pixels: the height's offset
    # from it over its slope.
    e = 0.25
    gx = (height(px + e, py) - height(px - e, py)) / (2 * e)
    gy = (height(px, py + e) - height(px, py - e)) / (2 * e)
    slope = max((gx * gx + gy * gy) ** 0.5, 1e-3)
    k = round(h)
    d = abs(h - k) / slope
    width = 1.2 if k % 5 == 0 else 0.6
    ink = max(0.0, min(1.0, width + 0.5 - d))
    gd = min(px % 32, 32 - px % 32, py % 32, 32 - py % 32)
    return max(ink, 0.35 * max(0.0, min(1.0, 1.0 - gd)))


def monogram():
    import math
    w, h = MONOGRAM_W, MONOGRAM_H
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            # Four samples a pixel each way: smooth lines.
            ink = sum(monogram_ink(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) for sy in range(4) for sx in range(4))
            # Brighter towards the middle, so the box's edges stay quiet.
            r = (((x - w / 2) / (w / 2)) ** 2 + ((y - h / 2) / (h / 2)) ** 2) ** 0.5
            fade = 0.45 + 0.55 * max(0.0, math.cos(min(1.0, r) * math.pi / 2))
            v = int(MONOGRAM_PEAK * fade * ink / 16)
            row.append((v, v, v, 255 if v else 0))
        rows.append(row)
    return w, h, rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, make in (("border", border), ("boxtile", boxtile), ("monogram", monogram)):
        w, h, rows = make()
        png(os.path.join(out, name + ".png"), w, h, rows)


if __name__ == "__main__":
    main()
