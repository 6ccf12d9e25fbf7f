#!/usr/bin/env python3
# Writes WAVE.STL: the design surface of WAVE.CNC, z = -15 + 8 sin(x / 18) cos(y / 22) over
# 0 .. 120 x 0 .. 80, as a binary STL of 2 x 60 x 40 triangles. The program runs the ball's tip
# along this surface, so its side cuts into the slopes: `torvelina-cli compare` shows where.
#   python3 examples/make_wave_model.py [OUT]   (default: WAVE.STL beside this script)
import math
import os
import struct
import sys

X0, X1, Y0, Y1, NX, NY = 0.0, 120.0, 0.0, 80.0, 60, 40


def surface(x, y):
    return -15.0 + 8.0 * math.sin(x / 18.0) * math.cos(y / 22.0)


def corner(a, b):
    x = X0 + (X1 - X0) * a / NX
    y = Y0 + (Y1 - Y0) * b / NY
    return (x, y, surface(x, y))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "WAVE.STL")
    facets = []
    for a in range(NX):
        for b in range(NY):
            p, q, r, s = corner(a, b), corner(a + 1, b), corner(a + 1, b + 1), corner(a, b + 1)
            facets += [(p, q, r), (p, r, s)]
    with open(out, "wb") as f:
        f.write(b"WAVE design surface".ljust(80, b" "))
        f.write(struct.pack("<I", len(facets)))
        for t in facets:
            f.write(struct.pack("<3f", 0, 0, 1))
            for v in t:
                f.write(struct.pack("<3f", *v))
            f.write(b"\0\0")


main()
