// Runs of the polyline buffer drawn from memory: projected a batch at a time, the point a
// run shares with the run before taken over from it. Every picture must be that of drawing
// point by point, however the view changes between the runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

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
    }
    void TearDown() override {
        BUF_INIT();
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

}  // namespace
