#pragma once
// Line reader of the point and mesh files: whole-file read, trimmed lines,
// fields split at every run of white space and commas (empty fields count),
// numbers that read as 0 when they are not numbers.

#include <cstddef>
#include <cstdint>
#include <string>

namespace TextLines {

struct Field
{
    const char* Begin;
    const char* End;
};

// Reads a regular file whole into text; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& text);
// The next line of text from pos without its line end, trimmed to
// [begin, end); pos moves past the line end.
void NextLine(const std::string& text, std::size_t& pos, std::size_t& begin, std::size_t& end);
// Splits a trimmed line at every run of white space and commas; empty fields
// count (a leading or a trailing comma gives one). Returns the number of
// fields; only the first max are stored.
std::size_t SplitFields(const char* b, const char* e, Field* out, std::size_t max);
// A field as a number; a field that is not a finite decimal number gives 0.
double FieldValue(const Field& f);
// Whether a field reads whole as a number that is not finite ("nan", "inf",
// "1e309"): FieldValue gives 0 for it, which is not what was written.
bool NonFinite(const Field& f);
// A field as a plain decimal integer (digits, an optional leading '+'); any
// other text, or a value above 2^63, gives 0.
std::uint64_t FieldInteger(const Field& f);

} // namespace TextLines
