// Nothing lost by an output: the dialog creates nothing before it is answered whole, asks before
// it writes over a file (the loaded program and its continuation files above all), writes beside
// the old file and puts the new one in place only when complete; torvelina-cli convert refuses to
// write over its own input. Files are compared byte for byte before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

using DIR_BYTES = E2E_DIR_BYTES;

// Every plain file of dir with its bytes.
DIR_BYTES snapshot(const std::string &dir) { return E2E_SNAPSHOT(dir, false); }

// What a run may leave besides its outputs: its own key script, streams, trace and settings.
const std::set<std::string> RUN_FILES = {"keys.txt", "stdout.txt",  "stderr.txt", "t.txt",  "CNC.NFR",
                                         "KDR.TMP",  "BUF.TMP",     "cli-out.txt", "cli-err.txt"};

// The files of before are all there; those not in changed keep their bytes; nothing else
// appeared but the run's own files and created (no temporary file, no header made early).
void expect_only(const DIR_BYTES &before, const DIR_BYTES &after, const std::set<std::string> &changed,
                 const std::set<std::string> &created) {
    for (const auto &[name, bytes] : before) {
        auto it = after.find(name);
        ASSERT_NE(it, after.end()) << name << " is gone";
        if (changed.count(name))
            EXPECT_NE(it->second, bytes) << name << " was to be replaced";
        else
            EXPECT_EQ(it->second, bytes) << name << " changed";
    }
    for (const auto &[name, bytes] : after)
        if (!before.count(name) && !RUN_FILES.count(name)) {
            EXPECT_TRUE(created.count(name)) << "unexpected file " << name;
        }
    for (const std::string &name : created) EXPECT_TRUE(after.count(name)) << name << " was not created";
}

// WAVE is a program of two files; WAVE.APT an old output of it.
const char *WAVE_CNC = "G1 X10 Y0 F200\r\nG1 X10 Y5\r\nG1 X0 Y5\r\n";
const char *WAVE_A_CNC = "G1 X0 Y10\r\nG0 Z5\r\n";
const char *OLD_APT = "old output\r\n";

struct OutputSafety : ::testing::Test {
    TEST_TMPDIR tmp{"outsafe"};
    std::string dir = tmp.path.string();
    void SetUp() override {
        E2E_WRITE(dir + "/WAVE.CNC", WAVE_CNC);
        E2E_WRITE(dir + "/WAVE-A.CNC", WAVE_A_CNC);
        E2E_WRITE(dir + "/WAVE.APT", OLD_APT);
    }
    std::string trace() { return E2E_READ(dir + "/t.txt"); }
};

struct DIALOG_CASE {
    const char *name, *keys;
    const char *question;  // the question the run must show; empty when none may show
    std::set<std::string> changed, created;
};

const char *Q_WAVE = " Файл WAVE.CNC существует. Заменить? (Y/N)";

const DIALOG_CASE DIALOG_CASES[] = {
    // The reported loss: the offered name is the loaded file, and the settings are left with Esc.
    {"settings_cancelled_over_the_loaded_file", "931{Enter}{Enter}Y{Esc}{Esc}{Esc}0", Q_WAVE, {}, {}},
    {"escape_at_the_question", "931{Enter}{Enter}{Esc}{Esc}{Esc}0", Q_WAVE, {}, {}},
    // N asks the name again; an empty name gives the output up.
    {"n_then_an_empty_name", "931{Enter}{Enter}N{Bksp}{Bksp}{Bksp}{Bksp}{Enter}{Esc}{Esc}0", Q_WAVE, {}, {}},
    {"continuation_file_of_the_loaded_program", "931{Enter}-A{Enter}{Esc}{Esc}{Esc}0",
     " Файл WAVE-A.CNC существует. Заменить? (Y/N)", {}, {}},
    {"type_prompt_cancelled", "93{Esc}{Esc}{Esc}0", "", {}, {}},
    {"hdn_settings_cancelled_on_a_new_name", "932{Enter}OUT{Enter}{Esc}{Esc}{Esc}0", "", {}, {}},
    {"n33_arc_question_cancelled", "92{Enter}{Esc}{Esc}0", "", {}, {}},
    {"apt_question_escaped", "91{Enter}{Esc}{Esc}0", " Файл WAVE.APT существует. Заменить? (Y/N)", {}, {}},
    {"apt_replaced_on_y", "91{Enter}y{Esc}0", " Файл WAVE.APT существует. Заменить? (Y/N)", {"WAVE.APT"}, {}},
    {"cnc_replaces_the_loaded_file_on_y", "931{Enter}{Enter}Y{Enter}{Enter}{Enter}{Esc}{Esc}0", Q_WAVE,
     {"WAVE.CNC"}, {"CNC.BEG", "CNC.END"}},
    {"frn_on_a_new_name", "933{Enter}F{Enter}{Esc}{Esc}0", "", {}, {"WAVEF.FRN", "FRN.BEG", "FRN.END"}},
    {"a_new_name_is_written_without_a_question", "94{Enter}{Esc}0", "", {}, {"WAVE.CLD"}},
};

TEST_F(OutputSafety, DialogWritesOnlyWhatWasConfirmedWhole) {
    for (const DIALOG_CASE &c : DIALOG_CASES) {
        SCOPED_TRACE(c.name);
        for (const auto &e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        SetUp();
        DIR_BYTES before = snapshot(dir);
        E2E_RUN r = E2E_TORVELINA(dir, c.keys, "--trace-text t.txt --date 2003-03-05 WAVE.CNC");
        ASSERT_EQ(r.status, 0) << r.err;
        expect_only(before, snapshot(dir), c.changed, c.created);
        if (*c.question)
            EXPECT_NE(trace().find(c.question), std::string::npos);
        else
            EXPECT_EQ(trace().find("существует. Заменить?"), std::string::npos);
    }
}

TEST_F(OutputSafety, ReplacedFilesAreWholeAndTheLoadedProgramIsWrittenInFull) {
    E2E_RUN r = E2E_TORVELINA(dir, "91{Enter}Y931{Enter}{Enter}Y{Enter}{Enter}{Enter}{Esc}{Esc}0",
                              "--date 2003-03-05 WAVE.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string apt = E2E_READ(dir + "/WAVE.APT");
    EXPECT_EQ(apt.substr(apt.size() - 7), " FINI\r\n") << apt;
    // All five frames of both files, though WAVE.CNC itself was replaced: the store holds them.
    std::string cnc = E2E_READ(dir + "/WAVE.CNC");
    EXPECT_EQ(cnc.rfind("( 5/ 3/2003)\r\n", 0), 0u) << cnc;
    EXPECT_NE(cnc.find("Z5.000"), std::string::npos) << cnc;  // WAVE-A's rapid, the last frame
    EXPECT_EQ(E2E_READ(dir + "/WAVE-A.CNC"), WAVE_A_CNC);
}

// Exit status of a headless run under a file-size limit of kib KiB (a full disk).
int run_limited(const std::string &dir, int kib, const std::string &cmd_tail) {
    std::string cmd = "cd '" + dir + "' && ulimit -f " + std::to_string(kib) + " && " + cmd_tail +
                      " >out.txt 2>err.txt </dev/null";
    int rc = std::system(("bash -c \"" + cmd + "\"").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST_F(OutputSafety, AFailedWriteIsToldAndLeavesTheOldFile) {
    std::string prog;
    for (int i = 0; i < 3000; ++i) prog += "G1 X" + std::to_string(i) + " Y1\n";
    E2E_WRITE(dir + "/BIG.CNC", prog);
    E2E_WRITE(dir + "/BIG.CLD", "old\r\n");
    DIR_BYTES before = snapshot(dir);
    // 64 KiB hold the frame store (48 KiB) but not the CLD file of 3000 points.
    E2E_WRITE(dir + "/keys.txt", "94{Enter}Y {Esc}0");
    int status = run_limited(dir, 64, "'" TORVELINA_BIN "' --headless --keys-file keys.txt --trace-text t.txt BIG.CNC");
    EXPECT_EQ(status, 0) << E2E_READ(dir + "/err.txt");
    expect_only(before, snapshot(dir), {}, {"out.txt", "err.txt"});
    EXPECT_NE(trace().find(" Не удается записать файл BIG.CLD: файл больше допустимого размера"), std::string::npos);
    EXPECT_NE(trace().find(" Файл BIG.CLD не изменен"), std::string::npos);
}

// ---- torvelina-cli convert

struct CONVERT_CASE {
    const char *name, *args;
    int status;
    const char *err;  // in standard error
    std::set<std::string> changed, created;
};

const CONVERT_CASE CONVERT_CASES[] = {
    {"out_is_in", "convert WAVE.CNC WAVE.CNC", 2, "WAVE.CNC is the input file; give --force to write over it", {}, {}},
    {"out_spelt_otherwise", "convert WAVE.CNC ./WAVE.CNC", 2, "./WAVE.CNC is the input file WAVE.CNC;", {}, {}},
    {"out_is_a_continuation", "convert WAVE.CNC WAVE-A.CNC", 2,
     "WAVE-A.CNC is a continuation file of WAVE.CNC; give --force", {}, {}},
    {"continuation_spelt_otherwise", "convert WAVE.CNC ./WAVE-A.CNC", 2,
     "./WAVE-A.CNC is WAVE-A.CNC, a continuation file of WAVE.CNC;", {}, {}},
    {"in_found_regardless_of_case", "convert wave.cnc WAVE.CNC", 2, "is the input file wave.cnc", {}, {}},
    {"out_a_hard_link_to_in", "convert WAVE.CNC HARD.CNC", 2, "is the input file", {}, {}},
    {"out_a_symbolic_link_to_in", "convert WAVE.CNC LINK.CNC", 2, "is the input file", {}, {}},
    {"forced_over_in", "convert WAVE.CNC WAVE.CNC --force --date 2003-03-05", 0, "", {"WAVE.CNC"}, {"CNC.BEG", "CNC.END"}},
    {"forced_over_a_continuation", "convert WAVE.CNC WAVE-A.CNC --force", 0, "", {"WAVE-A.CNC"},
     {"CNC.BEG", "CNC.END"}},
    {"another_file", "convert WAVE.CNC OTHER.APT", 0, "", {}, {"OTHER.APT"}},
    {"over_an_old_output", "convert WAVE.CNC WAVE.APT", 0, "", {"WAVE.APT"}, {}},
};

TEST_F(OutputSafety, ConvertRefusesToWriteOverItsOwnInput) {
    for (const CONVERT_CASE &c : CONVERT_CASES) {
        SCOPED_TRACE(c.name);
        for (const auto &e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        SetUp();
        fs::create_hard_link(dir + "/WAVE.CNC", dir + "/HARD.CNC");
        fs::create_symlink("WAVE.CNC", dir + "/LINK.CNC");
        DIR_BYTES before = snapshot(dir);
        E2E_RUN r = E2E_CLI(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // A replaced file is a new file under the old name: a second name of the old one (HARD.CNC)
        // keeps the old bytes.
        expect_only(before, snapshot(dir), c.changed, c.created);
        EXPECT_TRUE(fs::is_symlink(dir + "/LINK.CNC"));
    }
}

TEST_F(OutputSafety, ConvertKeepsALinkALinkAndTheFilesPermissions) {
    fs::create_directory(dir + "/real");
    E2E_WRITE(dir + "/real/OUT.APT", OLD_APT);
    ::chmod((dir + "/real/OUT.APT").c_str(), 0640);
    fs::create_symlink("real/OUT.APT", dir + "/OUT.APT");
    ASSERT_EQ(E2E_CLI(dir, "convert WAVE.CNC OUT.APT").status, 0);
    EXPECT_TRUE(fs::is_symlink(dir + "/OUT.APT"));
    std::string apt = E2E_READ(dir + "/real/OUT.APT");
    EXPECT_NE(apt.find(" FINI\r\n"), std::string::npos) << apt;
    struct stat st;
    ASSERT_EQ(::stat((dir + "/real/OUT.APT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/real"), fs::directory_iterator()), 1);
}

TEST_F(OutputSafety, ConvertThatCannotFinishLeavesTheOldFile) {
    std::string prog;
    for (int i = 0; i < 3000; ++i) prog += "G1 X" + std::to_string(i) + " Y1\n";
    E2E_WRITE(dir + "/BIG.CNC", prog);
    E2E_WRITE(dir + "/BIG.CLD", "old\r\n");
    DIR_BYTES before = snapshot(dir);
    EXPECT_EQ(run_limited(dir, 64, "'" + E2E_CLI_BIN() + "' convert BIG.CNC BIG.CLD"), 101);
    EXPECT_NE(E2E_READ(dir + "/err.txt").find("cannot write BIG.CLD: File too large"), std::string::npos)
        << E2E_READ(dir + "/err.txt");
    expect_only(before, snapshot(dir), {}, {"out.txt", "err.txt"});
}

}  // namespace
