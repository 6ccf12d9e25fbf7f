#!/usr/bin/env bash
# Builds the product in its Release configuration with the benchmarks, runs the benchmark of
# every performance goal, times the peer interpreter (LinuxCNC's rs274, when installed) on the
# very programs our readers read, and prints one table: each figure is a median with its
# spread (fastest .. slowest pass), each ratio is taken against the peer or the reference on the
# same program, and every reference of our own is built with the flags of what it is compared
# with (the same build, the same compiler options).
# Usage: scripts/bench.sh [build directory] [repetitions]   (default build-bench, 3; TORVELINA_JOBS
# sets the build's parallel jobs, all cores by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
reps="${2:-3}"
work="$(mktemp -d "${TMPDIR:-/tmp}/torvelina-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
{ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVELINA_TESTS=OFF -DTORVELINA_BENCH=ON &&
  cmake --build "$build" -j"${TORVELINA_JOBS:-$(nproc)}" --target torvelina torvelina-cli torvelina_bench; } \
  >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
flags="$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:[A-Z]*=//p' "$build/CMakeCache.txt")"
export TORVELINA_BENCH_PROGRAMS="$work"  # the reading benchmarks leave their programs here for the peer

echo "reading every format (about a minute) ..." >&2
"$build/bin/torvelina_bench" --benchmark_filter='^BM_Read(Dialect|Growth)' --benchmark_out="$work/read.json" \
  --benchmark_out_format=json >"$work/read.log" 2>&1 || { cat "$work/read.log" >&2; exit 1; }

goals='^BM_(KdrWalkSideBySide|RedrawToolpath1M|ToolpathAlone1M|PartImageAlone|RedrawPartImage|PartImageCommand100k|SweepKernelSideBySide|EnvelopeFinishing1M|StampFinishingPart|StartupToMainMenu1MB|PlanMillionSegments|PlaybackPicture100k|PlaybackStepBack100k|Animate100Pictures100k|OpenVsInfo)'
echo "the other goals, $reps times each (a few minutes) ..." >&2
"$build/bin/torvelina_bench" --benchmark_filter="$goals" --benchmark_repetitions="$reps" \
  --benchmark_out="$work/bench.json" --benchmark_out_format=json >"$work/bench.log" 2>&1 ||
  { cat "$work/bench.log" >&2; exit 1; }

# The peer on the .NGC programs the reading benchmarks wrote (the .CNC and .TRM ones are the
# same bytes; the other formats spell the same moves their own way), $reps runs each, in the
# scratch directory (it may leave files where it runs). A run that fails is not counted.
peer="$work/peer.txt"
: >"$peer"
if command -v rs274 >/dev/null 2>&1; then
  for prog in LINEAR ARCS; do
    for ((k = 0; k < reps; k++)); do
      start=$(date +%s.%N)
      status=0
      (cd "$work" && rs274 -g "$prog.NGC" "peer-$prog-$k.out" </dev/null >/dev/null 2>&1) || status=$?
      end=$(date +%s.%N)
      echo "$prog $start $end $status" >>"$peer"
      rm -f "$work/peer-$prog-$k.out"
    done
  done
fi

python3 - "$work/read.json" "$work/bench.json" "$peer" "$(nproc)" "$flags" <<'EOF'
import json, statistics, sys
read = json.load(open(sys.argv[1]))
bench = json.load(open(sys.argv[2]))
cores, flags = sys.argv[4], sys.argv[5]
BLOCKS = 1e6  # blocks of every reading program

# The peer's rates in blocks per second by program, one a run.
peer, peer_failed = {}, 0
for line in open(sys.argv[3]):
    prog, start, end, status = line.split()
    if status != "0":
        peer_failed += 1
        continue
    peer.setdefault(prog, []).append(BLOCKS / (float(end) - float(start)))

rows = []
def row(goal, what, figure, spread, reference, ratio, target, met):
    rows.append((goal, what, figure, spread, reference, ratio, target,
                 "yes" if met else ("no" if met is not None else "-")))

def fmt_range(lo, hi, f):
    return (f % lo) + " .. " + (f % hi)

# ---- reading: every format against the peer and against a plain read of its file
dialects = [r for r in read["benchmarks"] if r["name"].startswith("BM_ReadDialect") and not r.get("error_occurred")]
for r in dialects:
    label = r.get("label", "?")
    shape = "ARCS" if label.endswith("arcs") else "LINEAR"
    rate, lo, hi = r["blocks/s"], BLOCKS / (r["ms max"] / 1e3), BLOCKS / (r["ms min"] / 1e3)
    what = "%s, %.2f M frames" % (label, r["frames"] / 1e6)
    if shape in peer:
        p = statistics.median(peer[shape])
        q = rate / p
        row("2 read", what, "%.2f M/s" % (rate / 1e6), fmt_range(lo / 1e6, hi / 1e6, "%.2f"),
            "rs274 %.3f M/s (%s)" % (p / 1e6, fmt_range(min(peer[shape]) / 1e6, max(peer[shape]) / 1e6, "%.3f")),
            "%.1fx (%s)" % (q, fmt_range(lo / max(peer[shape]), hi / min(peer[shape]), "%.1f")), ">= 20x peer", q >= 20)
    else:
        row("2 read", what, "%.2f M/s" % (rate / 1e6), fmt_range(lo / 1e6, hi / 1e6, "%.2f"), "rs274 not installed",
            "", ">= 20x peer", None)
    q = r["ms"] / r["plain ms"]
    row("2 read", "%s vs plain read" % label, "%.1f ms" % r["ms"], fmt_range(r["ms min"], r["ms max"], "%.1f"),
        "plain %.1f ms (%s)" % (r["plain ms"], fmt_range(r["plain min"], r["plain max"], "%.1f")),
        "%.1fx" % q, "<= 10x plain", q <= 10)
grow = {r["name"].split("/")[1]: r for r in read["benchmarks"] if r["name"].startswith("BM_ReadGrowth")}
if "1" in grow and "10" in grow:
    a, b = grow["1"], grow["10"]
    q = b["ns/block"] / a["ns/block"]
    row("2 store", "fresh store, 10M vs 1M arc blocks", "%.0f ns/block" % b["ns/block"],
        fmt_range(b["ns/block min"], b["ns/block max"], "%.0f"),
        "1M: %.0f ns/block (%s)" % (a["ns/block"], fmt_range(a["ns/block min"], a["ns/block max"], "%.0f")),
        "%.2f" % q, "<= 1.2 (linear)", q <= 1.2)

# ---- the other goals: repetitions of each benchmark, median and spread
runs = {}
for r in bench["benchmarks"]:
    if r.get("run_type") == "aggregate" or r.get("error_occurred"):
        continue
    runs.setdefault(r.get("run_name", r["name"]), []).append(r)

def find(prefix):
    for name, rs in runs.items():
        if name.startswith(prefix):
            return rs
    return None

def ms(r):
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]]
    return r["real_time"] * unit

def med(values):
    return statistics.median(values), min(values), max(values)

store = find("BM_KdrWalkSideBySide")
if store:
    q = med([r["read ms"] / r["walk ms"] for r in store if r["walk ms"] > 0])
    w = med([r["walk ms"] for r in store])
    row("store", "walk 10M frames / one large read", "%.1f ms" % w[0], fmt_range(w[1], w[2], "%.1f"),
        "one read %.1f ms" % statistics.median(r["read ms"] for r in store), "%.2f (%s)" % (q[0], fmt_range(q[1], q[2], "%.2f")),
        ">= 0.5", q[0] >= 0.5)

def timed(goal, name, what, digits, target, limit):
    rs = find(name)
    if not rs:
        return
    m = med([ms(r) for r in rs])
    met = None if limit is None else (m[0] < limit if target.startswith("< ") else m[0] <= limit)
    row(goal, what, "%.*f ms" % (digits, m[0]), fmt_range(m[1], m[2], "%%.%df" % digits), "", "", target, met)

timed("1 redraw", "BM_RedrawToolpath1M/0", "1M-frame picture, trace off", 0, "<= 250 ms", 250)
timed("1 redraw", "BM_ToolpathAlone1M", "1M-frame toolpath alone", 0, "<= 250 ms", 250)
timed("1 redraw", "BM_RedrawToolpath1M/1", "1M-frame picture, menu trace on", 0, "(info)", None)
timed("1 redraw", "BM_PartImageAlone", "part image, start-up capacity", 1, "<= 50 ms", 50)
timed("1 redraw", "BM_RedrawPartImage/0", "picture with part image", 1, "<= 50 ms", 50)
for k, cutter in enumerate(("ball", "flat", "bull", "cone")):
    rs = find("BM_SweepKernelSideBySide/%d" % k)
    if rs:
        q = med([r["cells/s"] / r["reference cells/s"] for r in rs if r["reference cells/s"] > 0])
        c = med([r["cells/s"] / 1e9 for r in rs])
        row("4 kernel", "stamp cells/s, %s" % cutter, "%.2f G/s" % c[0], fmt_range(c[1], c[2], "%.2f"),
            "plain int16 min %.2f G/s" % statistics.median(r["reference cells/s"] / 1e9 for r in rs),
            "%.2f (%s)" % (q[0], fmt_range(q[1], q[2], "%.2f")), ">= 0.7", q[0] >= 0.7)
timed("5 image", "BM_PartImageCommand100k", "part image, 100k segments", 0, "< 1000 ms", 1000)
env, stamp = find("BM_EnvelopeFinishing1M/2"), find("BM_StampFinishingPart")
if env:
    e = med([ms(r) / 1e3 for r in env])
    ref, ratio = "", ""
    if stamp:
        s = statistics.median(env[0]["segments"] / r["segments/s"] for r in stamp)
        ref, ratio = "stamping ~%.0f s" % s, "%.0fx" % (s / e[0])
    row("3 envelope", "1M segs, 24M cells, 2 thr", "%.2f s" % e[0], fmt_range(e[1], e[2], "%.2f"), ref, ratio,
        "< 1 s", e[0] < 1)
env1 = find("BM_EnvelopeFinishing1M/1")
if env1:
    x = med([r["x_min"] for r in env1])
    row("3 envelope", "1 thr over a min of the cells tested", "%.2f s" % statistics.median(ms(r) / 1e3 for r in env1), "",
        "plain int16 min %.1f ms" % statistics.median(r["min_ms"] for r in env1),
        "%.0fx (%s)" % (x[0], fmt_range(x[1], x[2], "%.0f")), "<= 20x", x[0] <= 20)
    for n, target in ((2, 1.8), (4, 3.5)):
        envn = find("BM_EnvelopeFinishing1M/%d" % n)
        if envn:  # repetitions paired in order
            q = med([ms(a) / ms(b) for a, b in zip(env1, envn)])
            row("3 envelope", "scaling, %d threads over 1" % n, "%.2fx" % q[0], fmt_range(q[1], q[2], "%.2f"), "", "",
                ">= %.1fx" % target, q[0] >= target)
for arg, what, target, limit in (("0/1", "open 1M linear blocks vs info", "<= 2x info", 2),
                                 ("1/1", "open 1M blocks with arcs vs info", "<= 2x info", 2),
                                 ("0/10", "open 10M linear blocks", "< 3000 ms", None)):
    rs = find("BM_OpenVsInfo/%s/" % arg)
    if rs:
        o, i = med([r["open ms"] for r in rs]), med([r["info ms"] for r in rs])
        q = med([r["open/info"] for r in rs])
        met = q[0] <= limit if limit else o[0] < 3000
        row("1 open", what, "%.0f ms" % o[0], fmt_range(o[1], o[2], "%.0f"), "info %.0f ms (%s)" % (i[0], fmt_range(i[1], i[2], "%.0f")),
            "%.1fx (%s)" % (q[0], fmt_range(q[1], q[2], "%.1f")), target, met)
timed("start", "BM_StartupToMainMenu1MB", "headless start, 1 MB program", 0, "< 100 ms", 100)
timed("cycle time", "BM_PlanMillionSegments", "planning 1M segments", 0, "< 500 ms", 500)
timed("play", "BM_PlaybackPicture100k", "playback picture, 100k segments", 1, "<= 40 ms", 40)
timed("play", "BM_PlaybackStepBack100k/1", "step back within C, with picture", 1, "< 50 ms", 50)
timed("play", "BM_PlaybackStepBack100k/0", "step back within C, map alone", 2, "(info)", None)
timed("play", "BM_Animate100Pictures100k/0", "100-picture GIF, 100k segments", 0, "< 5000 ms", 5000)
timed("play", "BM_Animate100Pictures100k/1", "100-picture APNG, 100k segments", 0, "< 5000 ms", 5000)

head = ("goal", "measure", "median", "spread", "reference", "ratio", "target", "met")
w = [max(len(str(x[i])) for x in rows + [head]) for i in range(len(head))]
line = lambda x: "  ".join(str(v).ljust(w[i]) for i, v in enumerate(x)).rstrip()
print(line(head))
print("  ".join("-" * n for n in w))
for x in rows:
    print(line(x))
print()
print("machine: %s cores; %s; Release build (%s)" % (cores, bench["context"].get("host_name", "?"), flags.strip()))
print("reading: 1M blocks a program, 7 paired passes (reader, then a plain read of the file); spreads are the")
print("fastest .. slowest pass; the peer reads the .NGC program of the same shape (the very bytes of the .CNC")
print("and .TRM ones), %s runs%s" % (len(next(iter(peer.values()))) if peer else 0, "" if peer else " (rs274 not installed)")
      + (" (%d failed runs of rs274 left out)" % peer_failed if peer_failed else ""))
EOF
