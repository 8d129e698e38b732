#!/usr/bin/env python3
"""Writes the starter models' sources: the two-room house and the helicopter
(and the helicopter again as one node, for the menus) as OBJ with their
materials, the soldier as a skinned glTF 2.0 with its six
clips, and the three texture atlases as PNG. The models name their textures
as TGA, the form the game loads: the build turns each PNG into one.

    python3 data/models/genmodels.py [OUTDIR]      (default: this folder)

Only the standard library is used. The output is deterministic: running the
script again gives the same bytes, and the files it writes are the ones
committed beside it.

Model space is the game's render axes: x to the right, y up, z forward, one
unit a metre. Faces wind counter-clockwise seen from the side they face.
"""
import base64
import json
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# ---- PNG -------------------------------------------------------------------------------------

def write_png(path, width, height, pixel, alpha=False):
    """pixel(x, y) -> (r, g, b), or (r, g, b, a) with alpha; an 8-bit RGB or
    RGBA image, unfiltered rows."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def scope_pictures(out):
    """The marksman rifle's sight layers: the tube's black edge round a clear
    disc, the cross hairs with a gap in the middle, and the range tick that
    slides with the sight's zero. Alpha 255 draws, 0 is clear."""
    clear, black = (0, 0, 0, 0), (0, 0, 0, 255)

    def mask(x, y):
        dx, dy = (x + 0.5) / 128.0 - 1.0, (y + 0.5) / 128.0 - 1.0
        return clear if dx * dx + dy * dy < 0.94 else black

    def cross(x, y):
        on_line = abs(x - 63.5) < 1 or abs(y - 63.5) < 1
        gap = abs(x - 63.5) < 6 and abs(y - 63.5) < 6
        return black if on_line and not gap else clear

    def tick(x, y):
        return black if 6 <= y < 10 else clear

    write_png(os.path.join(out, "scopemsk.png"), 256, 256, mask, alpha=True)
    write_png(os.path.join(out, "scopexhr.png"), 128, 128, cross, alpha=True)
    write_png(os.path.join(out, "scopetik.png"), 32, 16, tick, alpha=True)


def noise(x, y, seed):
    """A repeatable hash in 0..1 for a pixel."""
    n = (x * 374761393 + y * 668265263 + seed * 982451653) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65535.0


def shade(rgb, k):
    return tuple(max(0, min(255, int(c * k))) for c in rgb)


# Atlas regions are quadrants of a 128 x 128 image: (u0, v0, u1, v1) with v
# counted from the top of the image, as the game's texture coordinates are.
QUAD = {"tl": (0.0, 0.0, 0.5, 0.5), "tr": (0.5, 0.0, 1.0, 0.5),
        "bl": (0.0, 0.5, 0.5, 1.0), "br": (0.5, 0.5, 1.0, 1.0),
        # The soldier's bare skin: a plain corner of his face picture (the
        # "tr" quadrant), away from the features the face's mesh moves.
        "skin": (0.5, 0.44, 0.555, 0.5)}


def atlas(path, painters, tile=64):
    """painters: quadrant name -> function(x, y) over a tile x tile square."""
    def pixel(x, y):
        q = ("t" if y < tile else "b") + ("l" if x < tile else "r")
        return painters[q](x % tile, y % tile)
    write_png(path, 2 * tile, 2 * tile, pixel)


def building_texture(path):
    def plaster(x, y):  # pale plaster with courses of stone every 16 pixels
        k = 0.9 + 0.1 * noise(x, y, 1)
        if y % 16 == 0 or (x + (y // 16) * 24) % 32 == 0:
            k *= 0.75
        return shade((200, 190, 165), k)

    def planks(x, y):
        k = 0.85 + 0.15 * noise(x // 4, y, 2)
        if x % 16 == 0:
            k *= 0.6
        return shade((130, 90, 55), k)

    def tiles(x, y):
        k = 0.8 + 0.2 * noise(x, y // 8, 3)
        if y % 8 == 0:
            k *= 0.7
        return shade((150, 60, 45), k)

    def door(x, y):
        k = 0.85 + 0.15 * noise(x // 2, y, 4)
        if x < 3 or x > 60 or y < 3 or y > 60 or y in (31, 32):
            k *= 0.55
        return shade((95, 70, 40), k)

    atlas(path, {"tl": plaster, "tr": planks, "bl": tiles, "br": door})


def heli_texture(path):
    def olive(x, y):
        k = 0.85 + 0.15 * noise(x // 8, y // 8, 5)
        if x % 32 == 0 or y % 32 == 0:
            k *= 0.7  # panel lines
        return shade((85, 95, 55), k)

    def glass(x, y):
        return shade((40, 60, 75), 0.9 + 0.3 * (1.0 - y / 64.0))

    def rotor(x, y):
        return shade((30, 30, 30), 0.9 + 0.1 * noise(x, y, 6))

    def marking(x, y):
        k = 0.9 + 0.1 * noise(x, y, 7)
        d = math.hypot(x - 31.5, y - 31.5)
        return shade((230, 230, 220) if 14 < d < 22 else (85, 95, 55), k)

    atlas(path, {"tl": olive, "tr": glass, "bl": rotor, "br": marking})


def soldier_texture(path):
    """The soldier's atlas, 256 x 256: his uniform, his face picture, his
    boots and his helmet, a quadrant each. The face's quadrant is painted at
    the full size (a close face shows it texel for texel); the others are
    the 64 x 64 tiles they always were, each texel doubled."""
    def camo(x, y):
        v = noise(x // 6, y // 6, 8) + 0.5 * noise(x // 3, y // 3, 9)
        base = (70, 85, 50) if v < 0.7 else (95, 100, 65) if v < 1.05 else (55, 50, 40)
        return shade(base, 0.95 + 0.05 * noise(x, y, 10))

    def boots(x, y):
        return shade((35, 30, 25), 0.9 + 0.1 * noise(x, y, 12))

    def helmet(x, y):
        # A cloth cover over the shell, its weave and a few darker blotches.
        k = 0.85 + 0.15 * noise(x // 2, y // 2, 13)
        if (x + y) % 8 == 0 or (x - y) % 8 == 0:
            k *= 0.85
        base = (75, 85, 50) if noise(x // 8, y // 8, 14) < 0.7 else (60, 66, 42)
        return shade(base, k)

    def doubled(painter):
        return lambda x, y: painter(x // 2, y // 2)

    atlas(path, {"tl": doubled(camo), "tr": face_picture, "bl": doubled(boots), "br": doubled(helmet)}, 128)


SKIN = (212, 142, 96)


def face_picture(x, y):
    """The face over the atlas's top-right quadrant, 128 x 128 (a texel is
    1/256 of u and v). soldier.grm's mesh lies over it and warps it: brows
    at v 0.14, eyes 0.22 (u 0.66 and 0.84), nose 0.25, mouth 0.36, jaw 0.40;
    the pupils are the face's eye quads, wandering over the eyes' whites.
    Seen from the front, the picture's left is the soldier's right. Its
    edges are plain skin, like the corner the rest of his skin takes."""
    px, py = x + 0.5, y + 0.5
    u, v = 0.5 + px / 256.0, py / 256.0

    def ell(cu, cv, ru, rv):
        return ((u - cu) / ru) ** 2 + ((v - cv) / rv) ** 2

    k = 1.0
    tint = None
    # Soft shading the light does not give: the eye sockets, under the
    # brows, the sides of the nose, the folds from the nose to the mouth,
    # under the lower lip and under the chin.
    for cu in (0.66, 0.84):
        d = ell(cu, 0.215, 0.06, 0.035)
        if d < 1.0:
            k *= 0.86 + 0.14 * d
    d = abs(u - 0.75)
    if 0.19 < v < 0.29 and 0.012 < d < 0.03:
        k *= 0.9
    if 0.235 < v < 0.275 and d < 0.008:
        k *= 1.08                                               # the nose's ridge
    fold = abs(d - (0.04 + (v - 0.28) * 0.5))
    if 0.28 < v < 0.36 and fold < 0.005:
        k *= 0.9
    if 0.372 < v < 0.385 and d < 0.04:
        k *= 0.88
    if v > 0.43 and d < 0.16:
        k *= 1.0 - min(0.25, (v - 0.43) * 4)
    # The shaved beard's shadow over the jaw and the upper lip.
    if (v > 0.335 and v < 0.45 and d < 0.11 - (v - 0.335) * 0.3) or (0.30 < v < 0.34 and d < 0.05):
        tint = 0.12 + 0.06 * noise(x, y, 17)
    rgb = shade(SKIN, k * (0.97 + 0.03 * noise(x, y, 11)))
    if tint:
        rgb = tuple(int(c + (b - c) * tint) for c, b in zip(rgb, (95, 90, 95)))
    # The brows: arched strokes of dark hair, thicker at the nose's end.
    for cu, inner in ((0.66, 1), (0.84, -1)):
        t = (u - cu) / 0.05                                     # -1 .. 1 along the brow
        if abs(t) <= 1.0:
            centre = 0.14 - 0.008 * (1 - t * t)
            thick = 0.007 + 0.005 * max(0.0, inner * t) - 0.002 * max(0.0, -inner * t)
            if abs(v - centre) < thick:
                return shade((62, 44, 32), 0.8 + 0.3 * noise(x, y // 3, 19))
    # The eyes: their whites, the lid's dark line over them and a lash
    # line under.
    for cu in (0.66, 0.84):
        d = ell(cu, 0.22, 0.039, 0.022)
        if d <= 1.0:
            if v < 0.22 - 0.022 * 0.55 * math.sqrt(max(0.0, 1 - ((u - cu) / 0.039) ** 2)):
                return (70, 48, 40)
            return shade((232, 228, 220), 1.0 - 0.15 * d)
        if d <= 1.35 and v < 0.22:
            return shade(SKIN, 0.72)                            # the upper lid's crease
    # The nostrils.
    for cu in (0.735, 0.765):
        if ell(cu, 0.283, 0.008, 0.004) <= 1.0:
            return shade(SKIN, 0.5)
    # The mouth: upper and lower lips, the line between them darkest.
    t = (u - 0.75) / 0.1
    if abs(t) <= 1.0:
        line = 0.36 + 0.004 * t * t
        upper = 0.010 * (1 - t ** 4)
        lower = 0.013 * (1 - t ** 4)
        if abs(v - line) < 0.0025:
            return (92, 44, 40)
        if line - upper < v < line:
            return shade((170, 96, 86), 0.92)
        if line < v < line + lower:
            return shade((182, 108, 96), 1.0 + 0.1 * (v - line) / 0.013)
    return rgb


def soldier_face_pictures(out):
    """The face's bump map beside its picture ("soldier.mdt", a TGA the size
    of the picture): over the face's quadrant every texel holds the normal
    of the head's surface where the texel lands on it (the face's surface
    is lit by these, not by its vertices), in model space as 0..255 for
    -1..1; elsewhere the flat front, +z. And its eyes: a dark pupil and the
    round mask it is drawn through."""
    def normal(x, y):
        if x < 128 or y >= 128:
            return (128, 128, 255)
        u, v = (x + 0.5) / 256.0, (y + 0.5) / 256.0
        n = head_normal_at(*face_point(u, v))
        return tuple(max(0, min(255, int(round((c * 0.5 + 0.5) * 255)))) for c in n)
    write_png(os.path.join(out, "soldiermdt.png"), 256, 256, normal)

    def disc(x, y):
        return ((x + 0.5 - 8) ** 2 + (y + 0.5 - 8) ** 2) <= 36.0

    write_png(os.path.join(out, "soldeye.png"), 16, 16,
              lambda x, y: (40, 30, 25, 255) if disc(x, y) else (40, 30, 25, 0), alpha=True)
    write_png(os.path.join(out, "soldeyem.png"), 16, 16,
              lambda x, y: (255, 255, 255, 255) if disc(x, y) else (255, 255, 255, 0), alpha=True)


# ---- meshes ----------------------------------------------------------------------------------

class Mesh:
    """Triangles with per-corner positions and texture coordinates."""

    def __init__(self):
        self.v = []   # (x, y, z)
        self.vt = []  # (u, v), v from the top
        self.f = []   # triangles of (vertex, uv) index pairs, 0-based

    def quad(self, corners, region, uv=((0, 0), (1, 0), (1, 1), (0, 1))):
        """Four corners counter-clockwise seen from the front; uv in 0..1 of the region."""
        u0, v0, u1, v1 = QUAD[region]
        base_v, base_t = len(self.v), len(self.vt)
        # Keep the texture off the region's border so that filtering stays inside.
        pad = 1.0 / 128.0
        for p, (s, t) in zip(corners, uv):
            self.v.append(tuple(p))
            self.vt.append((u0 + pad + (u1 - u0 - 2 * pad) * s, v0 + pad + (v1 - v0 - 2 * pad) * t))
        self.f.append(((base_v, base_t), (base_v + 1, base_t + 1), (base_v + 2, base_t + 2)))
        self.f.append(((base_v, base_t), (base_v + 2, base_t + 2), (base_v + 3, base_t + 3)))

    def box(self, lo, hi, region, skip=()):
        """An axis-aligned box facing out; skip names sides to leave open (-x, +x, -y, +y, -z, +z)."""
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        sides = {
            "-x": [(x0, y0, z1), (x0, y0, z0), (x0, y1, z0), (x0, y1, z1)],
            "+x": [(x1, y0, z0), (x1, y0, z1), (x1, y1, z1), (x1, y1, z0)],
            "-y": [(x0, y0, z1), (x1, y0, z1), (x1, y0, z0), (x0, y0, z0)],
            "+y": [(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)],
            "-z": [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)],
            "+z": [(x1, y0, z1), (x0, y0, z1), (x0, y1, z1), (x1, y1, z1)],
        }
        for name, corners in sides.items():
            if name not in skip:
                # The lists above go clockwise seen from outside; uv (0, 1)
                # is the bottom-left corner of the picture.
                self.quad(corners[::-1], region, ((0, 0), (1, 0), (1, 1), (0, 1)))


def write_obj(path, mtl, texture, objects, writer="genmodels.py", material_of=None, more_mtl=""):
    """objects: list of (name, Mesh); the material "skin" with the texture for
    all of them, unless material_of(name) names another, which more_mtl defines."""
    out = ["# Written by %s; model space: x right, y up, z forward, metres." % writer,
           "mtllib %s" % os.path.basename(mtl)]
    nv = nt = 0
    for name, m in objects:
        out.append("o %s" % name)
        out.append("usemtl %s" % (material_of(name) if material_of else "skin"))
        for p in m.v:
            out.append("v %.4f %.4f %.4f" % p)
        for u, v in m.vt:
            out.append("vt %.5f %.5f" % (u, 1.0 - v))  # OBJ counts v from the bottom
        for tri in m.f:
            out.append("f " + " ".join("%d/%d" % (a + 1 + nv, b + 1 + nt) for a, b in tri))
        nv += len(m.v)
        nt += len(m.vt)
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    with open(mtl, "w", newline="\n") as f:
        f.write("newmtl skin\nKd 1 1 1\nmap_Kd %s\n" % texture + more_mtl)


# ---- the house -------------------------------------------------------------------------------
# Two rooms side by side under one roof: room 1 (x < 0) with the front door,
# room 2 (x > 0) with a window in its front and one in its right wall, a
# doorway between them with a door that swings on a hinge at its left edge.
# Segment 0 is the outside, 1 and 2 the rooms, 3 the door; every opening is a
# portal object "portal_A_B" between room A and room B (0 = outside).

W, D, H = 4.0, 3.0, 3.0      # half width, half depth, wall height
T = 0.2                      # wall thickness
CEIL = 2.8


def wall_faces(mesh, axis, fixed, normal_sign, u_range, v_range, holes, region, flip=False):
    """One face of a wall in the plane axis = fixed, split around rectangular
    holes [(u0, u1, v0, v1)] (u along the wall, v up). axis 'z': u is x; axis 'x': u is z."""
    u_lo, u_hi = u_range
    v_lo, v_hi = v_range
    rects = []
    cursor = u_lo
    for (a, b, c, d) in sorted(holes):
        if a > cursor:
            rects.append((cursor, a, v_lo, v_hi))
        if c > v_lo:
            rects.append((a, b, v_lo, c))
        if d < v_hi:
            rects.append((a, b, d, v_hi))
        cursor = b
    if cursor < u_hi:
        rects.append((cursor, u_hi, v_lo, v_hi))
    for (a, b, c, d) in rects:
        if axis == "z":
            pts = [(a, c, fixed), (b, c, fixed), (b, d, fixed), (a, d, fixed)]
        else:
            pts = [(fixed, c, a), (fixed, c, b), (fixed, d, b), (fixed, d, a)]
        # Counter-clockwise seen from the side the normal points to.
        facing = normal_sign < 0
        if axis == "x":
            facing = not facing
        if flip:
            facing = not facing
        if facing:
            pts = [pts[1], pts[0], pts[3], pts[2]]
        span_u, span_v = (b - a) / 4.0, (d - c) / 3.0
        uv = ((0, 1), (span_u, 1), (span_u, 1 - span_v), (0, 1 - span_v))
        if facing:
            uv = (uv[1], uv[0], uv[3], uv[2])
        mesh.quad(pts, region, tuple((min(s, 1.0), max(t, 0.0)) for s, t in uv))


def reveal(mesh, hole, axis, a_side, b_side, region):
    """The four inner sides of an opening through a wall between planes a_side and b_side."""
    u0, u1, v0, v1 = hole
    if axis == "z":
        lo, hi = (u0, v0, min(a_side, b_side)), (u1, v1, max(a_side, b_side))
    else:
        lo, hi = (min(a_side, b_side), v0, u0), (max(a_side, b_side), v1, u1)
    inner = Mesh()
    inner.box(lo, hi, region, skip=("-z", "+z") if axis == "z" else ("-x", "+x"))
    # The box faces out; an opening's sides face in.
    for tri in inner.f:
        mesh.f.append(tuple((i + len(mesh.v), j + len(mesh.vt)) for i, j in reversed(tri)))
    mesh.v.extend(inner.v)
    mesh.vt.extend(inner.vt)


FRONT_DOOR = (-2.6, -1.6, 0.0, 2.1)      # in the front wall (z = -D), along x
INNER_DOOR = (-1.9, -1.0, 0.0, 2.1)      # in the partition (x = 0), along z
WINDOW_FRONT = (1.2, 2.6, 1.0, 2.0)      # front wall of room 2
WINDOW_SIDE = (-0.8, 0.8, 1.0, 2.0)      # right wall (x = +W), along z


def house():
    outside, room1, room2, door = Mesh(), Mesh(), Mesh(), Mesh()
    # Outer faces: the front wall faces -z (the house's front looks at -z).
    wall_faces(outside, "z", -D, -1, (-W, W), (0, H), [FRONT_DOOR, WINDOW_FRONT], "tl")
    wall_faces(outside, "z", D, +1, (-W, W), (0, H), [], "tl")
    wall_faces(outside, "x", -W, -1, (-D, D), (0, H), [], "tl")
    wall_faces(outside, "x", W, +1, (-D, D), (0, H), [WINDOW_SIDE], "tl")
    outside.quad([(-W, H, -D), (-W, H, D), (W, H, D), (W, H, -D)], "bl",
                 ((0, 1), (0, 0), (1, 0), (1, 1)))  # roof, facing up
    # Room 1: inner faces of its walls, floor and ceiling.
    x_in = -T / 2
    wall_faces(room1, "z", -D + T, +1, (-W + T, x_in), (0, CEIL), [FRONT_DOOR], "tl")
    wall_faces(room1, "z", D - T, -1, (-W + T, x_in), (0, CEIL), [], "tl")
    wall_faces(room1, "x", -W + T, +1, (-D + T, D - T), (0, CEIL), [], "tl")
    wall_faces(room1, "x", x_in, -1, (-D + T, D - T), (0, CEIL), [INNER_DOOR], "tl")
    room1.quad([(-W + T, 0.01, D - T), (x_in, 0.01, D - T), (x_in, 0.01, -D + T), (-W + T, 0.01, -D + T)],
               "tr", ((0, 0), (1, 0), (1, 1), (0, 1)))
    room1.quad([(-W + T, CEIL, -D + T), (x_in, CEIL, -D + T), (x_in, CEIL, D - T), (-W + T, CEIL, D - T)], "tl")
    reveal(room1, FRONT_DOOR, "z", -D, -D + T, "tl")
    # Room 2.
    x_in2 = T / 2
    wall_faces(room2, "z", -D + T, +1, (x_in2, W - T), (0, CEIL), [WINDOW_FRONT], "tl")
    wall_faces(room2, "z", D - T, -1, (x_in2, W - T), (0, CEIL), [], "tl")
    wall_faces(room2, "x", W - T, -1, (-D + T, D - T), (0, CEIL), [WINDOW_SIDE], "tl")
    wall_faces(room2, "x", x_in2, +1, (-D + T, D - T), (0, CEIL), [INNER_DOOR], "tl")
    room2.quad([(x_in2, 0.01, D - T), (W - T, 0.01, D - T), (W - T, 0.01, -D + T), (x_in2, 0.01, -D + T)],
               "tr", ((0, 0), (1, 0), (1, 1), (0, 1)))
    room2.quad([(x_in2, CEIL, -D + T), (W - T, CEIL, -D + T), (W - T, CEIL, D - T), (x_in2, CEIL, D - T)], "tl")
    reveal(room2, WINDOW_FRONT, "z", -D, -D + T, "tl")
    reveal(room2, WINDOW_SIDE, "x", W - T, W, "tl")
    reveal(room2, INNER_DOOR, "x", x_in, x_in2, "tl")
    # The inner door, closed, hinged at its -z edge.
    z0, z1, y0, y1 = INNER_DOOR
    door.box((-0.03, y0 + 0.01, z0 + 0.02), (0.03, y1 - 0.02, z1 - 0.02), "br")

    def portal(hole, axis, at):
        m = Mesh()
        u0, u1, v0, v1 = hole
        if axis == "z":
            m.quad([(u1, v0, at), (u0, v0, at), (u0, v1, at), (u1, v1, at)], "tl")
        else:
            m.quad([(at, v0, u1), (at, v0, u0), (at, v1, u0), (at, v1, u1)], "tl")
        return m

    objects = [("exterior", outside), ("room1", room1), ("room2", room2), ("door", door),
               ("portal_1_0", portal(FRONT_DOOR, "z", -D)),
               ("portal_2_0_front", portal(WINDOW_FRONT, "z", -D)),
               ("portal_2_0_side", portal(WINDOW_SIDE, "x", W)),
               ("portal_1_2", portal(INNER_DOOR, "x", 0.0))]
    return objects + house_collision()


def house_collision():
    """The house's collision volumes, not drawn (modeltool's coll_ meshes):
    solid walls with the doorways open to the roof and the inner one a little
    wider than drawn, so that a body passes the open door (a body's look for what
    it steps onto ahead would take a lintel for a wall to climb) and the
    windows closed, a floor under
    both rooms, the inner door's leaf on the door node with a door trigger
    on either side of it (all three swing with the door), and the two rooms
    as interior regions of code 4, which makes whoever is in them indoors."""
    def box(lo, hi):
        m = Mesh()
        m.box(lo, hi, "tl")
        return m

    fx0, fx1, _, _ = FRONT_DOOR
    iz0, iz1, _, iy1 = INNER_DOOR
    solids = [
        ((-W, 0.0, -D), (fx0, H, -D + T)),          # front wall left of the front door
        ((fx1, 0.0, -D), (W, H, -D + T)),           # ... right of it, over the window
        ((-W, 0.0, D - T), (W, H, D)),              # back wall
        ((-W, 0.0, -D), (-W + T, H, D)),            # left wall
        ((W - T, 0.0, -D), (W, H, D)),              # right wall, over its window
        ((-T / 2, 0.0, -D), (T / 2, H, iz0)),       # partition before the inner doorway
        ((-T / 2, 0.0, iz1 + 0.25), (T / 2, H, D)), # ... after it, a body's width past the open door
        ((-W, 0.0, -D), (W, 0.01, D)),              # the floor
    ]
    out = [("coll_solid_exterior.%d" % i, box(lo, hi)) for i, (lo, hi) in enumerate(solids)]
    # The door leaf as drawn, and a thin trigger on each side of it: a body
    # pressed against the door touches it.
    out.append(("coll_solid_door", box((-0.03, 0.01, iz0 + 0.02), (0.03, iy1 - 0.02, iz1 - 0.02))))
    out.append(("coll_door_door.1", box((-0.18, 0.01, iz0 + 0.02), (-0.03, iy1 - 0.02, iz1 - 0.02))))
    out.append(("coll_door_door.2", box((0.03, 0.01, iz0 + 0.02), (0.18, iy1 - 0.02, iz1 - 0.02))))
    # The regions keep half a unit inside the outer walls' faces: a body
    # counts as in one from as far as its own size away, and indoors it
    # stands on the floor alone, which ends at those faces.
    out.append(("coll_region_4_room1", box((-W + 0.5, 0.0, -D + 0.5), (-T / 2, CEIL, D - 0.5))))
    out.append(("coll_region_4_room2", box((T / 2, 0.0, -D + 0.5), (W - 0.5, CEIL, D - 0.5))))
    return out


# ---- the helicopter --------------------------------------------------------------------------
# A light helicopter facing +z: cabin, glass nose, tail boom and fin, skids,
# a two-blade main rotor on the mast and a tail rotor on the fin's right.

def helicopter(skids=True):
    body, glass, rotor, trotor = Mesh(), Mesh(), Mesh(), Mesh()
    body.box((-0.8, 0.6, -1.2), (0.8, 2.0, 1.2), "tl")          # cabin
    body.box((-0.3, 1.3, -5.2), (0.3, 1.8, -1.2), "tl")         # tail boom
    body.box((-0.05, 1.3, -5.4), (0.05, 2.6, -4.8), "br")       # fin with the marking
    body.box((-0.15, 2.0, -0.15), (0.15, 2.4, 0.15), "bl")      # mast
    for x in (-0.9, 0.9) if skids else ():                      # skids and struts
        skid(body, x)
    glass.box((-0.75, 0.8, 1.2), (0.75, 1.9, 2.2), "tr", skip=("-z",))   # nose
    rotor.box((-4.5, 2.4, -0.12), (4.5, 2.46, 0.12), "bl")      # blades across x ...
    rotor.box((-0.12, 2.4, -4.5), (0.12, 2.46, 4.5), "bl")      # ... and z, hub at (0, 2.43, 0)
    trotor.box((0.08, 1.05, -5.15), (0.12, 2.45, -5.05), "bl")  # tail blades on the fin's right
    trotor.box((0.08, 1.7, -5.8), (0.12, 1.8, -4.4), "bl")      # hub at (0.1, 1.75, -5.1)
    return [("body", body), ("glass", glass), ("rotor", rotor), ("tailrotor", trotor)]


def skid(m, x):
    """A skid at x along the cabin with its two struts up to the cabin's floor."""
    m.box((x - 0.05, 0.0, -1.6), (x + 0.05, 0.1, 1.8), "bl")
    for z in (-0.8, 0.8):
        m.box((x * 0.85 - 0.04, 0.1, z - 0.04), (x * 0.85 + 0.04, 0.6, z + 0.04), "bl")


def turned(m, axis, pivot, degrees):
    """The mesh turned about the axis ("x" or "z") through pivot by degrees
    (counter-clockwise looking down the axis toward its origin)."""
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    out = Mesh()
    out.vt, out.f = list(m.vt), list(m.f)
    px, py, pz = pivot
    for x, y, z in m.v:
        if axis == "z":
            dx, dy = x - px, y - py
            out.v.append((px + dx * c - dy * s, py + dx * s + dy * c, z))
        else:
            dy, dz = y - py, z - pz
            out.v.append((x, py + dy * c - dz * s, pz + dy * s + dz * c))
    return out


def point(at):
    """A tetrahedron of 4 cm round a point: an object that is only a named node."""
    x, y, z = at
    m = Mesh()
    corners = [(x - 0.02, y - 0.02, z), (x + 0.02, y - 0.02, z), (x, y + 0.02, z), (x, y, z + 0.02)]
    base = len(m.v)
    m.v.extend(corners)
    m.vt.append((0.0, 0.0))
    for a, b, c in ((0, 1, 3), (1, 2, 3), (2, 0, 3), (0, 2, 1)):
        m.f.append(((base + a, 0), (base + b, 0), (base + c, 0)))
    return m


# The player's helicopter: the light helicopter with the pilot's place
# "control" at its left door (where a person boards it) and the pilot's
# "eye" in the front of the cabin, its rotor disc, the stub wings, the gear
# and the weapons bay, and the named points the stores hang from and the
# rounds leave: the hardpoints by their load-out names (BAY_L1..BAY_R3 in
# the bay, EFAM_L1..EFAM_R4 under the wings: pylons 1 and 3 on the right
# wing, 2 and 4 on the left, each with a left and a right rail), "gunmuzzle"
# under the nose and "flaredisp" under the tail boom.
# The gear and the bay doors are built as the game draws them at register
# 0 (the gear stowed, the doors open); their turns (starter.txt) lower the
# gear and close the doors as HELO_GEAR and HELO_BAYDOORS go to 1.0.
GEAR_HINGE_Y = 0.6
BAY_HINGE = (0.4, 0.59)
TAIL_GEAR = (1.3, -4.2)     # y and z of the tail wheel's hinge


def halberon():
    gear_l, gear_r, gear_t = Mesh(), Mesh(), Mesh()
    skid(gear_l, -0.9)
    skid(gear_r, 0.9)
    gear_t.box((-0.03, 0.35, TAIL_GEAR[1] - 0.03), (0.03, TAIL_GEAR[0], TAIL_GEAR[1] + 0.03), "bl")
    gear_t.box((-0.05, 0.15, TAIL_GEAR[1] - 0.1), (0.05, 0.35, TAIL_GEAR[1] + 0.1), "bl")
    bay_l, bay_r = Mesh(), Mesh()
    hx, hy = BAY_HINGE
    bay_l.box((-hx, hy - 0.01, -0.9), (0.0, hy + 0.01, 0.9), "tl")
    bay_r.box((0.0, hy - 0.01, -0.9), (hx, hy + 0.01, 0.9), "tl")
    parts = [
        # Stowed: the skids folded in under the belly, the tail wheel back
        # along the boom; open: the doors hanging from their outer edges.
        ("gearleft", turned(gear_l, "z", (-0.765, GEAR_HINGE_Y, 0.0), 90.0)),
        ("gearright", turned(gear_r, "z", (0.765, GEAR_HINGE_Y, 0.0), -90.0)),
        ("geartail", turned(gear_t, "x", (0.0,) + TAIL_GEAR, 90.0)),
        ("bayleft", turned(bay_l, "z", (-hx, hy, 0.0), -90.0)),
        ("bayright", turned(bay_r, "z", (hx, hy, 0.0), 90.0)),
    ]
    # The pilot's place and eye keep their node numbers (4 and 5): the
    # network names a seat by its node.
    seats = [("control", point((-1.0, 1.0, 0.4))), ("eye", point((0.0, 1.6, 0.7)))]
    points = [("gunmuzzle", (0.0, 0.7, 2.4)), ("flaredisp", (0.0, 1.25, -3.0))]
    for i, z in enumerate((0.55, 0.0, -0.55)):
        points += [("BAY_L%d" % (i + 1), (-0.2, 0.57, z)), ("BAY_R%d" % (i + 1), (0.2, 0.57, z))]
    for name, x in (("EFAM_L1", 1.0), ("EFAM_R1", 1.22), ("EFAM_L3", 1.48), ("EFAM_R3", 1.7),
                    ("EFAM_R2", -1.0), ("EFAM_L2", -1.22), ("EFAM_R4", -1.48), ("EFAM_L4", -1.7)):
        points.append((name, (x, 0.98, 0.3)))
    wing_l, wing_r = stub_wing(-1.0), stub_wing(1.0)
    return (helicopter(skids=False) + seats + [("rotordisc", rotor_disc()), ("wingleft", wing_l), ("wingright", wing_r)]
            + parts + [(name, point(at)) for name, at in points])


# The blurred rotor drawn in place of the blades at speed: the ring the
# blade tips sweep (3.7 to 4.5 round the hub) and a small hub disc, seen
# from above and below; the helicopter shows through the middle.
def rotor_disc():
    m = Mesh()
    n, y = 24, 2.43
    for r0, r1 in ((3.7, 4.5), (0.0, 0.5)):
        for i in range(n):
            a0, a1 = 2 * math.pi * i / n, 2 * math.pi * (i + 1) / n
            inner0 = (r0 * math.cos(a0), y, r0 * math.sin(a0))
            inner1 = (r0 * math.cos(a1), y, r0 * math.sin(a1))
            outer0 = (r1 * math.cos(a0), y, r1 * math.sin(a0))
            outer1 = (r1 * math.cos(a1), y, r1 * math.sin(a1))
            m.quad([inner0, inner1, outer1, outer0], "bl")   # from above
            m.quad([inner0, outer0, outer1, inner1], "bl")   # from below
    return m


# A stub wing out of the cabin's side with its two pylons (the stores hang
# from the pylons' rails): it goes, and its stores with it, when the pilot
# throws the stores off.
def stub_wing(side):
    m = Mesh()
    x0, x1 = sorted((side * 0.8, side * 1.9))
    m.box((x0, 1.0, -0.3), (x1, 1.1, 0.4), "tl")
    for px in (1.11, 1.59):
        m.box((side * px - 0.16, 1.0, 0.05), (side * px + 0.16, 1.03, 0.45), "bl")
    return m


# The stores the helicopter's draw hangs on its hardpoints (items 4500,
# 4501 and 4503), each built round its mount point at the origin, nose
# toward +z: "roundK" shows while the store holds K or more rounds.
def store_hellfire():
    rail, missile = Mesh(), Mesh()
    rail.box((-0.03, -0.04, -0.5), (0.03, 0.0, 0.5), "bl")
    missile.box((-0.09, -0.22, -0.8), (0.09, -0.04, 0.75), "tl")
    missile.box((-0.05, -0.18, 0.75), (0.05, -0.08, 0.85), "br")
    return [("rail", rail), ("round1", missile)]


def store_rockets():
    pod = Mesh()
    pod.box((-0.1, -0.24, -0.7), (0.1, -0.03, 0.6), "bl")
    out = [("pod", pod)]
    for k, (x, y) in enumerate(((-0.05, -0.08), (0.05, -0.08), (-0.05, -0.19), (0.05, -0.19))):
        tip = Mesh()
        tip.box((x - 0.035, y - 0.035, 0.6), (x + 0.035, y + 0.035, 0.72), "br")
        out.append(("round%d" % (k + 1), tip))
    return out


def store_stingers():
    rack = Mesh()
    rack.box((-0.1, -0.05, -0.3), (0.1, 0.0, 0.3), "bl")
    out = [("rack", rack)]
    for k, x in enumerate((-0.06, 0.06)):
        m = Mesh()
        m.box((x - 0.04, -0.14, -0.75), (x + 0.04, -0.06, 0.7), "tl")
        m.box((x - 0.025, -0.125, 0.7), (x + 0.025, -0.075, 0.8), "br")
        out.append(("round%d" % (k + 1), m))
    return out


# The AI gunship: the light helicopter with its guns' muzzles under the
# nose ("prim"), rocket pods either side ("sec") and three flare dispensers
# along the tail boom ("flare"), named nodes the AI's shots and salvos leave
# from.
def gunship():
    points = [("prim1", (-0.5, 0.55, 2.0)), ("prim2", (0.5, 0.55, 2.0)),
              ("sec1", (-1.2, 0.9, 0.6)), ("sec2", (1.2, 0.9, 0.6)),
              ("flare1", (-0.35, 1.3, -2.5)), ("flare2", (0.35, 1.3, -2.5)), ("flare3", (0.0, 1.25, -3.5))]
    return helicopter() + [(name, point(at)) for name, at in points]


# ---- the soldier -----------------------------------------------------------------------------
# 19 joints whose numbers carry the roles the person code gives model nodes
# (1 pelvis, 2 chest, 13 neck, 14 head, 15 and 16 the hands that hold things,
# ...). Every joint rests unrotated; the skin binds each box of the body to
# one joint. The soldier faces +z; his right hand is at +x.

JOINTS = [  # name, parent, rest position in model space
    ("BODY", 0, (0.0, 0.0, 0.0)),
    ("PELVIS", 0, (0.0, 1.0, 0.0)),
    ("CHEST", 1, (0.0, 1.3, 0.0)),
    ("RSHOULDER", 2, (0.12, 1.45, 0.0)),
    ("LSHOULDER", 2, (-0.12, 1.45, 0.0)),
    ("RARM", 3, (0.24, 1.45, 0.0)),
    ("LARM", 4, (-0.24, 1.45, 0.0)),
    ("RTHIGH", 1, (0.1, 0.95, 0.0)),
    ("LTHIGH", 1, (-0.1, 0.95, 0.0)),
    ("RFOREARM", 5, (0.24, 1.17, 0.0)),
    ("LFOREARM", 6, (-0.24, 1.17, 0.0)),
    ("RCALF", 7, (0.1, 0.52, 0.0)),
    ("LCALF", 8, (-0.1, 0.52, 0.0)),
    ("NECK", 2, (0.0, 1.5, 0.0)),
    ("HEAD", 13, (0.0, 1.58, 0.0)),
    ("LHAND", 10, (-0.24, 0.92, 0.0)),
    ("RHAND", 9, (0.24, 0.92, 0.0)),
    ("RFOOT", 11, (0.1, 0.09, 0.0)),
    ("LFOOT", 12, (-0.1, 0.09, 0.0)),
]
J = {name: i for i, (name, _, _) in enumerate(JOINTS)}

BODY = [  # joint, box low, box high, atlas region
    ("PELVIS", (-0.17, 0.88, -0.11), (0.17, 1.08, 0.11), "tl"),
    ("CHEST", (-0.19, 1.08, -0.12), (0.19, 1.46, 0.12), "tl"),
    ("RSHOULDER", (0.10, 1.36, -0.08), (0.20, 1.48, 0.08), "tl"),
    ("LSHOULDER", (-0.20, 1.36, -0.08), (-0.10, 1.48, 0.08), "tl"),
    ("RARM", (0.19, 1.16, -0.06), (0.29, 1.47, 0.06), "tl"),
    ("LARM", (-0.29, 1.16, -0.06), (-0.19, 1.47, 0.06), "tl"),
    ("RFOREARM", (0.195, 0.93, -0.05), (0.285, 1.18, 0.05), "tl"),
    ("LFOREARM", (-0.285, 0.93, -0.05), (-0.195, 1.18, 0.05), "tl"),
    ("RHAND", (0.20, 0.83, -0.045), (0.28, 0.94, 0.045), "skin"),
    ("LHAND", (-0.28, 0.83, -0.045), (-0.20, 0.94, 0.045), "skin"),
    ("RTHIGH", (0.02, 0.52, -0.08), (0.18, 0.96, 0.08), "tl"),
    ("LTHIGH", (-0.18, 0.52, -0.08), (-0.02, 0.96, 0.08), "tl"),
    ("RCALF", (0.035, 0.1, -0.065), (0.165, 0.53, 0.065), "tl"),
    ("LCALF", (-0.165, 0.1, -0.065), (-0.035, 0.53, 0.065), "tl"),
    ("RFOOT", (0.03, 0.0, -0.08), (0.17, 0.11, 0.2), "bl"),
    ("LFOOT", (-0.17, 0.0, -0.08), (-0.03, 0.11, 0.2), "bl"),
]

# ---- the head ----
# The head is a surface of rings round the y axis, from under the jaw to the
# crown, with the nose raised off its front; the helmet is a shell over it.
# A ring at height y is a superellipse of half-width a, reaching bf forward
# and bb back: x = a s|sin t|^(2/p), z = b s|cos t|^(2/p), t the angle from
# +z towards +x; the front is flatter (p 2.6) than the back (p 2).
HEAD_RINGS = [  # y, a, bf, bb
    (1.556, 0.000, 0.000, 0.000),
    (1.560, 0.040, 0.060, 0.045),
    (1.575, 0.048, 0.093, 0.055),
    (1.595, 0.058, 0.100, 0.068),
    (1.615, 0.064, 0.104, 0.080),
    (1.640, 0.069, 0.106, 0.088),
    (1.662, 0.073, 0.104, 0.094),
    (1.685, 0.075, 0.099, 0.098),
    (1.712, 0.076, 0.102, 0.100),
    (1.740, 0.074, 0.096, 0.099),
    (1.770, 0.066, 0.082, 0.090),
    (1.790, 0.045, 0.055, 0.062),
    (1.800, 0.000, 0.000, 0.000),
]
# The face picture over the front: u across (the picture's left at the
# soldier's right), v down; the eyes (v 0.22) at y 1.675, the mouth (v
# 0.36) at 1.61.
FACE_U, FACE_V, EYE_Y = 2.8, 2.15, 1.675
# The face's surface: the front of the head between these angles, under
# the helmet's brim.
FACE_T, FACE_TOP = 62.0, 1.770


def face_point(u, v):
    return (0.75 - u) / FACE_U, EYE_Y - (v - 0.22) / FACE_V


def face_uv(x, y):
    return 0.75 - x * FACE_U, 0.22 + (EYE_Y - y) * FACE_V


def ring_at(y):
    """(a, bf, bb) at height y, straight between the rings."""
    for (y0, *r0), (y1, *r1) in zip(HEAD_RINGS, HEAD_RINGS[1:]):
        if y0 <= y <= y1:
            f = (y - y0) / (y1 - y0)
            return tuple(p + (q - p) * f for p, q in zip(r0, r1))
    return (0.0, 0.0, 0.0)


def nose(x, y):
    """How far the nose stands off the face at (x, y): a ridge from the
    bridge (1.70) to the tip (1.652) that ends at its base (1.642), widest at
    the nostrils."""
    if not 1.640 < y < 1.705:
        return 0.0
    if y >= 1.652:
        f = (1.705 - y) / 0.053                 # 0 at the bridge, 1 at the tip
        height, half = 0.004 + 0.020 * f ** 1.3, 0.008 + 0.009 * f
    else:
        f = (y - 1.640) / 0.012                 # 0 at the base, 1 at the tip
        height, half = 0.024 * math.sqrt(f), 0.017
    w = abs(x) / half
    return height * max(0.0, 1.0 - w * w) ** 1.5 if w < 1.0 else 0.0


def head_point(t, y):
    """The surface at angle t (degrees from +z towards +x) and height y."""
    a, bf, bb = ring_at(y)
    st, ct = math.sin(math.radians(t)), math.cos(math.radians(t))
    p = 2.6 if ct >= 0 else 2.0
    x = a * math.copysign(abs(st) ** (2.0 / p), st)
    z = (bf if ct >= 0 else bb) * math.copysign(abs(ct) ** (2.0 / p), ct)
    if ct > 0:
        z += nose(x, y)
    return (x, y, z)


def head_normal(t, y):
    """The outward normal at (t, y), from the surface's slopes."""
    dt, dy = 0.25, 0.0015
    p0, p1 = head_point(t - dt, y), head_point(t + dt, y)
    q0, q1 = head_point(t, y - dy), head_point(t, y + dy)
    e1 = [p1[k] - p0[k] for k in range(3)]   # round the ring, towards +x at the front
    e2 = [q1[k] - q0[k] for k in range(3)]   # up
    n = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
    ln = math.sqrt(sum(c * c for c in n)) or 1.0
    return tuple(c / ln for c in n)


def angle_of(x, y):
    """The front angle whose point lies at x on the ring at y."""
    lo, hi = -89.9, 89.9
    for _ in range(40):
        mid = (lo + hi) / 2
        if head_point(mid, y)[0] < x:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def head_normal_at(x, y):
    """The normal of the head's front seen at (x, y): +z off its edge."""
    a = ring_at(y)[0]
    if a <= 0 or abs(x) >= a * 0.999 or not HEAD_RINGS[0][0] < y < HEAD_RINGS[-1][0]:
        return (0.0, 0.0, 1.0)
    return head_normal(angle_of(x, y), y)


# Angles round the head (degrees from the front towards +x): close at the
# front for the nose, the face's edge at FACE_T.
HEAD_T = [0, 2.5, 5, 8, 11, 15, 20, 26, 33, 41, 50, FACE_T, 76, 90, 105, 120, 135, 150, 165, 180]
HEAD_T = [-t for t in reversed(HEAD_T[1:])] + HEAD_T[:-1] + [180]
HEAD_Y = sorted(set([r[0] for r in HEAD_RINGS] + [1.645, 1.652, 1.658, 1.668, 1.678, 1.695, 1.703, 1.725, 1.755]))


class SmoothMesh:
    """Triangles with a position, a normal and texture coordinates at each
    corner (the skinned parts' own normals)."""

    def __init__(self):
        self.tris = []   # ((p, n, uv), (p, n, uv), (p, n, uv))

    def quad(self, a, b, c, d):
        """Corners as (p, n, uv), going up its first side and round towards
        the second: a right-handed turn from outside, which the build takes
        the other way round (they are stored reversed)."""
        self.tris.append((a, d, c))
        self.tris.append((a, c, b))


def skin_uv(t, y):
    u0, v0, u1, v1 = QUAD["skin"]
    return (u0 + (u1 - u0) * (0.2 + 0.6 * (t + 180) / 360.0), v0 + (v1 - v0) * (0.2 + 0.6 * (1.8 - y) / 0.3))


def head_meshes():
    """The head's skin (the sides, the back, the ears and the neck: the
    uniform's material, his skin's corner of the picture) and the face (the
    front under the brim, with the face picture)."""
    skin, face = SmoothMesh(), SmoothMesh()
    for y0, y1 in zip(HEAD_Y, HEAD_Y[1:]):
        for t0, t1 in zip(HEAD_T, HEAD_T[1:]):
            in_face = -FACE_T <= t0 and t1 <= FACE_T and y1 <= FACE_TOP and y0 >= 1.560

            def corner(t, y):
                p = head_point(t, y)
                uv = face_uv(p[0], p[1]) if in_face else skin_uv(t, y)
                return (p, head_normal(t, y), uv)
            # Going up then round towards +x: counter-clockwise seen from
            # outside in render axes' winding.
            (face if in_face else skin).quad(corner(t0, y0), corner(t0, y1), corner(t1, y1), corner(t1, y0))
    # The ears: flat shells either side at the eyes' height, tipped back.
    for side in (-1, 1):
        ear = Mesh()
        x0, x1 = sorted((side * 0.071, side * 0.083))
        ear.box((x0, 1.640, -0.022), (x1, 1.700, 0.014), "skin")
        add_flat(skin, ear)
    # The neck: a round column from inside the collar up into the head.
    n = 12
    for k in range(n):
        a0, a1 = 2 * math.pi * k / n, 2 * math.pi * (k + 1) / n
        ring = []
        for a in (a0, a1):
            nx, nz = math.sin(a), math.cos(a)
            for y, r in ((1.44, 0.056), (1.60, 0.050)):
                ring.append(((r * nx, y, r * nz - 0.01), (nx, 0.0, nz), skin_uv(math.degrees(a) - 180, 1.6)))
        skin.quad(ring[0], ring[1], ring[3], ring[2])
    return skin, face


def add_flat(smooth, m):
    """A Mesh's triangles into a SmoothMesh with their faces' normals."""
    for tri in m.f:
        a, b, c = (m.v[i] for i, _ in tri)
        e1 = [b[k] - a[k] for k in range(3)]
        e2 = [c[k] - a[k] for k in range(3)]
        nn = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
        ln = math.sqrt(sum(x * x for x in nn)) or 1.0
        nn = tuple(x / ln for x in nn)
        smooth.tris.append(tuple((m.v[vi], nn, m.vt[ti]) for vi, ti in tri))


def helmet_mesh():
    """The helmet: a shell from its brim (low at the back, over the brows
    at the front) to its crown at 1.86, a rolled rim round the brim, and
    its lining seen from under the brim."""
    m = SmoothMesh()
    cy, ry, rx, rz, cz = 1.715, 0.145, 0.105, 0.125, -0.008
    u0, v0, u1, v1 = QUAD["br"]

    def edge(t):
        return 1.712 + 0.040 * math.cos(math.radians(t))

    def at(t, f, grow=0.0, drop=0.0):
        """The shell at angle t, f of the way from the brim (0) to the crown."""
        e = edge(t)
        y = e + (cy + ry - e) * f
        k = math.sqrt(max(0.0, 1.0 - ((y - cy) / ry) ** 2))
        st, ct = math.sin(math.radians(t)), math.cos(math.radians(t))
        p = ((rx * k + grow) * st, y - drop, (rz * k + grow) * ct + cz)
        nn = (st * k / rx, (y - cy) / (ry * ry), ct * k / rz)
        ln = math.sqrt(sum(c * c for c in nn)) or 1.0
        uv = (u0 + (u1 - u0) * (0.05 + 0.9 * (t % 360) / 360.0), v0 + (v1 - v0) * (0.05 + 0.9 * (1 - f)))
        return (p, tuple(c / ln for c in nn), uv)
    ts = list(range(0, 361, 15))
    fs = [0.0, 0.12, 0.28, 0.45, 0.62, 0.78, 0.9, 1.0]
    for t0, t1 in zip(ts, ts[1:]):
        for f0, f1 in zip(fs, fs[1:]):
            m.quad(at(t0, f0), at(t0, f1), at(t1, f1), at(t1, f0))
        # The rim: out and down from the brim, then back in underneath.
        m.quad(at(t0, 0.0, 0.008, 0.004), at(t0, 0.0), at(t1, 0.0), at(t1, 0.0, 0.008, 0.004))
        m.quad(at(t0, 0.0, -0.004, 0.006), at(t0, 0.0, 0.008, 0.004), at(t1, 0.0, 0.008, 0.004),
               at(t1, 0.0, -0.004, 0.006))
    return m


def quat_axis(axis, degrees):
    h = math.radians(degrees) / 2.0
    s = math.sin(h)
    q = [0.0, 0.0, 0.0, math.cos(h)]
    q["xyz".index(axis)] = s
    return q


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return [aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz]


def rot(*turns):
    """Turns applied in order: rot(('x', 30), ('z', 10))."""
    q = [0.0, 0.0, 0.0, 1.0]
    for axis, deg in turns:
        q = quat_mul(quat_axis(axis, deg), q)
    return q


# Clips, in the order of their --anim numbers in starter.txt: name, length
# in seconds, {joint: [(time, local rotation)]}, and
# pelvis translations [(time, offset from rest)]. Turning about +x swings a
# hanging limb backwards and tips the chest forwards.
def clips():
    sway = lambda deg: [(0.0, rot(("x", 0))), (1.0, rot(("x", deg))), (2.0, rot(("x", 0)))]
    idle = {"CHEST": sway(3), "HEAD": [(0.0, rot(("y", -4))), (1.0, rot(("y", 4))), (2.0, rot(("y", -4)))],
            "RARM": [(0.0, rot(("x", -10)))], "RFOREARM": [(0.0, rot(("x", -40)))],
            "LARM": [(0.0, rot(("x", -10)))], "LFOREARM": [(0.0, rot(("x", -30)))]}

    def gait(period, thigh, calf, arm, forearm, lean):
        h = period / 2.0
        t = [0.0, h / 2, h, h + h / 2, period]
        return {
            "RTHIGH": [(t[0], rot(("x", -thigh))), (t[2], rot(("x", thigh))), (t[4], rot(("x", -thigh)))],
            "LTHIGH": [(t[0], rot(("x", thigh))), (t[2], rot(("x", -thigh))), (t[4], rot(("x", thigh)))],
            "RCALF": [(t[0], rot(("x", 5))), (t[1], rot(("x", calf))), (t[2], rot(("x", 5))), (t[4], rot(("x", 5)))],
            "LCALF": [(t[0], rot(("x", 5))), (t[2], rot(("x", 5))), (t[3], rot(("x", calf))), (t[4], rot(("x", 5)))],
            "RARM": [(t[0], rot(("x", arm))), (t[2], rot(("x", -arm))), (t[4], rot(("x", arm)))],
            "LARM": [(t[0], rot(("x", -arm))), (t[2], rot(("x", arm))), (t[4], rot(("x", -arm)))],
            "RFOREARM": [(0.0, rot(("x", -forearm)))],
            "LFOREARM": [(0.0, rot(("x", -forearm)))],
            "CHEST": [(0.0, rot(("x", lean)))],
        }

    walk = gait(1.0, 25, 35, 20, 15, 3)
    run = gait(0.6, 45, 80, 40, 70, 12)
    crouch = {"RTHIGH": [(0.0, rot()), (0.5, rot(("x", -53)))], "LTHIGH": [(0.0, rot()), (0.5, rot(("x", -53)))],
              "RCALF": [(0.0, rot()), (0.5, rot(("x", 106)))], "LCALF": [(0.0, rot()), (0.5, rot(("x", 106)))],
              "RFOOT": [(0.0, rot()), (0.5, rot(("x", -53)))], "LFOOT": [(0.0, rot()), (0.5, rot(("x", -53)))],
              "CHEST": [(0.0, rot()), (0.5, rot(("x", 20)))],
              "RARM": [(0.0, rot()), (0.5, rot(("x", -40)))], "LARM": [(0.0, rot()), (0.5, rot(("x", -40)))],
              "RFOREARM": [(0.0, rot()), (0.5, rot(("x", -50)))],
              "LFOREARM": [(0.0, rot()), (0.5, rot(("x", -50)))]}
    crouch_pelvis = [(0.0, (0.0, 0.0, 0.0)), (0.5, (0.0, -0.35, 0.0))]
    aim = {"RARM": rot(("x", -80), ("y", -10)), "RFOREARM": rot(("x", -10)), "LARM": rot(("x", -80), ("y", 25)),
           "LFOREARM": rot(("x", -15)), "HEAD": rot(("x", 5))}
    fire = {k: [(0.0, q), (0.5, q)] for k, q in aim.items()}
    fire["CHEST"] = [(0.0, rot()), (0.08, rot(("x", -6))), (0.3, rot()), (0.5, rot())]
    die = {"PELVIS": [(0.0, rot()), (0.4, rot(("x", -30))), (1.0, rot(("x", -88))), (1.2, rot(("x", -90)))],
           "RARM": [(0.0, rot()), (1.0, rot(("z", 70)))], "LARM": [(0.0, rot()), (1.0, rot(("z", -70)))],
           "HEAD": [(0.0, rot()), (1.2, rot(("y", 30)))],
           "RCALF": [(0.0, rot()), (0.5, rot(("x", 40))), (1.2, rot())],
           "LCALF": [(0.0, rot()), (0.5, rot(("x", 30))), (1.2, rot())]}
    die_pelvis = [(0.0, (0.0, 0.0, 0.0)), (0.5, (0.0, -0.3, -0.15)), (1.0, (0.0, -0.84, -0.4)),
                  (1.2, (0.0, -0.86, -0.4))]
    # Walking crouched: the crouch's bent legs swinging a walk's step about
    # their bend, the body held low.
    h = 0.5
    t = [0.0, h / 2, h, h + h / 2, 1.0]
    crouch_walk = {
        "RTHIGH": [(t[0], rot(("x", -68))), (t[2], rot(("x", -38))), (t[4], rot(("x", -68)))],
        "LTHIGH": [(t[0], rot(("x", -38))), (t[2], rot(("x", -68))), (t[4], rot(("x", -38)))],
        "RCALF": [(t[0], rot(("x", 100))), (t[1], rot(("x", 120))), (t[2], rot(("x", 100))), (t[4], rot(("x", 100)))],
        "LCALF": [(t[0], rot(("x", 100))), (t[2], rot(("x", 100))), (t[3], rot(("x", 120))), (t[4], rot(("x", 100)))],
        "RFOOT": [(0.0, rot(("x", -45)))], "LFOOT": [(0.0, rot(("x", -45)))],
        "CHEST": [(0.0, rot(("x", 20)))],
        "RARM": [(0.0, rot(("x", -40)))], "LARM": [(0.0, rot(("x", -40)))],
        "RFOREARM": [(0.0, rot(("x", -50)))], "LFOREARM": [(0.0, rot(("x", -50)))],
    }
    crouch_walk_pelvis = [(0.0, (0.0, -0.35, 0.0)), (1.0, (0.0, -0.35, 0.0))]
    # The take-off of a jump: a quarter of a second, so that the jump's loop
    # follows while the body is still rising.
    jump = {"RTHIGH": [(0.0, rot()), (0.25, rot(("x", -30)))], "LTHIGH": [(0.0, rot()), (0.25, rot(("x", -10)))],
            "RCALF": [(0.0, rot()), (0.25, rot(("x", 40)))], "LCALF": [(0.0, rot()), (0.25, rot(("x", 20)))],
            "RARM": [(0.0, rot()), (0.25, rot(("x", -30)))], "LARM": [(0.0, rot()), (0.25, rot(("x", -30)))]}
    return [("idle", 2.0, idle, None), ("walk", 1.0, walk, None), ("run", 0.6, run, None),
            ("crouch", 1.0, crouch, crouch_pelvis), ("fire", 0.5, fire, None), ("die", 1.2, die, die_pelvis),
            ("crouchwalk", 1.0, crouch_walk, crouch_walk_pelvis), ("jump", 0.25, jump, None)]


class Buffer:
    def __init__(self):
        self.data = bytearray()
        self.views = []
        self.accessors = []

    def add(self, fmt, rows, kind, component, minmax=False, target=None):
        while len(self.data) % 4:
            self.data.append(0)
        start = len(self.data)
        for row in rows:
            self.data.extend(struct.pack("<" + fmt, *row))
        view = {"buffer": 0, "byteOffset": start, "byteLength": len(self.data) - start}
        if target:
            view["target"] = target
        self.views.append(view)
        acc = {"bufferView": len(self.views) - 1, "componentType": component, "count": len(rows), "type": kind}
        if minmax:
            acc["min"] = [min(r[i] for r in rows) for i in range(len(rows[0]))]
            acc["max"] = [max(r[i] for r in rows) for i in range(len(rows[0]))]
        self.accessors.append(acc)
        return len(self.accessors) - 1


def soldier(path, texture):
    skin, face = head_meshes()
    body = SmoothMesh()
    for name, lo, hi, region in BODY:
        m = Mesh()
        m.box(lo, hi, region)
        add_flat(body, m)
    body_parts = [(name, 12 * k) for k, (name, _, _, _) in enumerate(BODY)]   # a box is 12 triangles
    # Each triangle's joint: the body's boxes by their own, the head's
    # surfaces, the ears and the helmet the head's, the neck the neck's.
    tris = [(t, joint_of_box(body_parts, i)) for i, t in enumerate(body.tris)]
    tris += [(t, "NECK" if max(c[0][1] for c in t) <= 1.6 and min(c[0][1] for c in t) < 1.5 else "HEAD")
             for t in skin.tris]
    tris += [(t, "HEAD") for t in helmet_mesh().tris]
    prims = [skin_primitive(tris), skin_primitive([(t, "HEAD") for t in face.tris])]
    write_soldier(path, texture, prims)


def joint_of_box(parts, i):
    name = parts[0][0]
    for n, first in parts:
        if i >= first:
            name = n
    return name


def skin_primitive(tris):
    """Triangles each bound to one joint: (positions, normals, uvs, joints,
    weights, indices)."""
    pos, nrm, uvs, joints, weights, idx = [], [], [], [], [], []
    for tri, name in tris:
        for p, n, uv in tri:
            idx.append(len(pos))
            pos.append(tuple(round(x, 5) for x in p))
            nrm.append(tuple(round(x, 5) for x in n))
            uvs.append(tuple(round(x, 5) for x in uv))
            joints.append((J[name], 0, 0, 0))
            weights.append((1.0, 0.0, 0.0, 0.0))
    return pos, nrm, uvs, joints, weights, idx


def write_soldier(path, texture, prims):
    buf = Buffer()
    primitives = []
    for material, (pos, nrm, uvs, joints, weights, idx) in enumerate(prims):
        a_pos = buf.add("3f", pos, "VEC3", 5126, minmax=True, target=34962)
        a_nrm = buf.add("3f", nrm, "VEC3", 5126, target=34962)
        a_uv = buf.add("2f", uvs, "VEC2", 5126, target=34962)
        a_joint = buf.add("4B", joints, "VEC4", 5121, target=34962)
        a_weight = buf.add("4f", weights, "VEC4", 5126, target=34962)
        a_idx = buf.add("H", [(i,) for i in idx], "SCALAR", 5123, target=34963)
        primitives.append({"attributes": {"POSITION": a_pos, "NORMAL": a_nrm, "TEXCOORD_0": a_uv,
                                          "JOINTS_0": a_joint, "WEIGHTS_0": a_weight},
                           "indices": a_idx, "material": material})
    ibm = []
    for _, _, p in JOINTS:  # column-major inverse binds: translations by minus the rest positions
        ibm.append((1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p[0], -p[1], -p[2], 1))
    a_ibm = buf.add("16f", ibm, "MAT4", 5126)

    nodes = []
    for i, (name, parent, p) in enumerate(JOINTS):
        local = p if i == 0 else tuple(round(p[k] - JOINTS[parent][2][k], 5) for k in range(3))
        node = {"name": name, "translation": list(local)}
        kids = [j for j, (_, par, _) in enumerate(JOINTS) if par == i and j != i]
        if kids:
            node["children"] = kids
        nodes.append(node)
    nodes.append({"name": "soldier", "mesh": 0, "skin": 0})

    animations = []
    for name, length, tracks, pelvis in clips():
        channels, samplers = [], []
        # Every joint gets a rotation channel, so that every clip drives the
        # whole skeleton in the skin's joint order.
        for j, (jname, _, _) in enumerate(JOINTS):
            keys = tracks.get(jname, [(0.0, rot())])
            if keys[-1][0] < length:
                keys = keys + [(length, keys[-1][1])]
            if keys[0][0] > 0.0:
                keys = [(0.0, keys[0][1])] + keys
            t = buf.add("f", [(round(k[0], 5),) for k in keys], "SCALAR", 5126, minmax=True)
            q = buf.add("4f", [tuple(round(x, 6) for x in k[1]) for k in keys], "VEC4", 5126)
            samplers.append({"input": t, "output": q, "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": j, "path": "rotation"}})
        if pelvis:
            rest = JOINTS[J["PELVIS"]][2]
            parent = JOINTS[JOINTS[J["PELVIS"]][1]][2]
            t = buf.add("f", [(k[0],) for k in pelvis], "SCALAR", 5126, minmax=True)
            v = buf.add("3f", [tuple(round(rest[i] - parent[i] + k[1][i], 5) for i in range(3)) for k in pelvis],
                        "VEC3", 5126)
            samplers.append({"input": t, "output": v, "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": J["PELVIS"], "path": "translation"}})
        animations.append({"name": name, "channels": channels, "samplers": samplers})

    gltf = {
        "asset": {"version": "2.0", "generator": "genmodels.py"},
        "scene": 0,
        "scenes": [{"nodes": [0, len(JOINTS)]}],
        "nodes": nodes,
        "skins": [{"joints": list(range(len(JOINTS))), "inverseBindMatrices": a_ibm, "skeleton": 0}],
        "meshes": [{"name": "soldier", "primitives": primitives}],
        "materials": [{"name": name, "pbrMetallicRoughness": {"baseColorTexture": {"index": 0},
                                                             "metallicFactor": 0.0}}
                      for name in ("uniform", "face")],
        "textures": [{"source": 0}],
        "images": [{"uri": texture}],
        "animations": animations,
        "buffers": [{"byteLength": len(buf.data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(buf.data)).decode()}],
        "bufferViews": buf.views,
        "accessors": buf.accessors,
    }
    with open(path, "w", newline="\n") as f:
        json.dump(gltf, f, indent=1, sort_keys=True)
        f.write("\n")


def merged(objects):
    """One mesh of all the objects' triangles."""
    out = Mesh()
    for _, m in objects:
        nv, nt = len(out.v), len(out.vt)
        out.v.extend(m.v)
        out.vt.extend(m.vt)
        out.f.extend(tuple((a + nv, b + nt) for a, b in tri) for tri in m.f)
    return out


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    building_texture(os.path.join(out, "house.png"))
    heli_texture(os.path.join(out, "heli.png"))
    soldier_texture(os.path.join(out, "soldier.png"))
    soldier_face_pictures(out)
    write_obj(os.path.join(out, "house.obj"), os.path.join(out, "house.mtl"), "house.tga", house())
    write_obj(os.path.join(out, "heli.obj"), os.path.join(out, "heli.mtl"), "heli.tga", helicopter())
    # The menus' turning helicopter: the whole machine one node, which the
    # menu item's ramp turns on its register.
    write_obj(os.path.join(out, "mnuheli.obj"), os.path.join(out, "mnuheli.mtl"), "heli.tga",
              [("heli", merged(helicopter()))])
    write_obj(os.path.join(out, "halb.obj"), os.path.join(out, "halb.mtl"), "heli.tga", halberon())
    # aheli.obj, the gunship() below with its rotor disc, is written by genhelos.py.
    for name, parts in (("hhellf", store_hellfire()), ("hrocket", store_rockets()), ("hsting", store_stingers())):
        write_obj(os.path.join(out, name + ".obj"), os.path.join(out, name + ".mtl"), "heli.tga", parts)
    # halbcock.obj, its cockpit as the pilot sees it, is written by gencockpit.py.
    soldier(os.path.join(out, "soldier.gltf"), "soldier.tga")
    scope_pictures(out)


if __name__ == "__main__":
    main()
