// The real programs with a tool table: the compensated path stored and written, the cutters
// taken from the table and from the program's tool comments told on the message line, a table
// that cannot be read refused before anything is loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace {

namespace fs = std::filesystem;

// A 50 mm square cut outside with tool 3 (G41 D3), tool 4 named only by its comment.
const char *const SQUARE =
    "G21 G17 G90\n"
    "T3 M6\n"
    "G0 X-20 Y-20 Z5\n"
    "G1 Z-1 F300\n"
    "G41 D3\n"
    "G1 X0 Y0\n"
    "G1 Y50\n"
    "G1 X50\n"
    "G1 Y0\n"
    "G1 X0\n"
    "G40 G1 X-20 Y-20\n"
    "(T4 D=6. CR=3. - ZMIN=-1. - ball end mill)\n"
    "T4 M6\n"
    "G0 Z5\n"
    "M2\n";

struct CompE2e : ::testing::Test {
    TEST_TMPDIR tmp{"compe2e"};
    std::string dir = tmp.path.string();
    void SetUp() override {
        E2E_WRITE(dir + "/MILL.TBL", "T3 P3 D10 Z0 ;10 mm flat\n");
        E2E_WRITE(dir + "/SQ.NGC", SQUARE);
    }
};

bool has_frame(const std::vector<KDR_REC> &f, float x, float y) {
    for (const KDR_REC &r : f)
        if (std::fabs(r.x - x) < 1e-3f && std::fabs(r.y - y) < 1e-3f) return true;
    return false;
}

TEST_F(CompE2e, InteractiveProgramStoresTheCompensatedPathAndTellsTheCutters) {
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}{Esc}", "--trace-text trace.txt --tools MILL.TBL SQ.NGC");
    EXPECT_EQ(r.status, 3) << r.err;
    std::vector<KDR_REC> f = E2E_FRAMES(dir + "/KDR.TMP");
    ASSERT_GT(f.size(), 10u);
    for (auto [x, y] : std::vector<std::pair<float, float>>{{-5, 50}, {0, 55}, {50, 55}, {55, 0}, {0, -5}})
        EXPECT_TRUE(has_frame(f, x, y)) << x << ", " << y;
    EXPECT_FALSE(has_frame(f, 0, 50));  // the programmed corner is not on the path
    std::string trace = E2E_READ(dir + "/trace.txt");
    EXPECT_NE(trace.find("Фреза 3: диаметр 10, радиус 0 взяты из таблицы инструментов (файл SQ.NGC, строка 2)"),
              std::string::npos);
    EXPECT_NE(trace.find("Фреза 4: диаметр 6, радиус 3 взяты из комментария программы (Fusion/HSM) (файл SQ.NGC, "
                         "строка 12)"),
              std::string::npos);
}

TEST_F(CompE2e, BatchToolWritesTheCompensatedPath) {
    E2E_RUN r = E2E_CLI(dir, "convert --tools MILL.TBL SQ.NGC OUT.CLD");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string cld = E2E_READ(dir + "/OUT.CLD");
    EXPECT_NE(cld.find(" -5.000 50.000 -1.000 300\r\n"), std::string::npos) << cld.substr(0, 400);
    EXPECT_NE(cld.find(" 55.000 0.000 -1.000 300\r\n"), std::string::npos);
    EXPECT_EQ(cld.find(" 0.000 50.000 -1.000 300\r\n"), std::string::npos);
    EXPECT_NE(r.err.find("взяты из таблицы инструментов"), std::string::npos) << r.err;
    // Without the table cutter 3 has no diameter: told, and the path is the programmed one.
    r = E2E_CLI(dir, "convert SQ.NGC PLAIN.CLD");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(E2E_READ(dir + "/PLAIN.CLD").find(" 0.000 50.000 -1.000 300\r\n"), std::string::npos);
    EXPECT_NE(r.err.find("Коррекция на радиус: диаметр фрезы не известен, путь не смещен (файл SQ.NGC, строка 5)"),
              std::string::npos)
        << r.err;
}

TEST_F(CompE2e, ToolTableThatCannotBeReadIsRefused) {
    E2E_WRITE(dir + "/BAD.TBL", "T1 P1 D6\nnot a row\n");
    E2E_RUN r = E2E_CLI(dir, "info --tools BAD.TBL SQ.NGC");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--tools: BAD.TBL, line 2: not a LinuxCNC tool table row"), std::string::npos) << r.err;
    r = E2E_TORVELINA(dir, "", "--tools MISSING.TBL SQ.NGC");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--tools: cannot read MISSING.TBL"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/KDR.TMP"));
}

}  // namespace
