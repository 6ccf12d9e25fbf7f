// The output dialog in the real program: each format written from the main menu.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

struct OutputDialog : ::testing::Test {
    TEST_TMPDIR tmp{"wywod"};
    std::string dir = tmp.path.string();
    void SetUp() override { E2E_WRITE(dir + "/PART.CNC", "G1 X10 Y0 F200\nG1 X10 Y5\nG0 Z5\n"); }
};

TEST_F(OutputDialog, CldOutputReturnsToTheMainMenu) {
    E2E_RUN r = E2E_TORVELINA(dir, "94{Enter}{Esc}0", "PART.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string cld = E2E_READ(dir + "/PART.CLD");
    EXPECT_NE(cld.find("\r\n"), std::string::npos);
    EXPECT_EQ(std::count(cld.begin(), cld.end(), '\n'), 4) << cld;  // three points and the end line
}

TEST_F(OutputDialog, CncOutputWithHeaderDateTitleAndProgramNumber) {
    E2E_WRITE(dir + "/CNC.BEG", "%\r\nO@ (PROGRAM)\r\n");
    // Type 1, name as offered (the loaded file itself, so Y lets it be replaced), confirm the
    // settings, program 1234, title T1; the output menu comes back, Escape twice leads to the prompt.
    E2E_RUN r = E2E_TORVELINA(dir, "931{Enter}{Enter}Y{Enter}1234{Enter}T1{Enter}{Esc}{Esc}0",
                              "--date 2003-03-05 PART.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out = E2E_READ(dir + "/PART.CNC");
    EXPECT_EQ(out.rfind("%\r\nO1234 (PROGRAM)\r\n( 5/ 3/2003)\r\n(T1)\r\n", 0), 0u) << out;
    EXPECT_TRUE(fs::exists(dir + "/CNC.END"));  // a missing trailer is created empty
}

TEST_F(OutputDialog, CancelledSettingsCreateNothing) {
    E2E_RUN r = E2E_TORVELINA(dir, "932{Enter}OUT{Enter}{Esc}{Esc}{Esc}0", "PART.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/PARTOUT.HDN"));
    EXPECT_FALSE(fs::exists(dir + "/HDN.BEG"));  // nor the header it would have copied
}

TEST_F(OutputDialog, N33HeaderIsCopiedWithoutReplacement) {
    E2E_WRITE(dir + "/N33.BEG", "O@ (N33)\r\n");
    E2E_RUN r = E2E_TORVELINA(dir, "92{Enter}0{Enter}{Esc}0", "PART.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(E2E_READ(dir + "/PART.N33").rfind("O@ (N33)\r\n", 0), 0u);
}

TEST_F(OutputDialog, ControlCodesTypedIntoTheNameAreDropped) {
    E2E_RUN r = E2E_TORVELINA(dir, "94{Esc}{Enter}{Esc}0", "PART.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir + "/PART.CLD"));
}

TEST_F(OutputDialog, AnUncreatableNameIsReportedAndTheProgramGoesOn) {
    E2E_RUN r = E2E_TORVELINA(dir, "91{Bksp}{Bksp}{Bksp}{Bksp}no/such/dir/X{Enter} {Esc}0",
                              "--trace-text t.txt PART.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(E2E_READ(dir + "/t.txt").find("Не удается создать файл"), std::string::npos);
}

}  // namespace
