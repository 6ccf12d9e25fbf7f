// The real program headless: start-up, loading with continuation files, the prompt and the exit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

struct MainFlow : ::testing::Test {
    TEST_TMPDIR tmp{"flow"};
    std::string dir = tmp.path.string();
    void SetUp() override {
        // Incremental N33 moves in hundredths: each file moves 10 mm along one axis.
        E2E_WRITE(dir + "/PART.N33", "N10 G1 X1000 F520\r\nN20 Y1000\r\n");
        E2E_WRITE(dir + "/PART-A.N33", "N10 G1 X1000\n");
        E2E_WRITE(dir + "/PART-B.N33", "N10 G1 Z-500\n");
    }
};

TEST_F(MainFlow, CommandLineFileAndContinuationsThenExitRemovesTheFrameStore) {
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}0", "PART.N33");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/KDR.TMP"));
}

TEST_F(MainFlow, ExhaustedScriptStopsWithStatus3AndLeavesTheFrames) {
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}", "PART.N33 --screenshot end.png");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("key script exhausted"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir + "/end.png"));
    auto recs = E2E_FRAMES(dir + "/KDR.TMP");
    ASSERT_EQ(recs.size(), 5u);  // record 0 and one frame per block of the three files
    // Each part continues where the previous one ended: the reader state restarts at
    // the origin, so the incremental moves of PART-A and PART-B start at 0 again.
    EXPECT_EQ(recs[1].x, 10.0f);
    EXPECT_EQ(recs[2].y, 10.0f);
    EXPECT_EQ(recs[3].x, 10.0f);
    EXPECT_EQ(recs[4].z, -5.0f);
    EXPECT_EQ(recs[1].feed, 20);
    EXPECT_EQ(recs[4].kind, 1);
}

TEST_F(MainFlow, SevenCharacterNameReadsOnlyItsOwnFile) {
    E2E_WRITE(dir + "/LONGNAM.N33", "N10 G1 X1000\n");
    E2E_WRITE(dir + "/LONGNAM-A.N33", "N10 G1 X1000\n");
    E2E_TORVELINA(dir, "{Esc}", "LONGNAM.N33");
    EXPECT_EQ(E2E_FRAMES(dir + "/KDR.TMP").size(), 2u);
}

TEST_F(MainFlow, ExtensionCaseSelectsTheReader) {
    E2E_WRITE(dir + "/low.n33", "N10 G1 X1000\n");
    E2E_WRITE(dir + "/MIX.N33", "N10 G1 X1000\n");
    E2E_TORVELINA(dir, "{Esc}", "low.n33");
    EXPECT_EQ(E2E_FRAMES(dir + "/KDR.TMP").size(), 2u);
    // A mixed-case extension is opened (names are case-blind) but selects no reader.
    E2E_TORVELINA(dir, "{Esc}", "MIX.N3s");
    EXPECT_EQ(E2E_FRAMES(dir + "/KDR.TMP").size(), 1u);
}

TEST_F(MainFlow, DosPathOnTheCommandLineLooksInTheCurrentDirectory) {
    E2E_WRITE(dir + "/PART.TAP", "G1 X2000 Y0\n");
    E2E_TORVELINA(dir, "{Esc}", "'C:\\WORK\\PART.TAP'");
    auto recs = E2E_FRAMES(dir + "/KDR.TMP");
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].x, 20.0f);
}

TEST_F(MainFlow, PathWithDirectoryLoadsFromThere) {
    fs::create_directory(dir + "/sub");
    E2E_WRITE(dir + "/sub/P.CNC", "G1 X5 Y6\n");
    E2E_WRITE(dir + "/sub/P-A.CNC", "G1 X7 Y8\n");
    E2E_TORVELINA(dir, "{Esc}", "sub/P.CNC");
    auto recs = E2E_FRAMES(dir + "/KDR.TMP");
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[2].y, 8.0f);
}

TEST_F(MainFlow, OtherKeyAtThePromptReturnsWithoutReloading) {
    E2E_TORVELINA(dir, "{Esc}x{Esc}x{Esc}", "PART.N33");
    EXPECT_EQ(E2E_FRAMES(dir + "/KDR.TMP").size(), 5u);
}

TEST_F(MainFlow, EscapeInTheFormatMenuLeadsToThePrompt) {
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}0", "");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(MainFlow, BadUsageStopsBeforeStarting) {
    EXPECT_EQ(E2E_TORVELINA(dir, "{Nonsense}", "").status, 2);
    EXPECT_EQ(E2E_TORVELINA(dir, "", "--screen 12").status, 2);
    EXPECT_EQ(E2E_TORVELINA(dir, "", "--no-such-option").status, 2);
    EXPECT_FALSE(fs::exists(dir + "/KDR.TMP"));
}

}  // namespace
