// Tests of .APT files of either kind: the system's own go to its own reader untouched, those a
// CAM system wrote (arcs, tools, comments, continuations) to the CL source reader, told.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/apt.h"
#include "formats/aptcam.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "tests/tmpdir.h"

namespace {

std::vector<std::string> apt_told;
void apt_capture(const std::string &text) { apt_told.push_back(text); }

std::string cp(const char *utf8) { return CP866_FROM_UTF8(utf8); }

struct AptCamTest : ::testing::Test {
    TEST_TMPDIR dir{"aptcam"};
    void (*saved_warn)(const std::string &) = nullptr;
    void SetUp() override {
        KDR_INIT();
        RD_WARN_RESET();
        apt_told.clear();
        saved_warn = RD_WARN;
        RD_WARN = apt_capture;
    }
    void TearDown() override {
        RD_WARN = saved_warn;
        KDR_DONE();
    }
    // Every frame of a load through reader, as raw records.
    std::vector<KDR_REC> read_with(void (*reader)(TXT_FILE &), const std::string &text) {
        std::ofstream("PART.APT", std::ios::binary) << text;
        KDR_COUNT = 0;
        RD_WARN_RESET();
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_READ(f, "PART.APT"));
        reader(f);
        TXT_CLOSE(f);
        std::vector<KDR_REC> out;
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            KDR_REC r;
            float x, y, z, feed;
            int kind, tool;
            KDR_GET(n, x, y, z, feed, kind, tool);
            r.x = x, r.y = y, r.z = z, r.feed = static_cast<int16_t>(feed);
            r.tool = static_cast<uint8_t>(tool), r.kind = static_cast<uint8_t>(kind);
            out.push_back(r);
        }
        return out;
    }
};

bool same(const std::vector<KDR_REC> &a, const std::vector<KDR_REC> &b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(KDR_REC)) == 0);
}

TEST_F(AptCamTest, OwnFilesKeepTheirReader) {
    const char *const cases[] = {
        // As the APT writer writes it.
        " PARTNO/ APT\r\n FROM/ 0.000,0.000,5.000\r\n FEDRAT/ 1000\r\n GOTO/ 10.000,0.000,5.000\r\n"
        " FEDRAT/ 200\r\n GOTO/ 10.000,10.000,-1.000\r\n SPINDL/OFF\r\n END\r\n FINI\r\n",
        // Every statement the reader knows, a blank line, lines it passes over and text after END.
        "FROM/0,0,0\nTOOL/ 5, 12.5\nRAPID/ 3000\nGOTO/ 7\n\nGTN/1,2,3\nGTZ/1\nZFR/2\nZFZ/3\nFEDRAT/100\n"
        "FEDRAT\nRAPID\nSTOP\n(a remark)\n17 18 19\nGOTO/1,1,1\nEND\nCIRCLE/0,0,0,0,0,1\n",
    };
    for (const char *text : cases) {
        std::vector<KDR_REC> own = read_with(WWODAPT, text);
        std::vector<KDR_REC> any = read_with(WWODAPT_ANY, text);
        EXPECT_GT(own.size(), 1u) << text;
        EXPECT_TRUE(same(own, any)) << text;
        EXPECT_TRUE(apt_told.empty()) << text << CP866_TO_UTF8(apt_told.empty() ? "" : apt_told[0]);
        int32_t line;
        std::string word;
        std::ofstream("PART.APT", std::ios::binary) << text;
        EXPECT_FALSE(APT_IS_CL_SOURCE("PART.APT", line, word)) << text << ": " << word;
    }
}

TEST_F(AptCamTest, ForeignStatementsMakeItClSource) {
    const struct {
        const char *name, *text;
        int32_t line;
        const char *word;
    } cases[] = {
        {"CIRCLE", "FROM/0,0,0\nGOTO/10,0,0\nCIRCLE/0,0,0,0,0,1,10\nGOTO/0,10,0\n", 3, "CIRCLE"},
        {"LOADTL", "LOADTL/3\nGOTO/1,2,3\n", 1, "LOADTL"},
        {"CUTTER", "GOTO/1,2,3\nCUTTER/6,0\n", 2, "CUTTER"},
        {"MULTAX", "MULTAX\nGOTO/1,2,3\n", 1, "MULTAX"},
        {"PPRINT", "PPRINT OP1\nGOTO/1,2,3\n", 1, "PPRINT"},
        {"UNIT, as CAMWorks writes it", "PARTNO/1\nUNIT/MM\nGOTO/1,2,3\n", 2, "UNIT"},
        {"a $$ comment", "GOTO/1,2,3\n$$ roughing\n", 2, "$$"},
        {"a $ continuation", "GOTO/1,2,$\n3\n", 1, "$"},
        {"lower case", "goto/1,2,3\n", 1, "goto"},
        {"TOOLNO is not TOOL", "TOOLNO/2\nGOTO/1,2,3\n", 1, "TOOLNO"},
        {"END of a word", "ENDSUB\nGOTO/1,2,3\n", 1, "ENDSUB"},
        {"a feed unit", "GOTO/1,2,3\nFEDRAT/263.65,MMPM\nGOTO/1,2,3\n", 2, "MMPM"},
        {"a unit first", "FEDRAT/ MMPM,171.09\n", 1, "MMPM"},
    };
    for (const auto &c : cases) {
        std::ofstream("PART.APT", std::ios::binary) << c.text;
        int32_t line = 0;
        std::string word;
        EXPECT_TRUE(APT_IS_CL_SOURCE("PART.APT", line, word)) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_EQ(word, c.word) << c.name;
    }
}

TEST_F(AptCamTest, ClSourceIsReadWithItsArcsAndTold) {
    std::vector<KDR_REC> f = read_with(WWODAPT_ANY, "UNIT/MM\nLOADTL/3\nGOTO/10,0,0\nCIRCLE/0,0,0,0,0,-1\nGOTO/0,-10,0\n");
    ASSERT_GT(f.size(), 10u);  // the quarter circle in chords
    for (size_t i = 1; i < f.size(); ++i) {
        EXPECT_EQ(f[i].kind, 2) << "frame " << i + 1;
        EXPECT_EQ(f[i].tool, 3) << "frame " << i + 1;
    }
    EXPECT_EQ(f.back().x, 0.0f);
    EXPECT_EQ(f.back().y, -10.0f);
    ASSERT_EQ(apt_told.size(), 1u);
    EXPECT_EQ(apt_told[0], cp("APT из САПР (есть UNIT): прочитан как CL-текст (файл PART.APT, строка 1)"));
}

TEST_F(AptCamTest, SampleFilesOfACamSystemAreClSource) {
    std::filesystem::path root = TORVELINA_SOURCE_DIR "/../shared/samples/aptpostprocessor";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no sample folder";
    int files = 0;
    for (const auto &e : std::filesystem::directory_iterator(root)) {
        if (e.path().extension() != ".apt") continue;
        ++files;
        int32_t line = 0;
        std::string word;
        EXPECT_TRUE(APT_IS_CL_SOURCE(e.path().string(), line, word)) << e.path();
        EXPECT_EQ(line, 2) << e.path();
        EXPECT_EQ(word, "UNIT") << e.path();
    }
    EXPECT_EQ(files, 4);
}

}  // namespace
