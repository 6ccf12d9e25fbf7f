// What several benchmarks share: the mixed G-code program, the frame store walk
// and the reference min pass.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes a .CNC program of `blocks` blocks: pockets of feed moves joined by quarter arcs with
// absolute centres and a rapid lift now and then, one block in four an arc (of 16 chords).
// Returns its size in bytes; stops the benchmark program when the file cannot be written.
long long BENCH_WRITE_MIXED(const std::string &path, int blocks);

// Writes a .CNC program of `blocks` feed moves: a finishing raster over a wavy floor, rows of
// 3000 moves 0.2 apart, the feed changing from block to block. Returns its size in bytes.
long long BENCH_WRITE_RASTER(const std::string &path, int blocks);

// The executable `name` of this build (it sits next to the benchmarks); empty when missing.
std::string BENCH_BIN(const char *name);
// Runs the executable with the arguments in dir, its output and errors to /dev/null; the
// seconds it took from start to exit, or -1 when it did not end with status 0.
double BENCH_RUN(const std::string &program, const std::vector<std::string> &args, const std::string &dir);

// Frames 1 .. count of the store in order through KDR_GET, as drawing and simulation walk
// it, summing x so that the walk cannot be left out.
void BENCH_WALK_FRAMES(int32_t count);

// Cells of one reference row: the min pass lowers rows of this many cells in turn.
inline constexpr int BENCH_MIN_ROW = 208;
// cells[i] = min(cells[i], row[i % BENCH_MIN_ROW]) over the whole rows of n cells, as the
// compiler vectorises the plain loop: for 256-bit registers (AVX2) where the processor has
// them, as the sweep kernel then uses them, else for the baseline (SSE2 on x86-64).
void BENCH_MIN_ROWS(int16_t *cells, int64_t n, const int16_t *row);
// "avx2" or "baseline": the instruction set BENCH_MIN_ROWS runs with here.
const char *BENCH_MIN_ISA();
// The first element of p's buffer that starts a 64-byte cache line (at most 31 further on).
int16_t *BENCH_LINE_ALIGNED(int16_t *p);
// The headless screen of w x h with the device, the font and the view started, as the
// program starts them before its first picture.
void BENCH_HEADLESS_SCREEN(int w, int h);
