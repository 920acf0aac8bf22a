#pragma once
// The restart records the particle solvers share: the base record under its
// head "SolverBaseInformation", the scheme, velocity cap, volume limits,
// grid-clearing interval and near-boundary switch, and, with contact on, the
// contact object's record under "ContactInformation". The explicit solver on
// the regular grid and the one on the adaptive grid write the same records in
// the same order; each adds its own records around them. A solver without
// volume limits (the implicit one) writes and reads none of those, one
// without a contact object no contact record.

#include "domain/GZFile.h"
#include "solver/Contact.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace ParticleSolverRecord {

// Whether a solver holds the volume limits (MinVolFactor and the others).
template <class Solver, class = void>
struct HasVolumeLimits : std::false_type
{
};
template <class Solver>
struct HasVolumeLimits<Solver, std::void_t<decltype(&Solver::MinVolFactor)>> : std::true_type
{
};

// Whether a solver holds a contact object (ContactObject).
template <class Solver, class = void>
struct HasContactObject : std::false_type
{
};
template <class Solver>
struct HasContactObject<Solver, std::void_t<decltype(&Solver::ContactObject)>> : std::true_type
{
};

// The contact object a stored contact code stands for; null for a code this
// build does not know.
inline CMPMContact* MakeContact(std::uint8_t code)
{
    switch (code) {
    case 1: return new CMPMContact;
    case 2: return new CMPMContactBardenhagen;
    case 3: return new CMPMContactTovek;
    default: return nullptr;
    }
}

// Writes the shared records. False when contact is on but the solver holds no
// contact object, or when a nested record fails.
template <class Solver>
bool Write(CDatabaseFile& file, Solver& s)
{
    using DT = CDatabaseFile::DataType;
    file.WriteNameAndType("SolverBaseInformation", DT::TypeEnd);
    bool ok = s.CSolver::Serialize(file);
    file.WriteNameAndType("TimeStepByCp", DT::TypeBool);
    file.WriteBool(s.TimeStepByCp);
    file.WriteNameAndType("MaxVelocity", DT::TypeFloat64);
    file.WriteFloat64(s.MaxVelocity);
    if constexpr (HasVolumeLimits<Solver>::value) {
        file.WriteNameAndType("MinVolFactorErosion", DT::TypeFloat64);
        file.WriteFloat64(s.MinVolFactorErosion);
    }
    file.WriteNameAndType("MPMScheme", DT::TypeInt8);
    file.WriteUInt8(static_cast<std::uint8_t>(s.MPMScheme));
    if constexpr (HasVolumeLimits<Solver>::value) {
        file.WriteNameAndType("EnableCorrectingVolume", DT::TypeBool);
        file.WriteBool(s.EnableCorrectingVolume);
        file.WriteNameAndType("MPMVolType", DT::TypeInt8);
        file.WriteUInt8(s.MPMVolType);
        file.WriteNameAndType("MinVolFactor", DT::TypeFloat64);
        file.WriteFloat64(s.MinVolFactor);
        file.WriteNameAndType("MaxVolFactor", DT::TypeFloat64);
        file.WriteFloat64(s.MaxVolFactor);
    }
    file.WriteNameAndType("MPMClearGridInterval", DT::TypeInt32);
    file.WriteUInt32(static_cast<std::uint32_t>(s.MPMClearGridInterval));
    file.WriteNameAndType("NearBoundaryStop", DT::TypeBool);
    file.WriteBool(s.NearBoundaryStop);
    if constexpr (HasContactObject<Solver>::value) {
        if (s.Contact != 0) {
            if (s.ContactObject == nullptr)
                return false;
            file.WriteNameAndType("ContactInformation", DT::TypeEnd);
            ok = s.ContactObject->Serialize(file) && ok;
        }
    }
    return ok;
}

enum class Read { Taken, NotShared, Failed };

// Reads the volume-limit record named `name`; NotShared when it is none or
// the solver holds no volume limits.
template <class Solver>
Read ReadVolumeLimit(CDatabaseFile& file, Solver& s, const std::string& name)
{
    if constexpr (!HasVolumeLimits<Solver>::value) {
        return Read::NotShared;
    } else {
        if (name == "MinVolFactorErosion")
            s.MinVolFactorErosion = file.ReadFloat64();
        else if (name == "EnableCorrectingVolume")
            s.EnableCorrectingVolume = file.ReadUInt8() != 0;
        else if (name == "MPMVolType")
            s.MPMVolType = file.ReadUInt8();
        else if (name == "MinVolFactor")
            s.MinVolFactor = file.ReadFloat64();
        else if (name == "MaxVolFactor")
            s.MaxVolFactor = file.ReadFloat64();
        else
            return Read::NotShared;
        return Read::Taken;
    }
}

// Reads the record named `name` when it is one of the shared ones. After the
// base record a contact object is made for a solver with contact on; the
// contact record needs it. `baseRead` tells whether the base record was met.
template <class Solver>
Read ReadOne(CDatabaseFile& file, Solver& s, const std::string& name, bool& baseRead)
{
    if (name == "SolverBaseInformation") {
        if (baseRead || !s.CSolver::Unserialize(file))
            return Read::Failed;
        baseRead = true;
        if constexpr (HasContactObject<Solver>::value) {
            if (s.Contact != 0) {
                CMPMContact* contact = MakeContact(s.Contact);
                if (contact == nullptr)
                    return Read::Failed;
                delete s.ContactObject;
                s.ContactObject = contact;
            }
        }
        return Read::Taken;
    }
    if constexpr (HasContactObject<Solver>::value) {
        if (name == "ContactInformation") {
            if (s.ContactObject == nullptr)
                return Read::Failed;
            s.ContactObject->MaterialLimit = s.MaterialLimitWhileLoading();
            return s.ContactObject->Unserialize(file) ? Read::Taken : Read::Failed;
        }
    }
    if (name == "TimeStepByCp")
        s.TimeStepByCp = file.ReadUInt8() != 0;
    else if (name == "MaxVelocity")
        s.MaxVelocity = file.ReadFloat64();
    else if (name == "MPMScheme")
        s.MPMScheme = static_cast<decltype(s.MPMScheme)>(file.ReadUInt8());
    else if (name == "MPMClearGridInterval")
        s.MPMClearGridInterval = static_cast<decltype(s.MPMClearGridInterval)>(file.ReadUInt32());
    else if (name == "NearBoundaryStop")
        s.NearBoundaryStop = file.ReadUInt8() != 0;
    else if (ReadVolumeLimit(file, s, name) == Read::NotShared)
        return Read::NotShared;
    return file.Fail() ? Read::Failed : Read::Taken;
}

// Whether what was read can be continued: a base record, a contact object
// when contact is on, a known scheme.
template <class Solver>
bool Complete(const Solver& s, bool baseRead)
{
    return baseRead && (s.Contact == 0 || s.ContactObject != nullptr) && s.Contact <= 3 && static_cast<int>(s.MPMScheme) >= 0 &&
           static_cast<int>(s.MPMScheme) <= 2;
}

// Reads a solver's records up to their "End": the shared records, and every
// other name through readOwn(name, type), which reads or skips that record
// and returns false when it is damaged. False for a damaged record;
// `baseRead` tells whether the base record was met.
template <class Solver, class ReadOwn>
bool ReadRecords(CDatabaseFile& file, Solver& s, ReadOwn readOwn, bool& baseRead)
{
    std::string name;
    CDatabaseFile::DataType type = CDatabaseFile::DataType::TypeEnd;
    baseRead = false;
    for (;;) {
        if (!file.ReadNameAndType(name, type))
            return false;
        if (name == "End")
            break;
        const Read shared = ReadOne(file, s, name, baseRead);
        if (shared == Read::Failed)
            return false;
        if (shared == Read::NotShared && !readOwn(name, type))
            return false;
        if (file.Fail())
            return false;
    }
    return true;
}

// ReadRecords, and true when the record can be continued (see Complete).
template <class Solver, class ReadOwn>
bool ReadAll(CDatabaseFile& file, Solver& s, ReadOwn readOwn)
{
    bool baseRead = false;
    return ReadRecords(file, s, readOwn, baseRead) && Complete(s, baseRead);
}

} // namespace ParticleSolverRecord
