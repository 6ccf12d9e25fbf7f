// Tests: the loaded toolpath as records, a program read from a text, and the points a test
// expects of it.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/kdr.h"
#include "base/txtfile.h"

struct TEST_FRAME {
    float x, y, z, feed;
    int kind, tool;
};

// Frames 1 .. KDR_COUNT.
inline std::vector<TEST_FRAME> TEST_FRAMES() {
    std::vector<TEST_FRAME> out;
    for (int32_t n = 1; n <= KDR_COUNT; ++n) {
        TEST_FRAME r;
        KDR_GET(n, r.x, r.y, r.z, r.feed, r.kind, r.tool);
        out.push_back(r);
    }
    return out;
}

// Writes text to the file name in the current directory and reads it with reader.
inline std::vector<TEST_FRAME> TEST_READ_TEXT(const std::string &name, const std::string &text,
                                              void (*reader)(TXT_FILE &)) {
    std::ofstream(name, std::ios::binary) << text;
    TXT_FILE f;
    EXPECT_TRUE(TXT_OPEN_READ(f, name));
    reader(f);
    TXT_CLOSE(f);
    return TEST_FRAMES();
}

struct TEST_POINT {
    double x, y, z;
    int kind;
};

// The frames are the points, in order, within tol.
inline void TEST_EXPECT_POINTS(const std::vector<TEST_FRAME> &got, const std::vector<TEST_POINT> &want,
                               const std::string &what, double tol) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << what << " frame " << i + 1;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << what << " frame " << i + 1;
        EXPECT_NEAR(got[i].z, want[i].z, tol) << what << " frame " << i + 1;
        EXPECT_EQ(got[i].kind, want[i].kind) << what << " frame " << i + 1;
    }
}
