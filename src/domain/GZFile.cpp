/*
 * Moves typed values as little-endian bytes into and out of a gzip stream, with a buffering layer
 * on top that adds records and length-prefixed groups. The typed calls go through the virtual
 * WriteData and ReadData, so the same code reaches zlib directly in CGZFile and by way of m_Buffer
 * in CDatabaseFile. Buffered writes leave when the buffer is full, when a group begins or ends, or
 * on Close; reads refill the buffer once the cursor passes its end. Both layers share the failure
 * flags, so a caller can handle many values and test once. Close must end a written stream, since
 * it flushes the rest and tells whether all of it got out.
 */
#include "GZFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include <unistd.h>

namespace {

// Works by shifts and not by copying memory, so the stored order does not depend on the host: the
// 16-bit value 0x1234 is stored as 0x34, 0x12.
template <typename U>
void PutLE(unsigned char* out, U v)
{
    for (unsigned i = 0; i < sizeof(U); ++i)
        out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFFu);
}

template <typename U>
U GetLE(const unsigned char* in)
{
    U v = 0;
    // Each byte is widened to U before the shift; without that, the upper bytes of a 64-bit value
    // would be shifted beyond the width of int.
    for (unsigned i = 0; i < sizeof(U); ++i)
        v = static_cast<U>(v | (static_cast<U>(in[i]) << (8 * i)));
    return v;
}

} // namespace

// ---------------------------------------------------------------- CGZFile

CGZFile::CGZFile() = default;

CGZFile::~CGZFile()
{
    if (m_File)
        gzclose(m_File);
}

bool CGZFile::Open(const std::string& path, int mode)
{
    // An open stream is refused and left as it is; opening over it would lose its handle and wipe
    // its failure flags.
    if (m_File)
        return false;
    const char* m = nullptr;
    if (mode == Read)
        m = "rb";
    else if (mode == Write)
        m = "wb9";
    else
        return false;
    m_File = gzopen(path.c_str(), m);
    m_Mode = mode;
    // The flags are reset here and in OpenToWrite but not by Close, so they can still be asked for
    // after the stream is closed.
    m_Fail = m_Eof = m_WriteFailed = false;
    return m_File != nullptr;
}

bool CGZFile::OpenToWrite(int fd)
{
    // The descriptor is used up whatever the outcome: it is closed on refusal and when gzdopen
    // fails, and by gzclose otherwise. The caller must not close it again, even after false.
    if (m_File || fd < 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_File = gzdopen(fd, "wb9");
    if (m_File == nullptr)
        ::close(fd);
    m_Mode = Write;
    m_Fail = m_Eof = m_WriteFailed = false;
    return m_File != nullptr;
}

bool CGZFile::Close()
{
    if (!m_File)
        return false;
    if (gzclose(m_File) != Z_OK) {
        // zlib frees the stream even when it reports an error; a second
        // close would be undefined, so the handle is dropped.
        m_File = nullptr;
        return false;
    }
    m_File = nullptr;
    // A gzclose without error says nothing of a write refused before it reached zlib, such as a
    // string of more than 65535 bytes, so the flag is joined in.
    return !m_WriteFailed;
}

void CGZFile::SetReadFailure(bool eof)
{
    m_Fail = true;
    if (eof)
        m_Eof = true;
}

void CGZFile::SetWriteFailure()
{
    m_Fail = true;
    m_WriteFailed = true;
}

// Returns true only when every byte was accepted. A length of 0 succeeds without a call, because
// gzwrite returns 0 for errors too.
bool CGZFile::RawWrite(const void* src, unsigned len)
{
    if (!m_File) {
        SetWriteFailure();
        return false;
    }
    if (len == 0)
        return true;
    const unsigned char* p = static_cast<const unsigned char*>(src);
    // gzwrite takes an unsigned length but returns an int: write in slices.
    const unsigned slice = 1u << 30;
    // For 3 GiB the loop makes three calls of 1 GiB, so each count stays within the int that
    // gzwrite returns.
    while (len > 0) {
        const unsigned n = std::min(len, slice);
        if (gzwrite(m_File, p, n) != static_cast<int>(n)) {
            SetWriteFailure();
            return false;
        }
        p += n;
        len -= n;
    }
    return true;
}

// Collects up to len bytes and returns how many came. The result is negative only when there is no
// stream or the first slice fails; bytes read before a later error are still delivered as a short
// count.
int CGZFile::RawRead(void* dst, unsigned len)
{
    if (!m_File)
        return -1;
    const unsigned slice = 1u << 30;
    unsigned char* p = static_cast<unsigned char*>(dst);
    unsigned total = 0;
    while (total < len) {
        const unsigned n = std::min(len - total, slice);
        const int r = gzread(m_File, p + total, n);
        if (r < 0)
            return total > 0 ? static_cast<int>(total) : r;
        total += static_cast<unsigned>(r);
        // A short count from gzread means that the data ended, so another call would bring
        // nothing.
        if (static_cast<unsigned>(r) < n)
            break;
    }
    return static_cast<int>(total);
}

bool CGZFile::WriteData(const void* src, unsigned len)
{
    return RawWrite(src, len);
}

int CGZFile::ReadData(void* dst, unsigned len)
{
    const int r = RawRead(dst, len);
    if (r < 0)
        SetReadFailure(false);
    else if (static_cast<unsigned>(r) < len)
        SetReadFailure(true);
    return r;
}

// Gives all len bytes or zeros, never a partly filled buffer. Once a read has failed, later reads
// get zeros without touching the stream, so values are not taken from a wrong offset.
bool CGZFile::ReadExact(void* dst, unsigned len)
{
    if (m_Fail && !m_WriteFailed) {
        std::memset(dst, 0, len);
        return false;
    }
    const int r = ReadData(dst, len);
    if (r < 0 || static_cast<unsigned>(r) < len) {
        SetReadFailure(r >= 0);
        std::memset(dst, 0, len);
        return false;
    }
    return true;
}

// The result of ReadExact can be ignored here because b is zeroed on failure. The reader then
// returns 0, and only Fail() tells this from a stored 0.
#define TOLVA_READ_UNSIGNED(Name, U)            \
    U CGZFile::Name()                            \
    {                                            \
        unsigned char b[sizeof(U)];              \
        ReadExact(b, sizeof(U));                 \
        return GetLE<U>(b);                      \
    }

TOLVA_READ_UNSIGNED(ReadUInt8, std::uint8_t)
TOLVA_READ_UNSIGNED(ReadUInt16, std::uint16_t)
TOLVA_READ_UNSIGNED(ReadUInt32, std::uint32_t)
TOLVA_READ_UNSIGNED(ReadUInt64, std::uint64_t)
#undef TOLVA_READ_UNSIGNED

bool CGZFile::ReadBool() { return ReadUInt8() != 0; }
// The signed readers reinterpret the unsigned bits, so stored bytes 0xFF 0xFF come back from
// ReadInt16 as -1.
std::int8_t CGZFile::ReadInt8() { return static_cast<std::int8_t>(ReadUInt8()); }
std::int16_t CGZFile::ReadInt16() { return static_cast<std::int16_t>(ReadUInt16()); }
std::int32_t CGZFile::ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
std::int64_t CGZFile::ReadInt64() { return static_cast<std::int64_t>(ReadUInt64()); }

float CGZFile::ReadFloat32()
{
    // The bits are copied and not converted, so the number read back is exactly the one written.
    const std::uint32_t bits = ReadUInt32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double CGZFile::ReadFloat64()
{
    const std::uint64_t bits = ReadUInt64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string CGZFile::ReadString()
{
    const std::uint16_t n = ReadUInt16();
    // A length that could not be read arrives as 0 and ends here as an empty string, with Fail()
    // set.
    if (n == 0 || Fail())
        return std::string();
    // One byte more than the largest 16-bit length, so n needs no further check.
    char buf[65536];
    if (!ReadExact(buf, n))
        return std::string();
    // The stored bytes form a zero-terminated text: a zero byte ends it.
    const void* zero = std::memchr(buf, 0, n);
    // With n = 5 and the bytes "ab", zero, "cd" the result is "ab", although the stream has moved
    // past all five bytes.
    const std::size_t len = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - buf) : n;
    return std::string(buf, len);
}

#define TOLVA_WRITE_UNSIGNED(Name, U)            \
    bool CGZFile::Name(U v)                      \
    {                                            \
        unsigned char b[sizeof(U)];              \
        PutLE<U>(b, v);                          \
        return WriteData(b, sizeof(U));          \
    }

TOLVA_WRITE_UNSIGNED(WriteUInt8, std::uint8_t)
TOLVA_WRITE_UNSIGNED(WriteUInt16, std::uint16_t)
TOLVA_WRITE_UNSIGNED(WriteUInt32, std::uint32_t)
TOLVA_WRITE_UNSIGNED(WriteUInt64, std::uint64_t)
#undef TOLVA_WRITE_UNSIGNED

bool CGZFile::WriteBool(bool v) { return WriteUInt8(v ? 1 : 0); }
bool CGZFile::WriteInt8(std::int8_t v) { return WriteUInt8(static_cast<std::uint8_t>(v)); }
bool CGZFile::WriteInt16(std::int16_t v) { return WriteUInt16(static_cast<std::uint16_t>(v)); }
bool CGZFile::WriteInt32(std::int32_t v) { return WriteUInt32(static_cast<std::uint32_t>(v)); }
bool CGZFile::WriteInt64(std::int64_t v) { return WriteUInt64(static_cast<std::uint64_t>(v)); }

bool CGZFile::WriteFloat32(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return WriteUInt32(bits);
}

bool CGZFile::WriteFloat64(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return WriteUInt64(bits);
}

bool CGZFile::WriteString(const std::string& s)
{
    // The length field is 16 bits: a longer string cannot be stored whole.
    if (s.size() > std::numeric_limits<std::uint16_t>::max()) {
        // The failure is kept in the flags as well as returned, because callers such as
        // WriteNameAndType do not look at the result.
        SetWriteFailure();
        return false;
    }
    const std::uint16_t n = static_cast<std::uint16_t>(s.size());
    if (!WriteUInt16(n))
        return false;
    if (n == 0)
        return true;
    return WriteData(s.data(), n);
}

bool CGZFile::Seek(std::int64_t offset, int origin)
{
    // No stream counts as a failed seek, which in this method is true.
    if (!m_File)
        return true;
    return gzseek(m_File, static_cast<z_off_t>(offset), origin) < 0;
}

std::int64_t CGZFile::Tell()
{
    if (!m_File)
        return -1;
    return static_cast<std::int64_t>(gztell(m_File));
}

std::int64_t CGZFile::Size()
{
    gzseek(m_File, 0, SEEK_SET);
    const std::int64_t a = Tell();
    gzseek(m_File, 0, SEEK_END);
    const std::int64_t b = Tell();
    return b - a;
}

// ---------------------------------------------------------- CDatabaseFile

CDatabaseFile::CDatabaseFile()
    : m_Buffer(new unsigned char[DefaultCapacity]), m_Allocated(DefaultCapacity)
{
}

CDatabaseFile::~CDatabaseFile() = default;

// Hands the waiting bytes to zlib. m_Direct sends the virtual WriteData straight through; without
// it the buffer would be appended to itself. The length drops to 0 even on failure, when the bytes
// are lost and the write flag records it.
bool CDatabaseFile::Flush()
{
    if (m_Length == 0)
        return true;
    m_Direct = true;
    const bool ok = WriteData(m_Buffer.get(), static_cast<unsigned>(m_Length));
    m_Direct = false;
    m_Length = 0;
    return ok;
}

bool CDatabaseFile::Close()
{
    if (!m_File)
        return false;
    // The result of Flush is not needed: a failed flush sets the write flag, which CGZFile::Close
    // turns into false.
    if (IsWriting())
        Flush();
    m_Length = 0;
    m_Cursor = 0;
    m_InGroup = false;
    return CGZFile::Close();
}

// Doubles the size until it suffices: from 8,000,000, a need of 20,000,000 gives 32,000,000. If
// memory runs out the old buffer stays valid. m_Capacity does not grow, so the flush threshold and
// the read chunk keep their size.
bool CDatabaseFile::Reserve(std::uint64_t needed)
{
    if (needed <= m_Allocated)
        return true;
    std::uint64_t size = m_Allocated;
    while (size < needed)
        size *= 2;
    unsigned char* grown = new (std::nothrow) unsigned char[size];
    if (!grown)
        return false;
    std::memcpy(grown, m_Buffer.get(), m_Length);
    m_Buffer.reset(grown);
    m_Allocated = size;
    return true;
}

bool CDatabaseFile::WriteData(const void* src, unsigned len)
{
    if (m_Direct)
        return CGZFile::WriteData(src, len);
    if (!m_File) {
        SetWriteFailure();
        return false;
    }
    if (m_InGroup) {
        // A group is held whole until it ends; its length field is 32 bits.
        if (m_Length + len > std::numeric_limits<std::uint32_t>::max() || !Reserve(m_Length + len)) {
            SetWriteFailure();
            return false;
        }
        std::memcpy(m_Buffer.get() + m_Length, src, len);
        m_Length += len;
        return true;
    }
    // With 7,999,998 bytes held, 4 more would not fit: the held bytes go out first and the new
    // ones start an empty buffer.
    if (m_Capacity < m_Length + len)
        Flush();
    if (len > m_Capacity) {
        // Larger than the whole buffer: straight through.
        m_Direct = true;
        const bool ok = CGZFile::WriteData(src, len);
        m_Direct = false;
        return ok;
    }
    std::memcpy(m_Buffer.get() + m_Length, src, len);
    m_Length += len;
    return true;
}

int CDatabaseFile::ReadData(void* dst, unsigned len)
{
    unsigned char* out = static_cast<unsigned char*>(dst);
    unsigned got = 0;
    while (got < len) {
        if (m_Cursor < m_Length) {
            const std::uint64_t take = std::min<std::uint64_t>(m_Length - m_Cursor, len - got);
            std::memcpy(out + got, m_Buffer.get() + m_Cursor, take);
            m_Cursor += take;
            got += static_cast<unsigned>(take);
            continue;
        }
        // The request runs past the chunk: bytes between the chunk's end and
        // the cursor were skipped and are discarded from the next chunk.
        const std::uint64_t skipped = m_Cursor - m_Length;
        const int r = RawRead(m_Buffer.get(), static_cast<unsigned>(m_Capacity));
        if (r <= 0) {
            m_Length = 0;
            m_Cursor = skipped;
            SetReadFailure(r == 0);
            return static_cast<int>(got);
        }
        m_Length = static_cast<std::uint64_t>(r);
        m_Cursor = skipped;
    }
    return static_cast<int>(got);
}

bool CDatabaseFile::WriteNameAndType(const std::string& name, DataType type)
{
    WriteString(name);
    WriteUInt8(static_cast<std::uint8_t>(type));
    return true;
}

// A stored "End" record returns true and a broken stream returns false with the same name, so a
// caller can tell a proper end from a truncated one.
bool CDatabaseFile::ReadNameAndType(std::string& name, DataType& type)
{
    if (!Fail()) {
        name = ReadString();
        type = static_cast<DataType>(ReadUInt8());
        if (!Fail())
            return true;
    }
    name = "End";
    type = TypeEnd;
    return false;
}

// Only the cursor moves, possibly past the chunk; ReadData discards the skipped bytes when it next
// refills. Strings and groups have their length read first.
void CDatabaseFile::SkipData(std::uint8_t type)
{
    switch (type) {
    case TypeString:
        m_Cursor += ReadUInt16();
        break;
    case TypeBool:
    case TypeInt8:
    case TypeUInt8:
        m_Cursor += 1;
        break;
    case TypeInt16:
    case TypeUInt16:
        m_Cursor += 2;
        break;
    case TypeInt32:
    case TypeUInt32:
    case TypeUnused11:
        m_Cursor += 4;
        break;
    case TypeInt64:
    case TypeUnused10:
    case TypeUnused12:
    case TypeFloat64:
        m_Cursor += 8;
        break;
    case TypeGroup: {
        const std::uint32_t low = ReadUInt32();
        ReadUInt32();
        m_Cursor += low;
        break;
    }
    default: // 0 (End), 14 (object: its records follow), 16 and above
        break;
    }
}

void CDatabaseFile::BeginWritingGroup()
{
    // Empties the buffer so that it will hold this group alone and m_Length becomes the group's
    // length. Groups therefore cannot be nested.
    Flush();
    m_InGroup = true;
}

bool CDatabaseFile::EndWritingGroup()
{
    m_InGroup = false;
    if (Fail() && WriteFailed()) {
        m_Length = 0;
        return false;
    }
    unsigned char head[8];
    // The head is the length in the low four bytes and zero in the high four: a group of 24 bytes
    // starts with 24 and seven zero bytes.
    PutLE<std::uint32_t>(head, static_cast<std::uint32_t>(m_Length));
    PutLE<std::uint32_t>(head + 4, 0u);
    m_Direct = true;
    bool ok = WriteData(head, 8);
    ok = WriteData(m_Buffer.get(), static_cast<unsigned>(m_Length)) && ok;
    m_Direct = false;
    m_Length = 0;
    return ok;
}

void CDatabaseFile::BeginReadingGroup()
{
    // Passes over the eight-byte head; a reader that needs the length reads those bytes instead of
    // calling this.
    m_Cursor += 8;
}
