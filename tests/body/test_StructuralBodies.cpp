// Bar and membrane generators: exact node and element values, masses, and
// the refusals of input outside the limits.

#include "BodyTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

using Geometry = std::map<std::string, double>;

// Builds one body and returns it with its result and its captured messages. The body keeps a
// pointer to the Console inside the same object, so that object lives on the heap: handing the
// unique_ptr to the caller does not move it and the pointer stays good.
std::unique_ptr<BuiltBody> Build(const std::string& keyword, CParseXMP::BodyProp prop, double density = 1.0)
{
    auto built = std::make_unique<BuiltBody>();
    built->Body.reset(CreateBodyByKeyword(keyword));
    // Set before Initial, because the messages the tests compare are written while Initial runs.
    built->Body->Console = &built->Console;
    // prop is a copy, so the caller's stays as it was and can be built again. The name B is the
    // one quoted in the expected messages below, as in "LineForBar body B".
    prop.Name = "B";
    prop.Type = keyword;
    built->Ok = built->Body->Initial(prop, 1, density, built->Log);
    return built;
}

// Shorthand for bodies described by Geometry alone; the other fields of the property keep their
// defaults. Density 1 makes masses equal to volumes wherever a test leaves it out.
std::unique_ptr<BuiltBody> Build(const std::string& keyword, const Geometry& g, double density = 1.0)
{
    CParseXMP::BodyProp prop;
    prop.Geometry = g;
    return Build(keyword, prop, density);
}

// Compares to within a few units in the last place. A failed ASSERT in a helper leaves the helper
// and not the test, so a missing node i is reported without being read and the calling test
// carries on.
void ExpectNode(const CBody& b, std::size_t i, double x, double y, double z)
{
    ASSERT_LT(i, b.Nodes.size());
    EXPECT_DOUBLE_EQ(b.Nodes[i].Position[0], x) << "node " << i;
    EXPECT_DOUBLE_EQ(b.Nodes[i].Position[1], y) << "node " << i;
    EXPECT_DOUBLE_EQ(b.Nodes[i].Position[2], z) << "node " << i;
}

// Checks a run of bars starting at index first, so that a later group can be checked without
// listing the earlier ones. The order inside a pair matters, since Node[0] to Node[1] also sets
// the sense of the bar. Bars beyond the run are not looked at; callers check the count themselves.
void ExpectBars(const CBody& b, const std::vector<std::pair<unsigned, unsigned>>& bars, std::size_t first = 0)
{
    for (std::size_t k = 0; k < bars.size(); ++k) {
        ASSERT_LT(first + k, b.Bars.size());
        EXPECT_EQ(b.Bars[first + k].Node[0], bars[k].first) << "bar " << first + k;
        EXPECT_EQ(b.Bars[first + k].Node[1], bars[k].second) << "bar " << first + k;
    }
}

// Total mass of the nodes against rho A sum(L) of the bars.
void ExpectBarMass(const CBody& b, double rho)
{
    double nodes = 0.0, bars = 0.0;
    for (const CMPMFENode& n : b.Nodes)
        nodes += n.Mass;
    for (const CMPMBarElement& e : b.Bars)
        bars += rho * e.Volume;
    // The tolerance below is relative to this sum. Without the check a body with no bars would
    // compare 0 with 0 and pass.
    ASSERT_GT(bars, 0.0);
    EXPECT_NEAR(nodes, bars, 1e-12 * bars);
}

// Console and standard error of a refused body.
std::string Refusal(const std::string& keyword, const CParseXMP::BodyProp& prop)
{
    std::ostringstream err;
    // Standard error is caught for the length of the build. The old buffer has to go back before
    // err is destroyed at the end of this function, or std::cerr would be left writing to a dead
    // buffer.
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    auto b = Build(keyword, prop);
    std::cerr.rdbuf(old);
    EXPECT_FALSE(b->Ok) << keyword;
    // Console text comes first and standard error after it, whichever was written first. The
    // expected strings of the refusal tests have to follow that order.
    return b->Console.str() + err.str();
}

std::string Refusal(const std::string& keyword, const Geometry& g)
{
    CParseXMP::BodyProp prop;
    prop.Geometry = g;
    return Refusal(keyword, prop);
}

// Writes text to a file whose name is unique to the running test and returns its path. Using the
// same name twice within one test replaces the earlier content.
std::string WriteFile(const std::string& name, const std::string& text)
{
    // The running test's name goes first: tests run in parallel.
    const char* dir = std::getenv("TEST_TMPDIR");
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    // No test info exists outside a running test; the prefix is then empty instead of read through
    // a null pointer.
    const std::string prefix = t ? std::string(t->test_suite_name()) + "." + t->name() + "." : std::string();
    const std::string path = std::string(dir ? dir : "/tmp/") + prefix + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a generator opens it.
    std::ofstream(path) << text;
    return path;
}

} // namespace

TEST(LineForBar, TwoLinesExactValues)
{
    auto b = Build("LineForBar", {{"nb_lines", 2}, {"extend_direction", 0}, {"expand_direction", 1},
                                  {"internal", 0.5}, {"length", 2}, {"element_size", 1}, {"sectional_area", 0.0001}},
                   7800);
    ASSERT_TRUE(b->Ok);
    const CBody& body = *b->Body;
    EXPECT_EQ(body.ElementType, 1);
    ASSERT_EQ(body.NodeCount, 6u);
    ASSERT_EQ(body.ElementCount, 4u);
    // Nodes run along a line before the next line starts: i % 3 is the x position, and nodes 3 to
    // 5 lie on the second line at y 0.5.
    for (int i = 0; i < 6; ++i)
        ExpectNode(body, i, i % 3, i < 3 ? 0.0 : 0.5, 0.0);
    ExpectBars(body, {{0, 1}, {1, 2}, {3, 4}, {4, 5}});
    for (const CMPMBarElement& e : body.Bars) {
        EXPECT_DOUBLE_EQ(e.Length, 1.0);
        EXPECT_DOUBLE_EQ(e.Volume, 0.0001);
        // Density x area x length: 7800 x 0.0001 x 1 = 0.78.
        EXPECT_DOUBLE_EQ(e.Mass, 0.78);
        EXPECT_EQ(e.Direction[0], 1.0);
        EXPECT_EQ(e.Direction[1] + e.Direction[2], 0.0);
    }
    for (int i = 0; i < 6; ++i) {
        // Nodes 1 and 4 are the middles of their lines. They take half of two bars, 0.39 + 0.39 =
        // 0.78, while an end node takes half of one.
        const bool end = i % 3 != 1;
        EXPECT_DOUBLE_EQ(body.Nodes[i].Mass, end ? 0.39 : 0.78);
        EXPECT_EQ(body.Nodes[i].ElementCount, end ? 1 : 2);
    }
    ExpectBarMass(body, 7800);
}

TEST(LineForBar, BarCountRoundsHalfDownAndStartIsSinglePrecision)
{
    // With element_size 1 the ratio equals the length: 2.5 lies exactly halfway and gives 2 bars,
    // 2.6 gives 3.
    const struct
    {
        double length;
        unsigned bars;
    } rows[] = {{3, 3}, {2.5, 2}, {2.6, 3}};
    for (const auto& r : rows) {
        auto b = Build("LineForBar", {{"nb_lines", 1}, {"extend_direction", 2}, {"expand_direction", 0},
                                      {"length", r.length}, {"element_size", 1}, {"x0", 0.1},
                                      {"sectional_area", 1e-4}});
        ASSERT_TRUE(b->Ok);
        EXPECT_EQ(b->Body->ElementCount, r.bars) << r.length;
        // The bars keep element_size and are not stretched to the length asked: 2.5 ends at z = 2
        // and 2.6 at z = 3.
        EXPECT_EQ(b->Body->Nodes.back().Position[2], r.bars);
        // 0.1f widened to double is about 0.1000000015, not 0.1, and the comparison is exact. A
        // start position kept in double precision would fail here.
        EXPECT_EQ(b->Body->Nodes[0].Position[0], static_cast<double>(0.1f));
    }
    // No lines is a valid request that gives an empty body. Length, element_size and
    // sectional_area are left out here, and their absence is not refused when there is no line to
    // build.
    auto none = Build("LineForBar", {{"nb_lines", 0}, {"extend_direction", 0}, {"expand_direction", 1}});
    EXPECT_TRUE(none->Ok);
    EXPECT_TRUE(none->Body->Nodes.empty() && none->Body->Bars.empty());
}

TEST(LineForBar, Refusals)
{
    // A geometry that is accepted as it stands; each row below replaces one value of it, so the
    // refusal can be put down to that value.
    const Geometry good = {{"nb_lines", 1}, {"extend_direction", 0}, {"expand_direction", 1}, {"length", 2},
                           {"element_size", 1}, {"sectional_area", 1e-4}};
    const struct
    {
        const char* key;
        double value;
        const char* message;
    } rows[] = {
        {"expand_direction", 0,
         "*** Input Error *** LineForBar body B: Geometry extend_direction and expand_direction must be two different "
         "codes of 0, 1, 2: '0', '0'\n wrong direction 0 0\n"},
        {"extend_direction", 3,
         "*** Input Error *** LineForBar body B: Geometry extend_direction and expand_direction must be two different "
         "codes of 0, 1, 2: '3', '1'\n wrong direction 3 1\n"},
        {"nb_lines", 256, "*** Input Error *** LineForBar body B: Geometry nb_lines must be a whole number from 0 to 255: '256'\n"},
        {"nb_lines", -1, "*** Input Error *** LineForBar body B: Geometry nb_lines must be a whole number from 0 to 255: '-1'\n"},
        {"element_size", 0, "*** Input Error *** LineForBar body B: Geometry element_size must be a positive number: '0'\n"},
        {"length", 0.4, "*** Input Error *** LineForBar body B: Geometry length must be at least half of element_size: '0.4'\n"},
        // A bar's mass is density x area x length.
        {"sectional_area", 0, "*** Input Error *** LineForBar body B: Geometry sectional_area must be a positive number: '0'\n"},
        {"sectional_area", -2e-6,
         "*** Input Error *** LineForBar body B: Geometry sectional_area must be a positive number: '-2e-06'\n"},
    };
    for (const auto& r : rows) {
        Geometry g = good;
        g[r.key] = r.value;
        // The whole output is compared, so an extra message or a changed line fails as well as a
        // missing one.
        EXPECT_EQ(Refusal("LineForBar", g), r.message) << r.key;
    }
}

namespace {
// Two lines in x and two in y, 1 apart with bars of 0.5: a unit square with two bars on each side.
// Area 1 and the default density 1 make a bar's mass equal to its length.
const Geometry kNet = {{"nb_lines_x", 2}, {"nb_lines_y", 2}, {"nb_layers_z", 1}, {"internal_x", 1},
                       {"internal_y", 1}, {"element_size_x", 0.5}, {"element_size_y", 0.5}, {"sectional_area", 1}};
// Returns a copy of g in which the entries of more replace or join the existing ones. g is passed
// by value, so kNet stays unchanged between cases.
Geometry With(Geometry g, const Geometry& more)
{
    for (const auto& kv : more)
        g[kv.first] = kv.second;
    return g;
}
} // namespace

TEST(NettyForBar, BaseNetLayersAndCopies)
{
    auto b = Build("NettyForBar", kNet);
    ASSERT_TRUE(b->Ok);
    const CBody& net = *b->Body;
    ASSERT_EQ(net.NodeCount, 8u);
    ASSERT_EQ(net.ElementCount, 8u);
    // The expected numbering: the three nodes of the x-line at y 0, the three at y 1, and last the
    // inner nodes of the two y-lines. The corners belong to both directions but appear once, which
    // is why there are 8 nodes and not 12.
    const double pos[8][2] = {{0, 0}, {0.5, 0}, {1, 0}, {0, 1}, {0.5, 1}, {1, 1}, {0, 0.5}, {1, 0.5}};
    for (int i = 0; i < 8; ++i) {
        ExpectNode(net, i, pos[i][0], pos[i][1], 0);
        EXPECT_EQ(net.Nodes[i].ElementCount, 2);
        EXPECT_DOUBLE_EQ(net.Nodes[i].Mass, 0.5);
    }
    // The x-lines come first, then the y-lines level by level: both lower halves (0-6, 2-7) before
    // both upper halves (6-3, 7-5).
    ExpectBars(net, {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {0, 6}, {2, 7}, {6, 3}, {7, 5}});
    EXPECT_EQ(net.Bars[4].Direction[1], 1.0);
    ExpectBarMass(net, 1.0);

    auto layers = Build("NettyForBar", With(kNet, {{"nb_layers_z", 2}, {"internal_z", 1}, {"element_size_z", 1}}));
    ASSERT_TRUE(layers->Ok);
    EXPECT_EQ(layers->Body->NodeCount, 16u);
    // The second layer repeats the first with node numbers 8 higher, and the two layers fill bars
    // 0 to 15. The uprights follow from 16 and stand at the four crossings 0, 2, 3 and 5, not at
    // the mid-side nodes.
    ExpectBars(*layers->Body, {{0, 8}, {2, 10}, {3, 11}, {5, 13}}, 16);
    EXPECT_EQ(layers->Body->Bars[16].Direction[2], 1.0);
    // Without element_size_z no uprights are made: the two layers remain as 2 x 8 separate bars
    // and the body is still built.
    auto loose = Build("NettyForBar", With(kNet, {{"nb_layers_z", 2}, {"internal_z", 1}}));
    EXPECT_EQ(loose->Body->ElementCount, 16u);

    // colum_nb_copy counts the copies beside the original, so 2 gives three nets and 24 nodes. The
    // step is the net's own extent plus the interval, 1 + 1 = 2, which places the copies at x + 2
    // and x + 4.
    auto row = Build("NettyForBar", With(kNet, {{"colum_nb_copy", 2}, {"line_direction", 0}, {"colum_interval", 1}}));
    ASSERT_TRUE(row->Ok);
    ASSERT_EQ(row->Body->NodeCount, 24u);
    for (int i = 0; i < 8; ++i) {
        ExpectNode(*row->Body, 8 + i, pos[i][0] + 2, pos[i][1], 0);
        ExpectNode(*row->Body, 16 + i, pos[i][0] + 4, pos[i][1], 0);
        EXPECT_EQ(row->Body->Nodes[8 + i].ElementCount, 2);
    }
    // The bars of the first copy follow the 8 of the original and repeat them with node numbers
    // raised by 8, so nothing joins one net to the next.
    ExpectBars(*row->Body, {{8, 9}, {9, 10}, {11, 12}, {12, 13}, {8, 14}, {10, 15}, {14, 11}, {15, 13}}, 8);
    ExpectBarMass(*row->Body, 1.0);

    // line_nb_copy counts the rows with the original one included, unlike colum_nb_copy: (1 + 1)
    // nets per row x 2 rows = 4 nets, 32 nodes. Copies along line_direction are numbered first,
    // then the next row.
    auto rows = Build("NettyForBar", With(kNet, {{"colum_nb_copy", 1}, {"line_direction", 0}, {"colum_interval", 1},
                                                 {"line_nb_copy", 2}, {"colum_direction", 1}, {"line_interval", 1}}));
    ASSERT_TRUE(rows->Ok);
    ASSERT_EQ(rows->Body->NodeCount, 32u);
    ExpectNode(*rows->Body, 8, 2, 0, 0);  // (1, 0)
    ExpectNode(*rows->Body, 16, 0, 2, 0); // (0, 1)
    ExpectNode(*rows->Body, 24, 2, 2, 0); // (1, 1)
}

TEST(NettyForBar, IntervalsExtensionsAndRefusals)
{
    // 1 / 0.3 = 3.33 gives three bars, which are stretched to 1/3 so that they fill the gap
    // between the y-lines exactly.
    auto thirds = Build("NettyForBar", With(kNet, {{"element_size_x", 0.3}}));
    ASSERT_TRUE(thirds->Ok);
    EXPECT_EQ(thirds->Body->Bars[0].Length, 1.0 / 3.0);
    EXPECT_EQ(thirds->Body->Nodes[3].Position[0], 1.0); // x-line 0 ends at the y-line
    // In single precision 0.7 is slightly less than 0.7, so the quotient by 0.1 falls just under 7
    // and is cut to 6. The count is then 2 x 6 bars in x and 2 x 2 in y, 16 in all.
    auto seventh = Build("NettyForBar", With(kNet, {{"internal_x", 0.7}, {"element_size_x", 0.1}}));
    ASSERT_TRUE(seventh->Ok);
    // Six bars between the y-lines, not seven.
    EXPECT_EQ(seventh->Body->ElementCount, 16u);
    EXPECT_NEAR(seventh->Body->Bars[0].Length, 0.7 / 6, 1e-7);
    // Likewise 0.005 is 0.00499999988... in single precision: sizes of
    // 0.0025 fit once per gap, in every build (an optimised build that
    // skipped the rounding made two).
    auto halves = Build("NettyForBar", With(kNet, {{"internal_x", 0.005}, {"internal_y", 0.005},
                                                   {"element_size_x", 0.0025}, {"element_size_y", 0.0025}}));
    ASSERT_TRUE(halves->Ok);
    // One bar per side of the square. The quotient is just under 2 and is cut to 1, so the bar
    // spans the whole gap and has the single-precision gap as its length.
    EXPECT_EQ(halves->Body->ElementCount, 4u);
    EXPECT_EQ(halves->Body->Bars[0].Length, static_cast<double>(0.005f));

    // An extension of 1 in pieces of 0.4 gives 2.5, cut to two bars of 0.5. They continue both
    // x-lines on the low side, to x = -0.5 and x = -1, and add 4 nodes and 4 bars to the net's 8
    // and 8.
    auto ext = Build("NettyForBar", With(kNet, {{"extend_x_dp", 0.4}, {"extend_x_length", 1}}));
    ASSERT_TRUE(ext->Ok);
    const CBody& e = *ext->Body;
    ASSERT_EQ(e.NodeCount, 12u);
    ASSERT_EQ(e.ElementCount, 12u);
    ExpectNode(e, 8, -0.5, 0, 0);
    ExpectNode(e, 9, -0.5, 1, 0);
    ExpectNode(e, 10, -1, 0, 0);
    // Nodes and bars are added step by step over both lines, not line by line. The bars touching
    // the net run inwards (8 to 0), the outer ones run outwards (8 to 10).
    ExpectBars(e, {{8, 0}, {9, 3}, {8, 10}, {9, 11}}, 8);
    EXPECT_EQ(e.Nodes[0].ElementCount, 3);
    EXPECT_EQ(e.Nodes[10].ElementCount, 1);
    ExpectBarMass(e, 1.0);

    // Each row is laid over kNet. Unlike LineForBar, a net refuses zero lines. The extension row
    // asks for 1 / 0.001 = 1000 pieces where 255 is the limit, and the copy rows set colum_nb_copy
    // as well as the value they test.
    const struct
    {
        Geometry change;
        const char* why;
    } rows[] = {
        {{{"nb_lines_x", 0}}, "nb_lines_x must be a whole number at least 1: '0'"},
        {{{"nb_lines_y", 0}}, "nb_lines_y must be a whole number at least 1: '0'"},
        {{{"nb_layers_z", 256}}, "nb_layers_z must be a whole number from 1 to 255: '256'"},
        {{{"element_size_x", 1.5}}, "element_size_x must be above 0, at most internal_x and above internal_x / 1e8: '1.5'"},
        {{{"element_size_y", 0}}, "element_size_y must be above 0, at most internal_y and above internal_y / 1e8: '0'"},
        {{{"extend_y_dp", 0.001}, {"extend_y_length", 1}}, "extend_y_length must be above 0 and at most 255 times extend_y_dp: '1'"},
        {{{"colum_nb_copy", 1}, {"line_direction", 3}}, "line_direction must be one of 0, 1, 2: '3'"},
        {{{"colum_nb_copy", 1}, {"line_nb_copy", 0.5}}, "line_nb_copy must be a whole number at least 1: '0.5'"},
        {{{"colum_nb_copy", 1}, {"line_nb_copy", 2}, {"colum_direction", -1}}, "colum_direction must be one of 0, 1, 2: '-1'"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Refusal("NettyForBar", With(kNet, r.change)),
                  std::string("*** Input Error *** NettyForBar body B: Geometry ") + r.why + "\n");
}

TEST(PointForBar, FilesInAnyOrderAndSeparator)
{
    // The same bar three times: nodes in order, nodes reversed with blank lines between, and
    // commas, tabs and spaces mixed. Node and bar lines both have four fields, so nb_nodes and
    // nb_elements are what tell them apart: here two lines of nodes, then one bar.
    const char* texts[] = {
        "1 0 0 0\n2 2 0 0\n1 1 2 0.01\n",
        "\n2 2 0 0\n\n1 0 0 0\n1 1 2 0.01\n\n",
        "1,0,0,0\n2 , 2 ,0\t0\n1\t1, 2 0.01\n",
    };
    int k = 0;
    for (const char* text : texts) {
        CParseXMP::BodyProp prop;
        prop.PointFile = WriteFile("bars" + std::to_string(k++) + ".txt", text);
        prop.Geometry = {{"nb_nodes", 2}, {"nb_elements", 1}};
        auto b = Build("PointForBar", prop, 100);
        ASSERT_TRUE(b->Ok) << text << b->Console.str();
        const CBody& body = *b->Body;
        EXPECT_EQ(body.ElementType, 1);
        // File numbers start at 1 and indices at 0. Node 2 lands at index 1 even in the text that
        // lists it first.
        ExpectNode(body, 1, 2, 0, 0);
        const CMPMBarElement& bar = body.Bars[0];
        EXPECT_DOUBLE_EQ(bar.Length, 2.0);
        // Area 0.01 x length 2 = 0.02; at density 100 the bar weighs 2 and each of its nodes takes
        // 1.
        EXPECT_DOUBLE_EQ(bar.Volume, 0.02);
        EXPECT_DOUBLE_EQ(bar.Mass, 2.0);
        EXPECT_EQ(bar.Direction[0], 1.0);
        EXPECT_DOUBLE_EQ(body.Nodes[0].Mass, 1.0);
        EXPECT_EQ(body.Nodes[1].ElementCount, 1);
        EXPECT_EQ(body.SectionalArea, 0.01);
    }
}

namespace {
// One message covers a bad or repeated bar number, a bad node, coinciding nodes and a bad area, so
// the rows below share it.
const std::string kBar =
    "must give a new bar number from 1 to nb_elements, two nodes from 1 to nb_nodes at different places and a positive "
    "sectional area";
} // namespace

TEST(PointForBar, LinksListsAndErrors)
{
    CParseXMP::BodyProp link;
    // PLink reads lines that PointForBar refuses further down: the trailing comma and the fifth
    // field on a bar line do no harm. On a node line the fifth field is the component number, 2
    // for node 3, and it is 0 where left out.
    link.PointFile = WriteFile("link.txt", "1 0 0 0,\n2 1 0 0\n3, 1, 1, 0, 2\n1 1 2 0.5 9\n2 2 3 0.25\n");
    link.Geometry = {{"nb_nodes", 3}, {"nb_elements", 2}};
    auto l = Build("PLink", link, 2);
    ASSERT_TRUE(l->Ok) << l->Console.str();
    EXPECT_TRUE(l->Body->NodeComponentFlag);
    EXPECT_EQ(l->Body->TypeName, "PLinkBar");
    ExpectNode(*l->Body, 2, 1, 1, 0);
    EXPECT_EQ(l->Body->Nodes[2].ComponentID, 2);
    EXPECT_EQ(l->Body->Nodes[0].ComponentID, 0);
    // Both bars have length 1, so their masses are 2 x 0.5 = 1 and 2 x 0.25 = 0.5.
    EXPECT_DOUBLE_EQ(l->Body->Bars[0].Mass, 1.0);
    EXPECT_DOUBLE_EQ(l->Body->Bars[1].Mass, 0.5);
    EXPECT_EQ(l->Body->SectionalArea, 0.25);
    ExpectBarMass(*l->Body, 2.0);

    // Points and elements given as lists need no counts in Geometry. id0 and id1 are positions in
    // the point list, counted from 1.
    CParseXMP::BodyProp lists;
    lists.Points = {{{"x", 0}, {"y", 0}}, {{"x", 0}, {"y", 3}}};
    lists.Elements = {{{"element_id", 1}, {"id0", 1}, {"id1", 2}, {"sectional_area", 1}}};
    auto i = Build("PointForBar", lists);
    ASSERT_TRUE(i->Ok);
    EXPECT_EQ(i->Body->Bars[0].Direction[1], 1.0);
    EXPECT_DOUBLE_EQ(i->Body->Bars[0].Length, 3.0);

    // nodes and bars are the counts claimed in Geometry, and text is what the file really holds.
    // Several rows keep the file valid in itself and make it wrong through the counts, such as two
    // bars asked of a file with one.
    const struct
    {
        const char* what;
        const char* text;
        double nodes, bars;
        std::string why;
    } files[] = {
        {"five fields", "1 0 0 0\n2 1 0 0\n1 1 2 0.01 7\n", 2, 1, "line 3 must hold four fields"},
        {"trailing comma", "1 0 0 0,\n2 1 0 0\n1 1 2 0.01\n", 2, 1, "line 1 must hold four fields"},
        {"node number", "1 0 0 0\n3 1 0 0\n1 1 2 0.01\n", 2, 1,
         "line 2 must begin with a node number from 1 to nb_nodes"},
        {"bar node", "1 0 0 0\n2 1 0 0\n1 1 3 0.01\n", 2, 1, "line 3 " + kBar},
        {"bar number", "1 0 0 0\n2 1 0 0\n2 1 2 0.01\n", 2, 1, "line 3 " + kBar},
        {"bar twice", "1 0 0 0\n2 1 0 0\n1 1 2 0.01\n1 1 2 0.01\n", 2, 2, "line 4 " + kBar},
        {"bar missing", "1 0 0 0\n2 1 0 0\n1 1 2 0.01\n", 2, 2, "has no line for bar 2 of nb_elements"},
        {"coinciding nodes", "1 0 0 0\n2 0 0 0\n1 1 2 0.01\n", 2, 1, "line 3 " + kBar},
        {"text number", "x 0 0 0\n2 1 0 0\n1 1 2 0.01\n", 2, 1,
         "line 1 must begin with a node number from 1 to nb_nodes"},
        {"counts beyond the file", "1 0 0 0\n", 2e9, 0, "holds fewer lines than nb_nodes and nb_elements ask for"},
    };
    for (const auto& f : files) {
        CParseXMP::BodyProp prop;
        // The same name is rewritten for each row; the path in the expected message therefore
        // stays the same too.
        prop.PointFile = WriteFile("badbars.txt", f.text);
        prop.Geometry = {{"nb_nodes", f.nodes}, {"nb_elements", f.bars}};
        EXPECT_EQ(Refusal("PointForBar", prop), "There is error in the file " + prop.PointFile +
                                                    "\n*** Input Error *** PointForBar body B: Geometry file " + f.why +
                                                    ": '" + prop.PointFile + "'\n")
            << f.what;
    }
    CParseXMP::BodyProp missing;
    missing.PointFile = "/nonexistent/orvantide/bars.txt";
    EXPECT_EQ(Refusal("PointForBar", missing), "Can't read the file /nonexistent/orvantide/bars.txt\n*** Input Error "
                                               "*** PointForBar body B: Geometry file cannot be read: "
                                               "'/nonexistent/orvantide/bars.txt'\n");
    // Three ways to miss with two points: 3 is past the end, 1 is the same point as id0 and would
    // give a bar of no length, 0 is below the first number.
    for (double id1 : {3.0, 1.0, 0.0}) {
        CParseXMP::BodyProp bad = lists;
        bad.Elements[0]["id1"] = id1;
        EXPECT_EQ(Refusal("PointForBar", bad),
                  "There is error in the element list of body B\n*** Input Error *** PointForBar body B: Element 1 id0 "
                  "and id1 must be two points of the list (1 to 2) at different places: '1', '" +
                      std::to_string(static_cast<int>(id1)) + "'\n")
            << id1;
    }
}

TEST(RectangluarForMembrane, MeshAndMass)
{
    // 2 / 0.5 = 4 cells by 1 / 0.5 = 2 cells: 5 x 3 = 15 nodes and 8 elements.
    auto b = Build("RectangluarForMembrane", {{"length_direction", 0}, {"length", 2}, {"length_dp", 0.5},
                                              {"width_direction", 1}, {"width", 1}, {"width_dp", 0.5},
                                              {"thickness", 0.01}, {"z0", 3}},
                   1000);
    ASSERT_TRUE(b->Ok);
    const CBody& m = *b->Body;
    EXPECT_EQ(m.ElementType, 2);
    ASSERT_EQ(m.NodeCount, 15u);
    ASSERT_EQ(m.MembraneCount, 8u);
    // Nodes run along the length first, five to a row: row 2, place 3 is x = 3 x 0.5 and y = 2 x
    // 0.5. z0 shifts the whole sheet to z = 3.
    ExpectNode(m, 5 * 2 + 3, 1.5, 1.0, 3.0);
    // The corners go round the cell, 0, 1, then 6 and 5 in the next row. Listing them row by row
    // as 0, 1, 5, 6 would cross the sides.
    const std::uint32_t first[4] = {0, 1, 6, 5};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(m.Membranes[0].Node[k], first[k]);
    double mass = 0.0, expected = 0.0;
    for (const CMembraneElement& e : m.Membranes) {
        EXPECT_DOUBLE_EQ(e.Area, 0.25);
        EXPECT_FALSE(e.Triangle);
        expected += 1000 * e.Thickness * e.Area;
    }
    for (const CMPMFENode& n : m.Nodes)
        mass += n.Mass;
    EXPECT_NEAR(mass, expected, 1e-12 * expected);
    // Checks the element sum itself against density x thickness x sheet area, 1000 x 0.01 x 2 =
    // 20. The line above would still pass if an element were missing from both sums.
    EXPECT_NEAR(expected, 1000 * 0.01 * 2.0, 1e-12);

    // 1 / 0.3 gives three cells, stretched so that the last node falls on 1.0 and not on 0.9. With
    // one cell across, that makes 4 x 2 = 8 nodes.
    auto thirds = Build("RectangluarForMembrane", {{"length_direction", 2}, {"length", 1}, {"length_dp", 0.3},
                                                   {"width_direction", 0}, {"width", 1}, {"width_dp", 1},
                                                   {"thickness", 0.01}});
    ASSERT_TRUE(thirds->Ok);
    EXPECT_EQ(thirds->Body->NodeCount, 8u);
    EXPECT_DOUBLE_EQ(thirds->Body->Nodes[3].Position[2], 1.0);

    const Geometry good = {{"length_direction", 0}, {"length", 1}, {"length_dp", 0.5},
                           {"width_direction", 1}, {"width", 1}, {"width_dp", 0.5}, {"thickness", 0.01}};
    const struct
    {
        const char* key;
        double value;
        const char* why;
    } rows[] = {{"length_dp", 0, "length_dp must be above 0 and at most length: '0'"},
                {"length_dp", 2, "length_dp must be above 0 and at most length: '2'"},
                {"width_dp", -1, "width_dp must be above 0 and at most width: '-1'"},
                {"width_direction", 0, "width_direction must be one of 0, 1, 2 other than length_direction: '0'"},
                {"length_direction", 3, "length_direction must be one of 0, 1, 2: '3'"},
                {"thickness", -0.01, "thickness must be a positive number: '-0.01'"}};
    for (const auto& r : rows) {
        Geometry g = good;
        g[r.key] = r.value;
        EXPECT_EQ(Refusal("RectangluarForMembrane", g),
                  std::string("*** Input Error *** RectangluarForMembrane body B: Geometry ") + r.why + "\n");
    }
}

TEST(PointForMembrane, TrianglesAreReorderedAndBadIdsRefused)
{
    CParseXMP::BodyProp prop;
    // Ten points on a grid three wide; i / 3 is an integer division and gives the row. The tenth
    // point stands alone at (0, 3).
    for (int i = 0; i < 10; ++i)
        prop.Points.push_back({{"x", double(i % 3)}, {"y", double(i / 3)}});
    // A triangle is written as four ids with two neighbours equal, counting the last and the first
    // as neighbours. made holds the indices from 0: the first three are the distinct corners in
    // the same cyclic order, and the fourth repeats the third or the first. So 4, 7, 7, 9 becomes
    // 9, 4, 7, 7, stored as 8, 3, 6, 6.
    const struct
    {
        double ids[4];
        bool triangle;
        std::uint32_t made[4];
    } rows[] = {
        {{4, 4, 7, 9}, true, {3, 6, 8, 3}}, {{4, 7, 7, 9}, true, {8, 3, 6, 6}}, {{4, 7, 9, 9}, true, {3, 6, 8, 8}},
        {{4, 7, 9, 4}, true, {3, 6, 8, 3}}, {{5, 8, 8, 9}, true, {8, 4, 7, 7}}, {{1, 2, 5, 4}, false, {0, 1, 4, 3}},
    };
    for (const auto& r : rows)
        prop.Elements.push_back({{"id0", r.ids[0]}, {"id1", r.ids[1]}, {"id2", r.ids[2]}, {"id3", r.ids[3]},
                                 {"thickness", 0.5}, {"area", 2}});
    // Mass per element is 3 x 0.5 x 2 = 3, from the area given in the list: the quadrilateral 1,
    // 2, 5, 4 covers 1 on the grid but counts as 2.
    auto b = Build("PointForMembrane", prop, 3);
    ASSERT_TRUE(b->Ok) << b->Console.str();
    const CBody& m = *b->Body;
    ASSERT_EQ(m.MembraneCount, 6u);
    for (std::size_t e = 0; e < 6; ++e) {
        EXPECT_EQ(m.Membranes[e].Triangle, rows[e].triangle) << e;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(m.Membranes[e].Node[k], rows[e].made[k]) << e;
    }
    // A triangle's mass goes to its three nodes in thirds.
    EXPECT_DOUBLE_EQ(m.Nodes[2].Mass, 0.0);
    // Point 9 is a corner of the five triangles and takes a third of 3 from each, 5 in all. Point
    // 3 belongs to no element and keeps mass 0.
    EXPECT_DOUBLE_EQ(m.Nodes[8].Mass, 5 * 3.0 / 3.0);
    double mass = 0.0;
    for (const CMPMFENode& n : m.Nodes)
        mass += n.Mass;
    EXPECT_NEAR(mass, 6 * 3.0, 1e-12 * 18);

    CParseXMP::BodyProp diagonal = prop;
    // The equal ids are opposite corners here, which leaves no triangle. The message uses three
    // numberings: node indices from 0 (3 6 3 8), the element_id 7, and the place in the list
    // (Element 1) with the ids as given.
    diagonal.Elements = {{{"element_id", 7}, {"id0", 4}, {"id1", 7}, {"id2", 4}, {"id3", 9}}};
    EXPECT_EQ(Refusal("PointForMembrane", diagonal),
              "error node ids 3 6 3 8 in the 7 element of\n*** Input Error *** PointForMembrane body B: Element 1 id0, "
              "id1, id2, id3 make neither a quadrilateral nor a triangle: '4', '7', '4', '9'\n");
    CParseXMP::BodyProp outside = prop;
    outside.Elements = {{{"id0", 1}, {"id1", 2}, {"id2", 11}, {"id3", 4}}};
    EXPECT_EQ(Refusal("PointForMembrane", outside), "There is error in the element list of body B\n*** Input Error *** "
                                                    "PointForMembrane body B: Element 1 id2 must be a point of the list "
                                                    "(1 to 10): '11'\n");
    CParseXMP::BodyProp file;
    file.PointFile = WriteFile("membrane.txt", "1 0 0 0\n");
    EXPECT_EQ(Refusal("PointForMembrane", file),
              "There is error in the file " + file.PointFile +
                  "\n*** Input Error *** PointForMembrane body B: Geometry file is read for no membrane mesh: it must "
                  "hold blank lines only: '" +
                  file.PointFile + "'\n");
}

TEST(CylinderForMembrane, HalfRingsOfParticlesWithArcVolume)
{
    // radius 1: n_c = trunc(6.2831852 / dp) = 10 with dp 0.6.
    auto b = Build("CylinderForMembrane", {{"radius", 1}, {"height", 1.2}, {"dp", 0.6}, {"thickness", 0.1},
                                           {"generatrix_direction", 2}, {"bodymodel", 1}},
                   100);
    ASSERT_TRUE(b->Ok) << b->Console.str();
    const CBody& c = *b->Body;
    EXPECT_EQ(c.ElementType, 0); // stepped as particles
    // bodymodel 1 takes half the circle with both ends, 10 / 2 + 1 = 6 particles per ring. The
    // height gives 1.2 / 0.6 + 1 = 3 rings.
    ASSERT_EQ(c.ParticleCount, 6u * 3u);
    // mid is the middle of the wall, 1 - 0.1 / 2. The shortened value of two pi is deliberate in
    // effect: the comparisons allow a few units in the last place, and a more exact constant would
    // shift the angles by far more.
    const double dTheta = 6.2831852 / 10, mid = 0.95;
    EXPECT_DOUBLE_EQ(c.Particles[5].Position[0], mid * std::cos(5 * dTheta));
    EXPECT_DOUBLE_EQ(c.Particles[5].Position[1], mid * std::sin(5 * dTheta));
    EXPECT_DOUBLE_EQ(c.Particles[6 + 5].Position[2], 0.6);
    // Arc length at mid-wall x dp along the axis x thickness: 0.5969 x 0.6 x 0.1, about 0.0358.
    const double volume = mid * dTheta * 0.6 * 0.1;
    EXPECT_DOUBLE_EQ(c.Particles[0].Volume, volume);
    EXPECT_DOUBLE_EQ(c.Particles[0].Mass, volume * 100);

    const Geometry good = {{"radius", 1}, {"height", 1}, {"dp", 0.5}, {"generatrix_direction", 0}, {"thickness", 0.1}};
    // The second dp row asks for 6.28 / 7 particles around the circle, which is cut to 0 and
    // refused. The height row asks for 0.1, less than the dp of 0.5.
    const struct
    {
        const char* key;
        double value;
        const char* message;
    } rows[] = {
        {"generatrix_direction", 3,
         "wrong direction for generatrix 3\n*** Input Error *** CylinderForMembrane body B: Geometry "
         "generatrix_direction must be one of 0, 1, 2: '3'\n"},
        {"dp", 0,
         "dp must be specifed or ndiv_cir\n*** Input Error *** CylinderForMembrane body B: Geometry dp must be a "
         "positive number: '0'\n"},
        {"bodymodel", 4,
         " wrong parameter value bodyshape for cylinder plat4\n*** Input Error *** CylinderForMembrane body B: "
         "Geometry bodymodel must be one of 0, 1, 2: '4'\n"},
        {"dp", 7,
         "*** Input Error *** CylinderForMembrane body B: Geometry dp must give from 1 to 2147483647 particles around "
         "the radius: '7'\n"},
        {"height", 0.1,
         "*** Input Error *** CylinderForMembrane body B: Geometry height must be at least dp and at most 2147483647 "
         "times dp: '0.1'\n"},
    };
    for (const auto& r : rows) {
        Geometry g = good;
        g[r.key] = r.value;
        EXPECT_EQ(Refusal("CylinderForMembrane", g), r.message) << r.key;
    }
}

// An element body that makes no element takes no part in the run (its nodes
// get their mass from the elements): it is named with the reason, on the
// console and in the log, as an empty particle body is. A whole body warns
// of nothing.
TEST(EmptyElementBodies, ABodyOfNoElementIsNamedWithWhy)
{
    // A plate of 32 x 32 x 6 elements; the cases below spoil one or two of its lengths.
    const Geometry plate = {{"dp", 0.0005}, {"x0", 0.0}, {"y0", 0.0}, {"z0", 0.0},
                            {"lx", 0.016}, {"ly", 0.016}, {"lz", 0.003}};
    auto with = [](Geometry g, const char* key, double v) {
        g[key] = v;
        return g;
    };
    // A length left out is reported differently from a length of 0: "it has no lz" against "its lz
    // is 0".
    Geometry noLz = plate;
    noLz.erase("lz");
    CParseXMP::BodyProp membranePoints;
    membranePoints.Points = {{{"x", 0.0}, {"y", 0.0}, {"z", 0.0}}, {{"x", 1.0}, {"y", 0.0}, {"z", 0.0}}};
    CParseXMP::BodyProp cylinder;
    cylinder.Geometry = {{"radius", 1.0}, {"height", 1.0}, {"thickness", 0.1}, {"radian", 90.0}, {"dp", 0.1}};
    cylinder.ElementType = "Membrane2";
    auto geometry = [](const Geometry& g) {
        CParseXMP::BodyProp prop;
        prop.Geometry = g;
        return prop;
    };
    // The sign of -0 shows in the message, and a positive length below dp is compared with dp
    // instead of being called zero. In the zero-width bar, lz equals dp and is enough for one
    // element, so ly alone is named.
    const struct
    {
        const char* Name;
        const char* Keyword;
        CParseXMP::BodyProp Prop;
        const char* Warning; // empty: none
    } cases[] = {
        {"the whole plate", "BlockForFEM", geometry(plate), ""},
        {"lz -0", "BlockForFEM", geometry(with(plate, "lz", -0.0)), "makes no element: its lz is -0"},
        {"lz 0", "BlockForFEM", geometry(with(plate, "lz", 0.0)), "makes no element: its lz is 0"},
        {"lz 1e-9", "BlockForFEM", geometry(with(plate, "lz", 1e-9)),
         "makes no element: dp 0.0005 is more than its lz 1e-09"},
        {"thinner than dp", "BlockForFEM", geometry(with(plate, "lz", 0.0001)),
         "makes no element: dp 0.0005 is more than its lz 0.0001"},
        {"lx -0", "BlockForFEM", geometry(with(plate, "lx", -0.0)), "makes no element: its lx is -0"},
        {"a bar of zero width", "BlockForFEM", geometry(with(with(plate, "ly", 0.0), "lz", 0.0005)),
         "makes no element: its ly is 0"},
        {"no lz", "BlockForFEM", geometry(noLz), "makes no element: it has no lz"},
        {"membrane nodes without elements", "PointForMembrane", membranePoints,
         "makes no element: its Geometry places none"},
        {"a cylinder of membranes", "CylinderForFEM", cylinder,
         "makes no node: its ElementType 'Membrane2' is not meshed (only Shell201 is)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto b = Build(c.Keyword, c.Prop);
        // A body that makes nothing is still accepted: these cases are warnings, not refusals.
        ASSERT_TRUE(b->Ok) << b->Console.str();
        const std::string warning = std::string("+++ Warning +++ Body B ") + c.Warning + "\n";
        if (*c.Warning == '\0') {
            EXPECT_GT(b->Body->Hexahedra.size(), 0u);
            EXPECT_EQ(b->Console.str().find("Warning"), std::string::npos) << b->Console.str();
        } else {
            // Searched for and not compared whole, since the console may hold other text besides
            // the warning.
            EXPECT_NE(b->Console.str().find(warning), std::string::npos) << b->Console.str();
            EXPECT_NE(b->Log.str().find(warning), std::string::npos) << b->Log.str();
        }
    }
}

// A hexahedron block is built to whole elements of dp: a length that is not
// a whole number of them is cut to the last whole element, and the body says
// so once, on the console and in the log, with the lengths asked and built,
// since the body then holds less mass than its geometry asks. A length that
// is a whole number of elements in decimal (0.3 of dp 0.1) is not cut by the
// round-off of the division, and says nothing.
TEST(HexahedronBlockLength, ALengthCutToWholeElementsIsSaidOnce)
{
    // Elements is written as the product of the counts per direction. 0.0049 / 0.0005 = 9.8 is cut
    // to 9, so 0.0045 is built. With dp 0.3, lengths 1 and 0.7 are cut to 3 and 2 elements, and
    // the uncut ly is not mentioned. In doubles 0.3 / 0.1 is 2.9999999999999996, which still has
    // to count as 3.
    const struct
    {
        const char* Name;
        Geometry G;
        std::size_t Elements;
        const char* Warning; // empty: none
    } cases[] = {
        {"lz 4.9 mm of dp 0.5 mm", {{"dp", 0.0005}, {"lx", 0.002}, {"ly", 0.002}, {"lz", 0.0049}}, 4 * 4 * 9,
         "+++ Warning +++ Body B is built shorter, to whole elements of dp 0.0005: lz 0.0045 of the 0.0049 asked\n"},
        {"two lengths cut", {{"dp", 0.3}, {"lx", 1.0}, {"ly", 0.3}, {"lz", 0.7}}, 3 * 1 * 2,
         "+++ Warning +++ Body B is built shorter, to whole elements of dp 0.3: lx 0.9 of the 1 asked, lz 0.6 of the "
         "0.7 asked\n"},
        {"whole in decimal", {{"dp", 0.1}, {"lx", 0.3}, {"ly", 0.6}, {"lz", 0.7}}, 3 * 6 * 7, ""},
        {"whole", {{"dp", 0.0005}, {"lx", 0.002}, {"ly", 0.002}, {"lz", 0.005}}, 4 * 4 * 10, ""},
        // No element at all: the empty body's warning alone.
        {"thinner than dp", {{"dp", 0.0005}, {"lx", 0.002}, {"ly", 0.002}, {"lz", 0.0001}}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto b = Build("BlockForFEM", c.G);
        ASSERT_TRUE(b->Ok) << b->Console.str();
        EXPECT_EQ(b->Body->Hexahedra.size(), c.Elements);
        double mass = 0.0;
        for (const CMPMFENode& n : b->Body->Nodes)
            mass += n.Mass;
        const double dp = c.G.at("dp");
        // Density is 1, so the mass is the volume actually built, not the volume asked: 144 x
        // 0.0005 cubed in the first case. With no element both sides and the tolerance are 0, and
        // the check still holds.
        EXPECT_NEAR(mass, static_cast<double>(c.Elements) * dp * dp * dp, 1e-12 * mass);
        const std::string console = b->Console.str();
        // Looks for this phrase and not for "Warning", because the block thinner than dp does get
        // a warning, the one for an empty body.
        const std::size_t at = console.find("built shorter");
        if (*c.Warning == '\0') {
            EXPECT_EQ(at, std::string::npos) << console;
            continue;
        }
        EXPECT_NE(console.find(c.Warning), std::string::npos) << console;
        // Searching again from one character past the first hit finds a second notice if there is
        // one.
        EXPECT_EQ(console.find("built shorter", at + 1), std::string::npos) << "said once: " << console;
        EXPECT_NE(b->Log.str().find(c.Warning), std::string::npos) << b->Log.str();
    }
}
