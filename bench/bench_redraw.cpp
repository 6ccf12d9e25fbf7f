// Redraw on the headless 640 x 480 screen in standard view 8, fitted as after a load:
// a toolpath of a million frames (without the trace, with it, with it while the view
// moves), the main menu's picture of a 25 000-frame program,
// the part image at the full start-up capacity (the whole picture, and RIS_DET alone),
// the part-image command of a 100 000-segment finishing program from the blank to
// the picture (at the start-up capacity and on 4 million cells), and the playback of that program picture by picture and step by step back.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/plat.h"
#include "platform/raster.h"
#include "base/kdr.h"
#include "base/prog.h"
#include "formats/load.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "sim/hmap.h"
#include "sim/image.h"
#include "sim/pokaz.h"
#include "sim/sled.h"
#include "sim/sweep.h"
#include "panel/dev.h"
#include "view/cmd.h"
#include "view/polybuf.h"
#include "view/ris.h"
#include "view/view.h"

namespace {

namespace fs = std::filesystem;

const int32_t RD_FRAMES = 1000000;

struct RD_STATE {
    fs::path dir;
    bool started = false;
};
RD_STATE rd;

void rd_cleanup() {
    KDR_DONE();
    std::error_code ec;
    fs::remove_all(rd.dir, ec);
}

void rd_frame_store() {
    rd.dir = fs::temp_directory_path() / ("torvelina-bench-redraw-" + std::to_string(::getpid()));
    fs::create_directories(rd.dir);
    fs::current_path(rd.dir);  // KDR.TMP and BUF.TMP live here; the benchmark stays in it
    KDR_INIT();
    std::atexit(rd_cleanup);
}

// The program's start-up on the headless screen, its hooks as the shell plugs them.
void rd_start() {
    if (rd.started) return;
    rd.started = true;
    PLAT_USE_HEADLESS();
    RAST_INIT(640, 480);
    LOAD_START_MODULES(rd_frame_store);
    DEV_INSTALL_SCREEN();
    HMAP_ALLOC(2);
    WID_INIT();
    WID_RIS = RIS_TRAEKT;
    WID_GRAN = BUF_GRAN;
    RIS_ZAG_HOOK = RIS_ZAG;
    RIS_DET_HOOK = RIS_DET;
    FREZA_START_CUTTER1();
}

// A finishing raster over a 300 x 200 floor in rows of `per_row` frames, the feed
// changing every 250 frames (a run of points per colour, as the drawing flushes them).
void rd_toolpath(int32_t frames, int per_row) {
    if (KDR_COUNT == frames) return;
    KDR_COUNT = 0;
    float dx = 300.0f / static_cast<float>(per_row), dy = 200.0f * static_cast<float>(per_row) / static_cast<float>(frames);
    for (int32_t n = 1; n <= frames; ++n) {
        int row = n / per_row, k = n % per_row;
        float x = row % 2 ? 300.0f - dx * k : dx * k, y = dy * row;
        float z = -6.0f + 4.0f * std::sin(x / 25.0f) * std::cos(y / 18.0f);
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, (n / 250) % 2 ? 1200.0f : 800.0f, 1, 1);
    }
}

void rd_million() { rd_toolpath(RD_FRAMES, 2500); }

// View 8 fitted to the picture, as the shell does after a load.
void rd_view() {
    WID_STD(8);
    GABARIT_TRAEKT();
    float umin, vmin, umax, vmax;
    WID_GRAN(umin, vmin, umax, vmax);
    WID_FIT(umin, vmin, umax, vmax);
}

// The whole picture with the toolpath: blank, no trace (argument 0) or the trace the
// main menu starts with (1: every footprint at the blank's top), then the path.
void BM_RedrawToolpath1M(benchmark::State &state) {
    rd_start();
    rd_million();
    SHOW_PATH = 1;
    DET_FORGET();
    rd_view();
    SLED_MENU_ENTRY();
    SLED_STATE.type = static_cast<int16_t>(state.range(0));
    for (auto _ : state) RIS_TRAEKT();
    SLED_STATE.type = 0;
    state.counters["frames"] = KDR_COUNT;
    state.counters["frames/s"] = benchmark::Counter(KDR_COUNT, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RedrawToolpath1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same picture with the default trace while the view moves by a pixel between
// redraws (as when turning or panning it), so every footprint is worked out again.
void BM_RedrawToolpath1MMoving(benchmark::State &state) {
    rd_start();
    rd_million();
    SHOW_PATH = 1;
    DET_FORGET();
    rd_view();
    SLED_MENU_ENTRY();
    float step = VIEW_STATE.scale_x;
    int n = 0;
    for (auto _ : state) {
        VIEW_STATE.off_x += ++n % 2 ? step : -step;
        RIS_TRAEKT();
    }
    SLED_STATE.type = 0;
    state.counters["frames"] = KDR_COUNT;
    state.counters["threads"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_RedrawToolpath1MMoving)->Unit(benchmark::kMillisecond)->UseRealTime();

// The main menu's picture of a 25 000-frame finishing program with the trace on, as
// after loading: nothing has changed since the picture before, so the trace repeats.
void BM_RedrawTrace25k(benchmark::State &state) {
    rd_start();
    rd_toolpath(25001, 400);
    SHOW_PATH = 1;
    DET_FORGET();
    rd_view();
    SLED_MENU_ENTRY();
    for (auto _ : state) RIS_TRAEKT();
    SLED_STATE.type = 0;
    state.counters["frames"] = KDR_COUNT;
}
BENCHMARK(BM_RedrawTrace25k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The toolpath alone (RIS_PATH, as the last step of the picture).
void BM_ToolpathAlone1M(benchmark::State &state) {
    rd_start();
    rd_million();
    rd_view();
    for (auto _ : state) RIS_PATH();
    state.counters["frames/s"] = benchmark::Counter(KDR_COUNT, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ToolpathAlone1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part-image command's result for the program of the benchmark above at the
// start-up capacity (the whole blank at the default step), then the image shown.
void rd_part_image() {
    rd_start();
    rd_million();
    rd_view();
    FREZA_TAB.cutter[1].D = 10.0f;
    FREZA_TAB.cutter[1].R = 5.0f;
    const ZAG_BOX_T &z = ZAG_BOX;
    float step = DET_DEFAULT_STEP(z.xmin, z.xmax, z.ymin, z.ymax, HMAP_CAPACITY);
    RASCH_ZAG(z.xmin, z.xmax, z.ymin, z.ymax, z.zmin, z.zmax, step, step, 0.01f);
    RASCH_OBR();
    HMAP_GRID.valid = true;
    PAL_RAMP();
}

// The picture as the part-image command leaves it: trace off, blank, part image, and
// the toolpath hidden (argument 0) or shown (1).
void BM_RedrawPartImage(benchmark::State &state) {
    rd_part_image();
    SLED_STATE.type = 0;
    SHOW_PATH = static_cast<int16_t>(state.range(0));
    for (auto _ : state) RIS_TRAEKT();
    SHOW_PATH = 1;
    state.counters["cells"] = static_cast<double>(HMAP_GRID.NX) * HMAP_GRID.NY;
    DET_FORGET();
}
BENCHMARK(BM_RedrawPartImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part-image command after its picks, as the user waits for it: the whole blank
// at the default step of the start-up capacity, the blank built, a 100 000-segment
// finishing program machined with a 10 mm ball, and the picture redrawn with the
// part image and the toolpath.
// The 100 000-segment program with a 10 mm ball, the view on it; the default step.
float rd_part_program() {
    rd_start();
    rd_toolpath(100001, 400);
    rd_view();
    FREZA_TAB.cutter[1].D = 10.0f;
    FREZA_TAB.cutter[1].R = 5.0f;
    const ZAG_BOX_T &z = ZAG_BOX;
    return DET_DEFAULT_STEP(z.xmin, z.xmax, z.ymin, z.ymax, HMAP_CAPACITY);
}

// "Расчет детали" on the blank at step, machined by machine, and the picture, each iteration.
void rd_part_command(benchmark::State &state, float step, void (*machine)()) {
    const ZAG_BOX_T &z = ZAG_BOX;
    SHOW_PATH = 1;
    for (auto _ : state) {
        RASCH_ZAG(z.xmin, z.xmax, z.ymin, z.ymax, z.zmin, z.zmax, step, step, 0.01f);
        machine();
        SLED_STATE.type = 0;
        HMAP_GRID.valid = true;
        PAL_RAMP();
        RIS_TRAEKT();
    }
    state.counters["segments"] = KDR_COUNT - 1;
    state.counters["cells"] = static_cast<double>(HMAP_GRID.NX) * HMAP_GRID.NY;
    DET_FORGET();
}

void BM_PartImageCommand100k(benchmark::State &state) { rd_part_command(state, rd_part_program(), RASCH_OBR); }
BENCHMARK(BM_PartImageCommand100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same command on a grid of 4 million cells (torvelina --cells 4100000): the blank at
// the step that gives that many, machined as the command machines a grid that fine
// (the exact envelope on every processor), and the picture with the part image in
// blocks of cells no larger than a pixel.
void BM_PartImageCommand100kFine(benchmark::State &state) {
    rd_part_program();
    HMAP_ALLOC(HMAP_EXTRA_FOR(4100000));
    const ZAG_BOX_T &z = ZAG_BOX;
    const float step = HMAP_FIT_STEP(z.xmin, z.xmax, z.ymin, z.ymax, DET_DEFAULT_STEP(z.xmin, z.xmax, z.ymin, z.ymax, 4000000));
    rd_part_command(state, step, DET_MACHINE);
    HMAP_ALLOC(2);
}
BENCHMARK(BM_PartImageCommand100kFine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PartImageAlone(benchmark::State &state) {
    rd_part_image();
    for (auto _ : state) RIS_DET();
    state.counters["cells"] = static_cast<double>(HMAP_GRID.NX) * HMAP_GRID.NY;
    DET_FORGET();
}
BENCHMARK(BM_PartImageAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The playback of that program at the start-up capacity: the blank of the part-image command,
// the speed the playback starts with (256 segments a picture), and one picture after another.
void rd_playback() {
    const float step = rd_part_program();
    const ZAG_BOX_T &z = ZAG_BOX;
    RASCH_ZAG(z.xmin, z.xmax, z.ymin, z.ymax, z.zmin, z.zmax, step, step, 0.01f);
    DET_SHOW();
    SHOW_PATH = 1;
    POKAZ_BEGIN();
}

// One picture of a running playback: its segments machined, the view redrawn with the part,
// the toolpath, the cutter and the message lines. 25 pictures a second need 40 ms or less.
void BM_PlaybackPicture100k(benchmark::State &state) {
    rd_playback();
    int64_t pictures = 0;
    for (auto _ : state) {
        if (POKAZ.frame >= POKAZ.last) {
            state.PauseTiming();
            HMAP_FILL_BLANK();
            POKAZ_BEGIN();
            state.ResumeTiming();
        }
        POKAZ_GOTO(POKAZ.frame + POKAZ.speed);
        POKAZ_PICTURE();
        ++pictures;
    }
    state.counters["segments/picture"] = POKAZ.speed;
    state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
    state.counters["checkpoint C"] = POKAZ.interval;
    POKAZ_END();
    DET_FORGET();
}
BENCHMARK(BM_PlaybackPicture100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// A step back at its slowest, from a checkpoint's frame to the frame before it (the checkpoint
// before restored, C - 1 segments machined again), the map alone and with the picture.
void BM_PlaybackStepBack100k(benchmark::State &state) {
    rd_playback();
    bool picture = state.range(0) != 0;
    POKAZ_GOTO(POKAZ.last);  // every checkpoint taken
    int32_t c = POKAZ.interval;
    int32_t k = 1;
    for (auto _ : state) {
        state.PauseTiming();
        k = k % 600 + 1;
        POKAZ_GOTO(1 + (k + 1) * c);
        state.ResumeTiming();
        POKAZ_GOTO(POKAZ.frame - 1);
        if (picture) POKAZ_PICTURE();
    }
    state.counters["checkpoint C"] = c;
    state.counters["checkpoints"] = static_cast<double>(POKAZ.marks.size());
    POKAZ_END();
    DET_FORGET();
}
BENCHMARK(BM_PlaybackStepBack100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
