// RS274/NGC subroutines, parameters and their errors through the real program and the batch
// tool: subroutine files beside the program and in --subroutines directories, an error told
// with its file and line while the frames before it stay.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

// Four holes by a subroutine file beside the program, each ringed by one from the library.
const char *const MAIN_PROGRAM =
    "%\nG21 G90 F300\n#<_depth> = -2 #<x> = 0\n"
    "o1 repeat [4]\n"
    "  #<x> = [#<x> + 10]\n"
    "  o<hole> call [#<x>] [5]\n"
    "o1 endrepeat\n"
    "G0 Z5\n%\n";
const char *const HOLE = "o<hole> sub\nG0 X#1 Y#2 Z1\nG1 Z#<_depth>\no<ring> call [#1] [#2]\nG0 Z1\no<hole> endsub\n";
const char *const RING = "o<ring> sub\nG1 X[#1 + 1]\nG1 Y[#2 + 1]\no<ring> endsub\n";

struct NgcFlowE2e : ::testing::Test {
    TEST_TMPDIR tmp{"ngcflow"};
    std::string dir = tmp.path.string();
    void SetUp() override {
        ASSERT_TRUE(fs::exists(E2E_CLI_BIN())) << E2E_CLI_BIN();
        fs::create_directories(dir + "/lib");
        E2E_WRITE(dir + "/PART.NGC", MAIN_PROGRAM);
        E2E_WRITE(dir + "/hole.ngc", HOLE);
        E2E_WRITE(dir + "/lib/ring.ngc", RING);
    }
    std::vector<KDR_REC> load(const std::string &args) {
        E2E_RUN r = E2E_TORVELINA(dir, "{Esc}{Esc}", "--trace-text trace.txt " + args);
        EXPECT_EQ(r.status, 3) << r.err;
        std::vector<KDR_REC> f = E2E_FRAMES(dir + "/KDR.TMP");
        if (!f.empty()) f.erase(f.begin());  // record 0
        return f;
    }
};

void expect_holes(const std::vector<KDR_REC> &f) {
    ASSERT_EQ(f.size(), 4u * 5 + 1);
    for (int k = 0; k < 4; ++k) {
        const KDR_REC *h = &f[k * 5];
        double x = 10.0 * (k + 1);
        EXPECT_NEAR(h[0].x, x, 1e-4) << "hole " << k + 1;
        EXPECT_EQ(h[0].kind, 0);
        EXPECT_NEAR(h[1].z, -2, 1e-4) << "hole " << k + 1;
        EXPECT_EQ(h[1].kind, 1);
        EXPECT_NEAR(h[2].x, x + 1, 1e-4) << "ring " << k + 1;
        EXPECT_NEAR(h[3].y, 6, 1e-4) << "ring " << k + 1;
        EXPECT_NEAR(h[4].z, 1, 1e-4);
    }
    EXPECT_NEAR(f.back().z, 5, 1e-4);
}

TEST_F(NgcFlowE2e, TheProgramFindsItsSubroutineFiles) {
    expect_holes(load("--subroutines lib PART.NGC"));
    // Without the library the ring cannot be called: the first hole's frames stay, the load
    // says where it stopped.
    std::vector<KDR_REC> f = load("PART.NGC");
    EXPECT_EQ(f.size(), 2u);
    std::string trace = E2E_READ(dir + "/trace.txt");
    EXPECT_NE(trace.find("Подпрограмма не найдена: O<RING> (файл hole.ngc, строка 4)"), std::string::npos) << trace;
}

TEST_F(NgcFlowE2e, TheBatchToolConvertsAndTellsErrors) {
    E2E_RUN r = E2E_CLI(dir, "convert --subroutines lib PART.NGC OUT.APT");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string apt = E2E_READ(dir + "/OUT.APT");
    EXPECT_NE(apt.find("GOTO/ 41.000,5.000,-2.000"), std::string::npos) << apt;
    EXPECT_NE(apt.find("GOTO/ 41.000,6.000,-2.000"), std::string::npos) << apt;
    E2E_WRITE(dir + "/BAD.NGC", "G21 G1 X1 F100\n#1 = 0\nG1 X[10 / #1]\nG1 X2\no2 if [1]\nG1 X3\n");
    r = E2E_CLI(dir, "info BAD.NGC");
    EXPECT_NE(r.err.find("Деление на ноль (файл BAD.NGC, строка 3)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Не закрыт блок if O2 (файл BAD.NGC, строка 5)"), std::string::npos) << r.err;
    r = E2E_CLI(dir, "info --subroutines NOWHERE PART.NGC");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("NOWHERE"), std::string::npos) << r.err;
}

}  // namespace
