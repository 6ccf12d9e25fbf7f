// The batch tool torvelina-cli run as users run it: usage and exit codes, info, convert against
// the output dialog of the interactive program, simulate against hand-computed heights, check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "tests/e2e.h"
#include "tests/png_read.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

const std::string CLI_DATA = TORVELINA_SOURCE_DIR "/tests/data/cli/";

std::string cli_bin() { return E2E_CLI_BIN(); }

E2E_RUN CLI_RUN(const std::string &dir, const std::string &args) { return E2E_CLI(dir, args); }

struct CliTest : ::testing::Test {
    TEST_TMPDIR tmp{"cli"};
    std::string dir = tmp.path.string();
    void SetUp() override {
        ASSERT_TRUE(fs::exists(cli_bin())) << "build the torvelina-cli target first: " << cli_bin();
    }
    void copy(const std::string &name, const std::string &as = "") {
        fs::copy_file(CLI_DATA + name, dir + "/" + (as.empty() ? name : as), fs::copy_options::overwrite_existing);
    }
};

// ---- usage and exit codes

struct USAGE_CASE {
    const char *name, *args;
    int status;
    const char *err;  // expected in standard error; empty for any
};

const USAGE_CASE USAGE_CASES[] = {
    {"no_subcommand", "", 2, "subcommand"},
    {"unknown_subcommand", "frobnicate MILL.CNC", 2, ""},
    {"info_without_file", "info", 2, "FILE"},
    {"convert_without_out", "convert MILL.CNC", 2, "OUT"},
    {"unknown_output_format", "convert MILL.CNC out.xyz", 2, "unknown output format"},
    {"unknown_to", "convert MILL.CNC out --to dxf", 2, "unknown output format"},
    {"interp_out_of_range", "convert MILL.CNC o.cnc --interp 3", 2, "--interp"},
    {"decimals_out_of_range", "convert MILL.CNC o.cnc --decimals 10", 2, "--decimals"},
    {"step_not_a_number", "convert MILL.CNC o.cnc --step 1e-3", 2, "--step"},
    {"step_zero", "simulate MILL.CNC --step 0", 2, "--step"},
    {"axes_two", "convert MILL.CNC o.cnc --axes X,Y", 2, "--axes"},
    {"bad_date", "convert MILL.CNC o.cnc --date 2003-13-01", 2, "--date"},
    {"blank_five_numbers", "simulate MILL.CNC --blank 0,0,-5,10,10", 2, "--blank"},
    {"screen_too_small", "simulate MILL.CNC --screen 10x10", 2, "--screen"},
    {"view_out_of_range", "simulate MILL.CNC --view 10", 2, "--view"},
    {"cells_zero", "check MILL.CNC --cells 0", 2, "--cells"},
    {"unknown_extension", "info MILL.XYZ", 2, "give --from"},
    {"unknown_from", "info MILL.CNC --from dxf", 2, "unknown input format"},
    {"missing_file", "info NOSUCH.CNC", 2, "cannot open NOSUCH.CNC"},
    {"missing_cutters", "check MILL.CNC --cutters NOSUCH.TOL", 2, "cannot open NOSUCH.TOL"},
    {"bad_number_in_cld", "info BAD.CLD", 0, "BAD.CLD, строка 2"},
    {"output_directory_missing", "convert MILL.CNC no/such/dir/o.apt", 3, "cannot write"},
    {"help", "--help", 0, ""},
    {"version", "--version", 0, ""},
};

TEST_F(CliTest, UsageErrorsAndExitCodes) {
    copy("MILL.CNC");
    copy("MILL.CNC", "MILL.XYZ");
    E2E_WRITE(dir + "/BAD.CLD", "1 2 3 100\n4 x 6 100\n");
    for (const USAGE_CASE &c : USAGE_CASES) {
        SCOPED_TRACE(c.name);
        E2E_RUN r = CLI_RUN(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST_F(CliTest, EverySubcommandHasItsHelp) {
    for (const char *sub : {"info", "convert", "simulate", "check"}) {
        SCOPED_TRACE(sub);
        E2E_RUN r = CLI_RUN(dir, std::string(sub) + " --help");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
    }
    EXPECT_NE(CLI_RUN(dir, "convert --help").out.find("--program-number"), std::string::npos);
    EXPECT_NE(CLI_RUN(dir, "simulate --help").out.find("--heights"), std::string::npos);
}

TEST_F(CliTest, NothingIsLeftInTheCurrentDirectory) {
    copy("MILL.CNC");
    ASSERT_EQ(CLI_RUN(dir, "simulate MILL.CNC").status, 0);
    ASSERT_EQ(CLI_RUN(dir, "check MILL.CNC").status, 0);
    for (const auto &e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "MILL.CNC" || n == "cli-out.txt" || n == "cli-err.txt") << n;
    }
}

// ---- info

TEST_F(CliTest, InfoJsonFieldsOfASmallProgram) {
    // G0 X0 Y0 Z5 / G1 Z0 F100 / G1 X30 F200 / G1 Y40 / T2 / G1 X0 Y0: five frames, segments of
    // 5, 30, 40 and 50 at feeds 100, 200, 200, 200.
    copy("INFO.CNC");
    E2E_RUN r = CLI_RUN(dir, "info --json INFO.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    const char *fields[] = {"\"format\":\"CNC\"",  "\"files\":[\"INFO.CNC\"]",
                            "\"frames\":5",         "\"length\":125,",
                            "\"time\":0.65,",       "\"extents\":{\"x\":[0,30],\"y\":[0,40],\"z\":[0,5]}",
                            "\"tools\":[1,2]",      "\"feed\":{\"min\":100,\"max\":200}",
                            "\"rapids\":1"};
    for (const char *f : fields) EXPECT_NE(r.out.find(f), std::string::npos) << f << "\n" << r.out;
    EXPECT_EQ(r.out.front(), '{');
}

TEST_F(CliTest, InfoReadsContinuationFilesAndSeveralPrograms) {
    copy("INFO.CNC", "P.CNC");
    copy("PLUNGE.CNC", "P-A.CNC");
    copy("MILL.CNC", "m.txt");
    E2E_RUN r = CLI_RUN(dir, "info --json P.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"files\":[\"P.CNC\",\"P-A.CNC\"],\"frames\":8,"), std::string::npos) << r.out;
    // By name instead of extension; several files give an array.
    r = CLI_RUN(dir, "info --json --from cnc m.txt P.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.front(), '[');
    EXPECT_NE(r.out.find("\"file\":\"m.txt\",\"format\":\"CNC\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"frames\":8,"), std::string::npos) << r.out;
}

// ---- convert against the output dialog

struct CONVERT_CASE {
    const char *name;
    const char *keys;      // the dialog after the load, writing PARTX.<ext>
    const char *dialog;    // the file it writes
    const char *cli_args;  // the same output by the batch tool, into cli.out
};

// The name prompt is pre-filled with PART; "X" makes the output PARTX, apart from the input.
const CONVERT_CASE CONVERT_CASES[] = {
    {"apt", "91X{Enter}{Esc}0", "PARTX.APT", "--to apt"},
    {"n33", "92X{Enter}0{Enter}{Esc}0", "PARTX.N33", "--to n33"},
    {"n33_arcs", "92X{Enter}1{Enter}{Esc}0", "PARTX.N33", "--to n33 --arcs"},
    {"cld", "94X{Enter}{Esc}0", "PARTX.CLD", "--to cld"},
    {"stn", "96X{Enter}{Esc}0", "PARTX.STN", "--to stn"},
    {"ugf_view_8", "v0895X{Enter}{Esc}0", "PARTX.UGF", "--to ugf --view 8"},
    {"ugf_view_3", "v0395X{Enter}{Esc}0", "PARTX.UGF", "--to ugf --view 3"},
    {"cnc", "931{Enter}X{Enter}{Enter}{Enter}{Enter}{Esc}{Esc}0", "PARTX.CNC", "--to cnc"},
    {"cnc_every_setting",
     "931{Enter}X{Enter}1120.25{Enter}3*{Enter}452{Enter}6781{Bksp}U{Enter}2{Bksp}V{Enter}3{Bksp}W{Enter}"
     "{Esc}{Enter}77{Enter}PART 1{Enter}{Esc}{Esc}0",
     "PARTX.CNC",
     "--to cnc --interp 2 --step 0.25 --eob '*' --spaces --decimals 2 --no-point --incremental --axes U,V,W "
     "--program-number 77 --title 'PART 1'"},
    {"hdn_z_steps", "932{Enter}X{Enter}120.3{Enter}{Enter}5{Enter}{Enter}{Esc}{Esc}0", "PARTX.HDN",
     "--to hdn --interp 1 --step 0.3 --program-number 5"},
    {"frn", "933{Enter}X{Enter}{Esc}{Esc}0", "PARTX.FRN", "--to frn"},
};

TEST_F(CliTest, ConvertWritesTheBytesOfTheOutputDialog) {
    copy("MILL.CNC", "PART.CNC");
    // Headers with "@" in them, so the replacement rules take part.
    for (const char *h : {"N33.BEG", "N33.END", "CNC.BEG", "CNC.END", "HDN.BEG", "HDN.END", "FRN.BEG", "FRN.END"})
        E2E_WRITE(dir + "/" + h, std::string("(") + h + " @)\r\n");
    for (const CONVERT_CASE &c : CONVERT_CASES) {
        SCOPED_TRACE(c.name);
        fs::remove(dir + "/" + c.dialog);
        E2E_RUN d = E2E_TORVELINA(dir, c.keys, "--date 2003-03-05 PART.CNC");
        ASSERT_EQ(d.status, 0) << d.err;
        E2E_RUN r = CLI_RUN(dir, std::string("convert PART.CNC cli.out --date 2003-03-05 ") + c.cli_args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string want = E2E_READ(dir + "/" + c.dialog);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(E2E_READ(dir + "/cli.out"), want);
    }
}

TEST_F(CliTest, ConvertPlotsInTheViewALoadSelects) {
    // After a load the view is standard view 8; the plotter file is drawn in its plane.
    copy("MILL.CNC", "PART.CNC");
    E2E_RUN d = E2E_TORVELINA(dir, "95X{Enter}{Esc}0", "PART.CNC");
    ASSERT_EQ(d.status, 0) << d.err;
    ASSERT_EQ(CLI_RUN(dir, "convert PART.CNC out.ugf").status, 0);
    EXPECT_EQ(E2E_READ(dir + "/out.ugf"), E2E_READ(dir + "/PARTX.UGF"));
}

TEST_F(CliTest, ConvertNamesByExtensionKeepsTheNameAndConvertsTexts) {
    copy("MILL.CNC", "PART.CNC");
    ASSERT_EQ(CLI_RUN(dir, "convert PART.CNC lower.cnc --title 'Деталь 1' --date 2003-03-05").status, 0);
    ASSERT_TRUE(fs::exists(dir + "/lower.cnc"));
    EXPECT_FALSE(fs::exists(dir + "/lower.CNC"));
    std::string out = E2E_READ(dir + "/lower.cnc");
    // An empty CNC.BEG was created, so the file starts with the date and the cp866 title.
    std::string head = "( 5/ 3/2003)\r\n(" + std::string(T866("Деталь 1")) + ")\r\n";
    EXPECT_EQ(out.rfind(head, 0), 0u) << out.substr(0, 40);
    EXPECT_TRUE(fs::exists(dir + "/CNC.BEG"));
    // Headers from another directory when asked.
    fs::create_directory(dir + "/h");
    E2E_WRITE(dir + "/h/N33.BEG", "%HEAD\r\n");
    ASSERT_EQ(CLI_RUN(dir, "convert PART.CNC o.n33 --headers h").status, 0);
    EXPECT_EQ(E2E_READ(dir + "/o.n33").rfind("%HEAD\r\n", 0), 0u);
    EXPECT_FALSE(fs::exists(dir + "/N33.BEG"));
}

// ---- simulate

// A binary 16-bit PGM as STL_WRITE_PGM writes it: width, height and the values row by row.
bool read_pgm(const std::string &path, int &w, int &h, std::vector<int> &px) {
    std::string b = E2E_READ(path);
    std::istringstream in(b);
    std::string magic, line;
    int maxval;
    if (!(in >> magic) || magic != "P5") return false;
    in >> std::ws;
    while (in.peek() == '#') std::getline(in, line);
    if (!(in >> w >> h >> maxval) || maxval != 65535) return false;
    in.get();
    size_t at = static_cast<size_t>(in.tellg());
    if (b.size() != at + static_cast<size_t>(w) * h * 2) return false;
    px.resize(static_cast<size_t>(w) * h);
    for (size_t k = 0; k < px.size(); ++k)
        px[k] = static_cast<unsigned char>(b[at + 2 * k]) * 256 + static_cast<unsigned char>(b[at + 2 * k + 1]);
    return true;
}

TEST_F(CliTest, SimulateHeightsOfAFlatPlungeByHand) {
    // Cutter 2 (flat, D 10) plunges at (50, 50) to Z -5 in a blank 0..100 x 0..100 x -20..0 at step 1:
    // cells within a distance below 5 of the axis sit at (-5 + 20) / 0.01 = 1500, the rest of the
    // inside at the top 2000, the outer ring at 0.
    copy("PLUNGE.CNC");
    E2E_RUN r = CLI_RUN(dir, "simulate PLUNGE.CNC --blank 0,0,-20,100,100,0 --step 1 --heights h.pgm --stl p.stl");
    ASSERT_EQ(r.status, 0) << r.err;
    int w, h;
    std::vector<int> px;
    ASSERT_TRUE(read_pgm(dir + "/h.pgm", w, h, px));
    ASSERT_EQ(w, 101);
    ASSERT_EQ(h, 101);
    int wrong = 0;
    for (int row = 0; row < h; ++row)
        for (int c = 0; c < w; ++c) {
            int i = c + 1, j = h - row;
            double x = i - 1, y = j - 1;
            int want = (i == 1 || j == 1 || i == 101 || j == 101) ? 0
                       : (x - 50) * (x - 50) + (y - 50) * (y - 50) < 25 ? 1500
                                                                        : 2000;
            wrong += px[static_cast<size_t>(row) * w + c] != want;
        }
    EXPECT_EQ(wrong, 0);
    // The solid's header counts what the file holds (its shape is test_stl's business).
    std::string stl = E2E_READ(dir + "/p.stl");
    ASSERT_GE(stl.size(), 84u);
    uint32_t count;
    std::memcpy(&count, stl.data() + 80, 4);
    EXPECT_GT(count, 2u * 100 * 100);
    EXPECT_EQ(stl.size(), 84u + 50u * count);
}

TEST_F(CliTest, SimulateCellsLiftTheCapacity) {
    // 0..100 at step 0.25 needs 401 x 401 cells: more than the start-up 48600 allow.
    copy("PLUNGE.CNC");
    const std::string base = "simulate PLUNGE.CNC --blank 0,0,-20,100,100,0 --step 0.25 --heights h.pgm";
    int w, h;
    std::vector<int> px;
    E2E_RUN r = CLI_RUN(dir, base);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(read_pgm(dir + "/h.pgm", w, h, px));
    EXPECT_LT(w, 401);
    EXPECT_NE(r.err.find("--cells"), std::string::npos) << r.err;
    r = CLI_RUN(dir, base + " --cells 170000");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(read_pgm(dir + "/h.pgm", w, h, px));
    EXPECT_EQ(w, 401);
    EXPECT_EQ(h, 401);
}

TEST_F(CliTest, SimulatePictureOfTheUntouchedTopIsOneColour) {
    // Seen from above (view 1) an untouched blank top is all in the top colour; the frame is not.
    copy("PLUNGE.CNC");
    E2E_RUN r = CLI_RUN(dir, "simulate PLUNGE.CNC --blank 0,0,-20,100,100,0 --step 1 --png top.png --view 1 "
                             "--screen 320x240");
    ASSERT_EQ(r.status, 0) << r.err;
    PNG_IMAGE_RGB img;
    ASSERT_TRUE(PNG_LOAD(dir + "/top.png", img));
    ASSERT_EQ(img.w, 320);
    ASSERT_EQ(img.h, 240);
    unsigned top = img.at(160, 40);  // top of the blank, far from the plunge in the middle
    EXPECT_NE(top, 0u);
    EXPECT_EQ(img.at(120, 100), top);
    EXPECT_EQ(img.at(200, 140), top);
    EXPECT_NE(img.at(160, 90), top);  // the plunge's hole is shaded, not top
}

// The dump of the interactive program: the header line, then line i holding cells (i, 1) .. (i, NY).
bool read_dump(const std::string &path, int &nx, int &ny, std::vector<int> &cells) {
    std::istringstream in(E2E_READ(path));
    if (!(in >> nx >> ny)) return false;
    std::string rest;
    std::getline(in, rest);
    cells.resize(static_cast<size_t>(nx) * ny);
    for (int &c : cells)
        if (!(in >> c)) return false;
    return true;
}

TEST_F(CliTest, SimulateGivesTheMapOfPartImageAtTheStartUpCapacity) {
    // The blank typed into the blank dialog, then "Расчет детали" on the whole blank with the
    // offered step; the batch tool is given the same blank and no step.
    copy("MILL.CNC", "PART.CNC");
    E2E_RUN d = E2E_TORVELINA(dir, "81-10{Enter}2-5{Enter}3-20{Enter}470{Enter}540{Enter}60{Enter}{Esc}5]{Enter}{Esc}0",
                              "--dump-hmap dump.txt PART.CNC");
    ASSERT_EQ(d.status, 0) << d.err;
    int nx = 0, ny = 0;
    std::vector<int> dump;
    ASSERT_TRUE(read_dump(dir + "/dump.txt", nx, ny, dump)) << E2E_READ(dir + "/dump.txt").substr(0, 200);
    if (nx == 0) GTEST_SKIP() << "the program's main menu does not build the part image yet";
    E2E_RUN r = CLI_RUN(dir, "simulate PART.CNC --blank -10,-5,-20,70,40,0 --heights h.pgm");
    ASSERT_EQ(r.status, 0) << r.err;
    int w, h;
    std::vector<int> px;
    ASSERT_TRUE(read_pgm(dir + "/h.pgm", w, h, px));
    ASSERT_EQ(w, nx);
    ASSERT_EQ(h, ny);
    int wrong = 0;
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) {
            int want = std::max(0, dump[static_cast<size_t>(i - 1) * ny + (j - 1)]);
            wrong += px[static_cast<size_t>(ny - j) * w + (i - 1)] != want;
        }
    EXPECT_EQ(wrong, 0);
}

// ---- check

TEST_F(CliTest, CheckFindsPlantedFaults) {
    // PLANT.CNC: frame 4 a rapid at Z -1 through the stock, frame 6 a cut to Z -60 under a
    // bottom of -50, frame 8 a rapid at Z 5 across clamp 1 (X 75 .. 85, up to Z 10), frames 9
    // and 10 with tool 3, which the table does not hold. The retracts (5, 7) are harmless.
    copy("PLANT.CNC");
    copy("CNC.NFR");
    E2E_RUN r = CLI_RUN(dir, "check PLANT.CNC --nfr CNC.NFR");
    ASSERT_EQ(r.status, 1) << r.err;
    const char *lines[] = {"frame 4: rapid move removes material", "frame 6: cut below the blank's bottom Z-50.000",
                           "frame 8: cutter enters clamp 1 at X70.0", "frames 9-10: tool 3 is not defined"};
    for (const char *l : lines)
        EXPECT_NE(("\n" + r.out).find(std::string("\n") + l), std::string::npos) << l << "\n" << r.out;
    EXPECT_EQ(r.out.find("frame 5:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("frame 7:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("4 findings"), std::string::npos) << r.out;
}

TEST_F(CliTest, CheckCuttersFromATolFileAndJson) {
    copy("PLANT.CNC");
    copy("CNC.NFR");
    copy("TOOLS.TOL");
    E2E_RUN r = CLI_RUN(dir, "check PLANT.CNC --nfr CNC.NFR --cutters TOOLS.TOL --json");
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("\"counts\":{\"rapid_cut\":1,\"below_bottom\":1,\"clamp\":1,\"no_tool\":0}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"kind\":\"clamp\",\"frame\":8,"), std::string::npos) << r.out;
}

TEST_F(CliTest, CheckSeesTheRimOfAWideCutterOnASmallBlank) {
    // A rapid at Z -1 passes 3 from the edge Y = 10 of a 10 x 10 blank with cutter 1 (ball, D 20):
    // at the edge its surface is 10 - sqrt(100 - 9) = 0.46 above the tip, so below the top. The
    // grid of a million cells over so small a blank would be finer than the cutter's 100 cells.
    E2E_WRITE(dir + "/RIM.CNC", "G0 X-20 Y13 Z-1\nG0 X30 Y13 Z-1\n");
    E2E_RUN r = CLI_RUN(dir, "check RIM.CNC --blank 0,0,-5,10,10,0");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("frame 2: rapid move removes material", 0), 0u) << r.out;
}

TEST_F(CliTest, CheckOfACleanProgramFindsNothing) {
    copy("MILL.CNC");
    E2E_RUN r = CLI_RUN(dir, "check MILL.CNC");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "no findings\n");
}

}  // namespace
