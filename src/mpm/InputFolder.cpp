/*
 * Cuts after the last separator of either kind: "in/a\b.txt" gives "in/a\".
 */
#include "InputFolder.h"

std::string InputFolderOf(const std::string& path)
{
    const std::string::size_type pos = path.find_last_of("/\\");
    if (pos == std::string::npos)
        return "Null";
    return path.substr(0, pos + 1);
}
