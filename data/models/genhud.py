#!/usr/bin/env python3
"""Writes the source of the HUD model (hudfx.def "3DIHud"): hud.obj, its
material and its picture hud.png, a helmet display's thin marks in the
HUD's green, see-through, framing the view and leaving its middle clear.

The HUD draws it fixed in the view, 2.41422 units ahead of a camera whose
45 degrees are across the view, so a unit of the model is half the view's
width: x from -1 (the left edge) to 1, y the same scale up and down (-0.75
to 0.75 on the game's 4:3 views). The marks are laid out below in H, half
the height of a 4:3 view (0.75 units), so 1 is the top edge; they are kept
inside +-1.05 H across and +-0.8 H up and down, so a 5:4 view shows them
whole, and out of the places of the 2-D panels (the mini map at the top
right, the health bar and stance at the bottom left, the weapon at the
bottom right):

  - four bracket corners framing the aim, at x +-0.86 H, y +-0.62 H
  - a heading tape along the top: a base line with ticks every 0.06 H,
    every third one taller, and a small caret under its middle
  - a scale on either side at x +-0.98 H: a line with ticks every 0.075 H
    pointing inward, the middle and end ones longer

Lines are 0.007 H thick (between 2 and 3 pixels at 768 rows). The marks are
flat quads in the z = 0 plane, in render axes (x right, y up, z forward),
written turned half a turn about z: the HUD places its models with the
camera's right and up rows negated, so a model's x runs to the left of the
view and its y down. The build draws them as one see-through mesh "hud"
(--blend): the picture's alpha over what lies behind.

    python3 data/models/genhud.py [OUTDIR]      (default: this folder)

Only the standard library is used; the output is deterministic.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from genmodels import write_png  # noqa: E402
from meshkit import Mesh, write_obj  # noqa: E402

GREEN = (40, 240, 70)
ALPHA = 150  # of 255: the world stays readable through the marks
H = 0.75  # half the height of a 4:3 view, in model units
LINE = 0.007


def rect(m, x0, y0, x1, y1):
    """A filled rectangle of the z = 0 plane, facing the eye."""
    m.poly([(x0 * H, y0 * H, 0.0), (x0 * H, y1 * H, 0.0), (x1 * H, y1 * H, 0.0), (x1 * H, y0 * H, 0.0)],
           "green")


def hline(m, x0, x1, y):
    rect(m, x0, y - LINE / 2, x1, y + LINE / 2)


def vline(m, x, y0, y1):
    rect(m, x - LINE / 2, y0, x + LINE / 2, y1)


def brackets(m, cx=0.86, cy=0.62, arm=0.13):
    for sx in (-1, 1):
        for sy in (-1, 1):
            x, y = sx * cx, sy * cy
            hline(m, min(x, x - sx * arm), max(x, x - sx * arm), y)
            vline(m, x, min(y, y - sy * arm), max(y, y - sy * arm))


def tape(m, y=0.74, half=0.36, step=0.06):
    hline(m, -half, half, y)
    n = int(round(half / step))
    for k in range(-n, n + 1):
        tall = 0.045 if k % 3 == 0 else 0.025
        vline(m, k * step, y, y + tall)
    # The caret under the middle: a small V of two short strokes, drawn as
    # stacked bars that narrow toward its point.
    for i in range(4):
        w = 0.024 - 0.006 * i
        hline(m, -w, w, y - 0.014 - 0.0065 * i)


def scales(m, x=0.98, half=0.3, step=0.075):
    n = int(round(half / step))
    for sx in (-1, 1):
        vline(m, sx * x, -half, half)
        for k in range(-n, n + 1):
            long_tick = k == 0 or abs(k) == n
            length = 0.05 if long_tick else 0.03
            inner = sx * (x - length)
            hline(m, min(sx * x, inner), max(sx * x, inner), k * step)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    # One plain cell: every mark takes its middle texels.
    m = Mesh(lambda name: (0.25, 0.25, 0.75, 0.75))
    brackets(m)
    tape(m)
    scales(m)
    write_obj(os.path.join(out, "hud.obj"), "The HUD model: bracket corners, a heading tape and side scales",
              "render axes turned half a turn about z (x left, y down, z forward), a unit half the view's width", "hud.tga", [("hud", m)],
              turn=lambda x, y, z: (-x, -y, z))
    write_png(os.path.join(out, "hud.png"), 8, 8, lambda x, y: GREEN + (ALPHA,), alpha=True)


if __name__ == "__main__":
    main()
