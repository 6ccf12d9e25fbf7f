#!/usr/bin/env bash
# Builds and runs the benchmark of every performance goal, times the peer interpreter
# (LinuxCNC's rs274) on the same linear program when it is installed, and prints one
# table of figures and ratios with the machine's core count.
# Usage: scripts/bench.sh [build directory]   (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVELINA_TESTS=OFF -DTORVELINA_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target torvelina torvelina-cli torvelina_bench >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/torvelina-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export TORVELINA_BENCH_LINEAR="$work/LINEAR.CNC"  # kept for the peer below

# Goals 2 and 4 are ratios of two speeds on a machine whose speed drifts from second to
# second: their benchmarks (…SideBySide) time both sides in turn and keep each side's best.
goals='^BM_(ReadLinear10M|ReadMixed10M|KdrWalkSideBySide|RedrawToolpath1M|ToolpathAlone1M|PartImageAlone|RedrawPartImage|PartImageCommand100k|SweepKernelSideBySide|EnvelopeFinishing1M|StampFinishingPart|StartupToMainMenu1MB|PlanMillionSegments|PlaybackPicture100k|PlaybackStepBack100k|Animate100Pictures100k)'
echo "running the benchmarks (about two minutes) ..." >&2
"$build/bin/torvelina_bench" --benchmark_filter="$goals" --benchmark_out="$work/bench.json" \
  --benchmark_out_format=json >"$work/bench.log" 2>&1 || { cat "$work/bench.log" >&2; exit 1; }

# The peer on the first million blocks of the same linear program (at its speed the
# whole ten million would take half a minute); its rate is blocks per second.
peer_blocks=0
peer_seconds=0
if command -v rs274 >/dev/null 2>&1; then
  head -n 1000001 "$TORVELINA_BENCH_LINEAR" >"$work/peer.ngc"
  echo "M2" >>"$work/peer.ngc"
  start=$(date +%s.%N)
  rs274 -g "$work/peer.ngc" "$work/peer.out" </dev/null >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  peer_blocks=1000000
  peer_seconds=$(echo "$end - $start" | bc -l 2>/dev/null || python3 -c "print($end - $start)")
fi

python3 - "$work/bench.json" "$peer_blocks" "$peer_seconds" "$(nproc)" <<'EOF'
import json, sys
data = json.load(open(sys.argv[1]))
peer_blocks, peer_seconds, cores = float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
b = {}
for r in data["benchmarks"]:
    if r.get("error_occurred"):
        continue
    b[r["run_name"] if "run_name" in r else r["name"]] = r

def find(prefix):
    for name, r in b.items():
        if name.startswith(prefix):
            return r
    return None

def ms(r):  # real time of one iteration in milliseconds
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]]
    return r["real_time"] * unit

rows = []
def row(goal, what, figure, reference, ratio, target, met):
    rows.append((goal, what, figure, reference, ratio, target, "yes" if met else ("no" if met is not None else "-")))

# 1. reading
lin, mix = find("BM_ReadLinear10M"), find("BM_ReadMixed10M")
peer = peer_blocks / peer_seconds if peer_blocks and peer_seconds > 0 else None
peer_note = "rs274 %.2f M/s" % (peer / 1e6) if peer else "rs274 not installed"
peer_used = peer if peer else 0.4e6  # the issue's figure for this machine
if lin:
    r = lin["blocks/s"]
    row("1 read", "linear blocks/s, 1 core", "%.2f M/s" % (r / 1e6), peer_note, "%.1fx" % (r / peer_used),
        ">= 5 M/s", r >= 5e6)
if mix:
    r = mix["blocks/s"]
    row("1 read", "lines+arcs blocks/s (%.1f M frames)" % (mix["frames"] / 1e6), "%.2f M/s" % (r / 1e6),
        peer_note if peer else "issue: 0.40 M/s", "%.1fx" % (r / peer_used), ">= 10x peer", r >= 10 * peer_used)
# 2. frame store
store = find("BM_KdrWalkSideBySide")
if store and store["walk ms"] > 0:
    q = store["read ms"] / store["walk ms"]
    row("2 store", "walk 10M frames", "%.1f ms" % store["walk ms"], "one read %.1f ms" % store["read ms"], "%.2f" % q,
        ">= 0.5", q >= 0.5)
# A goal that is a time limit: the row of benchmark name, when it ran; the target says
# whether the limit itself still counts ("<=") or not ("<"); limit None: for information.
def timed(goal, name, what, digits, target, limit):
    r = find(name)
    if r:
        met = None if limit is None else ms(r) < limit if target.startswith("< ") else ms(r) <= limit
        row(goal, what, "%.*f ms" % (digits, ms(r)), "", "", target, met)

# 3. redraw
timed("3 redraw", "BM_RedrawToolpath1M/0", "1M-frame picture, trace off", 0, "<= 250 ms", 250)
timed("3 redraw", "BM_ToolpathAlone1M", "1M-frame toolpath alone", 0, "<= 250 ms", 250)
timed("3 redraw", "BM_RedrawToolpath1M/1", "1M-frame picture, menu trace on", 0, "(info)", None)
timed("3 redraw", "BM_PartImageAlone", "part image, start-up capacity", 1, "<= 50 ms", 50)
timed("3 redraw", "BM_RedrawPartImage/0", "picture with part image", 1, "<= 50 ms", 50)
# 4. sweep kernel
for k, cutter in enumerate(("ball", "flat", "bull", "cone")):
    r = find("BM_SweepKernelSideBySide/%d" % k)
    if r and r["reference cells/s"] > 0:
        q = r["cells/s"] / r["reference cells/s"]
        row("4 sweep", "kernel cells/s, %s" % cutter, "%.2f G/s" % (r["cells/s"] / 1e9),
            "plain min %.2f G/s" % (r["reference cells/s"] / 1e9), "%.2f" % q, ">= 0.5", q >= 0.5)
timed("4 sweep", "BM_PartImageCommand100k", "part image, 100k segments", 0, "< 1000 ms", 1000)
# 5. batch
env, stamp = find("BM_EnvelopeFinishing1M/2"), find("BM_StampFinishingPart")
if env:
    ref = ""
    if stamp:
        ref = "stamping ~%.0f s" % (env["segments"] / stamp["segments/s"])
    row("5 batch", "envelope 1M segs, 24M cells, 2 thr", "%.2f s" % (ms(env) / 1e3), ref,
        "%.0fx" % (env["segments"] / stamp["segments/s"] / (ms(env) / 1e3)) if stamp else "", "< 10 s",
        ms(env) < 10000)
# 6. start-up
timed("6 start", "BM_StartupToMainMenu1MB", "headless start, 1 MB program", 0, "< 100 ms", 100)
timed("cycle time", "BM_PlanMillionSegments", "planning 1M segments", 0, "< 500 ms", 500)
# 7. playback and animation
timed("7 play", "BM_PlaybackPicture100k", "playback picture, 100k segments", 1, "<= 40 ms", 40)
timed("7 play", "BM_PlaybackStepBack100k/1", "step back within C, with picture", 1, "< 50 ms", 50)
timed("7 play", "BM_PlaybackStepBack100k/0", "step back within C, map alone", 2, "(info)", None)
timed("7 play", "BM_Animate100Pictures100k/0", "100-picture GIF, 100k segments", 0, "< 5000 ms", 5000)
timed("7 play", "BM_Animate100Pictures100k/1", "100-picture APNG, 100k segments", 0, "< 5000 ms", 5000)

head = ("goal", "measure", "figure", "reference", "ratio", "target", "met")
w = [max(len(str(x[i])) for x in rows + [head]) for i in range(len(head))]
line = lambda x: "  ".join(str(v).ljust(w[i]) for i, v in enumerate(x))
print(line(head))
print("  ".join("-" * n for n in w))
for x in rows:
    print(line(x))
print()
print("machine: %s cores; %s; peer: %s" % (cores, data["context"].get("host_name", "?"), peer_note))
if not peer:
    print("ratios of goal 1 use the issue's 0.4 M blocks/s for rs274 (rs274 is not installed here)")
EOF
