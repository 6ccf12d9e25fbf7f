// Tests of G53 moves: retracts while the work offsets are unknown, exact positions once a
// LinuxCNC parameter file gives them (with G28 and G30), and reading such a file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "formats/ngc.h"
#include "base/ngcmach.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "tests/frames.h"
#include "tests/tmpdir.h"

namespace {

using FRAME = TEST_FRAME;

// One expected frame. expect_frames compares these five values and nothing else, so a wrong feed
// or tool number would not fail a table row.
struct POINT {
    double x, y, z;
    int kind;
    bool retract;  // marked as a G53 retract's frame
};

// Kept outside the fixture because RD_WARN is a plain function pointer and mach_capture can carry
// no state of its own. SetUp and fresh() empty it.
std::vector<std::string> mach_told;
void mach_capture(const std::string &text) { mach_told.push_back(text); }

// Warnings arrive in CP866 while the literals here are UTF-8, so the expected text is converted
// before it is compared.
std::string cp(const char *utf8) { return CP866_FROM_UTF8(utf8); }

// A machine whose work zero G54 is at X-300 Y-200 Z-150 and G55 at X-100 Y-50 Z-160, with
// G28 at X-10 Y-20 Z-5 and G30 at X-100 Y-200 Z-30 (millimetres of the machine).
const char *const MACHINE_VAR =
    "5161\t-10.000000\n5162\t-20.000000\n5163\t-5.000000\n"
    "5181\t-100.000000\n5182\t-200.000000\n5183\t-30.000000\n"
    "5210\t0.000000\n5220\t1.000000\n"
    "5221\t-300.000000\n5222\t-200.000000\n5223\t-150.000000\n5230\t0.000000\n"
    "\n"
    "5241\t-100.000000\n5242\t-50.000000\n5243\t-160.000000\n";

struct NgcMachTest : ::testing::Test {
    TEST_TMPDIR dir{"ngcmach"};
    void (*saved_warn)(const std::string &) = nullptr;

    void SetUp() override {
        KDR_INIT();
        RD_WARN_RESET();
        NGC_RETRACT_RESET();
        NGC_VARS = NGC_VARS_T{};
        mach_told.clear();
        // Saved before the hook is replaced. TearDown puts it back even after a fatal assertion,
        // so tests that run later do not report into mach_told.
        saved_warn = RD_WARN;
        RD_WARN = mach_capture;
    }
    void TearDown() override {
        RD_WARN = saved_warn;
        NGC_VARS = NGC_VARS_T{};
        NGC_RETRACT_RESET();
        KDR_DONE();
    }
    // SetUp runs once per test, not per table row, so a loop over cases calls this to start each
    // row with an empty frame store and no marks or messages. It leaves NGC_VARS alone: a row that
    // needs machine offsets calls use_vars itself.
    void fresh() {
        KDR_COUNT = 0;
        RD_WARN_RESET();
        NGC_RETRACT_RESET();
        mach_told.clear();
    }
    // Adds the program's frames after those already stored, which lets two calls stand for a
    // program and its continuation file. A fatal assertion here leaves only this helper; the
    // calling test goes on.
    void read(const std::string &text, const std::string &name = "PART.NGC") {
        // The stream is a temporary, closed at the end of this statement, so the whole text is in
        // the file before TXT_OPEN_READ opens it.
        std::ofstream(name, std::ios::binary) << text;
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, name));
        WWODNGC(f);
        TXT_CLOSE(f);
    }
    // Loads the program as a load does: read, then the retracts put over the blank's top.
    void load(const std::string &text, float top) {
        read(text);
        NGC_RETRACT_RESOLVE(top);
    }
    void use_vars(const std::string &text) {
        std::ofstream("machine.var", std::ios::binary) << text;
        std::string error;
        ASSERT_TRUE(NGC_VAR_LOAD("machine.var", error)) << error;
    }
    static void expect_frames(const std::vector<POINT> &want, const std::string &what) {
        // Fatal, because the loop below runs to KDR_COUNT and would index past the end of want if
        // the store held more frames than expected.
        ASSERT_EQ(KDR_COUNT, static_cast<int32_t>(want.size())) << what;
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            FRAME r;
            KDR_GET(n, r.x, r.y, r.z, r.feed, r.kind, r.tool);
            // Frames are numbered from 1 and the vector from 0.
            const POINT &p = want[n - 1];
            EXPECT_NEAR(r.x, p.x, 1e-4) << what << " frame " << n;
            EXPECT_NEAR(r.y, p.y, 1e-4) << what << " frame " << n;
            EXPECT_NEAR(r.z, p.z, 1e-4) << what << " frame " << n;
            EXPECT_EQ(r.kind, p.kind) << what << " frame " << n;
            EXPECT_EQ(NGC_RETRACT_AT(n), p.retract) << what << " frame " << n;
        }
    }
};

// Frame kinds as the tables expect them: a G0 move gives 0, a G1 move gives 1.
const int R = 0, F = 1;

// ---------------------------------------------------------------- without the offsets

TEST_F(NgcMachTest, G53WithoutOffsetsIsARetractOverTheBlank) {
    // With no offsets the Z written after G53 is ignored. The level is the blank's top plus 10, or
    // the highest Z reached earlier if that is greater: top 15 gives 25, top -20 before any move
    // gives -10, and a program that has been at Z40 over a top of 0 stays at 40. Later frames keep
    // the mark while their Z derives from that level, as with X50 Y50 or an increment of Z-3 (10 -
    // 3 = 7); an absolute Z ends it.
    const struct {
        const char *name, *program;
        float top;
        // Left empty for the arc row alone, which the loop checks in its own way because the
        // number of chords is not fixed here.
        std::vector<POINT> want;
    } cases[] = {
        {"as in Cereal.ngc: up, across, down", "G21 G0 X0 Y0 Z5\nG1 Z-1 F100\nG0 G53 Z-10\nX50 Y50\nG0 Z3\n", 0,
         {{0, 0, 5, R, false}, {0, 0, -1, F, false}, {0, 0, 10, R, true}, {50, 50, 10, R, true},
          {50, 50, 3, R, false}}},
        {"a higher blank lifts it", "G0 X0 Y0 Z5\nG1 Z-1 F100\nG0 G53 Z-10\nX50 Y50\nG0 Z3\n", 15,
         {{0, 0, 5, R, false}, {0, 0, -1, F, false}, {0, 0, 25, R, true}, {50, 50, 25, R, true},
          {50, 50, 3, R, false}}},
        {"the highest Z reached counts", "G0 Z40\nG1 Z-1 F100\nG53 G0 Z-10\n", 0,
         {{0, 0, 40, R, false}, {0, 0, -1, F, false}, {0, 0, 40, R, true}}},
        {"X and Y named do not move the tool", "G0 X1 Y1 Z2\nG53 G0 X100 Y100 Z-5\nG0 X3\n", 0,
         {{1, 1, 2, R, false}, {1, 1, 10, R, true}, {3, 1, 10, R, true}}},
        {"before any move", "G53 G0 Z-10\nG0 X5\nZ1\n", -20,
         {{0, 0, -10, R, true}, {5, 0, -10, R, true}, {5, 0, 1, R, false}}},
        {"increments go on from the retract", "G0 Z2\nG53 G0 Z0\nG91 G0 Z-3\nG90 G0 Z1\n", 0,
         {{0, 0, 2, R, false}, {0, 0, 10, R, true}, {0, 0, 7, R, true}, {0, 0, 1, R, false}}},
        {"a feed G53 stays a feed, a second one moves nothing", "G0 Z2\nG1 G53 Z0 F50\nG53 G0 X9\nG0 Z1\n", 0,
         {{0, 0, 2, R, false}, {0, 0, 10, F, true}, {0, 0, 1, R, false}}},
        {"two retracts, each over what was reached before it",
         "G0 Z5\nG53 G0 Z0\nG0 Z30\nG0 Z-2\nG53 G0 Z0\nG0 Z1\n", 0,
         {{0, 0, 5, R, false}, {0, 0, 10, R, true}, {0, 0, 30, R, false}, {0, 0, -2, R, false},
          {0, 0, 30, R, true}, {0, 0, 1, R, false}}},
        {"an arc at the retract level", "G0 X10 Y0 Z0\nG53 G0 Z0\nG3 X-10 Y0 I-10 J0\nG0 Z1\n", 0,
         {}},  // checked below: every chord at the level, all marked
        {"a G53 block without axis words moves nothing", "G0 Z2\nG53\nG0 Z1\n", 0,
         {{0, 0, 2, R, false}, {0, 0, 1, R, false}}},
    };
    for (const auto &c : cases) {
        fresh();
        load(c.program, c.top);
        if (c.want.empty()) {
            // Makes sure the arc really was split into chords; with too few frames the loop below
            // would prove little.
            ASSERT_GT(KDR_COUNT, 10) << c.name;
            // Skips frame 1, the positioning move at Z0, and the last frame, G0 Z1, which names
            // its own height and so must carry no mark.
            for (int32_t n = 2; n < KDR_COUNT; ++n) {
                FRAME r;
                KDR_GET(n, r.x, r.y, r.z, r.feed, r.kind, r.tool);
                EXPECT_NEAR(r.z, 10, 1e-4) << c.name << " frame " << n;
                EXPECT_TRUE(NGC_RETRACT_AT(n)) << c.name << " frame " << n;
            }
            EXPECT_FALSE(NGC_RETRACT_AT(KDR_COUNT)) << c.name;
            continue;
        }
        expect_frames(c.want, c.name);
    }
}

TEST_F(NgcMachTest, OneWarningNamesTheFirstG53Line) {
    load("G0 Z5\nG0 G53 Z-10\nG0 Z1\nG0 G53 Z-10\n", 0);
    ASSERT_EQ(mach_told.size(), 1u);
    EXPECT_EQ(mach_told[0], cp("G53 без смещений нуля (--var): взят отвод по Z над заготовкой, X и Y не учтены "
                               "(файл PART.NGC, строка 2)"));
}

TEST_F(NgcMachTest, ResolvingAgainFollowsTheBlankAndResetForgets) {
    load("G0 Z5\nG0 G53 Z-10\nG0 X7\n", 0);
    expect_frames({{0, 0, 5, R, false}, {0, 0, 10, R, true}, {7, 0, 10, R, true}}, "top 0");
    // Heights are worked out afresh from the marks at each call: 20 + 10 = 30 here. The 30 must
    // not count as a height reached, or the next call with -50 would stay at 30 instead of falling
    // back to 5.
    NGC_RETRACT_RESOLVE(20);
    expect_frames({{0, 0, 5, R, false}, {0, 0, 30, R, true}, {7, 0, 30, R, true}}, "top 20");
    NGC_RETRACT_RESOLVE(-50);  // 5 reached is higher than -40
    expect_frames({{0, 0, 5, R, false}, {0, 0, 5, R, true}, {7, 0, 5, R, true}}, "top -50");
    NGC_RETRACT_RESET();
    EXPECT_FALSE(NGC_RETRACT_AT(2));
    // The reset drops the marks but leaves the frames as last resolved, so frame 2 keeps Z5. Were
    // it still marked, it would go to 110.
    NGC_RETRACT_RESOLVE(100);  // nothing is marked any more: nothing moves
    FRAME r;
    KDR_GET(2, r.x, r.y, r.z, r.feed, r.kind, r.tool);
    EXPECT_EQ(r.z, 5.0f);
}

TEST_F(NgcMachTest, ContinuationFilesShareTheMarksOfTheirLoad) {
    read("G0 Z8\nG53 G0 Z0\n");
    // Naming only X, the first block takes over both the height and the mark from the file before.
    // That is why the retracts are resolved once, after the last file, and not by load() for each.
    read("G0 X4\nG0 Z-1\n", "PART-A.NGC");  // goes on at the retract level
    NGC_RETRACT_RESOLVE(0);
    expect_frames({{0, 0, 8, R, false}, {0, 0, 10, R, true}, {4, 0, 10, R, true}, {4, 0, -1, R, false}},
                  "two files");
}

// ---------------------------------------------------------------- with a parameter file

TEST_F(NgcMachTest, ParameterFileMakesG53G28AndG30Exact) {
    // The numbers are those rs274 -v prints for the same machine (its .var in inches, a tool
    // table of zero lengths), in the coordinates of G54.
    const struct {
        const char *name, *program;
        // Each value is the machine position minus G54's zero: G53 Z-10 gives -10 + 150 = 140, and
        // G28 gives X -10 + 300 = 290. The zero is the one from the file, even after G10 L2 moves
        // G54 to Z-145: Z1 then lies at 1 - 145 + 150 = 6. No frame is marked, since exact heights
        // must not follow the blank.
        std::vector<POINT> want;
    } cases[] = {
        {"G53 Z of the machine", "G0 X1 Y2 Z3\nG53 G0 Z-10\nX5\n",
         {{1, 2, 3, R, false}, {1, 2, 140, R, false}, {5, 2, 140, R, false}}},
        {"G53 X Y of the machine", "G0 X0 Y0 Z100\nG0 G53 X10.0 Y-10.0\n",
         {{0, 0, 100, R, false}, {310, 190, 100, R, false}}},
        {"G53 in a feed move", "G0 X0 Y0 Z0\nG1 F100 G53 X-290 Y-190\n", {{0, 0, 0, R, false}, {10, 10, 0, F, false}}},
        {"G28 with no axis: home", "G0 X5 Y2 Z140\nG28\n", {{5, 2, 140, R, false}, {290, 180, 145, R, false}}},
        {"G28 Z5: through Z5, home in Z only", "G0 X0 Y0 Z0\nG28 Z5\n",
         {{0, 0, 0, R, false}, {0, 0, 5, R, false}, {0, 0, 145, R, false}}},
        {"G30 X1 Y1", "G0 X0 Y0 Z145\nG30 X1 Y1\n", {{0, 0, 145, R, false}, {1, 1, 145, R, false}, {200, 0, 145, R, false}}},
        {"G28.1 stores here", "G0 X3 Y3 Z3\nG28.1\nG0 X0 Y0\nG28 X1\n",
         {{3, 3, 3, R, false}, {0, 0, 3, R, false}, {1, 0, 3, R, false}, {3, 0, 3, R, false}}},
        {"G55 from the file", "G55 G0 X0 Y0 Z0\nG54 G0 X0 Y0 Z0\n", {{200, 150, -10, R, false}, {0, 0, 0, R, false}}},
        {"G10 L2 of the program over the file", "G10 L2 P1 Z-145\nG0 Z1\nG53 G0 Z-10\nG0 Z2\n",
         {{0, 0, 6, R, false}, {0, 0, 140, R, false}, {0, 0, 7, R, false}}},
    };
    for (const auto &c : cases) {
        fresh();
        // Loaded again for each row, so that every program starts from the same offsets.
        use_vars(MACHINE_VAR);
        load(c.program, 0);
        expect_frames(c.want, c.name);
        EXPECT_TRUE(mach_told.empty()) << c.name << ": " << (mach_told.empty() ? "" : CP866_TO_UTF8(mach_told[0]));
    }
}

// The appended 5220 line repeats a number already in MACHINE_VAR, and the later value counts.
TEST_F(NgcMachTest, FramesAreMeasuredFromTheSystemInForceAtTheStart) {
    // G55 in force (#5220 = 2) and a G92 offset on (#5210): the program's own zero stays the
    // frames' origin, so a program that never changes system reads as without the file.
    use_vars(std::string(MACHINE_VAR) + "5220\t2\n5210\t1\n5211\t5\n");
    load("G0 X0 Y0 Z0\nG92.1\nG0 X0\nG54 G0 X0 Y0 Z0\nG53 G0 Z-160\n", 0);
    // The origin in X is G55's zero plus the G92 offset, -100 + 5 = -95 on the machine. After
    // G92.1, X0 is at -100 and reads -5; G54's X0 is at -300 and reads -205. In Z the origin is
    // -160, so G54's Z0 reads 10 and G53 Z-160 reads 0.
    expect_frames({{0, 0, 0, R, false}, {-5, 0, 0, R, false}, {-205, -150, 10, R, false}, {-205, -150, 0, R, false}},
                  "G55 and G92 at the start");
}

TEST_F(NgcMachTest, WithoutTheFileG28IsARetractLikeG53) {
    // G28.1 stores X2 Z-1, so the last G28 is a plain rapid back to X2 with no mark and no second
    // warning.
    load("G0 X1 Z-2\nG28 X2\nG0 Z-1\nG28.1\nG0 X3\nG28\n", 0);
    // G28 goes through its intermediate point up to the retract level (the machine's origin is
    // not known); a home set by G28.1 is known from then on.
    expect_frames({{1, 0, -2, R, false},
                   {2, 0, -2, R, false},
                   {2, 0, 10, R, true},  // over the blank (its top at 0)
                   {2, 0, -1, R, false},
                   {3, 0, -1, R, false},
                   {2, 0, -1, R, false}},
                  "homes");
    ASSERT_EQ(mach_told.size(), 1u);
    EXPECT_EQ(mach_told[0],
              cp("G28/G30 без положения в машине (--var): взят отвод по Z над заготовкой, X и Y не учтены "
                 "(файл PART.NGC, строка 2)"));
}

TEST_F(NgcMachTest, RotatedSystemsAreTold) {
    use_vars(std::string(MACHINE_VAR) + "5250\t30\n");  // G55's R
    // The program never selects G55; a rotation in any system of the file is enough for the
    // message, which names the program's first line.
    load("G0 X1\n", 0);
    ASSERT_EQ(mach_told.size(), 1u);
    EXPECT_EQ(mach_told[0], cp("Не поддерживается: поворот систем координат (--var) (файл PART.NGC, строка 1)"));
}

TEST_F(NgcMachTest, ParameterFilesThatCannotBeRead) {
    const struct {
        const char *name, *text, *error;
    } cases[] = {
        {"a word", "5221 -300\nG54 X0\n", "machine.var, line 2: not a LinuxCNC parameter line \"NUMBER VALUE\""},
        {"no value", "5221\n", "machine.var, line 1: not a LinuxCNC parameter line \"NUMBER VALUE\""},
        {"trailing text", "5221 1.0 mm\n", "machine.var, line 1: not a LinuxCNC parameter line \"NUMBER VALUE\""},
        {"not a number", "5221 nan\n", "machine.var, line 1: not a LinuxCNC parameter line \"NUMBER VALUE\""},
    };
    for (const auto &c : cases) {
        std::ofstream("machine.var", std::ios::binary) << c.text;
        std::string error;
        EXPECT_FALSE(NGC_VAR_LOAD("machine.var", error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // The first case has a good line before the bad one, so this also shows that a file read
        // in part does not count as known.
        EXPECT_FALSE(NGC_VARS.known) << c.name;
    }
    std::string error;
    EXPECT_FALSE(NGC_VAR_LOAD("none.var", error));
    EXPECT_EQ(error, "cannot read none.var");
    // Accepted variations: leading blanks, a space or a tab between number and value, CRLF line
    // ends, an empty line, and a system number written as 2.0.
    std::ofstream("machine.var", std::ios::binary) << "  5221 -300.5\r\n\r\n5220\t2.0\r\n";
    ASSERT_TRUE(NGC_VAR_LOAD("machine.var", error)) << error;
    EXPECT_TRUE(NGC_VARS.known);
    EXPECT_EQ(NGC_VARS.g5x[0][0], -300.5);
    // Systems are counted from 0 here, so parameter 5220 = 2 (G55) becomes 1, just as 5221, the X
    // of G54, lands in g5x[0][0].
    EXPECT_EQ(NGC_VARS.coord, 1);
}

}  // namespace
