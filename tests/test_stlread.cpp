// STL reader: binary and ASCII files as exporters write them, the two told apart by size
// rather than by the first word, and hostile files refused with a message or cut to what
// they hold.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/stlread.h"
#include "tests/e2e.h"
#include "tests/stl_fixture.h"
#include "tests/tmpdir.h"

namespace {

// Reads STL data from byte strings and from files, and checks the triangles, bounds, counters and
// error messages that come back. read_text hands the bytes over under the name M.STL, which
// refusals must repeat. two_rects supplies four known triangles that the fixture encodes as binary
// or ASCII, and expect_same compares them corner by corner, in order. Several tests pass one model
// to read after read, so a read must replace what the model held and not add to it.
bool read_text(const std::string &bytes, STL_MODEL_T &m, std::string &error) {
    return STL_READ_BYTES(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), "M.STL", m, error);
}

// Two rectangles of two triangles each. The second reaches y -3 and 1000 and z 7.25, outside the
// first, so bounds taken from the first one alone would be wrong.
std::vector<STL_TRI> two_rects() {
    std::vector<STL_TRI> t;
    STL_FIXTURE_RECT(t, 0, 0, 10, 5, -1);
    STL_FIXTURE_RECT(t, 2.5f, -3, 4, 1e3f, 7.25f, true);
    return t;
}

void expect_same(const std::vector<STL_TRI> &want, const STL_MODEL_T &m) {
    // The size check guards the indexing below. ASSERT leaves only this helper; the calling test
    // goes on.
    ASSERT_EQ(m.tri.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k)
        for (int p = 0; p < 3; ++p)
            for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(m.tri[k].v[p][a], want[k].v[p][a]) << k << " " << p << " " << a;
}

TEST(StlRead, BinaryAndAsciiGiveTheSameTriangles) {
    std::vector<STL_TRI> t = two_rects();
    STL_MODEL_T m;
    std::string error;
    ASSERT_TRUE(read_text(STL_FIXTURE_BINARY(t), m, error)) << error;
    EXPECT_FALSE(m.ascii);
    expect_same(t, m);
    // Both y bounds come from the second rectangle.
    EXPECT_FLOAT_EQ(m.lo[1], -3);
    EXPECT_FLOAT_EQ(m.hi[1], 1e3f);
    ASSERT_TRUE(read_text(STL_FIXTURE_ASCII(t), m, error)) << error;
    EXPECT_TRUE(m.ascii);
    expect_same(t, m);
}

TEST(StlRead, BinaryWhoseHeaderBeginsWithSolidIsStillBinary) {
    // Many exporters write "solid NAME" into the binary header; the size settles it.
    std::vector<STL_TRI> t = two_rects();
    STL_MODEL_T m;
    std::string error;
    // The header is 80 bytes, the count 4 and a record 50, so four triangles make 284 bytes, in
    // agreement with the count.
    ASSERT_TRUE(read_text(STL_FIXTURE_BINARY(t, "solid part exported"), m, error)) << error;
    EXPECT_FALSE(m.ascii);
    expect_same(t, m);
}

TEST(StlRead, BinaryCountsAgainstTheFileSize) {
    std::vector<STL_TRI> t = two_rects();
    STL_MODEL_T m;
    std::string error;
    // A count of 0 with records present: the records are read.
    ASSERT_TRUE(read_text(STL_FIXTURE_BINARY(t, "x", 0), m, error)) << error;
    EXPECT_EQ(m.tri.size(), 4u);
    // A count beyond the file: what the file holds, the rest counted as missing.
    ASSERT_TRUE(read_text(STL_FIXTURE_BINARY(t, "x", 1000000000), m, error)) << error;
    EXPECT_EQ(m.tri.size(), 4u);
    // The shortfall is the claimed count less the records found.
    EXPECT_EQ(m.truncated, 1000000000 - 4);
    // A half record at the end is not read.
    std::string cut = STL_FIXTURE_BINARY(t);
    // 284 - 20 = 264 bytes hold 84 + 3 * 50 and 30 bytes of the fourth record, so three triangles
    // are read and one is counted as missing.
    cut.resize(cut.size() - 20);
    ASSERT_TRUE(read_text(cut, m, error)) << error;
    EXPECT_EQ(m.tri.size(), 3u);
    EXPECT_EQ(m.truncated, 1);
}

TEST(StlRead, FacetsWithCornersThatAreNoNumbersAreLeftOut) {
    std::vector<STL_TRI> t = two_rects();
    // One bad coordinate drops its whole triangle: two of the four go, and the counter counts
    // facets, not corners.
    t[1].v[2][1] = NAN;
    t[2].v[0][0] = INFINITY;
    STL_MODEL_T m;
    std::string error;
    ASSERT_TRUE(read_text(STL_FIXTURE_BINARY(t), m, error)) << error;
    EXPECT_EQ(m.tri.size(), 2u);
    EXPECT_EQ(m.non_finite, 2);
    // 1e39 is a well-formed number but exceeds the float range of about 3.4e38, so the corner is
    // not finite. The read still succeeds, with no triangles.
    ASSERT_TRUE(read_text("solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1e39 0 0\nvertex 0 1 0\n"
                          "endloop\nendfacet\nendsolid a\n",
                          m, error))
        << error;
    EXPECT_EQ(m.tri.size(), 0u);
    EXPECT_EQ(m.non_finite, 1);
}

TEST(StlRead, AsciiPolygonsAreFannedAndKeywordsTakeAnyCase) {
    STL_MODEL_T m;
    std::string error;
    ASSERT_TRUE(read_text("  SOLID quad\r\nFACET NORMAL 0 0 1\r\nOuter Loop\r\nvertex 0 0 1\r\nvertex 2 0 1\r\n"
                          "vertex 2 2 1.5e0\r\nvertex 0 2 1\r\nENDLOOP\r\nendfacet\r\nendsolid\r\n",
                          m, error))
        << error;
    // Four corners give the fan 0-1-2 and 0-2-3. The second triangle therefore has corner 2, with
    // z 1.5, in the middle and corner 3, with y 2, at the end.
    ASSERT_EQ(m.tri.size(), 2u);
    EXPECT_FLOAT_EQ(m.tri[1].v[1][2], 1.5f);
    EXPECT_FLOAT_EQ(m.tri[1].v[2][1], 2);
}

struct BAD_CASE {
    // The name doubles as the test's name, so it may hold only letters, digits and underscores.
    const char *name, *text, *message;
};

// Words are read without regard to line ends, so the fourth number after a vertex is met where a
// keyword should stand and is reported as unexpected. Line numbers count from 1, with the solid
// line as the first.
const BAD_CASE BAD_CASES[] = {
    {"too_short", "abc", "too short"},
    {"letters_for_number", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 zero 0\n", "line 4: \"vertex\" wants 3 numbers"},
    {"vertex_outside_loop", "solid a\nvertex 0 0 0\n", "line 2: \"vertex\" outside a loop"},
    {"two_vertices", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\n",
     "fewer than three"},
    {"ends_in_facet", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n", "ends inside a facet"},
    {"unknown_word", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0 0\n", "line 4: unexpected \"0\""},
    {"outer_without_loop", "solid a\nfacet normal 0 0 1\nouter\nendfacet\n", "\"outer\" not followed"},
    {"nested_facet", "solid a\nfacet normal 0 0 1\nfacet\n", "line 3: \"facet\" inside a facet"},
};

class StlBad : public ::testing::TestWithParam<BAD_CASE> {};

TEST_P(StlBad, IsRefusedWithAMessage) {
    STL_MODEL_T m;
    std::string error;
    EXPECT_FALSE(read_text(GetParam().text, m, error));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    EXPECT_NE(error.find("M.STL"), std::string::npos) << error;
    // Facets read before the error must not be left in the model.
    EXPECT_TRUE(m.tri.empty());
}

// The lambda names the cases by their name field instead of by index.
INSTANTIATE_TEST_SUITE_P(Cases, StlBad, ::testing::ValuesIn(BAD_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StlRead, HostileSizesAreBounded) {
    STL_MODEL_T m;
    std::string error;
    // An endless word: refused once past the token limit, not kept whole.
    std::string word = "solid a\n" + std::string(10 * STL_MAX_TOKEN, 'x');
    EXPECT_FALSE(read_text(word, m, error));
    EXPECT_NE(error.find("longer than"), std::string::npos) << error;
    // A loop of more corners than allowed.
    std::string loop = "solid a\nfacet normal 0 0 1\nouter loop\n";
    // The <= makes one corner more than STL_MAX_LOOP, the smallest loop that must be refused.
    for (int k = 0; k <= STL_MAX_LOOP; ++k) loop += "vertex 0 0 0\n";
    EXPECT_FALSE(read_text(loop, m, error));
    EXPECT_NE(error.find("more than"), std::string::npos) << error;
    // A binary file (sparse on disk) with more records than the limit is refused before
    // anything is allocated for them.
    TEST_TMPDIR tmp{"stlhuge"};
    std::string head(84, ' ');
    // One record above the limit, written into bytes 80 to 83, where a binary STL keeps its count.
    uint32_t count = static_cast<uint32_t>(STL_MAX_TRIANGLES + 1);
    std::memcpy(&head[80], &count, 4);
    E2E_WRITE("huge.stl", head);
    // The size agrees with the count, so the file is not merely truncated and the limit itself
    // must refuse it.
    std::filesystem::resize_file("huge.stl", 84 + 50 * static_cast<uintmax_t>(count));
    EXPECT_FALSE(STL_READ("huge.stl", m, error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

TEST(StlRead, FilesOnDiskAndTheirErrors) {
    TEST_TMPDIR tmp{"stlread"};
    std::vector<STL_TRI> t = two_rects();
    E2E_WRITE("part.stl", STL_FIXTURE_BINARY(t));
    STL_MODEL_T m;
    std::string error;
    ASSERT_TRUE(STL_READ("PART.STL", m, error)) << error;  // names match regardless of case
    expect_same(t, m);
    // Corners and bounds must move together: z -1 + 3 = 2, the low x 0 + 1 = 1, the high z 7.25 +
    // 3 = 10.25.
    STL_SHIFT(m, 1, 2, 3);
    EXPECT_FLOAT_EQ(m.tri[0].v[0][2], 2);
    EXPECT_FLOAT_EQ(m.lo[0], 1);
    EXPECT_FLOAT_EQ(m.hi[2], 10.25f);
    EXPECT_FALSE(STL_READ("missing.stl", m, error));
    EXPECT_NE(error.find("cannot open missing.stl"), std::string::npos) << error;
    // The file exists and opens, so the complaint must be about its length.
    E2E_WRITE("empty.stl", "");
    EXPECT_FALSE(STL_READ("empty.stl", m, error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
}

}  // namespace
