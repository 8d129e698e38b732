#!/usr/bin/env python3
"""Writes the FARP menu's pictures ("displaypiece" in defs/farppos.txt), pale
so that the menu's colours tint them, and clear (alpha 0) where they draw
nothing but for the panel:

  farpbg   256 x 192  the panel: a dark plate with a thin frame and, on the
                      right, the helicopter seen from above with its stub wings
  farpsel  128 x 16   the selection bar, brightest at its left end
  farphyd  8 x 12     a Hydra rocket pod (round, with the tubes' ends)
  farpstg  8 x 12     a Stinger missile (slim, finned)
  farphel  8 x 12     a Hellfire missile (long, square-nosed)
  farpmk1  20 x 8     a store marker: a small filled bar
  farpmk2  20 x 8     a store marker: a hollow bar
  farpext  20 x 20    the external stores: a pylon
  farpwng  96 x 40    the stub wings, drawn over the outline when fitted

    python3 data/hud/genfarp.py [OUTDIR]      (default: this folder)

The output is deterministic.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "models"))
from genmodels import write_png  # noqa: E402


def panel(x, y):
    if x < 2 or y < 2 or x >= 254 or y >= 190:
        return (200, 200, 190)
    # The helicopter from above: a fuselage along x 170..210, the tail boom
    # to the bottom, the rotor disc's ring.
    cx, cy = 190, 76
    dx, dy = x - cx, y - cy
    if 60 * 60 <= 4 * dx * dx + dy * dy * 4 <= 64 * 64:
        return (110, 110, 105)
    if abs(dx) <= 10 and -30 <= dy <= 22 or abs(dx) <= 2 and 22 < dy <= 70:
        return (150, 150, 140)
    return (40, 44, 40)


def bar(x, y):
    k = 1.0 - x / 160.0
    return (255, 255, 255, int(200 * k))


def store(shape):
    def pixel(x, y):
        if shape == "hydra":
            inside = 1 <= x <= 6 and 1 <= y <= 10 and not (y == 2 and x in (2, 5))
        elif shape == "stinger":
            inside = 3 <= x <= 4 and 0 <= y <= 11 or y >= 9 and 1 <= x <= 6
        else:
            inside = 2 <= x <= 5 and 0 <= y <= 11 or y >= 10 and 1 <= x <= 6
        return (255, 255, 255, 255) if inside else (0, 0, 0, 0)
    return pixel


def marker(hollow):
    def pixel(x, y):
        edge = x in (0, 19) or y in (0, 7)
        return (255, 255, 255, 255) if edge or not hollow else (0, 0, 0, 0)
    return pixel


def pylon(x, y):
    return (255, 255, 255, 255) if 8 <= x <= 11 or y >= 16 and 2 <= x <= 17 else (0, 0, 0, 0)


def wings(x, y):
    return (255, 255, 255, 255) if 14 <= y <= 24 and (x < 36 or x >= 60) else (0, 0, 0, 0)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    pictures = [("farpbg", 256, 192, panel), ("farpsel", 128, 16, bar), ("farphyd", 8, 12, store("hydra")),
                ("farpstg", 8, 12, store("stinger")), ("farphel", 8, 12, store("hellfire")),
                ("farpmk1", 20, 8, marker(False)), ("farpmk2", 20, 8, marker(True)), ("farpext", 20, 20, pylon),
                ("farpwng", 96, 40, wings)]
    for name, w, h, pixel in pictures:
        # The panel is opaque; the others are clear where they draw nothing.
        write_png(os.path.join(out, name + ".png"), w, h, pixel, alpha=name != "farpbg")


if __name__ == "__main__":
    main()
