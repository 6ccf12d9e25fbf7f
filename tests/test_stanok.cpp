// Machine descriptions: LinuxCNC INI files and grbl settings dumps, good and bad.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tmpdir.h"
#include "toolpath/stanok.h"

namespace {

// Checks that machine descriptions give the expected limits in mm and seconds, or are refused with
// a telling message. Two tables drive most of it: a good row pairs a text with the numbers it must
// yield, a bad row pairs a text with a piece of the error. STANOK_PARSE gets the name m.ini along
// with the text, and the tests look for it in the source field and in some of the messages. The
// remaining tests cover the built-in default, files read from disk through STANOK_READ, and the
// junction deviation given as an option.
const char *const INI_MM =
    "# a mill\n"
    "[EMC]\nMACHINE = test\n"
    "[TRAJ]\nLINEAR_UNITS = mm\nMAX_LINEAR_VELOCITY = 100.0\nMAX_LINEAR_ACCELERATION = 900\n"
    "[AXIS_X]\nMAX_VELOCITY = 50\nMAX_ACCELERATION = 500\n"
    "[AXIS_Y]\n  MAX_VELOCITY = 40   ; comment\nMAX_ACCELERATION = 400\n"
    "[AXIS_Z]\r\nMAX_VELOCITY = 20\r\nMAX_ACCELERATION = 200\r\n"
    "[TORVELINA]\nJUNCTION_DEVIATION = 0.05\n";

// The greeting, the bracketed message, the unrelated settings and the closing ok must be passed
// over. The bracketed line looks like an INI section, yet the text has to be taken for grbl. $111
// must survive the remark behind its value: 4800 mm/min / 60 = 80 mm/s.
const char *const GRBL =
    "Grbl 1.1h ['$' for help]\n[MSG:'$H'|'$X' to unlock]\n$0=10\n$11=0.020\n$13=0\n"
    "$110=6000.000\n$111=4800.000 (y max rate, mm/min)\n$112=1200.000\n"
    "$120=500.000\n$121=400.000\n$122=100.000\nok\n";

struct GOOD_CASE {
    const char *name, *text;
    // Arrays run X, Y, Z. Speeds are in mm/s, accelerations in mm/s^2 and jd in mm, whatever units
    // the text uses.
    double vmax[3], amax[3], vlin, alin, rapid, jd;
};

// Expected where the text sets no limit of that kind.
const double INF = INFINITY;

// In the inch row 2 * 25.4 = 50.8 and 0.5 * 25.4 = 12.7, while the default deviation of 0.01 is
// already in mm and is not scaled. In the [AXIS_0] row the repeated MAX_VELOCITY = 99 must lose to
// the 30 before it. INI_MM adds an indented key, a comment after a value and CRLF line ends, none
// of which may change the numbers.
const GOOD_CASE GOOD[] = {
    {"INI in mm", INI_MM, {50, 40, 20}, {500, 400, 200}, 100, 900, 100, 0.05},
    {"INI in inches: all lengths times 25.4",
     "[TRAJ]\nLINEAR_UNITS = inch\nMAX_LINEAR_VELOCITY = 2\n[AXIS_X]\nMAX_VELOCITY = 1\nMAX_ACCELERATION = 10\n"
     "[AXIS_Y]\nMAX_VELOCITY = 1\nMAX_ACCELERATION = 10\n[AXIS_Z]\nMAX_VELOCITY = 0.5\nMAX_ACCELERATION = 5\n",
     {25.4, 25.4, 12.7}, {254, 254, 127}, 50.8, INF, 50.8, 0.01},
    {"INI without [TRAJ] limits: rapids at the axes' rates, default deviation",
     "[AXIS_X]\nMAX_VELOCITY = 30\nMAX_ACCELERATION = 300\n[AXIS_Y]\nMAX_VELOCITY = 30\nMAX_ACCELERATION = 300\n"
     "[AXIS_Z]\nMAX_VELOCITY = 10\nMAX_ACCELERATION = 100\n",
     {30, 30, 10}, {300, 300, 100}, INF, INF, INF, 0.01},
    {"INI of older LinuxCNC: [AXIS_0..2], [TRAJ] MAX_VELOCITY; the first entry counts",
     "[TRAJ]\nMAX_VELOCITY = 60\n[AXIS_0]\nMAX_VELOCITY = 30\nMAX_VELOCITY = 99\nMAX_ACCELERATION = 300\n"
     "[AXIS_1]\nMAX_VELOCITY = 30\nMAX_ACCELERATION = 300\n[AXIS_2]\nMAX_VELOCITY = 10\nMAX_ACCELERATION = 100\n",
     {30, 30, 10}, {300, 300, 100}, 60, INF, 60, 0.01},
    {"grbl dump: mm/min to mm/s", GRBL, {100, 80, 20}, {500, 400, 100}, INF, INF, INF, 0.02},
    {"grbl dump without $11", "$110=600\n$111=600\n$112=300\n$120=10\n$121=10\n$122=5\n", {10, 10, 5}, {10, 10, 5},
     INF, INF, INF, 0.01},
};

TEST(Stanok, GoodFilesAreRead) {
    for (const GOOD_CASE &c : GOOD) {
        STANOK_T m;
        std::string error;
        // A refused text ends the whole test, since the fields compared below would mean nothing.
        ASSERT_TRUE(STANOK_PARSE(c.text, "m.ini", m, error)) << c.name << ": " << error;
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(m.vmax[a], c.vmax[a], 1e-9) << c.name << " axis " << a;
            EXPECT_NEAR(m.amax[a], c.amax[a], 1e-9) << c.name << " axis " << a;
        }
        // The difference of two infinities is not a number, so whether a limit exists is compared
        // first and its size only when it is finite.
        EXPECT_EQ(std::isinf(m.vlin), std::isinf(c.vlin)) << c.name;
        if (std::isfinite(c.vlin)) {
            EXPECT_NEAR(m.vlin, c.vlin, 1e-9) << c.name;
        }
        EXPECT_EQ(std::isinf(m.alin), std::isinf(c.alin)) << c.name;
        if (std::isfinite(c.alin)) {
            EXPECT_NEAR(m.alin, c.alin, 1e-9) << c.name;
        }
        EXPECT_EQ(std::isinf(m.rapid), std::isinf(c.rapid)) << c.name;
        if (std::isfinite(c.rapid)) {
            EXPECT_NEAR(m.rapid, c.rapid, 1e-9) << c.name;
        }
        EXPECT_NEAR(m.jd, c.jd, 1e-12) << c.name;
        EXPECT_NE(m.source.find("m.ini"), std::string::npos) << c.name;
    }
}

struct BAD_CASE {
    // The message is a fragment that may stand anywhere in the error.
    const char *name, *text, *message;
};

// X and Y are complete here, so the missing Z axis is the only thing left to complain about.
const char *const AXES_XY = "[AXIS_X]\nMAX_VELOCITY = 30\nMAX_ACCELERATION = 300\n[AXIS_Y]\nMAX_VELOCITY = 30\n"
                            "MAX_ACCELERATION = 300\n";

const BAD_CASE BAD[] = {
    {"empty file", "", "neither a LinuxCNC INI file"},
    {"a program, not a machine", "G0 X10 Y10\nG1 Z-1 F100\n", "neither a LinuxCNC INI file"},
    {"INI without [AXIS_Z]", AXES_XY, "[AXIS_Z] has no MAX_VELOCITY"},
    {"INI axis rate not a number",
     "[AXIS_X]\nMAX_VELOCITY = fast\nMAX_ACCELERATION = 300\n", "m.ini line 2: [AXIS_X] MAX_VELOCITY = fast is not a number above 0"},
    {"INI axis rate 0", "[AXIS_X]\nMAX_VELOCITY = 0\n", "MAX_VELOCITY = 0 is not a number above 0"},
    {"INI negative acceleration", "[AXIS_X]\nMAX_VELOCITY = 3\nMAX_ACCELERATION = -3\n", "is not a number above 0"},
    {"INI number with trailing junk", "[AXIS_X]\nMAX_VELOCITY = 30 mm/s\n", "MAX_VELOCITY = 30 mm/s is not a number"},
    {"INI infinite rate", "[AXIS_X]\nMAX_VELOCITY = inf\n", "is not a number"},
    {"INI unknown units", "[TRAJ]\nLINEAR_UNITS = furlong\n", "LINEAR_UNITS = furlong is neither mm nor inch"},
    {"INI broken section", "[AXIS_X\nMAX_VELOCITY = 3\n", "m.ini line 1: a section name without its closing ]"},
    {"INI negative junction deviation",
     "[AXIS_X]\nMAX_VELOCITY = 30\nMAX_ACCELERATION = 300\n[AXIS_Y]\nMAX_VELOCITY = 30\nMAX_ACCELERATION = 300\n"
     "[AXIS_Z]\nMAX_VELOCITY = 10\nMAX_ACCELERATION = 100\n[TORVELINA]\nJUNCTION_DEVIATION = -1\n",
     "JUNCTION_DEVIATION = -1 is not a number of 0 or more"},
    {"grbl dump missing $122", "$110=600\n$111=600\n$112=300\n$120=10\n$121=10\n", "the grbl settings have no $122"},
    {"grbl rate not a number", "$110=abc\n", "m.ini line 1: $110=abc is not a number above 0"},
    {"grbl acceleration 0", "$110=600\n$111=600\n$112=300\n$120=0\n", "$120=0 is not a number above 0"},
};

TEST(Stanok, BadFilesAreRefusedWithTheirLine) {
    for (const BAD_CASE &c : BAD) {
        STANOK_T m;
        STANOK_DEFAULT(m);
        // 123 differs from the default of 0.01, so a parser that reset or filled this field before
        // refusing would show.
        m.jd = 123;  // a refused file leaves the description as it was
        std::string error;
        EXPECT_FALSE(STANOK_PARSE(c.text, "m.ini", m, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": got \"" << error << "\"";
        EXPECT_EQ(m.jd, 123) << c.name;
    }
}

TEST(Stanok, DefaultSaysItIsOne) {
    STANOK_T m;
    STANOK_DEFAULT(m);
    EXPECT_NE(m.source.find("built-in default"), std::string::npos);
    for (int a = 0; a < 3; ++a) {
        // 5000 mm/min is about 83.33 mm/s, which has no exact binary form, hence the tolerance;
        // 500 can be compared exactly.
        EXPECT_NEAR(m.vmax[a] * 60, 5000, 1e-9);
        EXPECT_EQ(m.amax[a], 500);
    }
    EXPECT_NEAR(m.rapid * 60, 5000, 1e-9);
    EXPECT_EQ(m.jd, 0.01);
}

TEST(Stanok, FilesOnDisk) {
    TEST_TMPDIR dir{"stanok"};
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream("mill.ini") << INI_MM;
    STANOK_T m;
    std::string error;
    ASSERT_TRUE(STANOK_READ("mill.ini", m, error)) << error;
    EXPECT_EQ(m.vmax[2], 20);
    EXPECT_FALSE(STANOK_READ("missing.ini", m, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // A directory exists, so it must be told apart from a file that cannot be opened.
    std::filesystem::create_directory("adir");
    EXPECT_FALSE(STANOK_READ("adir", m, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    // The content is one long # comment, so the refusal has to come from the size and not from the
    // text.
    std::ofstream("huge.ini") << std::string(STANOK_FILE_MAX + 10, '#');
    EXPECT_FALSE(STANOK_READ("huge.ini", m, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST(Stanok, JunctionDeviationOption) {
    const struct {
        const char *text;
        bool ok;
        double mm;
    } cases[] = {{"0.02", true, 0.02}, {"0", true, 0}, {" 1.5 ", true, 1.5}, {"-0.1", false, 0},
                 {"abc", false, 0},    {"", false, 0},  {"0.1mm", false, 0}, {"nan", false, 0}};
    for (const auto &c : cases) {
        // No row expects -7, so an accepted text that left v unwritten would fail the comparison
        // below.
        double v = -7;
        EXPECT_EQ(STANOK_PARSE_JD(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.mm) << c.text;
        }
    }
}

}  // namespace
