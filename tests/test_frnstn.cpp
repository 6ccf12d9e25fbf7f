// Tests of the FRN and STN files: both readers, the FRN block formatter and the STN writer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "formats/cncw.h"
#include "formats/frnstn.h"
#include "formats/postust.h"
#include "base/kdr.h"
#include "base/txtfile.h"
#include "tests/tmpdir.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

struct FRAME {
    float x, y, z, feed;
    int kind, tool;
};

std::string crlf(std::initializer_list<const char *> lines) {
    std::string s;
    for (const char *l : lines) s += std::string(l) + "\r\n";
    return s;
}

int g_lines_drawn = 0;
void count_line3(int, int, int) { ++g_lines_drawn; }

struct FrnStnTest : ::testing::Test {
    TEST_TMPDIR dir{"frnstn"};
    DEVICE_OPS saved_ops = DEVICE_TABLE;
    VIEW_STATE_T saved_view = VIEW_STATE;
    void SetUp() override {
        KDR_INIT();
        POST_RESET();
        DEV_INSTALL_STUBS();
        DEVICE_TABLE.lineto3 = count_line3;
        g_lines_drawn = 0;
        WID_STD(1);
        VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1;
    }
    void TearDown() override {
        KDR_DONE();
        POST_RESET();
        DEVICE_TABLE = saved_ops;
        VIEW_STATE = saved_view;
    }
    void put(float x, float y, float z, float feed, int kind = 1, int tool = 1) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, feed, kind, tool);
    }
    FRAME get(int n) {
        FRAME f;
        KDR_GET(n, f.x, f.y, f.z, f.feed, f.kind, f.tool);
        return f;
    }
    // Reads a file (written here unless path names a fixture) with reader.
    void read(void (*reader)(TXT_FILE &), const std::string &path) {
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, path)) << path;
        reader(f);
        TXT_CLOSE(f);
    }
    void read_text(void (*reader)(TXT_FILE &), const std::string &text) {
        std::ofstream("IN.TXT", std::ios::binary) << text;
        read(reader, "IN.TXT");
    }
    std::string write(void (*writer)(TXT_FILE &)) {
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_WRITE(f, "OUT.TXT"));
        writer(f);
        TXT_CLOSE(f);
        return slurp("OUT.TXT");
    }
    std::string write_frn(int16_t interp = 0) {
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_WRITE(f, "OUT.FRN"));
        WYWOD_CNC(f, CNC_TYPE_FRN, 100, interp, 0.5f, "");
        TXT_CLOSE(f);
        return slurp("OUT.FRN");
    }
    static std::string slurp(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    void expect_frames(const std::vector<FRAME> &want) {
        ASSERT_EQ(KDR_COUNT, static_cast<int>(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            FRAME g = get(static_cast<int>(i) + 1);
            const FRAME &w = want[i];
            EXPECT_NEAR(g.x, w.x, 1e-4) << "frame " << i + 1;
            EXPECT_NEAR(g.y, w.y, 1e-4) << "frame " << i + 1;
            EXPECT_NEAR(g.z, w.z, 1e-4) << "frame " << i + 1;
            EXPECT_EQ(g.feed, w.feed) << "frame " << i + 1;
            EXPECT_EQ(g.kind, w.kind) << "frame " << i + 1;
            EXPECT_EQ(g.tool, w.tool) << "frame " << i + 1;
        }
    }
};

const std::string DATA = TORVELINA_SOURCE_DIR "/tests/data";

// ---------------------------------------------------------------------------------------------
// FRN reader

TEST_F(FrnStnTest, FrnReaderReplacesTheStoreAndAddsIncrementsInHundredths) {
    for (int i = 0; i < 10; ++i) put(99, 99, 99, 7, 3, 9);
    read(WWODFRN, DATA + "/frn/PART.FRN");
    expect_frames({{10, 20, 0, 500, 0, 1},
                   {11, 22, -0.5f, 500, 1, 1},
                   {8.5f, 22, -0.5f, 500, 1, 1},
                   {8.5f, 22, 0.5f, 120, 1, 1},
                   {8.55f, 22.05f, 0.55f, 120, 0, 1}});
}

TEST_F(FrnStnTest, FrnReaderSurvivesMalformedLines) {
    std::string text = "D\nV\nD100\nUabc\nD,,,\nv200\nu100,100\nD100,200,\n";
    text += "D" + std::string(400, '9') + "\n";  // a line past 255 characters, a huge number
    text += "I50\nD1,2,3,4,5\n";
    read_text(WWODFRN, text);
    ASSERT_EQ(KDR_COUNT, 6);
    // "D" and "V" with no number: a point where the tool stands, and feed 0.
    EXPECT_EQ(get(1).x, 0.0f);
    EXPECT_EQ(get(1).kind, 1);
    EXPECT_EQ(get(2).x, 1.0f);  // D100: only dx
    EXPECT_EQ(get(2).feed, 0.0f);
    // Uabc: no number where one belongs; the line is left out (and told, see the readers' table).
    EXPECT_EQ(get(3).x, 1.0f);  // D,,,: commas only
    EXPECT_EQ(get(3).kind, 1);
    // lower-case v and u are not FRN statements; D100,200, leaves dz out.
    FRAME f4 = get(4);
    EXPECT_EQ(f4.x, 2.0f);
    EXPECT_EQ(f4.y, 2.0f);
    EXPECT_EQ(f4.z, 0.0f);
    EXPECT_TRUE(std::isfinite(get(5).y));
    FRAME f6 = get(6);  // only three numbers are read; the feed of I50 applies
    EXPECT_EQ(f6.feed, 50.0f);
    EXPECT_NEAR(f6.z - get(5).z, 0.03f, 1e-5);
}

// ---------------------------------------------------------------------------------------------
// FRN formatter (through the CNC-family driver)

TEST_F(FrnStnTest, FrnFormatterWritesFeedAndIncrementLines) {
    put(1, 2, 0, 1000, 0);
    put(1, 2, -5, 200, 1);
    put(5, 2, -5, 200, 2);  // an arc point: no line, its move goes to the next line
    put(10, -0.5f, -5, 200, 1);
    put(10.004f, -0.5f, -5, 300, 1);  // 1000.4 hundredths round to 1000
    put(10.004f, -0.5f, -5, 300, 3);
    put(10.004f, -0.5f, -5, 100, 3);  // a feed change on an arc point still writes its V line
    const std::string want =
        crlf({"U100,200", "U0,0", "V200", "D0,0,-500", "D900,-250", "V300", "D0,0", "V100"});
    EXPECT_EQ(write_frn(), want);
    EXPECT_EQ(g_lines_drawn, 8);  // every call draws, arc points and repeats included
    // Separator, decimals and axis letters do not apply, and there is no G91 in FRN; the output
    // position starts again at the origin with every output.
    POST_UST.spaces = 1;
    POST_UST.decimals = 0;
    POST_UST.point = 0;
    POST_UST.absolute = 0;
    POST_UST.axis[0] = "Q";
    EXPECT_EQ(write_frn(), want);
}

TEST_F(FrnStnTest, FrnOutputReadsBackToTheSamePoints) {
    put(0, 0, 10, 1000, 0);
    put(12.34f, -5.67f, 10, 1000, 0);
    put(12.34f, -5.67f, 2, 150, 1);
    put(40, 7.5f, -1.25f, 150, 1);
    write_frn();
    read(WWODFRN, "OUT.FRN");
    // Two lines for the first point (the start call and the first record) and one per record;
    // the first record's feed is where the output starts, so no V line is written for it.
    expect_frames({{0, 0, 10, 0, 0, 1},
                   {0, 0, 10, 0, 0, 1},
                   {12.34f, -5.67f, 10, 0, 0, 1},
                   {12.34f, -5.67f, 2, 150, 1, 1},
                   {40, 7.5f, -1.25f, 150, 1, 1}});
}

// ---------------------------------------------------------------------------------------------
// STN reader

TEST_F(FrnStnTest, StnReaderStartsAtTheOriginAndAppliesBlocksAtCrc) {
    for (int i = 0; i < 10; ++i) put(99, 99, 99, 7, 3, 9);
    read(WWODSTN, DATA + "/stn/PART.STN");
    // Feeds: v 1000 units of 0.005 mm/s is 300 mm/min; v stays in force.
    expect_frames({{0, 0, 0, 0, 0, 1},
                   {1.0f, -0.5f, 0, 300, 0, 1},
                   {1.0f, -0.5f, -0.2f, 300, 0, 1},
                   {1.005f, -0.495f, -0.2f, 300, 0, 1}});
}

TEST_F(FrnStnTest, StnReaderHandlesBrokenBlocks) {
    // A block cut off before its crc leaves no record; a second crc applies the block again to
    // the same record; letters without numbers read 0.
    read_text(WWODSTN, "*\nx10\n*\nx20\nv\ncrc\ncrc\n*\nx\nyz\ncrc\n\n \ncrcx\nx\n");
    expect_frames({{0, 0, 0, 0, 0, 1}, {0.2f, 0, 0, 0, 0, 1}, {0.2f, 0, 0, 0, 0, 1}});
}

// ---------------------------------------------------------------------------------------------
// STN writer

TEST_F(FrnStnTest, StnWriterWritesIncrementsAndSpeedChanges) {
    put(10, 20, 5, 300);
    put(11, 20, 5, 300);      // 300 mm/min is speed 1000, as the first record's: no v line
    put(11, 19.5f, 4, 60);    // speed 200
    put(11, 19.5f, 4, 6000);  // 20000, capped at 1000
    put(11, 19.5f, 4, 300);   // 1000 again: unchanged after the cap
    EXPECT_EQ(write(WYWOD_STN), crlf({"*", "x200", "crc", "*", "y-100", "z-200", "v200", "crc",
                                       "*", "v1000", "crc", "*", "crc"}));
}

TEST_F(FrnStnTest, StnWriterNeedsTwoFrames) {
    EXPECT_EQ(write(WYWOD_STN), "");
    put(1, 2, 3, 100);
    EXPECT_EQ(write(WYWOD_STN), "");
}

TEST_F(FrnStnTest, StnWriterRoundingDoesNotAccumulate) {
    // Steps of 0.007 mm are 1.4 units: written 1, 2, 1, 2 so each point stays within half a
    // unit of its place, where rounding every step alone would write 1, 1, 1, 1.
    put(0, 0, 0, 60);
    for (int i = 1; i <= 4; ++i) put(0.007f * static_cast<float>(i), 0, 0, 60);
    EXPECT_EQ(write(WYWOD_STN),
              crlf({"*", "x1", "crc", "*", "x2", "crc", "*", "x1", "crc", "*", "x2", "crc"}));
}

TEST_F(FrnStnTest, StnRoundTripKeepsOffsetsFromTheFirstPoint) {
    const FRAME pts[] = {{100, -50, 20, 1000, 0, 1}, {100.3f, -50, 20, 1000, 0, 1},
                         {123.4567f, -61.2345f, 3.21f, 150, 1, 1},
                         {80.0041f, -49.9987f, -7.5f, 150, 1, 1},
                         {80.0041f, -49.9987f, 0, 30, 1, 1}};
    for (const FRAME &p : pts) put(p.x, p.y, p.z, p.feed, p.kind, p.tool);
    write(WYWOD_STN);
    read(WWODSTN, "OUT.TXT");
    ASSERT_EQ(KDR_COUNT, 5);
    for (int i = 0; i < 5; ++i) {
        FRAME g = get(i + 1);
        EXPECT_NEAR(g.x, pts[i].x - pts[0].x, 0.0025 + 1e-4) << i;
        EXPECT_NEAR(g.y, pts[i].y - pts[0].y, 0.0025 + 1e-4) << i;
        EXPECT_NEAR(g.z, pts[i].z - pts[0].z, 0.0025 + 1e-4) << i;
    }
    // Feeds come back in steps of 0.3 mm/min, from the first speed line on.
    EXPECT_EQ(get(3).feed, 150.0f);
    EXPECT_EQ(get(5).feed, 30.0f);
}

}  // namespace
