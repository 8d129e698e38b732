#!/usr/bin/env python3
"""Writes the sources of the first-person weapons and the hands that hold
them, as OBJ with one shared texture atlas (wpnskin.png, 256 x 256):

  wrifle.obj   the automatic rifle: stock, receiver, barrel, muzzle (the
               point rounds leave), then its magazine, pistol grip and
               sights (carry handle with the rear aperture, front post)
  wscope.obj   the marksman rifle: the rifle's stock, receiver, barrel and
               muzzle, its scope, then magazine, grip and bipod-less
               forend
  wpistol.obj  the pistol: grip, slide, muzzle, then frame with trigger
               guard and hammer
  wknife.obj   the knife: handle, guard, blade, pommel
  wgrenade.obj the frag grenade, wflash.obj the flashbang and wsmoke.obj
               the smoke grenade: body, fuse, lever (with the pin's ring)
  wtube.obj    the rocket tube: tube, grip, sight, muzzle, then the end
               bells, the front grip and the shoulder pad
  hrifle.obj, hpistol.obj, hknife.obj, hthrow.obj, htube.obj
               gloved hands and sleeves for each hold, drawn over the
               weapon with the same placement ("gfxhands")

The first nodes of each weapon keep the names and order the weapon table
and the tests know (the rifle's muzzle is its fourth node); the parts
added since come after them.

The shapes are laid out here with x forward (away from the eye), y to the
left and z up, one unit a metre, and written in the axes the view draws a
weapon in (its "pos" turns it): x forward, y up, z to the left. Faces wind
counter-clockwise seen from outside.

    python3 data/models/genweapons.py [OUTDIR]      (default: this folder)

Only the standard library is used; the output is deterministic.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
TEX = 256
CELL = 64


# ---- the atlas ------------------------------------------------------------------------------

# The PNG writer and the pixel hash are the starter models' own.
from genmodels import noise, shade, write_png  # noqa: E402


def metal(x, y):  # parkerised steel: dark grey, fine grain
    return shade((70, 72, 76), 0.85 + 0.25 * noise(x, y, 1))


def polymer(x, y):  # black furniture with a stipple
    return shade((44, 44, 46), 0.8 + 0.4 * noise(x // 2, y // 2, 2))


def vents(x, y):  # handguard: polymer with two rows of cooling slots
    k = 0.85 + 0.25 * noise(x, y, 3)
    if (x % 16) in range(4, 12) and (14 <= y < 26 or 38 <= y < 50):
        k *= 0.25
    return shade((48, 48, 50), k)


def ribs(x, y):  # magazine: steel with ribs along its length
    k = 0.8 + 0.2 * noise(x, y, 4)
    if y % 12 < 3:
        k *= 0.6
    return shade((80, 78, 70), k)


def checker(x, y):  # grip panels: diamond checkering
    k = 0.75 + 0.2 * noise(x, y, 5)
    if (x + y) % 6 == 0 or (x - y) % 6 == 0:
        k *= 0.55
    return shade((52, 48, 44), k)


def blade(x, y):  # knife steel: bright, an edge bevel down the lower third
    k = 0.9 + 0.1 * noise(x * 3, y, 6)
    base = (150, 154, 160) if y < 42 else (205, 210, 215)
    if y in (41, 42):
        base = (110, 112, 118)
    return shade(base, k)


def olive(x, y):  # olive drab paint
    return shade((82, 90, 52), 0.85 + 0.2 * noise(x // 2, y // 2, 7))


def tube(x, y):  # the rocket tube: olive with a yellow band and a stencilled strip
    k = 0.85 + 0.2 * noise(x // 2, y // 2, 8)
    if 6 <= x < 12:
        return shade((200, 170, 40), k)
    if 24 <= x < 56 and y % 16 in (6, 7, 8) and (x // 3) % 3 != 2:
        return shade((20, 20, 16), k)
    return shade((86, 92, 54), k)


def frag(x, y):  # the frag grenade's body: olive with grooves in a grid
    k = 0.85 + 0.2 * noise(x, y, 9)
    if x % 10 < 2 or y % 10 < 2:
        k *= 0.55
    return shade((78, 88, 46), k)


def flash(x, y):  # flashbang: grey steel canister with rows of holes
    k = 0.85 + 0.15 * noise(x, y, 10)
    if (x % 12 - 6) ** 2 + (y % 12 - 6) ** 2 < 8:
        k *= 0.3
    return shade((120, 122, 120), k)


def smoke(x, y):  # smoke grenade: grey-green canister, white band, dark top
    k = 0.85 + 0.15 * noise(x, y, 11)
    if 22 <= y < 32:
        return shade((225, 225, 215), k)
    return shade((90, 100, 86), k)


def lever(x, y):  # the fuse's spoon and ring: bright zinc
    return shade((165, 162, 150), 0.85 + 0.2 * noise(x, y, 12))


def glove(x, y):  # leather glove: dark brown with stitched seams
    k = 0.8 + 0.25 * noise(x // 2, y, 13)
    if x % 16 == 0 and y % 4 < 2:
        k *= 0.5
    return shade((72, 58, 44), k)


def sleeve(x, y):  # the sleeve's woodland camouflage
    a = noise(x // 10, y // 10, 14)
    b = noise((x + 5) // 7, (y + 3) // 7, 15)
    if a > 0.7:
        c = (52, 44, 32)
    elif b > 0.6:
        c = (62, 78, 44)
    elif a < 0.25:
        c = (26, 28, 24)
    else:
        c = (98, 104, 74)
    return shade(c, 0.9 + 0.15 * noise(x, y, 16))


def lens(x, y):  # scope glass: deep blue with a glint
    d = (x - 24) ** 2 + (y - 24) ** 2
    if d < 30:
        return (200, 220, 240)
    return shade((20, 30, 60), 0.8 + 0.3 * (1 - min(1, ((x - 32) ** 2 + (y - 32) ** 2) / 1200)))


def rubber(x, y):  # the butt pad and the tube's shoulder pad
    k = 0.8 + 0.25 * noise(x // 3, y // 3, 17)
    if y % 8 < 2:
        k *= 0.7
    return shade((34, 34, 34), k)


def wood(x, y):  # the knife's handle: dark wood with grain
    g = math.sin(x * 0.6 + 3 * math.sin(y * 0.11)) * 0.5 + 0.5
    return shade((96, 60, 34), 0.75 + 0.3 * g * (0.8 + 0.2 * noise(x, y, 18)))


def brass(x, y):  # the knife's guard and pommel
    return shade((150, 120, 60), 0.85 + 0.25 * noise(x, y, 19))


# Cells of the 4 x 4 atlas, row by row.
CELLS = [
    ("metal", metal), ("polymer", polymer), ("vents", vents), ("ribs", ribs),
    ("checker", checker), ("blade", blade), ("olive", olive), ("tube", tube),
    ("frag", frag), ("flash", flash), ("smoke", smoke), ("lever", lever),
    ("glove", glove), ("sleeve", sleeve), ("lens", lens), ("rubber", rubber),
]
REGION = {}
for i, (name, _) in enumerate(CELLS):
    cx, cy = (i % 4) * CELL, (i // 4) * CELL
    REGION[name] = (cx, cy)
# The knife's wood and brass share the lens cell's lower quarter, away from
# its glint.


def write_atlas(path):
    def pixel(x, y):
        i = (y // CELL) * 4 + x // CELL
        name, painter = CELLS[i]
        lx, ly = x % CELL, y % CELL
        if name == "lens" and ly >= 48:
            return (wood if lx < 32 else brass)(lx, ly)
        return painter(lx, ly)
    write_png(path, TEX, TEX, pixel)


def region_uv(name):
    """(u0, v0, u1, v1) of a region, v from the top, kept a texel inside."""
    if name in ("wood", "brass"):
        cx, cy = REGION["lens"]
        cx += 0 if name == "wood" else 32
        x0, y0, x1, y1 = cx, cy + 48, cx + 32, cy + 64
    else:
        cx, cy = REGION[name]
        x0, y0, x1, y1 = cx, cy, cx + CELL, cy + CELL
    return ((x0 + 1) / TEX, (y0 + 1) / TEX, (x1 - 1) / TEX, (y1 - 1) / TEX)


from meshkit import Mesh as KitMesh, sub, write_obj as kit_write_obj  # noqa: E402


def Mesh():
    return KitMesh(region_uv)


def write_obj(path, title, texture, objects):
    # The view draws a weapon with x forward, y up and z to the left.
    return kit_write_obj(path, title, "x forward, y up, z to the left", texture, objects,
                         lambda x, y, z: (x, z, y))


# ---- the rifles -----------------------------------------------------------------------------

def rifle_parts(scoped):
    stock, receiver, barrel, muzzle = Mesh(), Mesh(), Mesh(), Mesh()
    # A fixed stock: the buffer tube into a tapered butt with a rubber pad.
    stock.tube_x(-0.33, -0.14, 0, 0.022, 0.016, "metal")
    stock.profile([(-0.44, -0.075), (-0.30, -0.040), (-0.26, 0.008), (-0.26, 0.042), (-0.44, 0.042)],
                  -0.02, 0.02, "polymer")
    stock.box((-0.455, -0.021, -0.078), (-0.44, 0.021, 0.045), "rubber")
    # Upper and lower receiver, the ejection port's cover on the right,
    # the magazine well and the rail on top.
    receiver.box((-0.15, -0.018, 0.0), (0.10, 0.018, 0.048), "metal")
    receiver.box((-0.13, -0.016, -0.034), (0.065, 0.016, 0.0), "metal")
    receiver.box((0.0, -0.019, -0.062), (0.065, 0.019, -0.03), "metal")
    receiver.box((-0.06, -0.0195, 0.012), (0.03, -0.018, 0.034), "polymer")
    receiver.box((-0.15, -0.012, 0.048), (0.10, 0.012, 0.058), "ribs")
    receiver.box((-0.10, -0.004, -0.05), (-0.005, 0.004, -0.046), "metal")   # trigger guard
    receiver.box((-0.012, -0.004, -0.05), (-0.005, 0.004, -0.034), "metal")
    receiver.box((-0.052, -0.0025, -0.045), (-0.046, 0.0025, -0.032), "metal")  # trigger
    # The handguard round the barrel, the barrel, the gas block.
    barrel.lathe("x", (0, 0, 0.0125), [(0.10, 0.030), (0.12, 0.028), (0.33, 0.028), (0.345, 0.022)], 8, "vents")
    barrel.tube_x(0.345, 0.58, 0, 0.0125, 0.0095, "metal", 8)
    barrel.box((0.37, -0.013, -0.002), (0.395, 0.013, 0.026), "metal")
    muzzle.lathe("x", (0, 0, 0.0125), [(0.58, 0.0125), (0.62, 0.0125)], 8, "metal")
    parts = [("stock", stock), ("receiver", receiver), ("barrel", barrel), ("muzzle", muzzle)]
    if scoped:
        scope = Mesh()
        scope.lathe("x", (0, 0, 0.095), [(-0.14, 0.0), (-0.14, 0.024), (-0.09, 0.024), (-0.06, 0.016),
                                           (0.03, 0.016), (0.07, 0.026), (0.13, 0.026), (0.13, 0.0)],
                    12, "polymer", caps=False)
        scope.lathe("x", (0, 0, 0.095), [(0.128, 0.0), (0.128, 0.022), (0.1285, 0.022), (0.1285, 0.0)],
                    12, "lens", caps=False)
        scope.box((-0.005, -0.008, 0.095), (0.03, 0.008, 0.118), "polymer")   # turret
        scope.box((-0.02, -0.026, 0.087), (0.01, -0.011, 0.103), "polymer")
        for x in (-0.07, 0.05):
            scope.box((x, -0.011, 0.056), (x + 0.02, 0.011, 0.08), "metal")   # rings
        parts.append(("scope", scope))
    mag, grip, sights = Mesh(), Mesh(), Mesh()
    # The curved box magazine: three tapered sections leaning forward.
    z = -0.062
    x0, x1 = 0.004, 0.061
    for dz, dx in ((0.04, 0.004), (0.04, 0.007), (0.035, 0.01)):
        mag.profile([(x0 + dx, z - dz), (x1 + dx, z - dz), (x1, z), (x0, z)], -0.0135, 0.0135, "ribs")
        z -= dz
        x0, x1 = x0 + dx, x1 + dx
    mag.box((x0 - 0.002, -0.015, z - 0.008), (x1 + 0.002, 0.015, z), "polymer")  # base plate
    # The pistol grip raked back.
    grip.profile([(-0.10, -0.034), (-0.062, -0.034), (-0.078, -0.125), (-0.116, -0.12)], -0.014, 0.014,
                 "checker")
    if scoped:
        # A solid forend under the handguard in place of the open sights.
        sights.box((0.12, -0.02, -0.03), (0.30, 0.02, -0.005), "polymer")
    else:
        # The carry handle's rear aperture and the front sight post on its
        # triangular base.
        sights.box((-0.13, -0.012, 0.058), (-0.09, -0.006, 0.078), "metal")
        sights.box((-0.13, 0.006, 0.058), (-0.09, 0.012, 0.078), "metal")
        sights.box((-0.115, -0.006, 0.058), (-0.105, 0.006, 0.07), "metal")
        sights.profile([(0.37, 0.026), (0.395, 0.026), (0.392, 0.07), (0.378, 0.07)], -0.006, 0.006, "metal")
        sights.box((0.3835, -0.0015, 0.07), (0.3865, 0.0015, 0.083), "metal")
    parts += [("magazine", mag), ("grip", grip), ("sights" if not scoped else "forend", sights)]
    return parts


def pistol_parts():
    grip, slide, muzzle, frame = Mesh(), Mesh(), Mesh(), Mesh()
    grip.profile([(-0.062, -0.017), (-0.018, -0.017), (-0.032, -0.118), (-0.076, -0.113)], -0.0155, 0.0155,
                 "checker", side="checker")
    grip.box((-0.076, -0.014, -0.12), (-0.03, 0.014, -0.113), "polymer")   # magazine base
    slide.box((-0.068, -0.0135, 0.0), (0.118, 0.0135, 0.032), "metal")
    slide.box((-0.068, -0.014, 0.006), (-0.04, 0.014, 0.026), "ribs")      # serrations
    slide.box((-0.064, -0.01, 0.032), (-0.054, -0.004, 0.04), "polymer")    # rear sight
    slide.box((-0.064, 0.004, 0.032), (-0.054, 0.01, 0.04), "polymer")
    slide.box((0.104, -0.002, 0.032), (0.112, 0.002, 0.04), "polymer")      # front sight
    slide.box((-0.01, 0.0135, 0.008), (0.025, 0.0145, 0.024), "polymer")   # ejection port
    muzzle.tube_x(0.118, 0.128, 0, 0.016, 0.006, "polymer", 8)
    frame.box((-0.055, -0.012, -0.017), (0.112, 0.012, 0.0), "polymer")
    frame.box((-0.008, -0.004, -0.046), (0.045, 0.004, -0.04), "polymer")   # trigger guard
    frame.box((0.039, -0.004, -0.046), (0.045, 0.004, -0.017), "polymer")
    frame.box((0.008, -0.0025, -0.038), (0.014, 0.0025, -0.017), "metal")    # trigger
    frame.box((-0.074, -0.004, 0.012), (-0.066, 0.004, 0.03), "metal")      # hammer
    return [("grip", grip), ("slide", slide), ("muzzle", muzzle), ("frame", frame)]


def knife_parts():
    handle, guard, blade, pommel = Mesh(), Mesh(), Mesh(), Mesh()
    handle.lathe("x", (0, 0, 0), [(-0.11, 0.013), (-0.085, 0.015), (-0.03, 0.015), (-0.006, 0.012)], 8, "wood")
    guard.box((-0.006, -0.007, -0.026), (0.0, 0.007, 0.022), "brass")
    # A clip-point blade: the spine runs straight, then drops to the point.
    blade.profile([(0.0, -0.014), (0.13, -0.011), (0.175, 0.003), (0.13, 0.012), (0.0, 0.014)],
                  -0.0022, 0.0022, "blade")
    pommel.lathe("x", (0, 0, 0), [(-0.122, 0.008), (-0.118, 0.015), (-0.11, 0.015)], 8, "brass")
    return [("handle", handle), ("guard", guard), ("blade", blade), ("pommel", pommel)]


def grenade_parts(kind):
    body, fuse, lever = Mesh(), Mesh(), Mesh()
    if kind == "frag":
        rings = [(-0.05, 0.0)] + [(-0.01 - 0.04 * math.cos(a), 0.037 * math.sin(a))
                                    for a in (0.45, 0.9, 1.35, 1.8, 2.25, 2.7)] + [(0.03, 0.014)]
        body.lathe("z", (0, 0, 0), rings, 10, "frag", caps=True)
        top, radius = 0.03, 0.036
    elif kind == "flash":
        body.lathe("z", (0, 0, 0), [(-0.06, 0.0), (-0.06, 0.021), (0.035, 0.021), (0.04, 0.016), (0.04, 0.0)],
                   10, "flash", caps=False)
        top, radius = 0.04, 0.021
    else:
        body.lathe("z", (0, 0, 0), [(-0.06, 0.0), (-0.06, 0.031), (0.04, 0.031), (0.045, 0.02), (0.045, 0.0)],
                   12, "smoke", caps=False)
        top, radius = 0.045, 0.031
    fuse.lathe("z", (0, 0, 0), [(top - 0.002, 0.011), (top + 0.016, 0.011), (top + 0.02, 0.007),
                                (top + 0.02, 0.0)], 8, "lever", caps=True)
    # The spoon down the side and the pin's ring off the fuse.
    lever.profile([(-0.004, top + 0.014), (0.012, top + 0.02), (radius + 0.006, top + 0.006),
                   (radius + 0.006, top - 0.055), (radius + 0.001, top - 0.055), (radius + 0.001, top)],
                  -0.006, 0.006, "lever")
    for k in range(8):
        a0, a1 = 2 * math.pi * k / 8, 2 * math.pi * (k + 1) / 8
        c = (-0.02, 0.0, top + 0.01)
        p0 = (c[0] + 0.011 * math.cos(a0), 0.0, c[2] + 0.011 * math.sin(a0))
        p1 = (c[0] + 0.011 * math.cos(a1), 0.0, c[2] + 0.011 * math.sin(a1))
        lever.beam(p0, p1, 0.0015, "lever", 4)
    return [("body", body), ("fuse", fuse), ("lever", lever)]


def tube_parts():
    tube, grip, sight, muzzle, ends = Mesh(), Mesh(), Mesh(), Mesh(), Mesh()
    tube.tube_x(-0.46, 0.48, 0, 0, 0.042, "tube", 12)
    grip.profile([(-0.02, -0.042), (0.015, -0.042), (0.0, -0.13), (-0.035, -0.125)], -0.013, 0.013, "polymer")
    grip.box((0.015, -0.004, -0.066), (0.022, 0.004, -0.045), "metal")     # trigger
    sight.box((0.02, -0.016, 0.042), (0.06, 0.016, 0.052), "polymer")
    sight.box((0.03, -0.003, 0.052), (0.04, 0.003, 0.088), "polymer")      # folding rear leaf
    sight.box((0.02, -0.012, 0.07), (0.05, 0.012, 0.078), "polymer")
    sight.box((0.3, -0.003, 0.042), (0.31, 0.003, 0.075), "polymer")       # front post
    muzzle.lathe("x", (0, 0, 0), [(0.48, 0.047), (0.52, 0.05), (0.52, 0.044), (0.48, 0.04)], 12, "rubber",
                 caps=False)
    ends.lathe("x", (0, 0, 0), [(-0.5, 0.044), (-0.5, 0.05), (-0.46, 0.047), (-0.46, 0.042)], 12, "rubber",
               caps=False)
    ends.tube_x(0.14, 0.2, 0, -0.03, 0.02, "olive", 6)                      # front grip
    ends.box((0.15, -0.012, -0.10), (0.185, 0.012, -0.04), "polymer")
    ends.box((-0.34, -0.03, -0.062), (-0.22, 0.03, -0.036), "rubber")       # shoulder pad
    return [("tube", tube), ("grip", grip), ("sight", sight), ("muzzle", muzzle), ("ends", ends)]


# ---- the hands ------------------------------------------------------------------------------

def hand(m, wrist, palm_dir, across, curl_to, span, size=1.0):
    """A gloved hand: the palm from the wrist along palm_dir, four fingers
    from its far edge curling towards curl_to (a point on the object held),
    spread along `across`, and a thumb from the palm's near edge."""
    def add(a, b, k=1.0):
        return (a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k)
    knuckle = add(wrist, palm_dir, 0.085 * size)
    m.beam(wrist, knuckle, (0.026 * size, 0.03 * size), "glove", 6)
    for i in range(4):
        off = (i - 1.5) * span
        base = add(knuckle, across, off)
        mid = add(base, sub(curl_to, knuckle), 0.55)
        mid = add(mid, across, 0)
        tip = add(add(curl_to, across, off), sub(curl_to, knuckle), 0.35)
        m.beam(base, mid, 0.0095 * size, "glove", 5)
        m.beam(mid, tip, 0.0085 * size, "glove", 5)
    return knuckle


def forearm(m, wrist, elbow):
    m.beam(elbow, wrist, (0.045, 0.032), "sleeve", 8)
    m.beam(add3(wrist, sub(elbow, wrist), 0.12), add3(wrist, sub(elbow, wrist), -0.02), 0.035, "sleeve", 8)


def add3(a, b, k=1.0):
    return (a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k)


def thumb(m, root, tip):
    mid = ((root[0] + tip[0]) / 2, (root[1] + tip[1]) / 2, (root[2] + tip[2]) / 2 + 0.004)
    m.beam(root, mid, 0.011, "glove", 5)
    m.beam(mid, tip, 0.0095, "glove", 5)


def hands_rifle():
    right, left = Mesh(), Mesh()
    # The right hand round the pistol grip, the trigger finger along the
    # guard; the forearm runs back and down out of the view.
    w = (-0.135, -0.005, -0.11)
    hand(right, w, (0.45, 0.0, 0.9), (0.0, 0.0, -1.0), (-0.07, -0.03, -0.07), 0.014)
    forearm(right, w, (-0.42, 0.02, -0.24))
    thumb(right, (-0.11, 0.025, -0.06), (-0.07, 0.022, -0.02))
    # The left hand under the handguard, fingers round its far side.
    w = (0.17, 0.06, -0.055)
    hand(left, w, (0.2, -0.55, 0.6), (1.0, 0.0, 0.0), (0.2, -0.035, 0.02), 0.02)
    forearm(left, w, (-0.05, 0.2, -0.25))
    thumb(left, (0.19, 0.045, -0.02), (0.235, 0.032, 0.02))
    return [("hand_r", right), ("hand_l", left)]


def hands_pistol():
    right, left = Mesh(), Mesh()
    w = (-0.105, 0.0, -0.105)
    hand(right, w, (0.5, -0.2, 0.85), (0.0, 0.0, -1.0), (-0.02, -0.03, -0.075), 0.013)
    forearm(right, w, (-0.36, -0.02, -0.24))
    thumb(right, (-0.085, 0.024, -0.055), (-0.03, 0.02, -0.012))
    # The support hand cups the firing hand from the left.
    w = (-0.09, 0.075, -0.12)
    hand(left, w, (0.45, -0.6, 0.55), (0.0, 0.0, -1.0), (-0.02, 0.03, -0.085), 0.013)
    forearm(left, w, (-0.3, 0.26, -0.26))
    thumb(left, (-0.06, 0.05, -0.075), (-0.015, 0.03, -0.03))
    return [("hand_r", right), ("hand_l", left)]


def hands_knife():
    right = Mesh()
    w = (-0.1, 0.0, -0.075)
    hand(right, w, (0.4, 0.0, 0.9), (1.0, 0.0, 0.0), (-0.06, -0.03, -0.005), 0.016)
    forearm(right, w, (-0.36, -0.02, -0.22))
    thumb(right, (-0.08, 0.022, -0.02), (-0.035, 0.012, 0.016))
    return [("hand_r", right)]


def hands_throw():
    right = Mesh()
    # Fingers over the grenade's far side, the palm behind it.
    w = (-0.06, -0.01, -0.125)
    hand(right, w, (0.35, 0.0, 0.9), (0.0, 0.0, -1.0), (0.036, -0.012, -0.045), 0.015, 0.85)
    forearm(right, w, (-0.3, -0.03, -0.3))
    thumb(right, (-0.04, 0.026, -0.075), (-0.01, 0.03, -0.035))
    return [("hand_r", right)]


def hands_tube():
    right, left = Mesh(), Mesh()
    w = (-0.06, -0.005, -0.11)
    hand(right, w, (0.45, 0.0, 0.9), (0.0, 0.0, -1.0), (0.01, -0.03, -0.08), 0.014)
    forearm(right, w, (-0.33, 0.0, -0.26))
    thumb(right, (-0.04, 0.025, -0.07), (0.005, 0.022, -0.04))
    w = (0.12, 0.06, -0.11)
    hand(left, w, (0.35, -0.5, 0.8), (0.0, 0.0, -1.0), (0.17, -0.03, -0.07), 0.013)
    forearm(left, w, (-0.1, 0.22, -0.3))
    thumb(left, (0.15, 0.04, -0.06), (0.18, 0.025, -0.035))
    return [("hand_l", left), ("hand_r", right)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    write_atlas(os.path.join(out, "wpnskin.png"))
    models = [
        ("wrifle", "Automatic rifle: stock, receiver, barrel, muzzle, magazine, grip, sights.", rifle_parts(False)),
        ("wscope", "Marksman rifle: stock, receiver, barrel, muzzle, scope, magazine, grip, forend.",
         rifle_parts(True)),
        ("wpistol", "Pistol: grip, slide, muzzle, frame.", pistol_parts()),
        ("wknife", "Knife: handle, guard, blade, pommel.", knife_parts()),
        ("wgrenade", "Frag grenade: body, fuse, lever with the pin's ring.", grenade_parts("frag")),
        ("wflash", "Flashbang: body, fuse, lever with the pin's ring.", grenade_parts("flash")),
        ("wsmoke", "Smoke grenade: body, fuse, lever with the pin's ring.", grenade_parts("smoke")),
        ("wtube", "Rocket tube: tube, grip, sight, muzzle, ends.", tube_parts()),
        ("hrifle", "Hands on a rifle.", hands_rifle()),
        ("hpistol", "Hands on a pistol.", hands_pistol()),
        ("hknife", "A hand on a knife.", hands_knife()),
        ("hthrow", "A hand on a grenade.", hands_throw()),
        ("htube", "Hands on a rocket tube.", hands_tube()),
    ]
    for name, title, parts in models:
        tris = write_obj(os.path.join(out, name + ".obj"), title, "wpnskin.tga", parts)
        print("%s.obj: %d nodes, %d triangles" % (name, len(parts), tris))


if __name__ == "__main__":
    main()
