#pragma once
// The test that a file a step needs is there; when it is not, an error
// window names the role, the file and its folder.
#include "wayfront_export.h"

#include <QString>

// True when the file exists. Otherwise shows, titled "Error !", the role,
// " <b>'", the file name, "'</b> does not exist in directory '", the folder
// part of the path as passed and "' !", and returns false.
WAYFRONT_EXPORT bool FileExists(const QString& path, const char* role);

// True when the program chosen in the settings exists. Otherwise shows,
// titled "Error !", that no program is set for the role (an empty setting)
// or that the program set is not there, and where to choose it (Edit >
// Settings), and returns false.
WAYFRONT_EXPORT bool ToolIsSet(const QString& program, const char* role);
