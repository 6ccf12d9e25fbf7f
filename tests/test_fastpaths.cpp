// The quick ways of the G-code reader and the frame store against the plain ones: the
// number scan against a digit-by-digit single-precision scan, the buffered line reading
// against the same program with plain line ends, and the frames walked through the
// frame store's cache against the file's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/gcode.h"
#include "base/kdr.h"
#include "base/txtfile.h"
#include "tmpdir.h"

namespace {

// ---- the number scan ------------------------------------------------------------------

// The scan as the reader's rules give it: every step a single, formed exactly first.
float plain_chislo(const std::string &line, int &pos) {
    const int len = static_cast<int>(line.size());
    if (pos < 0) pos = 0;
    float sign = 1.0f;
    for (;;) {
        ++pos;
        if (pos > len) {
            pos = len + 1;
            return 0.0f;
        }
        char c = line[pos - 1];
        if (c == ' ' || c == ',') continue;
        if (c == '-' || c == '+') {
            if (c == '-') sign = -1.0f;
            ++pos;
        }
        break;
    }
    auto digit = [&](int p) { return p <= len && line[p - 1] >= '0' && line[p - 1] <= '9'; };
    float value = 0.0f;
    while (digit(pos)) {
        value = static_cast<float>(static_cast<double>(value) * 10.0 + (line[pos - 1] - '0'));
        ++pos;
    }
    if (pos <= len && line[pos - 1] == '.') {
        float place = 1.0f;
        ++pos;
        while (digit(pos)) {
            place = static_cast<float>(static_cast<double>(place) / 10.0);
            value = static_cast<float>(static_cast<double>(value) + (line[pos - 1] - '0') * static_cast<double>(place));
            ++pos;
        }
    }
    if (pos > len) pos = len + 1;
    return sign * value;
}

std::string random_number_text(std::mt19937 &rng) {
    std::uniform_int_distribution<int> pick(0, 99);
    std::string s = "X";
    for (int k = pick(rng) % 3; k > 0; --k) s += pick(rng) < 50 ? ' ' : ',';
    if (pick(rng) < 30) s += pick(rng) < 50 ? '-' : '+';
    int whole = pick(rng) < 80 ? pick(rng) % 9 : 7 + pick(rng) % 14;  // now and then past 2^24
    for (int k = 0; k < whole; ++k) s += static_cast<char>('0' + pick(rng) % 10);
    if (pick(rng) < 70) {
        s += '.';
        int frac = pick(rng) < 85 ? pick(rng) % 7 : 35 + pick(rng) % 12;  // past the place table
        for (int k = 0; k < frac; ++k) s += static_cast<char>('0' + pick(rng) % 10);
    }
    if (pick(rng) < 40) s += " Y1";
    return s;
}

TEST(FastPaths, NumberScanEqualsTheDigitByDigitScan) {
    const char *edges[] = {"X16777215", "X16777216", "X16777217", "X1677720", "X1677721", "X16777219.5",
                           "X99999999999", "X123456789.123456789", "X-0.000000000000000000000000000000000000000000001",
                           "X", "X ", "X-", "X.", "X-.5", "X,, 12", "X0000000000000000001.1"};
    for (const char *text : edges) {
        int p1 = 1, p2 = 1;
        float a = CHISLO(text, p1), b = plain_chislo(text, p2);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << text << ": " << a << " vs " << b;
        EXPECT_EQ(p1, p2) << text;
    }
    std::mt19937 rng(33);
    for (int n = 0; n < 200000; ++n) {
        std::string text = random_number_text(rng);
        int p1 = 1, p2 = 1;
        float a = CHISLO(text, p1), b = plain_chislo(text, p2);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << text << ": " << a << " vs " << b;
        ASSERT_EQ(p1, p2) << text;
    }
}

// ---- the buffered lines -----------------------------------------------------------------

struct FRAME {
    float x, y, z, feed;
    int kind, tool;
    bool operator==(const FRAME &o) const {
        return std::memcmp(&x, &o.x, 16) == 0 && kind == o.kind && tool == o.tool;
    }
};

void write_bytes(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<FRAME> frames_of(const std::string &path) {
    KDR_COUNT = 0;
    TXT_FILE f;
    EXPECT_TRUE(TXT_OPEN_READ(f, path));
    WWODNC(f, 1, 0, 1.0f);
    TXT_CLOSE(f);
    std::vector<FRAME> out(static_cast<size_t>(KDR_COUNT));
    for (int n = 1; n <= KDR_COUNT; ++n) {
        FRAME &r = out[static_cast<size_t>(n - 1)];
        KDR_GET(n, r.x, r.y, r.z, r.feed, r.kind, r.tool);
    }
    return out;
}

class FastLines : public ::testing::Test {
protected:
    void SetUp() override { KDR_INIT(); }
    void TearDown() override { KDR_DONE(); }
    TEST_TMPDIR dir_{"fastlines"};
};

// A clockwise arc and then a block with centre words only: it is an arc again only
// when no empty line comes between, so a line end read twice shows in the frames.
const char *const ARC_PAIR[] = {"G2 X10 Y0 I5 J0", "X20 Y0 I15 J0"};

// Comment lines, padded so that the arc's line end lands on the reader's buffer
// boundary (64 KiB) at the offset given.
std::string padded_program(const char *eol, int offset) {
    const size_t boundary = 1 << 16, eol_len = std::strlen(eol);
    const size_t target = boundary + offset - std::strlen(ARC_PAIR[0]);  // where the arc's line starts
    std::string text;
    while (text.size() + 60 < target) text += std::string("(FILLER)") + eol;
    size_t pad = target - text.size() - eol_len;
    text += "(" + std::string(pad - 2, 'F') + ")" + eol;
    return text + ARC_PAIR[0] + eol + ARC_PAIR[1] + eol + "G1 X5 Y5 Z-1" + eol;
}

TEST_F(FastLines, LineEndsAcrossTheBufferAreReadAsPlainLines) {
    for (int offset = -3; offset <= 3; ++offset) {
        SCOPED_TRACE(offset);
        write_bytes("LF.CNC", padded_program("\n", offset));
        std::vector<FRAME> want = frames_of("LF.CNC");
        ASSERT_GT(want.size(), 40u);  // the second block is an arc of 32 chords, not one point
        for (const char *eol : {"\r\n", "\r"}) {
            write_bytes("EOL.CNC", padded_program(eol, offset));
            EXPECT_TRUE(frames_of("EOL.CNC") == want) << (eol[1] ? "CR LF" : "CR");
        }
    }
}

TEST_F(FastLines, LongLinesAreCutAt255AndOtherBytesKept) {
    std::string shift(260, ' ');
    std::string raw = "G1 X1 Y2" + shift + "Z5\r\nG1 X3" + std::string(1, '\0') + " Y4\nG1 X5 Y6";
    std::string cut = "G1 X1 Y2" + shift.substr(0, 255 - 8) + "\nG1 X3" + std::string(1, '\0') + " Y4\nG1 X5 Y6\n";
    write_bytes("RAW.CNC", raw);
    write_bytes("CUT.CNC", cut);
    std::vector<FRAME> want = frames_of("CUT.CNC");
    ASSERT_EQ(want.size(), 2u);  // the NUL ends its line before Y4; the last line needs no line end
    EXPECT_EQ(want[0].z, 0.0f);  // Z5 lay beyond the cut
    EXPECT_TRUE(frames_of("RAW.CNC") == want);
}

TEST_F(FastLines, TheFileGoesOnAfterTheEndWord) {
    std::string text = "G1 X1 Y1\r\nM2\r\nAFTER\r\n";
    for (int k = 0; k < 5000; ++k) text += "G1 X2 Y2\r\n";
    write_bytes("END.CNC", text);
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_READ(f, "END.CNC"));
    KDR_COUNT = 0;
    WWODNC(f, 1, 0, 1.0f);
    EXPECT_EQ(KDR_COUNT, 1);
    EXPECT_EQ(f.line_no, 2);
    std::string line;
    ASSERT_TRUE(TXT_READLN(f, line));
    EXPECT_EQ(line, "AFTER");
    EXPECT_EQ(f.line_no, 3);
    TXT_CLOSE(f);
}

// ---- the frame store's cache ---------------------------------------------------------------

TEST_F(FastLines, WalkedFramesAreTheFilesBytes) {
    const int32_t n = 200000;  // several cache windows
    KDR_COUNT = 0;
    for (int32_t k = 1; k <= n; ++k) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, k * 0.5f, -k * 0.25f, static_cast<float>(k % 77), static_cast<float>(k % 3000), k % 4,
                k % 41);
    }
    // Rewrite some in place, out of order, across windows.
    for (int32_t k = n; k >= 1; k -= 9973) KDR_PUT(k, 1.5f, 2.5f, 3.5f, 4.0f, 2, 7);
    KDR_FLUSH();
    std::vector<KDR_REC> file(static_cast<size_t>(n) + 1);
    std::FILE *fp = std::fopen(KDR_PATH().c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(std::fread(file.data(), sizeof(KDR_REC), file.size(), fp), file.size());
    std::fclose(fp);
    for (int32_t k = 1; k <= n; ++k) {
        float x, y, z, feed;
        int kind, tool;
        KDR_GET(k, x, y, z, feed, kind, tool);
        const KDR_REC &r = file[static_cast<size_t>(k)];
        ASSERT_TRUE(x == r.x && y == r.y && z == r.z && feed == r.feed && kind == r.kind && tool == r.tool) << k;
    }
}

}  // namespace
