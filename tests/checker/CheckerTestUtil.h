#pragma once
// Helpers of the checker tests: scratch folders, small files, the checker
// class run on a specification and an input written by the test.

#include "CScrutel.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace checkertest {

namespace fs = std::filesystem;

// An empty folder of its own for the running test.
inline fs::path ScratchFolder(const std::string& tag = std::string())
{
    const char* root = std::getenv("TEST_TMPDIR");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path folder = fs::path(root && *root ? root : ::testing::TempDir().c_str()) / "checker" /
                      (std::string(info->test_suite_name()) + "." + info->name() + tag);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

inline void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome
{
    bool ok = false;
    std::string out;
    std::string err;
};

// Writes the specification and the input into folder and checks the input.
inline Outcome Check(const fs::path& folder, const std::string& specification, const std::string& input)
{
    WriteFile(folder / "Specification.xml", specification);
    WriteFile(folder / "input.xmp", input);
    std::ostringstream out, err;
    CScrutel checker(QString::fromStdString(folder.string()), (folder / "input.xmp").string());
    checker.setStreams(out, err);
    Outcome outcome;
    outcome.ok = checker.check();
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

} // namespace checkertest
