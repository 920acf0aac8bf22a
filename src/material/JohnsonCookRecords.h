#pragma once
// Restart records the solid and the bar Johnson-Cook models share: the
// hardening, rate and melting constants and the damage constants, and the
// four records of their simplified forms.

#include "material/RecordIO.h"

#include <limits>
#include <vector>

namespace JohnsonCookRecords
{

// Hardening, rate and melting records, then the damage records when D1 is set.
template <class Model> void Write(CDatabaseFile& f, Model& m)
{
    MatRecord::WriteDoubles(
        f, {{"B_jc", &m.B}, {"n_jc", &m.n}, {"C_jc", &m.C}, {"m_jc", &m.m}, {"epso", &m.epso}, {"melt", &m.melt}});
    if (m.D1 > std::numeric_limits<double>::min())
        MatRecord::WriteDoubles(f, {{"D1", &m.D1}, {"D2", &m.D2}, {"D3", &m.D3}, {"D4", &m.D4}, {"D5", &m.D5}});
}

// Every record Write may have written, for reading.
template <class Model> std::vector<MatRecord::NamedDouble> All(Model& m)
{
    return {{"B_jc", &m.B}, {"n_jc", &m.n}, {"C_jc", &m.C}, {"m_jc", &m.m}, {"epso", &m.epso}, {"melt", &m.melt},
            {"D1", &m.D1},  {"D2", &m.D2},  {"D3", &m.D3},  {"D4", &m.D4},  {"D5", &m.D5}};
}

// The records of the simplified Johnson-Cook models.
template <class Model> std::vector<MatRecord::NamedDouble> Simplified(Model& m)
{
    return {{"B_jc", &m.B}, {"n_jc", &m.n}, {"C_jc", &m.C}, {"epso", &m.epso}};
}

} // namespace JohnsonCookRecords
