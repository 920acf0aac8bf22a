/*
 * Checks how a boundary condition picks the nodes or elements it acts on, how its load curve
 * follows from an input record, and how both survive a restart file. Members come from a box,
 * through initial or the select functions, or from the record's own list, and MemberCount has to
 * follow the Members vector throughout. The restart tests write through Serialize, read into a
 * fresh object and then repeat the reading on damaged and shortened bytes.
 */
#include "domain/GeneralizedBC.h"

#include "TestRestartFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace testrestart;

// Sets the position only; the box selection in these tests depends on nothing else.
CMPMFENodeRot NodeAt(double x, double y, double z)
{
    CMPMFENodeRot n;
    n.Position[0] = x;
    n.Position[1] = y;
    n.Position[2] = z;
    return n;
}

// The arguments are indices into a node vector. They are not checked here, so a test can name a
// node that does not exist.
CShellBLTElement Shell(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    CShellBLTElement e;
    e.Node[0] = a;
    e.Node[1] = b;
    e.Node[2] = c;
    e.Node[3] = d;
    return e;
}

// Gives all six limits and marks the record as a box. Direction stays at its default until the
// caller sets it.
CParseXMP::BoundaryConditionProp BoxRecord(double xmin, double xmax, double ymin, double ymax, double zmin,
                                           double zmax)
{
    CParseXMP::BoundaryConditionProp r;
    r.IsBox = true;
    r.Box = {{"xmin", xmin}, {"xmax", xmax}, {"ymin", ymin}, {"ymax", ymax}, {"zmin", zmin}, {"zmax", zmax}};
    return r;
}

TEST(Box, ContainsAndContainsAny)
{
    const CBox box(0, 1, 0, 1, 0, 1);
    EXPECT_EQ(box.valid, 1);
    // The third point lies outside by 1e-7 in x alone, so it also shows that no tolerance is
    // applied.
    const double pts[3][3] = {{0, 0, 0}, {1, 1, 1}, {1.0000001, 0.5, 0.5}};
    EXPECT_TRUE(box.contains(pts, 2)); // limits included
    EXPECT_FALSE(box.contains(pts, 3));
    EXPECT_FALSE(box.contains_any(pts + 2, 1));
    EXPECT_TRUE(box.contains_any(pts, 3));
    // With no points, contains holds trivially while contains_any has nothing to find.
    EXPECT_TRUE(box.contains(pts, 0));
    EXPECT_FALSE(box.contains_any(pts, 0));
}

TEST(GeneralizedBC, DefaultsAndFlatBoxSelectsThePlane)
{
    CGeneralizedBC bc;
    EXPECT_EQ(bc.Type, 0);
    EXPECT_EQ(bc.Direction, -1);
    EXPECT_EQ(bc.MemberCount, 0u);
    // An untouched curve gives 1, so a load scaled by it would be unchanged.
    EXPECT_EQ(bc.LoadCurve.CurrentValue(1.0), 1.0);

    // Nodes 0, 1 and 5 lie on the x = 0 face of the box; -0.0 compares equal to 0. Node 2 is off
    // the plane by 1e-12, node 3 has y = 2 and node 4 has z = -0.1.
    std::vector<CMPMFENodeRot> nodes = {NodeAt(0, 0, 0), NodeAt(0, 1, 1), NodeAt(1e-12, 0.5, 0.5),
                                        NodeAt(0, 2, 0), NodeAt(0, 0.5, -0.1), NodeAt(-0.0, 0.3, 0.3)};
    bc.Type = 1;
    // Equal xmin and xmax make a box without thickness, which still selects because limits are
    // included.
    CParseXMP::BoundaryConditionProp rec = BoxRecord(0, 0, 0, 1, 0, 1);
    rec.Direction = 2;
    bc.initial(rec, static_cast<unsigned>(nodes.size()), 0, nodes, {});
    EXPECT_EQ(bc.Direction, 2);
    EXPECT_EQ(bc.Members, (std::vector<std::uint32_t>{0, 1, 5}));
    EXPECT_EQ(bc.MemberCount, 3u);

    // A second selection adds to the first; the node count limits the walk.
    EXPECT_EQ(bc.select_nodes(2, nodes, CBox(-1, 1, -1, 3, -1, 1)), 2u);
    // 3 + 2 = 5: nodes 0 and 1 are now listed twice, as a selection does not remove duplicates.
    // The return value counts only what that call added.
    EXPECT_EQ(bc.MemberCount, 5u);
    EXPECT_EQ(bc.Members.size(), 5u);
    // A count beyond the node vector walks only the nodes that exist.
    EXPECT_EQ(bc.select_nodes(100, nodes, CBox(-1, 1, -1, 3, -1, 1)), 6u);
}

TEST(GeneralizedBC, ElementSelectionModes)
{
    // Element 0: three nodes inside the unit box, one outside.
    // Element 1: all four inside. Element 2: none inside. Element 3: a node that does not exist.
    std::vector<CMPMFENodeRot> nodes = {NodeAt(0, 0, 0), NodeAt(1, 0, 0), NodeAt(1, 1, 0), NodeAt(0, 1, 0),
                                        NodeAt(2, 1, 0), NodeAt(3, 3, 3), NodeAt(4, 4, 4)};
    std::vector<CShellBLTElement> shells;
    shells.push_back(Shell(0, 1, 4, 3));
    shells.push_back(Shell(0, 1, 2, 3));
    shells.push_back(Shell(5, 6, 5, 6));
    shells.push_back(Shell(0, 1, 2, 99));
    const CBox box(0, 1, 0, 1, -1, 1);

    CGeneralizedBC all;
    // Mode 1 wants every node inside. Element 0 fails through node 4 at x = 2, element 3 through
    // index 99 in a vector of seven nodes.
    EXPECT_EQ(all.select_elements(4, shells, nodes, box, 1), 1u);
    EXPECT_EQ(all.Members, (std::vector<std::uint32_t>{1}));

    CGeneralizedBC any;
    // Mode 2 is content with one node inside, which lets element 0 in. Element 3 stays out
    // although three of its nodes are inside, because of its missing node.
    EXPECT_EQ(any.select_elements(4, shells, nodes, box, 2), 2u);
    EXPECT_EQ(any.Members, (std::vector<std::uint32_t>{0, 1}));

    // initial uses mode 1 for type 2, and leaves the direction alone.
    CGeneralizedBC fromRecord;
    fromRecord.Type = 2;
    CParseXMP::BoundaryConditionProp rec = BoxRecord(0, 1, 0, 1, -1, 1);
    rec.Direction = 3;
    fromRecord.initial(rec, 0, 4, nodes, shells);
    EXPECT_EQ(fromRecord.Members, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(fromRecord.Direction, -1);
}

TEST(GeneralizedBC, LoadCurveAndMemberListFromRecord)
{
    struct Case
    {
        const char* kind;
        std::map<std::string, double> parameter;
        double t, expected;
    };
    // Each row gives a curve kind, its parameters, a time and the expected value. Past EndTime the
    // value is 0; the harmonic row is 2 * sin(3 * 1 + 0.5); "Point" interpolates halfway between 0
    // and 100; an unknown kind gives 1.
    const Case cases[] = {
        {"Constant", {{"Magnitude", 10.0}}, 1.0e20, 10.0},
        {"Constant", {{"Magnitude", 10.0}, {"EndTime", 0.001}}, 0.002, 0.0},
        {"Harmonic", {{"Magnitude", 2.0}, {"omega", 3.0}, {"theta", 0.5}}, 1.0, 2.0 * std::sin(3.5)},
        {"Harmonic", {{"Magnitude", 2.0}, {"omega", 3.0}, {"EndTime", 0.5}}, 1.0, 0.0},
        {"Point", {}, 0.5, 50.0},
        {"Other", {}, 5.0, 1.0},
    };
    for (const Case& c : cases) {
        CParseXMP::BoundaryConditionProp rec;
        rec.Type = "Velocity";
        // No box is set, so the members are this list as it stands, and initial can be called with
        // empty node and shell vectors.
        rec.Member = {5, 7};
        rec.LoadCurve.Type = c.kind;
        rec.LoadCurve.Parameter = c.parameter;
        rec.LoadCurve.CurvePoints = {{{"t", 0.0}, {"f", 0.0}}, {{"t", 1.0}, {"f", 100.0}}, {{"t", 2.0}, {"f", 0.0}}};
        CGeneralizedBC bc;
        bc.Type = 3;
        bc.initial(rec, 0, 0, {}, {});
        EXPECT_DOUBLE_EQ(bc.LoadCurve.CurrentValue(c.t), c.expected) << c.kind;
        EXPECT_EQ(bc.Members, (std::vector<std::uint32_t>{5, 7}));
        EXPECT_EQ(bc.MemberCount, 2u);
    }
}

TEST(GeneralizedBC, RoundTrip)
{
    CGeneralizedBC bc;
    bc.Type = 4;
    bc.Direction = 1;
    bc.LoadCurve.set_value({0.0, 1.0}, {3.0, 6.0});
    // The middle index is above the signed 32-bit maximum and would come back changed from a
    // signed or narrower field.
    bc.Members = {3, 4000000000u, 9};
    // Set by hand because Members was assigned directly, without a selection to count it.
    bc.MemberCount = 3;
    const std::string path = Write("gbc", [&](CDatabaseFile& f) { EXPECT_TRUE(bc.Serialize(f)); });
    Read(path, [&](CDatabaseFile& f) {
        CGeneralizedBC g;
        ASSERT_TRUE(g.Unserialize(f));
        EXPECT_EQ(g.Type, 4);
        EXPECT_EQ(g.Direction, 1);
        EXPECT_EQ(g.Members, bc.Members);
        EXPECT_EQ(g.MemberCount, 3u);
        EXPECT_EQ(g.LoadCurve.Times, bc.LoadCurve.Times);
        EXPECT_EQ(g.LoadCurve.Values, bc.LoadCurve.Values);
        // Halfway between 3 and 6, which shows that the curve can be evaluated right after
        // reading, not just that its points match.
        EXPECT_DOUBLE_EQ(g.LoadCurve.CurrentValue(0.5), 4.5);
    });

    // A cleared condition (no members, curve without points) reads back as such.
    CGeneralizedBC cleared = bc;
    // Clearing drops members and curve points but keeps the type, which is why 4 is expected again
    // below.
    cleared.clear();
    const std::string path2 = Write("gbc_cleared", [&](CDatabaseFile& f) { cleared.Serialize(f); });
    Read(path2, [&](CDatabaseFile& f) {
        CGeneralizedBC g;
        EXPECT_TRUE(g.Unserialize(f));
        EXPECT_TRUE(g.Members.empty());
        EXPECT_EQ(g.LoadCurve.PointCount, 0u);
        EXPECT_EQ(g.Type, 4);
    });

    // Records of another name are skipped.
    const std::string path3 = Write("gbc_extra", [&](CDatabaseFile& f) {
        // Placed before the condition's own records, so the reader has to skip the string by its
        // type to find them.
        f.WriteNameAndType("Future", CDatabaseFile::TypeString);
        f.WriteString("ignored");
        bc.Serialize(f);
    });
    Read(path3, [&](CDatabaseFile& f) {
        CGeneralizedBC g;
        EXPECT_TRUE(g.Unserialize(f));
        EXPECT_EQ(g.Members, bc.Members);
    });
}

TEST(GeneralizedBC, DamagedRecordsEndCleanly)
{
    CGeneralizedBC bc;
    bc.Type = 1;
    bc.Direction = 2;
    bc.LoadCurve.set_value({0.0, 1.0, 2.0}, {3.0, 6.0, 1.0});
    bc.Members = {1, 2, 3, 4};
    bc.MemberCount = 4;
    const std::string path = Write("gbc_damage", [&](CDatabaseFile& f) { bc.Serialize(f); });
    const std::vector<unsigned char> bytes = Gunzip(path);
    Damage("gbc", bytes, [](CDatabaseFile& f) {
        CGeneralizedBC g;
        const bool ok = g.Unserialize(f);
        // Has to hold whether or not reading succeeded: a count larger than the vector would send
        // later loops past its end.
        EXPECT_EQ(g.MemberCount, g.Members.size());
        return ok;
    }, 400);
    // Truncated records are refused.
    const std::string cut = TempPath("gbc_cut");
    // Tries every length short of the full one. Even a cut that loses only the last byte must be
    // refused, so a partly read condition never counts as complete.
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        Gzip(cut, bytes.data(), len);
        Read(cut, [&](CDatabaseFile& f) {
            CGeneralizedBC g;
            EXPECT_FALSE(g.Unserialize(f)) << len;
        });
    }
}

} // namespace
