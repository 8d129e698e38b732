#!/usr/bin/env python3
"""Writes the sources of the terrain's foliage sets: a tuft of grass and a
clump of reeds, each a few crossed upright quads (both faces, so no side is
culled away) with an RGBA texture whose clear texels the alpha test drops.

  fgrass.obj/.mtl/.png  three quads 1.4 wide and 1.4 high
  freeds.obj/.mtl/.png  two quads 0.7 wide and 3.2 high

The terrain draws a foliage model at half its height and lights it with the
ground's lit colour at twice the terrain's light, so the textures are dark
and their colour comes mostly from the terrain under them.

    python3 data/models/genfoliage.py [OUTDIR]      (default: this folder)

Render axes (x right, y up, z forward, metres), like genmodels.py, whose
PNG writer this uses. The output is deterministic.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from genmodels import noise, write_png  # noqa: E402


def crossed(width, height, planes):
    """Vertices (x, y, z), texture coordinates and triangles of `planes`
    upright quads through the origin, turned evenly, each with both faces."""
    v, vt, f = [], [], []
    for k in range(planes):
        a = math.pi * k / planes
        dx, dz = 0.5 * width * math.cos(a), 0.5 * width * math.sin(a)
        base = len(v)
        v += [(-dx, 0.0, -dz), (dx, 0.0, dz), (dx, height, dz), (-dx, height, -dz)]
        vt += [(0.0, 1.0), (1.0, 1.0), (1.0, 0.0), (0.0, 0.0)]
        f += [(base, base + 1, base + 2), (base, base + 2, base + 3),  # front
              (base, base + 2, base + 1), (base, base + 3, base + 2)]  # back
    return v, vt, f


def write_model(out, name, mesh):
    v, vt, f = mesh
    lines = ["# Written by genfoliage.py; model space: x right, y up, z forward, metres.",
             "mtllib %s.mtl" % name, "o %s" % name, "usemtl leaf"]
    lines += ["v %.4f %.4f %.4f" % p for p in v]
    lines += ["vt %.5f %.5f" % (u, 1.0 - w) for u, w in vt]  # OBJ counts v from the bottom
    lines += ["f " + " ".join("%d/%d" % (i + 1, i + 1) for i in tri) for tri in f]
    with open(os.path.join(out, name + ".obj"), "w", newline="\n") as fh:
        fh.write("\n".join(lines) + "\n")
    with open(os.path.join(out, name + ".mtl"), "w", newline="\n") as fh:
        fh.write("newmtl leaf\nKd 1 1 1\nmap_Kd %s.tga\n" % name)


def grass_texture(path):
    """64 x 64: about twenty blades rising from the bottom edge, each a
    tapering stroke leaning a little, pale green darkening toward the root."""
    blades = []
    for i in range(22):
        root = 2 + (i * 29) % 60
        lean = (noise(i, 1, 11) - 0.5) * 24.0
        top = 6 + int(noise(i, 2, 12) * 28)
        blades.append((root, lean, top))

    def pixel(x, y):
        for root, lean, top in blades:
            if y < top:
                continue
            t = (63 - y) / float(63 - top)  # 0 at the root, 1 at the tip
            centre = root + lean * t * t
            half = 1.6 * (1.0 - t) + 0.3
            if abs(x - centre) <= half:
                k = 0.6 + 0.4 * t
                return (int(95 * k), int(130 * k), int(60 * k), 255)
        return (120, 160, 90, 0)

    write_png(path, 64, 64, pixel, alpha=True)


def reeds_texture(path):
    """32 x 128: a handful of straight stems with a brown head on most of
    them, pale tan over green."""
    stems = [(3, 10), (8, 0), (13, 18), (18, 6), (23, 14), (28, 2)]

    def pixel(x, y):
        for cx, top in stems:
            sway = (y - top) * 0.02 * (1 if cx % 2 else -1)
            if y >= top and abs(x - (cx + sway)) <= 1.0:
                if y < top + 14 and cx != 18:
                    return (90, 60, 35, 255)  # the head
                k = 0.75 + 0.25 * (1.0 - y / 128.0)
                return (int(120 * k), int(130 * k), int(80 * k), 255)
        return (170, 190, 120, 0)

    write_png(path, 32, 128, pixel, alpha=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    write_model(out, "fgrass", crossed(1.4, 1.4, 3))
    write_model(out, "freeds", crossed(0.7, 3.2, 2))
    grass_texture(os.path.join(out, "fgrass.png"))
    reeds_texture(os.path.join(out, "freeds.png"))


if __name__ == "__main__":
    main()
