#pragma once
// Load curves: the six-component body curve CTimeFunction (three sine
// functions or a piecewise-linear table) and the scalar curve
// CTimeFunctionSimple (constant, sine or table). Both latch at the end of
// their curve and give nothing (0) from then on; the latch is stored in
// restart databases.

#include <cstdint>
#include <vector>

class CDatabaseFile;

class CTimeFunction
{
public:
    // Largest number of table rows a curve may hold in a restart database.
    static constexpr std::uint32_t MaxStoredRows = 65535u;

    CTimeFunction() = default;

    // Writes the six factors of time t into out (components 1-3
    // translational, 4-6 rotational), or nothing once the curve has ended or
    // before its first row. Callers set the six values to 0 first. Prints a
    // warning on the console once, when the time first passes the table.
    void CurrentValue(const double& t, double* out);

    // Sets the row count to n and sizes the times and the rows (six values
    // each, all 0) to it.
    void resize(unsigned n);

    // Raw values inside the body's group record: ended, row count, per row
    // its time and six values, sine mode, per component omega, phase and end
    // time. False, with nothing written, for more than MaxStoredRows rows.
    bool Serialize(CDatabaseFile& file) const;
    // Reads the same layout, growing the table as rows arrive. False for more
    // than MaxStoredRows rows or when the stream fails; the row count then
    // matches the rows read.
    bool Unserialize(CDatabaseFile& file);

    std::uint32_t RowCount = 0;
    bool Ended = false;
    bool SineMode = false;
    double Omega[3] = {0.0, 0.0, 0.0};
    double Phase[3] = {0.0, 0.0, 0.0};
    double EndTime[3] = {0.0, 0.0, 0.0};
    std::vector<double> Times;
    std::vector<std::vector<double>> Rows;
};

class CTimeFunctionSimple
{
public:
    enum CurveType : std::int16_t { Constant = 0, Sine = 1, Table = 2 };

    // A constant curve of value 1.0 up to the end time 1.0e20.
    CTimeFunctionSimple();

    double CurrentValue(double t);

    // Constant a until te.
    void set_value(double a, double te);
    // a sin(t w + f) until te.
    void set_value(double a, double w, double f, double te);
    // Table of times and values; the end time becomes the last time (an
    // empty table keeps it and gives 0). Vectors of different lengths leave
    // the curve unchanged.
    void set_value(const std::vector<double>& times, const std::vector<double>& values);

    // Sets the point count and sizes both vectors; returns 0.
    int resize(unsigned n);
    // Constant type, no points.
    void clear();

    // Ended, type, point count, end time, omega, phase, then each point's
    // time and value. False for a curve without points (only the head is
    // written then).
    bool Serialize(CDatabaseFile& file) const;
    // Reads the same layout. False for a curve without points and when the
    // stream fails.
    bool Unserialize(CDatabaseFile& file);

    std::int16_t Type = Constant;
    std::uint32_t PointCount = 1;
    bool Ended = false;
    double EndTime = 1.0e20;
    double Omega = 0.0;
    double Phase = 0.0;
    std::vector<double> Times;
    std::vector<double> Values;
};
