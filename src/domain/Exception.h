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
    // Where the message was printed where it was raised: the job's console,
    // its run log. Whoever catches it prints it only where it is not yet, so
    // that one failure is one line in each.
    bool OnConsole = false;
    bool InLog = false;

    // This exception, marked as printed where it was raised.
    CException& Shown(bool onConsole, bool inLog)
    {
        OnConsole = onConsole;
        InLog = inLog;
        return *this;
    }
};

// A source file as the messages name it: relative to the source tree and
// without its extension ("src/mpm/WriteResult"), whatever folder it was
// built in; a file outside "src" keeps its own name only.
inline std::string SourceFileName(const std::string& path)
{
    std::size_t from = std::string::npos;
    if (path.compare(0, 4, "src/") == 0)
        from = 0;
    const std::size_t inner = path.rfind("/src/");
    if (inner != std::string::npos)
        from = inner + 1;
    if (from == std::string::npos) {
        const std::size_t slash = path.find_last_of("/\\");
        from = slash == std::string::npos ? 0 : slash + 1;
    }
    std::string name = path.substr(from);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && name.find('/', dot) == std::string::npos)
        name.erase(dot);
    return name;
}

// The line a failure is printed as, once: its message when it carries its
// own mark ("*** ERROR *** ...", "*** INPUT ERROR *** ..."), otherwise
// "*** Error *** " and the message.
inline std::string FailureLine(const std::string& message)
{
    const std::size_t from = message.find_first_not_of(' ');
    if (from != std::string::npos && message.compare(from, 3, "***") == 0 &&
        message.find("***", from + 3) != std::string::npos)
        return message;
    return "*** Error *** " + message;
}

// Builds a CException for the place where it is used.
#define TOLVA_EXCEPTION(msg) CException((msg), SourceFileName(__FILE__), __LINE__, __DATE__, __TIME__)
