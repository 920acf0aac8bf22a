// Scrutel: checks one input file against "Specification.xml" in the
// program's own folder.
//
//   Scrutel InputFileName
//
// Exit status: 0 the file conforms, 100 bad command line, 110 an extension
// other than "xmp", 120 the file (or the specification) fails the check, or
// the verdict could not be written to standard output (a full device, a
// reader that went away).

#include "CScrutel.h"
#include "mpm/Platform.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The status once the verdict has reached standard output: a console that
// could not be written (a full device) has lost it, so the program says so
// on standard error and ends with status 120.
int ConsoleStatus(int status)
{
    std::cout.flush();
    if (std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    std::cerr << "Error: Cannot write the standard output." << std::endl;
    return status == 0 ? 120 : status;
}

} // namespace

int main(int argc, char* argv[])
{
    // A reader of the verdict that goes away fails the write, which ends
    // with 120 as a full device does, not with SIGPIPE.
    Platform::IgnoreBrokenPipe();
    if (argc != 2) {
        std::cout << "Usage: Scrutel InputFileName" << std::endl;
        return ConsoleStatus(100);
    }

    // The extension is the text after the last "." of the file name (folders
    // excluded); a name without one gets ".xmp".
    std::string file = argv[1];
    const std::size_t separator = file.find_last_of('/');
    const std::string name = separator == std::string::npos ? file : file.substr(separator + 1);
    const std::size_t dot = name.find_last_of('.');
    std::string extension;
    if (dot == std::string::npos) {
        file += ".xmp";
        extension = "xmp";
    } else {
        extension = name.substr(dot + 1);
    }
    if (extension != "xmp") {
        std::cout << "Invalid file extension: " << extension << std::endl;
        return ConsoleStatus(110);
    }

    QCoreApplication application(argc, argv);
    // The application object takes the C library's locale from the
    // environment; numbers are read and written in the C form.
    std::setlocale(LC_NUMERIC, "C");

    CScrutel checker(QCoreApplication::applicationDirPath(), file);
    if (!checker.check())
        return ConsoleStatus(120);
    std::cout << "Have checked the input file '" << file << "' successfully!" << std::endl;
    return ConsoleStatus(0);
}
