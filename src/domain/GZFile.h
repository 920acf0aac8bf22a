#pragma once
// Restart record stream: a gzip-compressed stream of named, typed records.
//
// CGZFile wraps one gzip stream with typed little-endian reads and writes.
// CDatabaseFile adds an 8,000,000-byte buffer, length-prefixed groups and the
// record head (name and type code) that every Serialize/Unserialize uses.
//
// Both keep a sticky error state: a read that cannot deliver the bytes asked
// for (end of data, damaged stream) and a write or flush that fails set it, and
// it stays set until the stream is closed. Readers test Fail() after reading;
// ReadNameAndType reports the record "End" once the stream has failed, so
// every reading loop ends on a damaged or truncated file.

#include <cstdint>
#include <memory>
#include <string>

struct gzFile_s;

class CGZFile
{
public:
    enum AccessMode { Read = 0, Write = 1 };

    CGZFile();
    virtual ~CGZFile();

    CGZFile(const CGZFile&) = delete;
    CGZFile& operator=(const CGZFile&) = delete;

    // Opens path for reading (mode 0, "rb") or writing (mode 1, "wb9").
    // Any other mode opens nothing. True when a stream is open afterwards.
    bool Open(const std::string& path, int mode);
    // Writes a gzip stream to an open descriptor, which the stream then owns
    // (closed by Close, or here when no stream could be made).
    bool OpenToWrite(int fd);
    bool IsOpen() const { return m_File != nullptr; }
    bool IsWriting() const { return m_File != nullptr && m_Mode == Write; }

    // Closes the stream. False when the gzip close reports an error, or when
    // any earlier write of this stream failed (the data on disk is incomplete).
    virtual bool Close();

    // Sticky error state: set by any read that came up short and by any
    // failed write or flush; cleared when a new stream is opened.
    bool Fail() const { return m_Fail; }
    // True when a read came up short because the data ended.
    bool Eof() const { return m_Eof; }
    // True when a write or flush failed since the stream was opened.
    bool WriteFailed() const { return m_WriteFailed; }

    bool ReadBool();
    std::int8_t ReadInt8();
    std::uint8_t ReadUInt8();
    std::int16_t ReadInt16();
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::int64_t ReadInt64();
    std::uint64_t ReadUInt64();
    float ReadFloat32();
    double ReadFloat64();
    std::string ReadString();

    bool WriteBool(bool v);
    bool WriteInt8(std::int8_t v);
    bool WriteUInt8(std::uint8_t v);
    bool WriteInt16(std::int16_t v);
    bool WriteUInt16(std::uint16_t v);
    bool WriteInt32(std::int32_t v);
    bool WriteUInt32(std::uint32_t v);
    bool WriteInt64(std::int64_t v);
    bool WriteUInt64(std::uint64_t v);
    bool WriteFloat32(float v);
    bool WriteFloat64(double v);
    bool WriteString(const std::string& s);

    // Seeks the gzip stream (origin 0 start, 1 current, 2 end).
    // Returns true when the seek FAILED, false when it succeeded.
    bool Seek(std::int64_t offset, int origin);
    std::int64_t Tell();
    std::int64_t Size();

protected:
    virtual bool WriteData(const void* src, unsigned len);
    virtual int ReadData(void* dst, unsigned len);

    // Direct access to the gzip stream for the buffered subclass.
    bool RawWrite(const void* src, unsigned len);
    int RawRead(void* dst, unsigned len);

    void SetReadFailure(bool eof);
    void SetWriteFailure();

    gzFile_s* m_File = nullptr;
    int m_Mode = Read;

private:
    bool ReadExact(void* dst, unsigned len);

    bool m_Fail = false;
    bool m_Eof = false;
    bool m_WriteFailed = false;
};

class CDatabaseFile : public CGZFile
{
public:
    enum DataType : std::uint8_t {
        TypeEnd = 0,
        TypeString = 1,
        TypeBool = 2,
        TypeInt8 = 3,
        TypeInt16 = 4,
        TypeInt32 = 5,
        TypeInt64 = 6,
        TypeUInt8 = 7,
        TypeUInt16 = 8,
        TypeUInt32 = 9,
        TypeUnused10 = 10,
        TypeUnused11 = 11,
        TypeUnused12 = 12,
        TypeFloat64 = 13,
        TypeObject = 14,
        TypeGroup = 15
    };

    static constexpr std::uint32_t DefaultCapacity = 8000000u;

    CDatabaseFile();
    ~CDatabaseFile() override;

    // Writes buffered bytes, then closes the stream.
    bool Close() override;

    bool WriteNameAndType(const std::string& name, DataType type);
    // Reads the next record's head. Once the stream has failed it reports
    // the name "End" and type 0, so reading loops terminate; the return
    // value is false in that case.
    bool ReadNameAndType(std::string& name, DataType& type);

    bool WriteFloat(double v) { return WriteFloat64(v); }
    double ReadFloat() { return ReadFloat64(); }

    // Moves the read cursor over the value of a record of the given type.
    void SkipData(std::uint8_t type);

    void BeginWritingGroup();
    // Writes the group's length field and bytes. False when the group could
    // not be written (write failure, or a group of 4 GiB or more).
    bool EndWritingGroup();
    void BeginReadingGroup();

    // Bytes currently held in the buffer (bytes waiting to be written while
    // writing; the size of the current chunk while reading).
    std::uint32_t BufferedLength() const { return static_cast<std::uint32_t>(m_Length); }
    std::uint64_t BufferCapacity() const { return m_Capacity; }

protected:
    bool WriteData(const void* src, unsigned len) override;
    int ReadData(void* dst, unsigned len) override;

private:
    bool Flush();
    bool Reserve(std::uint64_t needed);

    std::unique_ptr<unsigned char[]> m_Buffer;
    std::uint64_t m_Allocated = 0; // bytes allocated; grows only for large groups
    std::uint64_t m_Length = 0;    // valid bytes in the buffer
    std::uint64_t m_Capacity = DefaultCapacity; // flush threshold and chunk size
    bool m_InGroup = false;
    bool m_Direct = false;
    std::uint64_t m_Cursor = 0;   // next unread byte; may lie past m_Length after a skip
};
