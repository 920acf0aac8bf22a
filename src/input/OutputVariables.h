#pragma once
// The output variables of the particle result files (the PostProcessing
// element's "var" list): their codes and input keywords, and how many
// variables a list selects. The solver's reader and the checker count by
// this one rule, so a list the checker passes is one the writers hold.

#include <cstdint>
#include <string>
#include <vector>

// Code of one result quantity (0..36); indexes OutputVariableNames.
typedef std::uint8_t OutputVariable;

namespace OutputCode {
constexpr OutputVariable All = 0, Seqv = 1, Epef = 2, Mate = 3, Pres = 4, Density = 5, Engk = 6,
                         Engi = 7, Velocity0 = 8, Velocity1 = 9, Velocity2 = 10, Kelv = 11,
                         Fail = 12, Sigy = 13, Damg = 14, Cp = 15, Tria = 16, Exx = 17, Eyy = 18,
                         Ezz = 19, Body = 20, Com = 21, Posx = 22, Posy = 23, Posz = 24, Vol = 25,
                         Mass = 26, PointIdFlags = 27, Fvoid = 28, Lam = 29, Shat = 30, SigmaX = 31,
                         SigmaY = 32, SigmaZ = 33, SigmaXY = 34, SigmaYZ = 35, SigmaXZ = 36;
constexpr unsigned Count = 37;
// ResOption's answer for a keyword that names no output variable.
constexpr OutputVariable Unknown = 0xFF;
} // namespace OutputCode

// Input keywords of the output variables, in code order.
inline constexpr const char* OutputVariableKeywords[OutputCode::Count] = {
    "all",     "seqv",   "epef",   "mat",     "pres",    "density",      "engk",    "engi",
    "velocity_0", "velocity_1", "velocity_2", "kelv", "fail", "sigy",   "damg",    "cp",
    "tria",    "exx",    "eyy",    "ezz",     "body",    "com",          "posx",    "posy",
    "posz",    "vol",    "Mass",   "PointIdFlags", "fvoid", "lam",      "shat",    "SigmaX",
    "SigmaY",  "SigmaZ", "SigmaXY", "SigmaYZ", "SigmaXZ"};

namespace OutputSelection {

// Most output variables the writers hold; "all" selects codes 1 to this.
constexpr unsigned Max = 20;

// The code of a keyword, or OutputCode::Unknown.
inline OutputVariable Code(const std::string& keyword)
{
    for (unsigned c = 0; c < OutputCode::Count; ++c)
        if (keyword == OutputVariableKeywords[c])
            return static_cast<OutputVariable>(c);
    return OutputCode::Unknown;
}

// The number of columns the writers write for a list of keywords: the
// material number always (it comes first, named or not), "all" the first
// Max, a velocity component all three, a variable named twice once; a
// keyword that names no variable none.
inline unsigned Count(const std::vector<std::string>& keywords)
{
    bool selected[OutputCode::Count] = {};
    selected[OutputCode::Mate] = true;
    for (const std::string& keyword : keywords) {
        const OutputVariable code = Code(keyword);
        if (code == OutputCode::All)
            for (unsigned c = 1; c <= Max; ++c)
                selected[c] = true;
        else if (code >= OutputCode::Velocity0 && code <= OutputCode::Velocity2)
            selected[OutputCode::Velocity0] = selected[OutputCode::Velocity1] = selected[OutputCode::Velocity2] = true;
        else if (code != OutputCode::Unknown)
            selected[code] = true;
    }
    unsigned count = 0;
    for (bool on : selected)
        count += on ? 1u : 0u;
    return count;
}

// The reader's refusal of a var list's name that names no output variable,
// at its line of the input file; a name that differs from one only in case
// is told which (the names are read as written: "Density" is not
// "density").
inline std::string UnknownName(const std::string& element, const std::string& name, long long line)
{
    std::string text = "*** Input Error *** " + element + " var names no output variable: '" + name + "' (line " +
                       std::to_string(line) + ")";
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    for (const char* keyword : OutputVariableKeywords)
        if (lower(keyword) == lower(name))
            return text + "; the name is '" + keyword + "'";
    return text;
}

// The reader's refusal of a list that selects `count` variables, at its
// line of the input file.
inline std::string TooMany(unsigned count, long long line)
{
    return "*** INPUT ERROR *** Maximum number of output variables exceeded: PostProcessing var selects " +
           std::to_string(count) + " with the material number, at most " + std::to_string(Max) + " (line " +
           std::to_string(line) + ")";
}

} // namespace OutputSelection

namespace CurveSelection {

// Most time-history curves the writer holds: the kinetic and internal energy
// curves every run has, and one per Particle child of a TimeHistory and
// distinct variable it names.
constexpr unsigned Max = 255;
constexpr unsigned Energies = 2;

} // namespace CurveSelection
