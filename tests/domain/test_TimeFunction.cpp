/*
 * Checks two time curves: CTimeFunction, which fills six components for a time, and
 * CTimeFunctionSimple, which returns a single number. Part of the tests evaluate a curve at chosen
 * times; the others send it through a database file with the Write and Read helpers and compare
 * sizes, fields and values. Evaluation is not free of side effects: a time past the end sets Ended
 * on the curve, and later calls then give zero even for earlier times. The order of the calls
 * inside a test is therefore part of what it checks.
 */
#include "domain/TimeFunction.h"

#include "TestRestartFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace testrestart;

// Component j rises in a straight line from 0 at time 0 to 10 * (j + 1) at time 1, so every
// component has its own slope and a mixed-up index shows in the result.
CTimeFunction TwoRowTable()
{
    CTimeFunction f;
    // The size has to be set first, because the assignments below index Times and Rows directly.
    f.resize(2);
    f.Times[0] = 0.0;
    f.Times[1] = 1.0;
    for (int j = 0; j < 6; ++j) {
        f.Rows[0][j] = 0.0;
        f.Rows[1][j] = 10.0 * (j + 1);
    }
    return f;
}

struct Factors
{
    // CurrentValue may leave the array untouched, so it starts at zero. A zero from At can thus
    // mean "written as 0" or "not written"; a test that must tell them apart fills the array
    // itself.
    double v[6] = {0, 0, 0, 0, 0, 0};
};

// Takes the curve by non-const reference because evaluating it can change Ended or SineMode for
// the calls that follow.
Factors At(CTimeFunction& f, double t)
{
    Factors out;
    f.CurrentValue(t, out.v);
    return out;
}

TEST(TimeFunction, TableInterpolatesThenLatchesWithOneWarning)
{
    CTimeFunction f = TwoRowTable();
    // Halfway between the rows: component 0 runs from 0 to 10 and gives 5, component 5 runs from 0
    // to 60 and gives 30.
    EXPECT_DOUBLE_EQ(At(f, 0.5).v[0], 5.0);
    EXPECT_DOUBLE_EQ(At(f, 0.5).v[5], 30.0);
    // The time of the last row still belongs to the table; the end is passed only beyond it.
    EXPECT_DOUBLE_EQ(At(f, 1.0).v[0], 10.0);
    EXPECT_EQ(At(f, -1.0).v[0], 0.0); // before the first row: nothing written

    testing::internal::CaptureStdout();
    const Factors past = At(f, 1.5);
    const std::string warning = testing::internal::GetCapturedStdout();
    for (double v : past.v)
        EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(f.Ended);
    EXPECT_EQ(warning,
              "*** Warning *** Current time is out of the time function !\n"
              "                End time of the time function = 1\n"
              "                Time function value was set to 0.0 in following steps\n\n");

    // Time 0.5 gave 5 before the latch and gives 0 after it. The empty capture shows that the
    // warning is not printed a second time.
    testing::internal::CaptureStdout();
    EXPECT_EQ(At(f, 0.5).v[0], 0.0);
    EXPECT_EQ(At(f, 2.0).v[0], 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Component i follows sin(t * Omega[i] + Phase[i]) up to its own EndTime[i]. The ends are 1, 2 and
// 3, so time 1.5 stops the first component only.
TEST(TimeFunction, SineComponentsEndOneByOne)
{
    CTimeFunction f;
    f.SineMode = true;
    for (int i = 0; i < 3; ++i) {
        f.Omega[i] = 2.0 + i;
        f.Phase[i] = 0.1 * i;
        f.EndTime[i] = 1.0 + i;
    }
    const Factors mid = At(f, 1.5);
    EXPECT_EQ(mid.v[0], 0.0);
    EXPECT_DOUBLE_EQ(mid.v[1], std::sin(1.5 * 3.0 + 0.1));
    EXPECT_DOUBLE_EQ(mid.v[2], std::sin(1.5 * 4.0 + 0.2));
    EXPECT_EQ(mid.v[3], 0.0);

    // Starting from 99 proves that zeros are really written to all six places once time 3.5 lies
    // past the last of the three ends.
    Factors late;
    for (double& v : late.v)
        v = 99.0;
    f.CurrentValue(3.5, late.v);
    for (double v : late.v)
        EXPECT_EQ(v, 0.0);
    // When the last sine component has ended, the curve leaves sine mode without setting Ended, so
    // the next call goes to the table branch.
    EXPECT_FALSE(f.SineMode);
    EXPECT_FALSE(f.Ended);
    EXPECT_EQ(At(f, 0.5).v[1], 0.0); // table branch with no rows: nothing
}

TEST(TimeFunction, RoundTripKeepsValuesAndLatch)
{
    CTimeFunction table = TwoRowTable();
    CTimeFunction latched = TwoRowTable();
    testing::internal::CaptureStdout();
    // Time 5 lies past the last row at 1, which sets Ended; the values are dropped and the capture
    // keeps the warning out of the test's output.
    At(latched, 5.0);
    testing::internal::GetCapturedStdout();
    CTimeFunction sine;
    sine.SineMode = true;
    sine.Omega[0] = 3.0;
    sine.EndTime[0] = 2.0;

    for (CTimeFunction* f : {&table, &latched, &sine}) {
        const std::string path = Write("tf", [&](CDatabaseFile& db) { EXPECT_TRUE(f->Serialize(db)); });
        // ended, count, 7 doubles per row, sine mode, 9 doubles
        EXPECT_EQ(Gunzip(path).size(), 1u + 4u + 56u * f->RowCount + 1u + 72u);
        Read(path, [&](CDatabaseFile& db) {
            CTimeFunction g;
            ASSERT_TRUE(g.Unserialize(db));
            EXPECT_EQ(g.RowCount, f->RowCount);
            EXPECT_EQ(g.Ended, f->Ended);
            EXPECT_EQ(g.SineMode, f->SineMode);
            // The times stay within the table's last row, so comparing does not latch the plain
            // table. Both curves are asked for the same times in the same order, which keeps any
            // change of state equal on both sides.
            for (double t : {0.25, 0.75, 1.0})
                for (int j = 0; j < 6; ++j)
                    EXPECT_EQ(At(g, t).v[j], At(*f, t).v[j]);
        });
    }
}

TEST(TimeFunction, RefusesMoreRowsThanTheFormatHolds)
{
    CTimeFunction big;
    // One row above the limit is the smallest table that has to be refused. Nothing is written
    // before the refusal, hence the empty file.
    big.resize(CTimeFunction::MaxStoredRows + 1);
    const std::string path = Write("tf_big", [&](CDatabaseFile& db) { EXPECT_FALSE(big.Serialize(db)); });
    EXPECT_TRUE(Gunzip(path).empty());

    // A stored count above the limit is refused before any row is read.
    const std::string forged = Write("tf_forged", [](CDatabaseFile& db) {
        // Builds the start of a stored curve by hand, the ended flag and then the row count, with
        // no row data after it.
        db.WriteBool(false);
        db.WriteUInt32(70000);
    });
    Read(forged, [](CDatabaseFile& db) {
        CTimeFunction g;
        EXPECT_FALSE(g.Unserialize(db));
        EXPECT_EQ(g.RowCount, 0u);
        EXPECT_TRUE(g.Times.empty());
    });

    // 65,535 rows are still kept.
    CTimeFunction most;
    most.resize(CTimeFunction::MaxStoredRows);
    // A mark in the last row shows that the tail of the table came back, not just the count.
    most.Times.back() = 7.0;
    const std::string ok = Write("tf_most", [&](CDatabaseFile& db) { EXPECT_TRUE(most.Serialize(db)); });
    Read(ok, [](CDatabaseFile& db) {
        CTimeFunction g;
        EXPECT_TRUE(g.Unserialize(db));
        EXPECT_EQ(g.RowCount, CTimeFunction::MaxStoredRows);
        EXPECT_EQ(g.Times.back(), 7.0);
    });
}

TEST(TimeFunctionSimple, CurveKinds)
{
    CTimeFunctionSimple def;
    EXPECT_EQ(def.Type, 0);
    EXPECT_EQ(def.PointCount, 1u);
    // A default curve is the constant 1, and 1.0e20 still counts as inside it. Time 2.0e20 is past
    // the end: the result is 0, Ended is set, and time 1.0 gives 0 from then on.
    for (double t : {0.0, 1.0, 1.0e10, 1.0e20})
        EXPECT_EQ(def.CurrentValue(t), 1.0);
    EXPECT_EQ(def.CurrentValue(2.0e20), 0.0);
    EXPECT_TRUE(def.Ended);
    EXPECT_EQ(def.CurrentValue(1.0), 0.0);

    CTimeFunctionSimple sine;
    sine.set_value(2.0, 3.0, 0.5, 10.0);
    // The first three arguments act as factor, angular rate and phase: 2 * sin(3 * 1 + 0.5).
    EXPECT_DOUBLE_EQ(sine.CurrentValue(1.0), 2.0 * std::sin(3.5));

    CTimeFunctionSimple table;
    table.set_value({0.0, 1.0, 2.0}, {0.0, 100.0, 0.0});
    // The end time of a table is taken from its last point.
    EXPECT_EQ(table.EndTime, 2.0);
    EXPECT_DOUBLE_EQ(table.CurrentValue(0.5), 50.0);
    EXPECT_DOUBLE_EQ(table.CurrentValue(1.5), 50.0);
    EXPECT_EQ(table.CurrentValue(2.5), 0.0);

    CTimeFunctionSimple onePoint;
    // The vector types are spelled out because bare braces around one number would select the
    // overload that takes plain numbers.
    onePoint.set_value(std::vector<double>{0.5}, std::vector<double>{3.0});
    // One point spans no interval to interpolate in, so the result is 0 even at the point's own
    // time.
    EXPECT_EQ(onePoint.CurrentValue(0.0), 0.0);
    EXPECT_EQ(onePoint.CurrentValue(0.5), 0.0);

    CTimeFunctionSimple empty;
    empty.set_value(std::vector<double>{}, std::vector<double>{});
    EXPECT_EQ(empty.CurrentValue(0.0), 0.0);

    CTimeFunctionSimple other;
    // A Type that matches no curve kind evaluates to 0.
    other.Type = 7;
    EXPECT_EQ(other.CurrentValue(0.0), 0.0);
}

TEST(TimeFunctionSimple, MismatchedTableLeavesCurveUnchanged)
{
    CTimeFunctionSimple f;
    f.set_value(4.0, 9.0);
    // Three times against one value: the call is ignored, and the constant 4 with end time 9 stays
    // in force.
    f.set_value({0.0, 1.0, 2.0}, {5.0});
    EXPECT_EQ(f.Type, 0);
    EXPECT_EQ(f.PointCount, 1u);
    EXPECT_EQ(f.EndTime, 9.0);
    EXPECT_EQ(f.CurrentValue(1.0), 4.0);
}

TEST(TimeFunctionSimple, RoundTripAndEmptyCurve)
{
    CTimeFunctionSimple table;
    table.set_value({0.0, 1.0}, {2.0, 4.0});
    table.CurrentValue(3.0); // latches
    const std::string path = Write("tfs", [&](CDatabaseFile& db) { EXPECT_TRUE(table.Serialize(db)); });
    // The fixed part takes 1 + 2 + 4 + 24 = 31 bytes, and two points of two doubles each add 32.
    EXPECT_EQ(Gunzip(path).size(), 1u + 2u + 4u + 24u + 32u);
    Read(path, [&](CDatabaseFile& db) {
        CTimeFunctionSimple g;
        ASSERT_TRUE(g.Unserialize(db));
        EXPECT_EQ(g.Type, 2);
        EXPECT_EQ(g.PointCount, 2u);
        EXPECT_TRUE(g.Ended);
        EXPECT_EQ(g.Times, table.Times);
        EXPECT_EQ(g.Values, table.Values);
        EXPECT_EQ(g.EndTime, 1.0);
    });

    CTimeFunctionSimple empty;
    empty.clear();
    // An empty curve still writes its 31 fixed bytes, although Serialize returns false. Reading
    // gives false as well while db.Fail() stays false, so the result alone does not mean a broken
    // stream.
    const std::string emptyPath = Write("tfs_empty", [&](CDatabaseFile& db) { EXPECT_FALSE(empty.Serialize(db)); });
    EXPECT_EQ(Gunzip(emptyPath).size(), 31u);
    Read(emptyPath, [](CDatabaseFile& db) {
        CTimeFunctionSimple g;
        EXPECT_FALSE(g.Unserialize(db));
        EXPECT_EQ(g.PointCount, 0u);
        EXPECT_FALSE(db.Fail());
    });
}

TEST(TimeFunction, DamagedCurvesEndCleanly)
{
    CTimeFunction table = TwoRowTable();
    const std::string path = Write("tf_damage", [&](CDatabaseFile& db) { table.Serialize(db); });
    Damage("tf", Gunzip(path), [](CDatabaseFile& db) {
        CTimeFunction g;
        const bool ok = g.Unserialize(db);
        // Has to hold whether or not Unserialize succeeded, since the curve is evaluated right
        // afterwards in both cases.
        EXPECT_EQ(g.RowCount, g.Times.size());
        EXPECT_LE(g.RowCount, CTimeFunction::MaxStoredRows);
        Factors out;
        g.CurrentValue(0.5, out.v);
        return ok;
    });

    CTimeFunctionSimple simple;
    simple.set_value({0.0, 1.0, 2.0}, {1.0, 2.0, 3.0});
    const std::string spath = Write("tfs_damage", [&](CDatabaseFile& db) { simple.Serialize(db); });
    Damage("tfs", Gunzip(spath), [](CDatabaseFile& db) {
        CTimeFunctionSimple g;
        const bool ok = g.Unserialize(db);
        EXPECT_EQ(g.PointCount, g.Times.size());
        g.CurrentValue(0.5);
        return ok;
    });
}

} // namespace
