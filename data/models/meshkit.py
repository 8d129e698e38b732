"""The mesh kit of the model generators: convex polygons, boxes, extruded
outlines, solids of revolution and round bars, each face mapped onto a
region of its model's texture atlas, written as OBJ with one material.

Shapes are laid out with x forward, y left and z up, one unit a metre, faces
counter-clockwise seen from outside. Only the standard library is used.
"""
import math
import os
import sys


# ---- meshes ---------------------------------------------------------------------------------

def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def unit(a):
    k = math.sqrt(dot(a, a)) or 1.0
    return (a[0] / k, a[1] / k, a[2] / k)


def face_normal(pts):
    """The (unnormalised) normal of a flat polygon, counter-clockwise."""
    n = (0.0, 0.0, 0.0)
    for i in range(1, len(pts) - 1):
        c = cross(sub(pts[i], pts[0]), sub(pts[i + 1], pts[0]))
        n = (n[0] + c[0], n[1] + c[1], n[2] + c[2])
    return n


class Atlas:
    """A square texture of square cells, one painter a cell, row by row;
    cells past the painters are black."""

    def __init__(self, cells, size=256, cell=64):
        self.cells, self.size, self.cell = cells, size, cell
        self.per_row = size // cell
        self.index = {name: i for i, (name, _) in enumerate(cells)}

    def write(self, path, write_png, alpha=False):
        def pixel(x, y):
            i = (y // self.cell) * self.per_row + x // self.cell
            if i >= len(self.cells):
                return (0, 0, 0, 0) if alpha else (0, 0, 0)
            return self.cells[i][1](x % self.cell, y % self.cell)
        write_png(path, self.size, self.size, pixel, alpha=alpha)

    def uv(self, name, rows=(0.0, 1.0)):
        """(u0, v0, u1, v1) of a cell, v from the top, kept a texel inside;
        rows picks a band of it (fractions from the top)."""
        i = self.index[name]
        x0, y0 = (i % self.per_row) * self.cell, (i // self.per_row) * self.cell
        y1 = y0 + self.cell * rows[1]
        y0 = y0 + self.cell * rows[0]
        return ((x0 + 1) / self.size, (y0 + 1) / self.size, (x0 + self.cell - 1) / self.size, (y1 - 1) / self.size)


class Mesh:
    """Polygons with per-corner texture coordinates; each polygon is mapped
    onto its region by projecting it on the plane its normal faces most."""

    def __init__(self, regions):
        self.regions = regions  # name -> (u0, v0, u1, v1), v from the top
        self.v, self.vt, self.f = [], [], []
        self.vn = []        # a normal a corner: the face's own unless given
        self.lit = False    # some face carries a normal of its own

    def poly(self, pts, region, normal=None):
        """A convex polygon, counter-clockwise seen from outside; normal, when
        given, is the one its corners are lit by."""
        n = face_normal(pts)
        axis = max(range(3), key=lambda a: abs(n[a]))
        a, b = [(1, 2), (0, 2), (0, 1)][axis]
        us = [p[a] for p in pts]
        vs = [p[b] for p in pts]
        ur = (max(us) - min(us)) or 1.0
        vr = (max(vs) - min(vs)) or 1.0
        u0, v0, u1, v1 = self.regions(region)
        base_v, base_t = len(self.v), len(self.vt)
        self.lit = self.lit or normal is not None
        for p in pts:
            self.v.append(tuple(p))
            self.vn.append(unit(normal or n))
            s = (p[a] - min(us)) / ur
            t = 1.0 - (p[b] - min(vs)) / vr
            self.vt.append((u0 + (u1 - u0) * s, v0 + (v1 - v0) * t))
        for i in range(1, len(pts) - 1):
            self.f.append((base_v, base_v + i, base_v + i + 1))

    def box(self, lo, hi, region, skip=()):
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        q = {
            "-x": [(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)],
            "+x": [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)],
            "-y": [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)],
            "+y": [(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)],
            "-z": [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)],
            "+z": [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],
        }
        for k, pts in q.items():
            if k not in skip:
                self.poly(pts, region)

    def profile(self, outline, y0, y1, region, side=None):
        """A convex outline in the x-z plane (counter-clockwise seen from +y)
        extruded from y0 to y1: the flat sides take `side` (default region)."""
        side = side or region
        top = [(x, y1, z) for x, z in outline]
        bot = [(x, y0, z) for x, z in outline]
        self.poly(bot[::-1], side)
        self.poly(top, side)
        n = len(outline)
        for i in range(n):
            j = (i + 1) % n
            self.poly([bot[i], bot[j], top[j], top[i]], region)

    def lathe(self, axis, centre, rings, sides, region, caps=True):
        """A solid of revolution along axis 'x' or 'z' through centre: rings
        are (position along the axis, radius), in increasing position."""
        def at(pos, r, k):
            a = 2 * math.pi * k / sides
            c, s = math.cos(a) * r, math.sin(a) * r
            if axis == "x":
                return (pos, centre[1] + c, centre[2] + s)
            return (centre[0] + c, centre[1] + s, pos)
        for i in range(len(rings) - 1):
            (p0, r0), (p1, r1) = rings[i], rings[i + 1]
            for k in range(sides):
                quad = [at(p0, r0, k), at(p0, r0, k + 1), at(p1, r1, k + 1), at(p1, r1, k)]
                if r0 == 0:
                    quad = [quad[0], quad[2], quad[3]]
                elif r1 == 0:
                    quad = quad[:3]
                self.strip(quad, region, k, sides)
        if caps:
            p, r = rings[0]
            if r > 0:
                self.poly([at(p, r, k) for k in range(sides)][::-1], region)
            p, r = rings[-1]
            if r > 0:
                self.poly([at(p, r, k) for k in range(sides)], region)

    def strip(self, quad, region, k, sides):
        """A side of a lathe, its texture wrapped round the axis."""
        u0, v0, u1, v1 = self.regions(region)
        base = len(self.v)
        s0, s1 = k / sides, (k + 1) / sides
        uvs = [(s0, 0.0), (s1, 0.0), (s1, 1.0), (s0, 1.0)][:len(quad)]
        if len(quad) == 3 and quad[0] == quad[1]:
            uvs = [(s0, 0.0), (s1, 1.0), (s0, 1.0)]
        n = unit(face_normal(quad))
        for p, (s, t) in zip(quad, uvs):
            self.v.append(tuple(p))
            self.vn.append(n)
            self.vt.append((u0 + (u1 - u0) * s, v0 + (v1 - v0) * t))
        for i in range(1, len(quad) - 1):
            self.f.append((base, base + i, base + i + 1))

    def tube_x(self, x0, x1, y, z, r, region, sides=8):
        self.lathe("x", (0, y, z), [(x0, r), (x1, r)], sides, region)

    def tube_z(self, z0, z1, x, y, r, region, sides=8):
        self.lathe("z", (x, y, 0), [(z0, r), (z1, r)], sides, region)

    def beam(self, a, b, r, region, sides=6):
        """A round bar from point a to point b (a finger, a forearm)."""
        d = sub(b, a)
        length = math.sqrt(dot(d, d))
        w = (d[0] / length, d[1] / length, d[2] / length)
        up = (0, 0, 1) if abs(w[2]) < 0.9 else (1, 0, 0)
        u = cross(w, up)
        ul = math.sqrt(dot(u, u))
        u = (u[0] / ul, u[1] / ul, u[2] / ul)
        v = cross(u, w)
        ra, rb = (r, r) if not isinstance(r, tuple) else r

        def ring(c, rr, k):
            t = 2 * math.pi * k / sides
            cu, sv = math.cos(t) * rr, math.sin(t) * rr
            return (c[0] + u[0] * cu + v[0] * sv, c[1] + u[1] * cu + v[1] * sv, c[2] + u[2] * cu + v[2] * sv)
        for k in range(sides):
            self.strip([ring(a, ra, k), ring(b, rb, k), ring(b, rb, k + 1), ring(a, ra, k + 1)][::-1],
                       region, k, sides)
        self.poly([ring(a, ra, k) for k in range(sides)][::-1], region)
        self.poly([ring(b, rb, k) for k in range(sides)], region)


def flip(n):
    return (-n[0], -n[1], -n[2])


def write_obj(path, title, axes, texture, objects, turn=None):
    """objects: (name, Mesh) in node order; one material for all of them.
    axes names the file's axes; turn(x, y, z) maps a point laid out with x
    forward, y left and z up into them (a mirror, as every turn used here
    is, keeps counter-clockwise faces facing out as the build reads them).
    The normals are written only for a model with some given ones (the
    build makes the faces' own for the others), turned round as the build's
    own are, which is how the game lights a solid's faces right."""
    name = os.path.splitext(os.path.basename(path))[0]
    out = ["# " + title,
           "# Written by %s; %s, metres." % (os.path.basename(sys.argv[0]), axes),
           "mtllib %s.mtl" % name]
    nv = nt = 0
    tris = 0
    lit = any(m.lit for _, m in objects)
    for oname, m in objects:
        out.append("o %s" % oname)
        out.append("usemtl skin")
        out += ["v %.4f %.4f %.4f" % (turn(*p) if turn else p) for p in m.v]
        out += ["vt %.5f %.5f" % (u, 1.0 - v) for u, v in m.vt]
        if lit:
            out += ["vn %.4f %.4f %.4f" % flip(turn(*n) if turn else n) for n in m.vn]
        for tri in m.f:
            if lit:
                out.append("f " + " ".join("%d/%d/%d" % (i + 1 + nv, i + 1 + nt, i + 1 + nv) for i in tri))
            else:
                out.append("f " + " ".join("%d/%d" % (i + 1 + nv, i + 1 + nt) for i in tri))
        nv += len(m.v)
        nt += len(m.vt)
        tris += len(m.f)
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")
    with open(os.path.join(os.path.dirname(path), name + ".mtl"), "w", newline="\n") as f:
        f.write("newmtl skin\nKd 1 1 1\nmap_Kd %s\n" % texture)
    return tris
