/*
 * Gathers from start tags the figures that decide how many time steps a gas run would take, then
 * lets the solver judge them. Note only stores and reports nothing, so Refusal is meaningful once
 * the last tag has been noted. Counts and flags build up over the calls and are not reset, so one
 * object serves one file.
 */
#include "GasRunCheck.h"

#include "input/NumberRule.h"
#include "solver/FDMSolver.h"

namespace {

double Number(const QXmlStreamAttributes& attributes, const char* key, double otherwise)
{
    double v = 0.0;
    // Text that NumberRule does not accept gives the fallback silently; no error is raised here.
    return NumberRule::Read(attributes.value(QLatin1String(key)).toString().toStdString(), v) ? v : otherwise;
}

} // namespace

void CGasRunCheck::Note(const std::string& tag, const std::string& parent, const QXmlStreamAttributes& attributes)
{
    static const char* const faces[6] = {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"};
    static const char* const sizes[3] = {"dx", "dy", "dz"};
    if (tag == "Body") {
        ++m_Bodies;
    } else if (tag == "Grid") {
        ++m_Grids;
        m_Gimp = Number(attributes, "gimp", 0.0) != 0.0;
    } else if (tag == "Cell" && parent == "Grid") {
        // The flag only goes from true to false, so a later tag cannot undo an earlier mismatch. A
        // missing type clears it too.
        m_Regular = m_Regular && attributes.value(QLatin1String("type")) == QLatin1String("regular");
    } else if (tag == "DynamicCell" && parent == "Grid") {
        m_Regular = m_Regular && Number(attributes, "enable", 0.0) == 0.0;
    } else if (tag == "DCell" && parent == "Cell") {
        for (int a = 0; a < 3; ++a)
            m_Cell[a] = Number(attributes, sizes[a], 0.0);
    } else if (tag == "Solution") {
        m_Requested = Number(attributes, "RequestFDM", 0.0) != 0.0;
        const std::string integration = attributes.value(QLatin1String("Integration")).toString().toStdString();
        // Compares the first four characters only, so "implicit" matches; a missing attribute
        // counts as not implicit.
        m_Regular = m_Regular && integration.compare(0, 4, "impl") != 0 &&
                    Number(attributes, "AdaptiveExplicit", 0.0) == 0.0;
    } else if (tag == "TimeStep" && parent == "Solution") {
        // The fallback is the current value, so an unreadable factor leaves 0.6 standing instead
        // of 0.
        m_Factor = Number(attributes, "factor", m_Factor);
    } else if (tag == "EndTime" && parent == "Solution") {
        m_EndTime = Number(attributes, "value", 0.0);
    } else if (tag == "PostProcessing" && parent == "Output") {
        m_Interval = Number(attributes, "time_interval", 0.0);
    } else if (parent == "Cell") {
        // Faces come in low, high pairs: "YMax" is f = 3, so axis 3 / 2 = 1 and, being odd, the
        // high side.
        for (int f = 0; f < 6; ++f) {
            if (tag != faces[f])
                continue;
            // Written out: the sanitizer's bounds check misjudges an index
            // into a conditional expression of two arrays.
            if (f % 2)
                m_Hi[f / 2] = Number(attributes, "value", 0.0);
            else
                m_Lo[f / 2] = Number(attributes, "value", 0.0);
        }
    }
}

std::string CGasRunCheck::Refusal() const
{
    if (!m_Requested || m_Bodies != 0 || m_Grids != 1 || !m_Regular)
        return std::string();
    return CFDMSolver::StepLimitRefusal(m_Lo, m_Hi, m_Cell, m_Gimp, m_EndTime, m_Factor, m_Interval);
}
