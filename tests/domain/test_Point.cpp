/*
 * Checks the point, particle, bar and node records in memory and in the binary form they take in a
 * database file. A record finds an extra property through a borrowed slot table, which gives the
 * property's place in the record's own value array. Most tests write records with Write, look at
 * the unpacked bytes through Gunzip, or read them back with Read into fresh records. The table
 * isn't part of a record's bytes, so a reader sets ExtraPropPos before Unserialize. Records
 * holding extra values are released by an explicit Clear.
 */
#include "domain/Point.h"

#include "TestRestartFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace testrestart;

// A body's slot table: all absent, then the given (property, slot) pairs.
struct Table
{
    // Indexed by property; the entry is the slot in ExtraProp, and -1 means the body doesn't carry
    // that property.
    std::int8_t pos[MPM::ExtraParticlePropertySum];
    explicit Table(std::initializer_list<std::pair<int, int>> slots)
    {
        // Filling bytewise with -1 works because each entry is a single byte.
        std::memset(pos, -1, sizeof pos);
        for (auto [p, s] : slots)
            pos[p] = static_cast<std::int8_t>(s);
    }
};

// The particle keeps a pointer into table, so the table must outlive it. The caller owns the new
// value array and has to call Clear. The numeric fields differ from one another and the flags are
// mixed, so a swap of two numbers on the way through a file shows up.
CParticle MakeParticle(const Table& table, std::uint8_t slots)
{
    CParticle p;
    p.ExtraPropPos = table.pos;
    p.CreateExtraProp(slots);
    p.Position[0] = 1.5; p.Position[1] = -2.0; p.Position[2] = 3.25;
    p.Velocity[0] = 10; p.Velocity[1] = 20; p.Velocity[2] = -30;
    p.OutOfRegion = true;
    p.OutOfGrid = false;
    p.ComponentZero = true;
    p.Mass = 7.5;
    p.Volume = 0.125;
    p.MeanStress = -1e5;
    p.ArtificialViscosity = 3.0;
    p.InternalEnergy = 42.0;
    p.SoundSpeed = 5000.0;
    p.Failed = true;
    p.Eroded = false;
    return p;
}

std::vector<std::uint8_t> ParticleIds()
{
    return {std::begin(MPM::ParticlePropIds), std::end(MPM::ParticlePropIds)};
}

TEST(PointRecords, GaussPointDefaultsAndExtraValues)
{
    Table table({{MPM::Temperature, 1}, {MPM::Damage, 0}});
    CGaussPoint g;
    EXPECT_EQ(g.Volume, 0.0);
    EXPECT_EQ(g.ExtraProp, nullptr);
    EXPECT_EQ(g.ExtraPropPos, nullptr);
    // Without a table the question must be answered with false instead of following the null
    // pointer.
    EXPECT_FALSE(g.HasExtraProp(MPM::Temperature));
    g.ExtraPropPos = table.pos;
    // New slots start at zero, as the read of Temperature below confirms before anything is
    // stored.
    g.CreateExtraProp(2);
    EXPECT_TRUE(g.HasExtraProp(MPM::Temperature));
    EXPECT_FALSE(g.HasExtraProp(MPM::StrainXX));
    EXPECT_EQ(g[MPM::Temperature], 0.0);
    g[MPM::Temperature] = 293.0;
    g[MPM::Damage] = 0.5;
    // The operator goes through the table: Temperature is in slot 1 and Damage in slot 0, whatever
    // order they were assigned in.
    EXPECT_EQ(g.ExtraProp[1], 293.0);
    EXPECT_EQ(g.ExtraProp[0], 0.5);
    g.Clear();
    EXPECT_EQ(g.ExtraProp, nullptr);
}

TEST(PointRecords, CopySharesArrayUntilCopyExtraProp)
{
    Table table({{MPM::Temperature, 0}, {MPM::Damage, 1}});
    CParticle original = MakeParticle(table, 2);
    original[MPM::Temperature] = 300.0;
    original[MPM::Damage] = 0.25;

    CParticle copy = original;
    EXPECT_EQ(copy.ExtraProp, original.ExtraProp); // copies share by design
    // This gives the copy an array of its own with the same values and leaves the original's
    // alone. From here on writes to one don't reach the other, and each needs its own Clear.
    copy.CopyExtraProp(2, original.ExtraProp);
    ASSERT_NE(copy.ExtraProp, original.ExtraProp);
    EXPECT_EQ(copy[MPM::Temperature], 300.0);
    copy[MPM::Temperature] = 900.0;
    copy[MPM::Damage] = 1.0;
    EXPECT_EQ(original[MPM::Temperature], 300.0);
    EXPECT_EQ(original[MPM::Damage], 0.25);
    copy.Clear();
    original.Clear();
}

TEST(PointRecords, ParticleRecordSizeIs101PlusEightPerSlot)
{
    // The fixed part is 48 bytes of position and velocity, 48 for six scalars and 5 one-byte
    // flags, 101 in all. Seven slots add 56 and make 157. The table is empty here, so the size
    // follows the slot count passed in, not the properties present.
    for (std::uint8_t slots : {0, 1, 3, 7}) {
        Table table({});
        CParticle p = MakeParticle(table, slots);
        const std::string path = Write("particle_size", [&](CDatabaseFile& f) { EXPECT_TRUE(p.Serialize(f, slots)); });
        EXPECT_EQ(Gunzip(path).size(), 101u + 8u * slots) << int(slots);
        p.Clear();
    }
}

TEST(PointRecords, ParticleRoundTripKeepsSlots)
{
    // Temperature in slot 2, Damage in slot 0, StrainXX in slot 1.
    Table table({{MPM::Temperature, 2}, {MPM::Damage, 0}, {MPM::StrainXX, 1}});
    CParticle p = MakeParticle(table, 3);
    p[MPM::Damage] = 0.1;
    p[MPM::StrainXX] = 0.2;
    p[MPM::Temperature] = 293.0;
    const std::string path = Write("particle_slots", [&](CDatabaseFile& f) { EXPECT_TRUE(p.Serialize(f, 3)); });

    // The extra values follow the 101 fixed bytes in slot order 0, 1, 2.
    const std::vector<unsigned char> bytes = Gunzip(path);
    ASSERT_EQ(bytes.size(), 101u + 24u);
    double stored[3];
    // Copied out because offset 101 isn't aligned for a double.
    std::memcpy(stored, bytes.data() + 101, sizeof stored);
    EXPECT_EQ(stored[0], 0.1);
    EXPECT_EQ(stored[1], 0.2);
    EXPECT_EQ(stored[2], 293.0);

    const std::vector<std::uint8_t> ids = ParticleIds();
    Read(path, [&](CDatabaseFile& f) {
        CParticle q;
        q.ExtraPropPos = table.pos;
        // Unserialize makes the value array itself; q had none before. A failed ASSERT_TRUE leaves
        // only this lambda, so p is still cleared below.
        ASSERT_TRUE(q.Unserialize(f, ids.data(), static_cast<std::uint8_t>(ids.size()), 58, 3));
        EXPECT_EQ(q[MPM::Damage], 0.1);
        EXPECT_EQ(q[MPM::StrainXX], 0.2);
        EXPECT_EQ(q[MPM::Temperature], 293.0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(q.Position[k], p.Position[k]);
            EXPECT_EQ(q.Velocity[k], p.Velocity[k]);
        }
        EXPECT_EQ(q.OutOfRegion, p.OutOfRegion);
        EXPECT_EQ(q.OutOfGrid, p.OutOfGrid);
        EXPECT_EQ(q.ComponentZero, p.ComponentZero);
        EXPECT_EQ(q.Mass, p.Mass);
        EXPECT_EQ(q.Volume, p.Volume);
        EXPECT_EQ(q.MeanStress, p.MeanStress);
        EXPECT_EQ(q.ArtificialViscosity, p.ArtificialViscosity);
        EXPECT_EQ(q.InternalEnergy, p.InternalEnergy);
        EXPECT_EQ(q.SoundSpeed, p.SoundSpeed);
        EXPECT_EQ(q.Failed, p.Failed);
        EXPECT_EQ(q.Eroded, p.Eroded);
        q.Clear();
    });
    p.Clear();
}

TEST(PointRecords, UnknownIdReadsNothing)
{
    // Written: mass, then volume. Read with the list 11, 5, 6.
    const std::string path = Write("unknown_id", [](CDatabaseFile& f) {
        f.WriteFloat64(2.0);
        f.WriteFloat64(3.0);
    });
    // Id 11 must take no bytes. If it skipped eight, Mass would get 3.0 and Volume would run past
    // the end.
    const std::uint8_t ids[] = {11, 5, 6};
    Read(path, [&](CDatabaseFile& f) {
        CParticle q;
        EXPECT_TRUE(q.Unserialize(f, ids, 3, 0, 0));
        EXPECT_EQ(q.Mass, 2.0);
        EXPECT_EQ(q.Volume, 3.0);
        q.Clear();
    });
}

TEST(PointRecords, UnserializeRefusesTablesThatDoNotFit)
{
    Table twoPresent({{MPM::Temperature, 0}, {MPM::Damage, 1}});
    const std::string path = Write("bad_table", [](CDatabaseFile& f) {
        for (int i = 0; i < 4; ++i)
            f.WriteFloat64(1.0 + i);
    });
    struct Case { std::uint8_t tableLength, slots; bool ok; };
    // A table length of 58 or less is accepted and a longer one refused. The slot count must cover
    // the highest slot in the table: Damage is in slot 1, so two slots are needed, and one or none
    // is refused.
    for (const Case c : {Case{58, 2, true}, Case{59, 2, false}, Case{255, 2, false}, Case{58, 1, false},
                         Case{58, 0, false}, Case{16, 2, true}, Case{15, 2, true}}) {
        Read(path, [&](CDatabaseFile& f) {
            CGaussPoint g;
            g.ExtraPropPos = twoPresent.pos;
            EXPECT_EQ(g.Unserialize(f, nullptr, 0, c.tableLength, c.slots), c.ok)
                << int(c.tableLength) << " " << int(c.slots);
            // Clear runs after refusals too, so a refused read must leave the point in a state
            // that can be cleared.
            g.Clear();
        });
    }
    // A truncated stream is refused.
    const std::string shortPath = Write("short_table", [](CDatabaseFile& f) { f.WriteFloat64(1.0); });
    Read(shortPath, [&](CDatabaseFile& f) {
        CGaussPoint g;
        g.ExtraPropPos = twoPresent.pos;
        // Two slots need 16 bytes and the file holds 8, so the second value is missing.
        EXPECT_FALSE(g.Unserialize(f, nullptr, 0, 58, 2));
        g.Clear();
    });
}

TEST(PointRecords, BarRoundTrip)
{
    Table table({{MPM::EffectivePlasticStrain, 0}});
    CMPMBarElement bar;
    bar.ExtraPropPos = table.pos;
    bar.CreateExtraProp(1);
    bar[MPM::EffectivePlasticStrain] = 0.75;
    bar.Node[0] = 7;
    // Above the largest signed 32-bit value, 2147483647, so a signed step on the way would spoil
    // it.
    bar.Node[1] = 4000000000u;
    bar.Direction[0] = 0.6; bar.Direction[2] = 0.8;
    bar.Length = 2.5;
    bar.Mass = 3.0;
    bar.Volume = 0.01;
    bar.Eroded = true;
    const std::string path = Write("bar", [&](CDatabaseFile& f) { EXPECT_TRUE(bar.Serialize(f, 1)); });
    // 106 bytes in all; the last 8 are the single extra value.
    EXPECT_EQ(Gunzip(path).size(), 24u + 16u + 16u + 40u + 2u + 8u);
    const std::vector<std::uint8_t> ids(std::begin(MPM::BarElementPropIds), std::end(MPM::BarElementPropIds));
    Read(path, [&](CDatabaseFile& f) {
        CMPMBarElement q;
        q.ExtraPropPos = table.pos;
        ASSERT_TRUE(q.Unserialize(f, ids.data(), static_cast<std::uint8_t>(ids.size()), 58, 1));
        EXPECT_EQ(q.Node[0], 7u);
        EXPECT_EQ(q.Node[1], 4000000000u);
        EXPECT_EQ(q.Direction[0], 0.6);
        EXPECT_EQ(q.Direction[2], 0.8);
        EXPECT_EQ(q.Length, 2.5);
        EXPECT_EQ(q.Mass, 3.0);
        EXPECT_EQ(q.Volume, 0.01);
        EXPECT_TRUE(q.Eroded);
        EXPECT_EQ(q[MPM::EffectivePlasticStrain], 0.75);
        q.Clear();
    });
    bar.Clear();
}

TEST(PointRecords, NodeElementCountFitsOneByte)
{
    const std::vector<std::uint8_t> ids(std::begin(MPM::FENodePropIds), std::end(MPM::FENodePropIds));
    // The count has 16 bits in this test but one byte in the file, so 255 is the largest that can
    // be stored.
    for (std::uint16_t count : {0, 1, 8, 254, 255}) {
        CMPMFENode node;
        node.ElementCount = count;
        node.Position[1] = 4.0;
        node.Mass = 2.0;
        node.Detached = true;
        node.Fixed[2] = true;
        const std::string path = Write("node", [&](CDatabaseFile& f) { EXPECT_TRUE(node.Serialize(f)); });
        Read(path, [&](CDatabaseFile& f) {
            CMPMFENode q;
            ASSERT_TRUE(q.Unserialize(f, ids.data(), static_cast<std::uint8_t>(ids.size())));
            EXPECT_EQ(q.ElementCount, count);
            EXPECT_EQ(q.Position[1], 4.0);
            EXPECT_EQ(q.Mass, 2.0);
            EXPECT_TRUE(q.Detached);
            EXPECT_FALSE(q.Fixed[0]);
            EXPECT_TRUE(q.Fixed[2]);
        });
    }
    // 256 does not fit the stored byte: refused, nothing written.
    CMPMFENode node;
    // The low byte of 256 is 0, so a cut-down count would read back as no elements. The check has
    // to come before the first write, since the file must stay empty.
    node.ElementCount = 256;
    const std::string path = Write("node_256", [&](CDatabaseFile& f) { EXPECT_FALSE(node.Serialize(f)); });
    EXPECT_TRUE(Gunzip(path).empty());
}

TEST(PointRecords, RotationalNodeRoundTrip)
{
    CMPMFENodeRot node;
    node.ElementCount = 4;
    node.Position[0] = 1.0;
    node.RotaryInertia = 0.5;
    node.AngularVelocity[1] = 2.0;
    node.Moment[0] = 9.0; // not stored
    node.RotFixed[0] = true;
    const std::string path = Write("rotnode", [&](CDatabaseFile& f) { EXPECT_TRUE(node.Serialize(f)); });
    // Base ids, then the writer's order 27, 26, 28.
    const std::uint8_t ids[] = {0, 1, 2, 3, 4, 5, 18, 20, 25, 27, 26, 28};
    Read(path, [&](CDatabaseFile& f) {
        CMPMFENodeRot q;
        ASSERT_TRUE(q.Unserialize(f, ids, sizeof ids));
        EXPECT_EQ(q.ElementCount, 4u);
        EXPECT_EQ(q.Position[0], 1.0);
        EXPECT_EQ(q.RotaryInertia, 0.5);
        EXPECT_EQ(q.AngularVelocity[1], 2.0);
        // Moment was 9.0 when written; the fresh node's zero shows that it never reached the file.
        EXPECT_EQ(q.Moment[0], 0.0);
        EXPECT_TRUE(q.RotFixed[0]);
        EXPECT_FALSE(q.RotFixed[1]);
    });
}

// Reads a particle list as a body stores it: a count byte and that many ids,
// the record count, then the records. Ends at the first failed record.
bool ReadParticleList(CDatabaseFile& f, const std::int8_t* table, std::uint8_t slots)
{
    // A count byte can't exceed 255, so the ids always fit.
    std::uint8_t ids[255];
    const std::uint8_t n = f.ReadUInt8();
    for (unsigned i = 0; i < n; ++i)
        ids[i] = f.ReadUInt8();
    const std::uint32_t count = f.ReadUInt32();
    // Checked before the loop, because a count read past the end of the file means nothing.
    if (f.Fail())
        return false;
    // Grows record by record and isn't sized from count, since a damaged count could ask for
    // billions of particles.
    std::vector<CParticle> particles;
    bool ok = true;
    for (std::uint32_t i = 0; i < count && ok; ++i) {
        CParticle p;
        p.ExtraPropPos = table;
        ok = p.Unserialize(f, ids, n, 58, slots);
        // The failed record is kept as well, so the loop below also releases an array it may have
        // been given. The stored copy shares its array with p, so p itself isn't cleared.
        particles.push_back(p);
    }
    for (CParticle& p : particles)
        p.Clear();
    return ok;
}

TEST(PointRecords, DamagedParticleListsEndCleanly)
{
    Table table({{MPM::Temperature, 1}, {MPM::Damage, 0}});
    const std::vector<std::uint8_t> ids = ParticleIds();
    const std::string path = Write("plist", [&](CDatabaseFile& f) {
        f.WriteUInt8(static_cast<std::uint8_t>(ids.size()));
        for (std::uint8_t id : ids)
            f.WriteUInt8(id);
        f.WriteUInt32(3);
        // Each record takes 101 + 16 = 117 bytes, and the three differ only in temperature.
        for (int i = 0; i < 3; ++i) {
            CParticle p = MakeParticle(table, 2);
            p[MPM::Temperature] = 300.0 + i;
            p.Serialize(f, 2);
            p.Clear();
        }
    });
    const std::vector<unsigned char> bytes = Gunzip(path);
    Read(path, [&](CDatabaseFile& f) { EXPECT_TRUE(ReadParticleList(f, table.pos, 2)); });
    Damage("plist", bytes, [&](CDatabaseFile& f) { return ReadParticleList(f, table.pos, 2); });
    // Every proper prefix is refused.
    const std::string cut = TempPath("plist_cut");
    // Cut lengths run 0, 7, 14 and on, staying below the full size, so the complete list isn't
    // among them. As 7 and 117 share no factor, the cuts fall at varying places within the
    // records. Length 0 lacks even the count byte.
    for (std::size_t len = 0; len < bytes.size(); len += 7) {
        Gzip(cut, bytes.data(), len);
        Read(cut, [&](CDatabaseFile& f) { EXPECT_FALSE(ReadParticleList(f, table.pos, 2)) << len; });
    }
}

} // namespace
