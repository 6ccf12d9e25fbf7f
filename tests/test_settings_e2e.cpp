// The real program with damaged settings and cutter-list files, impossible cutters, and an
// exit where CNC.NFR cannot be written: files compared byte for byte, texts through the trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/cp866.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

const std::string HEADING = CP866_FROM_UTF8(" Инстр. Диаметр Радиус Угол Высота Подача Врезание Название");
const std::string BLANK = " 0.000  0.000 -30.000 120.000 80.000  0.000" +
                          CP866_FROM_UTF8(" Заготовка X1,Y1,Z1,X2,Y2,Z2") + "\r\n" + "  0" +
                          CP866_FROM_UTF8("  Прижимы: X1,Y1,X2,Y2,B,H") + "\r\n";
const std::string BALL = "    1     20.00  10.00   0.00    0.0    100      0 BALL\r\n";
const std::string SIX = "    4      6.00   0.50  10.00   25.0    300     50 SIX\r\n";

// A sound settings file in the columns the program writes, so that a run that takes it and
// changes nothing writes it back byte for byte.
std::string sound_nfr() { return "2\r\n" + HEADING + "\r\n" + BALL + SIX + BLANK; }

std::string cli_bin() { return E2E_CLI_BIN(); }

struct SettingsE2E : ::testing::Test {
    TEST_TMPDIR tmp{"settings-e2e"};
    std::string dir = tmp.path.string();
    std::string trace() { return E2E_READ(dir + "/trace.txt"); }
    // A text shown whole on a line of the screen.
    bool shown(const std::string &utf8) { return trace().find("\t" + utf8 + "\n") != std::string::npos; }
    // The program run through a command prefix (another user, limits); stdout and stderr kept.
    E2E_RUN run(const std::string &keys, const std::string &args, const std::string &prefix = "") {
        E2E_WRITE(dir + "/keys.txt", keys);
        std::string cmd = "cd '" + dir + "' && " + prefix + " '" TORVELINA_BIN "' --headless --keys-file keys.txt " +
                          args + " >stdout.txt 2>stderr.txt </dev/null";
        int rc = std::system(cmd.c_str());
        E2E_RUN r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = E2E_READ(dir + "/stdout.txt");
        r.err = E2E_READ(dir + "/stderr.txt");
        return r;
    }
    E2E_RUN cli(const std::string &args) {
        std::string cmd = "cd '" + dir + "' && '" + cli_bin() + "' " + args + " >cli-out.txt 2>cli-err.txt </dev/null";
        int rc = std::system(cmd.c_str());
        E2E_RUN r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.err = E2E_READ(dir + "/cli-err.txt");
        return r;
    }
    // What the program writes at exit with its start-up defaults (a run in an empty directory).
    std::string defaults_nfr() {
        TEST_TMPDIR other{"settings-e2e-defaults"};
        std::string d = other.path.string();
        std::system(("cd '" + d + "' && '" TORVELINA_BIN "' --headless --keys '{Esc}0' >/dev/null 2>&1").c_str());
        return E2E_READ(d + "/CNC.NFR");
    }
};

struct DamageCase {
    const char *label;
    std::string text;
    const char *line0;  // message line 0, UTF-8
};

// A damaged CNC.NFR does not stop the program. Its file and line are told, the defaults
// stay, and the exit keeps the hand-edited file as CNC.NFR.BAD (an older one as .BAD1) before
// it writes a new one.
TEST_F(SettingsE2E, DamagedSettingsAreToldKeptAsBadAndReplacedAtExit) {
    const std::string defaults = defaults_nfr();
    ASSERT_EQ(defaults.substr(0, 3), "2\r\n");
    const DamageCase cases[] = {
        {"letter O for a zero", "1\r\n" + HEADING + "\r\n    1     2O.00  10.00   0.00    0.0    100      0 X\r\n" + BLANK,
         " Файл CNC.NFR, строка 3: не число \"2O.00\""},
        {"cut short in the blank", "1\r\n" + HEADING + "\r\n" + BALL + " 0.000  0.000", " Файл CNC.NFR, строка 4: неожиданный конец файла"},
        {"empty file", "", " Файл CNC.NFR, строка 1: неожиданный конец файла"},
        {"negative count", "-2\r\n" + HEADING + "\r\n" + BLANK, " Файл CNC.NFR, строка 1: число фрез -2: нужно не меньше 0"},
    };
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir + "/trace.txt");
        fs::remove(dir + "/CNC.NFR.BAD1");
        E2E_WRITE(dir + "/CNC.NFR", c.text);
        E2E_WRITE(dir + "/CNC.NFR.BAD", "an older damaged file");
        // A key for the message, Escape at the format menu, the cutter list through the main menu.
        E2E_RUN r = run("x{Esc}x1{Esc}{Esc}0", "--trace-text trace.txt");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(shown(c.line0)) << trace();
        EXPECT_TRUE(shown(" Настройки не взяты; при выходе файл станет CNC.NFR.BAD"));
        EXPECT_TRUE(shown(" 1 :1Фреза@20.0 R10.00 F100")) << "the defaults stay";
        EXPECT_EQ(E2E_READ(dir + "/CNC.NFR.BAD"), c.text);
        EXPECT_EQ(E2E_READ(dir + "/CNC.NFR.BAD1"), "an older damaged file");
        EXPECT_EQ(E2E_READ(dir + "/CNC.NFR"), defaults);
        EXPECT_FALSE(fs::exists(dir + "/KDR.TMP"));
    }
}

TEST_F(SettingsE2E, AbnormalEndLeavesTheDamagedFileAsItWas) {
    const std::string bad = "1\r\n" + HEADING + "\r\n    1     2O.00  10.00\r\n";
    E2E_WRITE(dir + "/CNC.NFR", bad);
    E2E_RUN r = run("x", "");  // the script runs dry at the format menu
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(E2E_READ(dir + "/CNC.NFR"), bad);
    EXPECT_FALSE(fs::exists(dir + "/CNC.NFR.BAD"));
}

// An impossible cutter in a sound settings file is told and left out, the rest is taken;
// the file is kept as CNC.NFR.BAD, since the exit writes the table without that cutter.
TEST_F(SettingsE2E, ImpossibleCutterInTheSettingsIsLeftOutAndTheRestTaken) {
    const std::string text = "2\r\n" + HEADING + "\r\n" + "    1     10.00  10.00   0.00    0.0    100      0 D10\r\n" + SIX + BLANK;
    E2E_WRITE(dir + "/CNC.NFR", text);
    E2E_RUN r = run("x{Esc}x1{Esc}{Esc}0", "--trace-text trace.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shown(" Файл CNC.NFR, строка 3: фреза 1 не взята")) << trace();
    EXPECT_TRUE(shown(" Радиус 10.00 недопустим: нужен от 0 до 5.00 (половины диаметра)"));
    EXPECT_TRUE(shown(" При выходе прежний файл станет CNC.NFR.BAD"));
    EXPECT_TRUE(shown(" 1 :1Фреза не задана"));
    EXPECT_TRUE(shown(" 4 :4SIX@ 6.0 R0.50 F300"));
    EXPECT_EQ(E2E_READ(dir + "/CNC.NFR.BAD"), text);
    EXPECT_EQ(E2E_READ(dir + "/CNC.NFR"), "1\r\n" + HEADING + "\r\n" + SIX + BLANK);
}

struct TolCase {
    const char *label;
    std::string tol;
    const char *line0, *line1;  // message lines 0 and 1 (UTF-8)
    std::string nfr_after;      // CNC.NFR written at exit
};

// A .TOL file is read into a scratch table; a damaged one leaves the table as it was,
// one with an impossible cutter gives the rest.
TEST_F(SettingsE2E, TolFileIsTakenOnlyWholeAndImpossibleCuttersAreLeftOut) {
    const std::string nine = "    9      9.00   0.00   0.00    0.0    100      0 NINE\r\n";
    const TolCase cases[] = {
        {"no number", "Mould\r\n2\r\n" + HEADING + "\r\n" + nine + "    7      7,00   0.00   0.00    0.0    100      0 X\r\n",
         " Файл SET.TOL, строка 5: не число \"7,00\"", " Фрезы из файла не взяты, остались прежние", sound_nfr()},
        {"cut short", "Mould\r\n3\r\n" + HEADING + "\r\n" + nine, " Файл SET.TOL, строка 5: неожиданный конец файла",
         " Фрезы из файла не взяты, остались прежние", sound_nfr()},
        {"radius 100", "Mould\r\n2\r\n" + HEADING + "\r\n" + "    2     20.00 100.00   0.00    0.0    100      0 R100\r\n" + nine,
         " Файл SET.TOL, строка 4: фреза 2 не взята", " Радиус 100.00 недопустим: нужен от 0 до 10.00 (половины диаметра)",
         "1\r\n" + HEADING + "\r\n" + nine + BLANK},
    };
    for (const TolCase &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir + "/trace.txt");
        E2E_WRITE(dir + "/CNC.NFR", sound_nfr());
        E2E_WRITE(dir + "/SET.TOL", c.tol);
        // Main menu through the prompt, the cutter list, "Ввод фрез из файла", the only file.
        E2E_RUN r = run("{Esc}x" "1" "8{Enter}" "x" "{Esc}{Esc}0", "--trace-text trace.txt");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(shown(c.line0)) << trace();
        EXPECT_TRUE(shown(c.line1));
        EXPECT_EQ(E2E_READ(dir + "/SET.TOL"), c.tol);
        EXPECT_EQ(E2E_READ(dir + "/CNC.NFR"), c.nfr_after);
        EXPECT_FALSE(fs::exists(dir + "/CNC.NFR.BAD"));
    }
}

// The cutter editor judges the cutter whole when it is left. Changing only the diameter of
// the default ball cutter to 10 is refused naming the radius, and the editor stays on the cutter.
TEST_F(SettingsE2E, EditorRefusesAnImpossibleCutterAndStaysOnIt) {
    E2E_WRITE(dir + "/CNC.NFR", sound_nfr());
    E2E_RUN r = run("{Esc}x" "1" "1" "1" "10{Enter}" "{Esc}" "x" "2" "5{Enter}" "{Esc}" "{Esc}{Esc}0", "--trace-text trace.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shown(" Фреза 1: Радиус 10.00 недопустим: нужен от 0 до 5.00 (половины диаметра)")) << trace();
    EXPECT_TRUE(shown(" Любая клавиша - исправить, 8 - удалить фрезу"));
    EXPECT_EQ(E2E_READ(dir + "/CNC.NFR"),
              "2\r\n" + HEADING + "\r\n" + "    1     10.00   5.00   0.00    0.0    100      0 BALL\r\n" + SIX + BLANK);
}

struct ExitCase {
    const char *label;
    std::string prefix;  // the command's prefix, or empty for a case arranged on the disk
    const char *reason;  // UTF-8
    bool read_at_start;  // CNC.NFR read at start-up (a directory in its place is not)
};

// An exit where CNC.NFR cannot be written tells it on standard error, keeps the old file,
// ends normally (status 0) and removes KDR.TMP.
TEST_F(SettingsE2E, ExitThatCannotWriteTheSettingsIsToldAndEndsNormally) {
    // Tests run as root, whom permissions do not stop: the read-only directory is tried as the
    // user nobody. A file-size limit stands for a full disk: the write itself fails.
    bool root = ::geteuid() == 0;
    bool setpriv = fs::exists("/usr/bin/setpriv") || fs::exists("/bin/setpriv");
    std::string many;  // 40 cutters: more than the 1 KiB the limit lets through
    for (int i = 1; i <= 40; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%5d %9.2f %6.2f %6.2f %6.1f %6d %6d T%d\r\n", i, 2.0 + i, 1.0, 0.0, 0.0, 100, 0, i);
        many += line;
    }
    const std::string big = "40\r\n" + HEADING + "\r\n" + many + BLANK;
    ExitCase cases[] = {
        {"a directory in the file's place", "", "на месте файла каталог", false},
        {"a full disk", "bash -c 'trap \"\" XFSZ; ulimit -f 1; exec \"$0\" \"$@\"'", "файл больше допустимого размера", true},
        {"a read-only directory",
         std::string(root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") + "env TMPDIR=\"$PWD/tmp\"",
         "нет прав на запись", true},
    };
    for (const ExitCase &c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto &e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        fs::create_directories(dir + "/tmp");
        fs::permissions(dir + "/tmp", fs::perms::all);
        std::string before;
        if (c.read_at_start) {
            before = big;
            E2E_WRITE(dir + "/CNC.NFR", before);
        } else {
            fs::create_directories(dir + "/CNC.NFR/inside");
        }
        if (std::string(c.label) == "a read-only directory") {
            // The last case: skipping it skips nothing else.
            if (root && !setpriv) GTEST_SKIP() << "no setpriv to run as another user, whom permissions stop";
            // Files the run opens for writing exist before the directory is closed to writing.
            for (const char *f : {"keys.txt", "stdout.txt", "stderr.txt"}) E2E_WRITE(dir + "/" + f, "");
            if (!root) fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        }
        // The program writes its files only at exit: the key script and its outputs go beside.
        E2E_RUN r = run(c.read_at_start ? "{Esc}0" : "x{Esc}0", "", c.prefix);
        if (!root) fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "настройки не сохранены: " + (fs::canonical(dir) / "CNC.NFR").string() + ": " + c.reason + "\n");
        if (c.read_at_start) EXPECT_EQ(E2E_READ(dir + "/CNC.NFR"), before);
        else EXPECT_TRUE(fs::is_directory(dir + "/CNC.NFR/inside"));
        EXPECT_FALSE(fs::exists(dir + "/CNC.NFR.new"));
        EXPECT_FALSE(fs::exists(dir + "/KDR.TMP"));
        EXPECT_TRUE(fs::is_empty(dir + "/tmp"));
    }
}

// The batch tool: a damaged settings or cutter-list file is an error naming its line; an
// impossible cutter is a warning and the rest is used.
TEST_F(SettingsE2E, BatchToolTellsDamagedAndImpossibleSettings) {
    ASSERT_TRUE(fs::exists(cli_bin()));
    E2E_WRITE(dir + "/PART.N33", "N10 G1 X1000 Y1000 F520\r\n");
    E2E_WRITE(dir + "/BAD.NFR", "1\r\n" + HEADING + "\r\n    1     2O.00  10.00   0.00    0.0    100      0 X\r\n" + BLANK);
    E2E_RUN r = cli("check --nfr BAD.NFR PART.N33");
    EXPECT_EQ(r.status, 106);
    EXPECT_EQ(r.err, "torvelina-cli: error: Файл BAD.NFR, строка 3: не число \"2O.00\"\n");
    E2E_WRITE(dir + "/BAD.TOL", "t\r\n2\r\n" + HEADING + "\r\n" + BALL);
    r = cli("check --cutters BAD.TOL PART.N33");
    EXPECT_EQ(r.status, 106);
    EXPECT_EQ(r.err, "torvelina-cli: error: Файл BAD.TOL, строка 5: неожиданный конец файла\n");
    E2E_WRITE(dir + "/ODD.NFR", "2\r\n" + HEADING + "\r\n" + "    1     10.00  10.00   0.00    0.0    100      0 D10\r\n" + SIX + BLANK);
    r = cli("check --nfr ODD.NFR PART.N33");
    EXPECT_LE(r.status, 1);  // 1: the frames' cutter 1 is not defined, a finding
    EXPECT_NE(r.err.find("torvelina-cli: warning: Файл ODD.NFR, строка 3: фреза 1 не взята: Радиус 10.00 недопустим: "
                         "нужен от 0 до 5.00 (половины диаметра)\n"),
              std::string::npos)
        << r.err;
}

}  // namespace
