// End-to-end attacks on the program's files, each run by the real program: header files that are
// FIFOs, directories or others' links; outputs killed while written; outputs onto devices and
// FIFOs; inputs of endless bytes and of no text; staircases without bound. The user's files are
// compared byte for byte before and after.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

const char *WAVE = "G1 X10 Y0 F200\r\nG1 X10 Y5\r\nG1 X0 Y5\r\n";

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Names in dir that hold the temporary-file mark.
std::vector<std::string> temps_in(const std::string &dir) {
    std::vector<std::string> found;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".torvelina-tmp-") != std::string::npos)
            found.push_back(e.path().filename().string());
    return found;
}

struct HardenedIo : ::testing::Test {
    TEST_TMPDIR tmp{"hardio"};
    std::string dir = tmp.path.string();
    void SetUp() override { E2E_WRITE(dir + "/WAVE.CNC", WAVE); }
    std::string trace() { return E2E_READ(dir + "/t.txt"); }
};

// ---- header and trailer files

TEST_F(HardenedIo, DialogSkipsHeadersThatAreNoRegularFileAndCutsAHugeOne) {
    ASSERT_EQ(::mkfifo((dir + "/N33.BEG").c_str(), 0644), 0);
    fs::create_directory(dir + "/N33.END");
    // N33 output: a FIFO header (would hang a plain open) and a directory trailer.
    E2E_RUN r = E2E_TORVELINA(dir, "92{Enter}{Enter}  {Esc}0", "--trace-text t.txt WAVE.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(trace().find(" Файл N33.BEG не скопирован: это устройство или канал, а не файл"), std::string::npos);
    EXPECT_NE(trace().find(" Файл N33.END не скопирован: это каталог"), std::string::npos);
    std::string n33 = E2E_READ(dir + "/WAVE.N33");
    EXPECT_NE(n33.find("X"), std::string::npos) << n33;  // the program itself is written
    EXPECT_TRUE(fs::is_fifo(dir + "/N33.BEG"));
    EXPECT_TRUE(fs::is_directory(dir + "/N33.END"));

    // A header of 3 MB is copied up to 1 MB, and that is told.
    std::string line(99, 'A');
    std::string big;
    while (big.size() < (size_t{3} << 20)) big += line + "\r\n";
    fs::remove(dir + "/N33.BEG");
    fs::remove(dir + "/N33.END");
    E2E_WRITE(dir + "/N33.BEG", big);
    fs::remove(dir + "/WAVE.N33");
    r = E2E_TORVELINA(dir, "92{Enter}{Enter} {Esc}0", "--trace-text t.txt WAVE.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(trace().find(" Файл N33.BEG скопирован не весь: только первый мегабайт"), std::string::npos);
    n33 = E2E_READ(dir + "/WAVE.N33");
    EXPECT_LE(n33.size(), (size_t{1} << 20) + 4096);
    EXPECT_GE(n33.size(), (size_t{1} << 20) - 200);
    EXPECT_EQ(E2E_READ(dir + "/N33.BEG"), big);
}

TEST_F(HardenedIo, ALinkAnotherUserPlantedAtAHeaderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    E2E_WRITE(dir + "/SECRET", "private key\r\n");
    ::chmod((dir + "/SECRET").c_str(), 0600);
    fs::create_symlink("SECRET", dir + "/FRN.BEG");
    ASSERT_EQ(::lchown((dir + "/FRN.BEG").c_str(), 65534, 65534), 0);
    fs::create_symlink("SECRET", dir + "/FRN.END");  // ours: followed
    E2E_RUN r = E2E_CLI(dir, "convert WAVE.CNC OUT.FRN");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("FRN.BEG не скопирован: ссылка другого пользователя"), std::string::npos) << r.err;
    std::string out = E2E_READ(dir + "/OUT.FRN");
    EXPECT_EQ(count_of(out, "private key"), 1u) << out;  // the trailer only
    EXPECT_NE(out.rfind("private key\r\n"), 0u);
    EXPECT_EQ(E2E_READ(dir + "/SECRET"), "private key\r\n");
}

TEST_F(HardenedIo, ConvertWarnsOfSkippedHeadersInItsHeaderDirectory) {
    fs::create_directory(dir + "/h");
    ASSERT_EQ(::mkfifo((dir + "/h/CNC.BEG").c_str(), 0644), 0);
    E2E_WRITE(dir + "/h/CNC.END", "M30\r\n");
    E2E_RUN r = E2E_CLI(dir, "convert --headers h --date 2003-03-05 WAVE.CNC OUT.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: Файл CNC.BEG не скопирован: это устройство или канал"), std::string::npos) << r.err;
    std::string out = E2E_READ(dir + "/OUT.CNC");
    EXPECT_EQ(out.rfind("( 5/ 3/2003)\r\n", 0), 0u) << out;
    EXPECT_EQ(out.substr(out.size() - 5), "M30\r\n");
}

// ---- outputs onto what is no file

TEST_F(HardenedIo, OutputsOntoAFifoOrADeviceAreRefused) {
    ASSERT_EQ(::mkfifo((dir + "/PIPE.CNC").c_str(), 0644), 0);
    E2E_RUN r = E2E_CLI(dir, "convert WAVE.CNC PIPE.CNC");  // a plain open would wait for a reader
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("cannot write PIPE.CNC: it is a device or FIFO, not a file"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir + "/PIPE.CNC"));
    EXPECT_TRUE(temps_in(dir).empty());
    // The dialog tells it and goes on.
    ASSERT_EQ(::mkfifo((dir + "/WAVE.APT").c_str(), 0644), 0);
    r = E2E_TORVELINA(dir, "91{Enter}Y {Esc}0", "--trace-text t.txt WAVE.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(trace().find(" Не удается создать файл WAVE.APT: на месте файла устройство или канал"), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(dir + "/WAVE.APT"));
    if (fs::exists("/dev/full")) {
        r = E2E_CLI(dir, "convert WAVE.CNC /dev/full --to apt");
        EXPECT_EQ(r.status, 5) << r.err;
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

TEST_F(HardenedIo, SimulateToAnUnwritablePlaceStopsBeforeItPrintsAnything) {
    for (const char *opt : {"--png NODIR/P.PNG", "--stl NODIR/P.STL", "--heights NODIR/P.PGM"}) {
        SCOPED_TRACE(opt);
        E2E_RUN r = E2E_CLI(dir, std::string("simulate ") + opt + " WAVE.CNC");
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("cannot write NODIR/"), std::string::npos) << r.err;
    }
}

// ---- inputs that exhaust, inputs that are no text

TEST_F(HardenedIo, EndlessAndUnreadableInputsEndWithAMessageAndStatus2) {
    fs::create_symlink("/dev/zero", dir + "/ZERO.N33");
    fs::create_symlink("/dev/zero", dir + "/ZERO.NFR");
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("G1 X10 Y0 F200\r\nG1 X10 Y5\r\n")) utf16 += std::string(1, c) + '\0';
    E2E_WRITE(dir + "/U16.CNC", utf16);
    std::string nuls;
    for (char c : std::string(WAVE)) nuls += std::string(1, c) + '\0';
    E2E_WRITE(dir + "/NUL.CNC", nuls);
    E2E_WRITE(dir + "/EMPTY.CNC", "(nothing but a comment)\r\n");
    E2E_WRITE(dir + "/OUT.APT", "old\r\n");
    const struct {
        const char *args, *err;
        int status;
    } cases[] = {
        {"info ZERO.N33", "Файл ZERO.N33: не текст", 2},
        {"check U16.CNC", "Файл U16.CNC: текст в кодировке UTF-16", 2},
        {"convert U16.CNC OUT.APT", "Файл U16.CNC: текст в кодировке UTF-16", 2},
        {"convert NUL.CNC OUT.APT", "Файл NUL.CNC: не текст (двоичные нули)", 2},
        {"check EMPTY.CNC", "Файл EMPTY.CNC: нет ни одного кадра", 2},
        {"convert EMPTY.CNC OUT.APT", "Файл EMPTY.CNC: нет ни одного кадра", 2},
        {"check --nfr ZERO.NFR WAVE.CNC", "ZERO.NFR, строка 1: файл не читается", 106},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        E2E_RUN r = E2E_CLI(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(E2E_READ(dir + "/OUT.APT"), "old\r\n");
    }
    // The interactive load tells it on the message line.
    E2E_RUN r = E2E_TORVELINA(dir, " {Esc}0", "--trace-text t.txt U16.CNC");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(trace().find(" Файл U16.CNC: текст в кодировке UTF-16, а не в коде 866"), std::string::npos);
    // A key script of endless bytes is refused before the program starts.
    int rc = std::system(("cd '" + dir + "' && '" TORVELINA_BIN "' --headless --keys-file /dev/zero WAVE.CNC >out.txt 2>err.txt").c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 2);
    EXPECT_NE(E2E_READ(dir + "/err.txt").find("longer than 16 MB"), std::string::npos);
}

TEST_F(HardenedIo, AStaircaseWithoutBoundIsRefusedBeforeAnythingIsWritten) {
    std::string prog;
    for (int i = 0; i < 200; ++i) prog += "G1 X" + std::to_string(i % 2 * 100) + " Z" + std::to_string(-(i % 2) * 50) + " F100\r\n";
    E2E_WRITE(dir + "/STAIR.CNC", prog);
    E2E_WRITE(dir + "/OUT.CNC", "old\r\n");
    E2E_RUN r = E2E_CLI(dir, "convert --interp 1 --step 0.000001 STAIR.CNC OUT.CNC");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("would pass 100 million blocks or 2 GB"), std::string::npos) << r.err;
    EXPECT_EQ(E2E_READ(dir + "/OUT.CNC"), "old\r\n");
    EXPECT_TRUE(temps_in(dir).empty());
    // A staircase of sane steps is written.
    EXPECT_EQ(E2E_CLI(dir, "convert --interp 1 --step 0.5 STAIR.CNC OUT.CNC").status, 0);
    EXPECT_NE(E2E_READ(dir + "/OUT.CNC"), "old\r\n");
}

TEST_F(HardenedIo, ARunTimeErrorIsReportedOnce) {
    std::string prog;
    for (int i = 0; i < 20000; ++i) prog += "G1 X" + std::to_string(i) + " Y1\r\n";
    E2E_WRITE(dir + "/BIG.CNC", prog);
    // The frame store outgrows a file-size limit of 100 KiB; the end flushes it and fails again.
    int rc = std::system(("bash -c \"cd '" + dir + "' && ulimit -f 100 && '" TORVELINA_BIN
                          "' --headless --keys '{Esc}0' BIG.CNC >out.txt 2>err.txt </dev/null\"").c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 101);
    EXPECT_EQ(count_of(E2E_READ(dir + "/err.txt"), "Runtime error"), 1u) << E2E_READ(dir + "/err.txt");
}

// ---- writes that tear: the batch tool killed while it writes over an old output

// Starts args[0] (torvelina-cli when it is not a path) in dir with the rest of args and dir/tmp
// its TMPDIR, waits delay_us, sends sig, and reaps it.
void run_and_kill(const std::string &dir, const std::vector<std::string> &args, int delay_us, int sig) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        ::setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char *> argv;
        bool own = args[0].find('/') != std::string::npos;
        std::string bin = own ? args[0] : E2E_CLI_BIN();
        argv.push_back(bin.data());
        for (size_t k = own ? 1 : 0; k < args.size(); ++k) argv.push_back(const_cast<char *>(args[k].c_str()));
        argv.push_back(nullptr);
        ::execv(bin.c_str(), argv.data());
        ::_exit(121);
    }
    ::usleep(static_cast<useconds_t>(delay_us));
    ::kill(pid, sig);
    int st = 0;
    ::waitpid(pid, &st, 0);
}

int run_micros(const std::string &dir, const std::vector<std::string> &args) {
    auto t0 = std::chrono::steady_clock::now();
    run_and_kill(dir, args, 0, 0);  // signal 0: no signal, only the wait
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
}

struct KILL_LOOP {
    const char *what;
    std::vector<std::string> args;
    const char *out;
    int runs, sig;
};

TEST_F(HardenedIo, KilledWhileWritingLeavesTheOldFileOrTheWholeNewOne) {
    std::string prog;
    for (int i = 0; i < 20000; ++i) prog += "G1 X" + std::to_string(i % 300) + " Y" + std::to_string(i / 300) + " F300\r\n";
    E2E_WRITE(dir + "/BIG.CNC", prog);
    fs::create_directory(dir + "/tmp");
    const std::string old_bytes = "old output\r\n";
    const KILL_LOOP loops[] = {
        {"convert, SIGKILL", {"convert", "--date", "2003-03-05", "BIG.CNC", "OUT.APT"}, "OUT.APT", 40, SIGKILL},
        {"convert, SIGTERM", {"convert", "--date", "2003-03-05", "BIG.CNC", "OUT.APT"}, "OUT.APT", 20, SIGTERM},
        {"convert, SIGINT", {"convert", "--date", "2003-03-05", "BIG.CNC", "OUT.APT"}, "OUT.APT", 10, SIGINT},
        {"simulate --stl, SIGKILL", {"simulate", "--cells", "100000", "--stl", "OUT.STL", "BIG.CNC"}, "OUT.STL", 20, SIGKILL},
        // "Вывод в файл" .APT over an old BIG.APT, answered Y, in the interactive program.
        {"dialog, SIGKILL", {TORVELINA_BIN, "--headless", "--keys", "91{Enter}Y{Esc}0", "BIG.CNC"}, "BIG.APT", 20, SIGKILL},
    };
    std::mt19937 rng(29);
    for (const KILL_LOOP &l : loops) {
        SCOPED_TRACE(l.what);
        std::string out = dir + "/" + l.out;
        E2E_WRITE(out, old_bytes);  // the dialog asks the same question as in the loop
        int full = run_micros(dir, l.args);
        const std::string whole = E2E_READ(out);
        ASSERT_GT(whole.size(), 100000u);
        ASSERT_TRUE(temps_in(dir).empty());
        int seen_old = 0, seen_new = 0, left = 0;
        // A loaded machine stretches a run past the kill times measured on the first one: the
        // loop goes on (up to three times as long) until both outcomes have shown up, and while
        // no run has finished, each further run may be killed later, up to 32 times the first.
        int latest = full + full / 5;
        for (int k = 0; k < l.runs || (k < 3 * l.runs && (seen_old == 0 || seen_new == 0)); ++k) {
            E2E_WRITE(out, old_bytes);
            if (k >= l.runs && seen_new == 0 && latest < 32 * full) latest *= 2;
            std::uniform_int_distribution<int> when(0, latest);
            run_and_kill(dir, l.args, when(rng), l.sig);
            std::string now = E2E_READ(out);
            ASSERT_TRUE(now == old_bytes || now == whole) << "run " << k << ": " << now.size() << " bytes";
            (now == old_bytes ? seen_old : seen_new)++;
            std::vector<std::string> temps = temps_in(dir);
            if (l.sig != SIGKILL) {
                ASSERT_TRUE(temps.empty()) << temps.front();
            }
            // The batch tool's frame store has no name there, not even for a moment.
            ASSERT_TRUE(fs::is_empty(dir + "/tmp")) << "run " << k << ": " << fs::directory_iterator(dir + "/tmp")->path();
            left += static_cast<int>(temps.size());
            for (const std::string &t : temps) fs::remove(dir + "/" + t);  // only a SIGKILL leaves one
        }
        // Kills fall before, during and after the write; both outcomes show up.
        EXPECT_GT(seen_old, 0);
        EXPECT_GT(seen_new, 0);
        std::printf("%s: %d old, %d new, %d temporary files left by SIGKILL\n", l.what, seen_old, seen_new, left);
    }
}

}  // namespace
