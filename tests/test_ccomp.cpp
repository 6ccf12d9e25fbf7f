// Tests of the cutter radius compensator on its own: offset moves, convex corners rounded,
// concave corners cut, the entry move, moves along Z, and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "toolpath/ccomp.h"

namespace {

struct OUT {
    bool arc;
    bool cw;
    double sx, sy, x, y, z, cx, cy;
};

void collect(const CCOMP_MOVE &m, const double start[3], void *ctx) {
    static_cast<std::vector<OUT> *>(ctx)->push_back(
        {m.arc, m.cw, start[0], start[1], m.end[0], m.end[1], m.end[2], m.centre[0], m.centre[1]});
}

struct Comp {
    CCOMP_T c;
    std::vector<OUT> out;
    double at[3];

    Comp(double x, double y, double z = 0) : at{x, y, z} {
        CCOMP_START(c, at, collect, &out);
    }
    bool on(int side, double radius) { return CCOMP_SET(c, side, radius, at); }
    bool line(double x, double y, double z = NAN) {
        CCOMP_MOVE m;
        m.end[0] = x;
        m.end[1] = y;
        m.end[2] = std::isnan(z) ? at[2] : z;
        return add(m);
    }
    bool arc(double x, double y, double cx, double cy, bool cw) {
        CCOMP_MOVE m;
        m.arc = true;
        m.cw = cw;
        m.end[0] = x;
        m.end[1] = y;
        m.end[2] = at[2];
        m.centre[0] = cx;
        m.centre[1] = cy;
        return add(m);
    }
    bool add(const CCOMP_MOVE &m) {
        bool ok = CCOMP_ADD(c, m, at);
        for (int a = 0; a < 3; ++a) at[a] = m.end[a];
        return ok;
    }
    bool off() { return CCOMP_SET(c, CCOMP_OFF, 0, at); }
};

struct WANT {
    bool arc;
    double x, y;
    double cx = 0, cy = 0;
    bool cw = false;
};

void expect_moves(const std::vector<OUT> &got, const std::vector<WANT> &want, const char *what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(std::string(what) + ", move " + std::to_string(i + 1));
        EXPECT_EQ(got[i].arc, want[i].arc);
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4);
        if (want[i].arc) {
            EXPECT_NEAR(got[i].cx, want[i].cx, 1e-4);
            EXPECT_NEAR(got[i].cy, want[i].cy, 1e-4);
            EXPECT_EQ(got[i].cw, want[i].cw);
        }
        if (i > 0) {  // every move starts where the one before it ended
            EXPECT_NEAR(got[i].sx, got[i - 1].x, 1e-9);
            EXPECT_NEAR(got[i].sy, got[i - 1].y, 1e-9);
        }
    }
}

const double H = 3.5355339059327378;  // 5 / sqrt 2

// A 50 mm square from the corner (0, 0), radius 5: inside to the left going round counter-
// clockwise (every corner concave), outside to the left going round clockwise (every corner
// convex, rounded about the programmed corner). The entry from (-20, -20) ends at the offset of
// its own end, joined to the first side as any corner.
TEST(Ccomp, SquareInsideAndOutside) {
    Comp in(-20, -20);
    ASSERT_TRUE(in.on(CCOMP_LEFT, 5));
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {50, 0}, {50, 50}, {0, 50}, {0, 0}})
        ASSERT_TRUE(in.line(x, y));
    ASSERT_TRUE(in.off());
    expect_moves(in.out,
                 {{false, -H, H}, {true, 0, 5, 0, 0, true}, {false, 45, 5}, {false, 45, 45}, {false, 5, 45}, {false, 5, 0}},
                 "inside");

    Comp out(-20, -20);
    ASSERT_TRUE(out.on(CCOMP_LEFT, 5));
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {0, 50}, {50, 50}, {50, 0}, {0, 0}})
        ASSERT_TRUE(out.line(x, y));
    ASSERT_TRUE(out.off());
    expect_moves(out.out,
                 {{false, -5, 2.0710678}, {false, -5, 50}, {true, 0, 55, 0, 50, true}, {false, 50, 55},
                  {true, 55, 50, 50, 50, true}, {false, 55, 0}, {true, 50, -5, 50, 0, true}, {false, 0, -5}},
                 "outside");
}

// G42 mirrors G41: the same square the other way round has its corners rounded the other way.
TEST(Ccomp, RightSideRoundsCounterClockwise) {
    Comp c(-20, -20);
    ASSERT_TRUE(c.on(CCOMP_RIGHT, 5));
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {50, 0}, {50, 50}})
        ASSERT_TRUE(c.line(x, y));
    ASSERT_TRUE(c.off());
    expect_moves(c.out,
                 {{false, 2.0710678, -5}, {false, 50, -5}, {true, 55, 0, 50, 0, false}, {false, 55, 50}}, "right");
}

// A circle of radius 20: outside it grows to 25, inside it shrinks to 15; the arc joining the
// entry is tangent, so no corner move is added.
TEST(Ccomp, CircleGrowsOutsideAndShrinksInside) {
    for (bool cw : {true, false}) {
        SCOPED_TRACE(cw ? "clockwise" : "counter-clockwise");
        Comp c(20, 40);  // above the start (20, 0) of a circle about (0, 0)
        ASSERT_TRUE(c.on(CCOMP_LEFT, 5));
        ASSERT_TRUE(c.line(20, 0));
        ASSERT_TRUE(c.arc(20, 0, 0, 0, cw));
        ASSERT_TRUE(c.off());
        double rho = cw ? 25 : 15;  // left of a clockwise arc is outside
        ASSERT_GE(c.out.size(), 2u);
        const OUT &circle = c.out.back();
        EXPECT_TRUE(circle.arc);
        EXPECT_NEAR(std::hypot(circle.x, circle.y), rho, 1e-9);
        EXPECT_NEAR(std::hypot(circle.sx, circle.sy), rho, 1e-9);
        EXPECT_EQ(circle.cw, cw);
    }
}

// A circle smaller than the cutter cannot be cut from inside.
TEST(Ccomp, InsideArcNotLargerThanTheRadiusIsRefused) {
    Comp c(0, 40);
    ASSERT_TRUE(c.on(CCOMP_LEFT, 5));
    ASSERT_TRUE(c.line(0, 4));
    EXPECT_FALSE(c.arc(0, 4, 0, 0, false));
    EXPECT_EQ(c.c.error, CP866_FROM_UTF8("Коррекция на радиус: радиус фрезы не меньше радиуса дуги"));
}

// A notch narrower than the cutter: the cut corner would turn the notch's floor round, so the
// move after it is refused; everything before the floor is given out, the floor is dropped.
TEST(Ccomp, NotchNarrowerThanTheCutterIsRefused) {
    Comp c(-20, -20);
    ASSERT_TRUE(c.on(CCOMP_LEFT, 5));
    ASSERT_TRUE(c.line(0, 0));
    ASSERT_TRUE(c.line(0, 50));
    ASSERT_TRUE(c.line(20, 50));
    ASSERT_TRUE(c.line(20, 30));
    ASSERT_TRUE(c.line(23, 30));   // the floor, 3 mm wide
    EXPECT_FALSE(c.line(23, 50));  // back up: the corner cannot be reached
    EXPECT_EQ(c.c.error, CP866_FROM_UTF8("Коррекция на радиус: фреза не войдет в вогнутый угол без зареза"));
    ASSERT_FALSE(c.out.empty());
    EXPECT_NEAR(c.out.back().x, 25, 1e-9);  // down the notch's left wall as far as the cutter goes
    EXPECT_NEAR(c.out.back().y, 35, 1e-9);
    // A notch wider than the cutter is cut to its floor.
    Comp w(-20, -20);
    ASSERT_TRUE(w.on(CCOMP_LEFT, 5));
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {0, 50}, {20, 50}, {20, 30}, {35, 30}, {35, 50}})
        ASSERT_TRUE(w.line(x, y));
    ASSERT_TRUE(w.off());
    std::vector<WANT> tail = {{false, 25, 35}, {false, 30, 35}, {false, 30, 50}};
    std::vector<OUT> got(w.out.end() - 3, w.out.end());
    expect_moves(got, tail, "wide notch");
}

// The entry must be longer than the radius; turning compensation on twice is refused.
TEST(Ccomp, ShortEntryAndSecondTurnOnAreRefused) {
    Comp c(0, 0);
    ASSERT_TRUE(c.on(CCOMP_LEFT, 5));
    EXPECT_FALSE(c.line(4, 0));
    EXPECT_EQ(c.c.error, CP866_FROM_UTF8("Коррекция на радиус: подход не длиннее радиуса фрезы"));
    EXPECT_FALSE(c.on(CCOMP_RIGHT, 5));
    EXPECT_EQ(c.c.error, CP866_FROM_UTF8("Коррекция на радиус уже включена"));
}

// A move along Z between two sides waits with the side before it and lands where that side ends
// once the corner is known; without compensation moves pass unchanged.
TEST(Ccomp, ZMovesFollowTheCornerAndOffPassesThrough) {
    Comp c(-20, -20, 5);
    ASSERT_TRUE(c.on(CCOMP_LEFT, 5));
    ASSERT_TRUE(c.line(0, 0));
    ASSERT_TRUE(c.line(50, 0));
    ASSERT_TRUE(c.line(50, 0, -2));  // plunge at the corner
    ASSERT_TRUE(c.line(50, 50));
    ASSERT_TRUE(c.off());
    ASSERT_EQ(c.out.size(), 5u);
    EXPECT_NEAR(c.out[2].x, 45, 1e-9);  // the side cut at the concave corner ...
    EXPECT_NEAR(c.out[3].x, 45, 1e-9);  // ... and the plunge there too
    EXPECT_NEAR(c.out[3].y, 5, 1e-9);
    EXPECT_NEAR(c.out[3].z, -2, 1e-9);
    ASSERT_TRUE(c.line(60, 60));
    EXPECT_NEAR(c.out.back().x, 60, 1e-12);
    EXPECT_NEAR(c.out.back().y, 60, 1e-12);
}

// Two arcs meeting in a concave corner are cut where their offset circles cross.
TEST(Ccomp, ConcaveCornerBetweenArcs) {
    // Two bumps of radius 10 about (10, 0) and (28, 0), meeting at (19, sqrt 19), cut from above.
    Comp c(-20, 0);
    ASSERT_TRUE(c.on(CCOMP_LEFT, 5));
    ASSERT_TRUE(c.line(0, 0));
    ASSERT_TRUE(c.arc(19, std::sqrt(19.0), 10, 0, true));
    ASSERT_TRUE(c.arc(38, 0, 28, 0, true));
    ASSERT_TRUE(c.off());
    // Offset circles of radius 15 cross above the meeting point at (19, sqrt(15^2 - 9^2)).
    ASSERT_EQ(c.out.size(), 3u);
    EXPECT_TRUE(c.out[1].arc);
    EXPECT_NEAR(c.out[1].x, 19, 1e-9);
    EXPECT_NEAR(c.out[1].y, 12, 1e-9);
    EXPECT_NEAR(c.out[2].x, 43, 1e-9);
    EXPECT_NEAR(c.out[2].y, 0, 1e-9);
}

// An arc as the entry ends on its offset circle and stays a circle through the start: its
// centre moves along the radius through the end (rs274 gives (2, 4.225) for this, in inches).
TEST(Ccomp, ArcEntryKeepsACircleThroughTheStart) {
    Comp c(1, 4);
    ASSERT_TRUE(c.on(CCOMP_LEFT, 0.2));
    ASSERT_TRUE(c.arc(2, 3, 2, 4, false));
    ASSERT_TRUE(c.off());
    ASSERT_EQ(c.out.size(), 1u);
    expect_moves(c.out, {{true, 2, 3.2, 2, 4.225, false}}, "arc entry");
}

}  // namespace
