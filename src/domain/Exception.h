#pragma once
// The error record of the solver library, thrown by value on fatal errors.

#include <string>

class CException
{
public:
    CException(std::string message, std::string sourceFile, unsigned int line,
               std::string date, std::string time)
        : Message(std::move(message)), SourceFile(std::move(sourceFile)), Line(line),
          Date(std::move(date)), Time(std::move(time))
    {
    }

    std::string Message;
    std::string SourceFile;
    unsigned int Line;
    std::string Date;
    std::string Time;
};

// Builds a CException for the place where it is used.
#define TOLVA_EXCEPTION(msg) CException((msg), __FILE__, __LINE__, __DATE__, __TIME__)
