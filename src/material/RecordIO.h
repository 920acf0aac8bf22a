#pragma once
// Small helpers for the named restart records of the material classes.

#include "domain/GZFile.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace MatRecord {

inline void WriteDouble(CDatabaseFile& f, const char* name, double v)
{
    f.WriteNameAndType(name, CDatabaseFile::TypeFloat64);
    f.WriteFloat(v);
}

inline void WriteBool(CDatabaseFile& f, const char* name, bool v)
{
    f.WriteNameAndType(name, CDatabaseFile::TypeBool);
    f.WriteBool(v);
}

inline void WriteInt8(CDatabaseFile& f, const char* name, std::int8_t v)
{
    f.WriteNameAndType(name, CDatabaseFile::TypeInt8);
    f.WriteInt8(v);
}

inline void WriteEnd(CDatabaseFile& f) { f.WriteNameAndType("End", CDatabaseFile::TypeEnd); }

// Closes a model's own group with "End": true when the records before it
// (baseOk) and the group were written.
inline bool EndGroup(CDatabaseFile& f, bool baseOk)
{
    WriteEnd(f);
    return baseOk && !f.WriteFailed();
}

// Reads the value of a record into a double when the record has the
// expected type; any other type is skipped. Returns true when stored.
inline bool ReadDouble(CDatabaseFile& f, CDatabaseFile::DataType type, double& out)
{
    if (type == CDatabaseFile::TypeFloat64) {
        out = f.ReadFloat();
        return true;
    }
    f.SkipData(type);
    return false;
}

// A bool record read as 1.0 or 0.0 (switch-like parameters).
inline bool ReadBoolAsDouble(CDatabaseFile& f, CDatabaseFile::DataType type, double& out)
{
    if (type == CDatabaseFile::TypeBool) {
        out = f.ReadBool() ? 1.0 : 0.0;
        return true;
    }
    f.SkipData(type);
    return false;
}

inline bool ReadBool(CDatabaseFile& f, CDatabaseFile::DataType type, bool& out)
{
    if (type == CDatabaseFile::TypeBool) {
        out = f.ReadBool();
        return true;
    }
    f.SkipData(type);
    return false;
}

// Truncates a double to an integer the way a C cast does, but never with
// undefined behaviour for values outside the range of the target type.
inline std::int8_t TruncToInt8(double v)
{
    if (!(v > -129.0 && v < 128.0))
        return 0;
    return static_cast<std::int8_t>(static_cast<int>(v));
}

struct NamedDouble {
    const char* Name;
    double* Value;
};

template <class Records> void WriteDoubles(CDatabaseFile& f, const Records& values)
{
    for (const NamedDouble& v : values)
        WriteDouble(f, v.Name, *v.Value);
}

inline void WriteDoubles(CDatabaseFile& f, std::initializer_list<NamedDouble> values)
{
    WriteDoubles<std::initializer_list<NamedDouble>>(f, values);
}

// Reads a model's own group up to its "End". Each record is handed to
// readRecord(name, type), which returns false when it does not know the
// record (it is then skipped by its type). False when the stream failed.
template <class F> bool ReadGroup(CDatabaseFile& f, F readRecord)
{
    std::string name;
    CDatabaseFile::DataType type;
    while (true) {
        f.ReadNameAndType(name, type);
        if (name == "End")
            break;
        if (!readRecord(name, type))
            f.SkipData(type);
    }
    return !f.Fail();
}

// Reads a record into the registered parameter of its name. False (the
// record is not read) when no parameter has that name.
template <class Map>
bool ReadRegistered(CDatabaseFile& f, CDatabaseFile::DataType type, const Map& parameters, const std::string& name)
{
    const auto it = parameters.find(name);
    if (it == parameters.end())
        return false;
    ReadDouble(f, type, *it->second);
    return true;
}

// Reads a record into the value of its name. False (the record is not
// read) when none of the values has that name.
template <class Records>
bool ReadNamedDouble(CDatabaseFile& f, CDatabaseFile::DataType type, const std::string& name, const Records& values)
{
    for (const NamedDouble& v : values)
        if (name == v.Name) {
            ReadDouble(f, type, *v.Value);
            return true;
        }
    return false;
}

inline bool ReadNamedDouble(CDatabaseFile& f, CDatabaseFile::DataType type, const std::string& name,
                            std::initializer_list<NamedDouble> values)
{
    return ReadNamedDouble<std::initializer_list<NamedDouble>>(f, type, name, values);
}

// Reads a group of double records by name; other records are skipped.
template <class Records> bool ReadDoubles(CDatabaseFile& f, const Records& values)
{
    return ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        return ReadNamedDouble(f, type, name, values);
    });
}

inline bool ReadDoubles(CDatabaseFile& f, std::initializer_list<NamedDouble> values)
{
    return ReadDoubles<std::initializer_list<NamedDouble>>(f, values);
}

} // namespace MatRecord
