#!/usr/bin/env bash
# Regenerates every picture of the README and the user guide, and the desktop icon, by
# running the real program headless on the example programs.
#
#   bash scripts/pictures.sh [--check] [BUILD_DIR]   (default: build; configured and built when needed)
#
# --check writes nothing into the tree: it makes the pictures aside and fails, naming them,
# when any differs from the one in docs/images or data (the runs are deterministic).
#
# Each picture is one run of `torvelina --headless` whose key script leads to the screen
# and then runs out: the program writes the screen (--screenshot) and stops with status 3,
# without saving settings, so every run starts from the same defaults. The runs happen in
# one fixed directory, /tmp/torvelina-pictures/WORK (not $TMPDIR), so that the directory the
# file dialog shows is the same on every machine. Needs python3 (standard library only) for
# the icon.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVELINA_TESTS=OFF -DTORVELINA_BENCH=OFF
fi
cmake --build "$build" -j"$(nproc)" --target torvelina torvelina-cli torvelina_core
bin="$build/bin/torvelina"
cli="$build/bin/torvelina-cli"

base=/tmp/torvelina-pictures
work="$base/WORK"
rm -rf "$base"
mkdir -p "$work"
if [ "$check" -eq 1 ]; then
  images="$base/out/docs/images" icon="$base/out/data/torvelina.png"
else
  images="$root/docs/images" icon="$root/data/torvelina.png"
fi
mkdir -p "$images" "$(dirname "$icon")"
trap 'rm -rf "$base"' EXIT
cp "$root/examples/PART.N33" "$root/examples/WAVE.CNC" "$work/"
cd "$work"
# A second .CNC file for the file dialog, written by the batch tool as "Вывод в файл" would.
"$cli" convert --date 2004-03-05 PART.N33 PART.CNC

# shot NAME FILE KEYS: the screen at the point where KEYS run out, as docs/images/NAME.png.
# FILE may be "-" for a start without a program (banner and format menu).
shot() {
  local name="$1" file="$2" keys="$3" out="$base/$1.png" status=0
  local args=(--headless --date 2004-03-05 --screenshot "$out" --keys "$keys")
  [ "$file" != "-" ] && args+=("$file")
  "$bin" "${args[@]}" 2>"$base/err.txt" || status=$?
  if [ "$status" -ne 3 ] || [ ! -s "$out" ]; then
    echo "pictures: $name: exit status $status (want 3, the key script used up)" >&2
    cat "$base/err.txt" >&2
    exit 1
  fi
  rm -f KDR.TMP BUF.TMP
  mv "$out" "$images/$name.png"
  [ "$check" -eq 1 ] || echo "docs/images/$name.png"
}

L='{Left}' R='{Right}' U='{Up}'
rep() { local s="" i; for ((i = 0; i < $2; i++)); do s+="$1"; done; printf '%s' "$s"; }

# README
shot banner - ''
shot main-menu PART.N33 ''
shot part-image WAVE.CNC '86-7{Enter}3-40{Enter}{Esc}45{Enter}{Enter}'
# shellcheck disable=SC2016 # the key $ (four windows), not an expansion
shot four-windows WAVE.CNC '${Ctrl+B}'
# User guide
shot file-dialog - '3'
shot cutter-list PART.N33 '1'
shot cutter-editor PART.N33 '11'
shot editor-lat PART.N33 '91'
shot editor-rus PART.N33 "117{Ctrl+A}$(rep '{Bksp}' 5)ifhjdfz"
shot trace-1 WAVE.CNC '2-10{Enter}'
shot trace-2 WAVE.CNC '2-10{Enter}3'
shot blank PART.N33 '8'
shot cursor PART.N33 "881$(rep "$L" 4)$(rep "$U" 6) $(rep "$R" 13)"
shot clamps PART.N33 "881$(rep "$L" 4)$(rep "$U" 6) $(rep "$R" 13) 15{Enter}10{Enter}"
shot data PART.N33 "6$(rep "$R" 4)$(rep "$U" 2)u"
shot view-recall PART.N33 'v0'
shot output-menu PART.N33 '9'
# PART.CNC exists, so the dialog asks first whether to replace it: Y.
shot output-settings PART.N33 '93{Enter}{Enter}Y'

# The font sheet: our own small program draws FONT_SHEET through the real rasteriser.
sdl_libs="$(pkg-config --libs sdl2 2>/dev/null || true)"
# shellcheck disable=SC2086
g++ -std=c++20 -O1 -I"$root" "$root/tools/font/sheet.cpp" "$build/libtorvelina_core.a" -lpng $sdl_libs \
  -o "$base/sheet"
"$base/sheet" "$images/font-sheet.png" 24 16
[ "$check" -eq 1 ] || echo "docs/images/font-sheet.png"

# The icon: the shaded wave part drawn by the batch tool, cut out of its window and
# scaled down to 128 x 128 with a transparent background.
"$cli" simulate --blank -20,-20,-40,140,100,-7 --view 8 --screen 400x400 --png "$base/icon-src.png" WAVE.CNC >/dev/null
python3 - "$base/icon-src.png" "$icon" <<'EOF'
import struct, sys, zlib

def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, lace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and ctype == 2 and lace == 0, "want 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), 3 * w, [], bytearray(3 * w)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b, c = prev[i], prev[i - 3] if i >= 3 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, rows

def write_png(path, size, rgba):
    raw = b"".join(b"\0" + bytes(rgba[y * size * 4:(y + 1) * size * 4]) for y in range(size))
    chunk = lambda k, d: struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

w, h, rows = read_png(sys.argv[1])
px = lambda x, y: tuple(rows[y][3 * x:3 * x + 3])
# Inside the window frame and above the panel; the background is black.
x0, x1, y0, y1 = 12, w - 12, 12, h - 70
pts = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if px(x, y) != (0, 0, 0)]
bx0, bx1 = min(p[0] for p in pts), max(p[0] for p in pts) + 1
by0, by1 = min(p[1] for p in pts), max(p[1] for p in pts) + 1
side = max(bx1 - bx0, by1 - by0)
cx, cy = (bx0 + bx1) / 2, (by0 + by1) / 2
size = 128
out = bytearray(size * size * 4)
for oy in range(size):
    for ox in range(size):
        r = g = b = n = total = 0
        sx0, sx1 = cx - side / 2 + ox * side / size, cx - side / 2 + (ox + 1) * side / size
        sy0, sy1 = cy - side / 2 + oy * side / size, cy - side / 2 + (oy + 1) * side / size
        for y in range(int(sy0), max(int(sy0) + 1, int(sy1))):
            for x in range(int(sx0), max(int(sx0) + 1, int(sx1))):
                total += 1
                if 0 <= x < w and 0 <= y < h and x0 <= x < x1 and y0 <= y < y1:
                    p = px(x, y)
                    if p != (0, 0, 0):
                        r, g, b, n = r + p[0], g + p[1], b + p[2], n + 1
        i = 4 * (oy * size + ox)
        if n:
            out[i:i + 4] = bytes((r // n, g // n, b // n, 255 * n // total))
write_png(sys.argv[2], size, out)
EOF
if [ "$check" -eq 0 ]; then
  echo "data/torvelina.png"
  exit 0
fi
stale=0
for f in "$images"/*.png "$icon"; do
  rel="${f#"$base/out/"}"
  if ! cmp -s "$f" "$root/$rel"; then
    echo "pictures: $rel is stale (run bash scripts/pictures.sh)" >&2
    stale=1
  fi
done
for f in "$root"/docs/images/*.png; do
  [ -f "$images/$(basename "$f")" ] || { echo "pictures: ${f#"$root/"} is made by nobody" >&2; stale=1; }
done
[ "$stale" -eq 0 ] && echo "pictures: all up to date"
exit "$stale"
