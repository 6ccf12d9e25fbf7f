// The table of file calls: nothing of the program goes round it, reads come through it too, and
// what it resolves itself (links) resolves as the system would.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/kdr.h"
#include "base/sysio.h"
#include "base/txtfile.h"
#include "batch/batch.h"
#include "tests/e2e.h"
#include "tests/tmpdir.h"

namespace fs = std::filesystem;

namespace {

// The source without its comments and string literals, so that only code is searched.
std::string code_of(const std::string &text) {
    static const std::regex noise(R"(//[^\n]*|/\*[\s\S]*?\*/|"(\\.|[^"\\\n])*")");
    return std::regex_replace(text, noise, " ");
}

TEST(SysIo, NoModuleCallsTheSystemsFileCallsButThroughTheTable) {
    static const std::regex direct(
        R"((::|std::)\s*(fopen|freopen|fdopen|open|openat|creat|rename|renameat|remove|unlink|unlinkat|rmdir|mkdir|mkstemp|mkdtemp|opendir|readdir|closedir|stat|lstat|fstat|pread|pwrite|fsync|ftruncate|truncate|chdir|getcwd|realpath|readlink|symlink|link|chmod|fchmod|flock|tmpfile)\s*\()"
        R"(|std::filesystem|[io]?fstream\b|\bnamespace\s+fs\b|EGifOpenFileName|EGifOpenFileHandle|png_init_io)");
    int files = 0;
    for (const char *folder : {"base", "platform", "panel", "view", "sim", "toolpath", "formats", "shell", "batch", "app"})
        for (const auto &e : fs::recursive_directory_iterator(fs::path(TORVELINA_SOURCE_DIR) / folder)) {
            std::string ext = e.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            ++files;
            if (e.path().filename() == "sysio.cpp") continue;  // the table itself
            std::string code = code_of(E2E_READ(e.path().string()));
            std::smatch m;
            EXPECT_FALSE(std::regex_search(code, m, direct)) << e.path() << ": " << m.str();
        }
    EXPECT_GT(files, 50);
}

struct SysIoFiles : ::testing::Test {
    TEST_TMPDIR tmp{"sysio"};
    std::string dir = tmp.path.string();
    IO_TABLE saved = IO;
    void TearDown() override { IO = saved; }
};

// A reading that the disk fails part way: the lines before it are given, then the file ends as
// at a read error, which the caller is told of.
TEST_F(SysIoFiles, AReadTheDiskFailsEndsTheFileAsAReadError) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "G1 X" + std::to_string(i) + "\r\n";  // several buffers
    E2E_WRITE(dir + "/P.CNC", text);
    static int reads;
    reads = 0;
    IO.read = [](int fd, void *buf, size_t bytes) -> ssize_t {
        if (++reads == 2) {
            errno = EIO;
            return -1;
        }
        return IO_SYSTEM.read(fd, buf, bytes);
    };
    TXT_FILE f;
    f.soft_read = true;
    ASSERT_TRUE(TXT_OPEN_READ(f, "P.CNC"));
    std::string line;
    int32_t got = 0;
    while (TXT_READLN(f, line)) ++got;
    TXT_CLOSE(f);
    EXPECT_TRUE(f.read_failed);
    EXPECT_GT(got, 0);
    EXPECT_LT(got, 20000);
    EXPECT_GE(reads, 2);
}

// A link of the user's own to a file not yet there: the output is made where it points, and
// the link stays a link.
TEST_F(SysIoFiles, AReplacingWriteThroughADanglingLinkMakesTheFileItNames) {
    fs::create_directory(dir + "/real");
    fs::create_symlink("real/OUT.APT", dir + "/OUT.APT");
    TXT_FILE f;
    ASSERT_TRUE(TXT_OPEN_REPLACE_OS(f, "OUT.APT"));
    TXT_WRITELN(f, " FINI");
    ASSERT_TRUE(TXT_COMMIT(f)) << f.error;
    EXPECT_TRUE(fs::is_symlink(dir + "/OUT.APT"));
    EXPECT_EQ(E2E_READ(dir + "/real/OUT.APT"), " FINI\r\n");
    EXPECT_EQ(IO_REAL_PATH("OUT.APT"), fs::canonical(dir + "/real/OUT.APT").string());
    EXPECT_EQ(IO_REAL_PATH(dir + "/real/NEW.APT"), fs::canonical(dir + "/real").string() + "/NEW.APT");
}

// The batch tool's frame store holds the program with no name on the disk: a file without a
// name where the file system makes one, else one whose name and directory went at once.
TEST_F(SysIoFiles, TheBatchToolsFrameStoreLeavesNoNameInTheTemporaryDirectory) {
    E2E_WRITE(dir + "/P.CNC", "N10 G1 X1000 F520\r\nN20 Y2000 Z-300\r\n");
    const std::string tmpdir = dir + "/tmp";
    fs::create_directory(tmpdir);
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    for (bool nameless : {true, false}) {
        SCOPED_TRACE(nameless ? "nameless file" : "file system without nameless files");
        IO = saved;
        if (!nameless)
            IO.open = [](const char *path, int flags, mode_t mode) -> int {
                if ((flags & O_TMPFILE) == O_TMPFILE) {
                    errno = EOPNOTSUPP;
                    return -1;
                }
                return IO_SYSTEM.open(path, flags, mode);
            };
        std::FILE *out = std::fopen("/dev/null", "w");
        EXPECT_EQ(BATCH_RUN_INFO({dir + "/P.CNC"}, "", false, out), 0);
        std::fclose(out);
        EXPECT_TRUE(fs::is_empty(tmpdir)) << fs::directory_iterator(tmpdir)->path();
        EXPECT_TRUE(KDR_PATH().empty()) << KDR_PATH();
        ASSERT_EQ(KDR_COUNT, 2);
        float x, y, z, f;
        int kind, tool;
        KDR_GET(2, x, y, z, f, kind, tool);  // the store reads back through its descriptor
        EXPECT_FLOAT_EQ(y, 2000.0f);
        BATCH_END();
        EXPECT_TRUE(fs::is_empty(tmpdir));
    }
    ::unsetenv("TMPDIR");
}

}  // namespace
