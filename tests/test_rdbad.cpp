// Every reader on bad input: a line that cannot be read is told with its file and line, the
// frames before it stay and reading goes on; unreadable lines are all counted and the first ten
// told; a read error ends a file with what it gave.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/apt.h"
#include "formats/cld.h"
#include "formats/frnstn.h"
#include "formats/gcode.h"
#include "formats/rdwarn.h"
#include "batch/batch.h"
#include "base/cp866.h"
#include "base/kdr.h"
#include "base/prog.h"
#include "formats/load.h"
#include "tests/tmpdir.h"
#include "panel/dev.h"

namespace fs = std::filesystem;

namespace {

struct RdBad : ::testing::Test {
    TEST_TMPDIR tmp{"rdbad"};
    void (*saved_warn)(const std::string &) = nullptr;
    void SetUp() override {
        DEV_INSTALL_STUBS();
        KDR_INIT();
        saved_warn = RD_WARN;
        RD_WARN = [](const std::string &) {};
    }
    void TearDown() override {
        RD_WARN = saved_warn;
        KDR_DONE();
    }
    // Reads PART + ext as the shell does; the frames it gave.
    static std::vector<KDR_REC> load(const std::string &ext, const std::string &text) {
        std::FILE *f = std::fopen(("PART" + ext).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return load_files(ext);
    }
    static std::vector<KDR_REC> load_files(const std::string &ext) {
        KDR_COUNT = 0;
        RD_WARN_RESET();
        LOAD_READ_PROGRAM("", "PART", ext, LOAD_FORMAT_OF(ext));
        std::vector<KDR_REC> out;
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            KDR_REC r{};
            float feed;
            int kind, tool;
            KDR_GET(n, r.x, r.y, r.z, feed, kind, tool);
            r.feed = static_cast<int16_t>(feed);
            r.kind = static_cast<uint8_t>(kind);
            r.tool = static_cast<uint8_t>(tool);
            out.push_back(r);
        }
        return out;
    }
    static std::string where(const std::string &file, int line) {
        return CP866_FROM_UTF8("(файл " + file + ", строка " + std::to_string(line) + ")");
    }
};

bool same(const KDR_REC &a, const KDR_REC &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.feed == b.feed && a.kind == b.kind && a.tool == b.tool;
}

struct BAD_CASE {
    const char *ext;
    const char *before;  // lines read well
    const char *bad;     // the malformed line
    const char *after;   // lines read after it
    const char *says;    // what the message tells of it (UTF-8)
};

// One malformed line per reader, of the kind real files carry: a letter O for a zero, a word
// the dialect has no use for, a stray character, a second decimal point.
const BAD_CASE BAD_CASES[] = {
    {".N33", "N10 G1 X1000 F520\nN20 Y1000\n", "N30 X500 Y5#0\n", "N40 X0\n", "Непонятный знак \"#\""},
    {".CNC", "G1 X10 Y0 F100\nG1 X10 Y10\n", "G1 X20 Y0 S500\n", "G1 X30 Y5\n", "Непонятный знак \"S\""},
    {".TAP", "G1 X1000 Y0 F100\nG1 X1000 Y1000\n", "G1 X2000\tY0\n", "G1 X3000 Y500\n", "Непонятный знак"},
    {".TRM", "G1 X10 Y0 F100\nG1 X10 Y10\n", "G1 X2O Y0\n", "G1 X30 Y5\n", "Непонятный знак \"O\""},
    {".APT", "FROM/ 0,0,10\nFEDRAT/ 100\nGOTO/ 1,2,3\n", "GOTO/ 4,5x,6\n", "GOTO/ 7,8,9\n", "Не число \"5x\""},
    {".CLD", "1 2 3 100\n4 5 6 100\n", "7 8,5 9 100\n", "10 11 12 100\n", "Не число \"8,5\""},
    {".FRN", "V100\nD100,200\nU0,0,-50\n", "D1O0,200\n", "D100,0\n", "Не число \"1O0\""},
    {".STN", "*\nx200\nv100\ncrc\n*\n", "y2OO\n", "crc\n*\nz-100\ncrc\n", "Не число \"2OO\""},
    {".NGC", "G21 G90\nG1 X10 Y0 F100\nG1 X10 Y10\n", "G1 X20 Y0 Q\n", "G1 X30 Y5\n", "Ошибка в кадре"},
    {".CLS", "GOTO/1,2,3\nGOTO/4,5,6\n", "GOTO/a,b\n", "GOTO/7,8,9\n", "Ошибка в инструкции"},
};

TEST_F(RdBad, EveryReaderTellsTheLineKeepsTheFramesBeforeItAndGoesOn) {
    for (const BAD_CASE &c : BAD_CASES) {
        SCOPED_TRACE(c.ext);
        std::vector<KDR_REC> head = load(c.ext, c.before);
        ASSERT_FALSE(head.empty());
        EXPECT_EQ(RD_LOAD.total, 0);
        std::vector<KDR_REC> head_after = load(c.ext, std::string(c.before) + c.after);
        std::vector<KDR_REC> all = load(c.ext, std::string(c.before) + c.bad + c.after);
        // The frames before the bad line, exactly as without it; the file read on after it.
        ASSERT_GE(all.size(), head.size() + 1);
        for (size_t i = 0; i < head.size(); ++i) EXPECT_TRUE(same(all[i], head[i])) << "frame " << i + 1;
        ASSERT_EQ(all.size(), head_after.size());
        // Words before the bad character of an incremental N33 line still move the target.
        if (std::string(c.ext) != ".N33") { EXPECT_TRUE(same(all.back(), head_after.back())); }
        int line = 1;
        for (const char *p = c.before; *p; ++p) line += *p == '\n';
        EXPECT_EQ(RD_LOAD.bad_lines, 1);
        ASSERT_EQ(RD_LOAD.told.size(), 1u);
        const std::string &msg = RD_LOAD.told[0];
        EXPECT_NE(msg.find(CP866_FROM_UTF8(c.says)), std::string::npos) << CP866_TO_UTF8(msg);
        EXPECT_NE(msg.find(where(std::string("PART") + c.ext, line)), std::string::npos) << CP866_TO_UTF8(msg);
    }
}

// Twelve bad lines: all counted and kept, the first ten told, the count line says so.
TEST_F(RdBad, EveryUnreadableLineIsCountedAndTheFirstTenTold) {
    for (const char *ext : {".CLD", ".CNC"}) {
        SCOPED_TRACE(ext);
        bool cld = std::string(ext) == ".CLD";
        std::string text = cld ? "1 2 3 100\n" : "G1 X1 Y2 F100\n";
        for (int i = 0; i < 12; ++i) text += cld ? "4 5x 6 100\n" : "G1 X4 Y5 S6\n";
        text += cld ? "7 8 9 100\n" : "G1 X7 Y8\n";
        load(ext, text);
        EXPECT_EQ(RD_LOAD.bad_lines, 12);
        EXPECT_EQ(RD_LOAD.total, 12);
        ASSERT_EQ(RD_LOAD.kept.size(), 12u);
        ASSERT_EQ(RD_LOAD.told.size(), static_cast<size_t>(RD_LINES_TOLD));
        for (int i = 0; i < 12; ++i)
            EXPECT_NE(RD_LOAD.kept[i].find(where(std::string("PART") + ext, i + 2)), std::string::npos) << i;
        EXPECT_EQ(RD_SUMMARY(),
                  CP866_FROM_UTF8(" Замечаний при вводе: 12, не прочитано строк: 12, показаны первые 10"));
    }
}

// The kept list stops at its cap; the counts go on, and info says how many it could not list.
TEST_F(RdBad, KeptListStopsAtItsCapButCountsGoOn) {
    RD_WARN_RESET();
    const int64_t n = static_cast<int64_t>(RD_KEEP_MAX) + 5;
    for (int64_t i = 1; i <= n; ++i) RD_BAD_LINE("DIR/PART.CLD", static_cast<int32_t>(i), "X");
    EXPECT_EQ(RD_LOAD.total, n);
    EXPECT_EQ(RD_LOAD.bad_lines, n);
    EXPECT_EQ(RD_LOAD.kept.size(), RD_KEEP_MAX);
    EXPECT_EQ(RD_LOAD.told.size(), static_cast<size_t>(RD_LINES_TOLD));
    EXPECT_EQ(RD_LOAD.kept.back(), "X" + where("PART.CLD", static_cast<int>(RD_KEEP_MAX)).insert(0, " "));
    BATCH_INFO_T info;
    BATCH_INFO_OF(info);
    EXPECT_EQ(info.warnings.size(), RD_KEEP_MAX);
    std::string text = BATCH_INFO_TEXT(info);
    EXPECT_NE(text.find("\nwarnings: " + std::to_string(n) + ", lines not read: " + std::to_string(n) + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n  ... 5 more\n"), std::string::npos);
    RD_WARN_RESET();
    EXPECT_EQ(RD_LOAD.total, 0);
    EXPECT_TRUE(RD_LOAD.kept.empty());
}

// A warning of a kind told already is kept and counted, not told again; the count line says how
// many there were.
TEST_F(RdBad, RepeatedKindsAreCountedAndKept) {
    load(".NGC", "G1 X1 F100\nG17.1 X2\nG17.1 X3\nG1 X4\n");
    ASSERT_EQ(RD_LOAD.told.size(), 1u);
    ASSERT_EQ(RD_LOAD.kept.size(), 2u);
    EXPECT_NE(RD_LOAD.kept[1].find(where("PART.NGC", 3)), std::string::npos);
    EXPECT_EQ(RD_LOAD.bad_lines, 0);
    EXPECT_EQ(RD_SUMMARY(), CP866_FROM_UTF8(" Замечаний при вводе: 2"));
    load(".NGC", "G1 X1 F100\nG17.1 X2\n");
    EXPECT_EQ(RD_SUMMARY(), "");  // everything was told one by one
}

// A continuation file that cannot be read (here a directory of that name): the frames of the
// files before it stay, even where the reader would replace the store, the failure names the file and its first line, the next file is read.
TEST_F(RdBad, UnreadableContinuationFileIsToldAndTheOthersRead) {
    for (const char *ext : {".N33", ".CNC", ".APT", ".CLD", ".FRN", ".STN", ".NGC", ".CLS"}) {
        SCOPED_TRACE(ext);
        std::string e = ext;
        fs::create_directory("PART-A" + e);
        std::string good = e == ".N33"   ? "N10 G1 X1000 F520\n"
                           : e == ".CNC" ? "G1 X10 F100\n"
                           : e == ".APT" ? "GOTO/ 1,2,3\n"
                           : e == ".CLD" ? "1 2 3 100\n"
                           : e == ".FRN" ? "D100,200\n"
                           : e == ".STN" ? "*\nx200\ncrc\n"
                           : e == ".NGC" ? "G1 X10 F100\n"
                                         : "GOTO/1,2,3\n";
        std::vector<KDR_REC> first = load(e, good);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(RD_LOAD.bad_lines, 1);
        ASSERT_EQ(RD_LOAD.told.size(), 1u);
        EXPECT_NE(RD_LOAD.told[0].find(CP866_FROM_UTF8("Ошибка чтения")), std::string::npos);
        EXPECT_NE(RD_LOAD.told[0].find(where("PART-A" + e, 1)), std::string::npos) << CP866_TO_UTF8(RD_LOAD.told[0]);
        // PART-B after the unreadable PART-A is still read (the readers that keep the store append).
        std::FILE *b = std::fopen(("PART-B" + e).c_str(), "wb");
        std::fputs(good.c_str(), b);
        std::fclose(b);
        std::vector<KDR_REC> both = load_files(e);
        // CLD, FRN and STN files replace the store, the others append to it.
        bool replaces = e == ".CLD" || e == ".FRN" || e == ".STN";
        EXPECT_EQ(both.size(), replaces ? first.size() : 2 * first.size());
        fs::remove_all("PART-A" + e);
        fs::remove("PART-B" + e);
    }
}

// A read error in the middle of a file (a failing device, simulated by a stream that fails
// after its first bytes): what was read stays, the reader returns, the file is marked.
struct FAIL_STREAM {
    std::string bytes;
    size_t at = 0;
};

ssize_t fail_read(void *cookie, char *buf, size_t size) {
    FAIL_STREAM &s = *static_cast<FAIL_STREAM *>(cookie);
    if (s.at >= s.bytes.size()) {
        errno = EIO;
        return -1;
    }
    size_t n = std::min(size, s.bytes.size() - s.at);
    std::memcpy(buf, s.bytes.data() + s.at, n);
    s.at += n;
    return static_cast<ssize_t>(n);
}

void rd_cnc(TXT_FILE &f) { WWODNC(f, 1, 0, 1.0f); }

// Reads text through a stream that fails after it: the reader must stop with lines lines read
// and as many frames (one a line in the cases below).
void read_failing(void (*read)(TXT_FILE &), const std::string &text, int32_t lines);

TEST_F(RdBad, ReadErrorMidFileKeepsWhatWasReadAndEndsTheFile) {
    struct READER {
        const char *name;
        void (*read)(TXT_FILE &);
        const char *text;
    } readers[] = {
        {"CNC", rd_cnc, "G1 X10 F100\nG1 X20\n"},  {"APT", WWODAPT, "GOTO/ 1,2,3\nGOTO/ 4,5,6\n"},
        {"CLD", WWODCLD, "1 2 3 100\n4 5 6 100\n"}, {"FRN", WWODFRN, "D100,200\nD100,0\n"},
    };
    for (const READER &r : readers) {
        for (bool cut : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (cut ? " cut" : ""));
            // Cut: the error comes before the second line has ended, and that line is not read.
            std::string text = r.text;
            if (cut) text.pop_back();
            read_failing(r.read, text, cut ? 1 : 2);
        }
    }
}

void read_failing(void (*read)(TXT_FILE &), const std::string &text, int32_t lines) {
    FAIL_STREAM s{text};
    cookie_io_functions_t io{fail_read, nullptr, nullptr, nullptr};
    TXT_FILE f;
    f.fp = fopencookie(&s, "r", io);
    ASSERT_NE(f.fp, nullptr);
    f.name = "PART";
    f.soft_read = true;
    KDR_COUNT = 0;
    read(f);
    EXPECT_TRUE(f.read_failed);
    EXPECT_EQ(KDR_COUNT, lines);
    EXPECT_EQ(f.line_no, lines);
    std::fclose(f.fp);
    f.fp = nullptr;
}

// Numbers as the line readers take them, and the place of the first that is none.
TEST(RdNumbers, TokensAfterTheLetter) {
    struct {
        const char *line;
        int pos, count;
        bool ok;
        const char *bad;
    } cases[] = {
        {"D100,200,-50", 1, 3, true, ""},   {"D100,200", 1, 3, true, ""},     {"D", 1, 3, true, ""},
        {"D,,,", 1, 3, true, ""},           {"D1O0,200", 1, 3, false, "1O0"}, {"V.5", 1, 1, true, ""},
        {"V5.", 1, 1, true, ""},            {"V-", 1, 1, false, "-"},         {"V1.2.3", 1, 1, false, "1.2.3"},
        {"V1e3", 1, 1, false, "1e3"},       {"GOTO/ 1,2,3,4,x", 5, 3, true, ""}, {"GOTO/\t1", 5, 3, false, "\t1"},
        {"FEDRAT/ 250,MMPM", 7, 3, false, "MMPM"},
    };
    for (const auto &c : cases) {
        std::string line = c.line;
        std::string_view bad;
        size_t at = 0;
        EXPECT_EQ(RD_NUMBERS_OK(line, c.pos, c.count, bad, at), c.ok) << c.line;
        if (!c.ok) {
            EXPECT_EQ(bad, c.bad) << c.line;
            EXPECT_EQ(std::string(c.line).substr(at, bad.size()), c.bad) << c.line;
        }
    }
}

}  // namespace
