#pragma once
// Small helpers for the named restart records of the material classes.

#include "domain/GZFile.h"

#include <cstdint>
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

} // namespace MatRecord
