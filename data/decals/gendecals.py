#!/usr/bin/env python3
"""The decal pictures: bullet holes, the blast scar, cracked and shattered
window glass (every name of the game's decal table), and the terrain's three
small scorch marks. Writes PNG pictures beside this script (they are kept in
the tree); data/CMakeLists.txt turns them into the TGA files the game loads.
It also draws the range window's glass, models/wallglas.png.

    python3 data/decals/gendecals.py [OUTDIR]

The pictures are drawn from fixed seeds, so a run writes the same bytes."""

import math
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "models"))
from genmodels import write_png  # noqa: E402

GLASS = ["brkglsa", "brkglsb", "brkglsc", "brkglsd", "eurgls1", "eurgls2", "cglas1a", "cglas1b",
         "cglas2a", "cglas2b", "atgls1a", "atgls1b", "atgls2a", "atgls2b", "atgls3a", "atgls3b",
         "atgls4a", "atgls4b", "cglwd1", "atgls5a", "atgls5b", "atgls6a"]


def clamp(v):
    return max(0, min(255, int(round(v))))


def ragged_edge(rnd, count, lo, hi):
    """A closed outline round a centre: `count` radii drawn between lo and
    hi, joined straight; edge(angle) gives the radius at an angle."""
    radii = [rnd.uniform(lo, hi) for _ in range(count)]

    def edge(angle):
        s = (angle + math.pi) / (2 * math.pi) * count
        i = int(s) % count
        f = s - int(s)
        return radii[i] * (1 - f) + radii[(i + 1) % count] * f
    return edge


def bullet_hole(seed, size=64):
    """A black hole with a torn, darkened rim and a few short cracks, on a
    clear ground."""
    rnd = random.Random(seed)
    c = (size - 1) / 2.0
    hole = size * 0.14
    rim = size * 0.36
    cracks = [(rnd.uniform(0, 2 * math.pi), rnd.uniform(0.55, 0.95) * size / 2) for _ in range(5)]
    wobble = [rnd.uniform(-1, 1) for _ in range(16)]

    def px(x, y):
        dx, dy = x - c, y - c
        d = math.hypot(dx, dy)
        a = math.atan2(dy, dx)
        w = wobble[int((a + math.pi) / (2 * math.pi) * 16) % 16]
        r = hole * (1 + 0.15 * w)
        if d <= r:
            return (8, 8, 8, 255)
        alpha = 0.0
        if d < rim:
            alpha = 0.85 * (1 - (d - r) / (rim - r)) ** 1.5
        for ang, length in cracks:
            da = abs((a - ang + math.pi) % (2 * math.pi) - math.pi)
            if d < length and da * d < 1.2:
                alpha = max(alpha, 0.8 * (1 - d / length))
        g = 40 + 40 * (d / rim)
        return (clamp(g), clamp(g * 0.95), clamp(g * 0.9), clamp(alpha * 255))
    return px


def soft_mark(seed, size, lobes, lo, hi, alpha, shade):
    """A dark blot with a ragged edge of `lobes` lobes between lo and hi of
    the half size: alpha(t) and shade(t) (r, g, b) from t, the distance out
    over the edge's (0 in the middle, 1 on the edge)."""
    rnd = random.Random(seed)
    c = (size - 1) / 2.0
    edge = ragged_edge(rnd, lobes, lo, hi)

    def px(x, y):
        dx, dy = x - c, y - c
        t = math.hypot(dx, dy) / (size / 2) / edge(math.atan2(dy, dx))
        a = 0.0 if t >= 1 else alpha(t)
        return tuple(clamp(v) for v in shade(t)) + (clamp(a * 255),)
    return px


def blast_scar(seed, size=128):
    return soft_mark(seed, size, 12, 0.75, 1.0, lambda t: 0.9 * (1 - t) ** 0.7,
                     lambda t: ((20 + 30 * t), (20 + 30 * t) * 0.9, (20 + 30 * t) * 0.8))


def shattered_glass(seed, size=128):
    """A pane broken by a shot: a ragged hole in the middle (dark, nearly
    clear glass gone), white cracks running out from it to the frame and
    rings of cracks around it, and a frosted haze over the rest."""
    rnd = random.Random(seed)
    c = (size - 1) / 2.0
    hole = ragged_edge(rnd, 10, 0.16 * size, 0.26 * size)
    rays = sorted(rnd.uniform(0, 2 * math.pi) for _ in range(rnd.randint(9, 13)))
    rings = [rnd.uniform(0.3, 0.45) * size, rnd.uniform(0.5, 0.7) * size]

    def px(x, y):
        dx, dy = x - c, y - c
        d = math.hypot(dx, dy)
        a = math.atan2(dy, dx)
        r = hole(a)
        if d < r:
            return (20, 24, 28, 200)
        crack = 0.0
        for ang in rays:
            da = abs((a - ang + math.pi) % (2 * math.pi) - math.pi)
            width = 1.1 + 0.6 * (1 - min(1.0, d / size))
            if da * d < width:
                crack = max(crack, 1 - da * d / width)
        for ring in rings:
            # rings break between rays: a wavy line
            rr = ring * (1 + 0.04 * math.sin(a * 7 + seed))
            if abs(d - rr) < 1.0:
                crack = max(crack, 0.8 * (1 - abs(d - rr)))
        if d < r + 2.5:
            crack = max(crack, 1 - (d - r) / 2.5)
        base = 0.25  # frosted glass
        alpha = max(base, crack)
        v = 150 + 105 * crack
        return (clamp(v), clamp(v), clamp(v + 8), clamp(alpha * 255))
    return px


def ground_mark(seed, size=64):
    """A round's mark in the ground: a dark pit with a soft, torn edge.

    The terrain paints it into its tile pictures as twice the picture times
    the ground, and takes the whole square: its colour is the mark, alpha is
    not looked at. Mid grey (128) leaves the ground as it is, so the mark
    fades to grey at its edge and everything round it is grey; black there
    would blacken the mark's whole square. Alpha keeps the mark's cover.
    The pit keeps a little under half the ground's light (58 of 128 in red):
    a fallen tree's or a building's mark is twice its radius each way, the
    size of a house, and a darker pit read as a black hole in the ground."""
    cover = lambda t: min(1.0, 1.6 * (1 - t))  # noqa: E731
    mark = soft_mark(seed, size, 10, 0.8, 1.0, cover,
                     lambda t: ((58 + 70 * t), (58 + 70 * t) * 0.9, (58 + 70 * t) * 0.8))

    def px(x, y):
        *rgb, a = mark(x, y)
        k = a / 255.0
        return tuple(clamp(128 + (v - 128) * k) for v in rgb) + (a,)
    return px


def window_pane(size=64):
    """The range window's glass, whole: pale blue-grey with a brighter band
    of reflected sky across it."""
    def px(x, y):
        t = (x + y) / (2.0 * (size - 1))
        band = max(0.0, 1 - abs(t - 0.35) / 0.12)
        edge = 1.0 if min(x, y, size - 1 - x, size - 1 - y) < 2 else 0.0
        r = 120 + 70 * band - 40 * edge
        g = 150 + 70 * band - 40 * edge
        b = 175 + 60 * band - 40 * edge
        return (clamp(r), clamp(g), clamp(b))
    return px


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for k in range(4):
        write_png(os.path.join(out, "scorch%d.png" % (k + 1)), 64, 64, bullet_hole(101 + k), alpha=True)
    write_png(os.path.join(out, "bigscar.png"), 128, 128, blast_scar(201), alpha=True)
    for k, name in enumerate(GLASS):
        write_png(os.path.join(out, name + ".png"), 128, 128, shattered_glass(301 + k), alpha=True)
    for k in range(3):
        write_png(os.path.join(out, "trscrch%d.png" % (k + 1)), 64, 64, ground_mark(401 + k), alpha=True)
    # The range window's picture goes with its model.
    models = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "models")
    write_png(os.path.join(models, "wallglas.png"), 64, 64, window_pane())


if __name__ == "__main__":
    main()
