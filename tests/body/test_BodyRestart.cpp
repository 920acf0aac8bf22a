/*
 * Checks that a body written by Serialize into a compressed restart file comes back the same
 * through Unserialize, and that damaged or inconsistent data is refused. Store writes a body and
 * gives the file's path, Load reads such a path into another body, and RecordNames walks a stored
 * file to show its record order. The tests fill a body, send it through this pair and compare
 * members, or write records by hand to build input that a stored body would not give. Unserialize
 * fills an existing object, so a body has to be created before each load.
 */
#include "body/Body.h"
#include "body/BodyFactory.h"
#include "domain/GZFile.h"
#include "domain/TestRestartFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace testrestart;

namespace {

std::unique_ptr<CBody> Make(const char* typeName)
{
    return std::unique_ptr<CBody>(CreateBodyByTypeName(typeName));
}

// A particle body with three particles and slots for ids 9, 10 and 11.
void FillParticles(CBody& b, unsigned n = 3)
{
    b.Title = "Target";
    b.MatID = 2;
    b.ComIDForContact = 3;
    b.ComIDForDisplay = 4;
    b.ExtraPropCount = 3;
    // The body's table maps a property id to a slot in each particle's ExtraProp. Ids without a
    // slot hold -1, as the record order test checks.
    b[MPM::StrainXX] = 0;
    b[MPM::StrainYY] = 1;
    b[MPM::StrainZZ] = 2;
    b.Particles.resize(n);
    b.ParticleCount = n;
    for (unsigned i = 0; i < n; ++i) {
        CParticle& p = b.Particles[i];
        // The particle finds its extra properties through the body's table. CreateExtraProp has to
        // make room for them before the loop below writes ExtraProp.
        p.ExtraPropPos = b.ExtraParticlePropPos;
        p.CreateExtraProp(b.ExtraPropCount);
        // The values depend on both particle and component, so mixed-up fields show: particle 2
        // has Position (2, 2.25, 2.5), Velocity (-2, -3, -4) and ExtraProp 20, 21, 22.
        for (int k = 0; k < 3; ++k) {
            p.Position[k] = i + 0.25 * k;
            p.Velocity[k] = -1.0 * i - k;
            p.ExtraProp[k] = 10.0 * i + k;
        }
        p.Mass = 1.5 + i;
        p.Volume = 0.5 + i;
        p.MeanStress = -3.0 * i;
        p.InternalEnergy = 7.0 * i;
        p.SoundSpeed = 5000.0 + i;
    }
}

// Record names of a stored body in order; the point records of "Particles"
// are stepped over by their known size.
std::vector<std::string> RecordNames(const std::string& path, unsigned extra)
{
    std::vector<std::string> names;
    Read(path, [&](CDatabaseFile& f) {
        std::string name;
        CDatabaseFile::DataType type;
        while (f.ReadNameAndType(name, type)) {
            names.push_back(name);
            if (name == "End")
                break;
            // The type of this record covers just the 64-bit count, and the particle data follows
            // it untyped, so SkipData would stop too early. With 3 extra properties a particle
            // takes 101 + 8 * 3 = 125 bytes, and three particles take 375.
            if (name == "Particles") {
                const std::int64_t n = f.ReadInt64();
                for (std::int64_t i = 0; i < n * (101 + 8 * extra); ++i)
                    f.ReadUInt8();
            } else {
                f.SkipData(type);
            }
        }
    });
    return names;
}

// ok starts as false, so a callback that is not run counts as a failed load.
bool Load(CBody& b, const std::string& path)
{
    bool ok = false;
    Read(path, [&](CDatabaseFile& f) { ok = b.Unserialize(f); });
    return ok;
}

// Uses EXPECT_TRUE because the ASSERT macros need a function that returns void. A failed store is
// therefore reported, but the caller goes on with the path.
std::string Store(const std::string& name, CBody& b)
{
    bool ok = false;
    const std::string path = Write(name, [&](CDatabaseFile& f) { ok = b.Serialize(f); });
    EXPECT_TRUE(ok);
    return path;
}

} // namespace

TEST(BodyRestart, ParticleBodyRecordOrder)
{
    auto b = Make("Block");
    FillParticles(*b);
    const std::string path = Store("body_order", *b);
    // ConstantVelocity and CountFragDp are listed although the test did not set them, while the
    // external force and the time curve, also left unset, have no record.
    const std::vector<std::string> expected = {
        "Title", "MatID", "ElementType", "ConstantVelocity", "Deactive", "ConstrainRigidPosition", "CountFragDp",
        "ComIDForContact", "ComIDForDisplay",
        // rigid-body members: centroid, velocity and angular velocity
        "RigidBody", "ExtraParticlePropPos", "ParticleProp", "Particles", "End"};
    EXPECT_EQ(RecordNames(path, 3), expected);

    // The slot table: 58 entries, 3 slots, ids 9, 10, 11 in slots 0, 1, 2.
    const std::vector<unsigned char> bytes = Gunzip(path);
    // After the name come a one-byte type code, eight bytes that begin with the length, and then
    // the 16-bit numbers.
    const std::string key = "ExtraParticlePropPos";
    auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    ASSERT_NE(at, bytes.end());
    const unsigned char* g = &*at + key.size() + 1; // past the name and the type code
    std::uint32_t length;
    std::memcpy(&length, g, 4);
    // Two leading numbers and 58 slots at two bytes each make 4 + 116 = 120 bytes, which is also
    // the size of v below.
    EXPECT_EQ(length, 4u + 2u * 58u);
    std::int16_t v[60];
    std::memcpy(v, g + 8, sizeof v);
    EXPECT_EQ(v[0], 58);
    EXPECT_EQ(v[1], 3);
    for (int k = 0; k < 58; ++k)
        EXPECT_EQ(v[2 + k], k == 9 ? 0 : k == 10 ? 1 : k == 11 ? 2 : -1) << k;
}

TEST(BodyRestart, ParticleBodyRoundTripAndSameBytes)
{
    auto a = Make("Sphere");
    FillParticles(*a, 4);
    a->GridIndex = 2;
    a->GridFlag = true;
    // The array is handed over to the body; the test does not free it.
    a->ExternalForce = new double[6]{1, 2, 3, 4, 5, 6};
    a->TimeRowCount = 2;
    // resize has to come before the rows are filled, because Rows[1] must exist. TimeRowCount is a
    // separate member and is set to the same 2.
    a->TimeFunction.resize(2);
    a->TimeFunction.Times = {0.0, 1.0e-3};
    a->TimeFunction.Rows[1] = {1, 1, 1, 0, 0, 0};
    a->ConstantVelocity = true;
    a->Adaptive = true;
    a->Alpha = 1.75;
    a->Deactive = true;
    a->ConstrainRigidPosition = true;
    a->CountFragDp = 0.125;
    a->PlaneConstrained = true;
    a->Orientation[2] = 1.0;
    a->NoOutput = true;
    for (int k = 0; k < 3; ++k) {
        a->Centroid[k] = 0.1 * k;
        a->RigidVelocity[k] = 10.0 + k;
        a->AngularVelocity[k] = -2.0 * k;
    }
    // The test sets flags but no counters, so the counts of 1 expected after loading must be
    // derived from the flags.
    a->Particles[1].Eroded = true;
    a->Particles[2].Failed = true;
    a->Particles[3].OutOfGrid = true;
    a->Particles[3].OutOfRegion = true;
    const std::string path = Store("body_full", *a);

    auto b = Make("Sphere");
    ASSERT_TRUE(Load(*b, path));
    EXPECT_EQ(b->Title, "Target");
    EXPECT_EQ(b->GridIndex, 2);
    EXPECT_TRUE(b->GridFlag);
    EXPECT_EQ(b->MatID, 2);
    EXPECT_EQ(b->ElementType, 0);
    ASSERT_NE(b->ExternalForce, nullptr);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(b->ExternalForce[k], k + 1.0);
    EXPECT_EQ(b->TimeRowCount, 2);
    EXPECT_EQ(b->TimeFunction.Times, a->TimeFunction.Times);
    EXPECT_EQ(b->TimeFunction.Rows, a->TimeFunction.Rows);
    EXPECT_TRUE(b->ConstantVelocity);
    EXPECT_TRUE(b->Adaptive);
    EXPECT_EQ(b->Alpha, 1.75);
    EXPECT_TRUE(b->Deactive);
    EXPECT_TRUE(b->ConstrainRigidPosition);
    EXPECT_EQ(b->CountFragDp, 0.125);
    EXPECT_EQ(b->ComIDForContact, 3);
    EXPECT_EQ(b->ComIDForDisplay, 4);
    EXPECT_TRUE(b->PlaneConstrained);
    EXPECT_EQ(b->Orientation[2], 1.0);
    EXPECT_TRUE(b->NoOutput);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(b->Centroid[k], 0.1 * k);
        EXPECT_EQ(b->RigidVelocity[k], 10.0 + k);
        EXPECT_EQ(b->AngularVelocity[k], -2.0 * k);
    }
    EXPECT_EQ(b->ExtraPropCount, 3);
    for (int k = 0; k < MPM::ExtraParticlePropertySum; ++k)
        EXPECT_EQ(b->ExtraParticlePropPos[k], a->ExtraParticlePropPos[k]) << k;
    ASSERT_EQ(b->ParticleCount, 4u);
    ASSERT_EQ(b->Particles.size(), 4u);
    EXPECT_EQ(b->ErodedCount, 1u);
    EXPECT_EQ(b->FailedCount, 1u);
    EXPECT_EQ(b->OutOfGridCount, 1u);
    for (unsigned i = 0; i < 4; ++i) {
        const CParticle& p = a->Particles[i];
        const CParticle& q = b->Particles[i];
        // A restored particle must use the table of its own body b, not that of a. The lookup by
        // id further down then finds StrainZZ in slot 2, which holds 12 for particle 1.
        EXPECT_EQ(q.ExtraPropPos, b->ExtraParticlePropPos);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(q.Position[k], p.Position[k]);
            EXPECT_EQ(q.Velocity[k], p.Velocity[k]);
            EXPECT_EQ(q.ExtraProp[k], p.ExtraProp[k]);
        }
        EXPECT_EQ(q[MPM::StrainZZ], p[MPM::StrainZZ]);
        EXPECT_EQ(q.Mass, p.Mass);
        EXPECT_EQ(q.Volume, p.Volume);
        EXPECT_EQ(q.MeanStress, p.MeanStress);
        EXPECT_EQ(q.InternalEnergy, p.InternalEnergy);
        EXPECT_EQ(q.SoundSpeed, p.SoundSpeed);
        EXPECT_EQ(q.OutOfRegion, p.OutOfRegion);
    }

    // Saving the restored body again gives the same bytes.
    const std::string again = Store("body_full_again", *b);
    // This also catches stored members that are not compared above. The unpacked bytes are
    // compared, so differences in the compressed wrapper play no part.
    EXPECT_EQ(Gunzip(again), Gunzip(path));
}

TEST(BodyRestart, SineCurveAndShellParticleLayersAreKept)
{
    auto a = Make("Block");
    FillParticles(*a, 1);
    a->ExternalForce = new double[6]{5, 0, 0, 0, 0, 0};
    a->TimeFunction.SineMode = true;
    a->TimeFunction.Omega[0] = 100.0;
    a->TimeFunction.Phase[0] = 0.5;
    a->TimeFunction.EndTime[0] = 2.0;
    auto b = Make("Block");
    ASSERT_TRUE(Load(*b, Store("body_sine", *a)));
    EXPECT_EQ(b->ExternalForce[0], 5.0);
    EXPECT_TRUE(b->TimeFunction.SineMode);
    EXPECT_EQ(b->TimeFunction.Omega[0], 100.0);
    EXPECT_EQ(b->TimeFunction.Phase[0], 0.5);
    EXPECT_EQ(b->TimeFunction.EndTime[0], 2.0);
    // A sine curve is described by Omega, Phase and EndTime instead of rows, so the row count
    // stays 0.
    EXPECT_EQ(b->TimeRowCount, 0);

    // Shell-particle bodies place no records: their layer count and members.
    std::unique_ptr<CBody> s(CreateBodyByKeyword("CylinderForShellParticle"));
    s->ElementType = BodyCode::ShellParticles;
    s->nbGaussPoint = 5;
    s->Title = "Skin";
    std::unique_ptr<CBody> t(CreateBodyByKeyword("CylinderForShellParticle"));
    ASSERT_TRUE(Load(*t, Store("body_shellparticle", *s)));
    EXPECT_EQ(t->ElementType, BodyCode::ShellParticles);
    EXPECT_EQ(t->nbGaussPoint, 5);
    EXPECT_EQ(t->Title, "Skin");
    EXPECT_EQ(t->NodeCount, 0u);
}

TEST(BodyRestart, BarBodyRoundTrip)
{
    std::unique_ptr<CBody> a(CreateBodyByKeyword("LineForBar"));
    a->ElementType = BodyCode::Bars;
    a->NodeCount = 3;
    a->Nodes.resize(3);
    for (unsigned i = 0; i < 3; ++i) {
        a->Nodes[i].Position[0] = i;
        // Bar 0 joins nodes 0 and 1, and bar 1 joins nodes 1 and 2. The middle node therefore
        // belongs to two elements and each end node to one.
        a->Nodes[i].ElementCount = i == 1 ? 2 : 1;
    }
    a->Nodes[2].Fixed[1] = true;
    a->ElementCount = 2;
    a->Bars.resize(2);
    for (unsigned i = 0; i < 2; ++i) {
        a->Bars[i].Node[0] = i;
        a->Bars[i].Node[1] = i + 1;
        a->Bars[i].Length = 1.0;
        a->Bars[i].Mass = 0.5 * (i + 1);
        a->Bars[i].ExtraPropPos = a->ExtraParticlePropPos;
    }
    a->Bars[1].Eroded = true;
    std::unique_ptr<CBody> b(CreateBodyByKeyword("LineForBar"));
    ASSERT_TRUE(Load(*b, Store("body_bars", *a)));
    ASSERT_EQ(b->ElementCount, 2u);
    ASSERT_EQ(b->NodeCount, 3u);
    EXPECT_EQ(b->Bars[1].Node[1], 2u);
    EXPECT_EQ(b->Bars[1].Mass, 1.0);
    // Derived from the flag on bar 1, as the test sets no count itself.
    EXPECT_EQ(b->ErodedCount, 1u);
    EXPECT_EQ(b->Nodes[1].ElementCount, 2);
    EXPECT_EQ(b->Nodes[2].Position[0], 2.0);
    EXPECT_TRUE(b->Nodes[2].Fixed[1]);
}

TEST(BodyRestart, KindsWithoutRecordsAreRefusedOrStoreNoNodes)
{
    // Element counts beyond the vectors are refused, not read past the end.
    for (std::uint16_t code : {BodyCode::Membranes, BodyCode::Hexahedra}) {
        auto b = Make("Block");
        b->ElementType = code;
        // The counts announce one element while the vectors stay empty, so Serialize has nothing
        // to write for it.
        b->MembraneCount = b->ElementCount = 1;
        // Starts as true so that the test passes only if Serialize itself returns false.
        bool ok = true;
        Write("body_refused", [&](CDatabaseFile& f) { ok = b->Serialize(f); });
        EXPECT_FALSE(ok) << code;
    }
    // A shell body keeps its nodes in RotNodes: NodeCount never indexes Nodes.
    std::unique_ptr<CBody> s(CreateBodyByKeyword("PointForShell"));
    s->ElementType = BodyCode::Shells;
    s->NodeCount = 4;
    s->RotNodes.resize(4);
    std::unique_ptr<CBody> t(CreateBodyByKeyword("PointForShell"));
    ASSERT_TRUE(Load(*t, Store("body_shell", *s)));
    // The store must succeed although NodeCount is 4 and Nodes is empty, and the loaded body then
    // reports no nodes.
    EXPECT_EQ(t->NodeCount, 0u);
    // Counts beyond the vectors are refused rather than read past the end.
    auto p = Make("Block");
    FillParticles(*p, 2);
    p->ParticleCount = 3;
    bool ok = true;
    Write("body_overcount", [&](CDatabaseFile& f) { ok = p->Serialize(f); });
    EXPECT_FALSE(ok);
}

TEST(BodyRestart, UnknownRecordsAreSkipped)
{
    const std::string path = Write("body_unknown", [](CDatabaseFile& f) {
        f.WriteNameAndType("Title", CDatabaseFile::TypeString);
        f.WriteString("X");
        f.WriteNameAndType("MatID", CDatabaseFile::TypeInt32);
        f.WriteInt32(1);
        f.WriteNameAndType("SomethingNew", CDatabaseFile::TypeFloat64);
        f.WriteFloat64(3.0);
        // The reader has to step over the whole group, here two 32-bit numbers, without knowing
        // what it holds.
        f.WriteNameAndType("AGroup", CDatabaseFile::TypeGroup);
        f.BeginWritingGroup();
        f.WriteInt32(7);
        f.WriteInt32(8);
        f.EndWritingGroup();
        f.WriteNameAndType("ElementType", CDatabaseFile::TypeInt16);
        f.WriteInt16(0);
        // This record follows the unknown ones, so its value comes out right only if the skipping
        // ended at the exact byte.
        f.WriteNameAndType("CountFragDp", CDatabaseFile::TypeFloat64);
        f.WriteFloat64(0.5);
        f.WriteNameAndType("End", CDatabaseFile::TypeEnd);
    });
    auto b = Make("Point");
    ASSERT_TRUE(Load(*b, path));
    EXPECT_EQ(b->Title, "X");
    EXPECT_EQ(b->MatID, 1);
    EXPECT_EQ(b->CountFragDp, 0.5);
}

TEST(BodyRestart, DamagedRecordsAreRefused)
{
    auto a = Make("Block");
    FillParticles(*a, 3);
    a->ExternalForce = new double[6]{1, 2, 3, 4, 5, 6};
    a->TimeRowCount = 1;
    a->TimeFunction.resize(1);
    // The records are unpacked here, then cut and packed again below. The compressed file itself
    // stays valid, so the refusal must come from reading the records.
    const std::vector<unsigned char> bytes = Gunzip(Store("body_damage", *a));

    // Every prefix is refused; flipped bytes come back either way.
    const std::string cut = TempPath("body_cut");
    // n runs from 0 to one byte short of the whole, so both an empty stream and one lacking just
    // its last byte must be refused.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        Gzip(cut, bytes.data(), n);
        auto b = Make("Block");
        EXPECT_FALSE(Load(*b, cut)) << "truncated to " << n;
    }
    Damage("body", bytes, [](CDatabaseFile& f) {
        auto b = Make("Block");
        return b->Unserialize(f);
    });

    // Hand-made damage: a huge particle count, a particle record without its
    // id list, a slot beyond the slot count, an unknown model code.
    auto head = [](CDatabaseFile& f) {
        // Gives each case a valid first record, so that the refusal comes from what follows it.
        f.WriteNameAndType("Title", CDatabaseFile::TypeString);
        f.WriteString("D");
    };
    auto idList = [](CDatabaseFile& f) {
        f.WriteNameAndType("ParticleProp", CDatabaseFile::TypeGroup);
        f.BeginWritingGroup();
        // sizeof counts bytes, which equals the number of ids as long as each id takes one byte.
        f.WriteUInt8(sizeof MPM::ParticlePropIds);
        for (std::uint8_t id : MPM::ParticlePropIds)
            f.WriteUInt8(id);
        f.EndWritingGroup();
    };
    const std::vector<std::function<void(CDatabaseFile&)>> cases = {
        [&](CDatabaseFile& f) {
            head(f);
            idList(f);
            f.WriteNameAndType("Particles", CDatabaseFile::TypeInt64);
            // 2^31 is one more than a signed 32-bit integer can hold.
            f.WriteInt64(std::int64_t(1) << 31);
        },
        [&](CDatabaseFile& f) {
            head(f);
            idList(f);
            f.WriteNameAndType("Particles", CDatabaseFile::TypeInt64);
            // The low 32 bits of 2^40 are all zero, so a count cut to 32 bits would pass for an
            // empty list. The full 64-bit value has to be judged.
            f.WriteInt64(std::int64_t(1) << 40);
        },
        [&](CDatabaseFile& f) {
            head(f);
            f.WriteNameAndType("Particles", CDatabaseFile::TypeInt64);
            // The count is modest here, but no ParticleProp record came before it and no particle
            // data follows.
            f.WriteInt64(1000);
            f.WriteNameAndType("End", CDatabaseFile::TypeEnd);
        },
        [&](CDatabaseFile& f) {
            head(f);
            f.WriteNameAndType("ExtraParticlePropPos", CDatabaseFile::TypeGroup);
            f.BeginWritingGroup();
            f.WriteInt16(58);
            f.WriteInt16(1);
            // Id 3 is given slot 5 while the record announces one slot, which leaves slot 0 as the
            // only valid one.
            for (int k = 0; k < 58; ++k)
                f.WriteInt16(k == 3 ? 5 : -1);
            f.EndWritingGroup();
            f.WriteNameAndType("End", CDatabaseFile::TypeEnd);
        },
        [&](CDatabaseFile& f) {
            head(f);
            f.WriteNameAndType("ElementType", CDatabaseFile::TypeInt16);
            f.WriteInt16(77);
            f.WriteNameAndType("End", CDatabaseFile::TypeEnd);
        },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto b = Make("Block");
        EXPECT_FALSE(Load(*b, Write("body_bad", cases[i]))) << "case " << i;
        // A count read from the file must not turn into memory before the data bears it out: after
        // a failed load, room for at most 65536 particles may have been reserved.
        EXPECT_LE(b->Particles.capacity(), 1u << 16) << "case " << i;
    }
}
