#!/usr/bin/env python3
"""Writes the shadow pictures that item types name ("shadow NAME W L U V" in
items.txt): white pictures whose alpha is the shadow's opacity, clear where
there is no shadow (the game's alpha-mask loader takes a TGA's alpha as it
is). The game lays the picture flat under the object (W units across, L
along) and turns it with the object's heading.

    python3 data/models/genshadows.py [OUTDIR]      (default: this folder)

houseshd.png: the starter house (8 by 6 units, 3 high), its footprint and
the shade it throws away from the fixed sun, for a picture of 12 x 12 units,
as it lies under a house placed at heading 0 (yaw 90 degrees): the picture's
columns run from east (left) to west, its rows from north (top) to south.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from genmodels import write_png  # noqa: E402

SIZE = 64
SPAN = 12.0  # units the picture covers each way
# The house's footprint (east-west, north-south half sizes) and the throw of
# its roof edge by the fixed sun, 3 units high at 44 degrees: east and a
# little south.
HALF = (4.0, 3.0)
THROW = (2.9, -0.7)
OPACITY = 185  # in the shade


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
    # Units east (a) and north (b) of the house's middle.
    a = (0.5 - (x + 0.5) / SIZE) * SPAN
    b = (0.5 - (y + 0.5) / SIZE) * SPAN
    d = inside(a, b)
    soft = max(0.0, min(1.0, (d + 0.4) / 0.8))  # a soft edge 0.8 units wide
    return (255, 255, 255, int(round(OPACITY * soft)))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    write_png(os.path.join(out, "houseshd.png"), SIZE, SIZE, pixel, alpha=True)


if __name__ == "__main__":
    main()
