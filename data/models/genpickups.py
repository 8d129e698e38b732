#!/usr/bin/env python3
"""Writes the sources of the range's pick-ups and the landing pad, each a
textured OBJ with a 128 x 128 atlas (the quadrants of genmodels.py):

  pwrhlth  a first-aid kit: a white case with a red cross on its lid and
           sides, a dark handle on top (0.6 x 0.3 x 0.45)
  pwrammo  an ammunition can: an olive box with a stencilled yellow band and
           a rack of brass rounds standing on its lid (0.7 x 0.4 x 0.5)
  pwrarmr  a body-armour vest standing on a small stand: front and back
           plates with shoulder straps, dark green with a woven look
  farppad  a landing pad: a concrete square 12 units across, 0.1 high, with
           a yellow ring, a white "H" and dark corner marks on its top
  invul    the HUD's first power-up model (hudfx.def "3DIPower1"): a gold
           six-armed star 0.8 across with a white core, the same seen from
           any side, drawn in its cell of the player's view
  flagblu  capture the flag: team 1's flag, a blue cloth on a grey pole 2.4
  flagred  high; team 2's the same in red
  baseblu  a flag's base (where a carried enemy flag scores): a low plate
  basered  2.4 across in its team's colour with a white ring

    python3 data/models/genpickups.py [OUTDIR]      (default: this folder)

Each pick-up also has a mesh "coll_solid_NAME", not drawn, that makes its
touch volume a column 0.9 across and 1.6 high: a person's collision spheres
sit from knee height up, so the kit lying on the ground must reach them. A
flag's and a base's column is 1.6 across, so a runner passing by takes it,
and it is a blocker ("coll_type_5_0_NAME"): a touch that pushes nothing and
is nobody's ground. A solid column there lifted a runner 1.6 onto the flag
or base, kept a body standing on it from ever touching it, and carried a
body lying on a flag home with it when the flag went home.

Render axes (x right, y up, z forward, metres). The output is deterministic.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from genmodels import Mesh, atlas, noise, shade, write_obj  # noqa: E402


def plain(rgb, seed, low=0.9):
    """A painter of one colour with a little noise, from low to full."""
    return lambda x, y: shade(rgb, low + (1.0 - low) * noise(x, y, seed))


def cross(x, y, body, mark):
    """A centred cross, a third of the tile wide, on a plain body colour."""
    if 22 <= x < 42 and 10 <= y < 54 or 10 <= x < 54 and 22 <= y < 42:
        return shade(mark, 0.95 + 0.05 * noise(x, y, 21))
    return shade(body, 0.93 + 0.07 * noise(x, y, 22))


def health():
    m = Mesh()
    m.box((-0.3, 0.0, -0.225), (0.3, 0.3, 0.225), "tl", skip=("+y",))
    m.box((-0.3, 0.3, -0.225), (0.3, 0.301, 0.225), "tr", skip=("-y",))  # the lid, its cross up
    m.box((-0.12, 0.301, -0.03), (0.12, 0.36, 0.03), "bl")  # the handle

    def side(x, y):
        return cross(x, y, (235, 235, 230), (200, 30, 30))

    return m, {"tl": side, "tr": side, "bl": plain((40, 40, 45), 23), "br": plain((225, 225, 220), 24, 0.92)}


def ammo():
    m = Mesh()
    m.box((-0.35, 0.0, -0.2), (0.35, 0.5, 0.2), "tl")
    # Five rounds standing in a row on the lid.
    for k in range(5):
        x = -0.24 + 0.12 * k
        m.box((x - 0.025, 0.5, -0.025), (x + 0.025, 0.68, 0.025), "tr")
        m.box((x - 0.015, 0.68, -0.015), (x + 0.015, 0.74, 0.015), "bl")

    def can(x, y):
        if 26 <= y < 38:  # the stencilled band
            return shade((210, 180, 40), 0.9 + 0.1 * noise(x, y, 31))
        if y < 4 or y >= 60:  # the rims
            return shade((60, 70, 40), 0.9)
        return shade((85, 100, 55), 0.9 + 0.1 * noise(x, y, 32))

    def brass(x, y):
        return shade((200, 160, 70), 0.85 + 0.15 * ((x * 5) % 64) / 64.0)

    return m, {"tl": can, "tr": brass, "bl": plain((150, 90, 50), 33), "br": can}


def armour():
    m = Mesh()
    m.box((-0.04, 0.0, -0.04), (0.04, 0.55, 0.04), "br")  # the stand's post
    m.box((-0.2, 0.0, -0.15), (0.2, 0.03, 0.15), "br")  # its foot
    m.box((-0.28, 0.55, 0.06), (0.28, 1.15, 0.14), "tl")  # front plate
    m.box((-0.28, 0.55, -0.14), (0.28, 1.15, -0.06), "tl")  # back plate
    for x in (-0.2, 0.12):  # shoulder straps over the top
        m.box((x, 1.15, -0.14), (x + 0.08, 1.2, 0.14), "tr")
    m.box((-0.3, 0.7, -0.14), (-0.28, 0.9, 0.14), "tr")  # side straps
    m.box((0.28, 0.7, -0.14), (0.3, 0.9, 0.14), "tr")

    def weave(x, y):
        k = 0.85 + 0.1 * ((x // 2 + y // 2) % 2) + 0.05 * noise(x, y, 41)
        if 8 <= y < 14:  # a pocket's seam
            k *= 0.75
        return shade((60, 80, 55), k)

    strap = plain((35, 40, 30), 42)
    return m, {"tl": weave, "tr": strap, "bl": strap, "br": plain((110, 110, 115), 43)}


def pad():
    m = Mesh()
    m.box((-6.0, 0.0, -6.0), (6.0, 0.1, 6.0), "bl", skip=("+y", "-y"))
    m.box((-6.0, 0.1, -6.0), (6.0, 0.1001, 6.0), "tl", skip=("-y",))

    def top(x, y):
        dx, dy = x - 31.5, y - 31.5
        r2 = dx * dx + dy * dy
        if 24 * 24 <= r2 < 28 * 28:
            return shade((230, 190, 30), 0.95)  # the ring
        # The "H": two uprights and the bar.
        if (18 <= x < 24 or 40 <= x < 46) and 16 <= y < 48 or 24 <= x < 40 and 29 <= y < 35:
            return (240, 240, 240)
        if (x < 5 or x >= 59) and (y < 5 or y >= 59):
            return (40, 40, 40)  # the corner marks
        return shade((150, 150, 145), 0.88 + 0.12 * noise(x, y, 51))

    edge = plain((120, 120, 115), 52)
    return m, {"tl": top, "tr": edge, "bl": edge, "br": edge}


def invul():
    m = Mesh()
    m.box((-0.4, -0.07, -0.07), (0.4, 0.07, 0.07), "tl")   # the arms along x ...
    m.box((-0.07, -0.4, -0.07), (0.07, 0.4, 0.07), "tl")   # ... y
    m.box((-0.07, -0.07, -0.4), (0.07, 0.07, 0.4), "tl")   # ... and z
    m.box((-0.14, -0.14, -0.14), (0.14, 0.14, 0.14), "tr")  # the core

    gold = plain((240, 190, 40), 61, 0.85)
    return m, {"tl": gold, "tr": plain((250, 250, 235), 62), "bl": gold, "br": gold}


TEAM = {"blu": (40, 70, 200), "red": (190, 30, 30)}


def flag(team):
    def make():
        m = Mesh()
        m.box((-0.03, 0.0, -0.03), (0.03, 2.4, 0.03), "br")  # the pole
        m.box((-0.06, 2.4, -0.06), (0.06, 2.46, 0.06), "br")  # its cap
        m.box((0.03, 1.65, -0.01), (0.93, 2.3, 0.01), "tl")  # the cloth
        m.box((-0.25, 0.0, -0.25), (0.25, 0.05, 0.25), "bl")  # the foot

        def cloth(x, y):
            k = 0.85 + 0.1 * ((x // 8) % 2) + 0.05 * noise(x, y, 61)  # folds
            if 26 <= y < 38 and 10 <= x < 54:
                return shade((235, 235, 235), k)  # a white band across
            return shade(TEAM[team], k)

        return m, {"tl": cloth, "tr": cloth, "bl": plain((60, 60, 60), 62), "br": plain((170, 170, 175), 63)}

    return make


def base(team):
    def make():
        m = Mesh()
        m.box((-1.2, 0.0, -1.2), (1.2, 0.08, 1.2), "bl", skip=("+y", "-y"))
        m.box((-1.2, 0.08, -1.2), (1.2, 0.0801, 1.2), "tl", skip=("-y",))

        def top(x, y):
            dx, dy = x - 31.5, y - 31.5
            r2 = dx * dx + dy * dy
            if 22 * 22 <= r2 < 27 * 27:
                return shade((240, 240, 240), 0.95)  # the ring
            return shade(TEAM[team], 0.85 + 0.15 * noise(x, y, 71))

        edge = plain((110, 110, 105), 72)
        return m, {"tl": top, "tr": edge, "bl": edge, "br": edge}

    return make


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    made = [("pwrhlth", health), ("pwrammo", ammo), ("pwrarmr", armour), ("farppad", pad), ("invul", invul)]
    for team in ("blu", "red"):
        made += [("flag" + team, flag(team)), ("base" + team, base(team))]
    for name, make in made:
        mesh, painters = make()
        objects = [(name, mesh)]
        if name not in ("farppad", "invul"):
            half = 0.8 if name.startswith(("flag", "base")) else 0.45
            touch = Mesh()
            touch.box((-half, 0.0, -half), (half, 1.6, half), "tl")
            kind = "coll_type_5_0_" if name.startswith(("flag", "base")) else "coll_solid_"
            objects.append((kind + name, touch))
        write_obj(os.path.join(out, name + ".obj"), os.path.join(out, name + ".mtl"), name + ".tga", objects)
        atlas(os.path.join(out, name + ".png"), painters)


if __name__ == "__main__":
    main()
