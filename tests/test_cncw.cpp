// Tests of the CNC-family writer: driver start, staircases, the CNC and HDN formatters and the
// moves they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "formats/cncw.h"
#include "formats/postust.h"
#include "base/kdr.h"
#include "base/txtfile.h"
#include "tests/tmpdir.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

struct DRAW_OP {
    char op;  // 'm' move, 'l' line
    int x, y, z;
    bool operator==(const DRAW_OP &o) const {
        return op == o.op && x == o.x && y == o.y && z == o.z;
    }
};
std::vector<DRAW_OP> g_draw;
void rec_move3(int x, int y, int z) { g_draw.push_back({'m', x, y, z}); }
void rec_line3(int x, int y, int z) { g_draw.push_back({'l', x, y, z}); }

std::string crlf(std::initializer_list<const char *> lines) {
    std::string s;
    for (const char *l : lines) s += std::string(l) + "\r\n";
    return s;
}

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t e = text.find("\r\n", at);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(at, e - at));
        at = e + 2;
    }
    return out;
}

// A frame store in a fresh directory, the settings at their defaults, the plan view at one
// model unit per pixel with the origin at pixel (0, 0), and a device that records its moves.
struct CncwTest : ::testing::Test {
    TEST_TMPDIR dir{"cncw"};
    DEVICE_OPS saved_ops = DEVICE_TABLE;
    VIEW_STATE_T saved_view = VIEW_STATE;
    void SetUp() override {
        KDR_INIT();
        POST_RESET();
        DEV_INSTALL_STUBS();
        DEVICE_TABLE.moveto3 = rec_move3;
        DEVICE_TABLE.lineto3 = rec_line3;
        g_draw.clear();
        WID_STD(1);
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1;
        VIEW_STATE.off_x = VIEW_STATE.off_y = 0;
        VIEW_STATE.cx = VIEW_STATE.cy = 0;
    }
    void TearDown() override {
        KDR_DONE();
        POST_RESET();
        DEVICE_TABLE = saved_ops;
        VIEW_STATE = saved_view;
    }
    void put(float x, float y, float z, float feed = 100, int kind = 1, int tool = 1) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, feed, kind, tool);
    }
    // Runs the writer into a file and returns the file's bytes.
    std::string run(int type = CNC_TYPE_CNC, int interp = 0, float step = 0.5f,
                    const std::string &eob = "", int block_no = 100) {
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_WRITE(f, "OUT.CNC"));
        WYWOD_CNC(f, type, static_cast<int16_t>(block_no), static_cast<int16_t>(interp), step, eob);
        TXT_CLOSE(f);
        std::ifstream in("OUT.CNC", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

// ---------------------------------------------------------------------------------------------
// CNC formatter, absolute, mode 0

TEST_F(CncwTest, AbsoluteFirstBlockCarriesAllAxesAfterTheToolBlock) {
    put(12.5f, 0, 5);
    put(12.5f, 0, 5);  // records 2 and 3 equal to the first: no block
    put(12.5f, 0, 5);
    put(20, 0, 5, 200);
    EXPECT_EQ(run(), crlf({"N100T1", "N110X12.500Y0.000Z5.000", "N120X20.000F200"}));
    EXPECT_EQ(POST_UST.block_no, 130);
}

TEST_F(CncwTest, GWordsOnKindChangesAndFeedOnlyForNonRapidChanges) {
    put(0, 0, 0, 100, 1);
    put(10, 0, 0, 100, 1);
    put(10, 0, 5, 1000, 0);  // rapid with another feed: G00 and no F
    put(20, 0, 5, 1000, 1);  // same feed as the rapid: G01 and no F
    put(30, 0, 5, 250, 1);
    put(30, 10, 5, 250, 2);  // an arc kind keeps its number
    put(30, 20, 5, 250, 3);
    EXPECT_EQ(run(), crlf({"N100T1", "N110X0.000Y0.000Z0.000", "N120X10.000", "N130G00Z5.000",
                           "N140G01X20.000", "N150X30.000F250", "N160G02Y10.000",
                           "N170G03Y20.000"}));
}

TEST_F(CncwTest, SpacesGoBeforeEveryWordAndBetweenLetterAndValue) {
    POST_UST.spaces = 1;
    put(1, 2, 3, 100, 0);
    put(4, 2, 3, 300, 1);
    EXPECT_EQ(run(),
              crlf({"N100 T1", "N110 G00 X 1.000 Y 2.000 Z 3.000", "N120 G01 X 4.000 F300"}));
}

struct DECIMALS_CASE {
    int16_t decimals;
    float precision;
    int16_t point;
    const char *first, *second;
};

TEST_F(CncwTest, DecimalsAndPointFollowTheFieldWidthRule) {
    // Point on: d decimals right-aligned in d + 2 characters; point off: integers in units.
    const DECIMALS_CASE cases[] = {
        {0, 1.0f, 1, "N110X 5Y-3Z12", "N120X 7"},
        {4, 0.0001f, 1, "N110X5.0000Y-3.0000Z12.2500", "N120X7.1235"},
        {3, 0.001f, 0, "N110X5000Y-3000Z12250", "N120X7124"},
        {0, 1.0f, 0, "N110X5Y-3Z12", "N120X7"},
    };
    for (const DECIMALS_CASE &c : cases) {
        KDR_COUNT = 0;
        POST_UST.decimals = c.decimals;
        POST_UST.precision = c.precision;
        POST_UST.point = c.point;
        put(5, -3, 12.25f);
        put(7.12351f, -3, 12.25f);
        EXPECT_EQ(run(), crlf({"N100T1", c.first, c.second}))
            << "decimals " << c.decimals << " point " << c.point;
    }
}

TEST_F(CncwTest, ChangesBelowThePrecisionAreNotWrittenButAddUp) {
    // An axis creeping by 0.0004 per block: written once it is a whole 0.001 away from the
    // value last written, so the program never loses the creep.
    put(0, 0, 0);
    put(0.0004f, 0, 0);
    put(0.0008f, 0, 0);
    put(0.0012f, 0, 0);
    put(0.001f, 5, 0);  // X back by 0.0002 from what was written: below the precision
    EXPECT_EQ(run(), crlf({"N100T1", "N110X0.000Y0.000Z0.000", "N120", "N130", "N140X0.001",
                           "N150Y5.000"}));
}

TEST_F(CncwTest, AMoveOfExactlyOnePrecisionIsWritten) {
    put(1, 2, 3);
    put(1.001f, 2.001f, 2.999f);
    put(1000, 2, 3);
    put(1000.001f, 2, 3);
    EXPECT_EQ(run(), crlf({"N100T1", "N110X1.000Y2.000Z3.000", "N120X1.001Y2.001Z2.999",
                           "N130X1000.000Y2.000Z3.000", "N140X1000.001"}));
}

TEST_F(CncwTest, AxisLettersAndEndOfBlockCharacters) {
    POST_UST.axis[0] = "U1";
    POST_UST.axis[1] = "V";
    POST_UST.axis[2] = "W";
    put(1, 2, 3, 100, 1, 4);
    put(1, 5, 3, 100, 1, 4);
    EXPECT_EQ(run(CNC_TYPE_CNC, 0, 0.5f, " *"),
              crlf({"N100T4 *", "N110U11.000V2.000W3.000 *", "N120V5.000 *"}));
}

TEST_F(CncwTest, ToolBlocksOnEveryToolChangeEvenWithoutMotion) {
    put(1, 1, 1, 100, 1, 0);  // tool 0 equals the starting previous tool: no tool block
    put(2, 1, 1, 100, 1, 0);
    put(2, 1, 1, 100, 1, 3);  // same place, new tool: only the tool block
    put(3, 1, 1, 100, 1, 3);
    EXPECT_EQ(run(), crlf({"N100X1.000Y1.000Z1.000", "N110X2.000", "N120T3", "N130X3.000"}));
}

TEST_F(CncwTest, BlockNumbersWrapToTenAfter8900ButToolBlocksDoNot) {
    put(1, 0, 0);
    put(2, 0, 0);
    put(3, 0, 0);
    put(4, 0, 0, 100, 1, 2);
    put(5, 0, 0, 100, 1, 2);
    EXPECT_EQ(run(CNC_TYPE_CNC, 0, 0.5f, "", 8880),
              crlf({"N8880T1", "N8890X1.000Y0.000Z0.000", "N8900X2.000", "N10X3.000", "N20T2",
                    "N30X4.000", "N40X5.000"}));
    put(6, 0, 0, 100, 1, 3);
    std::vector<std::string> lines = split_lines(run(CNC_TYPE_CNC, 0, 0.5f, "", 8900));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "N8900T1");
    EXPECT_EQ(lines[1], "N8910X1.000Y0.000Z0.000");  // reached by the tool block, no wrap
    EXPECT_EQ(lines[2], "N10X2.000");
}

// ---------------------------------------------------------------------------------------------
// Incremental output

TEST_F(CncwTest, IncrementalBeginsWithG91AndWritesNoMotionForTheFirstPoint) {
    POST_UST.absolute = 0;
    put(10, 20, 30, 100);
    put(12.5f, 20, 29, 100);
    put(12.5f, 21, 29, 150);
    EXPECT_EQ(run(CNC_TYPE_CNC, 0, 0.5f, ";"),
              crlf({"N100G91;", "N110T1;", "N120X2.500Z-1.000;", "N130Y1.000F150;"}));
}

TEST_F(CncwTest, IncrementalQuantisationDoesNotDrift) {
    // 3000 moves of 0.0013 far from the origin: the written increments must add up to the
    // whole move, to the nearest unit, at every block.
    POST_UST.absolute = 0;
    const int moves = 3000;
    for (int i = 0; i <= moves; ++i) put(1000.0f + 0.0013f * static_cast<float>(i), 0, 0);
    std::vector<std::string> lines = split_lines(run());
    double written = 0;
    int n = 1;
    for (const std::string &l : lines) {
        size_t x = l.find('X');
        if (x == std::string::npos) continue;
        written += std::stod(l.substr(x + 1));
        ++n;
    }
    float x0, y, z, f, xl;
    int k, t;
    KDR_GET(1, x0, y, z, f, k, t);
    KDR_GET(KDR_COUNT, xl, y, z, f, k, t);
    EXPECT_NEAR(written, static_cast<double>(xl) - x0, 0.0005 + 1e-9);
    EXPECT_GT(n, moves / 2);  // most blocks carry an X word
}

TEST_F(CncwTest, IncrementalPointOffWritesQuantisedUnits) {
    POST_UST.absolute = 0;
    POST_UST.point = 0;
    put(0, 0, 0);
    put(0.0016f, -2.5f, 0);
    put(0.0032f, -2.5f, 0);
    // 1.6 units round to 2; then 3.2 - 2 = 1.2 units round to 1.
    EXPECT_EQ(run(), crlf({"N100G91", "N110T1", "N120X2Y-2500", "N130X1"}));
}

// ---------------------------------------------------------------------------------------------
// HDN formatter

TEST_F(CncwTest, HdnWritesLAfterTheGWordAndAToolBlockWithoutEob) {
    put(12.5f, 0, 5, 100, 1, 1);
    put(20, 0, 5, 100, 0, 1);
    put(20, 3, 5, 100, 0, 2);
    EXPECT_EQ(run(CNC_TYPE_HDN, 0, 0.5f, "*"),
              crlf({"N100T1", "N110LX12.500Y0.000Z5.000*", "N120G00LX20.000*", "N130T2",
                    "N140LY3.000*"}));
}

TEST_F(CncwTest, HdnIsAbsoluteWhateverTheSetting) {
    POST_UST.absolute = 0;
    POST_UST.spaces = 1;
    put(12.5f, 0, 5);
    put(12.5f, 1, 5, 100, 0);
    EXPECT_EQ(run(CNC_TYPE_HDN),
              crlf({"N100 T1", "N110L X 12.500 Y 0.000 Z 5.000", "N120 G00L Y 1.000"}));
}

TEST_F(CncwTest, AnUnknownTypeWritesCnc) {
    put(1, 2, 3);
    EXPECT_EQ(run(7), crlf({"N100T1", "N110X1.000Y2.000Z3.000"}));
}

// ---------------------------------------------------------------------------------------------
// Staircases

TEST_F(CncwTest, ModeOneStepsZAtTheMiddleOfEachPlaneStep) {
    // dz = -1.2, dx = 10, h = 0.5: n = round(2.4) + 1 = 3; X 10/6, Z -0.4, X 10/3, Z -0.4,
    // X 10/3, Z -0.4, X 10/6.
    put(0, 0, 0, 100);
    put(10, 0, -1.2f, 100);
    EXPECT_EQ(run(CNC_TYPE_CNC, 1),
              crlf({"N100T1", "N110Z0.000F100", "N120X0.000Y0.000", "N130X1.667", "N140Z-0.400",
                    "N150X5.000", "N160Z-0.800", "N170X8.333", "N180Z-1.200", "N190X10.000"}));
}

TEST_F(CncwTest, ModeOneWritesAPureZMoveAndAPlaneMoveAsOneBlockEach) {
    put(0, 0, 0, 100);
    put(0, 0, -3, 100);
    put(4, 5, -3, 100);
    EXPECT_EQ(run(CNC_TYPE_CNC, 1),
              crlf({"N100T1", "N110Z0.000F100", "N120X0.000Y0.000", "N130Z-3.000",
                    "N140X4.000Y5.000"}));
}

TEST_F(CncwTest, IncrementalStaircaseLosesNoIncrement) {
    // dz = -1 in three steps of -1/3: the written Z increments must add up to -1.000. The
    // start calls move nothing, but the feed differs from the 0 an output starts with.
    POST_UST.absolute = 0;
    put(0, 0, 0, 100);
    put(10, 0, -1, 100);
    EXPECT_EQ(run(CNC_TYPE_CNC, 1),
              crlf({"N100G91", "N110T1", "N120F100", "N130X1.667", "N140Z-0.333", "N150X3.333",
                    "N160Z-0.334", "N170X3.333", "N180Z-0.333", "N190X1.667"}));
}

struct AXIS_CASE {
    float dx, dy, dz;
    const char *second;  // the block of the first stepped-axis step
};

TEST_F(CncwTest, ModeTwoStepsTheSmallestMoveWithTiesZThenXThenY) {
    const AXIS_CASE cases[] = {
        {2, 2, 2, "N140Z0.400"},  // all equal: Z; n = round(4) + 1 = 5
        {1, 1, 5, "N140X0.333"},  // X and Y tie: X; n = 3
        {3, 1, 1, "N140Z0.333"},  // Y and Z tie: Z
        {1, 3, 3, "N140X0.333"},
        {3, -1, 2, "N140Y-0.333"},
    };
    for (const AXIS_CASE &c : cases) {
        KDR_COUNT = 0;
        put(0, 0, 0, 100);
        put(c.dx, c.dy, c.dz, 100);
        std::vector<std::string> lines = split_lines(run(CNC_TYPE_CNC, 2));
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[4], c.second) << c.dx << " " << c.dy << " " << c.dz;
    }
}

TEST_F(CncwTest, ModeTwoFullStaircase) {
    // Y moves least: n = round(1 / 0.5) + 1 = 3, plane X and Z in steps of (10/3, -1).
    put(0, 0, 0, 100);
    put(10, 1, -3, 100);
    EXPECT_EQ(run(CNC_TYPE_CNC, 2),
              crlf({"N100T1", "N110Z0.000F100", "N120X0.000Y0.000", "N130X1.667Z-0.500",
                    "N140Y0.333", "N150X5.000Z-1.500", "N160Y0.667", "N170X8.333Z-2.500",
                    "N180Y1.000", "N190X10.000Z-3.000"}));
}

TEST_F(CncwTest, ModeTwoWithAStillAxisWritesOneTwoAxisBlock) {
    put(0, 0, 0, 100);
    put(4, 0, 1, 100);  // Y does not move: no steps
    EXPECT_EQ(run(CNC_TYPE_CNC, 2),
              crlf({"N100T1", "N110Z0.000F100", "N120X0.000Y0.000", "N130X4.000Z1.000"}));
}

TEST_F(CncwTest, ZeroStepHeightDoesNotHang) {
    put(0, 0, 0, 100);
    put(10, 0, -1, 100);
    std::vector<std::string> lines = split_lines(run(CNC_TYPE_CNC, 1, 0.0f));
    ASSERT_EQ(lines.size(), 6u);  // one step: half plane, Z, half plane
    EXPECT_EQ(lines[3], "N130X5.000");
    EXPECT_EQ(lines[4], "N140Z-1.000");
    EXPECT_EQ(lines[5], "N150X10.000");
}

// ---------------------------------------------------------------------------------------------
// Drawing and empty stores

TEST_F(CncwTest, EveryWrittenMotionBlockIsDrawn) {
    put(12, 3, 5);
    put(20, 3, 5);
    put(20, 3, 5);
    put(20, 10, 5);
    run();
    const std::vector<DRAW_OP> want = {
        {'m', 12, -3, 5}, {'l', 12, -3, 5}, {'l', 20, -3, 5}, {'l', 20, -10, 5}};
    EXPECT_EQ(g_draw, want);
}

TEST_F(CncwTest, StaircaseDrawsEveryBlockFromTheFirstPoint) {
    put(0, 0, 0, 100);
    put(10, 0, -2, 100);
    std::vector<std::string> lines = split_lines(run(CNC_TYPE_CNC, 1, 1.0f));
    ASSERT_FALSE(g_draw.empty());
    EXPECT_EQ(g_draw[0], (DRAW_OP{'m', 0, 0, 0}));
    size_t motion = 0;
    for (const std::string &l : lines) motion += l.find('T') == std::string::npos;
    EXPECT_EQ(g_draw.size(), motion + 1);
    EXPECT_EQ(g_draw.back(), (DRAW_OP{'l', 10, 0, -2}));
}

TEST_F(CncwTest, AnEmptyFrameStoreWritesOnlyTheG91Block) {
    EXPECT_EQ(run(), "");
    POST_UST.absolute = 0;
    EXPECT_EQ(run(CNC_TYPE_CNC, 1), crlf({"N100G91"}));
    EXPECT_TRUE(g_draw.empty());
}

}  // namespace
