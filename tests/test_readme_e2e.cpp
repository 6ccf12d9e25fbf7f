// End-to-end: the README's examples, run as written by scripts/readme_examples.sh in a scratch
// copy of examples/ with the executables of this build, all succeed and leave the checkout as it was.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e.h"
#include "tests/tmpdir.h"

TEST(ReadmeExamples, RunAsWrittenAndLeaveTheCheckoutAlone) {
    TEST_TMPDIR tmp("readme");
    std::string bin = TORVELINA_BIN;
    std::string build = bin.substr(0, bin.rfind("/bin/"));
    std::string out = tmp.path.string() + "/out.txt";
    std::string cmd = "bash '" TORVELINA_SOURCE_DIR "/scripts/readme_examples.sh' '" + build + "' >'" + out +
                      "' 2>&1 </dev/null";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0) << E2E_READ(out);
}
