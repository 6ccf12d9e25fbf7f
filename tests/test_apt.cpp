// APT source files: the reader's statements and registers, the writer's exact text, read-back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "formats/apt.h"
#include "base/kdr.h"
#include "tests/tmpdir.h"

namespace {

struct FRAME {
    float x, y, z, feed;
    int kind, tool;
};

std::ostream &operator<<(std::ostream &os, const FRAME &f) {
    return os << "(" << f.x << ", " << f.y << ", " << f.z << ") feed " << f.feed << " kind " << f.kind
              << " tool " << f.tool;
}

bool operator==(const FRAME &a, const FRAME &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.feed == b.feed && a.kind == b.kind && a.tool == b.tool;
}

struct AptTest : ::testing::Test {
    TEST_TMPDIR dir{"apt"};
    void SetUp() override { KDR_INIT(); }
    void TearDown() override { KDR_DONE(); }

    static void write_file(const std::string &name, const std::string &bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string read_file(const std::string &name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void put(float x, float y, float z, float feed, int kind = 1, int tool = 1) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, feed, kind, tool);
    }
    static std::vector<FRAME> frames() {
        std::vector<FRAME> out;
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            FRAME f;
            KDR_GET(n, f.x, f.y, f.z, f.feed, f.kind, f.tool);
            out.push_back(f);
        }
        return out;
    }
    static void load(const std::string &text) {
        write_file("IN.APT", text);
        TXT_FILE f;
        ASSERT_TRUE(TXT_OPEN_READ(f, "IN.APT"));
        WWODAPT(f);
        TXT_CLOSE(f);
    }
    static std::string written() {
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_WRITE(f, "OUT.APT"));
        WYWOD_APT(f);
        TXT_CLOSE(f);
        return read_file("OUT.APT");
    }
};

// Each case: a program and the frames it must give (kind 0 rapid, 1 feed; tool 1 unless set).
struct APT_CASE {
    const char *name;
    const char *program;
    std::vector<FRAME> want;
};

const APT_CASE APT_CASES[] = {
    {"GotoKeepsRegistersNotGiven", "GOTO/ 1,2,3\nGOTO/ 10, 20\n", {{1, 2, 3, 0, 0, 1}, {10, 20, 3, 0, 0, 1}}},
    {"FromIsAPoint", "FROM/ -1.5,2.25,3\n", {{-1.5f, 2.25f, 3, 0, 0, 1}}},
    {"LeadingBlanksRemoved", "   GOTO/ 4,5,6\r\n", {{4, 5, 6, 0, 0, 1}}},
    {"NoSpaceAfterSlash", "GOTO/15.,15.,25.\n", {{15, 15, 25, 0, 0, 1}}},
    {"GtnGtzZfrZfzSetWithoutPoint", "GTN/ 1,2,3\nGTZ/ 4\nZFR/ 5,6\nZFZ/ 7\nGOTO\n", {{7, 6, 3, 0, 0, 1}}},
    {"ToolSetsXYAndToolNumber", "TOOL/ 5, 12.5\nGOTO/ 7\n", {{7, 12.5f, 0, 0, 0, 5}}},
    {"ToolNumberRoundsHalfToEven", "TOOL/ 2.5\nGOTO/ 0\nTOOL/ 3.5\nGOTO/ 0\n",
     {{0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 4}}},
    // The largest FEDRAT/ value so far counts as rapid; a smaller one marks feed moves.
    {"FedratRapidRule", "FEDRAT/ 1000\nGOTO/ 1\nFEDRAT/ 200\nGOTO/ 2\nRAPID\nGOTO/ 3\nFEDRAT\nGOTO/ 4\n",
     {{1, 0, 0, 1000, 0, 1}, {2, 0, 0, 200, 1, 1}, {3, 0, 0, 1000, 0, 1}, {4, 0, 0, 200, 1, 1}}},
    {"FedratSlashFillsYAndZToo", "GOTO/ 1,2,3\nFEDRAT/ 200, 8, 9\nGOTO/ 5\n", {{1, 2, 3, 0, 0, 1}, {5, 8, 9, 200, 0, 1}}},
    {"RapidSlashSetsRapidFeed", "FEDRAT/ 300\nRAPID/ 5000\nGOTO/ 1\nFEDRAT\nGOTO/ 2\nRAPID\nGOTO/ 3\n",
     {{1, 0, 0, 5000, 0, 1}, {2, 0, 0, 300, 1, 1}, {3, 0, 0, 5000, 0, 1}}},
    // Nothing after the slash: the registers stay, so the rapid feed is not set to 0.
    {"EmptyRapidSlashKeepsRapidFeed", "FEDRAT/ 800\nFEDRAT/ 100\nRAPID/\nGOTO/ 1,2,3\nGOTO/\n",
     {{1, 2, 3, 800, 0, 1}, {1, 2, 3, 800, 0, 1}}},
    {"StopAndUnknownLinesIgnored", "PARTNO/ X\nSTOP\nSPINDL/OFF\nCIRCLE/ 1,2,3\ngoto/ 9,9,9\nGOTO/ 1,1,1\n",
     {{1, 1, 1, 0, 0, 1}}},
    {"EndStopsReading", "GOTO/ 1,1,1\n END\nGOTO/ 2,2,2\n", {{1, 1, 1, 0, 0, 1}}},
    // A statement whose numbers cannot be read is left undone (and told): no register is changed.
    {"MalformedNumberLeavesTheStatementOut", "GOTO/ 1,2,3\nGOTO/ x\nGOTO/ 4,abc\nGOTO/ 5\n",
     {{1, 2, 3, 0, 0, 1}, {5, 2, 3, 0, 0, 1}}},
    {"EmptyFile", "", {}},
};

TEST_F(AptTest, ReaderStatements) {
    for (const APT_CASE &c : APT_CASES) {
        KDR_COUNT = 0;
        load(c.program);
        std::vector<FRAME> got = frames();
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << c.name << " frame " << i + 1;
    }
}

TEST_F(AptTest, ReaderAppendsAfterFramesAlreadyThere) {
    put(9, 9, 9, 100, 1, 3);
    put(8, 8, 8, 100, 1, 3);
    load("GOTO/ 1,2,3\n");
    ASSERT_EQ(KDR_COUNT, 3);
    EXPECT_EQ(frames()[0], (FRAME{9, 9, 9, 100, 1, 3}));
    EXPECT_EQ(frames()[2], (FRAME{1, 2, 3, 0, 0, 1}));
}

TEST_F(AptTest, ReaderCutsLinesAt255) {
    // The third number stands past character 255, so it is cut away; the scan of the third
    // number then finds only blanks and reads 0.
    std::string line = "GOTO/ 1,2," + std::string(250, ' ') + "3";
    load("GOTO/ 7,7,7\n" + line + "\n");
    ASSERT_EQ(KDR_COUNT, 2);
    EXPECT_EQ(frames()[1], (FRAME{1, 2, 0, 0, 0, 1}));
}

TEST_F(AptTest, WriterExactText) {
    put(0, 0, 50, 0, 0, 1);
    put(10, 20, 5, 500, 1, 2);
    put(12.5f, -3, 5, 500, 1, 2);
    put(-100.25f, 0.0004f, 1234.5f, 200, 3, 4);
    // The second FEDRAT line comes from the loop: record 2's feed differs from record 1's.
    EXPECT_EQ(written(),
              " PARTNO/ APT\r\n"
              " FROM/ 0.000,0.000,50.000\r\n"
              " FEDRAT/ 500\r\n"
              " FEDRAT/ 500\r\n"
              " GOTO/ 10.000,20.000,5.000\r\n"
              " GOTO/ 12.500,-3.000,5.000\r\n"
              " FEDRAT/ 200\r\n"
              " GOTO/ -100.250,0.000,1234.500\r\n"
              " SPINDL/OFF\r\n"
              " END\r\n"
              " FINI\r\n");
}

TEST_F(AptTest, WriterShortStores) {
    // Records above the count hold an earlier program; none of them may leak into the output.
    put(1, 2, 3, 700);
    put(4, 5, 6, 800);
    KDR_COUNT = 0;
    EXPECT_EQ(written(), " PARTNO/ APT\r\n SPINDL/OFF\r\n END\r\n FINI\r\n");
    KDR_COUNT = 1;
    EXPECT_EQ(written(), " PARTNO/ APT\r\n FROM/ 1.000,2.000,3.000\r\n SPINDL/OFF\r\n END\r\n FINI\r\n");
}

TEST_F(AptTest, WrittenFileReadsBack) {
    const FRAME in[] = {{1, 2, 3, 700, 1, 5}, {4, 5, 6, 1000, 0, 5}, {7, 8, 9, 300, 1, 5}, {1.5f, 2.5f, -3.25f, 300, 2, 5}};
    for (const FRAME &f : in) put(f.x, f.y, f.z, f.feed, f.kind, f.tool);
    std::string text = written();
    KDR_COUNT = 0;
    load(text);
    // FROM comes before any feed statement (feed 0); FEDRAT/ 1000 is the largest feed so far, so
    // its points are rapid; the later 300 marks feed moves. Tools are not written.
    const FRAME want[] = {{1, 2, 3, 0, 0, 1}, {4, 5, 6, 1000, 0, 1}, {7, 8, 9, 300, 1, 1}, {1.5f, 2.5f, -3.25f, 300, 1, 1}};
    std::vector<FRAME> got = frames();
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i], want[i]) << "frame " << i + 1;
}

// Real CAM output: every GOTO and FROM line before an END line becomes one frame, whatever else
// the dialect holds (CIRCLE, CYCLE, vendor words, six-component GOTOs).
TEST_F(AptTest, SampleFilesLoad) {
    const std::filesystem::path samples = TORVELINA_SOURCE_DIR "/../shared/samples/aptpostprocessor";
    if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "no samples";
    for (const char *name : {"Teflon-gasket.apt", "basemach.apt", "Interface-glue.apt", "boss.apt"}) {
        std::string text = read_file((samples / name).string());
        std::istringstream lines(text);
        std::string line;
        int32_t points = 0;
        while (std::getline(lines, line)) {
            size_t b = line.find_first_not_of(' ');
            if (b == std::string::npos) continue;
            if (line.compare(b, 3, "END") == 0) break;
            if (line.compare(b, 4, "GOTO") == 0 || line.compare(b, 4, "FROM") == 0) ++points;
        }
        KDR_COUNT = 0;
        load(text);
        EXPECT_EQ(KDR_COUNT, points) << name;
        EXPECT_GT(points, 0) << name;
    }
    // Teflon-gasket.apt begins with RAPID/ and GOTO/15.,15.,25.
    KDR_COUNT = 0;
    load(read_file((samples / "Teflon-gasket.apt").string()));
    ASSERT_GE(KDR_COUNT, 1);
    FRAME first = frames()[0];
    EXPECT_EQ(first.x, 15);
    EXPECT_EQ(first.y, 15);
    EXPECT_EQ(first.z, 25);
}

}  // namespace
