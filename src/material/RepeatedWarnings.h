#pragma once
// Warnings a stress update can raise at every point in every step: the first
// of each kind is printed with its values, the others are only counted, and
// Report prints how often each kind came up.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

class CRepeatedWarnings
{
public:
    // Counts one warning of the kind; true for the first one, which the
    // caller prints in full.
    bool First(const char* kind) { return Counts[kind]++ == 0; }

    // Prints "<kind> (N times in all)" for every kind raised more than once
    // since the last report, and starts counting anew.
    void Report(std::ostream& os)
    {
        for (const auto& entry : Counts)
            if (entry.second > 1)
                os << entry.first << " (" << entry.second << " times in all)" << std::endl;
        Counts.clear();
    }

private:
    std::map<std::string, std::uint64_t> Counts;
};
