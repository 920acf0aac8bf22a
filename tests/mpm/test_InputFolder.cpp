#include "mpm/InputFolder.h"

#include <gtest/gtest.h>

TEST(InputFolder, IsTheTextUpToTheLastSeparator)
{
    const struct { const char* path; const char* folder; } cases[] = {
        {"C:\\jobs\\a.xmp", "C:\\jobs\\"},
        {"/jobs/a.xmp", "/jobs/"},
        {"a.xmp", "Null"},
        {"/jobs\\mixed/sub\\a.xmp", "/jobs\\mixed/sub\\"},
        {"", "Null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InputFolderOf(c.path), c.folder) << c.path;
    // Per job: a bare name after a job with a folder still gives "Null".
    InputFolderOf("/jobs/a.xmp");
    EXPECT_EQ(InputFolderOf("a.xmp"), "Null");
}
