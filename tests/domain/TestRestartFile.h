#pragma once
// Helpers for tests of restart records: write records into a database file,
// look at its uncompressed bytes, and store damaged byte strings as files.

#include "domain/GZFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

namespace testrestart {

inline std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "restart_" + name + ".xq";
}

// Writes a database file with the given writer and returns its path.
inline std::string Write(const std::string& name, const std::function<void(CDatabaseFile&)>& writer)
{
    const std::string path = TempPath(name);
    CDatabaseFile file;
    EXPECT_TRUE(file.Open(path, CGZFile::Write));
    writer(file);
    EXPECT_TRUE(file.Close());
    return path;
}

// Uncompressed bytes of a gzip file.
inline std::vector<unsigned char> Gunzip(const std::string& path)
{
    std::vector<unsigned char> out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f)
        return out;
    unsigned char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0)
        out.insert(out.end(), buf, buf + n);
    gzclose(f);
    return out;
}

// Stores bytes as a gzip file.
inline void Gzip(const std::string& path, const unsigned char* bytes, std::size_t n)
{
    gzFile f = gzopen(path.c_str(), "wb1");
    ASSERT_NE(f, nullptr);
    if (n > 0)
        gzwrite(f, bytes, static_cast<unsigned>(n));
    gzclose(f);
}

// Opens path for reading and hands the file to the reader.
inline void Read(const std::string& path, const std::function<void(CDatabaseFile&)>& reader)
{
    CDatabaseFile file;
    ASSERT_TRUE(file.Open(path, CGZFile::Read));
    reader(file);
    file.Close();
}

// Feeds the reader every prefix of the bytes and a series of copies with
// random byte flips. The reader must come back (with whatever result) each
// time; the sanitizer build checks that it stays in bounds.
inline void Damage(const std::string& name, const std::vector<unsigned char>& bytes,
                   const std::function<bool(CDatabaseFile&)>& reader, unsigned flips = 200)
{
    const std::string path = TempPath(name + "_damaged");
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        Gzip(path, bytes.data(), len);
        Read(path, [&](CDatabaseFile& f) { reader(f); });
    }
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFFu;
    };
    for (unsigned k = 0; k < flips; ++k) {
        std::vector<unsigned char> copy = bytes;
        const unsigned nflips = 1 + next() % 4;
        for (unsigned j = 0; j < nflips && !copy.empty(); ++j)
            copy[next() % copy.size()] ^= static_cast<unsigned char>(1u << (next() % 8));
        Gzip(path, copy.data(), copy.size());
        Read(path, [&](CDatabaseFile& f) { reader(f); });
    }
}

} // namespace testrestart
