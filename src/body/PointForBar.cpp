/*
 * Builds bar bodies from node and element lists, given inline or in a text file, through one
 * reader that both body classes share. Each Create makes a temporary reader on its own body. The
 * reader sizes the arrays, stores the node positions and only then makes bars, because a bar's
 * length, direction, mass and volume are computed from positions already stored. The first bad
 * entry ends the read, and the result of InputError goes back to the caller.
 */
#include "body/PointForBar.h"

#include "body/StructuralInput.h"
#include "body/TextLines.h"
#include "input/InputCheck.h"

#include <cmath>
#include <vector>

using StructuralInput::Integer;
using StructuralInput::Value;

namespace {

// Bars from node and element lists; linked bars also give each node its own
// component number.
class BarListReader
{
public:
    BarListReader(CBody& body, bool linked) : m_Body(body), m_Linked(linked) {}

    bool Create(CParseXMP::BodyProp& prop)
    {
        m_Body.ElementType = BodyCode::Bars;
        if (m_Linked)
            m_Body.NodeComponentFlag = true;
        return prop.PointFile.empty() ? ReadLists(prop) : ReadFile(prop);
    }

private:
    CBody& m_Body;
    bool m_Linked;
    // One flag per bar, set by MakeBar. It exposes a bar number used twice and, at the end of a
    // file, a number never used.
    std::vector<bool> m_Made;

    // Replaces whatever the body held. m_Made gets the same length as Bars, and MakeBar relies on
    // that when it checks a bar index against m_Made alone.
    void Size(std::uint32_t nodes, std::uint32_t bars)
    {
        m_Body.NodeCount = nodes;
        m_Body.ElementCount = bars;
        m_Body.Nodes.assign(nodes, CMPMFENode());
        m_Body.Bars.assign(bars, CMPMBarElement());
        m_Made.assign(bars, false);
    }

    // Bar b from node p to node q (0-based); false for an index outside its
    // list, a bar made twice or two coinciding nodes.
    bool MakeBar(std::int64_t b, std::int64_t p, std::int64_t q, double area)
    {
        const std::int64_t nodes = m_Body.NodeCount;
        // The range test on b must stay ahead of m_Made[b], which would otherwise be read out of
        // bounds. Callers may pass -1 for an unusable number and have it refused here.
        if (b < 0 || b >= static_cast<std::int64_t>(m_Made.size()) || m_Made[b] || p < 0 || p >= nodes || q < 0 ||
            q >= nodes)
            return false;
        const double* xp = m_Body.Nodes[p].Position;
        const double* xq = m_Body.Nodes[q].Position;
        const double d[3] = {xq[0] - xp[0], xq[1] - xp[1], xq[2] - xp[2]};
        const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The negated comparisons refuse NaN as well as zero and negative values, and they come
        // before the division by L below.
        if (!(L > 0.0) || !(area > 0.0))
            return false;
        m_Body.SectionalArea = area;
        const double direction[3] = {d[0] / L, d[1] / L, d[2] / L};
        // Each end node is handed half the bar's mass. With density 8, area 0.5 and length 2 the
        // arguments are 8 * 0.5 * 2 / 2 = 4 for the node mass, 1 for the volume and 2 for the
        // length.
        m_Body.AllocateBar(static_cast<int>(b), static_cast<int>(p), static_cast<int>(q), direction,
                           m_Body.Density * area * L / 2.0, area * L, L);
        m_Made[b] = true;
        return true;
    }

    bool ReadLists(const CParseXMP::BodyProp& prop)
    {
        // The list lengths set the counts here, so nb_nodes and nb_elements are not consulted for
        // inline lists.
        Size(static_cast<std::uint32_t>(prop.Points.size()), static_cast<std::uint32_t>(prop.Elements.size()));
        for (std::size_t i = 0; i < prop.Points.size(); ++i) {
            const std::map<std::string, double>& p = prop.Points[i];
            CMPMFENode& node = m_Body.Nodes[i];
            node.Position[0] = Value(p, "x");
            node.Position[1] = Value(p, "y");
            node.Position[2] = Value(p, "z");
            if (m_Linked)
                node.ComponentID = static_cast<std::int32_t>(Integer(Value(p, "comID"), 0));
        }
        for (std::size_t b = 0; b < prop.Elements.size(); ++b) {
            const std::map<std::string, double>& e = prop.Elements[b];
            // Ids in the input count from 1 and MakeBar counts from 0: id0 = 1 and id1 = 3 join
            // nodes 0 and 2.
            if (!MakeBar(static_cast<std::int64_t>(b), Integer(Value(e, "id0") - 1.0),
                         Integer(Value(e, "id1") - 1.0), Value(e, "sectional_area"))) {
                *m_Body.Console << "There is error in the element list of body " << m_Body.Title << std::endl;
                // MakeBar does not say why it refused. The bar index is in range and new in this
                // loop, so once the area is ruled out only the two node ids can be at fault.
                if (!(Value(e, "sectional_area") > 0.0))
                    return m_Body.InputError("Element " + std::to_string(b + 1) +
                                                 " sectional_area must be a positive number",
                                             Value(e, "sectional_area"));
                return m_Body.InputError("Element " + std::to_string(b + 1) +
                                         " id0 and id1 must be two points of the list (1 to " +
                                         std::to_string(m_Body.NodeCount) + ") at different places: '" +
                                         InputCheck::Text(Value(e, "id0")) + "', '" +
                                         InputCheck::Text(Value(e, "id1")) + "'");
            }
        }
        return true;
    }

    bool ReadFile(const CParseXMP::BodyProp& prop)
    {
        const std::string& path = prop.PointFile;
        const std::int64_t nodes = Integer(Value(prop.Geometry, "nb_nodes"));
        const std::int64_t bars = Integer(Value(prop.Geometry, "nb_elements"));
        // Stays 0 until the first record is reached. While it is 0, fail leaves the line number
        // out of the message.
        std::size_t line = 0;
        auto fail = [&](const std::string& what) {
            *m_Body.Console << "There is error in the file " << path << std::endl;
            return m_Body.InputError("Geometry file " + (line > 0 ? "line " + std::to_string(line) + " " : "") + what +
                                     ": '" + path + "'");
        };
        // Both counts must be known to be non-negative before their sum is cast to an unsigned
        // type for the size check below.
        if (nodes < 0)
            return m_Body.InputError("Geometry nb_nodes must be a whole number at least 0",
                                     Value(prop.Geometry, "nb_nodes"));
        if (bars < 0)
            return m_Body.InputError("Geometry nb_elements must be a whole number at least 0",
                                     Value(prop.Geometry, "nb_elements"));
        std::string text;
        if (!TextLines::ReadFile(path, text)) {
            *m_Body.Console << "Can't read the file " << path << std::endl;
            return m_Body.InputError("Geometry file cannot be read: '" + path + "'");
        }
        // Every record needs a line of its own: counts beyond the file's
        // size cannot be met.
        if (static_cast<std::uint64_t>(nodes + bars) > text.size())
            return fail("holds fewer lines than nb_nodes and nb_elements ask for");
        // Comes after the size check, so a huge count in the input cannot trigger a huge
        // allocation for a small file.
        Size(static_cast<std::uint32_t>(nodes), static_cast<std::uint32_t>(bars));
        TextLines::Field f[5];
        std::size_t pos = 0, begin = 0, end = 0;
        std::int64_t taken = 0;
        std::size_t lineNo = 0;
        while (pos < text.size()) {
            ++lineNo;
            TextLines::NextLine(text, pos, begin, end);
            // Empty lines are skipped but still counted in lineNo, so a reported line number
            // matches what an editor shows.
            if (end == begin)
                continue;
            line = lineNo;
            const std::size_t n = TextLines::SplitFields(text.data() + begin, text.data() + end, f, 5);
            // Linked bars may carry a fifth field on any record. It is the component number on a
            // node line and is not read on a bar line.
            if (!(n == 4 || (m_Linked && n == 5)))
                return fail(m_Linked ? "must hold four or five fields" : "must hold four fields");
            // Position in the file decides the record type, not its content. With nb_nodes = 3 the
            // first three non-empty lines are nodes and the fourth starts the bars, so node lines
            // are finished before a bar measures its length.
            if (taken < nodes) {
                const std::uint64_t number = TextLines::FieldInteger(f[0]);
                if (number < 1 || number > static_cast<std::uint64_t>(nodes))
                    return fail("must begin with a node number from 1 to nb_nodes");
                CMPMFENode& node = m_Body.Nodes[number - 1];
                for (int a = 0; a < 3; ++a)
                    node.Position[a] = TextLines::FieldValue(f[a + 1]);
                if (m_Linked)
                    node.ComponentID = n == 5 ? static_cast<std::int32_t>(Integer(TextLines::FieldValue(f[4]), 0)) : 0;
            } else {
                // Turns a number counted from 1 into an index from 0, so 1 becomes 0. Zero, or a
                // value too large for the int that AllocateBar takes, becomes -1, which MakeBar
                // refuses.
                auto index = [&](const TextLines::Field& field) {
                    const std::uint64_t v = TextLines::FieldInteger(field);
                    return v >= 1 && v <= 0x7FFFFFFFu ? static_cast<std::int64_t>(v) - 1 : -1;
                };
                if (!MakeBar(index(f[0]), index(f[1]), index(f[2]), TextLines::FieldValue(f[3])))
                    return fail("must give a new bar number from 1 to nb_elements, two nodes from 1 to nb_nodes "
                                "at different places and a positive sectional area");
            }
            ++taken;
        }
        // The checks that follow concern the whole file, so the message must not name the last
        // line read.
        line = 0;
        // MakeBar has already refused repeated numbers, so a flag still clear means that the bar's
        // line is absent.
        for (std::size_t b = 0; b < m_Made.size(); ++b)
            if (!m_Made[b])
                return fail("has no line for bar " + std::to_string(b + 1) + " of nb_elements");
        return true;
    }
};

} // namespace

CPointForBar::CPointForBar()
{
    TypeName = "PointForBar";
}

bool CPointForBar::Create(CParseXMP::BodyProp& prop)
{
    // False leaves NodeComponentFlag and the nodes' ComponentID untouched by the reader, and file
    // records must then have exactly four fields.
    return BarListReader(*this, false).Create(prop);
}

CPLink::CPLink()
{
    TypeName = "PLinkBar";
}

bool CPLink::Create(CParseXMP::BodyProp& prop)
{
    // True makes the reader set NodeComponentFlag and take a component number for each node, from
    // "comID" or from the fifth field.
    return BarListReader(*this, true).Create(prop);
}
