#!/usr/bin/env python3
"""Writes the sources of the ground and water vehicles as OBJ with their
materials and the texture atlas they share (vehskin.png, 256 x 256):

  jeep.obj   an open four-by-four: the driver's place "control" (point 1,
             left), the passenger's "sit" (point 2, right), the body with
             its wheels, and the "attach" point on the back where a person
             can be carried. Each named object is one node; seat n is
             node n.
  truck.obj  the convoy's truck: its cab (with the front wheels), its load
             bed (with the rear wheels) and the canvas cover over the bed.
  boat.obj   the patrol boat, its origin at the water line: the hull, the
             bow and the cabin amidships.

Laid out with x forward, y left and z up, one unit a metre, on the origin,
and written in render axes (x right, y up, z forward; the build passes
--render-axes and turns the nodes and the collision back into world axes).
The points and the parts' extents are the ones the game was built around.

    python3 data/models/genvehicles.py [OUTDIR]      (default: this folder)

Only the standard library is used (with genmodels.py's PNG writer and the
mesh kit, meshkit.py); the output is deterministic.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from genmodels import noise, shade, write_png  # noqa: E402
from meshkit import Atlas, Mesh as KitMesh, dot, face_normal, sub, write_obj  # noqa: E402

TEX = 256
CELL = 64


# ---- the atlas ------------------------------------------------------------------------------

def olive(x, y):  # the army's olive drab, a little worn
    return shade((88, 96, 58), 0.82 + 0.2 * noise(x // 2, y // 2, 1))


def panel(x, y):  # olive with a panel seam and a white star stencil
    k = 0.82 + 0.2 * noise(x // 2, y // 2, 2)
    if x % 32 == 0:
        k *= 0.6
    cx, cy = x - 32, y - 32
    a = math.atan2(cy, cx)
    r = math.hypot(cx, cy)
    star = 9 + 6 * math.cos(5 * a)
    if r < star:
        return shade((220, 220, 210), k)
    return shade((88, 96, 58), k)


def tyre(x, y):  # tread across the cell, a hub in the middle rows
    if 20 <= y < 44:
        return shade((70, 74, 50), 0.85 + 0.2 * noise(x, y, 3))
    k = 0.8 + 0.2 * noise(x, y, 4)
    if (x + (y // 8) * 4) % 8 < 3:
        k *= 0.6
    return shade((36, 36, 36), k)


def canvas(x, y):  # the truck's tarpaulin: woven, darker seams
    k = 0.8 + 0.15 * noise(x, y, 5) + 0.05 * ((x + y) % 2)
    if y % 21 == 0:
        k *= 0.7
    return shade((104, 100, 70), k)


def glass(x, y):  # windscreens and cabin windows
    if x < 3 or x >= CELL - 3 or y < 3 or y >= CELL - 3:
        return (40, 40, 40)
    return shade((90, 118, 140), 0.7 + 0.4 * (1 - y / CELL))


def grille(x, y):  # radiator grille with two lamps
    for cx in (12, 52):
        if (x - cx) ** 2 + (y - 14) ** 2 < 40:
            return (230, 226, 200)
    if x % 6 < 3 and 24 < y < 60:
        return (20, 20, 20)
    return shade((80, 88, 54), 0.8 + 0.2 * noise(x, y, 6))


def grey(x, y):  # the boat's haze grey
    return shade((128, 136, 140), 0.85 + 0.15 * noise(x // 2, y // 2, 7))


def hull(x, y):  # grey topsides, a white boot stripe, red below the water
    k = 0.85 + 0.15 * noise(x // 2, y // 2, 8)
    if y < 36:
        return shade((120, 128, 134), k)
    if y < 42:
        return shade((225, 225, 220), k)
    return shade((130, 46, 40), k)


def deck(x, y):  # non-slip deck
    k = 0.8 + 0.25 * noise(x, y, 9)
    return shade((104, 108, 104), k)


def dark(x, y):  # chassis, seats, bumpers
    return shade((44, 44, 40), 0.8 + 0.3 * noise(x, y, 10))


def steel(x, y):
    return shade((110, 112, 114), 0.8 + 0.3 * noise(x, y, 11))


def number(x, y):  # the boat's hull number, white on grey
    k = 0.85 + 0.15 * noise(x, y, 12)
    # "808" reads the same on both sides of the hull, where the picture
    # is laid on mirrored.
    digits = {0: ["111", "101", "101", "101", "111"], 8: ["111", "101", "111", "101", "111"]}
    for i, d in enumerate((8, 0, 8)):
        gx, gy = (x - 6 - i * 18) // 5, (y - 20) // 5
        if 0 <= gx < 3 and 0 <= gy < 5 and x >= 6 + i * 18 and y >= 20 and digits[d][gy][gx] == "1":
            return shade((235, 235, 230), k)
    return shade((120, 128, 134), k)


ATLAS = Atlas([("olive", olive), ("panel", panel), ("tyre", tyre), ("canvas", canvas),
               ("glass", glass), ("grille", grille), ("grey", grey), ("hull", hull),
               ("deck", deck), ("dark", dark), ("steel", steel), ("number", number)], TEX, CELL)


def Mesh():
    return KitMesh(ATLAS.uv)


def point(at):
    """A node that only marks a place: a tetrahedron 4 cm across centred
    on it, as the game's seats and carry points are."""
    m = Mesh()
    x, y, z = at
    a, b, c, d = (x - 0.02, y - 0.02, z), (x + 0.02, y - 0.02, z), (x, y + 0.02, z), (x, y, z + 0.02)
    for tri in ((a, c, b), (a, b, d), (b, c, d), (c, a, d)):
        m.poly(list(tri), "dark")
    return m


def wheel(m, x, y, z, r, width):
    half = width / 2
    # A wheel turns about y: a round bar across the car.
    m.beam((x, y - half, z), (x, y + half, z), r, "tyre", 10)


def outward(m, pts, region, inside):
    """A polygon turned to face away from a point inside the solid."""
    c = tuple(sum(p[i] for p in pts) / len(pts) for i in range(3))
    if dot(face_normal(pts), sub(c, inside)) < 0:
        pts = pts[::-1]
    m.poly(pts, region)


def render_axes(x, y, z):
    return (-y, z, x)


def write(path, title, objects):
    tris = write_obj(path, title, "x right, y up, z forward", "vehskin.tga", objects, render_axes)
    print("%s: %d nodes, %d triangles" % (os.path.basename(path), len(objects), tris))


# ---- the jeep -------------------------------------------------------------------------------

def jeep():
    body = Mesh()
    # The tub, the bonnet sloping to the grille, the wings over the wheels.
    body.box((-1.8, -0.8, 0.45), (0.8, 0.8, 1.0), "panel")
    body.profile([(0.8, 0.45), (1.75, 0.45), (1.8, 0.95), (0.8, 1.05)], -0.75, 0.75, "olive")
    body.box((1.78, -0.7, 0.5), (1.82, 0.7, 0.94), "grille")
    for sy in (-1, 1):
        body.box((0.75, sy * 0.75 - 0.15, 0.85), (1.75, sy * 0.75 + 0.15, 0.92), "olive")
        body.box((-1.6, sy * 0.75 - 0.15, 0.85), (-0.7, sy * 0.75 + 0.15, 0.92), "olive")
    body.box((1.8, -0.9, 0.4), (1.9, 0.9, 0.55), "dark")                    # bumper
    body.box((-1.86, -0.9, 0.4), (-1.8, 0.9, 0.55), "dark")
    # The windscreen in its frame, folded up.
    body.box((0.72, -0.8, 1.0), (0.78, 0.8, 1.06), "olive")
    body.box((0.72, -0.8, 1.06), (0.76, 0.8, 1.5), "glass")
    body.box((0.72, -0.82, 1.0), (0.78, -0.76, 1.52), "olive")
    body.box((0.72, 0.76, 1.0), (0.78, 0.82, 1.52), "olive")
    # Seats, the steering wheel, the spare wheel on the back, a jerrycan.
    for sy in (-0.45, 0.45):
        body.box((-0.3, sy - 0.22, 0.6), (0.15, sy + 0.22, 0.78), "dark")
        body.box((-0.35, sy - 0.22, 0.78), (-0.25, sy + 0.22, 1.25), "dark")
    body.beam((0.45, 0.45, 0.85), (0.35, 0.45, 1.15), 0.02, "dark", 4)
    body.lathe("x", (0, 0.45, 1.15), [(0.34, 0.0), (0.34, 0.16), (0.37, 0.16), (0.37, 0.0)], 8, "dark",
               caps=False)
    body.lathe("x", (0, 0.0, 0.85), [(-1.98, 0.0), (-1.98, 0.3), (-1.86, 0.3), (-1.86, 0.0)], 10, "tyre",
               caps=False)
    body.box((-1.75, -0.75, 1.0), (-1.5, -0.55, 1.35), "olive")
    for x in (-1.15, 1.2):
        for sy in (-1, 1):
            wheel(body, x, sy * 0.8, 0.36, 0.36, 0.26)
    return [("control", point((0.0, 0.45, 1.0))), ("sit", point((0.0, -0.45, 1.0))), ("body", body),
            ("attach", point((-1.5, 0.0, 1.0)))]


# ---- the truck ------------------------------------------------------------------------------

def truck():
    cab, bed, cover = Mesh(), Mesh(), Mesh()
    # The cab: a bonnet ahead of a square cab with its windscreen.
    cab.box((1.2, -1.05, 0.7), (2.0, 1.05, 2.4), "olive")
    cab.profile([(2.0, 0.7), (2.8, 0.7), (2.8, 1.6), (2.0, 1.75)], -0.85, 0.85, "olive")
    cab.box((2.78, -0.7, 0.8), (2.82, 0.7, 1.55), "grille")
    cab.box((1.98, -0.95, 1.8), (2.02, 0.95, 2.3), "glass")
    for sy in (-1.07, 1.03):
        cab.box((1.3, sy, 1.7), (1.9, sy + 0.04, 2.25), "glass")
    cab.box((2.78, -1.1, 0.5), (2.9, 1.1, 0.7), "dark")                     # bumper
    cab.box((1.2, -0.5, 0.4), (2.8, 0.5, 0.7), "dark")                      # chassis
    for sy in (-1, 1):
        cab.box((2.0, sy * 0.95 - 0.15, 1.1), (2.6, sy * 0.95 + 0.15, 1.2), "olive")   # wings
        wheel(cab, 2.2, sy * 0.92, 0.48, 0.48, 0.32)
    # The bed: the chassis, a floor with drop sides, the rear wheels.
    bed.box((-3.0, -0.5, 0.45), (1.1, 0.5, 0.75), "dark")
    bed.box((-3.0, -1.2, 0.75), (1.1, 1.2, 0.85), "olive")
    for sy in (-1.2, 1.12):
        bed.box((-3.0, sy, 0.85), (1.1, sy + 0.08, 1.3), "panel")
    bed.box((-3.0, -1.2, 0.85), (-2.92, 1.2, 1.3), "olive")
    bed.box((1.02, -1.2, 0.85), (1.1, 1.2, 1.3), "olive")
    for x in (-2.2, -1.1):
        for sy in (-1, 1):
            wheel(bed, x, sy * 0.92, 0.48, 0.48, 0.4)
    # The cover: canvas over hoops, a round top.
    n = 6
    arch = [(math.cos(math.pi * k / n), math.sin(math.pi * k / n)) for k in range(n + 1)]
    ring = [(1.2 * c, 1.3 + 0.9 + 0.6 * s) for c, s in arch]   # (y, z) from y +1.2 over to -1.2
    prof = [(1.2, 1.3)] + ring + [(-1.2, 1.3)]
    inside = (-1.0, 0.0, 1.8)
    for i in range(len(prof) - 1):
        (y0, z0), (y1, z1) = prof[i], prof[i + 1]
        outward(cover, [(-3.0, y0, z0), (-3.0, y1, z1), (1.1, y1, z1), (1.1, y0, z0)], "canvas", inside)
    outward(cover, [(1.1, y, z) for y, z in prof], "canvas", inside)
    outward(cover, [(-3.0, y, z) for y, z in prof], "canvas", inside)
    return [("cab", cab), ("bed", bed), ("cover", cover)]


# ---- the boat -------------------------------------------------------------------------------

def boat():
    hullm, bow, cabin = Mesh(), Mesh(), Mesh()
    # Cross-sections (y, z) of the hull from the deck edge down to the keel.
    def section(scale, keel):
        return [(1.3 * scale, 0.5), (1.15 * scale, -0.3), (0.0, keel), (-1.15 * scale, -0.3), (-1.3 * scale, 0.5)]
    stations = [(-4.0, section(0.92, -0.45)), (-2.0, section(1.0, -0.6)), (2.0, section(1.0, -0.6)),
                (4.0, section(0.54, -0.3))]
    inside = (0.0, 0.0, 0.0)
    for (x0, s0), (x1, s1) in zip(stations, stations[1:]):
        for i in range(len(s0) - 1):
            outward(hullm, [(x0, s0[i][0], s0[i][1]), (x1, s1[i][0], s1[i][1]), (x1, s1[i + 1][0], s1[i + 1][1]),
                            (x0, s0[i + 1][0], s0[i + 1][1])], "hull", inside)
    # The transom and the deck.
    outward(hullm, [(-4.0, y, z) for y, z in stations[0][1]], "grey", inside)
    deck = [(x, s[0][0], 0.5) for x, s in stations] + [(x, s[-1][0], 0.5) for x, s in reversed(stations)]
    outward(hullm, deck, "deck", inside)
    for sy in (-1, 1):
        hullm.box((-1.0, sy * 1.3 - 0.02, -0.1), (0.6, sy * 1.3 + 0.02, 0.4), "number")
    # The bow: the hull's last section drawn in to the stem, a line from
    # below the water forward and up to the stem head; each point of the
    # section meets the stem at its own height.
    last = [(4.0, y, z) for y, z in stations[-1][1]]
    low, top = (4.6, 0.0, -0.3), (5.2, 0.0, 0.5)

    def stem(p):
        t = (p[2] - low[2]) / (top[2] - low[2])
        return (low[0] + (top[0] - low[0]) * t, 0.0, p[2])
    inside = (4.3, 0.0, 0.1)
    for a, b in zip(last, last[1:]):
        pts = [a, b, stem(b), stem(a)]
        if stem(a) == stem(b):
            pts = pts[:3]
        outward(bow, pts, "hull", inside)
    outward(bow, [last[0], last[-1], top], "deck", inside)
    bow.beam((4.2, 0.0, 0.5), (4.2, 0.0, 0.95), 0.05, "steel", 6)         # the bow gun's post
    bow.beam((4.2, 0.0, 0.95), (4.9, 0.0, 1.0), 0.04, "dark", 6)
    # The cabin with its windows, a mast and a radar bar.
    cabin.box((-1.5, -0.9, 0.5), (1.0, 0.9, 1.7), "grey")
    cabin.box((0.98, -0.8, 1.2), (1.02, 0.8, 1.6), "glass")
    for sy in (-0.92, 0.88):
        cabin.box((-1.2, sy, 1.2), (0.8, sy + 0.04, 1.55), "glass")
    cabin.box((-1.6, -1.0, 1.7), (1.1, 1.0, 1.8), "grey")
    cabin.beam((-0.5, 0.0, 1.8), (-0.5, 0.0, 3.0), 0.05, "steel", 6)
    cabin.box((-0.6, -0.45, 2.7), (-0.4, 0.45, 2.78), "dark")
    return [("hull", hullm), ("bow", bow), ("cabin", cabin)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    ATLAS.write(os.path.join(out, "vehskin.png"), write_png)
    write(os.path.join(out, "jeep.obj"), "Jeep: control and sit points, the body, the attach point.", jeep())
    write(os.path.join(out, "truck.obj"), "Convoy truck: cab, bed and cover.", truck())
    write(os.path.join(out, "boat.obj"), "Patrol boat: hull, bow and cabin, its origin at the water line.", boat())


if __name__ == "__main__":
    main()
