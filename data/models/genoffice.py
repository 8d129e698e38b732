#!/usr/bin/env python3
"""Writes the source of Range Day's office as OBJ, laid out in world axes
(x forward, y left, z up, one unit a metre) and written in render axes
(x right, y up, z forward; the build passes --render-axes):

  office.obj  a two-storey office of 8 x 6 x 6.3 with two window panes
             along its front (x = -3.0) on each floor, nodes GLASS1 to GLASS4
             (the game's glass table breaks them one by one): plain walls
             and the range window's glass (office.mtl).

    python3 data/models/genoffice.py [OUTDIR]      (default: this folder)

Only the standard library is used; the output is deterministic.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def box(lo, hi):
    """Eight corners and six outward quads of an axis-aligned box."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    v = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
         (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    # Counter-clockwise seen from outside (1-based within the box).
    f = [(1, 4, 3, 2), (5, 6, 7, 8), (1, 2, 6, 5), (2, 3, 7, 6), (3, 4, 8, 7), (4, 1, 5, 8)]
    return v, f


def write(path, title, objects, render=False, mtllib=None):
    """objects: list of (name, [(lo, hi) boxes]) in world axes, or (name,
    boxes, material) with a material of mtllib; with render, written in
    render axes (x right = -y, y up = z, z forward = x), each face wound the
    other way round since the turn also mirrors."""
    axes = "x right, y up, z forward" if render else "x forward, y left, z up"
    out = ["# " + title, "# Written by genoffice.py; %s, metres." % axes]
    if mtllib:
        out.append("mtllib " + mtllib)
    base = 0
    for name, boxes, *material in objects:
        out.append("o %s" % name)
        if material:
            out.append("usemtl %s" % material[0])
        for lo, hi in boxes:
            v, f = box(lo, hi)
            if render:
                v = [(-y, z, x) for x, y, z in v]
                f = [tuple(reversed(q)) for q in f]
            out += ["v %.3f %.3f %.3f" % p for p in v]
            out += ["f " + " ".join(str(base + i) for i in q) for q in f]
            base += len(v)
    with open(path, "w", newline="\n") as fh:
        fh.write("\n".join(out) + "\n")


def office():
    walls = [((-3.0, -4.0, 0.0), (-2.8, 4.0, 6.0)), ((2.8, -4.0, 0.0), (3.0, 4.0, 6.0)),
             ((-2.8, -4.0, 0.0), (2.8, -3.8, 6.0)), ((-2.8, 3.8, 0.0), (2.8, 4.0, 6.0)),
             ((-3.2, -4.2, 6.0), (3.2, 4.2, 6.3)), ((-2.8, -3.8, 2.9), (2.8, 3.8, 3.1))]
    # Two panes a floor, 3.0 wide and 2.0 high, 0.05 proud of the front, of
    # the range window's glass: GLASS1 and GLASS2 below, GLASS3 and GLASS4
    # above (a glass class each: the glass table has a row per class).
    panes = [("GLASS%d" % (k + 1), [((-3.05, y - 1.5, z), (-3.0, y + 1.5, z + 2.0))], "glass")
             for k, (z, y) in enumerate((z, y) for z in (0.6, 3.5) for y in (-1.8, 1.8))]
    return [("office", walls, "wall")] + panes


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "office.obj"), "Office of 8 x 6 x 6.3 with four window panes.", office(), render=True,
          mtllib="office.mtl")


if __name__ == "__main__":
    main()
