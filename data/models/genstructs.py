#!/usr/bin/env python3
"""Writes the sources of the starter structures as OBJ with their materials
and the texture atlas they share (strskin.png, 256 x 256 with alpha: the
leaves, fronds, reeds and the crane's lattice are cut-out cards drawn with
both faces), laid out here in world axes (x forward, y left, z up, one unit
a metre):

  tower.obj  a watch tower of four stacked sections, one mesh (segment and
             node) each from the base up: tbase, tsect1, tsect2, ttop. A
             section that breaks off falls with the ones above it.
  reeds.obj  a clump of reeds that sways in rotor downwash: the clump's
             root (node 0) and its swaying tops (node 1). Each node is named
             after a model, which the swaying class loads by that name.
             Written in render axes (x right, y up, z forward; the build
             passes --render-axes), the axes a model's vertices are drawn
             in, so that the reeds stand up.
  hedge.obj  the range's hedge, a block of leaf cards 1.0 deep, 4.0 long
             and 2.0 high (built with the foliage material 17).
  palm.obj   a palm tree: its trunk (node 0) and its crown of leaves (node
             1), which the falling tree's effects cover.
  palm_x.obj  the fallen palm: its stump, and its trunk and crown lying on
             the ground.
  shed.obj   a warehouse that collapses, and shed_x.obj, the rubble it
             leaves.
  scrane.obj  a crane's mast with its cab, and scrane2.obj, its boom: the
             boom stands on its own origin (put 12.0 up, at the mast's top),
             so that when the mast falls it drops flat on the ground.
  loco.obj   a small locomotive, its length along x (it runs along the
             world's y axis, turned to face it).
  The tower, the palm, the warehouse, the crane and the locomotive are
  written in render axes, as the reeds are (the build turns the tower's
  section boxes back into world axes, upright).

    python3 data/models/genstructs.py [OUTDIR]      (default: this folder)

Only the standard library is used (with genmodels.py's PNG writer and the
mesh kit, meshkit.py); the output is deterministic.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from genmodels import noise, shade, write_png  # noqa: E402
from meshkit import Atlas, Mesh as KitMesh, face_normal, unit, write_obj  # noqa: E402

TEX = 256
CELL = 64
CLEAR = (0, 0, 0, 0)


# ---- the atlas ------------------------------------------------------------------------------

def opaque(rgb):
    return rgb + (255,)


def corrugated(x, y):  # the warehouse's walls: pale grey-blue sheets, ribbed
    k = 0.85 + 0.1 * math.sin(x * math.pi / 4) + 0.08 * noise(x, y, 1)
    if y % 32 == 0:
        k *= 0.7
    return opaque(shade((150, 160, 168), k))


def roof(x, y):  # rusty corrugated roof sheets
    k = 0.8 + 0.12 * math.sin(x * math.pi / 4) + 0.1 * noise(x, y, 2)
    rust = noise(x // 6, y // 9, 3)
    c = (130, 78, 48) if rust > 0.55 else (118, 112, 104)
    return opaque(shade(c, k))


def concrete(x, y):
    k = 0.85 + 0.15 * noise(x, y, 4)
    if x % 32 == 0 or y % 16 == 0:
        k *= 0.8
    return opaque(shade((150, 146, 136), k))


def planks(x, y):  # weathered wood: the tower's posts and floor
    k = 0.78 + 0.2 * noise(x // 8, y, 5) + 0.06 * math.sin(y * 0.9 + x)
    if x % 16 == 0:
        k *= 0.6
    return opaque(shade((122, 94, 62), k))


def yellow(x, y):  # crane paint with a black and yellow band at the bottom
    k = 0.85 + 0.15 * noise(x, y, 6)
    if y >= 52 and ((x + y) // 6) % 2 == 0:
        return opaque(shade((30, 30, 28), k))
    return opaque(shade((214, 168, 36), k))


def lattice(x, y):  # the crane's lattice: yellow chords and braces, clear between
    t = 3
    on = x < t or x >= CELL - t or y < t or y >= CELL - t or abs(x - y) < t or abs(x + y - CELL) < t
    return opaque(shade((210, 164, 34), 0.85 + 0.15 * noise(x, y, 7))) if on else CLEAR


def bark(x, y):  # palm trunk: rings of old leaf bases
    k = 0.75 + 0.2 * noise(x // 2, y, 8)
    if y % 8 < 2:
        k *= 0.6
    return opaque(shade((168, 140, 102), k))


def frond(x, y):  # a palm frond, its rib along the cell's middle row
    d = abs(y - 32)
    along = x / CELL
    if d <= 1:
        return opaque(shade((120, 120, 60), 0.9))
    reach = 28 * math.sin(math.pi * min(1.0, along * 1.15))
    # Leaflets: slanted strips off the rib with gaps between them.
    if d < reach and ((x + d) // 3) % 3 != 0:
        return opaque(shade((84, 150, 56), 0.85 + 0.3 * noise(x, y, 9) - 0.2 * d / 32))
    return CLEAR


# The broad-leaved cards (the hedge's): a spray of small pointed leaves, each
# with a paler midrib and a darker underside towards its stalk, clear between.
LEAF_SPRAY = []
for _k in range(44):
    _a = noise(_k, 1, 16) * 2 * math.pi
    _r = 26 * math.sqrt(noise(_k, 2, 16))
    LEAF_SPRAY.append((32 + _r * math.cos(_a), 32 + _r * math.sin(_a), noise(_k, 3, 16) * math.pi,
                       5.5 + 3.0 * noise(_k, 4, 16), 0.75 + 0.45 * noise(_k, 5, 16)))


def leaves(x, y):
    # The last leaf laid is on top: look from the top of the pile down.
    for cx, cy, turn, size, tone in reversed(LEAF_SPRAY):
        c, s = math.cos(turn), math.sin(turn)
        along = ((x + 0.5 - cx) * c + (y + 0.5 - cy) * s) / size          # -1 stalk .. 1 tip
        across = (-(x + 0.5 - cx) * s + (y + 0.5 - cy) * c) / (size * 0.45)
        if abs(along) > 1.0:
            continue
        half = math.sqrt(max(0.0, 1.0 - along * along)) * (1.0 - 0.35 * max(0.0, along))
        if abs(across) > half:
            continue
        k = tone * (0.8 + 0.25 * (along + 1) / 2) * (0.92 + 0.08 * noise(x, y, 10))
        if abs(across) < 0.12 and along < 0.85:
            return opaque(shade((110, 150, 70), k))                          # midrib
        return opaque(shade((48, 98, 38) if across > 0 else (40, 84, 32), k))
    return CLEAR


def reed(x, y):  # reed blades rising from the bottom with brown heads
    for k in range(7):
        bx = 4 + k * 9 + int(3 * math.sin(k * 1.7))
        lean = (CELL - y) * (0.08 * ((k % 3) - 1))
        if abs(x - bx - lean) < 2.6 - y / CELL * 1.2 and y > 4 + (k * 7) % 14:
            if y < 16 + (k * 7) % 14 and k % 2 == 0:
                return opaque(shade((150, 110, 60), 0.9))
            return opaque(shade((140, 176, 84), 0.8 + 0.3 * y / CELL))
    return CLEAR


def door(x, y):  # the warehouse's roller door
    k = 0.8 + 0.1 * noise(x, y, 11)
    if y % 6 == 0:
        k *= 0.6
    return opaque(shade((70, 92, 104), k))


def glass(x, y):  # the crane cab's and the warehouse's windows
    k = 0.8 + 0.3 * (1 - y / CELL)
    if x < 3 or x >= CELL - 3 or y < 3 or y >= CELL - 3 or x in (31, 32):
        return opaque(shade((50, 50, 50), 1.0))
    return opaque(shade((70, 96, 120), k))


def dark(x, y):  # engine black, the locomotive's running gear
    return opaque(shade((40, 38, 36), 0.8 + 0.3 * noise(x, y, 12)))


def red(x, y):  # the locomotive's paint
    k = 0.85 + 0.15 * noise(x, y, 13)
    if 40 <= y < 44:
        return opaque(shade((220, 200, 80), k))
    return opaque(shade((140, 40, 32), k))


def soil(x, y):  # rubble and the stump's cut
    return opaque(shade((150, 134, 110), 0.7 + 0.4 * noise(x // 2, y // 2, 14)))


def steel(x, y):  # bare steel: the crane's hook and counterweight
    return opaque(shade((96, 98, 100), 0.8 + 0.3 * noise(x, y, 15)))


ATLAS = Atlas([("corrugated", corrugated), ("roof", roof), ("concrete", concrete), ("planks", planks),
               ("yellow", yellow), ("lattice", lattice), ("bark", bark), ("frond", frond),
               ("leaves", leaves), ("reed", reed), ("door", door), ("glass", glass),
               ("dark", dark), ("red", red), ("soil", soil), ("steel", steel)], TEX, CELL)


def region_uv(name):
    """A cell; "reedtop" and "reedlow" are the reed cell's upper and lower
    halves, for the swaying tops and the clump's root."""
    if name == "reedtop":
        return ATLAS.uv("reed", (0.0, 0.5))
    if name == "reedlow":
        return ATLAS.uv("reed", (0.5, 1.0))
    return ATLAS.uv(name)


def Mesh():
    return KitMesh(region_uv)


def card(m, corners, region):
    """A cut-out quad drawn from both sides: corners counter-clockwise from
    the bottom-left of the picture as seen from the front. Both faces are
    lit as leaves are, by a normal bent up towards the sky (an upright card
    lit by its own normal is dark under a high sun). The back face stands
    2 mm behind the front, so that the build keeps its corners apart."""
    n = unit(face_normal(corners))
    # Bent downwards here: the kit writes every normal turned round, as the
    # build's own come out of the faces' winding, and a solid's faces are
    # lit right that way; the cards' then point to the sky.
    up = (0.0, 0.0, -1.0)
    m.poly(corners, region, unit((n[0] * 0.5 + up[0], n[1] * 0.5 + up[1], n[2] * 0.5 + up[2])))
    k = 0.002
    m.poly([(p[0] - n[0] * k, p[1] - n[1] * k, p[2] - n[2] * k) for p in corners[::-1]], region,
           unit((-n[0] * 0.5 + up[0], -n[1] * 0.5 + up[1], -n[2] * 0.5 + up[2])))


def boxes(m, region, *bs):
    for lo, hi in bs:
        m.box(lo, hi, region)


def render_axes(x, y, z):
    """World axes (x forward, y left, z up) to render axes (x right, y up,
    z forward)."""
    return (-y, z, x)


def write(path, title, objects, render=False):
    """objects: list of (name, Mesh); with render, written in render axes."""
    axes = "x right, y up, z forward" if render else "x forward, y left, z up"
    tris = write_obj(path, title, axes, "strskin.tga", objects, render_axes if render else None)
    print("%s: %d nodes, %d triangles" % (os.path.basename(path), len(objects), tris))


# ---- the watch tower ------------------------------------------------------------------------

def tower():
    def legs(m, z0, z1, h0, h1, braced=True):
        corners = [(-1, -1), (1, -1), (1, 1), (-1, 1)]
        for sx, sy in corners:
            m.beam((sx * h0, sy * h0, z0), (sx * h1, sy * h1, z1), 0.14, "planks", 4)
        if braced:
            for i in range(4):
                (ax, ay), (bx, by) = corners[i], corners[(i + 1) % 4]
                m.beam((ax * h0, ay * h0, z0 + 0.2), (bx * h1, by * h1, z1 - 0.2), 0.06, "planks", 4)
                m.beam((ax * (h0 + h1) / 2, ay * (h0 + h1) / 2, (z0 + z1) / 2),
                       (bx * (h0 + h1) / 2, by * (h0 + h1) / 2, (z0 + z1) / 2), 0.05, "planks", 4)
    base, s1, s2, top = Mesh(), Mesh(), Mesh(), Mesh()
    legs(base, 0.0, 2.5, 1.45, 1.3)
    base.box((-1.7, -1.7, 0.0), (-1.2, -1.2, 0.2), "concrete")
    base.box((1.2, -1.7, 0.0), (1.7, -1.2, 0.2), "concrete")
    base.box((1.2, 1.2, 0.0), (1.7, 1.7, 0.2), "concrete")
    base.box((-1.7, 1.2, 0.0), (-1.2, 1.7, 0.2), "concrete")
    legs(s1, 2.5, 5.0, 1.3, 1.15)
    legs(s2, 5.0, 7.5, 1.15, 1.0)
    # A ladder up the front of the top section.
    s2.beam((1.25, -0.3, 5.0), (1.05, -0.3, 7.5), 0.04, "planks", 4)
    s2.beam((1.25, 0.3, 5.0), (1.05, 0.3, 7.5), 0.04, "planks", 4)
    for k in range(1, 8):
        z = 5.0 + k * 0.31
        x = 1.25 - 0.2 * k / 8
        s2.beam((x, -0.3, z), (x, 0.3, z), 0.025, "planks", 4)
    # The platform: floor, corner posts, waist-high plank walls, a roof.
    top.box((-1.6, -1.6, 7.5), (1.6, 1.6, 7.7), "planks")
    for sx in (-1.5, 1.5):
        for sy in (-1.5, 1.5):
            top.box((sx - 0.08, sy - 0.08, 7.7), (sx + 0.08, sy + 0.08, 9.8), "planks")
    top.box((-1.6, -1.6, 7.7), (1.6, -1.5, 8.7), "planks")
    top.box((-1.6, 1.5, 7.7), (1.6, 1.6, 8.7), "planks")
    top.box((-1.6, -1.5, 7.7), (-1.5, 1.5, 8.7), "planks")
    top.box((1.5, -1.5, 7.7), (1.6, -0.4, 8.7), "planks")
    top.box((1.5, 0.4, 7.7), (1.6, 1.5, 8.7), "planks")
    r = 1.9
    ridge = (0.0, 0.0, 10.6)
    eave = [(-r, -r, 9.8), (r, -r, 9.8), (r, r, 9.8), (-r, r, 9.8)]
    for i in range(4):
        top.poly([eave[i], eave[(i + 1) % 4], ridge], "roof")
    top.poly(eave[::-1], "roof")
    return [("tbase", base), ("tsect1", s1), ("tsect2", s2), ("ttop", top)]


# ---- reeds ----------------------------------------------------------------------------------

def reeds():
    root, tops = Mesh(), Mesh()
    stems = [(-0.3, -0.2, 0.3), (0.1, 0.3, 1.2), (0.35, -0.25, 2.1), (-0.1, 0.05, 0.8)]
    for x, y, a in stems:
        dx, dy = 0.35 * math.cos(a), 0.35 * math.sin(a)
        for ddx, ddy in ((dx, dy), (-dy, dx)):
            card(root, [(x - ddx, y - ddy, 0.0), (x + ddx, y + ddy, 0.0), (x + ddx, y + ddy, 0.8),
                        (x - ddx, y - ddy, 0.8)], "reedlow")
            # The swaying tops lean a little outward from the clump.
            lx, ly = 0.15 * x, 0.15 * y
            card(tops, [(x - ddx, y - ddy, 0.8), (x + ddx, y + ddy, 0.8),
                        (x + ddx + lx, y + ddy + ly, 1.9), (x - ddx + lx, y - ddy + ly, 1.9)], "reedtop")
    return [("crate.3di root", root), ("crate_x.3di tops", tops)]


# ---- the hedge ------------------------------------------------------------------------------

def leaf_cards(m, lo, hi, spacing, size, seed, region="leaves"):
    """Leaf cards filling the box lo..hi, the way a bush or a hedge is made:
    layers of upright cards through its length and flat ones through its
    height, dense enough that no light shows through the middle, and cards
    tipped every way all over its outside, which break up the box's edges.
    Every corner is held inside the box (the build's collision box is the
    box around the vertices, so a hedge stops rounds where it looks to)."""
    def rand(k, i):
        return noise(k, i, seed)

    def held(p):
        return tuple(min(hi[a], max(lo[a], p[a])) for a in range(3))

    def put(centre, u, v):
        # u and v: the card's half edges; corners counter-clockwise from
        # the picture's bottom-left.
        c = centre
        m_corners = [(c[0] - u[0] - v[0], c[1] - u[1] - v[1], c[2] - u[2] - v[2]),
                     (c[0] + u[0] - v[0], c[1] + u[1] - v[1], c[2] + u[2] - v[2]),
                     (c[0] + u[0] + v[0], c[1] + u[1] + v[1], c[2] + u[2] + v[2]),
                     (c[0] - u[0] + v[0], c[1] - u[1] + v[1], c[2] - u[2] + v[2])]
        card(m, [held(p) for p in m_corners], region)

    size3 = [hi[a] - lo[a] for a in range(3)]
    first = len(m.v)
    k = 0
    # The inner layers: upright cards along y at three depths, flat ones at
    # three heights.
    steps_y = max(1, int(round(size3[1] / spacing)))
    for layer in (0.3, 0.7):
        x = lo[0] + size3[0] * layer
        for i in range(steps_y):
            y = lo[1] + size3[1] * (i + 0.5) / steps_y
            for z in (0.3, 0.7):
                k += 1
                put((x + 0.1 * (rand(k, 1) - 0.5), y, lo[2] + size3[2] * z),
                    (0.1 * (rand(k, 2) - 0.5), size3[1] / steps_y * 0.75, 0.0),
                    (0.15 * (rand(k, 3) - 0.5), 0.0, size3[2] * 0.3))
    for layer in (0.35, 0.65, 0.95):
        z = lo[2] + size3[2] * layer
        for i in range(steps_y):
            y = lo[1] + size3[1] * (i + 0.5) / steps_y
            k += 1
            put((lo[0] + size3[0] / 2, y, z + 0.1 * (rand(k, 1) - 0.5)),
                (size3[0] * 0.55, 0.0, 0.1 * (rand(k, 2) - 0.5)),
                (0.0, size3[1] / steps_y * 0.75, 0.1 * (rand(k, 3) - 0.5)))
    # The outside: cards on a jittered grid of each face (but the bottom),
    # each turned about the face's normal and tipped off it.
    faces = [(0, -1), (0, 1), (1, -1), (1, 1), (2, 1)]
    for axis, sign in faces:
        a, b = [q for q in range(3) if q != axis]
        na = max(1, int(round(size3[a] / spacing * 1.6)))
        nb = max(1, int(round(size3[b] / spacing * 1.6)))
        for i in range(na):
            for j in range(nb):
                k += 1
                p = [0.0, 0.0, 0.0]
                p[a] = lo[a] + size3[a] * (i + 0.2 + 0.6 * rand(k, 1)) / na
                p[b] = lo[b] + size3[b] * (j + 0.2 + 0.6 * rand(k, 2)) / nb
                p[axis] = (hi if sign > 0 else lo)[axis] - sign * size * (0.2 + 0.3 * rand(k, 3))
                turn = rand(k, 4) * math.pi
                tip = (rand(k, 5) - 0.5) * 1.4
                r = size * (0.75 + 0.5 * rand(k, 6))
                u, v = [0.0, 0.0, 0.0], [0.0, 0.0, 0.0]
                u[a], u[b] = r * math.cos(turn), r * math.sin(turn)
                v[a], v[b] = -r * math.sin(turn) * math.cos(tip), r * math.cos(turn) * math.cos(tip)
                v[axis] = r * math.sin(tip) * sign
                put(tuple(p), tuple(u), tuple(v))
    # The back faces stand 2 mm behind the front ones: held in as well.
    m.v[first:] = [held(p) for p in m.v[first:]]
    return k


def hedge():
    """The range's hedge: 1.0 deep, 4.0 long and 2.0 high (world x 0..1,
    y -2..2, z 0..2), of leaf cards only."""
    m = Mesh()
    leaf_cards(m, (0.0, -2.0, 0.0), (1.0, 2.0, 2.0), 0.6, 0.32, 17)
    return [("hedge", m)]


# ---- the palm -------------------------------------------------------------------------------

def palm_trunk(m, base, direction, length, lean):
    """A trunk of rings from base along direction, bending by lean (metres
    sideways at the top along y), thinning as it rises."""
    pts = []
    for k in range(7):
        t = k / 6
        off = lean * t * t
        pts.append((base[0] + direction[0] * length * t, base[1] + direction[1] * length * t + off,
                    base[2] + direction[2] * length * t, 0.22 - 0.08 * t))
    for a, b in zip(pts, pts[1:]):
        m.beam(a[:3], b[:3], (a[3], b[3]), "bark", 7)
    return pts[-1][:3]


def palm_crown(m, top, flat=False):
    """Eight drooping fronds of two cards each round the top, and a knot of
    nuts under them; flat: five broken fronds fanned out ahead of a fallen
    trunk's top, lying on the ground (kept few: the shadow from above takes
    a card's whole outline)."""
    count = 5 if flat else 8
    for k in range(count):
        if flat:
            a = -1.2 + 2.4 * k / (count - 1)
            w, reach, bend, rise, droop = 0.35, 2.2, 1.2, 0.5, 0.1
        else:
            a = 2 * math.pi * k / 8 + 0.3
            w, reach, bend, rise, droop = 0.45, 2.9, 1.5, 0.35, -1.3
        c, s = math.cos(a), math.sin(a)
        p0 = top
        p1 = (top[0] + c * bend, top[1] + s * bend, top[2] + rise)
        p2 = (top[0] + c * reach, top[1] + s * reach, top[2] + droop)
        side = (-s * w, c * w, 0.0)
        # The frond bends at p1: a card from the top to the bend, another on.
        for (q0, q1) in ((p0, p1), (p1, p2)):
            card(m, [(q0[0] - side[0], q0[1] - side[1], q0[2]), (q1[0] - side[0], q1[1] - side[1], q1[2]),
                     (q1[0] + side[0], q1[1] + side[1], q1[2]), (q0[0] + side[0], q0[1] + side[1], q0[2])],
                 "frond")
    if not flat:
        for k in range(3):
            a = 2 * math.pi * k / 3
            m.lathe("z", (top[0] + 0.16 * math.cos(a), top[1] + 0.16 * math.sin(a), 0),
                    [(top[2] - 0.35, 0.0), (top[2] - 0.3, 0.09), (top[2] - 0.15, 0.09), (top[2] - 0.1, 0.0)],
                    6, "soil", caps=False)


def palm():
    trunk, crown = Mesh(), Mesh()
    top = palm_trunk(trunk, (0.0, 0.0, 0.0), (0.0, 0.0, 1.0), 5.0, 0.5)
    palm_crown(crown, top)
    return [("trunk", trunk), ("crown", crown)]


def palm_x():
    stump, fallen = Mesh(), Mesh()
    palm_trunk(stump, (0.0, 0.0, 0.0), (0.0, 0.0, 1.0), 0.5, 0.0)
    stump.lathe("z", (0, 0, 0), [(0.5, 0.19), (0.5, 0.0)], 7, "soil", caps=False)
    end = palm_trunk(fallen, (0.6, 0.0, 0.2), (1.0, 0.0, 0.0), 4.6, 0.0)
    palm_crown(fallen, (end[0] + 0.2, end[1], 0.3), flat=True)
    return [("stump", stump), ("fallen", fallen)]


# ---- the warehouse --------------------------------------------------------------------------

def shed():
    m = Mesh()
    X, Y, H = 4.0, 3.0, 4.0
    # Walls of corrugated sheet on a concrete footing, the roller door in
    # the front (+x) wall and a strip of windows down each side.
    m.box((-X, -Y, 0.0), (X, -Y + 0.2, H), "corrugated")
    m.box((-X, Y - 0.2, 0.0), (X, Y, H), "corrugated")
    m.box((-X, -Y + 0.2, 0.0), (-X + 0.2, Y - 0.2, H), "corrugated")
    m.box((X - 0.2, -Y + 0.2, 0.0), (X, -1.6, H), "corrugated")
    m.box((X - 0.2, 1.6, 0.0), (X, Y - 0.2, H), "corrugated")
    m.box((X - 0.2, -1.6, 3.0), (X, 1.6, H), "corrugated")
    m.box((X - 0.25, -1.6, 0.0), (X - 0.15, 1.6, 3.0), "door")
    m.box((X - 0.05, -1.75, 0.0), (X + 0.05, -1.6, 3.1), "steel")
    m.box((X - 0.05, 1.6, 0.0), (X + 0.05, 1.75, 3.1), "steel")
    m.box((X - 0.1, -1.75, 3.0), (X + 0.15, 1.75, 3.3), "steel")    # the door's drum
    for sy in (-Y - 0.02, Y - 0.02):
        for k in range(3):
            x0 = -3.0 + k * 2.4
            m.box((x0, sy, 2.6), (x0 + 1.4, sy + 0.24, 3.4), "glass")
    m.box((-X - 0.1, -Y - 0.1, 0.0), (X + 0.1, Y + 0.1, 0.25), "concrete")
    # A shallow roof of rusty sheet on the walls, overhanging them.
    m.box((-4.2, -3.2, H), (4.2, 3.2, 4.3), "roof")
    m.beam((-X - 0.1, -Y - 0.1, 4.0), (-X - 0.1, -Y - 0.1, 0.2), 0.05, "steel", 5)   # downpipe
    return [("shed", m)]


def shed_x():
    m = Mesh()
    m.box((-4.0, -3.0, 0.0), (4.0, 3.0, 0.3), "concrete")
    heaps = [((-3.8, -2.9, 0.3), (-0.5, 0.5, 1.1), "soil"), ((0.2, -2.6, 0.3), (3.9, -0.2, 0.8), "corrugated"),
             ((-2.0, 0.8, 0.3), (3.0, 2.9, 1.3), "roof")]
    for lo, hi, region in heaps:
        # A heap: its footprint, narrowing to a ridge.
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        cx0, cx1 = x0 + (x1 - x0) * 0.3, x1 - (x1 - x0) * 0.3
        cy = (y0 + y1) / 2
        a, b, c, d = (x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)
        e, f = (cx0, cy, z1), (cx1, cy, z1)
        m.poly([a, b, f, e], region)
        m.poly([b, c, f], region)
        m.poly([c, d, e, f], region)
        m.poly([d, a, e], region)
    # Sheets that fell leaning on the heaps.
    m.poly([(1.0, 1.0, 0.3), (3.6, 1.2, 0.3), (3.2, 2.2, 1.6), (0.8, 2.0, 1.6)], "corrugated")
    m.poly([(-3.5, -1.0, 0.3), (-1.0, -1.4, 0.3), (-1.3, -2.6, 1.2), (-3.6, -2.4, 1.0)], "roof")
    return [("rubble", m)]


# ---- the crane ------------------------------------------------------------------------------

def lattice_box(m, lo, hi, chord):
    """A lattice girder: four chords along its longest side and the braced
    cards between them on each face."""
    size = [hi[i] - lo[i] for i in range(3)]
    axis = max(range(3), key=lambda i: size[i])
    o = [i for i in range(3) if i != axis]

    def corner(along, a, b):
        p = [0.0, 0.0, 0.0]
        p[axis] = along
        p[o[0]] = a
        p[o[1]] = b
        return tuple(p)
    cs = [(lo[o[0]], lo[o[1]]), (hi[o[0]], lo[o[1]]), (hi[o[0]], hi[o[1]]), (lo[o[0]], hi[o[1]])]
    for a, b in cs:
        m.beam(corner(lo[axis], a, b), corner(hi[axis], a, b), chord, "yellow", 4)
    # The lattice cards, one per bay (a bay as long as the girder is wide).
    width = max(size[o[0]], size[o[1]])
    bays = max(1, int(round(size[axis] / width)))
    for k in range(bays):
        s0 = lo[axis] + size[axis] * k / bays
        s1 = lo[axis] + size[axis] * (k + 1) / bays
        for i in range(4):
            (a0, b0), (a1, b1) = cs[i], cs[(i + 1) % 4]
            card(m, [corner(s0, a0, b0), corner(s0, a1, b1), corner(s1, a1, b1), corner(s1, a0, b0)], "lattice")


def scrane():
    m = Mesh()
    m.box((-1.0, -1.0, 0.0), (1.0, 1.0, 0.5), "concrete")
    lattice_box(m, (-0.5, -0.5, 0.5), (0.5, 0.5, 10.5), 0.06)
    # The slewing ring, the cab and its windows.
    m.box((-0.6, -0.6, 10.5), (0.6, 0.6, 10.7), "steel")
    m.box((-1.2, -1.0, 10.7), (1.0, 0.2, 12.0), "yellow")
    m.box((0.98, -0.95, 11.2), (1.02, 0.15, 11.9), "glass")
    m.box((-1.1, -1.02, 11.2), (0.9, -0.98, 11.9), "glass")
    return [("mast", m)]


def scrane2():
    m = Mesh()
    # The jib from the mast forward, the counter-jib back with its weight.
    lattice_box(m, (0.0, -0.4, 0.0), (14.0, 0.4, 0.8), 0.05)
    lattice_box(m, (-3.0, -0.4, 0.0), (0.0, 0.4, 0.6), 0.05)
    m.box((-3.0, -0.8, -0.6), (-1.5, 0.8, 0.6), "concrete")
    m.box((-0.3, -0.3, 0.8), (0.3, 0.3, 2.6), "yellow")                  # the tower head
    m.beam((0.0, 0.0, 2.6), (13.5, 0.0, 0.8), 0.03, "steel", 4)            # ties
    m.beam((0.0, 0.0, 2.6), (-2.8, 0.0, 0.6), 0.03, "steel", 4)
    m.box((9.6, -0.3, -0.2), (10.4, 0.3, 0.0), "yellow")                  # trolley
    m.beam((10.0, 0.0, -0.2), (10.0, 0.0, -3.0), 0.015, "steel", 4)
    m.box((9.85, -0.12, -3.4), (10.15, 0.12, -3.0), "steel")               # hook block
    return [("boom", m)]


# ---- the locomotive -------------------------------------------------------------------------

def loco():
    m = Mesh()
    m.box((-3.2, -1.3, 0.0), (3.2, 1.3, 0.3), "dark")                    # frame
    m.box((-3.0, -1.1, 0.3), (3.0, 1.1, 2.0), "red")                     # hood
    m.box((-3.0, -1.1, 2.0), (-0.8, 1.1, 3.2), "red")                    # cab
    m.box((-2.95, -1.12, 2.2), (-0.85, -1.08, 2.9), "glass")
    m.box((-2.95, 1.08, 2.2), (-0.85, 1.12, 2.9), "glass")
    m.box((-0.82, -0.9, 2.2), (-0.78, 0.9, 2.9), "glass")
    m.box((1.5, -0.3, 2.0), (1.9, 0.3, 2.9), "dark")                     # stack
    for x in (-2.2, -0.8, 0.8, 2.2):
        for y in (-1.15, 1.15):
            m.beam((x, y - 0.08, 0.32), (x, y + 0.08, 0.32), 0.32, "dark", 8)  # wheels
    return [("loco", m)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    ATLAS.write(os.path.join(out, "strskin.png"), write_png, alpha=True)
    write(os.path.join(out, "tower.obj"), "Starter watch tower: four sections of 2.5 from the ground up.", tower(),
          render=True)
    write(os.path.join(out, "reeds.obj"), "Starter reeds: a root and swaying tops.", reeds(), render=True)
    write(os.path.join(out, "hedge.obj"), "Starter range hedge: leaf cards in a block 1.0 deep, 4.0 long, 2.0 high.",
          hedge(), render=True)
    write(os.path.join(out, "palm.obj"), "Palm tree: a trunk of 5.0 and a crown of leaves.", palm(), render=True)
    write(os.path.join(out, "palm_x.obj"), "The fallen palm: a stump and the trunk lying.", palm_x(), render=True)
    write(os.path.join(out, "shed.obj"), "Warehouse of 8 x 6 x 4.3 that collapses.", shed(), render=True)
    write(os.path.join(out, "shed_x.obj"), "The warehouse's rubble.", shed_x(), render=True)
    write(os.path.join(out, "scrane.obj"), "Crane mast of 12.0 with its cab.", scrane(), render=True)
    write(os.path.join(out, "loco.obj"), "A small locomotive of 6.4 x 2.6 x 3.2.", loco(), render=True)
    write(os.path.join(out, "scrane2.obj"), "Crane boom of 17.0, lying on its origin.", scrane2(), render=True)


if __name__ == "__main__":
    main()
