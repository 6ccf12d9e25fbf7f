#!/usr/bin/env python3
# Writes WAVE.CNC: a 3D finishing program over a wave-shaped surface, zig-zag along X.
# The ball-nosed cutter 1 (20 mm, corner radius 10, the program's default) follows the
# surface z = -15 + 8 sin(x / 18) cos(y / 22) with its tip; rows 2.5 mm apart, points 2 mm
# apart, so the part image shows the scallops between the rows.
#   python3 examples/make_wave.py [OUT]   (default: WAVE.CNC beside this script)
import math
import os
import sys

X0, X1, Y0, Y1 = 0.0, 120.0, 0.0, 80.0
DX, DY = 2.0, 2.5
SAFE = 10.0


def surface(x, y):
    return -15.0 + 8.0 * math.sin(x / 18.0) * math.cos(y / 22.0)


def fmt(v):
    return f"{v:.3f}".rstrip("0").rstrip(".") if abs(v) >= 0.0005 else "0"


def program():
    lines = ["%", "(WAVE: FINISHING, BALL D20)", "N1 G90 T1"]
    nx = int(round((X1 - X0) / DX))
    ny = int(round((Y1 - Y0) / DY))
    lines.append(f"G0 X{fmt(X0)} Y{fmt(Y0)} Z{fmt(SAFE)}")
    lines.append(f"G1 Z{fmt(surface(X0, Y0))} F300")
    first = True
    for j in range(ny + 1):
        y = Y0 + j * DY
        xs = range(nx + 1) if j % 2 == 0 else range(nx, -1, -1)
        for i in xs:
            if j == 0 and i == 0:
                continue  # the plunge ended there
            x = X0 + i * DX
            word = f"X{fmt(x)} Y{fmt(y)} Z{fmt(surface(x, y))}"
            lines.append(("G1 " + word + " F800") if first else word)
            first = False
    lines.append(f"G0 Z{fmt(SAFE)}")
    lines.append("M02")
    return lines


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "WAVE.CNC")
    with open(out, "wb") as f:
        n = 1
        for line in program():
            # Block numbers as the old controls want them; the header lines keep theirs.
            if not line.startswith(("%", "(", "N")):
                n += 1
                line = f"N{n} {line}"
            f.write(line.encode("cp866") + b"\r\n")


if __name__ == "__main__":
    main()
