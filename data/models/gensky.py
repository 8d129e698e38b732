#!/usr/bin/env python3
"""Writes the sky's bodies: the sun, the glare over it, a star and the glow
at a model's light points, each a flat square picture (OBJ with its material
and a PNG) that the build turns into a glowing 3DI model (modeltool --glow:
added to the frame, black to white as UPL_INTENSITY goes to 1.0). The sun,
the glare and the glow face the camera (--face-camera); the star is turned
toward the camera by the sky code.

    python3 data/models/gensky.py [OUTDIR]      (default: this folder)

Only the standard library is used; the output is deterministic.

Sizes, in units: the sun and its glare stand 64 units from the camera, the
stars 128 to 192 units (drawn at about a fifth of their size), a light
point's glow at the point itself.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from genmodels import write_png  # noqa: E402

SIZE = 64


def clamp(v):
    return max(0, min(255, int(round(v))))


def radial(profile, tint):
    """A picture whose brightness at radius r (0 centre .. 1 edge) is
    profile(r, angle) in 0..1, coloured by tint; black outside, alpha the
    brightness."""
    def pixel(x, y):
        dx = (x + 0.5) / (SIZE / 2) - 1.0
        dy = (y + 0.5) / (SIZE / 2) - 1.0
        r = math.hypot(dx, dy)
        a = math.atan2(dy, dx)
        k = max(0.0, min(1.0, profile(r, a))) if r < 1.0 else 0.0
        return (clamp(tint[0] * k), clamp(tint[1] * k), clamp(tint[2] * k), clamp(255 * k))
    return pixel


def sun(r, a):
    # A hard bright disc a quarter of the picture across and a soft halo.
    disc = 1.0 if r < 0.22 else max(0.0, 1.0 - (r - 0.22) / 0.04)
    halo = 0.55 * math.exp(-((r / 0.45) ** 2))
    return min(1.0, disc + halo) * (1.0 - r ** 8)


def glare(r, a):
    # A wide soft bloom with six faint rays.
    bloom = math.exp(-((r / 0.35) ** 2))
    rays = 0.35 * (0.5 + 0.5 * math.cos(6 * a)) ** 8 * max(0.0, 1.0 - r)
    return (bloom + rays) * (1.0 - r ** 4)


def star(r, a):
    # A bright core and a short soft edge: a point a few pixels across.
    # (Seen from afar the picture is averaged down to a pixel or two: the
    # core fills most of it so that the point stays bright.)
    return 1.0 if r < 0.5 else max(0.0, 1.0 - (r - 0.5) / 0.3)


def glow(r, a):
    return math.exp(-((r / 0.4) ** 2)) * (1.0 - r ** 4)


BODIES = [
    # name, half size (units), profile, tint
    ("fsun", 4.0, sun, (255, 244, 210)),
    ("fglare", 12.0, glare, (255, 236, 190)),
    ("fstar", 3.0, star, (230, 236, 255)),
    ("upl", 0.25, glow, (255, 220, 160)),
]


def write_square(out, name, half):
    """One square in the x-y plane facing -z (toward the camera that looks
    along +z), its texture the picture of the same name."""
    with open(os.path.join(out, name + ".mtl"), "w", newline="\n") as f:
        f.write("# Written by gensky.py\nnewmtl " + name + "\nKd 1 1 1\nmap_Kd " + name + ".tga\n")
    with open(os.path.join(out, name + ".obj"), "w", newline="\n") as f:
        f.write("# Written by gensky.py; model space: x right, y up, z forward, units.\n")
        f.write("mtllib " + name + ".mtl\no " + name + "\nusemtl " + name + "\n")
        for x, y in ((-half, -half), (half, -half), (half, half), (-half, half)):
            f.write("v %.4f %.4f 0.0000\n" % (x, y))
        for u, v in ((0, 0), (1, 0), (1, 1), (0, 1)):
            f.write("vt %d %d\n" % (u, v))
        f.write("vn 0 0 -1\n")
        f.write("f 1/1/1 3/3/1 2/2/1\nf 1/1/1 4/4/1 3/3/1\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    for name, half, profile, tint in BODIES:
        write_square(out, name, half)
        write_png(os.path.join(out, name + ".png"), SIZE, SIZE, radial(profile, tint), alpha=True)


if __name__ == "__main__":
    main()
