#pragma once
// The test that a file a step needs is there; when it is not, an error
// window names the role, the file and its folder.
#include "wayfront_export.h"

#include <QString>

// True when the file exists. Otherwise shows, titled "Error !", the role,
// " <b>'", the file name, "'</b> does not exist in directory '", the folder
// part of the path as passed and "' !", and returns false.
WAYFRONT_EXPORT bool FileExists(const QString& path, const char* role);
