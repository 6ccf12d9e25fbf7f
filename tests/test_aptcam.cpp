// Tests of .APT files of either kind: the system's own go to its own reader untouched, those a
// CAM system wrote (arcs, tools, comments, continuations) to the CL source reader, told.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/apt.h"
#include "formats/aptcam.h"
#include "formats/cls.h"
#include "formats/rdwarn.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "tests/tmpdir.h"

namespace {

// Runs .APT texts through WWODAPT_ANY and compares the frames and warnings with those of the
// reader each text belongs to: WWODAPT for the system's own files, WWODCLS for CL source. A
// reading writes the text to PART.APT, fills the global frame store counted by KDR_COUNT, and
// sends its warnings through the RD_WARN hook into this vector. All of these are shared, so a
// reading has to reset them first and copy its results out before the next one starts.
// APT_IS_CL_SOURCE supplies the expected choice, with the line and word that decided it, and
// read_twice builds the reference reading from it.
std::vector<std::string> apt_told;
// RD_WARN is a plain function pointer, so the hook cannot carry fixture state; that is why the
// warnings collect in a variable outside the fixture.
void apt_capture(const std::string &text) { apt_told.push_back(text); }

// Warnings are compared byte for byte in code page 866 while the literals here are UTF-8, so
// Cyrillic text has to be converted before a comparison can match.
std::string cp(const char *utf8) { return CP866_FROM_UTF8(utf8); }

// The text and frames of one reading.
struct APT_READING {
    std::vector<KDR_REC> frames;
    std::vector<std::string> told;
};

struct AptCamTest : ::testing::Test {
    TEST_TMPDIR dir{"aptcam"};
    // The hook found at SetUp; TearDown puts it back so that later tests do not report into
    // apt_told.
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
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // TXT_OPEN_READ opens it. Binary mode keeps the line ends of the cases as they are
        // written.
        std::ofstream("PART.APT", std::ios::binary) << text;
        // Readers append after KDR_COUNT; without this the second reading of a comparison would
        // return the first one's frames as well.
        KDR_COUNT = 0;
        RD_WARN_RESET();
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_READ(f, "PART.APT"));
        reader(f);
        TXT_CLOSE(f);
        std::vector<KDR_REC> out;
        // Frames are numbered from 1, and KDR_COUNT is the number of the last one.
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            KDR_REC r;
            float x, y, z, feed;
            int kind, tool;
            KDR_GET(n, x, y, z, feed, kind, tool);
            // The record holds the feed as a 16-bit whole number, so any fraction is dropped here:
            // 263.65 would become 263.
            r.x = x, r.y = y, r.z = z, r.feed = static_cast<int16_t>(feed);
            r.tool = static_cast<uint8_t>(tool), r.kind = static_cast<uint8_t>(kind);
            out.push_back(r);
        }
        return out;
    }
    // The frames and the warnings of a load through reader.
    APT_READING reading(void (*reader)(TXT_FILE &), const std::string &text) {
        // read_with leaves apt_told alone, so it is emptied here; otherwise the warnings of the
        // previous reading would be counted in this one.
        apt_told.clear();
        APT_READING r;
        r.frames = read_with(reader, text);
        r.told = apt_told;
        return r;
    }
};

// Compares raw bytes, which is stricter than comparing numbers: 0.0 and -0.0 differ. The sizes are
// checked first so that memcmp stays within both vectors, and empty ones never reach it, since
// their data() may be null.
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
        // Two readings without frames would also be equal, so the case has to produce some.
        EXPECT_GT(own.size(), 1u) << text;
        EXPECT_TRUE(same(own, any)) << text;
        // Nothing clears apt_told between the two readings, so this demands silence from both
        // readers.
        EXPECT_TRUE(apt_told.empty()) << text << CP866_TO_UTF8(apt_told.empty() ? "" : apt_told[0]);
        int32_t line;
        std::string word;
        std::ofstream("PART.APT", std::ios::binary) << text;
        // The second case has a CIRCLE after END and must still count as an own file: foreign
        // words matter only before END.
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
        // Fresh for each case, so an answer left from the case before cannot pass as this one's.
        int32_t line = 0;
        std::string word;
        EXPECT_TRUE(APT_IS_CL_SOURCE("PART.APT", line, word)) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_EQ(word, c.word) << c.name;
    }
}

TEST_F(AptCamTest, ClSourceIsReadWithItsArcsAndTold) {
    // The axis 0,0,-1 makes the arc clockwise about the origin: from (10, 0) to (0, -10) is a
    // quarter turn.
    std::vector<KDR_REC> f = read_with(WWODAPT_ANY, "UNIT/MM\nLOADTL/3\nGOTO/10,0,0\nCIRCLE/0,0,0,0,0,-1\nGOTO/0,-10,0\n");
    ASSERT_GT(f.size(), 10u);  // the quarter circle in chords
    // Index 0 is the GOTO point where the arc starts; the frames after it are the arc's, with kind
    // 2 and the tool from LOADTL.
    for (size_t i = 1; i < f.size(); ++i) {
        EXPECT_EQ(f[i].kind, 2) << "frame " << i + 1;
        EXPECT_EQ(f[i].tool, 3) << "frame " << i + 1;
    }
    // The last chord must end exactly on the GOTO's coordinates, not on a point computed near
    // them.
    EXPECT_EQ(f.back().x, 0.0f);
    EXPECT_EQ(f.back().y, -10.0f);
    ASSERT_EQ(apt_told.size(), 1u);
    // CIRCLE is foreign too, but UNIT comes first and so is the word told.
    EXPECT_EQ(apt_told[0], cp("APT из САПР (есть UNIT): прочитан как CL-текст (файл PART.APT, строка 1)"));
}

// What the reading was before it read a file once: the whole file looked at first, then read by
// the reader it belongs to.
void read_twice(TXT_FILE &f) {
    int32_t line = 0;
    std::string word;
    // The check gets the file's name, not f, so f is still unread when the chosen reader takes it.
    // No note about CL source is given here, which is why WWODAPT_ANY may tell one warning more.
    if (!APT_IS_CL_SOURCE(TXT_NAME(f), line, word)) return WWODAPT(f);
    WWODCLS(f);
}

TEST_F(AptCamTest, ReadOnceAsLookingFirstThenReading) {
    // Both strings are 300 characters long, enough to pass the 255 that the own reader keeps of a
    // line. The case cut across a word uses 244 of them: "GOTO/1" and 244 make 250, the comma is
    // character 251 and MMPM fills 252 to 255, so the own reader sees MMPM where the file has
    // MMPMWORD.
    const std::string wide(300, ' '), many = [] {
        std::string m;
        for (int k = 0; k < 150; ++k) m += ",7";
        return m;
    }();
    const struct {
        const char *name;
        std::string text;
        bool cl;
    } cases[] = {
        {"plain numbers in every spelling", "FROM/ 0,0,5\nGOTO/ 1.,.5,-0\nGOTO/+1, -2 ,3\nGOTO/1 2 3\nGOTO/,4,,5,\n"
                                            "GOTO/\nGOTO/ \nGTN/1,2,3\nGOTO/7\nTOOL/ 5\nRAPID/ 3000\nGOTO/8,8,8\nRAPID/\n"
                                            "FEDRAT/ 100\nGOTO/9,9,9\nFEDRAT\nRAPID\nGOTO 1,2,3\n   GOTO/4,4,4\n", false},
        {"a number that is none, an own file", "GOTO/1,2,3\nGOTO/4,5-,6\nFEDRAT/ 1..2\nGOTO/7,8,9\nTOOL/ -\n", false},
        {"a number that is none, then CL source", "GOTO/1,2,3\nGOTO/4,5-,6\nGOTO/7,8,9\nCIRCLE/0,0,0,0,0,1\nGOTO/1,0,0\n",
         true},
        {"CL source after own lines", "FROM/0,0,0\nGOTO/1,2,3\nGOTO/4,5,6\nLOADTL/2\nGOTO/7,8,9\n", true},
        {"a long own line", "GOTO/1,2,3" + wide + "\nGOTO/4" + many + "\nGOTO/5,5,5\n", false},
        {"a continuation beyond what the own reader keeps", "GOTO/1,2,3\nGOTO/1,2,3" + wide + "$\n4\n", true},
        {"a word beyond what the own reader keeps", "GOTO/1,2,3\nGOTO/1" + many + ",MMPM\n", true},
        {"a word across where the own reader cuts", "GOTO/1,2,3\nGOTO/1" + many.substr(0, 244) + ",MMPMWORD\n", true},
        {"text after END", "GOTO/1,2,3\nEND\nCIRCLE/0,0,0,0,0,1\n", false},
        {"an END the own reader passes over", "GOTO/1,2,3\n\tEND\nCIRCLE/0,0,0,0,0,1\nGOTO/4,5,x\nGOTO/6,6,6\n", false},
        {"a word after a statement's numbers", "GOTO/1,2,3\nGOTO/4,5,6,x\n", true},
        {"GOTOX is no GOTO", "GOTO/1,2,3\nGOTOX/4,5,6\n", true},
        {"lower case after leading blanks", "GOTO/1,2,3\n   goto/4,5,6\n", true},
        {"a comment at the end", "GOTO/1,2,3\nGOTO/4,5,6 $$ done\n", true},
    };
    for (const auto &c : cases) {
        APT_READING once = reading(WWODAPT_ANY, c.text), twice = reading(read_twice, c.text);
        EXPECT_TRUE(same(once.frames, twice.frames)) << c.name << ": " << once.frames.size() << " frames, not "
                                                     << twice.frames.size();
        EXPECT_FALSE(once.frames.empty()) << c.name;
        // CL source is told as such first; everything else as the reader it belongs to tells it.
        ASSERT_EQ(once.told.size(), twice.told.size() + (c.cl ? 1 : 0)) << c.name;
        if (c.cl) {
            int32_t line = 0;
            std::string word;
            std::ofstream("PART.APT", std::ios::binary) << c.text;
            ASSERT_TRUE(APT_IS_CL_SOURCE("PART.APT", line, word)) << c.name;
            // The word is taken from the file's own bytes, so only the literals around it are
            // converted.
            EXPECT_EQ(once.told[0], cp("APT из САПР (есть ") + word + cp("): прочитан как CL-текст (файл PART.APT, строка ") +
                                        std::to_string(line) + ")")
                << c.name;
        }
        // With the note in front, the other warnings stand one place later: twice.told[0] is
        // matched with once.told[1].
        for (size_t k = 0; k < twice.told.size(); ++k)
            EXPECT_EQ(once.told[k + (c.cl ? 1 : 0)], twice.told[k]) << c.name;
    }
}

TEST_F(AptCamTest, ClSourceAfterOwnLinesKeepsTheFramesOfTheFileBefore) {
    KDR_COUNT = 0;
    // Stands for a program already in the store. The file is opened by hand below because
    // read_with would set KDR_COUNT to 0 and lose this frame.
    KDR_APPEND(5, 6, 7, 100, 1, 4);
    std::ofstream("PART.APT", std::ios::binary) << "GOTO/1,2,3\nGOTO/4,5,6\nPPRINT NEXT\nGOTO/8,8,8\n";
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_READ(f, "PART.APT"));
    WWODAPT_ANY(f);
    TXT_CLOSE(f);
    // Had the two points before PPRINT stayed when the file was read again as CL source, the count
    // would be 6.
    ASSERT_EQ(KDR_COUNT, 4);  // the one before, and the three GOTOs read as CL source
    float x, y, z, feed;
    int kind, tool;
    KDR_GET(1, x, y, z, feed, kind, tool);
    EXPECT_EQ(x, 5.0f);
    KDR_GET(2, x, y, z, feed, kind, tool);
    EXPECT_EQ(x, 1.0f);
    // The own reader starts with tool 1, so tool 4 also shows that this frame came from the CL
    // reader.
    EXPECT_EQ(tool, 4);  // the CL reader goes on with the tool of the frame before
    KDR_GET(4, x, y, z, feed, kind, tool);
    EXPECT_EQ(x, 8.0f);
    ASSERT_EQ(apt_told.size(), 1u);
    EXPECT_EQ(apt_told[0], cp("APT из САПР (есть PPRINT): прочитан как CL-текст (файл PART.APT, строка 3)"));
}

// Random lines of the characters statements are made of: whatever the quick way takes for plain
// numbers, every token check passes and no CAM system's word is seen.
TEST_F(AptCamTest, PlainNumbersAreWhatTheChecksPass) {
    std::mt19937 rng(29);
    // The digits stand four times over, so that enough random strings are plain numbers; the
    // letter, the dollar and the slash are there to be refused.
    const char alphabet[] = "0123456789012345678901234567890123456789.-+ , ,x$\t/";
    // Both bounds are inclusive and sizeof counts the closing zero, so the last usable index is
    // sizeof minus 2.
    std::uniform_int_distribution<int> length(0, 24), pick(0, sizeof alphabet - 2);
    std::vector<std::string> plain;
    std::string text;
    for (int n = 0; n < 20000; ++n) {
        std::string numbers;
        for (int k = length(rng); k > 0; --k) numbers += alphabet[pick(rng)];
        if (!APT_PLAIN_NUMBERS(numbers, 0)) continue;
        // Kept in step with text: plain[k] is the statement on line k + 1, which lets the check
        // below name the culprit from its line number.
        plain.push_back(numbers);
        text += "GOTO/" + numbers + "\n";
        std::string_view bad;
        size_t bad_at = 0;
        EXPECT_TRUE(RD_NUMBERS_OK(numbers, 0, 1000, bad, bad_at)) << numbers;
    }
    // All in one file: the first line with a foreign word would be named.
    std::ofstream("PART.APT", std::ios::binary) << text;
    int32_t line = 0;
    std::string word;
    EXPECT_FALSE(APT_IS_CL_SOURCE("PART.APT", line, word)) << plain[line > 0 ? line - 1 : 0] << ": " << word;
    // Guards against a test that passes because APT_PLAIN_NUMBERS refused nearly everything.
    EXPECT_GT(plain.size(), 500u);
}

// Random own-looking files with a foreign line now and then: read once, as looked at first and
// then read.
TEST_F(AptCamTest, RandomFilesReadOnceAsTwice) {
    const char *const lines[] = {"GOTO/1,2,3", "GOTO/ 4.5, -6, .7", "FROM/0,0,9", "FEDRAT/ 200", "RAPID",
                                 "GOTO/1,x,3", "GOTO/2", "TOOL/3", "  GOTO/8,8,8", "END", "STOP",
                                 "CIRCLE/0,0,0,0,0,1", "$$ note", "GOTO/5,$", "goto/1,1,1", "FEDRAT/ 9,MMPM",
                                 "GOTO/ 1..5,2,3", "RAPID/ 2000", "", "17 18"};
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> count(1, 14), pick(0, sizeof lines / sizeof lines[0] - 1);
    for (int n = 0; n < 120; ++n) {
        std::string text;
        for (int k = count(rng); k > 0; --k) text += std::string(lines[pick(rng)]) + "\n";
        // The first reading is copied into once before the second reuses the store and apt_told.
        const APT_READING once = reading(WWODAPT_ANY, text), twice = reading(read_twice, text);
        EXPECT_TRUE(same(once.frames, twice.frames)) << text;
        // At most the note that it is CL source comes first.
        ASSERT_GE(once.told.size(), twice.told.size()) << text;
        ASSERT_LE(once.told.size(), twice.told.size() + 1) << text;
        // Whether a random file is CL source is not worked out here, so the warnings are matched
        // from the end: with 3 against 2, once.told[1] and [2] are compared with twice.told[0] and
        // [1].
        for (size_t k = 0; k < twice.told.size(); ++k)
            EXPECT_EQ(once.told[once.told.size() - twice.told.size() + k], twice.told[k]) << text;
        // Stops at the first file that differs, since the EXPECT checks alone would let the loop
        // run on.
        if (HasFailure()) return;
    }
}

TEST_F(AptCamTest, SampleFilesOfACamSystemAreClSource) {
    std::filesystem::path root = TORVELINA_SOURCE_DIR "/../shared/samples/aptpostprocessor";
    // Iterating over a missing folder would throw, so the test is skipped instead.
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
    // Without the count, a folder holding no .apt files would pass with nothing checked.
    EXPECT_EQ(files, 4);
}

}  // namespace
