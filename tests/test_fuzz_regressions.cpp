// Regression tests for the hazards the fuzz targets hunt: lines of megabytes in every reader,
// programs made of nothing but jumps, long settings lines. Each expectation follows from the
// reading rules of the format, worked out by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "formats/apt.h"
#include "formats/cld.h"
#include "formats/cls.h"
#include "formats/frnstn.h"
#include "formats/gcode.h"
#include "formats/n33w.h"
#include "formats/ngc.h"
#include "base/ngcmach.h"
#include "formats/postust.h"
#include "formats/rdwarn.h"
#include "batch/batch.h"
#include "base/kdr.h"
#include "sim/nfr.h"
#include "base/txtfile.h"
#include "sim/blank.h"
#include "sim/freza.h"
#include "sim/frezlist.h"
#include "sim/hmap.h"
#include "sim/sweep.h"
#include "tests/tmpdir.h"
#include "panel/dev.h"
#include "view/view.h"

namespace {

const size_t MEGA_LINE = 3 << 20;  // "a line of a few megabytes"

// `unit` repeated to at least n bytes.
std::string filler(const std::string &unit, size_t n) {
    std::string s;
    s.reserve(n + unit.size());
    while (s.size() < n) s += unit;
    return s;
}

struct PT {
    float x, y, z;
    int kind;
};

void rd_cnc(TXT_FILE &f) { WWODNC(f, 1, 0, 1.0f); }
void rd_n33(TXT_FILE &f) { WWODNC(f, 0, 0, 100.0f); }

struct BIG_LINE_CASE {
    const char *name;
    void (*reader)(TXT_FILE &);
    std::string text;
    std::vector<PT> want;  // frames 1 .. KDR_COUNT
};

// The long line sits between two ordinary ones: what comes after it must be read as the next
// line, never as more lines cut out of the long one (whose filler would then add frames).
std::vector<BIG_LINE_CASE> big_line_cases() {
    return {
        // Cut at 255 inside the comment; "(" ends the words, so the block still moves.
        {"CncCommentOfMegabytes", rd_cnc,
         "G1 X1 Y2\nG1 X3 Y4 (" + filler("G1 X99 Y99 ", MEGA_LINE) + ")\nG1 X5 Y6\n",
         {{1, 2, 0, 1}, {3, 4, 0, 1}, {5, 6, 0, 1}}},
        // Incremental hundredths: (1, 2), then X + 1 on the long line, then Y + 1.
        {"N33CommentOfMegabytes", rd_n33, "X100 Y200\nX100 (" + filler("X9900 ", MEGA_LINE) + ")\nY100\n",
         {{1, 2, 0, 1}, {2, 2, 0, 1}, {2, 3, 0, 1}}},
        // TRI_CHISLA takes three numbers of the cut line; GOTO/8 then keeps Y and Z. No feed
        // statement came, so the points stay rapid (kind 0).
        {"AptGotoOfMegabytes", WWODAPT, "GOTO/1,2,3\nGOTO/4,5,6" + filler(",7", MEGA_LINE) + "\nGOTO/8\n",
         {{1, 2, 3, 0}, {4, 5, 6, 0}, {8, 5, 6, 0}}},
        // Four numbers make a point and the rest of the line, however long, is skipped.
        {"CldRestOfLineOfMegabytes", WWODCLD, "1 2 3 4" + filler(" 9", MEGA_LINE) + "\n5 6 7 8\n0 0 0 -1\n",
         {{1, 2, 3, 1}, {5, 6, 7, 1}}},
        // Hundredths: (1, 2, 0); the cut line moves by (1, 1, 0.05); U goes back by (-2, -3).
        {"FrnMoveOfMegabytes", WWODFRN, "D100,200\nD100,100" + filler(",5", MEGA_LINE) + "\nU-200,-300\n",
         {{1, 2, 0, 1}, {2, 3, 0.05f, 1}, {0, 0, 0.05f, 0}}},
        // Record 1 is the origin; x200 y400 are 1 mm and 2 mm; z-100 lowers by 0.5 mm.
        {"StnIncrementOfMegabytes", WWODSTN, "*\nx200\ny400 " + filler("q", MEGA_LINE) + "\ncrc\n*\nz-100\ncrc\n",
         {{0, 0, 0, 0}, {1, 2, 0, 0}, {1, 2, -0.5f, 0}}},
        // Blanks between words mean nothing, however many there are.
        {"NgcBlanksOfMegabytes", WWODNGC, "G1 X1 Y2\nG1 X3" + std::string(MEGA_LINE, ' ') + "Y4\nG1 X5 Y6\n",
         {{1, 2, 0, 1}, {3, 4, 0, 1}, {5, 6, 0, 1}}},
        // A CL statement's numbers are split at commas and blanks; GOTO is a feed move.
        {"ClsBlanksOfMegabytes", WWODCLS, "GOTO/1,2,3\nGOTO/4,5," + std::string(MEGA_LINE, ' ') + "6\nGOTO/7,8,9\n",
         {{1, 2, 3, 1}, {4, 5, 6, 1}, {7, 8, 9, 1}}},
    };
}

void rd_warn_quiet(const std::string &) {}

class FuzzRegressionReader : public ::testing::TestWithParam<BIG_LINE_CASE> {
  protected:
    TEST_TMPDIR tmp{"fuzzreg"};
    void SetUp() override {
        KDR_INIT();
        std::fill(L_TAB, L_TAB + L_TAB_SIZE, 0.0f);
        saved_warn = RD_WARN;
        RD_WARN = rd_warn_quiet;
        RD_WARN_RESET();
    }
    void TearDown() override {
        RD_WARN = saved_warn;
        KDR_DONE();
    }
    void read(void (*reader)(TXT_FILE &), const std::string &text) {
        {
            std::ofstream out("PROGRAM.TXT", std::ios::binary);
            out << text;
        }
        KDR_COUNT = 0;
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, "PROGRAM.TXT"));
        reader(f);
        TXT_CLOSE(f);
    }
    void expect_frames(const std::vector<PT> &want) {
        ASSERT_EQ(KDR_COUNT, static_cast<int32_t>(want.size()));
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            float x, y, z, feed;
            int kind, tool;
            KDR_GET(n, x, y, z, feed, kind, tool);
            const PT &w = want[n - 1];
            EXPECT_NEAR(x, w.x, 1e-4) << "frame " << n;
            EXPECT_NEAR(y, w.y, 1e-4) << "frame " << n;
            EXPECT_NEAR(z, w.z, 1e-4) << "frame " << n;
            EXPECT_EQ(kind, w.kind) << "frame " << n;
        }
    }
    void (*saved_warn)(const std::string &) = nullptr;
};

TEST_P(FuzzRegressionReader, LineOfMegabytes) {
    read(GetParam().reader, GetParam().text);
    expect_frames(GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(FuzzRegression, FuzzRegressionReader, ::testing::ValuesIn(big_line_cases()),
                         [](const ::testing::TestParamInfo<BIG_LINE_CASE> &i) { return std::string(i.param.name); });

using FuzzRegressionJumps = FuzzRegressionReader;

TEST_F(FuzzRegressionJumps, ProgramOfJumpsToAMissingLabelEndsWithoutAPoint) {
    // The first jump searches forward to the end of the file for N7, and reading ends there.
    read(rd_cnc, filler("G79 N7\n", 50000 * 7));
    expect_frames({});
}

TEST_F(FuzzRegressionJumps, ChainOfJumpsEndsOnTheLastBlock) {
    // Each N i block jumps on to N i+1; the words after the last label join the block.
    std::string text;
    const int chain = 20000;
    for (int i = 1; i < chain; ++i) text += "N" + std::to_string(i) + " G79 N" + std::to_string(i + 1) + "\n";
    text += "N" + std::to_string(chain) + " G1 X1 Y1\nG1 X2 Y2\n";
    read(rd_cnc, text);
    expect_frames({{1, 1, 0, 1}, {2, 2, 0, 1}});
}

// Settings and cutter lists with a line of megabytes: the cutter name is the rest of its line,
// cut to 8; a .TOL title is the first line, cut to 80; what follows still reads.
struct FuzzRegressionSettings : ::testing::Test {
    TEST_TMPDIR tmp{"fuzzreg"};
    void SetUp() override { FREZA_INIT(); }
    void TearDown() override { FREZA_INIT(); }
    static void write(const std::string &name, const std::string &text) {
        std::ofstream out(name, std::ios::binary);
        out << text;
    }
    static std::string cutter_list() {
        return "2\n heading\n 3 10 1 0 5 200 50 " + filler("Name", MEGA_LINE) + "\n 4 20 2 0 5 300 60 Last\n";
    }
    static void expect_cutters() {
        EXPECT_EQ(FREZA_TAB.maxnum, 4);
        EXPECT_TRUE(FREZA_TAB.cutter[3].defined);
        EXPECT_EQ(FREZA_TAB.cutter[3].name, "NameName");
        EXPECT_FLOAT_EQ(FREZA_TAB.cutter[3].D, 10.0f);
        EXPECT_TRUE(FREZA_TAB.cutter[4].defined);
        EXPECT_EQ(FREZA_TAB.cutter[4].name, "Last");
        EXPECT_FLOAT_EQ(FREZA_TAB.cutter[4].D, 20.0f);
        EXPECT_EQ(FREZA_TAB.cutter[4].feed, 300);
        EXPECT_FALSE(FREZA_TAB.cutter[1].defined);  // the count line clears the defaults
    }
};

TEST_F(FuzzRegressionSettings, CutterNameOfMegabytesIsCutAndTheNextCutterReads) {
    write("LIST.NFR", cutter_list());
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_READ(f, "LIST.NFR"));
    FREZA_READ(f);
    TXT_CLOSE(f);
    expect_cutters();
}

TEST_F(FuzzRegressionSettings, TolTitleOfMegabytesIsCutTo80) {
    write("BIG.TOL", filler("Title ", MEGA_LINE) + "\n" + cutter_list());
    std::string title;
    ASSERT_TRUE(FREZA_TOL_READ("BIG.TOL", title));
    EXPECT_EQ(title, filler("Title ", 80).substr(0, 80));
    expect_cutters();
}

// ---- frame stores the writers' and the check's targets found (fuzz/regressions/*.bin)

struct FuzzRegressionFrames : FuzzRegressionReader {
    void put(const std::vector<KDR_REC> &frames) {
        KDR_COUNT = 0;
        for (const KDR_REC &r : frames) {
            ++KDR_COUNT;
            KDR_PUT(KDR_COUNT, r.x, r.y, r.z, r.feed, r.kind, r.tool);
        }
    }
    // Writes the store with `writer` as OUT and reads it back with `reader`.
    void write_and_read(void (*writer)(TXT_FILE &), void (*reader)(TXT_FILE &)) {
        TXT_FILE out;
        ASSERT_TRUE(TXT_OPEN_WRITE(out, "OUT.TXT"));
        writer(out);
        TXT_CLOSE(out);
        KDR_COUNT = 0;
        TXT_FILE in;
        ASSERT_TRUE(TXT_OPEN_READ(in, "OUT.TXT"));
        reader(in);
        TXT_CLOSE(in);
    }
};

void wr_n33_arcs(TXT_FILE &f) { WYWOD_N33(f, 1); }

TEST_F(FuzzRegressionFrames, CldPointWithANegativeFeedDoesNotEndTheFile) {
    // writers-cld-negative-feed-ends-file.bin: the point's feed -5 was written as the terminator's
    // negative feed, so reading stopped there and the points after it were lost. It goes as 0.
    put({{1, 2, 3, 100, 1, 1}, {4, 5, 6, -5, 1, 1}, {7, 8, 9, 200, 1, 1}});
    write_and_read(WYWOD_CLD, WWODCLD);
    expect_frames({{1, 2, 3, 1}, {4, 5, 6, 1}, {7, 8, 9, 1}});
    float x, y, z, feed;
    int kind, tool;
    KDR_GET(2, x, y, z, feed, kind, tool);
    EXPECT_EQ(feed, 0);
}

TEST_F(FuzzRegressionFrames, N33ArcFittingLeavesRunsNoArcCanBeWrittenFor) {
    // writers-n33-arcs-of-unit-spread-points.bin: points closer together than a hundredth fitted
    // a circle of any centre, and its pieces ran out to words of 2147483647. Such runs, and points
    // on a line 1e-7 off it (a circle of kilometres), are written as lines: no circular block,
    // and the last point is reached as the points were, from the first.
    struct RUN_CASE {
        const char *name;
        std::vector<KDR_REC> frames;
    };
    const float t = 1e-4f;  // mm: a hundredth of a hundredth
    const RUN_CASE cases[] = {
        {"within a unit", {{0, 0, 0, 100, 1, 1}, {t, 0, 0, 100, 1, 1}, {t, t, 0, 100, 1, 1}, {0, t, 0, 100, 1, 1},
                           {-t, t, 0, 100, 1, 1}, {-t, 0, 0, 100, 1, 1}, {-t, -t, 0, 100, 1, 1}, {5, 5, 0, 100, 1, 1}}},
        {"on a line", {{0, 0, 0, 100, 1, 1}, {1, 1e-7f, 0, 100, 1, 1}, {2, 0, 0, 100, 1, 1}, {3, 1e-7f, 0, 100, 1, 1},
                       {4, 0, 0, 100, 1, 1}, {5, 1e-7f, 0, 100, 1, 1}, {6, 0, 0, 100, 1, 1}}},
    };
    for (const RUN_CASE &c : cases) {
        SCOPED_TRACE(c.name);
        put(c.frames);
        const KDR_REC first = c.frames.front(), last = c.frames.back();
        write_and_read(wr_n33_arcs, rd_n33);
        std::ifstream in("OUT.TXT");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("G02"), std::string::npos) << text;
        EXPECT_EQ(text.find("G03"), std::string::npos) << text;
        ASSERT_GT(KDR_COUNT, 0);
        float x, y, z, feed;
        int kind, tool;
        KDR_GET(KDR_COUNT, x, y, z, feed, kind, tool);
        EXPECT_NEAR(x, last.x - first.x, 0.006);
        EXPECT_NEAR(y, last.y - first.y, 0.006);
    }
}

TEST_F(FuzzRegressionFrames, CheckOfAMoveFromFarAwayIntoAClamp) {
    // check-far-move-into-clamp.bin: the points tried along a move from X 1e30 were counted in an
    // integer the length overflows (undefined behaviour), and the last of them, a + (b - a), was
    // X 0 instead of the end. The move ends inside clamp 1, which is found.
    DEVICE_OPS saved_device = DEVICE_TABLE;
    VIEW_STATE_T saved_view = VIEW_STATE;
    DEV_INSTALL_STUBS();
    VIEW_STATE.scale_x = VIEW_STATE.scale_y = VIEW_STATE.scale_z = 1.0f;
    HMAP_INIT();
    HMAP_ALLOC(2);
    FREZA_PROF_INIT();
    FREZA_INIT();
    ZAG_INIT();
    NGC_RETRACT_RESET();
    ZAG_BOX = {0, 0, -20, 40, 40, 0};
    PRIZH_TAB.count = 0;
    ASSERT_TRUE(PRIZH_ADD(10, 20, 30, 20, 10, 10));  // X 10 .. 30, Y 15 .. 25, up to Z 10
    put({{1e30f, 20, 5, 0, 2, 0}, {20, 20, 5, 100, 2, 1}});
    RASCH_ZAG(0, 40, 0, 40, -20, 0, 1, 1, 0.01f);
    std::vector<CHECK_FINDING> found;
    CHECK_FINDINGS(found, nullptr);
    bool clamp_hit = false;
    for (const CHECK_FINDING &f : found) clamp_hit = clamp_hit || (f.kind == FIND_CLAMP && f.frame == 2 && f.clamp == 1);
    EXPECT_TRUE(clamp_hit);
    PRIZH_TAB.count = 0;
    ZAG_INIT();
    HMAP_INIT();
    DEVICE_TABLE = saved_device;
    VIEW_STATE = saved_view;
}

}  // namespace
