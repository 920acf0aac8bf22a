// Restart databases: the file, its header and checks, the object order, and
// the records of the solver itself.

#include "solver/MPMSolver.h"
#include "solver/Solver.h"

#include "body/Body.h"
#include "body/BodyFactory.h"
#include "domain/Domain.h"
#include "domain/GZFile.h"
#include "domain/Grid.h"
#include "domain/PointProperty.h"
#include "material/MatGeneric.h"
#include "mpm/Clock.h"
#include "mpm/OutputPath.h"
#include "mpm/WriteResult.h"
#include "solver/AMPMSolver.h"
#include "solver/Contact.h"
#include "solver/ImplicitMPMSolver.h"
#include "solver/ParticleSolverRecord.h"
#include "solver/step/MPMStep.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

using DT = CDatabaseFile::DataType;

// What stands at path when it is no regular file ("a FIFO", "a device", "a
// folder"), links followed; empty for a regular file or nothing. A state
// read from a FIFO would wait for a writer, one read from /dev/zero never
// ends.
std::string NotARegularFile(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return std::string();
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (S_ISFIFO(info.st_mode))
        return "a FIFO";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "a device";
    return "a socket";
}

const char* const ProgramType = "Tolva";
const char* const FileVersion = "1.0";
const char* const MPMVersion = "1.1.0";
const char* const MPMRevision = "$Rev: 2167 $";
const char* const Blanks34 = "                                  ";

void PlacedError(std::ostream& out, int line, const std::string& message)
{
    out << "MPM Error in " << "src/solver/Solver" << " line " << line << " (" << message << ")" << "\n";
}

// The database a run writes at a step.
std::string DatabaseName(const CWriteResult* result, unsigned step)
{
    return result ? result->DatabaseName(step) : "_" + std::to_string(step) + ".xq";
}

// The state a run continues from: "<name>_<step>.xq" of the writer made on
// the state's name part.
std::string StateName(const CWriteResult* result, unsigned step)
{
    return (result ? result->BasePath : std::string()) + "_" + std::to_string(step) + ".xq";
}

// Why the model cannot be written to a restart database; empty when it can.
std::string Unrestorable(const CDomain& domain)
{
    if (!domain.MultiGrid && domain.Grid == nullptr)
        return "The model has no regular background grid that a database can hold.";
    for (std::uint16_t b = 0; b < domain.BodyNum; ++b) {
        const CBody* body = domain.Bodies[b];
        if (body == nullptr)
            return "The model is incomplete.";
        if (body->ElementType != BodyCode::Particles && body->ElementType != BodyCode::ShellParticles)
            return "The body '" + body->Title + "' (" + body->TypeName +
                   ") is made of structural elements, which a database cannot continue.";
        if (!std::unique_ptr<CBody>(CreateBodyByTypeName(body->TypeName)))
            return "The body '" + body->Title + "' (" + body->TypeName + ") cannot be re-created from a database.";
    }
    return std::string();
}

} // namespace

// ------------------------------------------------------------------ database

bool CSolver::SaveData(CDomain* domain, CWriteResult* result)
{
    std::ostream& con = *Console;
    const std::string name = DatabaseName(result, IStep);
    const std::string refused = "Can't write the '" + name + "' file. ";
    if (domain == nullptr || result == nullptr) {
        PlacedError(con, __LINE__, refused);
        return false;
    }
    if (!HasRestartRecord()) {
        RestartOutputRefused(nullptr);
        return false;
    }
    std::string reason = Unrestorable(*domain);
    if (!reason.empty()) {
        PlacedError(con, __LINE__, refused);
        con << reason << std::endl;
        return false;
    }

    m_SoundSpeedSwitch = false;
    for (std::uint16_t m = 0; m < domain->MaterialNum; ++m)
        if (domain->Materials[m] && domain->Materials[m]->BulkV && domain->Materials[m]->BulkV->SoundSpeedSwitch == 1.0)
            m_SoundSpeedSwitch = true;

    // Written beside the target, to a new file of its own, and renamed when
    // complete, so that a failed save never leaves a truncated database
    // under the real name nor destroys an older one. A link, a device or a
    // FIFO that is read at the name is written through, never replaced.
    const bool inPlace = OutputPath::WrittenInPlace(name);
    std::string temporary;
    const int fd = inPlace ? OutputPath::OpenInPlace(name) : OutputPath::CreateTemporary(name, temporary);
    CDatabaseFile file;
    if (fd < 0 || !file.OpenToWrite(fd)) {
        const int code = fd < 0 ? errno : ENOMEM;
        if (!temporary.empty())
            std::remove(temporary.c_str());
        PlacedError(con, __LINE__, refused);
        con << (inPlace && code == ENXIO ? std::string(OutputPath::UnreadFifoReason) : std::string(std::strerror(code)))
            << std::endl;
        return false;
    }
    bool ok = true;
    file.WriteNameAndType("ProgramType", DT::TypeString);
    file.WriteString(ProgramType);
    file.WriteNameAndType("Precision", DT::TypeBool);
    file.WriteBool(true);
    file.WriteNameAndType("FileVersion", DT::TypeString);
    file.WriteString(FileVersion);
    file.WriteNameAndType("MPMVersion", DT::TypeString);
    file.WriteString(MPMVersion);
    file.WriteNameAndType("MPMRevision", DT::TypeString);
    file.WriteString(MPMRevision);
    file.WriteNameAndType("ParticlePropertySum", DT::TypeInt16);
    file.WriteInt16(MPM::PointPropertySum);
    file.WriteNameAndType("ExtraParticlePropertySum", DT::TypeInt16);
    file.WriteInt16(MPM::ExtraParticlePropertySum);
    file.WriteNameAndType("End", DT::TypeEnd);

    file.WriteNameAndType("CWriteResult", DT::TypeObject);
    ok = result->Serialize(file) && ok;
    file.WriteNameAndType("CDomain", DT::TypeObject);
    ok = ok && domain->Serialize(file);
    file.WriteNameAndType("CSolution", DT::TypeObject);
    ok = ok && Serialize(file);
    file.WriteNameAndType("End", DT::TypeEnd);
    ok = ok && !file.Fail();
    ok = file.Close() && ok;

    if (ok && !inPlace && std::rename(temporary.c_str(), name.c_str()) != 0)
        ok = false;
    if (!ok) {
        if (!temporary.empty())
            std::remove(temporary.c_str());
        PlacedError(con, __LINE__, refused);
        con << "Writing the database failed (disk full, no permission or a record that cannot be stored)."
            << std::endl;
        return false;
    }
    return true;
}

bool CSolver::SaveDueDatabase(CDomain* domain, CWriteResult* result)
{
    if (SaveData(domain, result))
        return true;
    UnwrittenDatabases.push_back(DatabaseName(result, IStep));
    return false;
}

bool CSolver::LoadData(CDomain* domain, CWriteResult* result, unsigned step)
{
    std::ostream& con = *Console;
    const std::string name = StateName(result, step);
    if (domain == nullptr || result == nullptr) {
        PlacedError(con, __LINE__, "Can't read the '" + name + "' file. ");
        return false;
    }
    const std::string kind = NotARegularFile(name);
    if (!kind.empty()) {
        PlacedError(con, __LINE__, "Can't read the '" + name + "' file: it is " + kind + ", not a regular file.");
        return false;
    }
    CDatabaseFile file;
    if (!file.Open(name, CGZFile::Read)) {
        PlacedError(con, __LINE__, "Can't read the '" + name + "' file. ");
        return false;
    }
    const std::string cannot = "Can't load the '" + name + "' file,";
    const auto damaged = [&]() {
        PlacedError(con, __LINE__, "The '" + name + "' file is truncated or damaged.");
        return false;
    };

    std::string record;
    DT type = DT::TypeEnd;
    for (;;) {
        if (!file.ReadNameAndType(record, type))
            return damaged();
        if (record == "End")
            break;
        if (record == "ProgramType") {
            const std::string stored = file.ReadString();
            if (file.Fail())
                return damaged();
            if (stored != ProgramType) {
                PlacedError(con, __LINE__,
                            cannot + " because this program type is '" + ProgramType +
                                "', but the type of the file is '" + stored + "'.");
                return false;
            }
        } else if (record == "Precision") {
            const bool precision = file.ReadBool();
            if (file.Fail())
                return damaged();
            if (!precision) {
                PlacedError(con, __LINE__,
                            cannot + Blanks34 + "because the precision of this program can't agree with the file. ");
                return false;
            }
        } else if (record == "FileVersion") {
            const std::string stored = file.ReadString();
            if (file.Fail())
                return damaged();
            if (stored != FileVersion) {
                PlacedError(con, __LINE__,
                            cannot + " because the file version of this program is '" + FileVersion +
                                "', but the version of the file is '" + stored + "'.");
                return false;
            }
        } else if (record == "ParticlePropertySum") {
            const std::int16_t sum = file.ReadInt16();
            if (file.Fail())
                return damaged();
            if (sum > MPM::PointPropertySum) {
                PlacedError(con, __LINE__,
                            cannot + Blanks34 +
                                "because the particle property sum of this program less than the one of the file.");
                return false;
            }
        } else if (record == "ExtraParticlePropertySum") {
            const std::int16_t sum = file.ReadInt16();
            if (file.Fail())
                return damaged();
            if (sum > MPM::ExtraParticlePropertySum) {
                PlacedError(con, __LINE__,
                            cannot + Blanks34 +
                                "because the extra particle property sum of this program less than the one of the "
                                "file.");
                return false;
            }
        } else {
            file.SkipData(type);
        }
    }

    bool haveResult = false, haveDomain = false, haveSolution = false;
    for (;;) {
        if (!file.ReadNameAndType(record, type))
            return damaged();
        if (record == "End")
            break;
        bool ok = true;
        if (record == "CWriteResult") {
            ok = !haveResult && result->Unserialize(file);
            haveResult = true;
        } else if (record == "CDomain") {
            ok = !haveDomain && domain->Unserialize(file);
            haveDomain = true;
        } else if (record == "CSolution") {
            // The solution's records are checked against the model read before.
            RestoreMaterialLimit = haveDomain ? domain->MaterialNum : 0;
            ok = haveDomain && !haveSolution && Unserialize(file);
            haveSolution = true;
        } else {
            file.SkipData(type);
        }
        // A record that cannot be read, or reads as no state a run can go on
        // from, makes a damaged file.
        if (!ok || file.Fail())
            return damaged();
    }
    if (!haveResult || !haveDomain || !haveSolution || !StoredStateSound())
        return damaged();
    file.Close();
    // The restored grid makes its cells where the bodies reach; results
    // that read the whole grid find every cell.
    if (domain->Grid && result->ReadsWholeGrid())
        domain->Grid->MakeEveryCell();
    for (std::uint16_t m = 0; m < domain->MaterialNum; ++m)
        if (m_SoundSpeedSwitch && domain->Materials[m]->BulkV)
            domain->Materials[m]->BulkV->SoundSpeedSwitch = 1.0;
    domain->Statistic(2);
    // A state out of any physical range cannot be the state of a run.
    if (!domain->StoredStatePhysical(con) || !std::isfinite(domain->TotalEnergy))
        return damaged();
    return true;
}

// ------------------------------------------------------------ solver records

bool CSolver::StoredStateSound() const
{
    const auto finite = [](double v) { return std::isfinite(v); };
    const auto step = [](double v) { return std::isfinite(v) && v > 0.0; };
    const double now = CurrentTime.load(std::memory_order_relaxed);
    // The times may lie in any order (an end time may be moved before the
    // current time).
    // A step size (or factor) of 0 is one not yet set: the first step
    // finds it or stops.
    const auto notNegative = [](double v) { return std::isfinite(v) && v >= 0.0; };
    if (!notNegative(now) || !finite(ReportTime) || !finite(EndTime) || !notNegative(DTScale) ||
        !notNegative(DTn) || !finite(EnergyFraction))
        return false;
    if (FixedDT && (!step(DTn1) || !step(DTn1h) || !step(DTx)))
        return false;
    return true;
}

bool CSolver::Serialize(CDatabaseFile& file)
{
    file.WriteNameAndType("IStep", DT::TypeInt64);
    file.WriteInt64(IStep);
    const struct
    {
        const char* name;
        double value;
    } times[] = {{"CurrentTime", CurrentTime.load(std::memory_order_relaxed)},
                 {"ReportTime", ReportTime},
                 {"EndTime", EndTime},
                 {"DTScale", DTScale},
                 {"DTn", DTn}};
    for (const auto& t : times) {
        file.WriteNameAndType(t.name, DT::TypeFloat64);
        file.WriteFloat64(t.value);
    }
    if (FixedDT) {
        file.WriteNameAndType("DTn1", DT::TypeFloat64);
        file.WriteFloat64(DTn1);
        file.WriteNameAndType("DTn1h", DT::TypeFloat64);
        file.WriteFloat64(DTn1h);
        file.WriteNameAndType("DTx", DT::TypeFloat64);
        file.WriteFloat64(DTx);
    }
    file.WriteNameAndType("Integration", DT::TypeInt8);
    file.WriteUInt8(Integration);
    file.WriteNameAndType("IntegrationTitle", DT::TypeString);
    file.WriteString(IntegrationTitle);
    file.WriteNameAndType("FixedDT", DT::TypeBool);
    file.WriteBool(FixedDT);
    file.WriteNameAndType("WarnIE", DT::TypeBool);
    file.WriteBool(WarnIE);
    file.WriteNameAndType("WarnVol", DT::TypeBool);
    file.WriteBool(WarnVol);
    // Typed as a 64-bit integer, but the value is one byte.
    file.WriteNameAndType("CounterWarnIE", DT::TypeInt64);
    file.WriteUInt8(CounterWarnIE != 0 ? 1 : 0);
    file.WriteNameAndType("EnergyFraction", DT::TypeFloat64);
    file.WriteFloat64(EnergyFraction);
    file.WriteNameAndType("Contact", DT::TypeInt8);
    file.WriteUInt8(Contact);
    file.WriteNameAndType("OutputMemory", DT::TypeBool);
    file.WriteBool(OutputMemory);
    // Typed as objects, but each holds the stopwatch's eight raw bytes.
    file.WriteNameAndType("TotalTime", DT::TypeObject);
    bool ok = TotalTime->Serialize(file);
    file.WriteNameAndType("TotalTimeW/oIo", DT::TypeObject);
    ok = TotalTimeWithoutIO->Serialize(file) && ok;
    file.WriteNameAndType("NTestSteps", DT::TypeUInt32);
    file.WriteUInt32(static_cast<std::uint32_t>(NTestSteps));
    file.WriteNameAndType("teststeps", DT::TypeBool);
    file.WriteBool(teststeps);
    // The sound-speed setting and whether the materials' viscosity switch
    // was applied: the step size depends on both.
    file.WriteNameAndType("NotConsiderVisForCp", DT::TypeBool);
    file.WriteBool(NotConsiderVisForCp);
    file.WriteNameAndType("SoundSpeedSwitch", DT::TypeBool);
    file.WriteBool(m_SoundSpeedSwitch);
    file.WriteNameAndType("End", DT::TypeEnd);
    return ok && !file.Fail();
}

bool CSolver::Unserialize(CDatabaseFile& file)
{
    std::string name;
    DT type = DT::TypeEnd;
    double* const doubles[] = {&ReportTime, &EndTime, &DTScale, &DTn, &DTn1, &DTn1h, &DTx, &EnergyFraction};
    const char* const doubleNames[] = {"ReportTime", "EndTime", "DTScale", "DTn",
                                       "DTn1",       "DTn1h",   "DTx",     "EnergyFraction"};
    for (;;) {
        if (!file.ReadNameAndType(name, type))
            return false;
        if (name == "End")
            break;
        bool handled = false;
        for (std::size_t i = 0; i < sizeof(doubles) / sizeof(doubles[0]); ++i)
            if (name == doubleNames[i]) {
                *doubles[i] = file.ReadFloat64();
                handled = true;
            }
        if (handled) {
        } else if (name == "IStep") {
            IStep = static_cast<std::uint32_t>(file.ReadInt64());
        } else if (name == "CurrentTime") {
            CurrentTime.store(file.ReadFloat64(), std::memory_order_relaxed);
        } else if (name == "Integration") {
            Integration = file.ReadUInt8();
        } else if (name == "IntegrationTitle") {
            IntegrationTitle = file.ReadString();
        } else if (name == "FixedDT") {
            FixedDT = file.ReadUInt8() != 0;
        } else if (name == "WarnIE") {
            WarnIE = file.ReadUInt8() != 0;
        } else if (name == "WarnVol") {
            WarnVol = file.ReadUInt8() != 0;
        } else if (name == "CounterWarnIE") {
            CounterWarnIE = file.ReadUInt8();
        } else if (name == "Contact") {
            Contact = file.ReadUInt8();
        } else if (name == "OutputMemory") {
            OutputMemory = file.ReadUInt8() != 0;
        } else if (name == "TotalTime") {
            TotalTime->Unserialize(file);
        } else if (name == "TotalTimeW/oIo") {
            TotalTimeWithoutIO->Unserialize(file);
        } else if (name == "NTestSteps") {
            NTestSteps = static_cast<std::int32_t>(file.ReadUInt32());
        } else if (name == "teststeps") {
            teststeps = file.ReadUInt8() != 0;
        } else if (name == "NotConsiderVisForCp") {
            NotConsiderVisForCp = file.ReadUInt8() != 0;
        } else if (name == "SoundSpeedSwitch") {
            m_SoundSpeedSwitch = file.ReadUInt8() != 0;
        } else {
            file.SkipData(type);
        }
        if (file.Fail())
            return false;
    }
    Started = true;
    m_ListingHeaderDue = true;
    m_StateStep = static_cast<std::int64_t>(IStep);
    MonitorEndTime = static_cast<float>(EndTime);
    return true;
}

// The explicit solvers write every shared record; the implicit one has
// neither volume limits nor a contact object.
static_assert(ParticleSolverRecord::HasVolumeLimits<CMPMSolver>::value &&
                  ParticleSolverRecord::HasContactObject<CMPMSolver>::value,
              "the explicit solver's record holds the volume limits and the contact");
static_assert(ParticleSolverRecord::HasVolumeLimits<CAMPMSolver>::value &&
                  ParticleSolverRecord::HasContactObject<CAMPMSolver>::value,
              "the adaptive solver's record holds the volume limits and the contact");
static_assert(!ParticleSolverRecord::HasVolumeLimits<CImplicitMPMSolver>::value &&
                  !ParticleSolverRecord::HasContactObject<CImplicitMPMSolver>::value,
              "the implicit solver's record holds neither volume limits nor contact");

bool CMPMSolver::Serialize(CDatabaseFile& file)
{
    bool ok = ParticleSolverRecord::Write(file, *this);
    if (Contact != 0 && ContactObject != nullptr) {
        // The contact velocities of the last step limit the next step size.
        file.WriteNameAndType("MaxContactVelocity", DT::TypeGroup);
        file.BeginWritingGroup();
        for (double v : ContactObject->MaxContactVelocity)
            file.WriteFloat64(v);
        ok = file.EndWritingGroup() && ok;
        // Where the bodies met in the last step: the next one keeps them met
        // while they approach (the contact of the USF scheme).
        const std::vector<std::uint32_t>& met = ContactObject->MetNodes();
        if (!met.empty()) {
            file.WriteNameAndType("ContactMetNodes", DT::TypeGroup);
            file.BeginWritingGroup();
            for (std::uint32_t id : met)
                file.WriteUInt32(id);
            ok = file.EndWritingGroup() && ok;
        }
    }
    // The speed that sets the next step (the scan along the last step, or
    // the one already taken for the step in progress) also read the grid,
    // where the bodies were about to meet, which the database does not
    // hold: it bounds the continued run's first step, as it does the step
    // of the run without a stop.
    const double next = m_WaveSpeedReady ? m_ScannedWaveSpeed : MaxWaveSpeed;
    if (next > 0.0) {
        file.WriteNameAndType("ScannedWaveSpeed", DT::TypeGroup);
        file.BeginWritingGroup();
        file.WriteFloat64(next);
        file.WriteFloat64(m_WaveSpeedReady ? m_ScannedBody : DTControlBody);
        file.WriteFloat64(m_WaveSpeedReady ? m_ScannedParticle : DTControlParticle);
        ok = file.EndWritingGroup() && ok;
    }
    // Under USF, the cell each point's stress was last updated in: the
    // strain of a point that crosses a node plane in the next move is read
    // in the cell it came from. Per body: its point count, then the cells.
    if (MPMScheme == MPMUpdate::USF && Step && !Step->StrainCells().empty()) {
        file.WriteNameAndType("StrainCells", DT::TypeGroup);
        file.BeginWritingGroup();
        const std::vector<std::vector<std::uint32_t>>& cells = Step->StrainCells();
        file.WriteUInt32(static_cast<std::uint32_t>(cells.size()));
        for (const std::vector<std::uint32_t>& body : cells) {
            file.WriteUInt32(static_cast<std::uint32_t>(body.size()));
            for (std::uint32_t c : body)
                file.WriteUInt32(c);
        }
        ok = file.EndWritingGroup() && ok;
    }
    file.WriteNameAndType("OutFragDistrib", DT::TypeBool);
    file.WriteBool(OutFragDistrib);
    file.WriteNameAndType("FrgParMass", DT::TypeFloat64);
    file.WriteFloat64(FrgParMass);
    file.WriteNameAndType("CalBoundaryForce", DT::TypeBool);
    file.WriteBool(CalBoundaryForce);
    file.WriteNameAndType("End", DT::TypeEnd);
    return ok && !file.Fail();
}

bool CMPMSolver::Unserialize(CDatabaseFile& file)
{
    const auto readOwn = [this, &file](const std::string& name, DT type) {
        if (name == "MaxContactVelocity") {
            const std::uint32_t length = file.ReadUInt32();
            const std::uint32_t high = file.ReadUInt32();
            if (file.Fail() || length != 24 || high != 0 || ContactObject == nullptr)
                return false;
            for (double& v : ContactObject->MaxContactVelocity) {
                v = file.ReadFloat64();
                if (!std::isfinite(v))
                    return false;
            }
        } else if (name == "ContactMetNodes") {
            // Read as far as the file holds them; a node beyond the grid is
            // passed over where the contact reads them. An older state
            // without the record continues with none.
            const std::uint32_t length = file.ReadUInt32();
            const std::uint32_t high = file.ReadUInt32();
            if (file.Fail() || high != 0 || length % 4 != 0 || ContactObject == nullptr)
                return false;
            std::vector<std::uint32_t> met;
            for (std::uint32_t i = 0; i < length / 4; ++i) {
                const std::uint32_t id = file.ReadUInt32();
                if (file.Fail())
                    return false;
                met.push_back(id);
            }
            ContactObject->RestoreMetNodes(std::move(met));
        } else if (name == "StrainCells") {
            // Read as far as the file holds them (a damaged count ends the
            // read at the file's end); the step checks each table against
            // its body's points and each cell against the grid.
            const std::uint32_t length = file.ReadUInt32();
            const std::uint32_t high = file.ReadUInt32();
            if (file.Fail() || high != 0 || length < 4 || length % 4 != 0)
                return false;
            std::uint64_t words = length / 4 - 1;
            const std::uint32_t bodies = file.ReadUInt32();
            std::vector<std::vector<std::uint32_t>> cells;
            for (std::uint32_t b = 0; b < bodies && !file.Fail(); ++b) {
                const std::uint32_t count = file.ReadUInt32();
                if (file.Fail() || words < 1ull + count)
                    return false;
                words -= 1ull + count;
                std::vector<std::uint32_t> body;
                for (std::uint32_t i = 0; i < count && !file.Fail(); ++i)
                    body.push_back(file.ReadUInt32());
                cells.push_back(std::move(body));
            }
            if (file.Fail() || words != 0)
                return false;
            m_RestoredStrainCells = std::move(cells);
        } else if (name == "ScannedWaveSpeed") {
            const std::uint32_t length = file.ReadUInt32();
            const std::uint32_t high = file.ReadUInt32();
            if (file.Fail() || length != 24 || high != 0)
                return false;
            const double speed = file.ReadFloat64(), body = file.ReadFloat64(), point = file.ReadFloat64();
            if (file.Fail() || !std::isfinite(speed) || !(speed >= 0.0) || !(body >= 0.0 && body < 65536.0) ||
                !(point >= 0.0 && point < 4294967296.0))
                return false;
            m_RestoredWaveSpeed = speed;
            m_ScannedBody = static_cast<std::uint16_t>(body);
            m_ScannedParticle = static_cast<std::uint32_t>(point);
        } else if (name == "OutFragDistrib") {
            OutFragDistrib = file.ReadUInt8() != 0;
        } else if (name == "FrgParMass") {
            FrgParMass = file.ReadFloat64();
        } else if (name == "CalBoundaryForce") {
            CalBoundaryForce = file.ReadUInt8() != 0;
        } else {
            file.SkipData(type);
        }
        return true;
    };
    // A record of a solver kind this build cannot continue has no base record.
    if (!ParticleSolverRecord::ReadAll(file, *this, readOwn))
        return false;
    delete Step;
    Step = new CMPMStep;
    Step->RestoreStrainCells(std::move(m_RestoredStrainCells));
    m_RestoredStrainCells.clear();
    return true;
}
