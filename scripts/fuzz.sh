#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz with clang and runs each for a bounded time.
#
#   scripts/fuzz.sh [-j PARALLEL] [-w WORKERS] [-k] [-c] [-r RUNS] [-m MAX_LEN] [-C CPUS] [SECONDS] [TARGET ...]
#
# SECONDS per target (default 60); -r also stops a target after RUNS executions (one process
# only); -j runs that many targets at once; -w fuzzes each target in that many processes on one
# corpus (libFuzzer's -fork; a run takes PARALLEL x WORKERS cores); -k (with -w) keeps going
# after a crash, a timeout or an out-of-memory, collecting every such input; -c continues from
# the corpora a previous run left in the run directory (long runs in several sittings); -m
# overrides the longest input; -C CPUS (a CPU list as taskset takes it, e.g. 0-5) keeps every
# process of the run on those CPUs, so that a long run may start all targets at once (-j 0: no
# limit) and the targets that reach RUNS early leave their share to the rest. TARGETs are names such as fuzz_n33 (default: all). Prints executions and exec/s
# per target (with its time and coverage) and exits non-zero on any crash, leak, timeout or out-of-memory. Corpora, logs and
# crash inputs stay in build-fuzz/run/ (or FUZZ_RUN_DIR, emptied first unless -c) for inspection.
# FUZZ_BUILD_JOBS sets the build's parallelism (default nproc).
# Needs clang, libclang-rt-dev (the fuzzer and sanitizer run-times) and llvm (llvm-symbolizer).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

parallel=1
workers=1
keep_going=0
continue_run=0
runs=""
max_len=""
cpus=""
while getopts "j:w:kcr:m:C:" opt; do
  case "$opt" in
    j) parallel="$OPTARG" ;;
    w) workers="$OPTARG" ;;
    k) keep_going=1 ;;
    c) continue_run=1 ;;
    r) runs="$OPTARG" ;;
    m) max_len="$OPTARG" ;;
    C) cpus="$OPTARG" ;;
    *) echo "usage: $0 [-j PARALLEL] [-w WORKERS] [-k] [-c] [-r RUNS] [-m MAX_LEN] [-C CPUS] [SECONDS] [TARGET ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
seconds="${1:-60}"
[ $# -gt 0 ] && shift

export CC="${CC:-clang}" CXX="${CXX:-clang++}"
cmake -S . -B build-fuzz -DTORVELINA_FUZZ=ON -DTORVELINA_TESTS=OFF -DTORVELINA_BENCH=OFF \
  -DTORVELINA_SDL=OFF -DTORVELINA_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"${FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

run="${FUZZ_RUN_DIR:-$root/build-fuzz/run}"
if [ "$continue_run" = 1 ]; then  # keep the corpora, start the rest afresh
  find "$run" -mindepth 2 -maxdepth 2 ! -name corpus -exec rm -rf {} + 2>/dev/null || true
else
  rm -rf "$run"
fi
mkdir -p "$run"
# The targets write every input to a file: on tmpfs that costs nothing, on a disk the
# truncation of each input file waits for the disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch="$(mktemp -d /dev/shm/torvelina-fuzz-XXXXXX)"
else
  scratch="$run/tmp"
  mkdir -p "$scratch"
fi
trap 'rm -rf "$scratch"' EXIT

samples="$root/../shared/samples"

# Seeds the tests, the examples and the shared samples offer a target, found by extension.
extra_seeds() {
  local t="$1" dest="$2" pats=()
  case "$t" in
    fuzz_n33|fuzz_cnc|fuzz_tap|fuzz_trm|fuzz_ngc) pats=('*.nc' '*.ngc' '*.gcode' '*.N33' '*.cnc') ;;
    fuzz_cls) pats=('*.cls' '*.ncl' '*.ncl.*' '*.clt') ;;
    fuzz_apt) pats=('*.apt') ;;
    fuzz_stl) pats=('*.stl') ;;
    fuzz_frn) pats=('*.frn' '*.FRN') ;;
    fuzz_stn) pats=('*.stn' '*.STN') ;;
    fuzz_filedlg) pats=('*.apt' '*.nc') ;;
    fuzz_sweep|fuzz_check|fuzz_writers) pats=("${t#fuzz_}-*.bin") ;;  # their reproducers
  esac
  [ ${#pats[@]} -eq 0 ] && return 0
  local dirs=("$root/tests/data" "$root/examples" "$root/fuzz/regressions")
  [ -d "$samples" ] && dirs+=("$samples")
  local args=() p n=0
  for p in "${pats[@]}"; do args+=(-o -iname "$p"); done
  while IFS= read -r -d '' f; do
    n=$((n + 1))
    if [ "$t" = fuzz_filedlg ]; then  # the dialog's input: a name line, then the file
      { printf 'S%d.TXT\n' "$n"; head -c 4096 "$f"; } >"$dest/s$n"
    else
      head -c "$(max_len_of "$t")" "$f" >"$dest/s$n"
    fi
  done < <(find "${dirs[@]}" -type f \( -false "${args[@]}" \) -print0 2>/dev/null)
}

# Longest input per target: room for a hundred blocks or a full settings file, while each run
# stays short enough for thousands a second; a prompt takes 255 characters. Inputs larger than
# this (lines of megabytes) are the regression tests' business.
max_len_of() {
  [ -n "$max_len" ] && { echo "$max_len"; return; }
  case "$1" in
    fuzz_zapros) echo 512 ;;
    fuzz_keyscript) echo 2048 ;;
    # Frame-store targets: their header bytes and as many 16-byte frames as each takes.
    fuzz_sweep) echo 512 ;;
    fuzz_check) echo 1024 ;;
    fuzz_writers) echo 2064 ;;
    *) echo 4096 ;;
  esac
}

dict_of() {
  case "$1" in
    fuzz_n33|fuzz_cnc|fuzz_tap|fuzz_trm) echo gcode ;;
    fuzz_sweep|fuzz_check|fuzz_writers) echo frames ;;
    *) echo "${1#fuzz_}" ;;
  esac
}

run_one() {
  local t="$1" dir="$run/$t"
  mkdir -p "$dir/corpus" "$dir/seeds" "$dir/artifacts"
  extra_seeds "$t" "$dir/seeds"
  local opts=(-max_total_time="$seconds" -max_len="$(max_len_of "$t")" -timeout=10 -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/")
  local forked=0
  if [ "$workers" -gt 1 ] || [ "$keep_going" = 1 ]; then forked=1; fi
  if [ "$forked" = 1 ]; then
    opts+=(-fork="$workers")
    [ "$keep_going" = 1 ] && opts+=(-ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  elif [ -n "$runs" ]; then
    opts+=(-runs="$runs")
  fi
  local dict="$root/fuzz/dict/$(dict_of "$t").dict"
  [ -f "$dict" ] && opts+=(-dict="$dict")
  local seeds=("$dir/seeds")
  [ -d "$root/fuzz/corpus/${t#fuzz_}" ] && seeds+=("$root/fuzz/corpus/${t#fuzz_}")
  local rc=0 pin=() started
  [ -n "$cpus" ] && pin=(taskset -c "$cpus")
  started=$(date +%s)
  # A frame store beyond 512 MB (32 million frames) from one input is a finding, not a
  # reason to fill the disk: the file size limit turns it into a crash report.
  (cd "$dir"
   ulimit -f $((512 * 1024))
   TMPDIR="$scratch" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
     "${pin[@]}" "$root/build-fuzz/bin/$t" "${opts[@]}" "$dir/corpus" "${seeds[@]}") >"$dir/log" 2>&1 || rc=$?
  # The final statistics of one process, or the last progress line of a forking run
  # ("#N: cov: ... time: Ts ..."), whose rate is N / T.
  local execs rate
  if [ "$forked" = 1 ]; then
    read -r execs rate < <(grep -E '^#[0-9]+: cov:' "$dir/log" | tail -1 |
      sed -E 's/^#([0-9]+):.* time: ([0-9]+)s.*/\1 \2/' | awk '{print $1, ($2 > 0 ? int($1 / $2) : 0)}') || true
    # A forking run that kept going still fails when it found anything.
    local found
    for found in crash leak timeout oom; do
      if [ "$rc" -eq 0 ] && compgen -G "$dir/artifacts/$found-*" >/dev/null; then rc=1; fi
    done
  else
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)"
  fi
  # The edges covered: the last "cov:" figure libFuzzer printed.
  local cov elapsed=$(($(date +%s) - started))
  cov="$(grep -oE ' cov: [0-9]+' "$dir/log" | tail -1 | tr -dc 0-9)" || true
  local status=ok
  [ "$rc" -ne 0 ] && status="FAILED (exit $rc, see $dir/log)"
  printf '%-16s executions %12s  exec/s %8s  time %6ss  cov %6s  %s\n' "$t" "${execs:-?}" "${rate:-?}" \
    "$elapsed" "${cov:-?}" "$status" >"$dir/result"
  echo "$rc" >"$dir/rc"
  cat "$dir/result"
}

failed=0
for t in "${targets[@]}"; do
  if [ ! -x "$root/build-fuzz/bin/$t" ]; then
    echo "$t: no such fuzz target" >&2
    failed=1
    continue
  fi
  run_one "$t" &
  while [ "$parallel" -gt 0 ] && [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
done
wait

echo "---"
for t in "${targets[@]}"; do
  [ -f "$run/$t/result" ] && cat "$run/$t/result"
  [ "$(cat "$run/$t/rc" 2>/dev/null || echo 1)" = 0 ] || failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found problems; inputs in $run/*/artifacts/" >&2
  exit 1
fi
