// Cycle-time planner: hand-computed one- and two-move cases, an independent reference planner
// on generated programs, and monotone behaviour in the accelerations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <random>
#include <vector>

#include "base/kdr.h"
#include "tests/tmpdir.h"
#include "toolpath/plan.h"
#include "toolpath/stanok.h"

namespace {

const double INF = std::numeric_limits<double>::infinity();

struct PT {
    double x, y, z, feed;
    int kind;
};

// Every axis 100 mm/s and 100 mm/s², no path limits, rapids at the axes' rates, 0.01 mm.
STANOK_T test_machine() {
    STANOK_T m;
    STANOK_DEFAULT(m);
    for (int a = 0; a < 3; ++a) {
        m.vmax[a] = 100;
        m.amax[a] = 100;
    }
    m.vlin = m.alin = m.rapid = INF;
    m.jd = 0.01;
    return m;
}

struct PlanTest : ::testing::Test {
    TEST_TMPDIR dir{"plan"};
    void SetUp() override { KDR_INIT(); }
    void TearDown() override { KDR_DONE(); }
    void load(const std::vector<PT> &pts, int tool = 1) {
        KDR_COUNT = 0;
        for (const PT &p : pts) {
            ++KDR_COUNT;
            KDR_PUT(KDR_COUNT, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                    static_cast<float>(p.feed), p.kind, tool);
        }
    }
};

double total(const STANOK_T &m) {
    PLAN_TOTALS_T t;
    PLAN_TOTALS(m, t);
    return t.time;
}

bool collect(const PLAN_MOVE_T &mv, void *ctx) {
    static_cast<std::vector<PLAN_MOVE_T> *>(ctx)->push_back(mv);
    return true;
}

// ---- hand-computed cases --------------------------------------------------------------

struct HAND_CASE {
    const char *name;
    std::vector<PT> pts;
    double seconds;
    void (*tune)(STANOK_T &);
};

void none(STANOK_T &) {}
void slow_y(STANOK_T &m) {
    m.vmax[1] = 50;
    m.amax[1] = 20;
}
void vlin50(STANOK_T &m) { m.vlin = 50; }
void alin25(STANOK_T &m) { m.alin = 25; }
void jd0(STANOK_T &m) { m.jd = 0; }
void rapid60(STANOK_T &m) { m.rapid = 60; }
void isotropic(STANOK_T &m) {  // 100 mm/s² along every direction, not only along the axes
    m.alin = 100;
    for (double &a : m.amax) a = 1e6;
}

std::vector<PT> arc_chords(int n, double r, double feed) {
    // n chords over half a circle of radius r, from (r, 0) counter-clockwise
    std::vector<PT> pts;
    for (int k = 0; k <= n; ++k) {
        double t = M_PI * k / n;
        pts.push_back({r * std::cos(t), r * std::sin(t), 0, feed, 1});
    }
    return pts;
}

// Times worked out from the model: a rest-to-rest move of length L at acceleration a that
// cannot reach its speed takes 2 sqrt(L / a); one that does takes L / v + v / a; a corner of
// 90° allows v² = a δ sin 45° / (1 − sin 45°). The half circle: 16 chords of L = 2 sin(π/32),
// each junction turning by π/16 allows v² = a δ s / (1 − s), s = cos(π/32) (206.67 mm²/s²),
// the chords' end speeds v_j² = min(206.67, 2aLj, 2aL(16 − j)), each chord a trapezoid.
const HAND_CASE HAND_CASES[] = {
    {"short move, feed not reached: 2 sqrt(10/100)", {{0, 0, 0, 0, 0}, {10, 0, 0, 6000, 1}}, 0.6324555320, none},
    {"long move cruises: 200/100 + 100/100", {{0, 0, 0, 0, 0}, {200, 0, 0, 6000, 1}}, 3.0, none},
    {"right-angle corner at 1.5538 mm/s", {{0, 0, 0, 0, 0}, {100, 0, 0, 6000, 1}, {100, 100, 0, 6000, 1}},
     3.9691659419, none},
    {"straight junction: one 100 mm move", {{0, 0, 0, 0, 0}, {50, 0, 0, 6000, 1}, {100, 0, 0, 6000, 1}}, 2.0, none},
    {"reversal stops: twice 2 sqrt(50/100)", {{0, 0, 0, 0, 0}, {50, 0, 0, 6000, 1}, {0, 0, 0, 6000, 1}},
     2.8284271247, none},
    {"16 chords of a 1 mm half circle", arc_chords(16, 1.0, 6000), 0.3603714479, isotropic},
    {"diagonal 3:4 limited by Y: a = 20/0.8", {{0, 0, 0, 0, 0}, {30, 40, 0, 6000, 1}}, 2.8284271247, slow_y},
    {"zero-length moves skipped", {{0, 0, 0, 0, 0}, {0, 0, 0, 6000, 1}, {50, 0, 0, 6000, 1}, {50, 0, 0, 6000, 1},
                                   {100, 0, 0, 6000, 1}}, 2.0, none},
    {"feed 0 runs at the last feed: 200 mm at 50", {{0, 0, 0, 0, 0}, {100, 0, 0, 3000, 1}, {200, 0, 0, 0, 1}},
     4.5, none},
    {"feed 0 before any feed: the rapid rate", {{0, 0, 0, 0, 0}, {200, 0, 0, 0, 1}}, 4.5, vlin50},
    {"rapid at the rapid rate, its feed ignored", {{0, 0, 0, 0, 0}, {200, 0, 0, 100, 0}}, 200.0 / 60 + 0.6, rapid60},
    {"MAX_LINEAR_VELOCITY caps the feed", {{0, 0, 0, 0, 0}, {200, 0, 0, 6000, 1}}, 4.5, vlin50},
    {"MAX_LINEAR_ACCELERATION caps a: 2 sqrt(10/25)", {{0, 0, 0, 0, 0}, {10, 0, 0, 6000, 1}}, 1.2649110641,
     alin25},
    {"junction deviation 0 stops at a corner", {{0, 0, 0, 0, 0}, {100, 0, 0, 6000, 1}, {100, 100, 0, 6000, 1}},
     4.0, jd0},
    {"planning starts at frame 1, not the origin", {{1000, 0, 0, 0, 0}, {1010, 0, 0, 6000, 1}}, 0.6324555320,
     none},
    {"one frame: nothing to plan", {{5, 5, 5, 6000, 1}}, 0.0, none},
};

TEST_F(PlanTest, HandComputedCases) {
    for (const HAND_CASE &c : HAND_CASES) {
        load(c.pts);
        STANOK_T m = test_machine();
        c.tune(m);
        EXPECT_NEAR(total(m), c.seconds, 1e-6 * std::max(1.0, c.seconds)) << c.name;
    }
}

TEST_F(PlanTest, EveryFrameIsHandedOverWithItsSpeeds) {
    load({{0, 0, 0, 0, 0}, {100, 0, 0, 6000, 1}, {100, 0, 0, 6000, 1}, {100, 100, 0, 6000, 1}});
    std::vector<PLAN_MOVE_T> moves;
    PLAN_RUN(test_machine(), collect, &moves);
    ASSERT_EQ(moves.size(), 3u);
    const double corner = 1.5537739740;
    EXPECT_EQ(moves[0].frame, 2);
    EXPECT_NEAR(moves[0].v_exit, corner, 1e-7);
    EXPECT_EQ(moves[1].frame, 3);  // goes nowhere: no time, the speed it is passed at
    EXPECT_EQ(moves[1].time, 0);
    EXPECT_NEAR(moves[1].v_exit, corner, 1e-7);
    EXPECT_NEAR(moves[2].v_entry, corner, 1e-7);
    EXPECT_EQ(moves[2].v_exit, 0);
    EXPECT_NEAR(moves[0].time, moves[2].time, 1e-9);
}

std::vector<PT> tiny_moves();

TEST_F(PlanTest, LongProgramsHandOverEveryFrameInOrder) {
    // Tiny moves whose braking distance spans several blocks, every third frame repeated.
    std::vector<PT> pts;
    for (const PT &p : tiny_moves()) {
        pts.push_back(p);
        if (pts.size() % 3 == 0) pts.push_back(p);
    }
    load(pts);
    std::vector<PLAN_MOVE_T> moves;
    STANOK_T m = test_machine();
    PLAN_RUN(m, collect, &moves);
    ASSERT_EQ(moves.size(), pts.size() - 1);
    std::vector<double> upto(pts.size() + 1, 0.0);
    for (size_t i = 0; i < moves.size(); ++i) {
        ASSERT_EQ(moves[i].frame, static_cast<int32_t>(i + 2));
        if (i > 0) {
            ASSERT_NEAR(moves[i].v_entry, moves[i - 1].v_exit, 1e-9) << "frame " << moves[i].frame;
        }
        upto[i + 2] = upto[i + 1] + moves[i].time;
    }
    EXPECT_EQ(moves.back().v_exit, 0);
    for (int32_t n : {2, 3, 4097, 12000, static_cast<int32_t>(pts.size())})
        EXPECT_NEAR(PLAN_TIME_TO(m, n), upto[n], 1e-9 * upto.back()) << "frame " << n;
}

TEST_F(PlanTest, TotalsSplitRapidsAndTools) {
    KDR_COUNT = 0;
    auto put = [](double x, double feed, int kind, int tool) {
        ++KDR_COUNT;
        KDR_PUT(KDR_COUNT, static_cast<float>(x), 0, 0, static_cast<float>(feed), kind, tool);
    };
    put(0, 0, 0, 3);
    put(200, 0, 0, 3);     // rapid, rest to rest: 200/100 + 1
    put(190, 6000, 1, 3);  // back 10 mm: 2 sqrt(10/100)
    put(400, 6000, 1, 7);  // forward 210 mm: 210/100 + 1
    STANOK_T m = test_machine();
    PLAN_TOTALS_T t;
    PLAN_TOTALS(m, t);
    ASSERT_EQ(t.by_tool.size(), 2u);
    EXPECT_NEAR(t.rapid_time, 3.0, 1e-9);
    EXPECT_NEAR(t.by_tool[3], 3.0 + 0.6324555320, 1e-7);
    EXPECT_NEAR(t.by_tool[7], 3.1, 1e-7);
    EXPECT_NEAR(t.time, 6.7324555320, 1e-7);
    EXPECT_NEAR(PLAN_TIME_TO(m, 3), 3.6324555320, 1e-7);
    EXPECT_EQ(PLAN_TIME_TO(m, 1), 0);
    EXPECT_NEAR(PLAN_TIME_TO(m, 99), t.time, 1e-9);
}

// ---- an independent reference planner -------------------------------------------------

// The same model computed another way: junction angles by acos, the speed limits by a
// Dijkstra-like relaxation from the most constrained junction outwards (every junction's
// speed is the least over all others of v_k² + 2 a·distance), and each move's time by
// integrating ds / v(s) numerically along it, the steps crowded towards both ends
// (s = L (1 − cos πτ) / 2) where a start from rest makes 1 / v unbounded.
struct REF_MOVE {
    double len, acc, vnom;
};

double ref_plan(const STANOK_T &m) {
    std::vector<REF_MOVE> mv;
    std::vector<double> cap;  // entry limit of every move, squared
    float x, y, z, f;
    int kind, tool;
    KDR_GET(1, x, y, z, f, kind, tool);
    double p[3] = {x, y, z}, last_feed = 0, pu[3] = {0, 0, 0};
    for (int32_t k = 2; k <= KDR_COUNT; ++k) {
        KDR_GET(k, x, y, z, f, kind, tool);
        double q[3] = {x, y, z}, d[3], len = 0;
        for (int i = 0; i < 3; ++i) {
            d[i] = q[i] - p[i];
            len += d[i] * d[i];
            p[i] = q[i];
        }
        len = std::sqrt(len);
        if (kind != 0 && f > 0) last_feed = f / 60;
        if (len == 0) continue;
        double v = kind == 0 ? m.rapid : (last_feed > 0 ? last_feed : m.rapid);
        v = std::min(v, m.vlin);
        double a = m.alin, u[3];
        for (int i = 0; i < 3; ++i) {
            u[i] = d[i] / len;
            if (u[i] != 0) {
                v = std::min(v, m.vmax[i] / std::fabs(u[i]));
                a = std::min(a, m.amax[i] / std::fabs(u[i]));
            }
        }
        double c = 0;
        if (!mv.empty()) {
            double dot = std::clamp(-(pu[0] * u[0] + pu[1] * u[1] + pu[2] * u[2]), -1.0, 1.0);
            double s = std::sin(std::acos(dot) / 2);
            double vj2 = s >= 1 ? INF : std::min(mv.back().acc, a) * m.jd * s / (1 - s);
            c = std::min({vj2, mv.back().vnom * mv.back().vnom, v * v});
        }
        mv.push_back({len, a, v});
        cap.push_back(c);
        for (int i = 0; i < 3; ++i) pu[i] = u[i];
    }
    const size_t n = mv.size();
    if (n == 0) return 0;
    cap.push_back(0);  // at rest at the end
    std::vector<double> v2 = cap;
    std::vector<bool> done(n + 1, false);
    using ITEM = std::pair<double, size_t>;
    std::priority_queue<ITEM, std::vector<ITEM>, std::greater<ITEM>> heap;
    for (size_t j = 0; j <= n; ++j) heap.push({v2[j], j});
    while (!heap.empty()) {
        auto [val, j] = heap.top();
        heap.pop();
        if (done[j] || val != v2[j]) continue;
        done[j] = true;
        if (j > 0 && v2[j] + 2 * mv[j - 1].acc * mv[j - 1].len < v2[j - 1]) {
            v2[j - 1] = v2[j] + 2 * mv[j - 1].acc * mv[j - 1].len;
            heap.push({v2[j - 1], j - 1});
        }
        if (j < n && v2[j] + 2 * mv[j].acc * mv[j].len < v2[j + 1]) {
            v2[j + 1] = v2[j] + 2 * mv[j].acc * mv[j].len;
            heap.push({v2[j + 1], j + 1});
        }
    }
    double t = 0;
    const int steps = 200;
    for (size_t j = 0; j < n; ++j) {
        const REF_MOVE &g = mv[j];
        for (int i = 0; i < steps; ++i) {
            double tau = (i + 0.5) / steps;
            double s = g.len * (1 - std::cos(M_PI * tau)) / 2, ds = g.len * M_PI * std::sin(M_PI * tau) / 2 / steps;
            double v = std::min({g.vnom, std::sqrt(v2[j] + 2 * g.acc * s), std::sqrt(v2[j + 1] + 2 * g.acc * (g.len - s))});
            t += ds / v;
        }
    }
    return t;
}

// Generated programs: a dense 3D finishing raster, a pocket of many corners, small arcs,
// and a run of tiny moves whose braking distance spans several blocks.
std::vector<PT> finishing() {
    std::vector<PT> p{{0, 0, 20, 0, 0}};
    for (int row = 0; row <= 60; ++row) {
        double y = row * 0.5;
        for (int i = 0; i <= 200; ++i) {
            double x = (row % 2 ? 200 - i : i) * 0.25;
            p.push_back({x, y, 5 + 2 * std::sin(x / 4) * std::cos(y / 3), 2400, 1});
        }
    }
    return p;
}

std::vector<PT> pocket() {
    std::vector<PT> p{{0, 0, 10, 0, 0}};
    for (int level = 1; level <= 4; ++level) {
        double z = -level * 1.5;
        p.push_back({50, 30, 2, 0, 0});
        p.push_back({50, 30, z, 300, 1});
        for (int ring = 1; ring <= 40; ++ring) {
            double dx = ring * 1.2, dy = ring * 0.7;
            p.push_back({50 + dx, 30 - dy, z, 1800, 1});
            p.push_back({50 + dx, 30 + dy, z, 1800, 1});
            p.push_back({50 - dx, 30 + dy, z, 1800, 1});
            p.push_back({50 - dx, 30 - dy, z, 1800, 1});
            p.push_back({50 + dx, 30 - dy, z, 1800, 1});
        }
        p.push_back({50, 30, 10, 0, 0});
    }
    return p;
}

std::vector<PT> small_arcs() {
    std::vector<PT> p{{0, 0, 0, 0, 0}};
    for (int c = 0; c < 150; ++c) {
        double r = 0.3 + 0.1 * (c % 20), cx = (c % 15) * 8.0, cy = (c / 15) * 8.0;
        p.push_back({cx + r, cy, 0, 1500, 1});
        for (int k = 1; k <= 36; ++k) {
            double t = 2 * M_PI * k / 36;
            p.push_back({cx + r * std::cos(t), cy + r * std::sin(t), -0.1 * k / 36, 1500, 1});
        }
    }
    return p;
}

std::vector<PT> tiny_moves() {
    std::vector<PT> p{{0, 0, 0, 0, 0}};
    for (int k = 1; k <= 30000; ++k) p.push_back({k * 0.004, 0.002 * std::sin(k * 0.01), 0, 6000, 1});
    return p;
}

STANOK_T mixed_machine() {
    STANOK_T m = test_machine();
    m.vmax[0] = 150;
    m.vmax[1] = 120;
    m.vmax[2] = 40;
    m.amax[0] = 800;
    m.amax[1] = 600;
    m.amax[2] = 200;
    m.vlin = 140;
    m.alin = 700;
    m.rapid = 140;
    m.jd = 0.02;
    return m;
}

TEST_F(PlanTest, AgreesWithTheReferencePlanner) {
    const struct {
        const char *name;
        std::vector<PT> pts;
    } programs[] = {{"dense 3D finishing", finishing()}, {"pocket with many corners", pocket()},
                    {"small arcs", small_arcs()}, {"tiny moves", tiny_moves()}};
    STANOK_T machines[2] = {mixed_machine(), test_machine()};
    for (const auto &prog : programs)
        for (const STANOK_T &m : machines) {
            load(prog.pts);
            double ours = total(m), ref = ref_plan(m);
            ASSERT_GT(ref, 0) << prog.name;
            EXPECT_NEAR(ours, ref, 0.005 * ref) << prog.name;
            // No move runs faster than its feed, so the plan never beats length over feed.
            float length, minutes;
            KDR_TOTALS(length, minutes);
            EXPECT_GT(ours, minutes * 60.0 * 0.9999) << prog.name;
            std::printf("%s: planned %.3f s, reference %.3f s, length over feed %.3f s\n", prog.name, ours, ref,
                        minutes * 60.0);
        }
}

// ---- monotone in the accelerations ----------------------------------------------------

std::vector<PT> random_program(std::mt19937 &rng) {
    std::uniform_real_distribution<double> len(0.001, 15), dir(-1, 1), feed(0, 9000), coin(0, 1);
    std::vector<PT> p{{0, 0, 0, 0, 0}};
    int n = 20 + static_cast<int>(rng() % 400);
    for (int k = 0; k < n; ++k) {
        PT q = p.back();
        double d[3] = {dir(rng), dir(rng), coin(rng) < 0.3 ? dir(rng) : 0}, l = len(rng);
        double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-12;
        if (coin(rng) > 0.05) {  // else a move that goes nowhere
            q.x += d[0] / norm * l;
            q.y += d[1] / norm * l;
            q.z += d[2] / norm * l;
        }
        q.kind = coin(rng) < 0.1 ? 0 : 1;
        q.feed = coin(rng) < 0.1 ? 0 : feed(rng);
        p.push_back(q);
    }
    return p;
}

TEST_F(PlanTest, RaisingAnAccelerationNeverLengthensTheTime) {
    std::mt19937 rng(2027);
    std::uniform_real_distribution<double> vel(20, 200), acc(50, 2000), jd(0, 0.1);
    for (int trial = 0; trial < 40; ++trial) {
        load(random_program(rng));
        STANOK_T m = test_machine();
        for (int a = 0; a < 3; ++a) {
            m.vmax[a] = vel(rng);
            m.amax[a] = acc(rng);
        }
        m.rapid = vel(rng);
        m.jd = jd(rng);
        if (trial % 2) m.alin = acc(rng);
        double base = total(m);
        ASSERT_TRUE(std::isfinite(base));
        for (int which = 0; which < 4; ++which) {
            STANOK_T faster = m;
            double &a = which < 3 ? faster.amax[which] : faster.alin;
            a = std::isfinite(a) ? a * 1.7 : a;
            double t = total(faster);
            EXPECT_LE(t, base * (1 + 1e-12) + 1e-12) << "trial " << trial << " acceleration " << which;
        }
    }
}

}  // namespace
