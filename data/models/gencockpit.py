#!/usr/bin/env python3
"""Writes the player's helicopter's cockpit as its pilot sees it
(halbcock.obj with its material) and its picture (halbcock.png, 512 x 512,
sixteen cells of 128): the instrument panel under the glare shield with six
flight instruments in a row (rotor and engine speed, airspeed, attitude,
altimeter, heading, torque; one row keeps the ground ahead in view over
the shield), a caution panel over two small gauges on the left, the radio
over the switches on the right, and the windshield's frame. The dials are pictures; their needles and bezels are meshes of their
own, standing off the faces.

    python3 data/models/gencockpit.py [OUTDIR]      (default: this folder)

Model space is the game's render axes (x right, y up, z forward, metres);
the pilot's eye is at (0, 1.6, 0.7). Nodes: panel, dials, bezels, needles,
frame and the "eye" point the cockpit camera sits at. Only the standard
library is used; the output is deterministic.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from genmodels import Mesh, noise, point, write_obj, write_png  # noqa: E402
from glyphs import FONT  # noqa: E402

SIZE, CELL = 512, 128
EYE = (0.0, 1.6, 0.7)

# ---- a small raster of floats, drawn with anti-aliased shapes ---------------------------------


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[0.0, 0.0, 0.0] for _ in range(size * size)]

    def blend(self, x, y, rgb, a):
        if 0 <= x < self.size and 0 <= y < self.size and a > 0.0:
            p = self.px[y * self.size + x]
            a = min(1.0, a)
            for k in range(3):
                p[k] += (rgb[k] - p[k]) * a

    def shape(self, box, coverage, rgb):
        """coverage(x, y) in 0..1 at a pixel's centre, over the pixels of box."""
        x0, y0, x1, y1 = (int(math.floor(box[0])), int(math.floor(box[1])),
                          int(math.ceil(box[2])), int(math.ceil(box[3])))
        for y in range(max(0, y0), min(self.size, y1 + 1)):
            for x in range(max(0, x0), min(self.size, x1 + 1)):
                self.blend(x, y, rgb, coverage(x + 0.5, y + 0.5))

    def fill(self, box, painter):
        """painter(x, y) -> rgb for every pixel of box (integer corners)."""
        for y in range(box[1], box[3]):
            for x in range(box[0], box[2]):
                self.px[y * self.size + x] = list(painter(x, y))

    def disc(self, cx, cy, r, rgb):
        self.ring(cx, cy, 0.0, r, rgb)

    def ring(self, cx, cy, r0, r1, rgb, a0=None, a1=None):
        """The band r0..r1 round (cx, cy); with a0..a1, only its part
        between those dial angles (degrees clockwise from the top)."""
        def cov(x, y):
            d = math.hypot(x - cx, y - cy)
            c = min(d - r0 + 0.5, r1 - d + 0.5, 1.0) if r0 > 0 else min(r1 - d + 0.5, 1.0)
            if c <= 0:
                return 0.0
            if a0 is not None:
                a = math.degrees(math.atan2(x - cx, cy - y))
                if not (a0 <= a <= a1 or a0 <= a + 360 <= a1 or a0 <= a - 360 <= a1):
                    return 0.0
            return c
        self.shape((cx - r1 - 1, cy - r1 - 1, cx + r1 + 1, cy + r1 + 1), cov, rgb)

    def line(self, x0, y0, x1, y1, width, rgb):
        dx, dy = x1 - x0, y1 - y0
        ln2 = dx * dx + dy * dy or 1.0

        def cov(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ln2))
            d = math.hypot(x - x0 - t * dx, y - y0 - t * dy)
            return max(0.0, min(1.0, width / 2 - d + 0.5))
        w = width / 2 + 1
        self.shape((min(x0, x1) - w, min(y0, y1) - w, max(x0, x1) + w, max(y0, y1) + w), cov, rgb)

    def poly(self, pts, rgb):
        """A convex polygon, 4 x 4 samples a pixel."""
        def inside(x, y):
            sign = 0
            for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
                c = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
                if c != 0:
                    if sign == 0:
                        sign = 1 if c > 0 else -1
                    elif (c > 0) != (sign > 0):
                        return False
            return True

        def cov(x, y):
            return sum(inside(x - 0.5 + (i + 0.5) / 4, y - 0.5 + (j + 0.5) / 4)
                       for i in range(4) for j in range(4)) / 16.0
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self.shape((min(xs), min(ys), max(xs), max(ys)), cov, rgb)

    def text(self, cx, cy, s, h, rgb):
        """s centred on (cx, cy), letters h pixels high (5 x 7 cells)."""
        k = h / 7.0
        width = (len(s) * 6 - 1) * k
        x = cx - width / 2
        top = cy - h / 2
        for ch in s:
            rows = FONT.get(ch)
            if rows:
                for j, row in enumerate(rows):
                    for i, bit in enumerate(row):
                        if bit == "#":
                            self.box_area(x + i * k, top + j * k, x + (i + 1) * k, top + (j + 1) * k, rgb)
            x += 6 * k

    def box_area(self, x0, y0, x1, y1, rgb):
        """An axis-aligned rectangle, each pixel covered by its overlap."""
        for y in range(int(math.floor(y0)), int(math.ceil(y1))):
            for x in range(int(math.floor(x0)), int(math.ceil(x1))):
                a = max(0.0, min(x1, x + 1) - max(x0, x)) * max(0.0, min(y1, y + 1) - max(y0, y))
                self.blend(x, y, rgb, a)

    def pixel(self, x, y):
        return tuple(max(0, min(255, int(round(c)))) for c in self.px[y * self.size + x])


# ---- the picture's cells ----------------------------------------------------------------------

CELLS = ["airspeed", "attitude", "altimeter", "torque",
         "heading", "rpm", "caution", "small",
         "radio", "switches", "paint", "shield",
         "frame", "bezel", "needle", "needle2"]

PAINT = (52, 55, 58)          # the panel's grey
FACE = (16, 16, 18)           # a dial's black face
WHITE = (236, 236, 228)
GREEN = (40, 200, 70)
YELLOW = (236, 200, 40)
RED = (220, 40, 30)


def origin(name):
    i = CELLS.index(name)
    return (i % 4) * CELL, (i // 4) * CELL


def uv_box(name):
    """(u0, v0, u1, v1) of a cell, v from the top, three texels inside (the
    smaller mipmaps blend a cell's edge with its neighbours')."""
    x, y = origin(name)
    return ((x + 3) / SIZE, (y + 3) / SIZE, (x + CELL - 3) / SIZE, (y + CELL - 3) / SIZE)


def middle(name):
    """The middle of a plain cell, for meshes of its one colour."""
    u0, v0, u1, v1 = uv_box(name)
    return ((u0 + u1) / 2, (v0 + v1) / 2)


def paint_noise(x, y, seed, base, spread=0.06):
    k = 1.0 - spread + spread * 2 * noise(x // 2, y // 2, seed)
    return tuple(c * k for c in base)


def dial_blank(c, name):
    """The panel's paint behind a dial, its four mounting screws and the
    black face; returns the centre and the face's radius."""
    ox, oy = origin(name)
    c.fill((ox, oy, ox + CELL, oy + CELL), lambda x, y: paint_noise(x, y, 21, PAINT))
    cx, cy = ox + 64, oy + 64
    for sx, sy in ((10, 10), (118, 10), (10, 118), (118, 118)):
        c.disc(ox + sx, oy + sy, 4.5, (30, 30, 32))
        c.disc(ox + sx - 0.5, oy + sy - 0.5, 3.5, (120, 122, 124))
        c.line(ox + sx - 2.5, oy + sy + 1.5, ox + sx + 1.5, oy + sy - 2.5, 1.2, (40, 40, 42))
    c.disc(cx, cy, 61, (24, 24, 26))
    c.disc(cx, cy, 56, FACE)
    return cx, cy, 55.0


def at(cx, cy, r, deg):
    """The point r from the centre at a dial angle (degrees clockwise from
    the top)."""
    a = math.radians(deg)
    return cx + r * math.sin(a), cy - r * math.cos(a)


def scale(c, cx, cy, r, a0, a1, v0, v1, minor, major, labels, label_r, h=9):
    """Ticks from value v0 at angle a0 to v1 at a1: short every minor, long
    every major, and the labels (value -> text) at radius label_r."""
    def angle(v):
        return a0 + (a1 - a0) * (v - v0) / (v1 - v0)
    steps = int(round((v1 - v0) / minor))
    for i in range(steps + 1):
        v = v0 + i * minor
        long_tick = abs((v - v0) / major - round((v - v0) / major)) < 1e-6
        x0, y0 = at(cx, cy, r - (9 if long_tick else 5), angle(v))
        x1, y1 = at(cx, cy, r, angle(v))
        c.line(x0, y0, x1, y1, 2.0 if long_tick else 1.2, WHITE)
    for v, s in labels:
        x, y = at(cx, cy, label_r, angle(v))
        c.text(x, y, s, h, WHITE)
    return angle


def band(c, cx, cy, r0, r1, angle, v0, v1, rgb):
    c.ring(cx, cy, r0, r1, rgb, angle(v0), angle(v1))


def red_line(c, cx, cy, r, deg, width):
    """A limit's red mark across the scale's edge."""
    x0, y0 = at(cx, cy, r - 12, deg)
    x1, y1 = at(cx, cy, r, deg)
    c.line(x0, y0, x1, y1, width, RED)


def limits_dial(c, name, sweep, top, green, yellow, red):
    """A dial from 0 to top over -sweep..sweep degrees, figures every 20,
    with its green and yellow arcs and its red limit; returns its centre."""
    cx, cy, r = dial_blank(c, name)
    ang = scale(c, cx, cy, r - 1, -sweep, sweep, 0, top, 5, 20,
                [(v, str(v)) for v in range(0, top + 1, 20)], r - 19, 8)
    band(c, cx, cy, r - 4, r - 1, ang, green[0], green[1], GREEN)
    band(c, cx, cy, r - 4, r - 1, ang, yellow[0], yellow[1], YELLOW)
    red_line(c, cx, cy, r, ang(red), 3)
    return cx, cy


def airspeed(c):
    cx, cy = limits_dial(c, "airspeed", 150, 160, (40, 120), (120, 140), 150)
    c.text(cx, cy + 14, "KNOTS", 7, WHITE)
    c.text(cx, cy - 16, "AIRSPEED", 5, (190, 190, 180))


def altimeter(c):
    cx, cy, r = dial_blank(c, "altimeter")
    scale(c, cx, cy, r - 1, 0, 360, 0, 10, 0.2, 1, [(v, str(v)) for v in range(10)], r - 17, 10)
    c.text(cx, cy - 19, "ALT", 7, WHITE)
    c.text(cx, cy + 17, "FT X100", 5, (190, 190, 180))
    # The pressure window at three o'clock.
    c.poly([(cx + 12, cy - 5), (cx + 30, cy - 5), (cx + 30, cy + 5), (cx + 12, cy + 5)], (50, 50, 52))
    c.text(cx + 21, cy, "2992", 5, WHITE)


def torque(c):
    cx, cy = limits_dial(c, "torque", 135, 120, (0, 85), (85, 100), 100)
    c.text(cx, cy + 13, "TORQUE", 7, WHITE)
    c.text(cx, cy + 24, "%", 7, WHITE)


def rpm(c):
    cx, cy, r = dial_blank(c, "rpm")
    ang = scale(c, cx, cy, r - 1, -135, 135, 0, 120, 5, 20,
                [(v, str(v)) for v in range(0, 121, 20)], r - 19, 8)
    band(c, cx, cy, r - 5, r - 1, ang, 95, 105, GREEN)
    for v in (95, 105):
        red_line(c, cx, cy, r, ang(v), 2.5)
    c.text(cx, cy + 18, "RPM %", 7, WHITE)
    c.text(cx - 7, cy + 29, "R", 6, (240, 240, 240))
    c.text(cx + 7, cy + 29, "E", 6, (240, 200, 60))


def attitude(c):
    cx, cy, r = dial_blank(c, "attitude")
    sky, ground = (58, 120, 190), (120, 78, 40)

    # The ball: sky over ground, the horizon tipped 4 degrees nose up.
    def half(up):
        def cov(x, y):
            d = math.hypot(x - cx, y - cy)
            inside = min(1.0, r - d + 0.5)
            if inside <= 0:
                return 0.0
            s = (y - (cy + 6)) if up else ((cy + 6) - y)
            return max(0.0, min(inside, 0.5 - s))
        return cov
    c.shape((cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1), half(True), sky)
    c.shape((cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1), half(False), ground)
    c.line(cx - r + 4, cy + 6, cx + r - 4, cy + 6, 2, WHITE)
    for p in (5, 10, 15, 20):
        y = cy + 6 - p * 1.5
        w = 14 if p % 10 == 0 else 7
        c.line(cx - w, y, cx + w, y, 1.2, WHITE)
        if p % 10 == 0:
            c.text(cx - w - 7, y, str(p), 5, WHITE)
            c.text(cx + w + 7, y, str(p), 5, WHITE)
        y = cy + 6 + p * 1.5
        c.line(cx - w, y, cx + w, y, 1.2, WHITE)
    # The bank scale over the top and its pointer.
    for b, long_tick in ((0, 1), (10, 0), (20, 0), (30, 1), (45, 0), (60, 1)):
        for s in (-1, 1):
            x0, y0 = at(cx, cy, r - (10 if long_tick else 6), s * b)
            x1, y1 = at(cx, cy, r, s * b)
            c.line(x0, y0, x1, y1, 1.5, WHITE)
    c.poly([(cx, cy - r + 10), (cx - 4, cy - r + 17), (cx + 4, cy - r + 17)], YELLOW)
    # The aircraft: wings either side of a dot, fixed to the case.
    orange = (250, 150, 30)
    c.line(cx - 30, cy, cx - 10, cy, 3, orange)
    c.line(cx - 10, cy, cx - 6, cy + 5, 3, orange)
    c.line(cx + 10, cy, cx + 30, cy, 3, orange)
    c.line(cx + 10, cy, cx + 6, cy + 5, 3, orange)
    c.disc(cx, cy, 2.5, orange)
    c.ring(cx, cy, 56, 60, (24, 24, 26))


def heading(c):
    cx, cy, r = dial_blank(c, "heading")
    # The card, north up: a tick every 5 degrees, figures every 30.
    for d in range(0, 360, 5):
        long_tick = d % 10 == 0
        x0, y0 = at(cx, cy, r - 1 - (8 if long_tick else 4), d)
        x1, y1 = at(cx, cy, r - 1, d)
        c.line(x0, y0, x1, y1, 1.6 if long_tick else 1.0, WHITE)
    names = {0: "N", 90: "E", 180: "S", 270: "W"}
    for d in range(0, 360, 30):
        x, y = at(cx, cy, r - 17, d)
        c.text(x, y, names.get(d, str(d // 10)), 9 if d in names else 7, WHITE)
    # The aircraft in the middle and the lubber line at the top.
    orange = (250, 150, 30)
    c.line(cx, cy - 14, cx, cy + 14, 3, orange)
    c.line(cx - 12, cy - 2, cx + 12, cy - 2, 3, orange)
    c.line(cx - 5, cy + 12, cx + 5, cy + 12, 2.5, orange)
    c.poly([(cx, cy - r + 9), (cx - 5, cy - r), (cx + 5, cy - r)], orange)
    c.text(cx, cy + 25, "HDG", 5, (190, 190, 180))


def caution(c):
    """The caution panel: two columns of labelled lamps, one lit amber."""
    ox, oy = origin("caution")
    c.fill((ox, oy, ox + CELL, oy + CELL), lambda x, y: paint_noise(x, y, 22, PAINT))
    c.text(ox + 64, oy + 9, "CAUTION", 6, WHITE)
    labels = ["ENG OIL", "XMSN", "FUEL LO", "HYD", "GEN", "RPM", "CHIP", "DOOR"]
    for i, s in enumerate(labels):
        col, row = i % 2, i // 2
        x0, y0 = ox + 6 + col * 60, oy + 18 + row * 27
        lit = s == "DOOR"
        c.poly([(x0, y0), (x0 + 56, y0), (x0 + 56, y0 + 23), (x0, y0 + 23)], (12, 12, 12))
        c.poly([(x0 + 2, y0 + 2), (x0 + 54, y0 + 2), (x0 + 54, y0 + 21), (x0 + 2, y0 + 21)],
               (230, 160, 30) if lit else (58, 44, 22))
        c.text(x0 + 28, y0 + 12, s, 5, (40, 24, 0) if lit else (140, 110, 60))


def small(c):
    """Two small gauges side by side: fuel and engine oil temperature."""
    ox, oy = origin("small")
    c.fill((ox, oy, ox + CELL, oy + CELL), lambda x, y: paint_noise(x, y, 23, PAINT))
    for k, (title, lo, hi, figures) in enumerate((("FUEL", 0, 4, ["0", "2", "4"]), ("OIL C", 0, 150, ["0", "150"]))):
        cx, cy, r = ox + 32 + 64 * k, oy + 64, 27.0
        c.disc(cx, cy, r + 3, (24, 24, 26))
        c.disc(cx, cy, r, FACE)
        ang = scale(c, cx, cy, r - 1, -120, 120, lo, hi, (hi - lo) / 8.0, (hi - lo) / 2.0, [], 0)
        if k == 0:
            band(c, cx, cy, r - 3, r - 1, ang, 0, 0.5, RED)
            c.text(cx - 14, cy + 15, "E", 5, WHITE)
            c.text(cx + 14, cy + 15, "F", 5, WHITE)
        else:
            band(c, cx, cy, r - 3, r - 1, ang, 40, 110, GREEN)
            band(c, cx, cy, r - 3, r - 1, ang, 130, 150, RED)
        c.text(cx, cy + 8, title, 5, WHITE)
        # Their needles are part of the picture: they read a full tank and
        # a warm engine.
        x, y = at(cx, cy, r - 5, ang(hi * 0.8 if k == 0 else 85))
        c.line(cx, cy, x, y, 2, WHITE)
        c.disc(cx, cy, 3, (60, 60, 60))
        c.text(cx, oy + 26, title, 6, WHITE)


def radio(c):
    """The radio: two frequency windows, their knobs and a keypad."""
    ox, oy = origin("radio")
    c.fill((ox, oy, ox + CELL, oy + CELL), lambda x, y: paint_noise(x, y, 24, (38, 40, 42)))
    for k, (name, freq) in enumerate((("COM", "122.80"), ("NAV", "110.50"))):
        y0 = oy + 10 + k * 34
        c.text(ox + 14, y0 + 11, name, 5, WHITE)
        c.poly([(ox + 28, y0), (ox + 100, y0), (ox + 100, y0 + 22), (ox + 28, y0 + 22)], (8, 14, 8))
        c.text(ox + 64, y0 + 11, freq, 9, (120, 240, 90))
        c.disc(ox + 113, y0 + 11, 8, (20, 20, 20))
        c.disc(ox + 113, y0 + 11, 6, (80, 80, 84))
    for i in range(8):
        x, y = ox + 16 + (i % 4) * 32, oy + 86 + (i // 4) * 22
        c.poly([(x - 12, y - 8), (x + 12, y - 8), (x + 12, y + 8), (x - 12, y + 8)], (70, 72, 76))
        c.text(x, y, str(i + 1), 5, WHITE)


def switches(c):
    """A row of guarded toggle switches with their labels."""
    ox, oy = origin("switches")
    c.fill((ox, oy, ox + CELL, oy + CELL), lambda x, y: paint_noise(x, y, 25, PAINT))
    for row, labels in enumerate((["BAT", "GEN", "FUEL", "AVN"], ["PITOT", "LTS", "ARM", "GEAR"])):
        for k, s in enumerate(labels):
            x, y = ox + 16 + k * 32, oy + 34 + row * 56
            c.text(x, y - 22, s, 5, WHITE)
            c.disc(x, y, 7, (24, 24, 26))
            c.disc(x, y, 5, (150, 150, 154))
            c.line(x, y, x, y - 12, 3.2, (200, 200, 204))
            c.text(x, y + 16, "ON" if row == 0 or k != 2 else "SAFE", 4, (170, 170, 160))


def plain_cells(c):
    ox, oy = origin("paint")
    c.fill((ox, oy, ox + CELL, oy + CELL), lambda x, y: paint_noise(x, y, 26, PAINT, 0.04))
    ox, oy = origin("shield")
    c.fill((ox, oy, ox + CELL, oy + CELL), lambda x, y: paint_noise(x, y, 27, (24, 24, 25), 0.1))
    ox, oy = origin("frame")

    def frame(x, y):
        k = 0.88 + 0.12 * noise(x // 4, y // 4, 28)
        if (y - oy) % 64 == 0:
            k *= 0.75
        return tuple(v * k for v in (70, 78, 50))
    c.fill((ox, oy, ox + CELL, oy + CELL), frame)
    ox, oy = origin("needle")
    c.fill((ox, oy, ox + CELL, oy + CELL), lambda x, y: (240, 240, 232))
    ox, oy = origin("bezel")

    def bezel(x, y):  # dark metal, lit from the top
        return tuple(v * (1.25 - 0.6 * (y - oy) / CELL) for v in (42, 42, 46))
    c.fill((ox, oy, ox + CELL, oy + CELL), bezel)
    ox, oy = origin("needle2")   # the engine's pointer, amber
    c.fill((ox, oy, ox + CELL, oy + CELL), lambda x, y: (240, 200, 60))


def cockpit_picture(path):
    c = Canvas(SIZE)
    for painter in (airspeed, attitude, altimeter, torque, heading, rpm, caution, small, radio, switches,
                    plain_cells):
        painter(c)
    write_png(path, SIZE, SIZE, c.pixel)


# ---- the meshes -------------------------------------------------------------------------------

# The panel's face: a plane tipped back 15 degrees, its top edge under the
# glare shield. Points on it are (x, t): x across, t up its face from its
# foot.
TILT = math.radians(15.0)
FOOT = (0.95, 1.36)              # y and z of the face's foot
TOP_T = 0.43                     # the face's height along its slope
ALONG = (0.0, math.cos(TILT), math.sin(TILT))     # up the face
NORMAL = (0.0, math.sin(TILT), -math.cos(TILT))   # towards the pilot


def on_panel(x, t, off=0.0):
    return (x + NORMAL[0] * off, FOOT[0] + ALONG[1] * t + NORMAL[1] * off, FOOT[1] + ALONG[2] * t + NORMAL[2] * off)


def add(m, pts, uvs):
    """A convex polygon, its corners going round anticlockwise as a
    right-handed eye in front of it sees them (the build takes them the
    other way round: they are written reversed), with its texture
    coordinates, as a fan of triangles."""
    pts, uvs = pts[::-1], uvs[::-1]
    bv, bt = len(m.v), len(m.vt)
    m.v.extend(pts)
    m.vt.extend(uvs)
    for i in range(1, len(pts) - 1):
        m.f.append(((bv, bt), (bv + i, bt + i), (bv + i + 1, bt + i + 1)))


def cell_quad(m, corners, name):
    """corners: bottom-left, bottom-right, top-right, top-left seen from the
    front; the cell's picture upright on it."""
    u0, v0, u1, v1 = uv_box(name)
    add(m, corners, [(u0, v1), (u1, v1), (u1, v0), (u0, v0)])


def panel_quad(m, x0, t0, x1, t1, name, off=0.0):
    cell_quad(m, [on_panel(x0, t0, off), on_panel(x1, t0, off), on_panel(x1, t1, off), on_panel(x0, t1, off)], name)


def box(m, lo, hi, name):
    """An axis-aligned box facing out, each side the whole cell."""
    (x0, y0, z0), (x1, y1, z1) = lo, hi
    for corners in ([(x0, y0, z1), (x0, y0, z0), (x0, y1, z0), (x0, y1, z1)],     # -x
                    [(x1, y0, z0), (x1, y0, z1), (x1, y1, z1), (x1, y1, z0)],     # +x
                    [(x0, y0, z1), (x1, y0, z1), (x1, y0, z0), (x0, y0, z0)],     # -y
                    [(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)],     # +y
                    [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)],     # -z
                    [(x1, y0, z1), (x0, y0, z1), (x0, y1, z1), (x1, y1, z1)]):    # +z
        cell_quad(m, corners, name)


# The six flight instruments: name, centre (x, t), the dial quad's side, and
# the needles each shows (dial angle, length as a share of the face's
# radius, width, its colour's cell): what a helicopter lifting into a
# hover reads.
GAUGE = 0.11
INSTRUMENTS = [
    ("airspeed", (-0.1875, 0.35), [(-150 + 300 * 12 / 160.0, 0.86, 0.0055, "needle")]),
    ("attitude", (-0.0625, 0.35), []),
    ("altimeter", (0.0625, 0.35), [(36 * 1.2, 0.88, 0.0045, "needle"), (36 * 0.12, 0.58, 0.007, "needle")]),
    ("torque", (0.3125, 0.35), [(-135 + 270 * 62 / 120.0, 0.86, 0.0055, "needle")]),
    ("heading", (0.1875, 0.35), []),
    ("rpm", (-0.3125, 0.35), [(-135 + 270 * 101 / 120.0, 0.88, 0.005, "needle"),
                             (-135 + 270 * 97 / 120.0, 0.62, 0.006, "needle2")]),
]


def needle(m, centre, deg, length, width, cell):
    """A tapering pointer from a short tail behind the hub to its tip, in
    the dial's plane 6 mm off its face, and the hub's cap."""
    x, t = centre
    a = math.radians(deg)
    d = (math.sin(a), math.cos(a))           # along the needle in (x, t)
    s = (d[1], -d[0])                        # to its right

    def p(along, side, off=0.006):
        return on_panel(x + d[0] * along + s[0] * side, t + d[1] * along + s[1] * side, off)
    mid = middle(cell)
    tail = -0.18 * length
    add(m, [p(tail, -width / 2), p(tail, width / 2), p(length * 0.85, width / 3), p(length, 0.0),
            p(length * 0.85, -width / 3)], [mid] * 5)
    cap = 0.005
    add(m, [on_panel(x + cap * math.cos(k * math.pi / 4), t + cap * math.sin(k * math.pi / 4), 0.007)
            for k in range(8)], [middle("needle")] * 8)


def bezel(m, centre, r_in, r_out, depth, sides=20):
    """A raised ring round a dial: its front and its inner wall."""
    x, t = centre
    u0, v0, u1, v1 = uv_box("bezel")
    u = (u0 + u1) / 2
    for k in range(sides):
        a0, a1 = 2 * math.pi * k / sides, 2 * math.pi * (k + 1) / sides
        c0, s0, c1, s1 = math.cos(a0), math.sin(a0), math.cos(a1), math.sin(a1)
        front = [on_panel(x + r_out * c0, t + r_out * s0, depth), on_panel(x + r_out * c1, t + r_out * s1, depth),
                 on_panel(x + r_in * c1, t + r_in * s1, depth), on_panel(x + r_in * c0, t + r_in * s0, depth)]
        # Lit from the top: the ring's upper half takes the cell's top.
        # (the cell's middle column only: its edges blend with the next
        # cells' in the smaller mipmaps).
        v_at = lambda s: v0 + (v1 - v0) * (0.5 - 0.4 * s)
        add(m, front, [(u, v_at(s0)), (u, v_at(s1)), (u, v_at(s1)), (u, v_at(s0))])
        wall = [on_panel(x + r_in * c0, t + r_in * s0, depth), on_panel(x + r_in * c1, t + r_in * s1, depth),
                on_panel(x + r_in * c1, t + r_in * s1, 0.001), on_panel(x + r_in * c0, t + r_in * s0, 0.001)]
        add(m, wall, [(u, v0 + (v1 - v0) * 0.9)] * 4)


def halberon_cockpit():
    panel, dials, bezels, needles, frame = Mesh(), Mesh(), Mesh(), Mesh(), Mesh()
    half = 0.80
    # The panel's face in strips round its dials, and its back and ends.
    panel_quad(panel, -half, 0.0, half, TOP_T, "paint")
    foot_back = on_panel(0.0, 0.0)
    top = on_panel(0.0, TOP_T)
    box(panel, (-half, FOOT[0] - 0.30, foot_back[2] + 0.01), (half, FOOT[0], top[2] + 0.2), "paint")
    box(panel, (-0.10, 0.60, 1.00), (0.10, FOOT[0], foot_back[2]), "paint")       # the centre console
    # The glare shield: a hood over the panel's top, its lip towards the
    # pilot, and its ends.
    y_top = top[1] + 0.012
    box(panel, (-half - 0.02, y_top, top[2] - 0.045), (half + 0.02, y_top + 0.02, top[2] + 0.05), "shield")
    box(panel, (-half - 0.02, y_top - 0.012, top[2] - 0.055), (half + 0.02, y_top + 0.005, top[2] - 0.04), "shield")
    # The instruments: the dial faces 2 mm off the panel, a bezel round
    # each, their needles.
    g = GAUGE / 2
    for name, (x, t), pointers in INSTRUMENTS:
        panel_quad(dials, x - g, t - g, x + g, t + g, name, 0.002)
        bezel(bezels, (x, t), g * 56 / 64, g * 64 / 64 * 0.98, 0.012)
        for deg, length, width, cell in pointers:
            needle(needles, (x, t), deg, g * 54 / 64 * length, width, cell)
    # Either side: the caution lamps over the fuel and oil gauges on the
    # left, the radio over the switches on the right.
    for x, upper, lower in ((-0.45, "caution", "small"), (0.45, "radio", "switches")):
        panel_quad(dials, x - 0.065, 0.29, x + 0.065, 0.42, upper, 0.002)
        panel_quad(dials, x - 0.065, 0.15, x + 0.065, 0.28, lower, 0.002)
    # The windshield's frame: its pillars, the roof's edge and the centre bar.
    for x in (-0.84, 0.78):
        box(frame, (x, 0.80, 1.20), (x + 0.06, 1.95, 1.30), "frame")
    box(frame, (-0.84, 1.90, 1.20), (0.84, 2.00, 1.60), "frame")
    box(frame, (-0.03, y_top + 0.02, 1.50), (0.03, 1.92, 1.56), "frame")
    return [("panel", panel), ("dials", dials), ("bezels", bezels), ("needles", needles), ("frame", frame),
            ("eye", point(EYE))]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    cockpit_picture(os.path.join(out, "halbcock.png"))
    write_obj(os.path.join(out, "halbcock.obj"), os.path.join(out, "halbcock.mtl"), "halbcock.tga",
              halberon_cockpit())


if __name__ == "__main__":
    main()
