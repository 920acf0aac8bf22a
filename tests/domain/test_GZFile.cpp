/*
 * Exercises the gzip-backed record stream by writing databases to temporary files and reading them
 * back, and checks the decompressed bytes directly where the layout matters. A record is a name
 * and a type tag followed by a payload, and a reader has to consume or skip exactly that payload
 * before the next ReadNameAndType can make sense. Read calls return plain values, so errors gather
 * in the stream state and Fail is asked after a run of reads. Some tests bypass the writer and
 * build files from raw bytes, which lets them place data at exact offsets or damage it.
 */
#include "domain/GZFile.h"
#include "domain/TestRestartFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The path depends on the name alone, so each test needs names of its own; a reused name
// overwrites the earlier file.
std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "gzfile_" + name + ".xq";
}

using testrestart::Gunzip;

// Returns void because ASSERT_NE needs it; a failed assertion leaves only this helper, not the
// calling test.
void Gzip(const std::string& path, const std::vector<unsigned char>& bytes)
{
    gzFile f = gzopen(path.c_str(), "wb1");
    ASSERT_NE(f, nullptr);
    // Zero bytes are a real case: the truncation loop starts at length 0, and the file must still
    // be created.
    if (!bytes.empty())
        gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
}

// Returns the bytes as stored on disk, still compressed. A file that cannot be opened gives an
// empty vector, the same result as an empty file.
std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    std::vector<unsigned char> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    // An int rather than a char, so that a stored 0xFF byte is not mistaken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return out;
}

// Stores the bytes without compressing them, for input that is already a (damaged) gzip stream.
// Mode "wb" empties the file first, so a shorter copy leaves no tail of a longer one.
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

using DT = CDatabaseFile::DataType;

// A record loop that skips everything it meets, descending into objects.
// Returns true when the outer "End" was reached with the stream intact.
bool SkipAllRecords(CDatabaseFile& db, long& records)
{
    // Number of objects entered and not yet closed. For an object holding one number it goes 0, 1,
    // stays 1 over the number, and returns to 0 at the inner "End".
    int depth = 0;
    std::string name;
    DT type;
    for (;;) {
        // The loop does not look at Fail, so it relies on ReadNameAndType delivering "End" once
        // the stream is broken, one for each open object and one more for the outer level.
        db.ReadNameAndType(name, type);
        ++records;
        // The closing record is recognised by its name; its type is not looked at and nothing is
        // skipped after it.
        if (name == "End") {
            if (depth == 0)
                break;
            --depth;
            continue;
        }
        // An object has no payload of its own: its members follow as ordinary records, so only the
        // depth changes.
        if (type == CDatabaseFile::TypeObject)
            ++depth;
        else
            db.SkipData(type);
    }
    return !db.Fail();
}

} // namespace

// Writes one record after another and reads them in the same order. The numbers are chosen so that
// a wrong width or sign shows: 65000 read as a signed 16-bit value would be -536, and 250 as a
// signed byte -6.
TEST(GZFile, EveryTypeRoundTrips)
{
    const std::string path = TempPath("types");
    {
        CDatabaseFile db;
        ASSERT_TRUE(db.Open(path, CGZFile::Write));
        db.WriteNameAndType("s", CDatabaseFile::TypeString);
        db.WriteString("hello");
        db.WriteNameAndType("e", CDatabaseFile::TypeString);
        db.WriteString("");
        db.WriteNameAndType("b", CDatabaseFile::TypeBool);
        db.WriteBool(true);
        db.WriteNameAndType("i8", CDatabaseFile::TypeInt8);
        db.WriteInt8(-5);
        db.WriteNameAndType("i16", CDatabaseFile::TypeInt16);
        db.WriteInt16(-30000);
        db.WriteNameAndType("i32", CDatabaseFile::TypeInt32);
        db.WriteInt32(-2000000000);
        db.WriteNameAndType("i64", CDatabaseFile::TypeInt64);
        db.WriteInt64(-9000000000000000000LL);
        db.WriteNameAndType("u8", CDatabaseFile::TypeUInt8);
        db.WriteUInt8(250);
        db.WriteNameAndType("u16", CDatabaseFile::TypeUInt16);
        db.WriteUInt16(65000);
        db.WriteNameAndType("u32", CDatabaseFile::TypeUInt32);
        db.WriteUInt32(4000000000u);
        db.WriteNameAndType("t10", CDatabaseFile::TypeUnused10);
        // Eight different bytes, so any swap in their order changes the value.
        db.WriteUInt64(0x0102030405060708ULL);
        db.WriteNameAndType("t11", CDatabaseFile::TypeUnused11);
        // 1.5 is exact in binary, which allows the plain equality check on reading.
        db.WriteFloat32(1.5f);
        db.WriteNameAndType("t12", CDatabaseFile::TypeUnused12);
        // Above the signed 64-bit maximum of about 9.22e18, so a signed read would come out
        // negative.
        db.WriteUInt64(18000000000000000000ULL);
        db.WriteNameAndType("d", CDatabaseFile::TypeFloat64);
        // Far below the range of a 32-bit float; narrowing it anywhere on the way would turn it
        // into zero.
        db.WriteFloat(-1.25e-300);
        db.WriteNameAndType("obj", CDatabaseFile::TypeObject);
        db.WriteNameAndType("inner", CDatabaseFile::TypeInt32);
        db.WriteInt32(42);
        db.WriteNameAndType("End", CDatabaseFile::TypeEnd);
        db.WriteNameAndType("g", CDatabaseFile::TypeGroup);
        // The payload is 1 + 3 * 2 = 7 bytes of mixed widths. The leading 3 is ordinary content
        // that tells the reader how many values follow, not something the group adds.
        db.BeginWritingGroup();
        db.WriteUInt8(3);
        db.WriteInt16(7);
        db.WriteInt16(-8);
        db.WriteInt16(9);
        EXPECT_TRUE(db.EndWritingGroup());
        db.WriteNameAndType("empty", CDatabaseFile::TypeGroup);
        db.BeginWritingGroup();
        EXPECT_TRUE(db.EndWritingGroup());
        db.WriteNameAndType("End", CDatabaseFile::TypeEnd);
        // Closing has to come before the file is opened for reading, since buffered bytes may not
        // have reached it yet.
        ASSERT_TRUE(db.Close());
    }

    CDatabaseFile db;
    ASSERT_TRUE(db.Open(path, CGZFile::Read));
    std::string name;
    DT type;
    // Consumes one name and type and compares both. It uses EXPECT, so after a mismatch the
    // following reads still run, possibly out of step with the records.
    auto head = [&](const char* n, DT t) {
        db.ReadNameAndType(name, type);
        EXPECT_EQ(name, n);
        EXPECT_EQ(type, t);
    };
    head("s", CDatabaseFile::TypeString);
    EXPECT_EQ(db.ReadString(), "hello");
    head("e", CDatabaseFile::TypeString);
    EXPECT_EQ(db.ReadString(), "");
    head("b", CDatabaseFile::TypeBool);
    EXPECT_TRUE(db.ReadBool());
    head("i8", CDatabaseFile::TypeInt8);
    EXPECT_EQ(db.ReadInt8(), -5);
    head("i16", CDatabaseFile::TypeInt16);
    EXPECT_EQ(db.ReadInt16(), -30000);
    head("i32", CDatabaseFile::TypeInt32);
    EXPECT_EQ(db.ReadInt32(), -2000000000);
    head("i64", CDatabaseFile::TypeInt64);
    EXPECT_EQ(db.ReadInt64(), -9000000000000000000LL);
    head("u8", CDatabaseFile::TypeUInt8);
    EXPECT_EQ(db.ReadUInt8(), 250);
    head("u16", CDatabaseFile::TypeUInt16);
    EXPECT_EQ(db.ReadUInt16(), 65000);
    head("u32", CDatabaseFile::TypeUInt32);
    EXPECT_EQ(db.ReadUInt32(), 4000000000u);
    head("t10", CDatabaseFile::TypeUnused10);
    EXPECT_EQ(db.ReadUInt64(), 0x0102030405060708ULL);
    head("t11", CDatabaseFile::TypeUnused11);
    EXPECT_EQ(db.ReadFloat32(), 1.5f);
    head("t12", CDatabaseFile::TypeUnused12);
    EXPECT_EQ(db.ReadUInt64(), 18000000000000000000ULL);
    head("d", CDatabaseFile::TypeFloat64);
    EXPECT_EQ(db.ReadFloat(), -1.25e-300);
    head("obj", CDatabaseFile::TypeObject);
    head("inner", CDatabaseFile::TypeInt32);
    EXPECT_EQ(db.ReadInt32(), 42);
    head("End", CDatabaseFile::TypeEnd);
    head("g", CDatabaseFile::TypeGroup);
    // Steps over the group header so that the next reads meet the payload. No call ends the group:
    // reading all 7 bytes is what brings the stream to the next record.
    db.BeginReadingGroup();
    EXPECT_EQ(db.ReadUInt8(), 3);
    EXPECT_EQ(db.ReadInt16(), 7);
    EXPECT_EQ(db.ReadInt16(), -8);
    EXPECT_EQ(db.ReadInt16(), 9);
    head("empty", CDatabaseFile::TypeGroup);
    // An empty group still has a header, which the skip must consume for "End" to be found next.
    db.SkipData(CDatabaseFile::TypeGroup);
    head("End", CDatabaseFile::TypeEnd);
    EXPECT_FALSE(db.Fail());
    EXPECT_TRUE(db.Close());

    // The byte layout is fixed: little-endian, no padding.
    const std::vector<unsigned char> raw = Gunzip(path);
    // A 16-bit name length, the name, one type byte, then the payload; a string payload is again a
    // 16-bit length and its characters. The second record, "e", therefore ends in a zero length.
    const unsigned char start[] = {1, 0, 's', 1, 5, 0, 'h', 'e', 'l', 'l', 'o', 1, 0, 'e', 1, 0, 0};
    // Must stop the test on failure, as memcmp below reads this many bytes from raw.
    ASSERT_GE(raw.size(), sizeof start);
    EXPECT_EQ(0, std::memcmp(raw.data(), start, sizeof start));
}

TEST(GZFile, UnknownRecordsAreSkippedByType)
{
    // Each unknown record of types 1-13 and 15 is skipped and the next record
    // ("next", an int32) reads correctly.
    const std::string path = TempPath("skip");
    const std::vector<int> types = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15};
    {
        CDatabaseFile db;
        ASSERT_TRUE(db.Open(path, CGZFile::Write));
        for (int t : types) {
            db.WriteNameAndType("unknown", static_cast<DT>(t));
            // The payload widths a skip has to know: one byte for 2, 3 and 7, two for 4 and 8,
            // four for 5, 9 and 11, eight for the default cases. Type 15 carries its own length.
            switch (t) {
            case 1: db.WriteString("some text"); break;
            case 2: case 3: case 7: db.WriteUInt8(0xAB); break;
            case 4: case 8: db.WriteUInt16(0xABCD); break;
            case 5: case 9: case 11: db.WriteUInt32(0xDEADBEEF); break;
            case 15:
                db.BeginWritingGroup();
                for (int i = 0; i < 10; ++i)
                    db.WriteFloat64(i);
                db.EndWritingGroup();
                break;
            default: db.WriteUInt64(0x1122334455667788ULL); break;
            }
            db.WriteNameAndType("next", CDatabaseFile::TypeInt32);
            // A different value after each type, so a skip that lands in the wrong place cannot
            // pass by chance.
            db.WriteInt32(t * 1000);
        }
        // Types 16 and above carry nothing and advance nothing.
        db.WriteNameAndType("odd", static_cast<DT>(200));
        db.WriteNameAndType("next", CDatabaseFile::TypeInt32);
        db.WriteInt32(-1);
        db.WriteNameAndType("End", CDatabaseFile::TypeEnd);
        ASSERT_TRUE(db.Close());
    }
    CDatabaseFile db;
    ASSERT_TRUE(db.Open(path, CGZFile::Read));
    std::string name;
    DT type;
    for (int t : types) {
        db.ReadNameAndType(name, type);
        // ASSERT rather than EXPECT: once one record is out of step, every later comparison would
        // only repeat the same error.
        ASSERT_EQ(name, "unknown");
        ASSERT_EQ(static_cast<int>(type), t);
        db.SkipData(type);
        db.ReadNameAndType(name, type);
        ASSERT_EQ(name, "next") << "after type " << t;
        EXPECT_EQ(db.ReadInt32(), t * 1000);
    }
    db.ReadNameAndType(name, type);
    EXPECT_EQ(name, "odd");
    // Must consume nothing; even one byte would eat into the name length of the "next" record.
    db.SkipData(type);
    db.ReadNameAndType(name, type);
    EXPECT_EQ(name, "next");
    EXPECT_EQ(db.ReadInt32(), -1);
    db.ReadNameAndType(name, type);
    EXPECT_EQ(name, "End");
    EXPECT_FALSE(db.Fail());
}

TEST(GZFile, BufferFlushesOnlyWhenAWriteWouldOverflow)
{
    const std::string path = TempPath("flush");
    CDatabaseFile db;
    ASSERT_TRUE(db.Open(path, CGZFile::Write));
    // 1,000,000 values of 8 bytes make 8,000,000 bytes, exactly the buffer size.
    for (int i = 0; i < 1000000; ++i)
        db.WriteUInt64(static_cast<std::uint64_t>(i));
    EXPECT_EQ(db.BufferedLength(), 8000000u); // exactly full: not written yet
    db.WriteUInt8(7);
    EXPECT_EQ(db.BufferedLength(), 1u);       // one more byte: the buffer went out first
    ASSERT_TRUE(db.Close());
    const std::vector<unsigned char> raw = Gunzip(path);
    ASSERT_EQ(raw.size(), 8000001u);
    EXPECT_EQ(raw.back(), 7);
    // The low byte of the last 64-bit value, stored first: 999999 is 0xF423F, so 0x3F is expected.
    EXPECT_EQ(raw[8 * 999999], 999999 & 0xFF);
}

TEST(GZFile, ReadsAndSkipsAcrossChunkEndsMatchUnbufferedReads)
{
    // Lay records so that a double, a string and a group each straddle the
    // 8,000,000-byte chunk boundary, and a group skip jumps over the next one.
    const std::string path = TempPath("chunks");
    const std::uint32_t cap = CDatabaseFile::DefaultCapacity;
    std::vector<unsigned char> bytes;
    // Appends the bytes as they lie in memory, which matches the file's order on a little-endian
    // machine.
    auto put = [&](const void* p, std::size_t n) {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), c, c + n);
    };
    std::mt19937 rng(7);
    // Ends three bytes before the chunk boundary, so the double that follows has three bytes in
    // the first chunk and five in the second. The fixed seed keeps the content the same on every
    // run.
    std::vector<unsigned char> filler(cap - 3);
    for (auto& b : filler)
        b = static_cast<unsigned char>(rng());
    put(filler.data(), filler.size());
    const double straddle = 3.141592653589793;
    put(&straddle, 8); // bytes cap-3 .. cap+4
    // A group of 2*cap+17 bytes followed by a marker after the second boundary.
    const std::uint32_t glen = 2 * cap + 17;
    const std::uint32_t zero = 0;
    put(&glen, 4);
    put(&zero, 4);
    // The group payload runs from offset cap + 13 to 3 * cap + 30, past two further boundaries. A
    // skip that stops short would read 0x5A bytes instead of the marker.
    bytes.resize(bytes.size() + glen, 0x5A);
    const std::uint32_t marker = 0xC0FFEE11u;
    put(&marker, 4);
    Gzip(path, bytes);

    CDatabaseFile db;
    ASSERT_TRUE(db.Open(path, CGZFile::Read));
    std::vector<unsigned char> got(filler.size());
    // Read the filler in odd-sized pieces.
    std::size_t pos = 0;
    while (pos < got.size()) {
        // The minimum trims the last piece: 122 pieces of 65521 bytes leave 6435 of the 7,999,997.
        const std::size_t n = std::min<std::size_t>(65521, got.size() - pos);
        for (std::size_t k = 0; k < n; ++k)
            got[pos + k] = db.ReadUInt8();
        pos += n;
    }
    EXPECT_EQ(got, filler);
    EXPECT_EQ(db.ReadFloat64(), straddle);
    // The type is passed by hand because this file has no name and type before the group, just its
    // length, a zero word and the payload.
    db.SkipData(CDatabaseFile::TypeGroup);
    EXPECT_EQ(db.ReadUInt32(), marker);
    EXPECT_FALSE(db.Fail());
    // One byte past the end. Fail was still clear after the marker, so reaching the end exactly is
    // no error; reading beyond it is.
    db.ReadUInt8();
    EXPECT_TRUE(db.Fail());
    EXPECT_TRUE(db.Eof());

    // The same file through the unbuffered stream.
    CGZFile plain;
    ASSERT_TRUE(plain.Open(path, CGZFile::Read));
    EXPECT_TRUE(plain.Seek(cap - 3, 0) == false); // Seek reports false on success
    EXPECT_EQ(plain.ReadFloat64(), straddle);
}

TEST(GZFile, OpenAndCloseReportFailures)
{
    CDatabaseFile db;
    // Mode 2 is refused and must leave the object closed, so that it can be used for the next
    // attempts.
    EXPECT_FALSE(db.Open(TempPath("mode"), 2));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.Open("/nonexistent-dir/x.xq", CGZFile::Read));
    EXPECT_FALSE(db.Open("/nonexistent-dir/x.xq", CGZFile::Write));

    // A full disk: every write to /dev/full fails, so Close must not report
    // success even though the buffered writes returned true.
    CDatabaseFile full;
    // Where the device does not exist the open fails and this part is passed over.
    if (full.Open("/dev/full", CGZFile::Write)) {
        // 300000 doubles are 2,400,000 bytes, less than the buffer holds, so nothing goes out
        // before Close and Close is the call that meets the error.
        for (int i = 0; i < 300000; ++i)
            full.WriteFloat64(i * 0.5);
        EXPECT_FALSE(full.Close());
    }
}

TEST(GZFile, LargeGroupGrowsTheBuffer)
{
    const std::string path = TempPath("biggroup");
    // 1,001,000 values, or 8,008,000 bytes: 8000 more than the default buffer.
    const std::uint32_t n = CDatabaseFile::DefaultCapacity / 8 + 1000;
    {
        CDatabaseFile db;
        ASSERT_TRUE(db.Open(path, CGZFile::Write));
        db.WriteNameAndType("big", CDatabaseFile::TypeGroup);
        db.BeginWritingGroup();
        for (std::uint32_t i = 0; i < n; ++i)
            db.WriteUInt64(i);
        // The group length stands before the payload but is known only here, after the last value.
        ASSERT_TRUE(db.EndWritingGroup());
        db.WriteNameAndType("End", CDatabaseFile::TypeEnd);
        ASSERT_TRUE(db.Close());
    }
    CDatabaseFile db;
    ASSERT_TRUE(db.Open(path, CGZFile::Read));
    std::string name;
    DT type;
    db.ReadNameAndType(name, type);
    ASSERT_EQ(name, "big");
    db.BeginReadingGroup();
    bool ok = true;
    // Collects the comparisons in one flag instead of a million assertions. After a mismatch the
    // short circuit stops reading as well, so the "End" check below would then fail too.
    for (std::uint32_t i = 0; i < n; ++i)
        ok = ok && db.ReadUInt64() == i;
    EXPECT_TRUE(ok);
    db.ReadNameAndType(name, type);
    EXPECT_EQ(name, "End");
    EXPECT_FALSE(db.Fail());
}

TEST(GZFile, StringsEndAtAStoredZeroByte)
{
    const std::string path = TempPath("zero");
    {
        CDatabaseFile db;
        ASSERT_TRUE(db.Open(path, CGZFile::Write));
        // The explicit length of 5 keeps the characters after the zero; a plain literal would stop
        // at "ab".
        db.WriteString(std::string("ab\0cd", 5));
        db.WriteUInt8(9);
        ASSERT_TRUE(db.Close());
    }
    CDatabaseFile db;
    ASSERT_TRUE(db.Open(path, CGZFile::Read));
    EXPECT_EQ(db.ReadString(), "ab");
    // Shows that all five stored bytes were consumed although only two were returned.
    EXPECT_EQ(db.ReadUInt8(), 9);
}

TEST(GZFile, DamagedDatabasesEndInBoundedTime)
{
    // A valid database of a few hundred records, nested objects and groups.
    const std::string good = TempPath("damage_good");
    {
        CDatabaseFile db;
        ASSERT_TRUE(db.Open(good, CGZFile::Write));
        // 300 records give 60 of each of the five kinds.
        for (int i = 0; i < 300; ++i) {
            switch (i % 5) {
            case 0:
                db.WriteNameAndType("Title", CDatabaseFile::TypeString);
                db.WriteString("body " + std::to_string(i));
                break;
            case 1:
                db.WriteNameAndType("Count", CDatabaseFile::TypeUInt32);
                db.WriteUInt32(static_cast<std::uint32_t>(i));
                break;
            case 2:
                db.WriteNameAndType("Ids", CDatabaseFile::TypeGroup);
                db.BeginWritingGroup();
                db.WriteUInt8(4);
                for (int k = 0; k < 4; ++k)
                    db.WriteUInt8(static_cast<std::uint8_t>(k));
                db.EndWritingGroup();
                break;
            case 3:
                db.WriteNameAndType("Point", CDatabaseFile::TypeObject);
                db.WriteNameAndType("Mass", CDatabaseFile::TypeFloat64);
                db.WriteFloat(i * 0.25);
                db.WriteNameAndType("End", CDatabaseFile::TypeEnd);
                break;
            default:
                db.WriteNameAndType("Steps", CDatabaseFile::TypeInt64);
                db.WriteInt64(i);
            }
        }
        db.WriteNameAndType("End", CDatabaseFile::TypeEnd);
        ASSERT_TRUE(db.Close());
    }
    long records = 0;
    {
        CDatabaseFile db;
        ASSERT_TRUE(db.Open(good, CGZFile::Read));
        // The undamaged file has to pass first; otherwise the runs below would say nothing about
        // damage.
        ASSERT_TRUE(SkipAllRecords(db, records));
    }

    // Both forms are kept because they fail at different depths: damage to the compressed bytes
    // can be caught by zlib, while damaged records compressed anew form a valid gzip stream and
    // reach the record reader.
    const std::vector<unsigned char> compressed = ReadFileBytes(good);
    const std::vector<unsigned char> plain = Gunzip(good);
    const std::string bad = TempPath("damage_bad");
    std::mt19937 rng(12345);

    // Opens a fresh stream for each damaged copy. A refused open is an accepted outcome.
    auto readBack = [&]() {
        CDatabaseFile db;
        if (!db.Open(bad, CGZFile::Read))
            return;
        long n = 0;
        const bool ok = SkipAllRecords(db, n);
        // A damaged stream ends either intact or in the error state, and
        // never reads more records than the bytes could hold.
        EXPECT_TRUE(ok || db.Fail());
        EXPECT_LE(n, static_cast<long>(plain.size()));
        db.Close();
    };

    // Truncated compressed files and truncated record streams.
    for (std::size_t len = 0; len < compressed.size(); len += 1 + compressed.size() / 60) {
        // The step is chosen so that at most 60 lengths are tried, starting with an empty file.
        WriteFileBytes(bad, std::vector<unsigned char>(compressed.begin(), compressed.begin() + len));
        readBack();
    }
    for (std::size_t len = 0; len < plain.size(); len += 1 + plain.size() / 80) {
        Gzip(bad, std::vector<unsigned char>(plain.begin(), plain.begin() + len));
        readBack();
    }
    // Random byte flips, in the compressed file and in the records themselves.
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<unsigned char> c = compressed;
        std::vector<unsigned char> p = plain;
        for (int k = 0; k < 3; ++k) {
            // The mask lies in 1 to 255, never 0, so each flip does change its byte.
            c[rng() % c.size()] ^= static_cast<unsigned char>(1 + rng() % 255);
            p[rng() % p.size()] ^= static_cast<unsigned char>(1 + rng() % 255);
        }
        WriteFileBytes(bad, c);
        readBack();
        Gzip(bad, p);
        readBack();
    }
}
