#!/usr/bin/env python3
"""Writes the shadow pictures that item types name ("shadow NAME W L U V" in
items.txt): white where there is no shadow, darker where the ground lies in
the object's shadow. The game takes 255 minus a pixel's low byte as the
shadow's opacity, lays the picture flat under the object (W units across,
L along) and turns it with the object's heading.

    python3 data/models/genshadows.py [OUTDIR]      (default: this folder)

houseshd.png: the starter house (8 units across, 6 along, 3 high), its
footprint and the shade it throws away from the sun at the house's own
heading 0, for a picture of 12 x 12 units.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from genmodels import write_png  # noqa: E402

SIZE = 64
SPAN = 12.0  # units the picture covers each way
# The house's footprint (across, along) and the throw of its roof edge by the
# fixed sun: 3 units high at 44 degrees, mostly along.
HALF = (4.0, 3.0)
THROW = (0.7, 2.9)
DARK = 70  # low byte in the shade: opacity 185


def inside(a, b):
    """Distance (units) inside the shade at (a, b): the footprint swept along
    the throw; negative outside."""
    best = -99.0
    for k in range(0, 21):
        t = k / 20.0
        ca, cb = THROW[0] * t, THROW[1] * t
        d = min(HALF[0] - abs(a - ca), HALF[1] - abs(b - cb))
        best = max(best, d)
    return best


def pixel(x, y):
    # u runs against the picture's across axis and v against its along axis
    # (the game turns it half a turn with the heading).
    a = (0.5 - (x + 0.5) / SIZE) * SPAN
    b = (0.5 - (y + 0.5) / SIZE) * SPAN
    d = inside(a, b)
    soft = max(0.0, min(1.0, (d + 0.4) / 0.8))  # a soft edge 0.8 units wide
    v = int(round(255 - (255 - DARK) * soft))
    return (v, v, v)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    write_png(os.path.join(out, "houseshd.png"), SIZE, SIZE, pixel)


if __name__ == "__main__":
    main()
