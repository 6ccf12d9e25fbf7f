// Text files: line ends of every kind, the 255 cut, case-blind names and safe replacement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/txtfile.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace {

std::vector<std::string> txt_lines(const std::string &content, bool long_lines = false) {
    E2E_WRITE("in.txt", content);
    TXT_FILE f;
    EXPECT_TRUE(TXT_OPEN_READ(f, "in.txt"));
    std::vector<std::string> out;
    std::string line;
    while (long_lines ? TXT_READLN_LONG(f, line) : TXT_READLN(f, line)) out.push_back(line);
    TXT_CLOSE(f);
    return out;
}

TEST(TxtFile, EveryKindOfLineEnd) {
    TEST_TMPDIR dir("txt");
    using V = std::vector<std::string>;
    EXPECT_EQ(txt_lines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(txt_lines("a\nb"), (V{"a", "b"}));  // no final line end
    EXPECT_EQ(txt_lines("a\rb\r"), (V{"a", "b"}));  // lone CR
    EXPECT_EQ(txt_lines("a\r\n\r\nb\n\nc"), (V{"a", "", "b", "", "c"}));
    EXPECT_EQ(txt_lines(""), V{});
    EXPECT_EQ(txt_lines(std::string("x\0y\n", 4)), (V{std::string("x\0y", 3)}));
}

TEST(TxtFile, LinesAreCutAt255UnlessReadLong) {
    TEST_TMPDIR dir("txtcut");
    std::string big(100000, 'Q');
    auto cut = txt_lines(big + "\nnext\n");
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].size(), 255u);
    EXPECT_EQ(cut[1], "next");
    EXPECT_EQ(txt_lines(big + "\n", true)[0].size(), big.size());
}

// One endless line (a binary without line ends) is kept only up to the long-line bound and
// said to be cut; the line after it reads whole again.
TEST(TxtFile, AnEndlessLineIsKeptUpToTheLongLineBound) {
    TEST_TMPDIR dir("txtendless");
    E2E_WRITE("in.txt", std::string(TXT_LONG_LINE_MAX + 1000, 'Q') + "\nnext\n");
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_READ(f, "in.txt"));
    std::string line;
    ASSERT_TRUE(TXT_READLN_LONG(f, line));
    EXPECT_EQ(line.size(), TXT_LONG_LINE_MAX);
    EXPECT_TRUE(f.line_cut);
    ASSERT_TRUE(TXT_READLN_LONG(f, line));
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(f.line_cut);
    TXT_CLOSE(f);
}

TEST(TxtFile, ReplaceLeavesTheOldFileUntilClosedComplete) {
    TEST_TMPDIR dir("txtrep");
    E2E_WRITE("CNC.NFR", "old\r\n");
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_REPLACE(f, "CNC.NFR"));
    TXT_WRITELN(f, "new");
    EXPECT_EQ(E2E_READ("CNC.NFR"), "old\r\n");  // still the old one while writing
    TXT_CLOSE(f);
    EXPECT_EQ(E2E_READ("CNC.NFR"), "new\r\n");
    EXPECT_FALSE(std::filesystem::exists("CNC.NFR.new"));
}

TEST(TxtFile, WriteFailureStopsWithDiskWriteErrorAndKeepsTheOldFile) {
    TEST_TMPDIR dir("txtfull");
    E2E_WRITE("CNC.NFR", "old\r\n");
    EXPECT_EXIT(
        {
            TXT_FILE f;
            if (!TXT_OPEN_REPLACE(f, "CNC.NFR")) std::exit(50);
            // Stand in for a full disk: the stream can no longer write.
            std::fclose(f.fp);
            f.fp = std::fopen("/dev/full", "wb");
            std::setvbuf(f.fp, nullptr, _IONBF, 0);
            TXT_WRITELN(f, "new");
            TXT_CLOSE(f);
            std::exit(0);
        },
        ::testing::ExitedWithCode(101), "Runtime error 101");
    EXPECT_EQ(E2E_READ("CNC.NFR"), "old\r\n");
}

}  // namespace
