#!/usr/bin/env python3
"""Writes the front end's menu pictures as PNG; the build turns each into the
TGA the menu files name (imgtool tga):

    mnubtn.png    220 x 144 button plate, four 36-pixel cells stacked:
                  normal, lit, pressed, disabled
    mnuarrow.png  24 x 96 small arrow button (up), four 24-pixel cells
    mnuarrdn.png  the same arrow pointing down
    mnupanel.png  400 x 160 framed panel of the post-game and in-game windows
    mnucur.png    32 x 32 mouse pointer, its tip at (1, 1)
    mnulogo.png   256 x 96 emblem that scrolls with the credits
    mnusplash.png 400 x 300 splash picture (drawn at 800 x 600)
    mnurow.png    300 x 88 list row of the mission lists, four 22-pixel cells
    mnutitle.png  400 x 60 the title on "Startup": "KORAX CORPS" in gold block
                  letters with a drop shadow between two stars, on a dark
                  olive plate with a gold rim

    python3 data/menus/genmenus.py [OUTDIR]      (default: this folder)

Only the standard library (with the PNG writer of hud/genframes.py and the block face of models/glyphs.py) is used; the output is deterministic and the files
it writes are the ones committed beside it.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hud"))
from genframes import png as write_png  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "models"))
from glyphs import FONT  # noqa: E402


def png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a); written by the HUD pictures' PNG writer."""
    write_png(path, width, height, [[pixel(x, y) for x in range(width)] for y in range(height)])


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# Cell colours: (top, bottom, rim) of normal, lit, pressed and disabled.
BUTTON_CELLS = [
    ((0x5A, 0x6E, 0x46), (0x2A, 0x36, 0x20), (0xB4, 0xAA, 0x78)),
    ((0x8C, 0xA0, 0x5A), (0x46, 0x5A, 0x2E), (0xFF, 0xF0, 0xB4)),
    ((0x1E, 0x28, 0x18), (0x46, 0x56, 0x34), (0xFF, 0xF0, 0xB4)),
    ((0x46, 0x46, 0x46), (0x28, 0x28, 0x28), (0x6E, 0x6E, 0x6E)),
]


def plate(w, h, cells, x, y):
    """A bevelled plate of cells stacked vertically."""
    ch = h // len(cells)
    top, bottom, rim = cells[y // ch]
    cy = y % ch
    edge = min(x, w - 1 - x, cy, ch - 1 - cy)
    if edge < 2:
        return rim + (255,)
    if edge == 2:
        return (0x10, 0x14, 0x0C, 255)
    return mix(top, bottom, cy / max(1, ch - 1)) + (255,)


def arrow(w, cell, down, x, y):
    """An arrow button, four cells as the plates."""
    c = y // cell
    cy = y % cell
    top, bottom, rim = BUTTON_CELLS[c]
    edge = min(x, w - 1 - x, cy, cell - 1 - cy)
    if edge < 1:
        return rim + (255,)
    ty = cell - 1 - cy if down else cy
    # A triangle from the top centre widening down to the lower third.
    half = (ty - 6) * 0.6
    if 6 <= ty <= 17 and abs(x - (w - 1) / 2) <= half:
        return rim + (255,)
    return mix(top, bottom, cy / (cell - 1)) + (255,)


def panel(w, h, x, y):
    edge = min(x, w - 1 - x, y, h - 1 - y)
    if edge < 2:
        return (0xB4, 0xAA, 0x78, 255)
    if edge < 4:
        return (0x10, 0x14, 0x0C, 255)
    return mix((0x24, 0x30, 0x22), (0x0C, 0x10, 0x0A), y / (h - 1)) + (224,)


def pointer(x, y):
    """An arrow with its tip at (1, 1): a dark rim round a light body."""
    if x < 1 or y < 1:
        return (0, 0, 0, 0)
    inside = lambda px, py: px >= 1 and py >= 1 and (px - 1) <= (py - 1) * 0.62 and py <= 22 or (
        py > 16 and py <= 29 and abs((px - 1) - (py - 16) * 0.45 - 6) <= 2)
    if inside(x, y):
        border = not (inside(x - 1, y) and inside(x + 1, y) and inside(x, y - 1) and inside(x, y + 1))
        return (0x10, 0x10, 0x10, 255) if border else (0xF0, 0xE8, 0xC8, 255)
    return (0, 0, 0, 0)


def logo(x, y):
    """The "KC" emblem on a ring."""
    w, h = 256, 96
    cx, cy = w / 2, h / 2
    dx, dy = (x - cx) / 1.0, (y - cy) / 1.0
    r = (dx * dx / 4.0 + dy * dy) ** 0.5
    gold = (0xD8, 0xC0, 0x70, 255)
    if 40 <= r <= 45:
        return gold
    # K: a stem and two arms; C: an open ring.
    kx, ky = x - 78, y - 24
    if 0 <= ky <= 48 and (0 <= kx <= 8 or abs(kx - 8 - abs(ky - 24) * 0.9) <= 4 and kx > 8):
        return gold
    crx, cry = x - 160, y - 48
    cr = (crx * crx + cry * cry) ** 0.5
    if 16 <= cr <= 24 and not (crx > 6 and abs(cry) < 12):
        return gold
    return (0, 0, 0, 0)


# The title's 5 x 7 block letters are the generators' shared face.
TITLE_LETTERS = FONT
TITLE_TEXT = "KORAX CORPS"
TITLE_W, TITLE_H = 400, 60
TITLE_CELL = 5  # pixels a letter cell, each way
TITLE_GAP = 6  # pixels between letters
TITLE_SPACE = 14  # pixels of the word gap


def title_layout():
    """Left edges of the title's letters (None for the space) and the top."""
    width = 0
    for ch in TITLE_TEXT:
        width += TITLE_SPACE if ch == " " else 5 * TITLE_CELL + TITLE_GAP
    width -= TITLE_GAP
    x = (TITLE_W - width) // 2
    lefts = []
    for ch in TITLE_TEXT:
        if ch == " ":
            lefts.append(None)
            x += TITLE_SPACE
        else:
            lefts.append(x)
            x += 5 * TITLE_CELL + TITLE_GAP
    return lefts, (TITLE_H - 7 * TITLE_CELL) // 2


TITLE_LEFTS, TITLE_TOP = title_layout()


def title_ink(px, py):
    """True where a letter covers the point (pixels, fractions allowed)."""
    gy = int((py - TITLE_TOP) // TITLE_CELL)
    if py < TITLE_TOP or gy > 6:
        return False
    for ch, left in zip(TITLE_TEXT, TITLE_LEFTS):
        if left is None or px < left or px >= left + 5 * TITLE_CELL:
            continue
        return TITLE_LETTERS[ch][gy][int((px - left) // TITLE_CELL)] == "#"
    return False


def star(px, py, cx, cy, r):
    """True inside a five-pointed star of outer radius r, point up."""
    import math
    pts = []
    for k in range(10):
        a = math.pi * k / 5
        rr = r if k % 2 == 0 else r * 0.42
        pts.append((cx + rr * math.sin(a), cy - rr * math.cos(a)))
    inside = False
    for k in range(10):
        (x1, y1), (x2, y2) = pts[k], pts[(k + 1) % 10]
        if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def title(x, y):
    w, h = TITLE_W, TITLE_H
    edge = min(x, w - 1 - x, y, h - 1 - y)
    if edge < 2:
        return (0xD8, 0xC0, 0x70, 255)
    if edge < 3:
        return (0x10, 0x14, 0x0C, 255)
    base = mix((0x3A, 0x48, 0x2C), (0x14, 0x1A, 0x10), y / (h - 1))
    # A thin gold line inside the rim.
    if edge == 5:
        base = mix(base, (0xB4, 0xAA, 0x78), 0.55)
    # Four samples a pixel each way: the stars' edges are smooth.
    gold_top, gold_bottom = (0xF8, 0xE4, 0x98), (0xB8, 0x90, 0x40)
    gold = mix(gold_top, gold_bottom, max(0.0, min(1.0, (y - TITLE_TOP) / (7 * TITLE_CELL))))
    ink = shadow = 0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            on = lambda qx, qy: title_ink(qx, qy) or star(qx, qy, 22, 30, 11) or star(qx, qy, w - 22, 30, 11)
            if on(px, py):
                ink += 1
            elif on(px - 2, py - 2):
                shadow += 1
    c = mix(base, (0x06, 0x08, 0x04), shadow / 16 * 0.8)
    c = mix(c, gold, ink / 16)
    return c + (255,)


def splash(x, y):
    base = mix((0x1C, 0x2A, 0x38), (0x05, 0x08, 0x0C), y / 299)
    # A horizon band and a low sun.
    if 180 <= y <= 184:
        base = mix(base, (0xB4, 0xAA, 0x78), 0.6)
    sx, sy = x - 300, y - 170
    if sx * sx + sy * sy <= 24 * 24 and y < 182:
        base = (0xE0, 0xB0, 0x60)
    return base + (255,)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    png(os.path.join(out, "mnubtn.png"), 220, 144, lambda x, y: plate(220, 144, BUTTON_CELLS, x, y))
    png(os.path.join(out, "mnuarrow.png"), 24, 96, lambda x, y: arrow(24, 24, False, x, y))
    png(os.path.join(out, "mnuarrdn.png"), 24, 96, lambda x, y: arrow(24, 24, True, x, y))
    png(os.path.join(out, "mnupanel.png"), 400, 160, lambda x, y: panel(400, 160, x, y))
    png(os.path.join(out, "mnucur.png"), 32, 32, pointer)
    png(os.path.join(out, "mnulogo.png"), 256, 96, logo)
    png(os.path.join(out, "mnusplash.png"), 400, 300, splash)
    png(os.path.join(out, "mnurow.png"), 300, 88, lambda x, y: plate(300, 88, BUTTON_CELLS, x, y))
    png(os.path.join(out, "mnutitle.png"), TITLE_W, TITLE_H, title)


if __name__ == "__main__":
    main()
