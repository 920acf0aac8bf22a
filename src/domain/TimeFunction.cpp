/*
 * Evaluates load curves over time and stores them in a restart stream. CTimeFunction fills six
 * factors from sines or table rows; CTimeFunctionSimple returns one number from a constant, a sine
 * or a table. Evaluation changes state: a time past the end sets Ended or drops sine mode, so
 * curves should be asked with rising times. Table times must ascend, because the searches take the
 * first interval that holds t.
 */
#include "domain/TimeFunction.h"

#include "domain/ConsoleStream.h"
#include "domain/GZFile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>

namespace {

constexpr unsigned ComponentCount = 6;

// Components missing from a short row count as 0.
double RowValue(const std::vector<double>& row, unsigned j)
{
    return j < row.size() ? row[j] : 0.0;
}

} // namespace

// -------------------------------------------------------------- CTimeFunction

void CTimeFunction::CurrentValue(const double& t, double* out)
{
    if (Ended)
        return;

    if (SineMode) {
        // Each component stops at its own end time; the mode ends when t passes the latest. With
        // ends 1, 2, 3 and t = 1.5, out[0] is 0 while out[1] and out[2] follow their sines.
        const double last = std::max({EndTime[0], EndTime[1], EndTime[2]});
        if (last < t) {
            for (unsigned j = 0; j < ComponentCount; ++j)
                out[j] = 0.0;
            // Later calls go to the table search, which leaves out unchanged when there are no
            // rows.
            SineMode = false;
            return;
        }
        for (unsigned i = 0; i < 3; ++i)
            out[i] = t <= EndTime[i] ? std::sin(t * Omega[i] + Phase[i]) : 0.0;
        for (unsigned i = 3; i < ComponentCount; ++i)
            out[i] = 0.0;
        return;
    }

    const std::size_t n = std::min<std::size_t>({RowCount, Times.size(), Rows.size()});
    for (std::size_t i = 0; i < n; ++i) {
        if (t < Times[i])
            continue;
        // With two or more rows, t equal to the last time was already taken by the interval
        // before. A one-row table ends as soon as t reaches its row.
        if (i + 1 == n) {
            Tolva::ConsoleStream() << "*** Warning *** Current time is out of the time function !" << std::endl;
            Tolva::ConsoleStream() << "                End time of the time function = " << Times[i] << std::endl;
            Tolva::ConsoleStream() << "                Time function value was set to 0.0 in "
                      << "following steps" << std::endl
                      << std::endl;
            Ended = true;
            return;
        }
        // Times 0, 1, 3 and t = 2 give s = 0.5 between rows 1 and 2. Times 0, 1, 1, 2 form a jump:
        // t = 1 yields row 1, and a later t skips the zero-width pair without dividing by it.
        if (t <= Times[i + 1]) {
            const double s = (t - Times[i]) / (Times[i + 1] - Times[i]);
            for (unsigned j = 0; j < ComponentCount; ++j) {
                const double a = RowValue(Rows[i], j);
                out[j] = a + (RowValue(Rows[i + 1], j) - a) * s;
            }
            return;
        }
    }
}

// Ended is kept, so a curve that has ended still gives nothing after a resize.
void CTimeFunction::resize(unsigned n)
{
    RowCount = n;
    Times.assign(n, 0.0);
    Rows.assign(n, std::vector<double>(ComponentCount, 0.0));
}

bool CTimeFunction::Serialize(CDatabaseFile& file) const
{
    const std::size_t n = std::min<std::size_t>({RowCount, Times.size(), Rows.size()});
    if (n > MaxStoredRows)
        return false;
    file.WriteBool(Ended);
    // Storing n, not RowCount, keeps the count equal to the rows that follow.
    file.WriteUInt32(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        file.WriteFloat64(Times[i]);
        for (unsigned j = 0; j < ComponentCount; ++j)
            file.WriteFloat64(RowValue(Rows[i], j));
    }
    file.WriteBool(SineMode);
    for (unsigned i = 0; i < 3; ++i) {
        file.WriteFloat64(Omega[i]);
        file.WriteFloat64(Phase[i]);
        file.WriteFloat64(EndTime[i]);
    }
    return true;
}

bool CTimeFunction::Unserialize(CDatabaseFile& file)
{
    Times.clear();
    Rows.clear();
    RowCount = 0;
    Ended = file.ReadBool();
    const std::uint32_t n = file.ReadUInt32();
    if (file.Fail() || n > MaxStoredRows)
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        const double time = file.ReadFloat64();
        std::vector<double> row(ComponentCount);
        for (double& v : row)
            v = file.ReadFloat64();
        if (file.Fail())
            return false;
        Times.push_back(time);
        Rows.push_back(std::move(row));
        // Raised after both vectors have grown, so a failure in a later row leaves the three sizes
        // equal.
        RowCount = i + 1;
    }
    SineMode = file.ReadBool();
    for (unsigned i = 0; i < 3; ++i) {
        Omega[i] = file.ReadFloat64();
        Phase[i] = file.ReadFloat64();
        EndTime[i] = file.ReadFloat64();
    }
    return !file.Fail();
}

// -------------------------------------------------------- CTimeFunctionSimple

CTimeFunctionSimple::CTimeFunctionSimple() : Times(1, 0.0), Values(1, 1.0) {}

// The end test is strict: t equal to EndTime still gets its value. Once Ended is set, even an
// earlier t gives 0.
double CTimeFunctionSimple::CurrentValue(double t)
{
    if (Ended)
        return 0.0;
    if (t > EndTime) {
        Ended = true;
        return 0.0;
    }
    switch (Type) {
    case Constant:
        return Values.empty() ? 0.0 : Values[0];
    case Sine:
        return Values.empty() ? 0.0 : Values[0] * std::sin(t * Omega + Phase);
    case Table: {
        const std::size_t n = std::min<std::size_t>({PointCount, Times.size(), Values.size()});
        // Written as i + 1 < n because n - 1 would wrap for n = 0. Times 0, 2 with values 10, 20
        // give 10 + 10 * 0.5 / 2 = 12.5 at t = 0.5.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (Times[i] <= t && t <= Times[i + 1])
                return Values[i] + (Values[i + 1] - Values[i]) * (t - Times[i]) / (Times[i + 1] - Times[i]);
        }
        return 0.0;
    }
    default:
        return 0.0;
    }
}

// One point is kept because CurrentValue reads Values[0]. Ended is not reset here or in the other
// overloads.
void CTimeFunctionSimple::set_value(double a, double te)
{
    Type = Constant;
    PointCount = 1;
    Times.assign(1, 0.0);
    Values.assign(1, a);
    EndTime = te;
}

void CTimeFunctionSimple::set_value(double a, double w, double f, double te)
{
    Type = Sine;
    PointCount = 1;
    Times.assign(1, 0.0);
    Values.assign(1, a);
    Omega = w;
    Phase = f;
    EndTime = te;
}

void CTimeFunctionSimple::set_value(const std::vector<double>& times, const std::vector<double>& values)
{
    // A table needs one value per time; anything else would leave the point
    // count pointing past the vectors.
    if (times.size() != values.size())
        return;
    Type = Table;
    PointCount = static_cast<std::uint32_t>(times.size());
    Times = times;
    Values = values;
    if (!times.empty())
        EndTime = times.back();
}

int CTimeFunctionSimple::resize(unsigned n)
{
    PointCount = n;
    Times.assign(n, 0.0);
    Values.assign(n, 0.0);
    return 0;
}

// CurrentValue then returns 0, as Values is empty; EndTime, Omega, Phase and Ended keep their
// values.
void CTimeFunctionSimple::clear()
{
    Type = Constant;
    PointCount = 0;
    Times.clear();
    Values.clear();
}

bool CTimeFunctionSimple::Serialize(CDatabaseFile& file) const
{
    const std::size_t n = std::min<std::size_t>({PointCount, Times.size(), Values.size()});
    file.WriteBool(Ended);
    file.WriteInt16(Type);
    file.WriteUInt32(static_cast<std::uint32_t>(n));
    file.WriteFloat64(EndTime);
    file.WriteFloat64(Omega);
    file.WriteFloat64(Phase);
    // Unserialize also consumes the head before it returns false, so both sides stay in step on an
    // empty curve.
    if (n == 0)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        file.WriteFloat64(Times[i]);
        file.WriteFloat64(Values[i]);
    }
    return true;
}

bool CTimeFunctionSimple::Unserialize(CDatabaseFile& file)
{
    Ended = file.ReadBool();
    Type = file.ReadInt16();
    const std::uint32_t n = file.ReadUInt32();
    EndTime = file.ReadFloat64();
    Omega = file.ReadFloat64();
    Phase = file.ReadFloat64();
    Times.clear();
    Values.clear();
    PointCount = 0;
    if (file.Fail() || n == 0)
        return false;
    // The vectors grow per point, not by n, so a count too large for the stream stops at the first
    // failed read.
    for (std::uint32_t i = 0; i < n; ++i) {
        const double time = file.ReadFloat64();
        const double value = file.ReadFloat64();
        if (file.Fail())
            return false;
        Times.push_back(time);
        Values.push_back(value);
        PointCount = i + 1;
    }
    return true;
}
