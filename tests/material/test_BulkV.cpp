/*
 * Checks the artificial bulk viscosity against hand-computed values: the viscous pressure, the
 * raised sound speed, their behaviour without compression, and the restart record. A negative
 * volumetric strain rate means compression.
 */
#include "MaterialTestUtil.h"
#include "material/BulkV.h"

TEST(BulkV, ViscousPressureAndSoundSpeedOfAShock)
{
    CBulkV v;
    // rho 1000, e -100, c 5000, L 0.01: q = 1000 (1.5e-4 * 1e4 + 0.06 * 5000 * 0.01 * 100).
    EXPECT_NEAR(v.Bulkq(1000.0, -100.0, 5000.0, 0.01), 3.015e5, 1e-9 * 3.015e5);
    // With L * |e| = 1, the linear part is 0.06 * 5000 = 300 and the quadratic part 1.5 * 1 = 1.5.
    const double d = 301.5;
    EXPECT_NEAR(v.SoundSpeedViscosity(-100.0, 5000.0, 0.01), d + std::sqrt(d * d + 5000.0 * 5000.0), 1e-9);
    EXPECT_NEAR(v.SoundSpeedViscosity(-100.0, 5000.0, 0.01), 5310.6, 0.05);
    // A jump of 2 km/s: q = 1.5 * 2000 = 3000, 3000 + sqrt(3000^2 + 4000^2).
    EXPECT_NEAR(v.SoundSpeedForJump(2000.0, 4000.0), 8000.0, 1e-9);
}

TEST(BulkV, ExpansionAndSwitch)
{
    CBulkV v;
    EXPECT_EQ(v.Bulkq(1000.0, 0.0, 5000.0, 0.01), 0.0);
    EXPECT_EQ(v.Bulkq(1000.0, 50.0, 5000.0, 0.01), 0.0);
    EXPECT_EQ(v.SoundSpeedViscosity(50.0, 5000.0, 0.01), 5000.0);
    EXPECT_EQ(v.SoundSpeedForJump(0.0, 5000.0), 5000.0);
    // The switch stops only the increase of the sound speed; the viscous pressure remains.
    v.SoundSpeedSwitch = 1.0;
    EXPECT_EQ(v.SoundSpeedViscosity(-100.0, 5000.0, 0.01), 5000.0);
    EXPECT_EQ(v.SoundSpeedForJump(2000.0, 5000.0), 5000.0);
    EXPECT_GT(v.Bulkq(1000.0, -100.0, 5000.0, 0.01), 0.0);
}

TEST(BulkV, RestartKeepsCoefficientsNotSwitch)
{
    CBulkV v;
    v.Q1 = 2.25;
    v.Q2 = 0.125;
    v.SoundSpeedSwitch = 1.0;
    CBulkV r;
    EXPECT_TRUE(RoundTrip([&](CDatabaseFile& f) { return v.Serialize(f); },
                          [&](CDatabaseFile& f) { return r.Unserialize(f); }));
    EXPECT_EQ(r.Q1, 2.25);
    EXPECT_EQ(r.Q2, 0.125);
    EXPECT_EQ(r.SoundSpeedSwitch, 0.0);
}

TEST(BulkV, TruncatedRecordFails)
{
    CBulkV v;
    CBulkV r;
    EXPECT_FALSE(RoundTrip(
        [&](CDatabaseFile& f) {
            // The record ends after one value, and the failed read must leave Q1 at its default
            // 1.5 rather than 1.0.
            f.WriteFloat(1.0);
            return true;
        },
        [&](CDatabaseFile& f) { return r.Unserialize(f); }));
    EXPECT_EQ(r.Q1, 1.5);
}
