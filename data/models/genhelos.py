#!/usr/bin/env python3
"""Writes the AI helicopters' model sources beside this script: the attack
helicopter (gunship.obj), the light gunship (aheli.obj: genmodels.py's
light helicopter with its weapon and flare points, genmodels.gunship) and
the transport helicopter (trnsheli.obj), all
on the starter helicopter's texture (heli.tga: olive skin, glass, dark rotor
parts and the marked fin) in render axes (x right, y up, z forward, metres).

The gunship's named points: "prim1" the chin gun's muzzle, "sec1" and "sec2"
the rocket pods' mouths, "flare1" and "flare2" the flare dispensers either
side of the tail. The transport's side doors are its model nodes 6 and 7:
the transport run hides them (its doors stand open); people ride on its
cabin floor.

Each has a "rotordisc" part, last of its drawn parts: the blurred main rotor
drawn in place of the blades at speed (see-through, on its own picture
rotordsc.tga: dark blade tips sweeping a ring, faint toward the hub)."""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import genmodels  # noqa: E402
from genmodels import Mesh, point, write_png  # noqa: E402


def rotor(radius, hub_y, hub):
    """Four blades crossed over a hub of half width `hub`, turning round y at (0, hub_y, 0)."""
    m = Mesh()
    m.box((-radius, hub_y, -0.12), (radius, hub_y + 0.06, 0.12), "bl")
    m.box((-0.12, hub_y, -radius), (0.12, hub_y + 0.06, radius), "bl")
    m.box((-hub, hub_y - 0.05, -hub), (hub, hub_y + 0.08, hub), "bl")
    return m


# ---- the rotor disc --------------------------------------------------------------------------------
# The disc's picture is the whole rotor seen from above, its centre at the
# picture's centre: the blades' blur as a dark grey, most solid where the
# tips sweep, faint over the inner blades, clear past the tips; the hub dark.
DISC_PICTURE = "rotordsc"


def disc_pixel(x, y, size=64):
    r = math.hypot((x + 0.5) / (size / 2.0) - 1.0, (y + 0.5) / (size / 2.0) - 1.0)
    if r > 0.98:
        return (40, 40, 38, 0)
    if r < 0.1:
        return (35, 35, 32, 230)
    # Faint streaks round the disc, as the blades are caught by the eye.
    a = math.atan2(y + 0.5 - size / 2.0, x + 0.5 - size / 2.0)
    streak = 0.5 + 0.5 * math.cos(a * 4.0)
    alpha = 60 + 40 * r + 25 * streak
    if r > 0.82:
        alpha += 50  # the tips' ring
    return (40, 40, 38, int(min(255, alpha)))


def rotor_disc(radius, hub_y):
    """The blurred rotor: a flat disc of the rotor's radius just over the
    blades' top at (0, hub_y, 0), seen from above and below (the draw shows
    both sides of it), its picture's centre on the mast."""
    m = Mesh()
    n, y = 32, hub_y + 0.07
    m.v.append((0.0, y, 0.0))
    m.vt.append((0.5, 0.5))
    for i in range(n):
        a = 2 * math.pi * i / n
        m.v.append((radius * math.cos(a), y, radius * math.sin(a)))
        m.vt.append((0.5 + 0.49 * math.cos(a), 0.5 + 0.49 * math.sin(a)))
    for i in range(n):
        j = 1 + (i + 1) % n
        m.f.append(((0, 0), (j, j), (1 + i, 1 + i)))  # facing up (y)
    return m


def write_obj(path, mtl, texture, objects, disc_parts=("rotordisc",)):
    """objects: list of (name, Mesh); the skin material with the texture for
    all of them but the disc parts, which are on the disc's picture."""
    genmodels.write_obj(path, mtl, texture, objects, writer="genhelos.py",
                        material_of=lambda name: "disc" if name in disc_parts else "skin",
                        more_mtl="newmtl disc\nKd 1 1 1\nmap_Kd %s.tga\n" % DISC_PICTURE)


# ---- the attack helicopter ---------------------------------------------------------------------
# A slim gunship: tandem cockpit under a stepped canopy, stub wings with a
# rocket pod under each, a chin turret, a long tail boom with its fin and
# tail rotor, skids.
def gunship():
    body, glass, main, tail, pods, gun = Mesh(), Mesh(), Mesh(), Mesh(), Mesh(), Mesh()
    body.box((-0.55, 0.7, -1.6), (0.55, 1.9, 1.4), "tl")            # fuselage
    body.box((-0.45, 0.8, 1.4), (0.45, 1.5, 2.6), "tl")             # nose
    body.box((-0.25, 1.2, -6.2), (0.25, 1.7, -1.6), "tl")           # tail boom
    body.box((-0.05, 1.2, -6.4), (0.05, 2.8, -5.7), "br")           # fin with the marking
    body.box((-1.2, 0.25, -6.1), (1.2, 0.3, -5.7), "tl")            # tailplane, low
    body.box((-0.45, 1.9, -1.0), (0.45, 2.3, 0.6), "tl")            # engine housing
    body.box((-0.12, 2.3, -0.12), (0.12, 2.6, 0.12), "bl")          # mast
    body.box((-1.9, 1.05, -0.5), (1.9, 1.15, 0.3), "tl")            # stub wings
    for x in (-0.75, 0.75):                                        # skids and struts
        body.box((x - 0.05, 0.0, -1.4), (x + 0.05, 0.1, 1.6), "bl")
        for z in (-0.7, 0.9):
            body.box((x * 0.8 - 0.04, 0.1, z - 0.04), (x * 0.8 + 0.04, 0.75, z + 0.04), "bl")
    glass.box((-0.4, 1.5, 1.4), (0.4, 1.95, 2.4), "tr", skip=("-z",))   # front seat
    glass.box((-0.45, 1.9, 0.4), (0.45, 2.25, 1.4), "tr", skip=("-z",))  # the pilot's, stepped up
    pods.box((-1.75, 0.7, -0.6), (-1.35, 1.05, 0.7), "bl")          # rocket pods under the wings
    pods.box((1.35, 0.7, -0.6), (1.75, 1.05, 0.7), "bl")
    gun.box((-0.15, 0.55, 1.9), (0.15, 0.8, 2.2), "bl")             # chin turret
    gun.box((-0.03, 0.62, 2.2), (0.03, 0.7, 3.1), "bl")             # its barrel
    main = rotor(5.2, 2.6, 0.2)
    tail.box((0.28, 1.4, -6.2), (0.32, 2.6, -6.0), "bl")            # tail blades on the fin's right
    tail.box((0.28, 1.95, -6.7), (0.32, 2.05, -5.5), "bl")          # hub at (0.3, 2.0, -6.1)
    return [("body", body), ("glass", glass), ("rotor", main), ("tailrotor", tail), ("pods", pods),
            ("turret", gun), ("prim1", point((0.0, 0.66, 3.1))), ("sec1", point((-1.55, 0.87, 0.7))),
            ("sec2", point((1.55, 0.87, 0.7))), ("flare1", point((-0.3, 1.3, -2.5))),
            ("flare2", point((0.3, 1.3, -2.5))), ("rotordisc", rotor_disc(5.2, 2.6))]


# ---- the transport helicopter ------------------------------------------------------------------
# A medium transport: a long boxy cabin open at both sides behind sliding
# doors, a glass nose, the engines on the roof, a raised tail boom and fin, a
# large main rotor, low wheels. Its origin is in the cabin, 1.8 over the
# ground under its wheels: people who ride in it stand on the cabin floor 1.5
# below the origin, a step of 0.3 up from the ground. Nodes in this order: body 0, glass 1, rotor 2,
# tailrotor 3, gear 4, engines 5, door_l 6, door_r 7. Its
# collision is the floor, the roof, the nose and the rear wall and the
# wheels, so that people walk in and out at the sides.
GROUND = 2.1  # the shift that puts the floor's top 1.5 under the origin


def transport():
    body, glass, tail, gear, engines, doorl, doorr = Mesh(), Mesh(), Mesh(), Mesh(), Mesh(), Mesh(), Mesh()
    body.box((-1.1, 0.5, -2.6), (1.1, 0.6, 2.2), "tl")              # cabin floor
    body.box((-1.1, 2.3, -2.6), (1.1, 2.4, 2.2), "tl")              # roof
    body.box((-1.1, 0.6, -2.6), (1.1, 2.3, -2.5), "tl")             # rear wall
    body.box((-1.1, 0.6, 2.1), (1.1, 2.3, 2.2), "tl")               # front wall
    for x0, x1 in ((-1.1, -1.0), (1.0, 1.1)):                      # the sides ahead of and behind the doors
        body.box((x0, 0.6, 0.4), (x1, 2.3, 2.1), "tl")
        body.box((x0, 0.6, -2.5), (x1, 2.3, -1.8), "tl")
    body.box((-0.9, 0.7, 2.2), (0.9, 2.0, 3.2), "tl")               # nose
    body.box((-0.35, 1.6, -7.6), (0.35, 2.3, -2.6), "tl")           # tail boom
    body.box((-0.06, 1.8, -7.9), (0.06, 3.6, -7.0), "br")           # fin with the marking
    engines.box((-0.7, 2.4, -1.6), (0.7, 2.9, 1.4), "tl")
    engines.box((-0.15, 2.9, -0.15), (0.15, 3.2, 0.15), "bl")       # mast
    glass.box((-0.85, 1.3, 3.2), (0.85, 1.95, 3.6), "tr", skip=("-z",))  # windscreen
    glass.box((-1.12, 1.5, 0.6), (1.12, 2.1, 2.0), "tr")            # cabin windows
    main = rotor(7.0, 3.2, 0.5)
    tail.box((0.36, 1.9, -7.8), (0.4, 3.5, -7.6), "bl")             # tail blades on the fin's right
    tail.box((0.36, 2.65, -8.5), (0.4, 2.75, -6.9), "bl")           # hub at (0.38, 2.7, -7.7)
    wheels = [(x, z) for x in (-1.0, 1.0) for z in (-1.8, 2.4)]
    for x, z in wheels:                                             # wheels on short legs
        gear.box((x - 0.15, 0.3, z - 0.3), (x + 0.15, 0.5, z + 0.3), "bl")
    doorl.box((-1.16, 0.6, -1.8), (-1.1, 2.2, 0.4), "tl")          # sliding doors, shut
    doorr.box((1.1, 0.6, -1.8), (1.16, 2.2, 0.4), "tl")

    def solid(lo, hi):
        m = Mesh()
        m.box(lo, hi, "tl")
        return m
    coll = [((-1.1, 0.5, -2.6), (1.1, 0.6, 2.2)), ((-1.1, 2.3, -2.6), (1.1, 2.9, 2.2)),
            ((-1.1, 0.6, -2.6), (1.1, 2.3, -2.5)), ((-1.1, 0.6, 2.1), (1.1, 2.3, 3.6))]
    coll += [((x - 0.15, 0.3, z - 0.3), (x + 0.15, 0.5, z + 0.3)) for x, z in wheels]
    objects = [("body", body), ("glass", glass), ("rotor", main), ("tailrotor", tail), ("gear", gear),
               ("engines", engines), ("door_l", doorl), ("door_r", doorr), ("rotordisc", rotor_disc(7.0, 3.2))]
    objects += [("coll_solid_body.%d" % i, solid(lo, hi)) for i, (lo, hi) in enumerate(coll)]
    for _, m in objects:
        m.v = [(x, y - GROUND, z) for x, y, z in m.v]
    return objects


# ---- the light gunship -------------------------------------------------------------------------
# genmodels.py's light helicopter with its guns', pods' and flares' points,
# and the disc of its 4.5-unit rotor over the blades' hub at 2.4.
def light_gunship():
    return genmodels.gunship() + [("rotordisc", rotor_disc(4.5, 2.4))]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    write_obj(os.path.join(out, "aheli.obj"), os.path.join(out, "aheli.mtl"), "heli.tga", light_gunship())
    write_obj(os.path.join(out, "gunship.obj"), os.path.join(out, "gunship.mtl"), "heli.tga", gunship())
    write_obj(os.path.join(out, "trnsheli.obj"), os.path.join(out, "trnsheli.mtl"), "heli.tga", transport())
    write_png(os.path.join(out, DISC_PICTURE + ".png"), 64, 64, disc_pixel, alpha=True)


if __name__ == "__main__":
    main()
