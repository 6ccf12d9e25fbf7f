// The real program in hostile surroundings: no room for its files, a second copy, a full disk, odd inputs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

struct Hostile : ::testing::Test {
    TEST_TMPDIR tmp{"hostile"};
    std::string dir = tmp.path.string();
    // Exit status of a headless run under a file-size limit of kib KiB.
    int run_limited(int kib, const std::string &keys, const std::string &args) {
        E2E_WRITE(dir + "/keys.txt", keys);
        std::string cmd = "cd '" + dir + "' && ulimit -f " + std::to_string(kib) + " && '" TORVELINA_BIN
                          "' --headless --keys-file keys.txt " + args + " >out.txt 2>err.txt </dev/null";
        int rc = std::system(("bash -c \"" + cmd + "\"").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
};

TEST_F(Hostile, FrameStoreGoesToTheTemporaryDirectoryWhenItCannotLiveHere) {
    fs::create_directory(dir + "/KDR.TMP");  // nothing can be created under that name
    E2E_WRITE(dir + "/P.CNC", "G1 X5\n");
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}0", "P.CNC");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(dir + "/KDR.TMP"));
}

TEST_F(Hostile, PictureBufferGoesToTheTemporaryDirectoryToo) {
    fs::create_directory(dir + "/KDR.TMP");
    fs::create_directory(dir + "/BUF.TMP");
    std::string prog;
    for (int i = 0; i < 3000; ++i) prog += "G1 X" + std::to_string(i % 50) + " Y" + std::to_string(i / 50) + "\n";
    E2E_WRITE(dir + "/P.CNC", prog);  // one run of 3000 points: more than the buffer holds in memory
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}0", "P.CNC");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(dir + "/BUF.TMP"));
}

TEST_F(Hostile, SecondCopyDoesNotTouchTheFirstCopysFrameStore) {
    E2E_WRITE(dir + "/KDR.TMP", "first copy's frames");
    int fd = ::open((dir + "/KDR.TMP").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // as the running first copy holds it
    E2E_WRITE(dir + "/P.CNC", "G1 X5\n");
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}0", "P.CNC");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(E2E_READ(dir + "/KDR.TMP"), "first copy's frames");
    ::close(fd);
}

TEST_F(Hostile, FullDiskWhileWritingAnOutputIsReported) {
    std::string prog;
    for (int i = 0; i < 3000; ++i) prog += "G1 X" + std::to_string(i) + " Y1\n";
    E2E_WRITE(dir + "/P.CNC", prog);
    // A 64 KiB file-size limit stands in for a full disk; the frame store (48 KiB) still fits.
    // The failed output is told on the panel and dropped; the program goes on to a normal exit.
    EXPECT_EQ(run_limited(64, "94{Enter} {Esc}0", "--trace-text t.txt P.CNC"), 0);
    EXPECT_NE(E2E_READ(dir + "/t.txt").find("Не удается записать файл P.CLD"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "/P.CLD"));
}

TEST_F(Hostile, FullDiskWhileTheFrameStoreGrowsIsReported) {
    std::string prog;
    for (int i = 0; i < 100000; ++i) prog += "G1 X" + std::to_string(i % 100) + "\n";
    E2E_WRITE(dir + "/P.CNC", prog);
    EXPECT_EQ(run_limited(150, "{Esc}0", "P.CNC"), 101);
}

TEST_F(Hostile, OddInputsLoadWithoutHarm) {
    const struct {
        const char *name;
        std::string content;
        size_t frames;
    } cases[] = {
        {"EMPTY.CNC", "", 0},
        {"BINARY.CNC", std::string("\x00\xff\x7f G1 X\x01\x02\n\x00\x00", 14), 0},
        {"LF.CNC", "G1 X1\nG1 X2\n", 2},
        {"CR.CNC", "G1 X1\rG1 X2\r", 2},
        {"NOEND.CNC", "G1 X1\nG1 X2", 2},
        {"CP1251.CNC", "(\xc4\xe5\xf2\xe0\xeb\xfc)\nG1 X1\n", 1},
    };
    for (const auto &c : cases) {
        E2E_WRITE(dir + "/" + c.name, c.content);
        E2E_RUN r = E2E_TORVELINA(dir, "{Esc}", c.name);
        EXPECT_EQ(r.status, 3) << c.name << r.err;
        EXPECT_EQ(E2E_FRAMES(dir + "/KDR.TMP").size(), c.frames + 1) << c.name;
    }
}

TEST_F(Hostile, NamesWithSpacesAndNonAsciiLetters) {
    E2E_WRITE(dir + "/деталь 1.CNC", "G1 X1\nG1 X2\n");
    E2E_RUN r = E2E_TORVELINA(dir, "{Esc}", "'деталь 1.CNC'");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(E2E_FRAMES(dir + "/KDR.TMP").size(), 3u);
    E2E_WRITE(dir + "/部品.CNC", "G1 X1\n");
    r = E2E_TORVELINA(dir, "{Esc}", "'部品.CNC'");
    EXPECT_EQ(E2E_FRAMES(dir + "/KDR.TMP").size(), 2u);
}

}  // namespace
