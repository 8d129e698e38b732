#!/usr/bin/env python3
"""Writes the sources of the terrain's foliage sets: a tuft of grass and a
clump of reeds, each a few crossed upright quads (both faces, so no side is
culled away) with an RGBA texture whose clear texels the alpha test drops.

  fgrass.obj/.mtl/.png  three quads 1.3 wide and 1.2 high, a 128 x 128 tuft
  freeds.obj/.mtl/.png  three quads 0.9 wide and 3.2 high, a 64 x 256 clump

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


def _blade(px, w, h, root, base_y, lean, top, width, colour, tip_colour):
    """Paints one blade into px (a list of rows of RGBA lists): a curved
    stroke from (root, base_y) up to the row `top`, `width` texels wide at
    the root and pointed at the tip, its colour fading to tip_colour."""
    span = float(base_y - top)
    for y in range(max(0, top), min(h, base_y + 1)):
        t = (base_y - y) / span if span > 0 else 1.0  # 0 at the root, 1 at the tip
        centre = root + lean * t * t
        half = 0.5 * width * (1.0 - t) ** 0.8 + 0.35
        k = 0.55 + 0.45 * t
        c = tuple(int(a + (b - a) * t) for a, b in zip(colour, tip_colour))
        x0, x1 = int(math.floor(centre - half)), int(math.ceil(centre + half))
        for x in range(x0, x1 + 1):
            if 0 <= x < w and abs(x + 0.5 - centre) <= half:
                px[y][x] = [int(c[0] * k), int(c[1] * k), int(c[2] * k), 255]


def _write(path, w, h, px, clear):
    """The picture; clear texels take `clear` (the blades' mean colour) so
    that filtering at a blade's edge blends into grass, not into a fringe."""
    write_png(path, w, h, lambda x, y: tuple(px[y][x]) if px[y][x][3] else clear + (0,), alpha=True)


def grass_texture(path):
    """128 x 128: a tuft of about forty blades rising from the bottom edge,
    wide at the root and pointed, leaning and curving either way, in several
    greens with paler, yellower tips. Dense at the foot so that the picture
    still reads as a tuft when the texture manager halves it twice and the
    far mip levels average it: the lower third stays mostly opaque."""
    w = h = 128
    px = [[[0, 0, 0, 0] for _ in range(w)] for _ in range(h)]
    greens = [(78, 112, 50), (70, 106, 44), (86, 118, 54), (76, 108, 56), (82, 106, 46)]
    blades = []
    for i in range(44):
        root = 4 + (i * 53) % 120 + (noise(i, 3, 21) - 0.5) * 6.0
        lean = (noise(i, 1, 11) - 0.5) * 56.0
        # Taller in the middle of the tuft, shorter at its sides.
        middle = 1.0 - abs(root - 64.0) / 64.0
        top = int(8 + (1.0 - middle) * 46 + noise(i, 2, 12) * 30)
        width = 4.0 + noise(i, 4, 13) * 4.0
        colour = greens[i % len(greens)]
        tip = (136, 146, 72) if noise(i, 5, 14) > 0.6 else (108, 138, 64)
        blades.append((top, root, lean, width, colour, tip))
    # The tall ones first: the short ones stand in front of them.
    for top, root, lean, width, colour, tip in sorted(blades):
        _blade(px, w, h, root, h - 1, lean, top, width, colour, tip)
    _write(path, w, h, px, (78, 112, 50))


def reeds_texture(path):
    """64 x 256: a clump of stems of different heights, most with a brown
    seed head, and long leaves arching out from low on the stems, pale tan
    over green; the foot of the clump is dense."""
    w, h = 64, 256
    px = [[[0, 0, 0, 0] for _ in range(w)] for _ in range(h)]
    stem, leaf, dry = (92, 100, 60), (70, 92, 46), (112, 104, 70)
    # Leaves first: the stems stand in front of them.
    for i in range(14):
        root = 10 + (i * 37) % 44
        lean = (noise(i, 1, 31) - 0.5) * 70.0
        top = int(60 + noise(i, 2, 32) * 110)
        _blade(px, w, h, root, h - 1, lean, top, 5.0 + noise(i, 3, 33) * 3.0, leaf, dry)
    for i in range(9):
        cx = 6 + (i * 23) % 52 + noise(i, 4, 34) * 3.0
        top = int(8 + noise(i, 5, 35) * 70)
        sway = (noise(i, 6, 36) - 0.5) * 10.0
        for y in range(top, h):
            t = (h - 1 - y) / float(h - 1 - top)
            centre = cx + sway * t * t
            k = 0.7 + 0.3 * t
            for x in range(int(centre - 2), int(centre + 3)):
                if 0 <= x < w and abs(x + 0.5 - centre) <= 1.4:
                    px[y][x] = [int(stem[0] * k), int(stem[1] * k), int(stem[2] * k), 255]
        if i % 3 != 1:  # a seed head on most stems
            for y in range(top, min(h, top + 26)):
                centre = cx + sway
                half = 2.6 * math.sin(math.pi * (y - top + 1) / 27.0) + 0.6
                for x in range(int(centre - 4), int(centre + 5)):
                    if 0 <= x < w and abs(x + 0.5 - centre) <= half:
                        n = 0.85 + 0.3 * noise(x, y, 37)
                        px[y][x] = [int(96 * n), int(64 * n), int(38 * n), 255]
    _write(path, w, h, px, (76, 94, 50))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    write_model(out, "fgrass", crossed(1.3, 1.2, 3))
    write_model(out, "freeds", crossed(0.9, 3.2, 3))
    grass_texture(os.path.join(out, "fgrass.png"))
    reeds_texture(os.path.join(out, "freeds.png"))


if __name__ == "__main__":
    main()
