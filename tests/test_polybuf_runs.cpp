// Runs of the polyline buffer drawn from memory: projected a batch at a time, the point a
// run shares with the run before taken over from it. Every picture must be that of drawing
// point by point, however the view changes between the runs. And the toolpath measured for
// the picture's extents without the buffer: the same extents as through it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/kdr.h"
#include "platform/input.h"
#include "view/ris.h"

#include "platform/raster.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/polybuf.h"
#include "view/view.h"

namespace {

struct PolyBufRuns : UI_FIXTURE {
    TEST_TMPDIR tmp{"polybufruns"};
    void SetUp() override {
        UI_FIXTURE::SetUp();
        BUF_INIT();
        VIEW_INNER();
        KDR_INIT();
    }
    void TearDown() override {
        INPUT_RESET();
        BUF_INIT();
        KDR_DONE();
        UI_FIXTURE::TearDown();
    }
};

// A wavy path of n points starting at the point given.
std::vector<float> wave(int n, float x0, float y0, float z0) {
    std::vector<float> p;
    for (int k = 0; k < n; ++k) {
        p.push_back(x0 + 0.37f * k);
        p.push_back(y0 + 25 * std::sin(k / 9.0f));
        p.push_back(z0 + 3 * std::sin(k / 5.0f));
    }
    p[0] = x0, p[1] = y0, p[2] = z0;  // exactly where the run before ended
    return p;
}

// One run through the buffer, as the toolpath flushes it.
void run_through_buffer(const std::vector<float> &p) {
    BUF_CLEAR();
    BUF_BEGIN();
    for (size_t k = 0; k < p.size(); k += 3) BUF_ADD(p[k], p[k + 1], p[k + 2]);
    BUF_END();
    BUF_FLUSH();
}

// The same run point by point.
void run_point_by_point(const std::vector<float> &p) {
    WID_MOVE3(p[0], p[1], p[2]);
    for (size_t k = 3; k < p.size(); k += 3) WID_LINE3(p[k], p[k + 1], p[k + 2]);
    DEV_LINESTYLE(0, 0, 1);
}

struct VIEW_CHANGE {
    const char *name;
    void (*change)();
};

const VIEW_CHANGE CHANGES[] = {
    {"nothing", [] {}},
    {"panned by a pixel's fraction", [] { VIEW_STATE.off_x += 0.6f * VIEW_STATE.scale_x; }},
    {"zoomed", [] { VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_x * 0.83f; }},
    {"turned", [] { WID_POV(1, std::sin(0.3), std::cos(0.3)); }},
    {"window centre moved", [] { VIEW_STATE.cx = static_cast<int16_t>(VIEW_STATE.cx + 7); }},
};

TEST_F(PolyBufRuns, RunsFromMemoryDrawAsPointByPointWhateverTheViewDoes) {
    // Runs of 2, of a batch and more, and as many as memory holds, each from the end of the one before.
    const int lengths[] = {2, 300, 257, 2, BUF_MEM_POINTS};
    const VIEW_STATE_T start = VIEW_STATE;
    for (const VIEW_CHANGE &c : CHANGES)
        for (int view : {1, 8}) {
            std::vector<std::vector<float>> runs;
            float x = -150, y = 0, z = 0;
            for (int n : lengths) {
                runs.push_back(wave(n, x, y, z));
                x = runs.back()[3 * n - 3], y = runs.back()[3 * n - 2], z = runs.back()[3 * n - 1];
            }
            std::vector<uint8_t> want, got;
            for (int pass = 0; pass < 2; ++pass) {
                VIEW_STATE = start;
                WID_STD(view);
                VIEW_STATE.scale_x = VIEW_STATE.scale_y = 0.9f;
                VIEW_STATE.off_x = VIEW_STATE.off_y = 0;
                DEV_CLEAR();
                for (size_t r = 0; r < runs.size(); ++r) {
                    DEV_COLOR(r % 2 ? 13 : 14);
                    if (r == 2) c.change();  // between two runs that share a point
                    if (pass == 0) run_point_by_point(runs[r]);
                    else run_through_buffer(runs[r]);
                }
                (pass == 0 ? want : got) = RAST.pix;
            }
            int differ = 0, drawn = 0;
            for (size_t i = 0; i < want.size(); ++i) {
                differ += want[i] != got[i];
                drawn += want[i] != 0;
            }
            EXPECT_EQ(differ, 0) << c.name << ", view " << view;
            EXPECT_GT(drawn, 500) << c.name << ", view " << view;
        }
}

// A flush that measures through the buffer, as the toolpath did before it measured alone.
void flush_through_buffer() { BUF_DRAW(); }

struct MEASURED {
    bool whole;
    float e[4];
    int colour;
};

MEASURED measure_path(bool alone, bool first, bool key) {
    BUF_FLUSH_HOOK = alone ? BUF_DRAW : flush_through_buffer;
    BUF_CLEAR();
    BUF_EXTENTS = {-1.5f, -2.5f, 3.5f, 4.5f, first};  // as if the blank were measured before
    if (key) INPUT_PUSH_KEY('x', 0);
    DRAW_MODE = 1;
    DEV_COLOR(5);
    bool whole = RIS_PATH();
    DRAW_MODE = 0;
    INPUT_RESET();
    BUF_FLUSH_HOOK = BUF_DRAW;
    return {whole, {BUF_EXTENTS.umin, BUF_EXTENTS.vmin, BUF_EXTENTS.umax, BUF_EXTENTS.vmax}, DEV_GETCOLOR()};
}

TEST_F(PolyBufRuns, TheToolpathMeasuredAloneHasTheExtentsTheBufferGives) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct PATH_CASE {
        const char *name;
        std::vector<std::vector<float>> frames;  // x, y, z, feed
    };
    const PATH_CASE cases[] = {
        {"one frame", {{3, 4, 5, 100}}},
        {"two frames", {{3, 4, 5, 100}, {-7, 2, 1, 300}}},
        {"a feed change at every frame", {{0, 0, 0, 100}, {5, 1, 2, 200}, {-9, 3, 1, 100}, {2, -8, 4, 300}, {1, 1, 9, 50}}},
        {"one feed", {{0, 0, 0, 100}, {5, 1, 2, 100}, {-9, 3, 1, 100}, {2, -8, 4, 100}, {1, 1, -9, 100}}},
        {"a change at the third frame", {{0, 0, 0, 100}, {50, 1, 2, 100}, {-90, 3, 1, 400}, {2, -80, 4, 400}}},
        {"no number first", {{nan, 0, 0, 100}, {5, 1, 2, 100}, {-9, 3, 1, 200}, {2, -8, 4, 200}}},
        {"no number amid", {{1, 0, 0, 100}, {5, nan, 2, 100}, {-9, 3, nan, 200}, {2, -8, 4, 200}, {-30, 40, 4, 200}}},
        {"signed zeros", {{0.0f, -0.0f, 0, 100}, {-0.0f, 0.0f, -0.0f, 200}, {0, 0, 0, 100}}},
    };
    for (const PATH_CASE &c : cases) {
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const std::vector<float> &f = c.frames[i];
            KDR_PUT(static_cast<int32_t>(i + 1), f[0], f[1], f[2], f[3], 1, 1);
        }
        KDR_COUNT = static_cast<int32_t>(c.frames.size());
        for (int view : {1, 8})
            for (bool first : {true, false})
                for (bool key : {false, true}) {
                    WID_STD(view);
                    MEASURED a = measure_path(true, first, key), b = measure_path(false, first, key);
                    const char *at = key ? ", a key waiting" : "";
                    EXPECT_EQ(a.whole, b.whole) << c.name << at;
                    EXPECT_EQ(std::memcmp(a.e, b.e, sizeof a.e), 0)
                        << c.name << ", view " << view << (first ? ", first" : "") << at << ": " << a.e[0] << " "
                        << a.e[1] << " " << a.e[2] << " " << a.e[3] << " against " << b.e[0] << " " << b.e[1] << " "
                        << b.e[2] << " " << b.e[3];
                    EXPECT_EQ(a.colour, b.colour) << c.name << at;
                }
    }
}

}  // namespace
