// Tests of parameters, [ ] expressions and O-word control flow in RS274/NGC programs: a table
// per construct, each compared with LinuxCNC's rs274 where it is installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/kdr.h"
#include "formats/ngc.h"
#include "formats/ngcexpr.h"
#include "formats/ngcflow.h"
#include "formats/rdwarn.h"
#include "tests/tmpdir.h"

namespace {

// The end point of one move. Kind, feed and tool are left out, so the tests compare where moves
// end and in what order, not how they get there.
struct PT {
    double x, y, z;
};

// Messages caught since the last load, in order. RD_WARN is a plain function pointer, so capture
// cannot carry state of its own and the list has to live at namespace level. The text is turned
// from CP866 to UTF-8 to compare equal to the literals in this source.
std::vector<std::string> told;
void capture(const std::string &text) { told.push_back(CP866_TO_UTF8(text)); }

// Replaces an existing file of that name, which lets PART.NGC be written again for each program.
// Binary mode keeps the line ends as given, and the stream closes on return, so a reader opened
// afterwards sees the whole text.
void write(const std::string &name, const std::string &text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

// Both tools are needed because rs274_moves runs rs274 under flock. A shell status of 0 means both
// were found.
bool have_rs274() { return std::system("command -v rs274 >/dev/null 2>&1 && command -v flock >/dev/null 2>&1") == 0; }

// The end points of rs274's straight moves (G21 programs: millimetres), and whether it stopped
// at an error.
std::vector<PT> rs274_moves(const std::string &file, bool &error) {
    std::vector<PT> out;
    error = false;
    // rs274 runs one at a time: two at once (parallel tests) can disturb each other.
    std::string cmd = "flock /tmp/torvelina-rs274.lock rs274 -g '" + file + "' </dev/null 2>&1";
    // The shell command gives rs274 an empty standard input, so it cannot wait for a key, and
    // joins its error output to the same pipe, so that moves and complaints are read in one loop.
    FILE *p = popen(cmd.c_str(), "r");
    // Without a pipe the result is no moves and no error, which a caller expecting either will see
    // as a mismatch.
    if (!p) return out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        size_t at = l.find("STRAIGHT_");
        if (at != std::string::npos) {
            PT q;
            size_t open = l.find('(', at);
            // The bracket is searched for after the call's name, and the first three numbers
            // inside it are taken: "(1.0, 2.0, 3.0, 0.0" gives x=1, y=2, z=3. Further axes are
            // ignored, and a line that does not yield three numbers adds no move.
            if (open != std::string::npos && std::sscanf(l.c_str() + open + 1, "%lf,%lf,%lf", &q.x, &q.y, &q.z) == 3)
                out.push_back(q);
        } else if (l.find("N..") == std::string::npos && l.find("executing") == std::string::npos &&
                   l.find_first_not_of(" \r\n") != std::string::npos) {
            // Reached by a non-blank line that is no straight move, has no "N.." mark and does not
            // speak of executing. The verdict comes from this text, not from the exit status of
            // pclose.
            error = true;  // rs274 prints the error and the line
        }
    }
    pclose(p);
    return out;
}

// Gives each test a fresh record store, its own message hook and a temporary directory. The hook,
// the line bound and the subroutine directories are globals, so TearDown puts them back or empties
// them; otherwise a lowered bound or a listed directory would leak into the next test of the same
// process.
struct NgcExprTest : ::testing::Test {
    TEST_TMPDIR dir{"ngcexpr"};
    void (*saved_warn)(const std::string &) = nullptr;
    int64_t saved_max = 0;

    void SetUp() override {
        KDR_INIT();
        RD_WARN_RESET();
        told.clear();
        saved_warn = RD_WARN;
        RD_WARN = capture;
        saved_max = NGC_FLOW_LINES_MAX;
    }
    void TearDown() override {
        RD_WARN = saved_warn;
        NGC_FLOW_LINES_MAX = saved_max;
        NGC_SUB_DIRS.clear();
        KDR_DONE();
    }
    // Writes the text to a file, reads it through WWODNGC and collects the end points from the KDR
    // records. The file is left in place, because same_as_rs274 and rs274_moves run rs274 on it
    // afterwards.
    std::vector<PT> load(const std::string &text, const std::string &name = "PART.NGC") {
        write(name, text);
        // Count and messages are cleared here as well as in SetUp, since many tests load several
        // programs: what is checked after a load must belong to that load alone.
        KDR_COUNT = 0;
        RD_WARN_RESET();
        told.clear();
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_READ(f, name));
        WWODNGC(f);
        TXT_CLOSE(f);
        std::vector<PT> out;
        // Records are read from number 1 up to and including KDR_COUNT. Coordinates come back as
        // float, which is why the checks use tolerances.
        for (int32_t n = 1; n <= KDR_COUNT; ++n) {
            float x, y, z, feed;
            int kind, tool;
            KDR_GET(n, x, y, z, feed, kind, tool);
            out.push_back({x, y, z});
        }
        return out;
    }
    // Our moves against rs274's on the same program, when rs274 is there.
    void same_as_rs274(const std::vector<PT> &ours, const std::string &name, const std::string &what) {
        // Without rs274 the comparison is skipped silently and the test rests on its own expected
        // values.
        if (!have_rs274()) return;
        bool error;
        std::vector<PT> theirs = rs274_moves(name, error);
        // A different count leaves this helper at once, so the loop below can index both lists by
        // the same i. The calling test still goes on after the return.
        ASSERT_EQ(ours.size(), theirs.size()) << what;
        for (size_t i = 0; i < ours.size(); ++i) {
            // The tolerance leaves room for float records on our side and for decimal text on
            // rs274's.
            EXPECT_NEAR(ours[i].x, theirs[i].x, 2e-4) << what << ", move " << i + 1;
            EXPECT_NEAR(ours[i].y, theirs[i].y, 2e-4) << what << ", move " << i + 1;
            EXPECT_NEAR(ours[i].z, theirs[i].z, 2e-4) << what << ", move " << i + 1;
        }
    }
};

struct VALUE_CASE {
    const char *text;  // stands as the X word of a move
    double want;
};

// Each case as one program of moves: ours from the table, and rs274's the same.
void value_table(NgcExprTest &t, const std::vector<VALUE_CASE> &cases, const std::string &what) {
    // The parameters are set on a line of their own because settings take effect at the line's
    // end. With them [#1*#2+#<a>] is 2*3+4=10, and ##1 reads parameter number #1, that is #2,
    // giving 3.
    std::string program = "G21 G90 F100\n#1=2 #2=3 #<a>=4 #<_g>=5\n";
    for (const VALUE_CASE &c : cases) program += std::string("G1 X") + c.text + "\n";
    program += "M2\n";
    std::vector<PT> got = t.load(program);
    // One move per case is required, even where two neighbours give the same X. A case that could
    // not be evaluated would lose its line and shift all later ones, so the count is checked
    // before any value.
    ASSERT_EQ(got.size(), cases.size()) << what;
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_NEAR(got[i].x, cases[i].want, 1e-4) << cases[i].text;
    EXPECT_TRUE(told.empty()) << (told.empty() ? "" : told[0]);
    t.same_as_rs274(got, "PART.NGC", what);
}

// ---------------------------------------------------------------- expressions

TEST_F(NgcExprTest, OperatorsBindByTheirLevelsLeftToRight) {
    // Several cases separate two possible readings. Powers group from the left: [2**3**2] is
    // 8**2=64, not 2**9=512. The sign binds before the power, so [-2**2] is 4. MOD binds tighter
    // than plus: [1+7 MOD 4] is 1+3=4, not 0. MOD gives no negative result here: -7 MOD 3 is 2 and
    // 7 MOD -3 is 1. EQ accepts a difference of 0.00001, while GT still tells 0.5 from 0.49999.
    value_table(*this,
                {
                    {"[1+2*3]", 7},          {"[[1+2]*3]", 9},        {"[2**3**2]", 64},
                    {"[-2**2]", 4},          {"[2*3**2]", 18},        {"[10-4-3]", 3},
                    {"[24/4/3]", 2},         {"[7 MOD 3]", 1},        {"[-7 MOD 3]", 2},
                    {"[7 MOD -3]", 1},       {"[1+7 MOD 4]", 4},      {"[1 - -2]", 3},
                    {"[1+2 EQ 3]", 1},       {"[1.00001 EQ 1]", 1},   {"[1 NE 1.1]", 1},
                    {"[2 GT 1+1]", 0},       {"[2 GE 1+1]", 1},       {"[1 LT 2]", 1},
                    {"[2 LE 1]", 0},         {"[0.5 GT 0.49999]", 1}, {"[1 LT 2 AND 3 GT 2]", 1},
                    {"[2 AND 0]", 0},        {"[0 OR 3]", 1},         {"[1 XOR 1]", 0},
                    {"[1 XOR 0]", 1},        {"[0 OR 1 AND 0]", 0},   {"[1 EQ 1 EQ 1]", 1},
                    {"[#1*#2+#<a>]", 10},    {"-#1", -2},             {"-[1+1]", -2},
                    {"#[#1-1]", 2},          {"##1", 3},              {"[#<_g>/2]", 2.5},
                    {"[ 1 + 2 ] ", 3},       {"[1mod2]", 1},          {"#<A>", 4},
                },
                "operators");
}

TEST_F(NgcExprTest, FunctionsInDegrees) {
    // ATAN takes two brackets and keeps the quadrant, so -1 over -1 is -135, not 45. FIX goes down
    // and FUP goes up, also below zero: -2.5 gives -3 and -2. ROUND takes -2.5 away from zero to
    // -3. EXISTS of an unset name must give 0 without a message, as value_table demands that none
    // was told.
    value_table(*this,
                {
                    {"[ABS[-2.5]]", 2.5},        {"[ACOS[0.5]]", 60},       {"[ASIN[0.5]]", 30},
                    {"[ATAN[1]/[1]]", 45},       {"[ATAN[-1]/[-1]]", -135}, {"[COS[60]]", 0.5},
                    {"[SIN[30]]", 0.5},          {"[TAN[45]]", 1},          {"[EXP[1]]", 2.718281828},
                    {"[LN[EXP[2]]]", 2},         {"[SQRT[16]]", 4},         {"[FIX[-2.5]]", -3},
                    {"[FIX[2.7]]", 2},           {"[FUP[-2.5]]", -2},       {"[FUP[2.1]]", 3},
                    {"[ROUND[-2.5]]", -3},       {"[ROUND[2.4]]", 2},       {"[EXISTS[#<a>]]", 1},
                    {"[EXISTS[#<nothing>]]", 0}, {"[EXISTS[#<_g>]]", 1},    {"SIN[90]", 1},
                },
                "functions");
}

// Settings of a line take effect at its end: its own reads see the values before it.
TEST_F(NgcExprTest, SettingsTakeEffectWhenTheLineEnds) {
    std::vector<PT> got = load("G21 F100\n#1=5 G1 X#1 Y#2 #2=7\nG1 X#1 Y#2\n#1=1 #1=2 G1 Z#1\nG1 Z#1\nM2\n");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0].x, 0, 1e-6);
    EXPECT_NEAR(got[0].y, 0, 1e-6);
    EXPECT_NEAR(got[1].x, 5, 1e-6);
    EXPECT_NEAR(got[1].y, 7, 1e-6);
    // Z is still 5 because #1 was 5 when this line began; both of its settings wait until the move
    // has been read.
    EXPECT_NEAR(got[2].z, 5, 1e-6);
    EXPECT_NEAR(got[3].z, 2, 1e-6);  // the last setting of the line wins
    same_as_rs274(got, "PART.NGC", "settings");
}

// Values stand wherever a number may: G and M codes, F, T, G10, cycle words.
TEST_F(NgcExprTest, ValuesStandForEveryNumber) {
    std::vector<PT> got = load(
        "G21\n#1=1 #2=10 #3=3\nG[#1] X#2 F[#2*10]\nT[#3] M[6]\nG10 L2 P1 X[#2/2]\nG54 G0 X0\n"
        "G81 X[#2] Y0 R[#3] Z[-#1] F[#2]\nG80\nM2\n");
    // The number of records a cycle makes is left open; the checks below need the first two moves
    // and the last two.
    ASSERT_GE(got.size(), 5u);
    EXPECT_NEAR(got[0].x, 10, 1e-6);
    EXPECT_NEAR(got[1].x, 5, 1e-6);  // G10 moved the origin by X5
    // The last record is taken to be the cycle's retract, so the one before it is the hole's
    // bottom. Its X is 10 plus the 5 set by G10, and its Z is -#1, that is -1.
    PT bottom = got[got.size() - 2];
    EXPECT_NEAR(bottom.x, 15, 1e-6);
    EXPECT_NEAR(bottom.z, -1, 1e-6);
    EXPECT_TRUE(told.empty()) << (told.empty() ? "" : told[0]);
}

// ---------------------------------------------------------------- stored parameters

TEST_F(NgcExprTest, StoredParametersFollowTheMachine) {
    // Each case sets a machine state, reads one parameter and expects its value. G92 X4 at X1
    // stores an offset of 1-4=-3 in #5211, and #5210 is 1 while it is active. After G10 L2 P1 X1,
    // G1 X3 leaves #5420 at 3, the programmed position, while #<_abs_x> adds the origin: 1+2=3.
    // Motion, plane and coordinate system values are the G code times ten: G1 is 10, G59.2 is 592.
    struct CASE {
        const char *before;  // lines before the read
        const char *read;
        double want;
    } cases[] = {
        {"", "#5220", 1},
        {"G55", "#5220", 2},
        {"G59.3", "#5220", 9},
        {"G10 L2 P2 X5 Y6 Z7", "#5242", 6},
        {"G10 L2 P9 Z4", "#5383", 4},
        {"G1 X1 F100\nG92 X4\n#3001=#5211\nG92.1", "#3001", -3},
        {"G1 X1 F100\nG92 X4\n#3001=#5210\nG92.1", "#3001", 1},
        {"G1 X1 F100\nG92 X4\nG92.1", "#5210", 0},
        {"G1 X3 Y4 Z5 F100\nG28.1", "#5162", 4},
        {"G1 X3 Y4 Z5 F100\nG30.1", "#5183", 5},
        {"T7 M6", "#5400", 7},
        {"G1 X3 Y4 Z5 F100", "#5421", 4},
        {"G10 L2 P1 X1\nG1 X3 F100", "#5420", 3},
        {"#5221=2\nG54 G1 X1 F100", "#<_abs_x>", 3},
        {"G1 X3 F100", "#<_x>", 3},
        {"G1 Z-2 F100", "#<_z>", -2},
        {"G1 F250", "#<_feed>", 250},
        {"", "#<_metric>", 1},
        {"G20", "#<_imperial>", 1},
        {"G91", "#<_incremental>", 1},
        {"", "#<_absolute>", 1},
        {"G0 X0", "#<_motion_mode>", 0},
        {"G1 X0 F1", "#<_motion_mode>", 10},
        {"G18", "#<_plane>", 180},
        {"G57", "#<_coord_system>", 570},
        {"G59.2", "#<_coord_system>", 592},
        {"T4 M6\nT5", "#<_current_tool>", 4},
        {"T4 M6\nT5", "#<_selected_tool>", 5},
        {"G98", "#<_retract_old_z>", 1},
        {"", "#<_call_level>", 0},
        {"#4000=12.5", "#4000", 12.5},
        {"", "#5602", 0},
    };
    for (const CASE &c : cases) {
        // The read stands in a line of its own after the lines that set the state.
        std::string program = std::string("G21\n") + c.before + "\n#3000=" + c.read + "\nG92.1 G10 L2 P1 X0 Y0 Z0\nG54 G90 G0 X#3000 Y0 Z0\nM2\n";
        // The value is kept in #3000 first; only then are the G92 offset and the G54 origin
        // cleared and G90 restored. Without that order the reset would change the value being
        // read, and without the reset the final X would carry the case's own offsets.
        std::vector<PT> got = load(program);
        ASSERT_FALSE(got.empty()) << c.read;
        // In the G20 case inches are still in force at the final move, so a read value of 1
        // arrives as 25.4 mm and is scaled back.
        EXPECT_NEAR(got.back().x * (std::string(c.before).find("G20") != std::string::npos ? 1 / 25.4 : 1), c.want, 1e-4)
            << c.before << " / " << c.read;
        EXPECT_TRUE(told.empty()) << c.read << ": " << (told.empty() ? "" : told[0]);
    }
}

// ---------------------------------------------------------------- control flow

struct FLOW_CASE {
    const char *what;
    const char *program;  // after "G21 F100"
    // Expected X of every move in order; its length is also the expected number of moves.
    std::vector<double> xs;
};

TEST_F(NgcExprTest, EveryControlFlowForm) {
    // In "do continue" the jump goes to the closing while test, so 1 and 2 make no move and 3, 4,
    // 5 remain. In "call before sub" M2 ends the main part ahead of the definition, giving 7 then
    // 1. "Locals restored" gives 0 and 9: inside the call #2 is a fresh 0 rather than the caller's
    // 8, and on return #1 is 9 again despite the 55. In "nested calls" the inner call makes
    // 100+5=105 and the outer #1 is still 5. M2 inside a call ends the whole program.
    const FLOW_CASE cases[] = {
        {"if true", "o1 if [1]\nG1 X1\no1 endif\nG1 X2\n", {1, 2}},
        {"if false", "o1 if [0]\nG1 X1\no1 endif\nG1 X2\n", {2}},
        {"elseif", "#1=2\no1 if [#1 EQ 1]\nG1 X1\no1 elseif [#1 EQ 2]\nG1 X2\no1 elseif [1]\nG1 X3\no1 else\nG1 X4\no1 endif\n",
         {2}},
        {"else", "o1 if [0]\nG1 X1\no1 elseif [0]\nG1 X2\no1 else\nG1 X3\no1 endif\n", {3}},
        {"nested if", "o1 if [1]\no2 if [0]\nG1 X1\no2 else\nG1 X2\no2 endif\no1 endif\n", {2}},
        {"while", "#1=0\no1 while [#1 LT 3]\n#1=[#1+1]\nG1 X#1\no1 endwhile\n", {1, 2, 3}},
        {"while never", "o1 while [0]\nG1 X1\no1 endwhile\nG1 X9\n", {9}},
        {"do", "#1=0\no1 do\n#1=[#1+1]\nG1 X#1\no1 while [#1 LT 3]\n", {1, 2, 3}},
        {"do once", "o1 do\nG1 X5\no1 while [0]\n", {5}},
        {"repeat", "o1 repeat [3]\nG1 X1\nG1 X2\no1 endrepeat\n", {1, 2, 1, 2, 1, 2}},
        {"repeat zero", "o1 repeat [0]\nG1 X1\no1 endrepeat\nG1 X3\n", {3}},
        {"break", "#1=0\no1 while [1]\n#1=[#1+1]\no2 if [#1 GT 2]\no1 break\no2 endif\nG1 X#1\no1 endwhile\nG1 X9\n",
         {1, 2, 9}},
        {"continue", "#1=0\no1 while [#1 LT 4]\n#1=[#1+1]\no2 if [#1 EQ 2]\no1 continue\no2 endif\nG1 X#1\no1 endwhile\n",
         {1, 3, 4}},
        {"do continue", "#1=0\no1 do\n#1=[#1+1]\no2 if [#1 LT 3]\no1 continue\no2 endif\nG1 X#1\no1 while [#1 LT 5]\n",
         {3, 4, 5}},
        {"call", "o<s> sub\nG1 X#1\nG1 X#2\no<s> endsub\no<s> call [3] [4]\n", {3, 4}},
        {"call before sub", "o<s> call [7]\nG1 X1\nM2\no<s> sub\nG1 X#1\no<s> endsub\n", {7, 1}},
        {"numbered sub", "o100 sub\nG1 X[#1*2]\no100 endsub\no100 call [2]\n", {4}},
        {"locals restored", "#1=9 #2=8\no<s> sub\nG1 X#2\n#1=55\no<s> endsub\no<s> call [1]\nG1 X#1\n", {0, 9}},
        {"return value", "o<s> sub\no1 if [#1 GT 0]\no<s> return [#1*10]\no1 endif\no<s> endsub\no<s> call [2]\nG1 X#<_value>\n",
         {20}},
        {"return of another label", "o<s> sub\no1 if [1]\no1 return [8]\no1 endif\nG1 X1\no<s> endsub\no<s> call\nG1 X#<_value>\n",
         {8}},
        {"endsub value", "o<s> sub\no<s> endsub [6]\no<s> call\nG1 X#<_value> Y#<_value_returned>\n", {6}},
        {"nested calls", "o<a> sub\nG1 X[#1+100]\no<a> endsub\no<b> sub\no<a> call [#1]\nG1 X#1\no<b> endsub\no<b> call [5]\n",
         {105, 5}},
        {"recursion", "o<r> sub\nG1 X#1\no1 if [#1 LT 4]\no<r> call [#1+1]\no1 endif\no<r> endsub\no<r> call [1]\n",
         {1, 2, 3, 4}},
        {"local names", "#<v>=1\no<s> sub\n#<v>=2\nG1 X#<v>\no<s> endsub\no<s> call\nG1 X#<v>\n", {2, 1}},
        {"global names", "o<s> sub\n#<_gv>=3\no<s> endsub\no<s> call\nG1 X#<_gv>\n", {3}},
        {"thirty arguments",
         "o<s> sub\nG1 X#30\no<s> endsub\no<s> call [1][2][3][4][5][6][7][8][9][10][11][12][13][14][15][16][17][18][19][20]"
         "[21][22][23][24][25][26][27][28][29][30]\n",
         {30}},
        {"labels as numbers", "o0100 if [1]\nG1 X1\no100 endif\n", {1}},
        {"block number before O", "N10 o1 if [0]\nG1 X1\nN20 o1 endif\nG1 X2\n", {2}},
        {"M2 in a call", "o<s> sub\nG1 X1\nM2\no<s> endsub\no<s> call\nG1 X2\n", {1}},
    };
    for (const FLOW_CASE &c : cases) {
        std::vector<PT> got = load(std::string("G21 F100\n") + c.program);
        ASSERT_EQ(got.size(), c.xs.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i].x, c.xs[i], 1e-5) << c.what << ", move " << i + 1;
        // A correct program must also stay silent; right moves with a message count as a failure.
        EXPECT_TRUE(told.empty()) << c.what << ": " << (told.empty() ? "" : told[0]);
        same_as_rs274(got, "PART.NGC", c.what);
    }
}

// ---------------------------------------------------------------- errors

// Each bad program is told with its file and line; the moves before it stay; a line whose
// value cannot be evaluated is left out, a broken structure ends the reading.
TEST_F(NgcExprTest, ErrorsAreToldWithFileAndLine) {
    struct CASE {
        const char *program;  // G1 X1 comes first, at line 1
        const char *message;
        size_t moves;
    } cases[] = {
        {"G1 X[1/0]\n", "Деление на ноль (файл PART.NGC, строка 2)", 1},
        {"G1 X[1 MOD 0]\n", "Деление на ноль (файл PART.NGC, строка 2)", 1},
        {"G1 X#<nothing>\n", "Параметр не определен: #<NOTHING> (файл PART.NGC, строка 2)", 1},
        {"G1 X#6000\n", "Номер параметра вне 1..5602 (файл PART.NGC, строка 2)", 1},
        {"G1 X[SQRT[-1]]\n", "Корень из отрицательного числа (файл PART.NGC, строка 2)", 1},
        {"G1 X[LN[0]]\n", "Логарифм числа не больше нуля (файл PART.NGC, строка 2)", 1},
        {"G1 X[ACOS[2]]\n", "Аргумент ACOS вне -1..1 (файл PART.NGC, строка 2)", 1},
        {"G1 X[[-8]**0.5]\n", "Отрицательное число в дробной степени (файл PART.NGC, строка 2)", 1},
        {"G1 X[1+]\n", "Ошибка в выражении (файл PART.NGC, строка 2)", 1},
        {"G1 X[1+2\n", "Ошибка в выражении (файл PART.NGC, строка 2)", 1},
        {"#<_x>=2\n", "Параметр только для чтения: #<_X> (файл PART.NGC, строка 2)", 1},
        {"G1 X2\no<zz> call\nG1 X3\n", "Подпрограмма не найдена: O<ZZ> (файл PART.NGC, строка 3)", 2},
        {"o1 if [1]\nG1 X2\n", "Не закрыт блок if O1 (файл PART.NGC, строка 2)", 2},
        {"o1 if [0]\nG1 X2\n", "Не закрыт if: O1 (файл PART.NGC, строка 2)", 1},
        {"o1 while [1]\nG1 X2\n", "Не закрыт блок while O1 (файл PART.NGC, строка 2)", 2},
        {"o1 endif\n", "O-слово не на своем месте (файл PART.NGC, строка 2)", 1},
        {"o1 break\n", "O-слово не на своем месте (файл PART.NGC, строка 2)", 1},
        {"o1 repeat [5]\nG1 X2\no1 break\no1 endrepeat\n", "O-слово не на своем месте (файл PART.NGC, строка 4)", 2},
        {"o<s> endsub\n", "O-слово не на своем месте (файл PART.NGC, строка 2)", 1},
        {"o<s> sub\nG1 X2\n", "Нет конца подпрограммы (endsub): O<S> (файл PART.NGC, строка 2)", 1},
        {"o1 frobnicate\n", "Ошибка в O-слове (файл PART.NGC, строка 2)", 1},
        {"o<r> sub\nG1 X2\no<r> call\no<r> endsub\no<r> call\n",
         "Слишком много вложенных вызовов подпрограмм (файл PART.NGC, строка 4)", 10},
        {"o<s> sub\no<s> endsub\no<s> call [1][2][3][4][5][6][7][8][9][10][11][12][13][14][15][16][17][18][19][20]"
         "[21][22][23][24][25][26][27][28][29][30][31]\n",
         "Больше 30 аргументов в вызове (файл PART.NGC, строка 4)", 1},
    };
    for (const CASE &c : cases) {
        std::vector<PT> got = load(std::string("G21 G1 X1 F100\n") + c.program);
        EXPECT_EQ(got.size(), c.moves) << c.program;
        ASSERT_FALSE(told.empty()) << c.program;
        // Only the first message is compared; others may follow it.
        EXPECT_EQ(told[0], c.message) << c.program;
        if (have_rs274()) {  // rs274 refuses the same program after the same moves
            bool error;
            std::vector<PT> theirs = rs274_moves("PART.NGC", error);
            EXPECT_TRUE(error) << c.program;
            EXPECT_EQ(theirs.size(), c.moves) << c.program;
        }
    }
}

TEST_F(NgcExprTest, ARunawayLoopStopsAtTheBound) {
    // Lowered so that an endless loop ends quickly; TearDown puts the old bound back.
    NGC_FLOW_LINES_MAX = 10000;
    std::vector<PT> got = load("G21 F100\no1 while [1]\n#1=[#1+1]\no1 endwhile\n");
    EXPECT_TRUE(got.empty());
    // The loop makes no moves, so the bound has to count executed lines rather than records. It is
    // told once, with the line of the while.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Выполнено слишком много кадров (бесконечный цикл?): остаток не прочитан (файл PART.NGC, строка 2)");
    got = load("G21 F100\no1 while [1]\nG1 X1\nG1 X2\no1 endwhile\n");
    // Two of the loop's four lines are moves, so the count must lie well below the bound. The
    // limits are wide on purpose: the exact line at which reading stops is not fixed here.
    EXPECT_GT(got.size(), 1000u);  // moves before the bound are kept
    EXPECT_LT(got.size(), 10000u);
    EXPECT_EQ(told.size(), 1u);
}

// ---------------------------------------------------------------- subroutine files

TEST_F(NgcExprTest, SubroutineFilesFromTheProgramsDirectoryThenTheListed) {
    std::filesystem::create_directories("prog");
    std::filesystem::create_directories("lib");
    std::filesystem::create_directories("lib2");
    // This file is wrapped in "%" lines while the others are not; both forms must be accepted.
    write("prog/near.ngc", "%\no<near> sub\nG1 X#1\no<near> endsub\n%\n");
    write("lib/far.ngc", "o<far> sub\nG1 Y#1\no<far> call [#1+1]\no<far> endsub\nM2\n");
    write("lib2/far.ngc", "o<far> sub\nG1 Z99\no<far> endsub\n");  // shadowed by lib
    write("lib/near.ngc", "o<near> sub\nG1 Z99\no<near> endsub\n");  // shadowed by the program's own
    // Found in the second listed directory, as neither prog nor lib has it. It calls itself once:
    // Z1, then Z2, where [#1 LT 2] is false and the recursion ends.
    write("lib2/deep.ngc", "o<deep> sub\nG1 Z[#1]\no1 if [#1 LT 2]\no<deep> call [#1+1]\no1 endif\no<deep> endsub\n");
    NGC_SUB_DIRS = {"lib", "lib2"};
    // The program lies in prog, so prog/near.ngc is taken before lib/near.ngc: the first move goes
    // to X1, and a Z99 would show the wrong order.
    std::vector<PT> got = load("G21 F100\no<near> call [1]\no<deep> call [1]\nG1 X5\n", "prog/main.ngc");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0].x, 1, 1e-6);
    EXPECT_NEAR(got[1].z, 1, 1e-6);
    EXPECT_NEAR(got[2].z, 2, 1e-6);
    EXPECT_NEAR(got[3].x, 5, 1e-6);
    EXPECT_TRUE(told.empty()) << (told.empty() ? "" : told[0]);
    // An error inside a subroutine file is told with that file's name and line.
    write("lib/bad.ngc", "o<bad> sub\nG1 X1\nG1 X[1/0]\no<bad> endsub\n");
    got = load("G21 F100\no<bad> call\nG1 X2\n", "prog/main.ngc");
    // The first move of the subroutine and the G1 X2 after the call both stay: a value that cannot
    // be evaluated costs its own line, not the call or the program.
    ASSERT_EQ(got.size(), 2u);
    ASSERT_FALSE(told.empty());
    // The file is named without its directory, and the line is counted within the subroutine file.
    EXPECT_EQ(told[0], "Деление на ноль (файл bad.ngc, строка 3)");
    // Without the directory the call is refused.
    NGC_SUB_DIRS.clear();
    got = load("G21 F100\nG1 X1\no<far> call [1]\n", "prog/main.ngc");
    // The move before the refused call is kept.
    EXPECT_EQ(got.size(), 1u);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0], "Подпрограмма не найдена: O<FAR> (файл main.ngc, строка 3)");
}

// A program between "%" lines ends at the second.
TEST_F(NgcExprTest, PercentDelimitedProgramEndsAtTheSecond) {
    std::vector<PT> got = load("%\nG21 F100\nG1 X1\n%\nG1 X2\n");
    // G1 X2 stands after the second "%" and must make no move.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].x, 1, 1e-6);
    same_as_rs274(got, "PART.NGC", "percent");
}

// M98 and M99 are another dialect's subroutines: told, not followed.
TEST_F(NgcExprTest, M98AndM99AreTold) {
    std::vector<PT> got = load("G21 F100\nG1 X1\nM98 P100\nG1 X2\nM99\n");
    // Both moves are made, since reading goes on with the line after M98.
    EXPECT_EQ(got.size(), 2u);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], "Не поддерживается: M98 (файл PART.NGC, строка 3)");
    EXPECT_EQ(told[1], "Не поддерживается: M99 (файл PART.NGC, строка 5)");
}

}  // namespace
