// The trace of long toolpaths, worked out by threads as the union of the footprints,
// against the footprints painted one by one with SLED in the order of the frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/kdr.h"
#include "platform/raster.h"
#include "sim/freza.h"
#include "sim/sled.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"
#include "panel/dev.h"
#include "panel/msg.h"
#include "view/view.h"

namespace {

struct TraceUnion : UI_FIXTURE {
    TEST_TMPDIR dir{"traceunion"};
    void SetUp() override {
        UI_FIXTURE::SetUp();
        VIEW_INNER();
        SLED_INIT();
        FREZA_INIT();
        KDR_INIT();
    }
    void TearDown() override {
        KDR_DONE();
        UI_FIXTURE::TearDown();
    }
    // A zigzag finishing raster of `frames` frames over 300 x 200, dipping through the
    // level, with a tool change and repeated points, seen in view 8.
    void raster(int32_t frames, int per_row) {
        KDR_CLEAR();
        for (int32_t n = 1; n <= frames; ++n) {
            int row = n / per_row, k = n % per_row;
            float dx = 300.0f / float(per_row), dy = 200.0f * float(per_row) / float(frames);
            float x = row % 2 ? 300.0f - dx * float(k) : dx * float(k), y = dy * float(row);
            float z = -2.0f + 6.0f * std::sin(x / 25.0f) * std::cos(y / 18.0f);
            int t = row % 7 == 3 ? 2 : 1;
            KDR_APPEND(x, y, z, 100, 1, t);
            if (n % 97 == 0) KDR_APPEND(x, y, z - 1, 100, 1, t);  // no plan move now and then
        }
    }
    void view(int std_view, float scale, float off_x, float off_y) {
        WID_STD(std_view);
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = scale;
        VIEW_STATE.off_x = off_x;
        VIEW_STATE.off_y = off_y;
    }
    // The grey background the trace of type 1 paints on, with stripes of the trace's colour.
    void ground() {
        DEV_BKCOLOR(8);
        DEV_CLEAR();
        DEV_COLOR(0);
        for (int y = 0; y < 480; y += 5) DEV_LINE(0, y, 639, y);
        DEV_COLOR(15);
    }
    std::vector<uint8_t> painted_one_by_one(int type, float zc) {
        ground();
        float px, py, pz, feed;
        int kind, tool;
        KDR_GET(1, px, py, pz, feed, kind, tool);
        for (int32_t k = 2; k <= KDR_COUNT; ++k) {
            float x, y, z;
            KDR_GET(k, x, y, z, feed, kind, tool);
            const FREZA_REC &c = FREZA_TAB.cutter[FREZA_TOOL_OF(tool)];
            DEV_COLOR(SLED_COLOUR(type));
            SLED(type, zc, c.D, c.R, c.A, c.H, px, py, pz, x, y, z);
            px = x, py = y, pz = z;
        }
        return RAST.pix;
    }
    std::vector<uint8_t> traced(int type, float zc) {
        ground();
        RIS_SLED(type, zc);
        return RAST.pix;
    }
    static int differences(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    }
};

struct UNION_CASE {
    const char *name;
    int32_t frames;
    int per_row;
    int std_view;
    float scale, off_x, off_y;
    float D, R, A;
    int type;
    float zc;
};

// Enough segments for several chunks and threads; views in which footprints are a few
// pixels, larger than the window, or cut by its edges.
const UNION_CASE UNION_CASES[] = {
    {"iso, ball, on the plane", 60000, 600, 8, 0.6f, 0, 0, 6, 3, 0, 1, 0},
    {"plan, bull nose, at the tips", 50000, 250, 1, 0.55f, 150, 100, 10, 2, 0, 2, 1},
    {"zoomed in on a corner, cone", 40000, 400, 8, 0.08f, 10, 20, 4, 0, 20, 2, 2},
    {"huge cutter", 36000, 300, 8, 0.5f, 0, 0, 400, 0, 0, 1, 0},
    // Three chunks and more: each read while the one before is worked out.
    {"many chunks, plan, ball at the tips", 200000, 800, 1, 0.5f, 150, 100, 5, 2.5f, 0, 2, 1},
};

void check_case(TraceUnion &t, const UNION_CASE &c) {
    t.raster(c.frames, c.per_row);
    t.view(c.std_view, c.scale, 0, 0);
    if (c.std_view == 8) WID_UV(c.off_x, c.off_y, 0, VIEW_STATE.off_x, VIEW_STATE.off_y);
    else VIEW_STATE.off_x = c.off_x, VIEW_STATE.off_y = c.off_y;
    FREZA_TAB.cutter[1].D = c.D;
    FREZA_TAB.cutter[1].R = c.R;
    FREZA_TAB.cutter[1].A = c.A;
    std::vector<uint8_t> before = (t.ground(), RAST.pix);
    std::vector<uint8_t> want = t.painted_one_by_one(c.type, c.zc);
    ASSERT_GT(TraceUnion::differences(want, before), 1000) << c.name << ": the case must paint";
    EXPECT_EQ(TraceUnion::differences(t.traced(c.type, c.zc), want), 0) << c.name;
    EXPECT_EQ(TraceUnion::differences(t.traced(c.type, c.zc), want), 0) << c.name << ", redrawn unchanged";
}

TEST_F(TraceUnion, LongTracesMatchEveryFootprintPaintedInTurn) {
    for (const UNION_CASE &c : UNION_CASES) check_case(*this, c);
}

// A screen too large to keep counts of the ground's unset pixels for: its rows are tested
// one by one, with the same picture.
TEST_F(TraceUnion, ALargeScreenMatchesEveryFootprintPaintedInTurn) {
    start(2048, 1152);
    VIEW_INNER();
    check_case(*this, UNION_CASE{"large screen, iso, ball", 60000, 600, 8, 1.2f, 0, 0, 6, 3, 0, 1, 0});
    check_case(*this, UNION_CASE{"large screen, plan, bull nose", 50000, 250, 1, 0.3f, 150, 100, 10, 2, 0, 2, 1});
}

// The kept trace must not outlive a change of the frames it was worked out from.
TEST_F(TraceUnion, AKeptTraceFollowsTheFrames) {
    raster(40000, 400);
    view(8, 0.6f, 0, 0);
    FREZA_TAB.cutter[1].D = 8;
    traced(1, 0);
    float x, y, z, feed;
    int kind, tool;
    KDR_GET(20000, x, y, z, feed, kind, tool);
    KDR_PUT(20000, x + 60, y - 40, -3, feed, kind, tool);  // one frame moved far away
    std::vector<uint8_t> want = painted_one_by_one(1, 0);
    EXPECT_EQ(differences(traced(1, 0), want), 0);
    FREZA_TAB.cutter[2].D = 30;  // a cutter of the program widened
    want = painted_one_by_one(1, 0);
    EXPECT_EQ(differences(traced(1, 0), want), 0);
    KDR_TRUNCATE(KDR_COUNT - 1);  // one frame fewer
    want = painted_one_by_one(1, 0);
    EXPECT_EQ(differences(traced(1, 0), want), 0);
}

}  // namespace
