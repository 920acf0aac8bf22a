#pragma once
// The folder of a job's input file, as the job's readers complete relative
// file names with it. A per-job value: nothing is kept between jobs.

#include <string>

// Returns the text of path up to and including its last separator ("/" or
// "\", either alike), or "Null" when the path has neither.
std::string InputFolderOf(const std::string& path);
