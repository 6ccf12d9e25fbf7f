// Programs that used to be misread, through the real program and the batch tool: full circles
// with no axis words, G53 moves with and without a parameter file, CL arcs about -X, .APT files
// of CAM systems, polar words and CSYS/.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

const std::string SAMPLES = TORVELINA_SOURCE_DIR "/../shared/samples/";

std::string cli_bin() { return E2E_CLI_BIN(); }

E2E_RUN cli(const std::string &dir, const std::string &args) { return E2E_CLI(dir, args); }

// The same machine as the reader's tests: G54 at X-300 Y-200 Z-150 (mm of the machine).
const char *const MACHINE_VAR = "5220\t1.0\n5221\t-300.0\n5222\t-200.0\n5223\t-150.0\n";

// A Cereal.ngc in small: the retract between two cuts, and at the end.
const char *const G53_PROGRAM =
    "G17 G90 G21\r\nG0 G53 Z-10.0\r\nT1\r\nG0 G90 G54 X0 Y0\r\nG43 H1 Z20 M3 S22000\r\n"
    "G0 X5 Y5 Z2\r\nG1 Z-2 F400\r\nX20 F1200\r\nG0 Z2\r\nG0 G53 Z-10.0 M5\r\nG0 G53 X10.0 Y-10.0\r\nM30\r\n";

struct Misread : ::testing::Test {
    TEST_TMPDIR tmp{"misread"};
    std::string dir = tmp.path.string();
    void SetUp() override { ASSERT_TRUE(fs::exists(cli_bin())) << cli_bin(); }
    // Loads the file in the real program; the script runs out in the main menu, so the frame
    // store stays on disk. The first Escape answers the load's warnings when they wait.
    std::vector<KDR_REC> load(const std::string &file, const std::string &more = "") {
        E2E_RUN r = E2E_TORVELINA(dir, "{Esc}{Esc}", "--trace-text trace.txt " + more + " " + file);
        EXPECT_EQ(r.status, 3) << r.err;
        std::vector<KDR_REC> f = E2E_FRAMES(dir + "/KDR.TMP");
        if (!f.empty()) f.erase(f.begin());  // record 0
        return f;
    }
    std::string trace() { return E2E_READ(dir + "/trace.txt"); }
};

TEST_F(Misread, FullCircleWithoutAxisWords) {
    E2E_WRITE(dir + "/FC.NGC", "G21 G0 X1 Y2 Z3\nG2 J-1.1\nG0 X5\n");
    std::vector<KDR_REC> f = load("FC.NGC");
    ASSERT_GT(f.size(), 10u);
    EXPECT_EQ(f[0].kind, 0);
    double lowest = 2;
    for (size_t i = 1; i + 1 < f.size(); ++i) {
        EXPECT_EQ(f[i].kind, 2) << "frame " << i + 1;
        EXPECT_NEAR(std::hypot(f[i].x - 1.0, f[i].y - 0.9), 1.1, 1e-4) << "frame " << i + 1;
        lowest = std::min<double>(lowest, f[i].y);
    }
    EXPECT_NEAR(lowest, 0.9 - 1.1, 0.02);  // all the way round
    EXPECT_NEAR(f[f.size() - 2].x, 1, 1e-6);
    EXPECT_NEAR(f[f.size() - 2].y, 2, 1e-6);
    EXPECT_EQ(f.back().x, 5.0f);
}

TEST_F(Misread, G53RetractIsNoRapidCutAndBothProgramsAgree) {
    E2E_WRITE(dir + "/RETRACT.NGC", G53_PROGRAM);
    std::vector<KDR_REC> f = load("RETRACT.NGC");
    // The blank is the start-up one, top Z 0: the retracts go to Z 10, and to Z 20 once the
    // program has been there; X and Y of the last G53 do not move the tool.
    ASSERT_EQ(f.size(), 8u);
    const float want[8][3] = {{0, 0, 10}, {0, 0, 10}, {0, 0, 20}, {5, 5, 2}, {5, 5, -2}, {20, 5, -2}, {20, 5, 2}, {20, 5, 20}};
    for (size_t i = 0; i < f.size(); ++i) {
        EXPECT_EQ(f[i].x, want[i][0]) << "frame " << i + 1;
        EXPECT_EQ(f[i].y, want[i][1]) << "frame " << i + 1;
        EXPECT_EQ(f[i].z, want[i][2]) << "frame " << i + 1;
    }
    EXPECT_NE(trace().find("G53 без смещений нуля (--var): взят отвод по Z над заготовкой, X и Y не учтены "
                           "(файл RETRACT.NGC, строка 2)"),
              std::string::npos);
    E2E_RUN r = cli(dir, "convert RETRACT.NGC OUT.CLD");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string cld = E2E_READ(dir + "/OUT.CLD");
    EXPECT_EQ(cld.substr(0, cld.find('\n')), " 0.000 0.000 10.000 1000\r");
    EXPECT_NE(cld.find(" 20.000 5.000 20.000 1000"), std::string::npos);
    r = cli(dir, "check RETRACT.NGC");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "no findings\n");
    EXPECT_NE(r.err.find("warning: G53"), std::string::npos);
}

TEST_F(Misread, G53WithAParameterFileIsExact) {
    E2E_WRITE(dir + "/RETRACT.NGC", G53_PROGRAM);
    E2E_WRITE(dir + "/MILL.VAR", MACHINE_VAR);
    std::vector<KDR_REC> f = load("RETRACT.NGC", "--var MILL.VAR");
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(f[0].z, 140.0f);  // machine Z -10 over a work zero at Z -150
    EXPECT_EQ(f.back().x, 310.0f);
    EXPECT_EQ(f.back().y, 190.0f);
    EXPECT_EQ(trace().find("G53"), std::string::npos);
    E2E_RUN r = cli(dir, "convert --var MILL.VAR RETRACT.NGC OUT.CLD");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(E2E_READ(dir + "/OUT.CLD").substr(0, 26), " 0.000 0.000 140.000 1000\r");
    r = cli(dir, "check --var NONE.VAR RETRACT.NGC");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--var: cannot read NONE.VAR"), std::string::npos);
    r = E2E_TORVELINA(dir, "", "--var NONE.VAR RETRACT.NGC");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--var: cannot read NONE.VAR"), std::string::npos);
}

TEST_F(Misread, SampleCerealHasNoRapidCut) {
    if (!fs::exists(SAMPLES + "linuxcnc/Cereal.ngc")) GTEST_SKIP() << "no samples";
    E2E_RUN r = cli(dir, "check '" + SAMPLES + "linuxcnc/Cereal.ngc'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "no findings\n");
}

TEST_F(Misread, ClArcAboutMinusXRunsClockwise) {
    E2E_WRITE(dir + "/ARC.CLS", "GOTO/0,10,0\nCIRCLE/0,0,0,-1,0,0,10\nGOTO/0,0,10\n");
    std::vector<KDR_REC> f = load("ARC.CLS");
    ASSERT_GT(f.size(), 10u);
    for (size_t i = 1; i < f.size(); ++i) EXPECT_EQ(f[i].kind, 2) << "frame " << i + 1;
    EXPECT_LT(f[1].z, 0);  // from +Y it turns first towards -Z
}

TEST_F(Misread, CamAptFileIsReadAsClSource) {
    E2E_WRITE(dir + "/CAM.APT",
              "PARTNO/1\r\nUNIT/MM\r\nCUTTER/6.,0,3.,1.80,31.,0,45.\r\nLOAD/TOOL,6\r\nRAPID/\r\nGOTO/10.,0,5.\r\n"
              "FEDRAT/263.65,MMPM\r\nGOTO/10.,0,-1.\r\nCIRCLE/0,0,-1.,0,0,1.\r\nGOTO/0,10.,-1.\r\nFINI\r\n");
    std::vector<KDR_REC> f = load("CAM.APT");
    ASSERT_GT(f.size(), 10u);
    EXPECT_EQ(f.back().kind, 3);
    EXPECT_EQ(f.back().tool, 6);
    EXPECT_NE(trace().find("APT из САПР (есть UNIT): прочитан как CL-текст (файл CAM.APT, строка 2)"),
              std::string::npos);
    // The system's own file: its reader, no word.
    E2E_WRITE(dir + "/OWN.APT", " PARTNO/ APT\r\n FROM/ 0.000,0.000,5.000\r\n FEDRAT/ 1000\r\n"
                                " GOTO/ 10.000,0.000,5.000\r\n FEDRAT/ 200\r\n GOTO/ 10.000,10.000,-1.000\r\n"
                                " SPINDL/OFF\r\n END\r\n FINI\r\n");
    f = load("OWN.APT");
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1].kind, 0);  // the own rule: the largest feed so far is rapid
    EXPECT_EQ(f[2].kind, 1);
    EXPECT_EQ(trace().find("CL-текст (файл OWN.APT"), std::string::npos);
    E2E_RUN r = cli(dir, "info CAM.APT");
    EXPECT_NE(r.err.find("APT из САПР (есть UNIT): прочитан как CL-текст"), std::string::npos);
}

TEST_F(Misread, SampleCamAptFilesKeepTheirCirclesAndCutNoStockAtRapid) {
    if (!fs::exists(SAMPLES + "aptpostprocessor/Teflon-gasket.apt")) GTEST_SKIP() << "no samples";
    E2E_RUN r = cli(dir, "info '" + SAMPLES + "aptpostprocessor/Teflon-gasket.apt'");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("frames: 2563\n"), std::string::npos) << r.out;  // 252 by the own reader
    EXPECT_NE(r.err.find("прочитан как CL-текст"), std::string::npos);
    r = cli(dir, "check '" + SAMPLES + "aptpostprocessor/Teflon-gasket.apt'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "no findings\n");
}

TEST_F(Misread, PolarWordsAndCsysAreTold) {
    E2E_WRITE(dir + "/POLAR.NGC", "G0 X1\nG1 @10 ^45 F100\nG1 X2\n");
    std::vector<KDR_REC> f = load("POLAR.NGC");  // @ radius ^ angle: the move goes there
    ASSERT_EQ(f.size(), 3u);
    EXPECT_NEAR(f[1].x, 7.0711, 1e-3);
    EXPECT_NEAR(f[1].y, 7.0711, 1e-3);
    std::string t = trace();
    EXPECT_EQ(t.find("полярные"), std::string::npos);
    EXPECT_EQ(t.find("Ошибка в кадре"), std::string::npos);
    E2E_WRITE(dir + "/SIDE.CLS", "CSYS/0,0,1.,0,1.,0,0,0,0,1.,0,0\nGOTO/92.,25.,-30.35\n");
    E2E_RUN r = cli(dir, "info SIDE.CLS");
    EXPECT_NE(r.out.find("extents: X 92.000 .. 92.000, Y 25.000 .. 25.000"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("CSYS/ не применяется: точки взяты в координатах детали (файл SIDE.CLS, строка 1)"),
              std::string::npos)
        << r.err;
}

}  // namespace
