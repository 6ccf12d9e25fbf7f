// Tests of the .NGC reader's quick paths against the straightforward ones: the number reader's
// plain-decimal path against the general routine, line compaction against a byte-by-byte
// reference, and arcs written a run of chords at a time against the circle they follow.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/kdr.h"
#include "base/ngcmach.h"
#include "formats/ngc.h"
#include "formats/ngcexpr.h"
#include "formats/ngcflow.h"
#include "formats/rdwarn.h"
#include "tests/frames.h"
#include "tests/tmpdir.h"

namespace {

// ---------------------------------------------------------------- numbers

// Both readers on the text: the same verdict, the same end, the same bits.
void expect_same_number(const std::string &text) {
    size_t i_fast = 0, i_general = 0;
    double v_fast = 12345, v_general = 12345;
    const bool fast = NGC_NUMBER(text, i_fast, v_fast);
    const bool general = NGC_NUMBER_GENERAL(text, i_general, v_general);
    ASSERT_EQ(fast, general) << '"' << text << '"';
    if (!fast) return;
    EXPECT_EQ(i_fast, i_general) << '"' << text << '"';
    EXPECT_EQ(std::bit_cast<uint64_t>(v_fast), std::bit_cast<uint64_t>(v_general))
        << '"' << text << "\": " << v_fast << " vs " << v_general;
}

TEST(NgcFast, PlainNumbersReadAsTheGeneralRoutineReadsThem) {
    const char *const cases[] = {
        "0", "1", "1.", ".5", "-0", "-0.0", "+0", "+3", "-.5", "+.25", "12.", "007.50", "1e3", "1E3", "2.5E-1",
        "0x10", "1.2.3", "--5", "+-5", "-", "+", ".", "-.", "+.", "", "X1", "12X", "5#1", "3[", "0.1", "0.3",
        "2.675", "4.35", "17.77777777777777777", "3.14159265358979323846264", "1.23456789012345678901234",
        "1.0000000000000000000000001", "0.000000000000000000000001", "00000000000000000000000001.5",
        "9007199254740992", "9007199254740993", "900719925.4740993", "123456789012345678", "1234567890123456789",
        "12345678901234567890", "1000000000", "1000000000.0", "1000000000.0000001", "1000000001", "-1000000000",
        "-1000000000.5", "999999999.9999999", "999999999.99999999", "0.00000000000000000001", "1.5000000000000000001",
        "1000000000.000001", "1000000000.00000", "-1000000000.0000000", "1000000000.1", "999999999.999999",
        "1000000000.0000001", "1000000000000", "1000000001.", "0999999999.5", "99999999.999999999",
    };
    for (const char *c : cases) expect_same_number(c);
    // Numbers as posts write them, and ones no post writes, each as a whole text and followed by
    // the next word.
    std::mt19937_64 rng(24);
    for (int k = 0; k < 200000; ++k) {
        std::string s;
        const int sign = static_cast<int>(rng() % 4);
        if (sign == 1) s += '-';
        if (sign == 2) s += '+';
        const int whole = static_cast<int>(rng() % 12), frac = static_cast<int>(rng() % 12);
        for (int d = 0; d < whole; ++d) s += static_cast<char>('0' + rng() % 10);
        if (rng() % 5) s += '.';
        for (int d = 0; d < frac; ++d) s += static_cast<char>('0' + rng() % 10);
        expect_same_number(s);
        expect_same_number(s + "Y-1.5");
        if (HasFatalFailure()) return;
    }
}

TEST(NgcFast, ANumberIsReadFromWhereTheWordLeavesOff) {
    const std::string code = "X12.5Y-.25Z+3F800";
    size_t i = 1;
    double v = 0;
    ASSERT_TRUE(NGC_NUMBER(code, i, v));
    EXPECT_EQ(v, 12.5);
    EXPECT_EQ(code[i], 'Y');
    i += 1;
    ASSERT_TRUE(NGC_NUMBER(code, i, v));
    EXPECT_EQ(v, -0.25);
    i += 1;
    ASSERT_TRUE(NGC_NUMBER(code, i, v));
    EXPECT_EQ(v, 3.0);
    i += 1;
    ASSERT_TRUE(NGC_NUMBER(code, i, v));
    EXPECT_EQ(v, 800.0);
    EXPECT_EQ(i, code.size());
}

// ---------------------------------------------------------------- compaction

// The straightforward compaction: byte by byte.
std::string compact_reference(const std::string &line, bool &marks) {
    std::string out;
    bool comment = false;
    marks = line.find('(') != std::string::npos || line.find(';') != std::string::npos;
    for (char c : line) {
        if (comment) {
            comment = c != ')';
        } else if (c == '(') {
            comment = true;
        } else if (c == ';') {
            break;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return out;
}

void expect_same_compaction(const std::string &line) {
    bool want_marks;
    const std::string want = compact_reference(line, want_marks);
    std::vector<char> room(line.size() + NGC_COMPACT_SLACK);
    bool marks = !want_marks;
    const std::string got(room.data(), NGC_COMPACT_TO(line, room.data(), marks));
    EXPECT_EQ(got, want) << '"' << line << '"';
    EXPECT_EQ(marks, want_marks) << '"' << line << '"';
    std::string via_string = "left over";
    NGC_COMPACT(line, via_string);
    EXPECT_EQ(via_string, want) << '"' << line << '"';
}

// Both ways of compaction, the wide one where the processor has it.
struct NgcCompactWays : ::testing::TestWithParam<bool> {
    bool saved = NGC_COMPACT_WIDE;
    void SetUp() override {
        if (GetParam() && !NGC_COMPACT_WIDE) GTEST_SKIP() << "no wide compaction on this processor";
        NGC_COMPACT_WIDE = GetParam();
    }
    void TearDown() override { NGC_COMPACT_WIDE = saved; }
};
INSTANTIATE_TEST_SUITE_P(NgcFast, NgcCompactWays, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "wide" : "bytes"; });

TEST_P(NgcCompactWays, LinesCompactAsByteByByte) {
    const char *const cases[] = {
        "", " ", "\t\r", "N10 G1 X1.5 Y-2 Z0.25 F800", "n10 g1 x1.5 y-2 (a comment) z3", "G0 X1 ; the rest",
        "G0 X1 (unclosed", "G0 (one) X1 (two) Y2", "(only a comment)", ";", "(", ")", "G1 X1 ) Y2", "G1 ((nested) X1",
        "#<_abc> = [#1 + 2]", "o100 sub", "O<Name> call [1] [2]", "g1x1y2z3", "G1\tX1\r", "G1 X\x85\xa0 Y\xff",
        "\x01G1\x0bX1\x7f", "abcdefghijklmnopqrstuvwxyz{|}~`@[\\]^_", "  / G1 X1", "T1 M6 (T1 D6 flat)",
    };
    for (const char *c : cases) expect_same_compaction(c);
    // Lines as posts write them, long enough for several blocks of sixteen, with a comment at
    // every place.
    const std::string post = "N1234 G01 x12.345 Y-6.789 z0.5 f800 s12000 m3 t12 (end)";
    for (size_t cut = 0; cut <= post.size(); ++cut) {
        expect_same_compaction(post.substr(0, cut));
        expect_same_compaction(post.substr(0, cut) + "(c)" + post.substr(cut));
        expect_same_compaction(post.substr(0, cut) + ";" + post.substr(cut));
    }
    // Lines of every byte, comments and blanks among them.
    std::mt19937_64 rng(29);
    const std::string common = "     \t\r()();;GXYZNgxyz0123456789.-+#[]<>";
    for (int k = 0; k < 50000; ++k) {
        std::string line;
        const int length = static_cast<int>(rng() % 80);
        for (int j = 0; j < length; ++j)
            line += rng() % 4 ? common[rng() % common.size()] : static_cast<char>(rng() % 256);
        expect_same_compaction(line);
        if (HasFailure()) return;
    }
}

// Block numbers are passed over without being read, except where they are no plain number.
TEST(NgcFast, BlockNumbersArePassedOverAsTheyWereRead) {
    TEST_TMPDIR dir("ngcfastn");
    const struct {
        const char *program;
        bool bad;  // the block is told as an error and left out
    } cases[] = {
        {"N123456789 G1 X1\n", false},  {"N12.5 G1 X1\n", false},       {"N0000000012 G1 X1\n", false},
        {"N1234567890 G1 X1\n", true},  {"N G1 X1\n", true},            {"N-5 G1 X1\n", false},
        {"N[2] G1 X1\n", false},        {"N12[ G1 X1\n", true},         {"G1 X1 N5\n", false},
    };
    auto saved = RD_WARN;
    RD_WARN = [](const std::string &) {};
    for (const auto &c : cases) {
        KDR_INIT();
        RD_WARN_RESET();
        const std::vector<TEST_FRAME> frames = TEST_READ_TEXT("N.NGC", c.program, WWODNGC);
        EXPECT_EQ(RD_LOAD.bad_lines, c.bad ? 1 : 0) << c.program;
        ASSERT_EQ(frames.size(), c.bad ? 0u : 1u) << c.program;
        if (!c.bad) {
            EXPECT_EQ(frames[0].x, 1.0f) << c.program;
        }
        KDR_DONE();
    }
    RD_WARN = saved;
}

// ---------------------------------------------------------------- arcs

struct NgcArcRun : ::testing::Test {
    TEST_TMPDIR dir{"ngcfastarc"};
    void SetUp() override {
        KDR_INIT();
        NGC_RETRACT_RESET();
        NGC_LOAD_START();
        NGC_BLOCK_START();
        NGC_TOLERANCE = 0.01f;
    }
    void TearDown() override {
        NGC_LOAD_FRAMES_MAX = 200000000;
        KDR_DONE();
    }
};

// Frames of a helix of several turns (z changing at every chord) and of a flat circle of many
// chords, both past many runs and a window of the store: each on its circle, turning by even
// steps, the last exactly the end, the highest told.
TEST_F(NgcArcRun, ChordsOfLongArcsAreEveryOneOnTheirCircle) {
    const struct {
        double z0, z1;
        int turns;
        double radius;
    } cases[] = {
        {-1.0, 4.0, 3, 20.0},   // helix: a new height for every frame
        {-1.5, -1.5, 99, 900.0}, // flat: one height, full runs, across windows of the store
        {0.0, -0.0, 2, 50.0},   // zero of either sign: the end's own sign kept
    };
    for (const auto &c : cases) {
        KDR_CLEAR();
        NGC_RETRACT_RESET();
        NGC_BLOCK_START();
        const double start[3] = {c.radius, 0, c.z0}, end[3] = {c.radius, 0, c.z1}, centre[3] = {0, 0, c.z0},
                     axis[3] = {0, 0, 1};
        NGC_ARC(start, end, centre, axis, c.turns, 800, 3, 7);
        const std::vector<TEST_FRAME> f = TEST_FRAMES();
        ASSERT_GT(f.size(), 300u) << c.radius;
        const double step = 2 * 3.14159265358979323846 * (c.turns + 1) / static_cast<double>(f.size());
        double high = -1e9;
        for (size_t k = 0; k < f.size(); ++k) {
            const double t = static_cast<double>(k + 1) / static_cast<double>(f.size());
            ASSERT_NEAR(std::hypot(f[k].x, f[k].y), c.radius, 1e-3 * c.radius) << k;
            const double a = std::atan2(f[k].y, f[k].x), want = std::remainder(step * static_cast<double>(k + 1), 2 * 3.14159265358979323846);
            ASSERT_NEAR(std::remainder(a - want, 2 * 3.14159265358979323846), 0.0, 1e-5) << k;
            ASSERT_NEAR(f[k].z, c.z0 + (c.z1 - c.z0) * t, 1e-4) << k;
            ASSERT_EQ(f[k].kind, 3);
            ASSERT_EQ(f[k].tool, 7);
            ASSERT_EQ(f[k].feed, 800.0f);
            high = std::max(high, static_cast<double>(f[k].z));
        }
        EXPECT_EQ(f.back().x, static_cast<float>(end[0]));
        EXPECT_EQ(f.back().y, static_cast<float>(end[1]));
        EXPECT_EQ(std::bit_cast<uint32_t>(f.back().z), std::bit_cast<uint32_t>(static_cast<float>(c.z1)));
        double told_high = 0;
        ASSERT_TRUE(NGC_RETRACT_HIGH(told_high));
        EXPECT_NEAR(told_high, high, 1e-6);
    }
}

// An arc cut by the load's budget keeps exactly the frames the budget allows: those the whole
// arc begins with, bit for bit, and no end point.
TEST_F(NgcArcRun, AnArcCutByTheBudgetKeepsExactlyItsFirstFrames) {
    const double start[3] = {3000, 0, 0}, end[3] = {3000, 0, 0}, centre[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    NGC_ARC(start, end, centre, axis, 0, 500, 3, 1);
    const std::vector<TEST_FRAME> whole = TEST_FRAMES();
    ASSERT_GT(whole.size(), 1001u);
    for (int64_t budget : {1, 255, 256, 257, 1000}) {
        KDR_CLEAR();
        NGC_LOAD_FRAMES_MAX = budget;
        NGC_LOAD_START();
        NGC_BLOCK_START();
        NGC_ARC(start, end, centre, axis, 0, 500, 3, 1);
        EXPECT_TRUE(NGC_BLOCK_CUT());
        const std::vector<TEST_FRAME> f = TEST_FRAMES();
        ASSERT_EQ(static_cast<int64_t>(f.size()), budget);
        for (size_t k = 0; k < f.size(); ++k) {
            ASSERT_EQ(std::bit_cast<uint32_t>(f[k].x), std::bit_cast<uint32_t>(whole[k].x)) << budget << ' ' << k;
            ASSERT_EQ(std::bit_cast<uint32_t>(f[k].y), std::bit_cast<uint32_t>(whole[k].y)) << budget << ' ' << k;
            ASSERT_EQ(std::bit_cast<uint32_t>(f[k].z), std::bit_cast<uint32_t>(whole[k].z)) << budget << ' ' << k;
        }
    }
}

}  // namespace
