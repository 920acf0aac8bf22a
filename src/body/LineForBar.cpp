/*
 * Generates parallel straight lines of equal bars, running along one axis and set side by side
 * along another. The attributes are checked and the counts worked out first; then the node and bar
 * arrays grow behind what the body already holds, and each new bar is handed to AllocateBar once
 * the nodes of its line are placed. Lines share no nodes: n bars take n + 1 nodes.
 */
#include "body/LineForBar.h"

#include "body/StructuralInput.h"
#include "input/InputCheck.h"

#include <cmath>
#include <iostream>
#include <vector>

using StructuralInput::Integer;
using StructuralInput::Value;
using StructuralInput::WrongParameter;

CLineForBar::CLineForBar()
{
    TypeName = "LineForBar";
}

bool CLineForBar::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    ElementType = BodyCode::Bars;
    SectionalArea = Value(g, "sectional_area");
    ElementSize = Value(g, "element_size");
    const std::int64_t lines = Integer(Value(g, "nb_lines"));
    // Direction codes keep the low eight bits, read as a signed byte.
    const int extend = static_cast<std::int8_t>(Integer(Value(g, "extend_direction")) & 0xFF);
    const int expand = static_cast<std::int8_t>(Integer(Value(g, "expand_direction")) & 0xFF);
    // After the signed-byte reading 255 is -1 and is refused here, while 256 is 0 and passes.
    if (extend == expand || extend < 0 || extend > 2 || expand < 0 || expand > 2) {
        std::cerr << " wrong direction " << extend << " " << expand << std::endl;
        return InputError("Geometry extend_direction and expand_direction must be two different codes of 0, 1, 2: '" +
                          InputCheck::Text(Value(g, "extend_direction")) + "', '" +
                          InputCheck::Text(Value(g, "expand_direction")) + "'");
    }
    if (lines < 0 || lines > 255)
        return WrongParameter(*this, "nb_lines", "must be a whole number from 0 to 255", Value(g, "nb_lines"));
    // Leaves before size, length and area are checked, so zero lines succeed whatever those hold.
    if (lines == 0)
        return true;

    const double size = ElementSize;
    const double length = Value(g, "length");
    // Written as a negation so that NaN is refused too.
    if (!(size > 0.0))
        return WrongParameter(*this, "element_size", "must be a positive number", size);
    const double quotient = length / size;
    // Bars of one line, rounded to the nearest count (a half rounds down).
    if (!(quotient < 1.0e8))
        return WrongParameter(*this, "length", "must be below 1e8 times element_size", length);
    std::uint32_t n = quotient > 0.0 ? static_cast<std::uint32_t>(quotient) : 0;
    // With size 0.3, length 1.0 gives 3 bars (0.9 is not below 0.85) and length 1.1 gives 4 (0.9
    // is below 0.95). The bars keep their size, so the line then ends at 1.2, not 1.1.
    if (n * size < length - size / 2.0)
        ++n;
    if (n == 0)
        return WrongParameter(*this, "length", "must be at least half of element_size", length);
    // The bars' mass is density x area x length.
    if (!(SectionalArea > 0.0))
        return WrongParameter(*this, "sectional_area", "must be a positive number", SectionalArea);

    // Start points in single precision, each line offset along expand.
    const float x0[3] = {static_cast<float>(Value(g, "x0")), static_cast<float>(Value(g, "y0")),
                         static_cast<float>(Value(g, "z0"))};
    const double interval = Value(g, "internal");
    const std::uint32_t lineCount = static_cast<std::uint32_t>(lines);
    // Bar and node indices are ints.
    if (!RoomFor({{static_cast<double>(ElementCount) + static_cast<double>(lineCount) * n, "bars", RecordBytes::Bar},
                  {static_cast<double>(NodeCount) + static_cast<double>(lineCount) * (n + 1.0), "nodes",
                   RecordBytes::Node}},
                 2147483647.0))
        return false;
    // The old counts are the offsets of the new entries, so they must be saved before the counts
    // are raised.
    const std::uint32_t firstNode = NodeCount, firstBar = ElementCount;
    NodeCount += lineCount * (n + 1);
    ElementCount += lineCount * n;
    // Resizing keeps the nodes and bars already present, which assigning would discard.
    Nodes.resize(NodeCount);
    Bars.resize(ElementCount);

    const double m = size * SectionalArea * Density;
    // AllocateBar is given half of the bar's mass, not the whole.
    const double h = m / 2.0;
    const double volume = size * SectionalArea;
    double direction[3] = {0.0, 0.0, 0.0};
    direction[extend] = 1.0;
    for (std::uint32_t i = 0; i < lineCount; ++i) {
        float start[3] = {x0[0], x0[1], x0[2]};
        // Each offset is taken from the first line rather than the previous one, so
        // single-precision rounding does not build up from line to line.
        start[expand] = static_cast<float>(static_cast<double>(start[expand]) + i * interval);
        const std::uint32_t f = firstNode + i * (n + 1), e = firstBar + i * n;
        for (std::uint32_t k = 0; k <= n; ++k) {
            double* x = Nodes[f + k].Position;
            for (int a = 0; a < 3; ++a)
                x[a] = start[a];
            x[extend] += k * size;
        }
        for (std::uint32_t k = 0; k < n; ++k)
            AllocateBar(static_cast<int>(e + k), static_cast<int>(f + k), static_cast<int>(f + k + 1), direction, h,
                        volume, size);
    }
    return true;
}
