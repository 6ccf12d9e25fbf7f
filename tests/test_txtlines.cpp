// Lines of a text file as the readers get them, against a byte-by-byte cutting of the same
// bytes: LF, CR LF and lone CR ends, NUL and high bytes kept, lines cut at 255 (or the long
// limit) with the cut flagged, lines across the stream's buffer, and the stream left exactly
// after each line for the readers that go on with single characters. And the frame store's
// file: its size is the records written however far ahead its disk is taken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/kdr.h"
#include "base/txtfile.h"
#include "tests/tmpdir.h"

namespace {

struct LINE_CUT {
    std::string text;
    bool cut;
};

// The plain way: every byte looked at in turn.
std::vector<LINE_CUT> plain_lines(const std::string &bytes, size_t keep) {
    std::vector<LINE_CUT> out;
    size_t i = 0;
    while (i < bytes.size()) {
        LINE_CUT l{{}, false};
        while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r') {
            if (l.text.size() < keep) l.text += bytes[i];
            else l.cut = true;
            ++i;
        }
        if (i < bytes.size() && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        if (i < bytes.size()) ++i;
        out.push_back(l);
    }
    return out;
}

void write_file(const std::string &name, const std::string &bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

std::vector<LINE_CUT> read_lines(const std::string &name, bool long_lines) {
    TXT_FILE f;
    EXPECT_TRUE(TXT_OPEN_READ(f, name));
    std::vector<LINE_CUT> out;
    std::string line;
    while (long_lines ? TXT_READLN_LONG(f, line) : TXT_READLN(f, line)) {
        out.push_back({line, f.line_cut});
        EXPECT_EQ(f.line_no, static_cast<int32_t>(out.size()));
    }
    TXT_CLOSE(f);
    return out;
}

::testing::AssertionResult same_lines(const std::vector<LINE_CUT> &got, const std::vector<LINE_CUT> &want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " lines instead of " << want.size();
    for (size_t k = 0; k < got.size(); ++k)
        if (got[k].text != want[k].text || got[k].cut != want[k].cut)
            return ::testing::AssertionFailure() << "line " << k + 1 << ": " << got[k].text.size() << " bytes, cut "
                                                 << got[k].cut << " instead of " << want[k].text.size() << ", cut "
                                                 << want[k].cut;
    return ::testing::AssertionSuccess();
}

// Random lines of every kind: short and long (past 255 and past the 64 KiB buffer), each
// end in turn, NUL, CR-heavy and high bytes among the text.
std::string random_text(std::mt19937 &rng, size_t lines) {
    static const char *const ENDS[] = {"\n", "\r\n", "\r", "\n\n", "\r\r\n"};
    std::string text;
    for (size_t k = 0; k < lines; ++k) {
        const int shape = static_cast<int>(rng() % 20);
        const size_t len = shape == 0 ? 300 + rng() % 70000 : shape == 1 ? 250 + rng() % 10 : rng() % 60;
        for (size_t i = 0; i < len; ++i) {
            const unsigned r = rng() % 64;
            text += r == 0 ? '\0' : r == 1 ? static_cast<char>(0xE0 + rng() % 16) : static_cast<char>('A' + r % 26);
        }
        text += ENDS[rng() % 5];
    }
    if (rng() % 2) text += "LAST WITHOUT END";
    return text;
}

TEST(TxtLines, LinesAreThoseOfTheByteByByteCut) {
    TEST_TMPDIR dir{"txtlines"};
    std::mt19937 rng(24);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const std::string text = random_text(rng, 400 + rng() % 2000);
        write_file("T.TXT", text);
        EXPECT_TRUE(same_lines(read_lines("T.TXT", false), plain_lines(text, 255)));
        EXPECT_TRUE(same_lines(read_lines("T.TXT", true), plain_lines(text, TXT_LONG_LINE_MAX)));
    }
}

// Every line end in every place about the 64 KiB buffer's edge, a CR LF split by it included.
TEST(TxtLines, LineEndsAtTheBufferEdge) {
    TEST_TMPDIR dir{"txtedge"};
    for (const char *eol : {"\n", "\r\n", "\r"})
        for (int shift = -3; shift <= 3; ++shift) {
            const std::string first(static_cast<size_t>((1 << 16) + shift), 'X');
            const std::string text = first + eol + "SECOND" + eol + "THIRD";
            write_file("E.TXT", text);
            std::vector<LINE_CUT> got = read_lines("E.TXT", true);
            ASSERT_EQ(got.size(), 3u) << shift;
            EXPECT_EQ(got[0].text, first);
            EXPECT_EQ(got[1].text, "SECOND");
            EXPECT_EQ(got[2].text, "THIRD");
        }
}

// Readers that take single characters after a line (the settings file's numbers) find the
// stream just after the line's end, and a character looked at and put back is read again.
TEST(TxtLines, TheStreamGoesOnRightAfterEachLine) {
    TEST_TMPDIR dir{"txtafter"};
    write_file("A.TXT", "ONE\r\n7TWO\rTHREE\n\nX");
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_READ(f, "A.TXT"));
    std::string line;
    ASSERT_TRUE(TXT_READLN(f, line));
    EXPECT_EQ(line, "ONE");
    EXPECT_EQ(std::getc(f.fp), '7');
    ASSERT_TRUE(TXT_READLN(f, line));
    EXPECT_EQ(line, "TWO");
    ASSERT_TRUE(TXT_READLN(f, line));
    EXPECT_EQ(line, "THREE");
    ASSERT_TRUE(TXT_READLN(f, line));
    EXPECT_EQ(line, "");
    const int c = std::getc(f.fp);
    std::ungetc(c, f.fp);
    ASSERT_TRUE(TXT_READLN(f, line));
    EXPECT_EQ(line, "X");
    EXPECT_FALSE(TXT_READLN(f, line));
    EXPECT_EQ(std::getc(f.fp), EOF);
    EXPECT_EQ(f.line_no, 5);
    TXT_CLOSE(f);
}

// Taking the disk ahead must not make the file look longer: another program reading KDR.TMP
// (and this one after a restart of its cache) sees exactly the records written.
TEST(KdrGrowth, TheFileHoldsTheRecordsWrittenAndNoMore) {
    TEST_TMPDIR dir{"kdrgrow"};
    KDR_INIT();
    const int32_t n = 300000;  // several cache windows, past the first step taken ahead
    KDR_COUNT = 0;
    for (int32_t k = 1; k <= n; ++k) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, k * 0.25f, 1.0f, -2.0f, 500.0f, 1, 1);
    }
    KDR_FLUSH();
    struct stat st;
    ASSERT_EQ(::stat(KDR_PATH().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(n + 1) * 16);
    float x, y, z, feed;
    int kind, tool;
    KDR_GET(n, x, y, z, feed, kind, tool);
    EXPECT_EQ(x, n * 0.25f);
    // A new store starts small again: the room taken ahead went with the old file.
    KDR_INIT();
    ASSERT_EQ(::stat(KDR_PATH().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 16);
    KDR_DONE();
}

}  // namespace
