#!/usr/bin/env python3
"""Writes the rifle round's tracer: a glowing streak trailing the round and a
glowing head facing back along its path (OBJ with its material and two PNG
pictures) that the build turns into a 3DI model glowing by the tracer's
distance fade (modeltool --glow-fade LOD_FADE_OUT: added to the frame,
white near the camera, black 1280 units away).

    python3 data/models/gentracer.py [OUTDIR]      (default: this folder)

Only the standard library is used; the output is deterministic.

Model space in render axes (x right, y up, z forward along the flight),
units. A rifle round flies about 9.7 units a world tick: the streak is 6
units long behind the round, two crossed blades 0.3 wide (seen from the
side); the head is a square 0.8 across at the round, facing back, so that
the shooter, who sees the streak end on, sees a bright point going away.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from genmodels import write_png  # noqa: E402

SIZE = 64
LENGTH = 6.0
HALF_WIDTH = 0.15
HEAD_HALF = 0.4


def clamp(v):
    return max(0, min(255, int(round(v))))


def colour(k):
    """Brightness 0..1 to the tracer's colour: white-yellow in the core,
    orange-red toward the edge; alpha the brightness."""
    hot = k * k
    return (clamp(255 * k), clamp((90 + 150 * hot) * k), clamp((30 + 170 * hot * hot) * k), clamp(255 * k))


def streak(x, y):
    # u across the blade (-1..1), v along it (0..1), bright along its middle
    # and fading to both ends (the same either way up).
    u = (x + 0.5) / SIZE * 2.0 - 1.0
    v = (y + 0.5) / SIZE
    across = math.exp(-((u / 0.45) ** 2)) * (1.0 - u ** 8)
    along = math.sin(math.pi * v) ** 0.5
    return colour(max(0.0, min(1.0, across * along)))


def head(x, y):
    dx = (x + 0.5) / (SIZE / 2) - 1.0
    dy = (y + 0.5) / (SIZE / 2) - 1.0
    r = math.hypot(dx, dy)
    k = math.exp(-((r / 0.45) ** 2)) * (1.0 - r ** 4) if r < 1.0 else 0.0
    return colour(max(0.0, min(1.0, k * 1.2)))


def write_model(out):
    with open(os.path.join(out, "tracer.mtl"), "w", newline="\n") as f:
        f.write("# Written by gentracer.py\n")
        f.write("newmtl streak\nKd 1 1 1\nmap_Kd trcstrk.tga\n")
        f.write("newmtl head\nKd 1 1 1\nmap_Kd trchead.tga\n")
    w, l, h = HALF_WIDTH, LENGTH, HEAD_HALF
    with open(os.path.join(out, "tracer.obj"), "w", newline="\n") as f:
        f.write("# Written by gentracer.py; model space: x right, y up, z forward, units.\n")
        f.write("mtllib tracer.mtl\n")
        f.write("o streak\nusemtl streak\n")
        # Blade across x, then blade across y; v runs from the tail to the head.
        for x, y, z in ((-w, 0, -l), (w, 0, -l), (w, 0, 0), (-w, 0, 0),
                        (0, -w, -l), (0, w, -l), (0, w, 0), (0, -w, 0)):
            f.write("v %.4f %.4f %.4f\n" % (x, y, z))
        for u, v in ((0, 0), (1, 0), (1, 1), (0, 1)):
            f.write("vt %d %d\n" % (u, v))
        f.write("vn 0 1 0\nvn 1 0 0\n")
        f.write("f 1/1/1 3/3/1 2/2/1\nf 1/1/1 4/4/1 3/3/1\n")
        f.write("f 5/1/2 6/2/2 7/3/2\nf 5/1/2 7/3/2 8/4/2\n")
        f.write("o head\nusemtl head\n")
        for x, y in ((-h, -h), (h, -h), (h, h), (-h, h)):
            f.write("v %.4f %.4f 0.0000\n" % (x, y))
        f.write("vn 0 0 -1\n")
        f.write("f 9/1/3 11/3/3 10/2/3\nf 9/1/3 12/4/3 11/3/3\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    write_model(out)
    write_png(os.path.join(out, "trcstrk.png"), SIZE, SIZE, streak, alpha=True)
    write_png(os.path.join(out, "trchead.png"), SIZE, SIZE, head, alpha=True)


if __name__ == "__main__":
    main()
