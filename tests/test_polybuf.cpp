// Polyline buffer: memory and BUF.TMP points, the polyline table, drawing,
// measuring the extents, the nearest polyline, and the file's failures.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "tests/tmpdir.h"
#include "tests/ui_fixture.h"
#include "panel/msg.h"
#include "view/cmd.h"
#include "view/polybuf.h"

namespace {

std::vector<std::string> MESSAGES;
void trace_message(int, std::string_view text) { MESSAGES.emplace_back(text); }

struct PolyBuf : UI_FIXTURE {
    TEST_TMPDIR tmp{"polybuf"};
    void (*saved_ris)() = WID_RIS;
    void SetUp() override {
        UI_FIXTURE::SetUp();
        BUF_INIT();
        MESSAGES.clear();
        SOOBSH_TRACE = trace_message;
        VIEW_INNER();
    }
    void TearDown() override {
        SOOBSH_TRACE = nullptr;
        WID_RIS = saved_ris;
        BUF_INIT();  // closes BUF.TMP before the directory goes
        UI_FIXTURE::TearDown();
    }
    // Screen pixel of a model point in the start-up plan view (scale 1, offsets 0),
    // inside the drawing viewport that starts one pixel in.
    static int px(float x) { return 1 + VIEW_STATE.w / 2 - 1 + static_cast<int>(x); }
    static int py(float y) { return 1 + VIEW_STATE.h / 2 - 1 - static_cast<int>(y); }
    static std::vector<float> file_floats() {
        std::string b;
        std::FILE *f = std::fopen("BUF.TMP", "rb");
        if (!f) return {};
        char chunk[4096];
        size_t r;
        while ((r = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.append(chunk, r);
        std::fclose(f);
        std::vector<float> v(b.size() / 4);
        std::memcpy(v.data(), b.data(), v.size() * 4);
        return v;
    }
};

// A value no two points share, so any mix-up of points shows.
float tag(int n, int axis) { return static_cast<float>(n) * 3.0f + static_cast<float>(axis) + 0.25f; }

TEST_F(PolyBuf, PointFourteenHundredStaysInMemoryAndTheNextOneOpensTheFile) {
    BUF_CLEAR();
    for (int n = 1; n <= 1400; ++n) BUF_ADD(tag(n, 0), tag(n, 1), tag(n, 2));
    EXPECT_FALSE(std::filesystem::exists("BUF.TMP"));
    EXPECT_TRUE(MESSAGES.empty());
    BUF_ADD(tag(1401, 0), tag(1401, 1), tag(1401, 2));
    BUF_SYNC();
    ASSERT_EQ(MESSAGES.size(), 1u);
    EXPECT_EQ(MESSAGES[0], T866("BUF_PUT-Открытие файла"));
    std::vector<float> rec = file_floats();
    // Records 0 .. 3 are never written; point 1401 is records 4, 5 and 6.
    ASSERT_EQ(rec.size(), 7u);
    EXPECT_EQ(rec[4], tag(1401, 0));
    EXPECT_EQ(rec[5], tag(1401, 1));
    EXPECT_EQ(rec[6], tag(1401, 2));
    float x, y, z;
    BUF_GET(1400, x, y, z);
    EXPECT_EQ(x, tag(1400, 0));
    EXPECT_EQ(z, tag(1400, 2));
}

TEST_F(PolyBuf, ALongRunKeepsEveryPointAndTheRecordLayout) {
    const int count = 60000;  // far beyond 12322, the last point the 16-bit numbering reached
    BUF_CLEAR();
    for (int n = 1; n <= count; ++n) BUF_ADD(tag(n, 0), tag(n, 1), tag(n, 2));
    BUF_SYNC();
    std::vector<float> rec = file_floats();
    ASSERT_EQ(rec.size(), static_cast<size_t>(3 * (count - 1400) + 4));
    for (int n : {1401, 12322, 12323, 17785, 40000, count}) {
        size_t r = static_cast<size_t>(3 * (n - 1400));
        EXPECT_EQ(rec[r + 1], tag(n, 0)) << n;
        EXPECT_EQ(rec[r + 2], tag(n, 1)) << n;
        EXPECT_EQ(rec[r + 3], tag(n, 2)) << n;
    }
    // Read back out of order, across the cached windows.
    for (int n : {count, 2, 1401, 30000, 1400, 59999, 17000}) {
        float x, y, z;
        BUF_GET(n, x, y, z);
        EXPECT_EQ(x, tag(n, 0)) << n;
        EXPECT_EQ(y, tag(n, 1)) << n;
        EXPECT_EQ(z, tag(n, 2)) << n;
    }
    EXPECT_EQ(MESSAGES.size(), 1u);  // the file is opened once per run
}

TEST_F(PolyBuf, TheTwoHundredAndFirstBeginRestartsTheLastPolyline) {
    BUF_CLEAR();
    for (int i = 1; i <= 200; ++i) {
        BUF_BEGIN();
        BUF_ADD(static_cast<float>(i), 0, 0);
        BUF_END();
    }
    EXPECT_EQ(POLY_BUF.count, 200);
    BUF_BEGIN();
    BUF_ADD(7, 7, 7);
    BUF_ADD(8, 8, 8);
    BUF_END();
    EXPECT_EQ(POLY_BUF.count, 200);
    EXPECT_EQ(POLY_BUF.start[200], 201);
    EXPECT_EQ(POLY_BUF.start[201], 203);
    EXPECT_EQ(POLY_BUF.start[199], 199);
}

TEST_F(PolyBuf, OnePointIsADiamondTwoPointsALineInTheProducersColour) {
    BUF_CLEAR();
    BUF_BEGIN();
    BUF_ADD(-50, 20, 0);
    BUF_END();
    BUF_BEGIN();
    BUF_ADD(10, -30, 0);
    BUF_ADD(60, -30, 0);
    BUF_END();
    DEV_COLOR(12);
    BUF_FLUSH();
    int x = px(-50), y = py(20);
    EXPECT_EQ(RAST_GET(x - 2, y), 12);
    EXPECT_EQ(RAST_GET(x, y - 2), 12);
    EXPECT_EQ(RAST_GET(x + 2, y), 12);
    EXPECT_EQ(RAST_GET(x, y + 2), 12);
    EXPECT_EQ(RAST_GET(x + 1, y + 1), 12);
    EXPECT_EQ(RAST_GET(x, y), 0);  // a hollow diamond
    EXPECT_EQ(RAST_GET(px(10), py(-30)), 12);
    EXPECT_EQ(RAST_GET(px(35), py(-30)), 12);
    EXPECT_EQ(RAST_GET(px(60), py(-30)), 12);
    EXPECT_EQ(RAST_GET(px(60) + 1, py(-30)), 0);
    EXPECT_EQ(RAST_GET(px(35), py(-30) + 1), 0);
    // Whatever style the producer chose, the flush leaves lines solid and thin.
    DEV_LINESTYLE(1, 0, 3);
    BUF_FLUSH();
    EXPECT_EQ(RAST.line_style, 0);
    EXPECT_EQ(RAST.thickness, 1);
}

TEST_F(PolyBuf, PolylinesWithoutPointsOrEndDrawNothingStale) {
    BUF_CLEAR();
    BUF_BEGIN();
    BUF_ADD(0, 0, 0);
    BUF_ADD(100, 0, 0);
    BUF_END();
    BUF_CLEAR();
    BUF_BEGIN();  // no points: an empty polyline
    BUF_END();
    BUF_BEGIN();  // a point but no end
    BUF_ADD(0, 50, 0);
    DEV_COLOR(15);
    BUF_FLUSH();
    for (int y = 0; y < SCREEN_LAYOUT.panel_top; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(RAST_GET(x, y), 0) << x << "," << y;
}

// A picture of two polylines for the extents.
void two_lines() {
    BUF_CLEAR();
    BUF_BEGIN();
    BUF_ADD(10, 20, 30);
    BUF_ADD(-5, 40, 2);
    BUF_END();
    BUF_FLUSH();
    BUF_CLEAR();
    BUF_BEGIN();
    BUF_ADD(7, -8, 50);
    BUF_END();
    BUF_FLUSH();
}
void no_lines() {
    BUF_CLEAR();
    BUF_FLUSH();
}

TEST_F(PolyBuf, ExtentsFollowTheRotationOnlyAndAreKeptWhenNothingIsDrawn) {
    float r[4];
    WID_RIS = no_lines;
    BUF_GRAN(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[3], 0);
    WID_RIS = two_lines;
    BUF_GRAN(r[0], r[1], r[2], r[3]);  // plan view: u = x, v = y
    EXPECT_EQ(DRAW_MODE, 0);
    EXPECT_FLOAT_EQ(r[0], -5);
    EXPECT_FLOAT_EQ(r[1], -8);
    EXPECT_FLOAT_EQ(r[2], 10);
    EXPECT_FLOAT_EQ(r[3], 40);
    for (int y = 0; y < SCREEN_LAYOUT.panel_top; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(RAST_GET(x, y), 0) << "measuring drew at " << x << "," << y;
    VIEW_STATE.scale_x = VIEW_STATE.scale_y = 7;
    VIEW_STATE.off_x = 300;
    WID_STD(3);  // front view: u = x, v = z
    BUF_GRAN(r[0], r[1], r[2], r[3]);
    EXPECT_FLOAT_EQ(r[0], -5);
    EXPECT_FLOAT_EQ(r[1], 2);
    EXPECT_FLOAT_EQ(r[2], 10);
    EXPECT_FLOAT_EQ(r[3], 50);
    WID_RIS = no_lines;
    BUF_GRAN(r[0], r[1], r[2], r[3]);
    EXPECT_FLOAT_EQ(r[1], 2);
    EXPECT_FLOAT_EQ(r[3], 50);
}

TEST_F(PolyBuf, NearestPolylineByTable) {
    // Plan view: u = x, v = y; the window is 639 units wide.
    const float far = 639.0f * 639.0f;
    struct LINE {
        std::vector<float> xy;
    };
    const struct {
        const char *name;
        std::vector<LINE> lines;
        float u, v, bound;
        int line, point;  // the buffer's point number (points count through all polylines); 0: none taken
        float d2;
    } cases[] = {
        {"foot inside the segment", {{{0, 0, 10, 0}}}, 5, 3, far, 1, 2, 9},
        {"beyond the start", {{{0, 0, 10, 0}}}, -3, 4, far, 1, 2, 25},
        {"beyond the end", {{{0, 0, 10, 0}}}, 12, 0, far, 1, 2, 4},
        {"single point", {{{1, 1}}}, 4, 5, far, 1, 1, 25},
        {"second segment nearer", {{{0, 0, 10, 0, 10, 10}}}, 12, 6, far, 1, 3, 4},
        {"tie goes to the later polyline", {{{0, 0, 10, 0}}, {{0, 2, 10, 2}}}, 5, 1, far, 2, 4, 1},
        {"nothing within the bound", {{{0, 0, 10, 0}}}, 5, 30, 100, 0, 0, 100},
        {"far away still meets the width bound", {{{0, 0, 1, 0}}}, 5000, 5000, far, 1, 1, far},
    };
    for (const auto &c : cases) {
        BUF_CLEAR();
        for (const LINE &l : c.lines) {
            BUF_BEGIN();
            for (size_t i = 0; i < l.xy.size(); i += 2) BUF_ADD(l.xy[i], l.xy[i + 1], 0);
            BUF_END();
        }
        int item = -1, line = 0;
        int32_t point = 0;
        float d2 = c.bound;
        BUF_NEAR(c.u, c.v, 7, item, line, point, d2);
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_EQ(point, c.point) << c.name;
        EXPECT_EQ(item, c.line ? 7 : -1) << c.name;
        EXPECT_FLOAT_EQ(d2, c.d2) << c.name;
    }
}

TEST_F(PolyBuf, TheOpeningMessageKeepsTheColourOfTheRun) {
    BUF_CLEAR();
    DEV_COLOR(14);
    BUF_BEGIN();
    for (int n = 0; n < 1500; ++n) BUF_ADD(static_cast<float>(n % 2 ? 100 : -100), 0, 0);
    BUF_END();
    BUF_FLUSH();
    EXPECT_EQ(RAST_GET(px(0), py(0)), 14);
}

using PolyBufDeath = PolyBuf;

TEST_F(PolyBufDeath, ReadingBeyondMemoryBeforeTheFileExistsStops) {
    float x, y, z;
    EXPECT_EXIT(BUF_GET(1401, x, y, z), ::testing::ExitedWithCode(103), "Runtime error 103");
}

TEST_F(PolyBufDeath, AFullDiskStopsWithAWriteError) {
    // A file-size limit stands for the full disk: a link to /dev/full at BUF.TMP is refused now.
    auto fill = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        BUF_CLEAR();
        BUF_BEGIN();
        for (int n = 1; n <= 3000; ++n) BUF_ADD(1, 2, 3);
        BUF_END();
        BUF_FLUSH();
    };
    EXPECT_EXIT(fill(), ::testing::ExitedWithCode(101), "Runtime error 101");
}

TEST_F(PolyBufDeath, AFileThatCannotBeCreatedHereOrInTheTemporaryDirectoryStops) {
    std::filesystem::create_directory("BUF.TMP");  // not here, and no temporary directory either
    auto put = [] {
        ::setenv("TMPDIR", "/nonexistent-torvelina-dir", 1);
        BUF_PUT(1401, 1, 2, 3);
    };
    EXPECT_EXIT(put(), ::testing::ExitedWithCode(3), "Runtime error 3");
}

TEST_F(PolyBufDeath, APointNeverStoredIsAReadError) {
    BUF_PUT(1401, 1, 2, 3);
    float x, y, z;
    EXPECT_EXIT(BUF_GET(1402, x, y, z), ::testing::ExitedWithCode(100), "Runtime error 100");
}

}  // namespace
