#!/usr/bin/env python3
"""Writes the sources of the starter structures as OBJ, untextured, laid out
here in world axes (x forward, y left, z up, one unit a metre):

  tower.obj  a watch tower of four stacked sections, one mesh (segment and
             node) each from the base up: tbase, tsect1, tsect2, ttop. A
             section that breaks off falls with the ones above it.
  reeds.obj  a clump of reeds that sways in rotor downwash: the clump's
             root (node 0) and its swaying tops (node 1). Each node is named
             after a model, which the swaying class loads by that name.
             Written in render axes (x right, y up, z forward; the build
             passes --render-axes), the axes a model's vertices are drawn
             in, so that the reeds stand up.
  palm.obj   a palm tree: its trunk (node 0) and its crown of leaves (node
             1), which the falling tree's effects cover.
  palm_x.obj  the fallen palm: its stump, and its trunk and crown lying on
             the ground.
  shed.obj   a warehouse that collapses, and shed_x.obj, the rubble it
             leaves.
  office.obj  a two-storey office of 8 x 6 x 6.3 with two window panes
             along its front (x = -3.0) on each floor, nodes GLASS1 to GLASS4
             (the game's glass table breaks them one by one): plain walls
             and the range window's glass (office.mtl).
  scrane.obj  a crane's mast with its cab, and scrane2.obj, its boom: the
             boom stands on its own origin (put 12.0 up, at the mast's top),
             so that when the mast falls it drops flat on the ground.
  loco.obj   a small locomotive, its length along x (it runs along the
             world's y axis, turned to face it).
  The palm, the warehouse, the crane and the locomotive are written in
  render axes, as the reeds are.

    python3 data/models/genstructs.py [OUTDIR]      (default: this folder)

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
    out = ["# " + title, "# Written by genstructs.py; %s, metres." % axes]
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


def tower():
    legs = lambda z0, z1, h: [((-h, -h, z0), (-h + 0.3, -h + 0.3, z1)), ((h - 0.3, -h, z0), (h, -h + 0.3, z1)),
                              ((h - 0.3, h - 0.3, z0), (h, h, z1)), ((-h, h - 0.3, z0), (-h + 0.3, h, z1))]
    return [
        ("tbase", legs(0.0, 2.5, 1.5)),
        ("tsect1", legs(2.5, 5.0, 1.3)),
        ("tsect2", legs(5.0, 7.5, 1.1)),
        ("ttop", [((-1.6, -1.6, 7.5), (1.6, 1.6, 7.7)), ((-1.6, -1.6, 7.7), (1.6, -1.5, 8.7)),
                  ((-1.6, 1.5, 7.7), (1.6, 1.6, 8.7)), ((-1.6, -1.6, 9.8), (1.6, 1.6, 10.0))]),
    ]


def reeds():
    stems = [(-0.3, -0.2), (0.1, 0.3), (0.35, -0.25), (-0.1, 0.05)]
    root = [((x - 0.05, y - 0.05, 0.0), (x + 0.05, y + 0.05, 0.8)) for x, y in stems]
    tops = [((x - 0.04, y - 0.04, 0.8), (x + 0.04, y + 0.04, 1.9)) for x, y in stems]
    return [("crate.3di root", root), ("crate_x.3di tops", tops)]


def palm():
    return [("trunk", [((-0.2, -0.2, 0.0), (0.2, 0.2, 5.0))]),
            ("crown", [((-2.0, -0.6, 4.8), (2.0, 0.6, 5.4)), ((-0.6, -2.0, 4.8), (0.6, 2.0, 5.4))])]


def palm_x():
    return [("stump", [((-0.2, -0.2, 0.0), (0.2, 0.2, 0.5))]),
            ("fallen", [((0.4, -0.2, 0.0), (5.0, 0.2, 0.4)), ((4.8, -2.0, 0.0), (5.4, 2.0, 0.5)),
                        ((3.1, -0.6, 0.0), (7.1, 0.6, 0.5))])]


def shed():
    walls = [((-4.0, -3.0, 0.0), (4.0, -2.8, 4.0)), ((-4.0, 2.8, 0.0), (4.0, 3.0, 4.0)),
             ((-4.0, -2.8, 0.0), (-3.8, 2.8, 4.0)), ((3.8, -2.8, 0.0), (4.0, 2.8, 4.0)),
             ((-4.2, -3.2, 4.0), (4.2, 3.2, 4.3))]
    return [("shed", walls)]


def shed_x():
    heaps = [((-3.8, -2.9, 0.0), (-0.5, 0.5, 1.1)), ((0.2, -2.6, 0.0), (3.9, -0.2, 0.8)),
             ((-2.0, 0.8, 0.0), (3.0, 2.9, 1.3)), ((-4.0, -3.0, 0.0), (4.0, 3.0, 0.3))]
    return [("rubble", heaps)]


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


def scrane():
    return [("mast", [((-0.5, -0.5, 0.0), (0.5, 0.5, 12.0)), ((-1.2, -1.0, 10.5), (1.0, 1.0, 12.0))])]


def scrane2():
    return [("boom", [((-3.0, -0.4, 0.0), (14.0, 0.4, 0.8)), ((-3.0, -0.8, 0.0), (-1.5, 0.8, 1.2))])]


def loco():
    return [("loco", [((-3.0, -1.1, 0.3), (3.0, 1.1, 2.0)), ((-3.0, -1.1, 2.0), (-0.8, 1.1, 3.2)),
                      ((1.5, -0.3, 2.0), (1.9, 0.3, 2.9)), ((-3.2, -1.3, 0.0), (3.2, 1.3, 0.3))])]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "tower.obj"), "Starter watch tower: four sections of 2.5 from the ground up.", tower())
    write(os.path.join(out, "reeds.obj"), "Starter reeds: a root and swaying tops.", reeds(), render=True)
    write(os.path.join(out, "palm.obj"), "Palm tree: a trunk of 5.0 and a crown of leaves.", palm(), render=True)
    write(os.path.join(out, "palm_x.obj"), "The fallen palm: a stump and the trunk lying.", palm_x(), render=True)
    write(os.path.join(out, "shed.obj"), "Warehouse of 8 x 6 x 4.3 that collapses.", shed(), render=True)
    write(os.path.join(out, "shed_x.obj"), "The warehouse's rubble.", shed_x(), render=True)
    write(os.path.join(out, "office.obj"), "Office of 8 x 6 x 6.3 with four window panes.", office(), render=True,
          mtllib="office.mtl")
    write(os.path.join(out, "scrane.obj"), "Crane mast of 12.0 with its cab.", scrane(), render=True)
    write(os.path.join(out, "loco.obj"), "A small locomotive of 6.4 x 2.6 x 3.2.", loco(), render=True)
    write(os.path.join(out, "scrane2.obj"), "Crane boom of 17.0, lying on its origin.", scrane2(), render=True)


if __name__ == "__main__":
    main()
