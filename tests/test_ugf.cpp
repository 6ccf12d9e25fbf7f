// Tests of the plotter file writer: layout, pen lifts, repeated points, the view's plane.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "formats/ugf.h"
#include "base/kdr.h"
#include "base/txtfile.h"
#include "tests/tmpdir.h"
#include "view/view.h"

namespace {

const char *const HEADING = "      X     Y   PenNo (0-Pen up, -1-Stop)";
const char *const CLOSING = " 0.0 0.0 -1";

std::string crlf(std::initializer_list<const char *> lines) {
    std::string s = std::string(HEADING) + "\r\n";
    for (const char *l : lines) s += std::string(l) + "\r\n";
    return s + CLOSING + "\r\n";
}

struct UgfTest : ::testing::Test {
    TEST_TMPDIR dir{"ugf"};
    VIEW_STATE_T saved_view = VIEW_STATE;
    void SetUp() override {
        KDR_INIT();
        WID_STD(1);
    }
    void TearDown() override {
        KDR_DONE();
        VIEW_STATE = saved_view;
    }
    void put(float x, float y, float z, float feed) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, x, y, z, feed, 1, 1);
    }
    // A plunge at (10, 20), a feed move, a repeat, a feed change, a move along Y.
    void path() {
        put(0, 0, 5, 1000);
        put(10, 20, 5, 1000);  // first record after the start: a feed change from 0
        put(10, 20, 0, 1000);  // plunge
        put(30, 20, 0, 1000);
        put(30, 20, 0, 1000);  // repeated point
        put(30, 20, 0, 200);   // feed change in place
        put(40, 25.5f, 0, 200);
        put(40, 30, 0, 200);
    }
    std::string write() {
        TXT_FILE f;
        EXPECT_TRUE(TXT_OPEN_WRITE(f, "OUT.UGF"));
        WYWOD_UGF(f);
        TXT_CLOSE(f);
        std::ifstream in("OUT.UGF", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(UgfTest, PlanViewLiftsThePenOnFeedChangesAndPlunges) {
    path();
    EXPECT_EQ(write(), crlf({"0.000 0.000 0", "10.000 20.000 9", "10.000 20.000 0",
                             "10.000 20.000 9", "10.000 20.000 0", "30.000 20.000 9",
                             "30.000 20.000 9", "30.000 20.000 0", "40.000 25.500 9",
                             "40.000 30.000 9"}));
}

TEST_F(UgfTest, FrontViewPlotsXAgainstZAndSeesYMovesEndOn) {
    // View 3: u = x, v = z, w = -y. The plunge is drawn, the move along Y is a pen lift.
    WID_STD(3);
    path();
    EXPECT_EQ(write(), crlf({"0.000 5.000 0", "10.000 5.000 9", "10.000 5.000 0",
                             "10.000 0.000 9", "30.000 0.000 9", "30.000 0.000 9",
                             "30.000 0.000 0", "40.000 0.000 9", "40.000 0.000 9",
                             "40.000 0.000 0"}));
}

TEST_F(UgfTest, OnePointAndNoPoints) {
    EXPECT_EQ(write(), crlf({}));
    put(1.5f, 2.25f, 3, 100);
    EXPECT_EQ(write(), crlf({"1.500 2.250 0"}));
}

TEST_F(UgfTest, WideAndNegativeValuesAreWrittenInFull) {
    put(-5.25f, 123.4567f, 0, 0);
    put(1000, -0.5f, 0, 0);  // feed 0 as the start: no lift
    EXPECT_EQ(write(), crlf({"-5.250 123.457 0", "1000.000 -0.500 9"}));
}

}  // namespace
