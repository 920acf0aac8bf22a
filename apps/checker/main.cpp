// Scrutel: checks one input file against "Specification.xml" in the
// program's own folder.
//
//   Scrutel InputFileName
//
// Exit status: 0 the file conforms, 100 bad command line, 110 an extension
// other than "xmp", 120 the file (or the specification) fails the check.

#include "CScrutel.h"

#include <QCoreApplication>

#include <clocale>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cout << "Usage: Scrutel InputFileName" << std::endl;
        return 100;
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
        return 110;
    }

    QCoreApplication application(argc, argv);
    // The application object takes the C library's locale from the
    // environment; numbers are read and written in the C form.
    std::setlocale(LC_NUMERIC, "C");

    CScrutel checker(QCoreApplication::applicationDirPath(), file);
    if (!checker.check())
        return 120;
    std::cout << "Have checked the input file '" << file << "' successfully!" << std::endl;
    return 0;
}
