#!/usr/bin/env python3
"""Stroke font generator: the glyph designs below become FONT_TAB in panel/font.cpp.

Each glyph is a list of strokes on the 70-unit grid (capital height 70, advance 70,
x-height 50, descenders to -20); a stroke is a polyline whose first point is a move.
At the panel's 7-pixel height one grid step of 10 is one pixel (coordinates truncate),
so the shapes are laid on multiples of 10 first and refined only where the extra
points truncate onto the same pixels.

  gen_font.py                  rewrite the table between the markers in panel/font.cpp
  gen_font.py --check          only validate and print the counts
  gen_font.py --preview P H W  render the sheet to a PNG (this script's own renderer)
  gen_font.py --text P H W LINE...  render sample lines the same way

The picture the program itself draws comes from tools/font/sheet.cpp (FONT_SHEET through
the real rasteriser); this script's renderer is only a quick look while designing.
"""
import os
import struct
import sys
import zlib

GLYPH_COUNT = 162
POINT_COUNT = 1198
TABLE_BYTES = 2722

# fmt: off
GLYPHS = [
    (" ", ""),
    ("!", "30,70 30,20 ; 30,0 36,0 36,6 30,6 30,0"),
    ('"', "20,70 20,50 ; 40,70 40,50"),
    ("#", "20,10 20,60 ; 40,10 40,60 ; 10,25 50,25 ; 10,45 50,45"),
    ("$", "50,55 40,62 20,62 10,52 20,35 40,35 50,18 40,8 20,8 10,15 ; 30,70 30,0"),
    ("%", "10,0 50,70 ; 10,70 20,70 20,55 10,55 10,70 ; 40,15 50,15 50,0 40,0 40,15"),
    ("&", "50,0 15,45 15,60 25,70 35,60 35,50 10,25 10,10 20,0 35,0 50,20"),
    ("'", "30,70 30,50"),
    ("(", "40,70 30,60 25,45 25,25 30,10 40,0"),
    (")", "20,70 30,60 35,45 35,25 30,10 20,0"),
    ("*", "30,15 30,55 ; 15,25 45,45 ; 15,45 45,25"),
    ("+", "10,35 50,35 ; 30,55 30,15"),
    (",", "30,0 30,6 36,6 36,-4 28,-14"),
    ("-", "15,35 45,35"),
    (".", "30,0 36,0 36,6 30,6 30,0"),
    ("/", "10,0 50,70"),
    ("0", "10,10 10,60 20,70 40,70 50,60 50,10 40,0 20,0 10,10"),
    ("1", "20,60 30,70 30,0 ; 20,0 40,0"),
    ("2", "10,60 20,70 40,70 50,60 50,48 44,40 10,0 50,0"),
    ("3", "10,60 20,70 40,70 50,60 50,45 40,35 50,25 50,10 40,0 20,0 10,10 ; 20,35 40,35"),
    ("4", "40,0 40,70 10,20 50,20"),
    ("5", "50,70 10,70 10,40 40,40 50,30 50,10 40,0 20,0 10,10"),
    ("6", "45,70 20,70 10,60 10,10 20,0 40,0 50,10 50,30 40,40 10,40"),
    ("7", "10,70 50,70 50,60 20,0"),
    ("8", "20,35 10,45 10,60 20,70 40,70 50,60 50,45 40,35 20,35 10,25 10,10 20,0 40,0 50,10 50,25 40,35"),
    ("9", "50,30 20,30 10,40 10,60 20,70 40,70 50,60 50,10 40,0 15,0"),
    (":", "30,0 36,0 36,6 30,6 30,0 ; 30,40 36,40 36,46 30,46 30,40"),
    (";", "30,40 36,40 36,46 30,46 30,40 ; 30,0 30,6 36,6 36,-4 28,-14"),
    ("<", "45,60 15,35 45,10"),
    ("=", "10,25 50,25 ; 10,45 50,45"),
    (">", "15,60 45,35 15,10"),
    ("?", "10,60 20,70 40,70 50,60 50,45 30,30 30,20 ; 30,0 36,0 36,6 30,6 30,0"),
    ("@", "45,20 45,45 30,45 25,40 25,25 30,20 45,20 55,25 55,55 45,65 20,65 10,55 10,15 20,5 50,5"),
    ("A", "10,0 10,50 30,70 50,50 50,0 ; 10,30 50,30"),
    ("B", "10,40 40,40 50,50 50,60 40,70 10,70 10,0 40,0 50,10 50,30 40,40"),
    ("C", "50,60 40,70 20,70 10,60 10,10 20,0 40,0 50,10"),
    ("D", "10,0 10,70 35,70 50,55 50,15 35,0 10,0"),
    ("E", "50,70 10,70 10,0 50,0 ; 10,40 40,40"),
    ("F", "50,70 10,70 10,0 ; 10,40 40,40"),
    ("G", "50,60 40,70 20,70 10,60 10,10 20,0 40,0 50,10 50,30 30,30"),
    ("H", "10,0 10,70 ; 50,0 50,70 ; 10,40 50,40"),
    ("I", "20,70 40,70 ; 30,70 30,0 ; 20,0 40,0"),
    ("J", "30,70 50,70 50,10 40,0 20,0 10,10 10,20"),
    ("K", "10,0 10,70 ; 50,70 10,30 ; 25,45 50,0"),
    ("L", "10,70 10,0 50,0"),
    ("M", "10,0 10,70 30,30 50,70 50,0"),
    ("N", "10,0 10,70 50,0 50,70"),
    ("O", "20,0 10,4 5,15 5,55 10,66 20,70 40,70 50,66 55,55 55,15 50,4 40,0 20,0"),
    ("P", "10,0 10,70 40,70 50,60 50,45 40,35 10,35"),
    ("Q", "20,0 10,4 5,15 5,55 10,66 20,70 40,70 50,66 55,55 55,15 50,4 40,0 20,0 ; 35,15 55,-5"),
    ("R", "10,0 10,70 40,70 50,60 50,45 40,35 10,35 ; 30,35 50,0"),
    ("S", "50,60 40,70 20,70 10,60 10,45 20,35 40,35 50,25 50,10 40,0 20,0 10,10"),
    ("T", "10,70 50,70 ; 30,70 30,0"),
    ("U", "10,70 10,10 20,0 40,0 50,10 50,70"),
    ("V", "10,70 30,0 50,70"),
    ("W", "5,70 15,0 30,40 45,0 55,70"),
    ("X", "10,70 50,0 ; 50,70 10,0"),
    ("Y", "10,70 30,35 50,70 ; 30,35 30,0"),
    ("Z", "10,70 50,70 10,0 50,0"),
    ("[", "40,75 25,75 25,-10 40,-10"),
    ("\\", "20,70 50,0"),
    ("]", "20,75 35,75 35,-10 20,-10"),
    ("^", "15,50 30,70 45,50"),
    ("_", "2,-10 68,-10"),
    ("`", "25,70 35,60"),
    ("a", "50,50 50,0 ; 50,40 40,50 20,50 10,40 10,10 20,0 40,0 50,10"),
    ("b", "10,70 10,0 ; 10,40 20,50 40,50 50,40 50,10 40,0 20,0 10,10"),
    ("c", "50,40 40,50 20,50 10,40 10,10 20,0 40,0 50,10"),
    ("d", "50,70 50,0 ; 50,40 40,50 20,50 10,40 10,10 20,0 40,0 50,10"),
    ("e", "10,25 50,25 50,40 40,50 20,50 10,40 10,10 20,0 40,0 48,6"),
    ("f", "50,60 40,70 30,70 20,60 20,0 ; 10,50 40,50"),
    ("g", "50,50 50,-10 40,-20 15,-20 ; 50,40 40,50 20,50 10,40 10,10 20,0 40,0 50,10"),
    ("h", "10,70 10,0 ; 10,40 20,50 40,50 50,40 50,0"),
    ("i", "20,50 30,50 30,0 ; 20,0 40,0 ; 30,70 36,70 36,76 30,76 30,70"),
    ("j", "30,50 40,50 40,-10 30,-20 15,-20 ; 40,70 46,70 46,76 40,76 40,70"),
    ("k", "10,70 10,0 ; 45,50 10,20 ; 23,31 50,0"),
    ("l", "20,70 30,70 30,10 40,0 50,0"),
    ("m", "10,0 10,50 ; 10,40 20,50 30,40 30,0 ; 30,40 40,50 50,40 50,0"),
    ("n", "10,0 10,50 ; 10,40 20,50 40,50 50,40 50,0"),
    ("o", "20,0 10,10 10,40 20,50 40,50 50,40 50,10 40,0 20,0"),
    ("p", "10,50 10,-20 ; 10,40 20,50 40,50 50,40 50,10 40,0 20,0 10,10"),
    ("q", "50,50 50,-20 ; 50,40 40,50 20,50 10,40 10,10 20,0 40,0 50,10"),
    ("r", "10,0 10,50 ; 10,35 25,50 45,50 50,45"),
    ("s", "50,40 40,50 20,50 10,40 10,35 20,25 40,25 50,15 50,10 40,0 20,0 10,10"),
    ("t", "20,65 20,10 30,0 45,0 ; 10,50 45,50"),
    ("u", "10,50 10,10 20,0 40,0 50,10 ; 50,50 50,0"),
    ("v", "10,50 30,0 50,50"),
    ("w", "10,50 20,0 30,35 40,0 50,50"),
    ("x", "10,50 50,0 ; 50,50 10,0"),
    ("y", "10,50 30,0 ; 50,50 25,-12 20,-18 10,-20"),
    ("z", "10,50 50,50 10,0 50,0"),
    ("{", "40,75 30,68 30,42 20,32 30,22 30,-3 40,-10"),
    ("|", "30,70 30,0"),
    ("}", "20,75 30,68 30,42 40,32 30,22 30,-3 20,-10"),
    ("~", "5,30 15,40 25,40 35,30 45,30 55,40"),
    # Cyrillic capitals
    ("А", "10,0 10,50 30,70 50,50 50,0 ; 10,30 50,30"),
    ("Б", "50,70 10,70 10,0 40,0 50,10 50,30 40,40 10,40"),
    ("В", "10,40 40,40 50,50 50,60 40,70 10,70 10,0 40,0 50,10 50,30 40,40"),
    ("Г", "50,70 10,70 10,0"),
    ("Д", "5,-15 5,0 55,0 55,-15 ; 10,0 17,15 21,35 25,70 45,70 45,0"),
    ("Е", "50,70 10,70 10,0 50,0 ; 10,40 40,40"),
    ("Ё", "50,70 10,70 10,0 50,0 ; 10,40 40,40 ; 20,90 26,90 26,96 20,96 20,90 ; 40,90 46,90 46,96 40,96 40,90"),
    ("Ж", "2,70 30,35 2,0 ; 60,70 30,35 60,0 ; 30,70 30,0"),
    ("З", "10,60 20,70 40,70 50,60 50,45 40,35 50,25 50,10 40,0 20,0 10,10 ; 25,35 40,35"),
    ("И", "10,70 10,0 50,70 50,0"),
    ("Й", "10,70 10,0 50,70 50,0 ; 20,98 25,92 35,92 40,98"),
    ("К", "10,0 10,70 ; 50,70 10,30 ; 25,45 50,0"),
    ("Л", "5,0 12,2 18,10 22,30 25,70 50,70 50,0"),
    ("М", "10,0 10,70 30,30 50,70 50,0"),
    ("Н", "10,0 10,70 ; 50,0 50,70 ; 10,40 50,40"),
    ("О", "20,0 10,4 5,15 5,55 10,66 20,70 40,70 50,66 55,55 55,15 50,4 40,0 20,0"),
    ("П", "10,0 10,70 50,70 50,0"),
    ("Р", "10,0 10,70 40,70 50,60 50,45 40,35 10,35"),
    ("С", "50,60 40,70 20,70 10,60 10,10 20,0 40,0 50,10"),
    ("Т", "10,70 50,70 ; 30,70 30,0"),
    ("У", "50,70 20,0 10,0 ; 10,70 33,30"),
    ("Ф", "30,0 30,70 ; 20,60 10,50 10,25 20,15 40,15 50,25 50,50 40,60 20,60"),
    ("Х", "10,70 50,0 ; 50,70 10,0"),
    ("Ц", "10,70 10,0 60,0 60,-15 ; 50,0 50,70"),
    ("Ч", "10,70 10,45 20,35 50,35 ; 50,70 50,0"),
    ("Ш", "10,70 10,0 50,0 50,70 ; 30,70 30,0"),
    ("Щ", "10,70 10,0 60,0 60,-15 ; 30,70 30,0 ; 50,0 50,70"),
    ("Ъ", "2,70 15,70 15,0 40,0 50,10 50,30 40,40 15,40"),
    ("Ы", "5,70 5,0 25,0 35,10 35,30 25,40 5,40 ; 55,70 55,0"),
    ("Ь", "10,70 10,0 40,0 50,10 50,30 40,40 10,40"),
    ("Э", "10,60 20,70 40,70 50,60 50,10 40,0 20,0 10,10 ; 25,35 50,35"),
    ("Ю", "5,0 5,70 ; 5,35 20,35 ; 30,0 20,10 20,60 30,70 45,70 55,60 55,10 45,0 30,0"),
    ("Я", "50,0 50,70 20,70 10,60 10,45 20,35 50,35 ; 30,35 10,0"),
    # Cyrillic small letters
    ("а", "50,50 50,0 ; 50,40 40,50 20,50 10,40 10,10 20,0 40,0 50,10"),
    ("б", "50,72 40,68 25,64 15,57 10,45 10,10 20,0 40,0 50,10 50,30 40,40 10,40"),
    ("в", "10,30 40,30 50,20 50,10 40,0 10,0 10,50 35,50 45,45 45,35 40,30"),
    ("г", "50,50 10,50 10,0"),
    ("д", "5,-15 5,0 55,0 55,-15 ; 10,0 17,12 21,25 25,50 45,50 45,0"),
    ("е", "10,25 50,25 50,40 40,50 20,50 10,40 10,10 20,0 40,0 48,6"),
    ("ё", "10,25 50,25 50,40 40,50 20,50 10,40 10,10 20,0 40,0 48,6 ; 20,70 26,70 26,76 20,76 20,70 ; 40,70 46,70 46,76 40,76 40,70"),
    ("ж", "2,50 30,25 2,0 ; 60,50 30,25 60,0 ; 30,50 30,0"),
    ("з", "10,40 20,50 40,50 50,40 40,25 50,10 40,0 20,0 10,10 ; 25,25 40,25"),
    ("и", "10,50 10,0 50,50 50,0"),
    ("й", "10,50 10,0 50,50 50,0 ; 20,76 25,70 35,70 40,76"),
    ("к", "10,50 10,0 ; 45,50 10,20 ; 23,31 50,0"),
    ("л", "5,0 12,2 18,10 22,25 25,50 50,50 50,0"),
    ("м", "10,0 10,50 30,20 50,50 50,0"),
    ("н", "10,0 10,50 ; 50,0 50,50 ; 10,25 50,25"),
    ("о", "20,0 10,10 10,40 20,50 40,50 50,40 50,10 40,0 20,0"),
    ("п", "10,0 10,50 50,50 50,0"),
    ("р", "10,50 10,-20 ; 10,40 20,50 40,50 50,40 50,10 40,0 20,0 10,10"),
    ("с", "50,40 40,50 20,50 10,40 10,10 20,0 40,0 50,10"),
    ("т", "10,50 50,50 ; 30,50 30,0"),
    ("у", "10,50 30,0 ; 50,50 25,-12 20,-18 10,-20"),
    ("ф", "30,70 30,-20 ; 20,50 10,40 10,10 20,0 40,0 50,10 50,40 40,50 20,50"),
    ("х", "10,50 50,0 ; 50,50 10,0"),
    ("ц", "10,50 10,0 60,0 60,-15 ; 50,0 50,50"),
    ("ч", "10,50 10,30 20,20 50,20 ; 50,50 50,0"),
    ("ш", "10,50 10,0 50,0 50,50 ; 30,50 30,0"),
    ("щ", "10,50 10,0 60,0 60,-15 ; 30,50 30,0 ; 50,0 50,50"),
    ("ъ", "2,50 15,50 15,0 40,0 50,10 50,20 40,30 15,30"),
    ("ы", "5,50 5,0 25,0 35,10 35,20 25,30 5,30 ; 55,50 55,0"),
    ("ь", "10,50 10,0 40,0 50,10 50,20 40,30 10,30"),
    ("э", "10,40 20,50 40,50 50,40 50,10 40,0 20,0 10,10 ; 25,25 50,25"),
    ("ю", "5,0 5,50 ; 5,25 20,25 ; 30,0 20,10 20,40 30,50 45,50 55,40 55,10 45,0 30,0"),
    ("я", "50,0 50,50 20,50 10,40 10,30 20,20 50,20 ; 30,20 10,0"),
    # the numero sign: a narrow N and a raised, underlined o
    ("№", "5,0 5,70 35,0 35,70 ; 47,70 42,65 42,50 47,45 55,45 60,50 60,65 55,70 47,70 ; 42,20 60,20"),
]
# fmt: on


def code_of(ch):
    return ch.encode("cp866")[0]


def parse(strokes):
    """Returns the glyph's points as (x, y, pen_down)."""
    pts = []
    for stroke in strokes.split(";"):
        words = stroke.split()
        for i, w in enumerate(words):
            x, y = (int(v) for v in w.split(","))
            pts.append((x, y, i > 0))
    return pts


def check(glyphs):
    codes = [code_of(ch) for ch, _ in glyphs]
    assert len(codes) == GLYPH_COUNT, f"{len(codes)} glyphs"
    assert len(set(codes)) == len(codes), "duplicate glyph"
    assert max(codes) < 255, "a header (255, 255) would end the table"
    total = 0
    for ch, strokes in glyphs:
        pts = parse(strokes)
        assert len(pts) < 256, ch
        if pts:
            assert not pts[0][2], f"{ch!r} must start with a move"
        for x, y, down in pts:
            # a move to x = 1 would start a pair with 255, the end marker
            assert 2 <= x <= 110, f"{ch!r}: x {x}"
            # y = -1 would be the byte 255, a glyph header
            assert -70 <= y <= 127 and y != -1, f"{ch!r}: y {y}"
        total += len(pts)
    return total


def encode(glyphs):
    out = bytearray()
    for ch, strokes in sorted(glyphs, key=lambda g: code_of(g[0])):
        out += bytes((code_of(ch), 255))
        for x, y, down in parse(strokes):
            out += bytes((x if down else 256 - x, y & 255))
    out += bytes((255, 255))
    assert len(out) == TABLE_BYTES, len(out)
    return bytes(out)


def emit_cpp(glyphs):
    lines = []
    for ch, strokes in sorted(glyphs, key=lambda g: code_of(g[0])):
        pairs = [f"{code_of(ch)},255"]
        for x, y, down in parse(strokes):
            pairs.append(f"{x if down else 256 - x},{y & 255}")
        # a comment ending in a back-slash would swallow the next line
        name = {" ": "blank", "\\": "back-slash"}.get(ch, ch)
        body = ", ".join(pairs) + ","
        lines.append(f"    // {code_of(ch):#04x} {name}\n    {body}")
    lines.append("    255, 255,  // end of the table")
    return "\n".join(lines) + "\n"


def write_table(glyphs, path):
    begin, end = "// BEGIN generated table\n", "    // END generated table\n"
    with open(path, encoding="utf-8") as f:
        text = f.read()
    i, j = text.index(begin) + len(begin), text.index(end)
    text = text[:i] + emit_cpp(glyphs) + text[j:]
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


# ---- preview: the drawing rule of TEXT_OUT with a plain Bresenham line ----

def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def line(img, w, h, x0, y0, x1, y1):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        if 0 <= x0 < w and 0 <= y0 < h:
            img[y0][x0] = 1
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def draw_glyph(img, w, h, pts, px, py, height, width):
    cx, cy = px, py
    for gx, gy, down in pts:
        qx = tdiv(gx * width, 70) + px
        qy = tdiv(gy * -height, 70) + py
        if down:
            line(img, w, h, cx, cy, qx, qy)
        cx, cy = qx, qy


def write_png(img, path, scale):
    w, h = len(img[0]), len(img)
    raw = bytearray()
    for row in img:
        line_bytes = bytes(255 * (1 - v) for v in row for _ in range(scale))
        for _ in range(scale):
            raw += b"\0" + line_bytes

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w * scale, h * scale, 8, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def preview_text(glyphs, path, height, width, lines):
    by_code = {code_of(ch): parse(s) for ch, s in glyphs}
    pitch = height + 6
    w = max(len(t) for t in lines) * width + 8
    h = len(lines) * pitch + 8
    img = [[0] * w for _ in range(h)]
    for i, t in enumerate(lines):
        for k, ch in enumerate(t.encode("cp866")):
            if ch in by_code:
                draw_glyph(img, w, h, by_code[ch], 4 + k * width, 4 + height + i * pitch, height, width)
    write_png(img, path, max(1, 1000 // w))


def preview(glyphs, path, height, width):
    by_code = {code_of(ch): parse(s) for ch, s in glyphs}
    rows = sorted({c >> 4 for c in by_code})
    cell_w, cell_h = width + 4, height * 2
    w, h = 16 * cell_w + 8, len(rows) * cell_h + height
    img = [[0] * w for _ in range(h)]
    for r, hi in enumerate(rows):
        for lo in range(16):
            c = hi * 16 + lo
            if c in by_code:
                draw_glyph(img, w, h, by_code[c], 4 + lo * cell_w, (r + 1) * cell_h - height // 3, height, width)
    write_png(img, path, max(1, 900 // w))


def main():
    total = check(GLYPHS)
    print(f"{len(GLYPHS)} glyphs, {total} points")
    if len(sys.argv) > 1 and sys.argv[1] == "--preview":
        preview(GLYPHS, sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--text":
        preview_text(GLYPHS, sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5:])
        return
    assert total == POINT_COUNT, f"{total} points, want {POINT_COUNT}"
    encode(GLYPHS)
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        return
    here = os.path.dirname(os.path.abspath(__file__))
    write_table(GLYPHS, os.path.join(here, "..", "..", "panel", "font.cpp"))


if __name__ == "__main__":
    main()
