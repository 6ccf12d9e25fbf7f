// Header and trailer copying: "@" replacement, untouched N33 copies, missing files created empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/kopir.h"
#include "base/cp866.h"
#include "tests/tmpdir.h"

namespace {

struct KopirTest : ::testing::Test {
    TEST_TMPDIR dir{"kopir"};

    static void write_file(const std::string &name, const std::string &bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string read_file(const std::string &name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Output with a line before and after the copy, so the copy's own line ends show.
    static std::string copy(const std::string &header, const std::string &number, bool replace_at) {
        TXT_FILE out;
        EXPECT_TRUE(TXT_OPEN_WRITE(out, "OUT.CNC"));
        TXT_WRITELN(out, "<");
        KOPIR_ZAG(header, out, number, replace_at);
        TXT_WRITELN(out, ">");
        TXT_CLOSE(out);
        return read_file("OUT.CNC");
    }
};

TEST_F(KopirTest, ProgramNumberReplacesEveryAt) {
    const struct {
        const char *name;
        const char *header;
        const char *number;
        bool replace_at;
        const char *want;
    } cases[] = {
        {"CncNumber", "O@ (PROGRAM)\r\n", "1234", true, "<\r\nO1234 (PROGRAM)\r\n>\r\n"},
        {"FrnEmptyNumber", "O@ (PROGRAM)\r\n", "", true, "<\r\nO (PROGRAM)\r\n>\r\n"},
        {"N33Untouched", "O@ (PROGRAM)\r\n", "1234", false, "<\r\nO@ (PROGRAM)\r\n>\r\n"},
        {"SeveralAtsAndLines", "%@\nN1 (@-@)\n\nM30\n", "77", true, "<\r\n%77\r\nN1 (77-77)\r\n\r\nM30\r\n>\r\n"},
        {"NumberHoldingAnAt", "O@\r\n", "1@2", true, "<\r\nO1@2\r\n>\r\n"},
        {"LastLineWithoutLineEnd", "G90\r\nG0 Z@", "5", true, "<\r\nG90\r\nG0 Z5\r\n>\r\n"},
        {"CtrlZEndsTheFile", "G90\r\n\x1A\r\nJUNK\r\n", "", true, "<\r\nG90\r\n>\r\n"},
        {"CtrlZAfterText", "G90\r\nM30\x1A", "", true, "<\r\nG90\r\nM30\r\n>\r\n"},
        {"EmptyHeader", "", "1", true, "<\r\n>\r\n"},
    };
    for (const auto &c : cases) {
        write_file("CNC.BEG", c.header);
        EXPECT_EQ(copy("CNC.BEG", c.number, c.replace_at), c.want) << c.name;
    }
}

TEST_F(KopirTest, Cp866TextIsCopiedByteForByte) {
    std::string line = std::string(T866("(Программа @)"));
    write_file("CNC.BEG", line + "\r\n");
    EXPECT_EQ(copy("CNC.BEG", "12", true), "<\r\n" + std::string(T866("(Программа 12)")) + "\r\n>\r\n");
}

TEST_F(KopirTest, LinesAreCutAt255) {
    write_file("N33.BEG", std::string(300, 'A') + "\r\nB\r\n");
    EXPECT_EQ(copy("N33.BEG", "", false), "<\r\n" + std::string(255, 'A') + "\r\nB\r\n>\r\n");
}

TEST_F(KopirTest, MissingHeaderIsCreatedEmpty) {
    EXPECT_EQ(copy("N33.END", "9", false), "<\r\n>\r\n");
    ASSERT_TRUE(std::filesystem::exists("N33.END"));
    EXPECT_EQ(std::filesystem::file_size("N33.END"), 0u);
    // The next output finds it and copies nothing, as before.
    EXPECT_EQ(copy("N33.END", "9", false), "<\r\n>\r\n");
}

TEST_F(KopirTest, HeaderNameMatchesRegardlessOfCase) {
    // A DOS disk is case-blind: cnc.beg is CNC.BEG, copied, and no twin file is created.
    write_file("cnc.beg", "O@\r\n");
    EXPECT_EQ(copy("CNC.BEG", "8", true), "<\r\nO8\r\n>\r\n");
    EXPECT_FALSE(std::filesystem::exists("CNC.BEG"));
}

}  // namespace
