// The .vtu files of the result writer, built with VTK (see CVTKGridFile).

#include "mpm/VTKGridFile.h"
#include "mpm/OutputPath.h"
#include "mpm/WriterLibrary.h"

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCommand.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkErrorCode.h>
#include <vtkExecutive.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridWriter.h>
#include <vtkZLibDataCompressor.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes a double array `name` of `tuples` tuples of `components` values.
vtkSmartPointer<vtkDoubleArray> MakeArray(const std::string& name, const double* values,
                                          std::size_t tuples, int components)
{
    vtkNew<vtkDoubleArray> array;
    array->SetName(name.c_str());
    array->SetNumberOfComponents(components);
    array->SetNumberOfTuples(static_cast<vtkIdType>(tuples));
    const std::size_t n = tuples * static_cast<std::size_t>(components);
    if (n > 0)
        std::memcpy(array->GetPointer(0), values, n * sizeof(double));
    return vtkSmartPointer<vtkDoubleArray>(array.GetPointer());
}

// Makes a double array `name` of `tuples` tuples of `components` zeros.
vtkSmartPointer<vtkDoubleArray> MakeZeros(const std::string& name, std::size_t tuples, int components)
{
    vtkNew<vtkDoubleArray> array;
    array->SetName(name.c_str());
    array->SetNumberOfComponents(components);
    array->SetNumberOfTuples(static_cast<vtkIdType>(tuples));
    const std::size_t n = tuples * static_cast<std::size_t>(components);
    if (n > 0)
        std::memset(array->GetPointer(0), 0, n * sizeof(double));
    return vtkSmartPointer<vtkDoubleArray>(array.GetPointer());
}

// Collects the error texts VTK raises while writing, instead of printing
// them: of "ERROR: In <source>, line <n>\n<class> (<address>): <text>" only
// the text is kept.
void CollectError(vtkObject*, unsigned long, void* clientData, void* callData)
{
    std::string& text = *static_cast<std::string*>(clientData);
    const char* raised = static_cast<const char*>(callData);
    if (raised == nullptr)
        return;
    std::string message = raised;
    if (message.rfind("ERROR: In ", 0) == 0) {
        const std::size_t lineEnd = message.find('\n');
        message = lineEnd == std::string::npos ? std::string() : message.substr(lineEnd + 1);
    }
    const std::size_t origin = message.find("): ");
    if (origin != std::string::npos && origin < message.find('\n'))
        message.erase(0, origin + 3);
    const std::size_t end = message.find_last_not_of("\n ");
    message.erase(end == std::string::npos ? 0 : end + 1);
    if (message.empty())
        return;
    if (!text.empty())
        text += "; ";
    text += message;
}

// Checks the arrays of point or cell data against the number of tuples.
bool ArraysMatch(vtkFieldData* data, vtkIdType tuples, const char* what, std::string& error)
{
    for (int i = 0; i < data->GetNumberOfArrays(); ++i) {
        vtkAbstractArray* array = data->GetAbstractArray(i);
        if (array->GetNumberOfTuples() != tuples) {
            error = std::string("The ") + what + " array '" + (array->GetName() ? array->GetName() : "") +
                    "' has " + std::to_string(array->GetNumberOfTuples()) + " values for " +
                    std::to_string(tuples) + " " + what + "s";
            return false;
        }
    }
    return true;
}

// The writer's zlib compression through one deflate stream, reset between
// blocks. VTK's own compressor sets up a stream (a quarter megabyte of
// tables, cleared) and frees it for every 32 KiB block and every small array,
// which cost more than the compression itself. The blocks, their compressed
// form and the compressor's name in the file are those of VTK's compressor.
class ReusedStreamCompressor : public vtkZLibDataCompressor
{
public:
    static ReusedStreamCompressor* New()
    {
        auto* c = new ReusedStreamCompressor;
        c->InitializeObjectBase();
        return c;
    }

protected:
    ~ReusedStreamCompressor() override
    {
        if (m_Ready)
            deflateEnd(&m_Stream);
    }

    size_t CompressBuffer(unsigned char const* data, size_t size, unsigned char* out, size_t space) override
    {
        if (m_Ready && m_Level != CompressionLevel) {
            deflateEnd(&m_Stream);
            m_Ready = false;
        }
        if (!m_Ready) {
            m_Stream = z_stream();
            if (deflateInit(&m_Stream, CompressionLevel) != Z_OK)
                return 0;
            m_Ready = true;
            m_Level = CompressionLevel;
        } else if (deflateReset(&m_Stream) != Z_OK) {
            return 0;
        }
        m_Stream.next_in = const_cast<Bytef*>(data);
        m_Stream.avail_in = static_cast<uInt>(size);
        m_Stream.next_out = out;
        m_Stream.avail_out = static_cast<uInt>(space);
        if (deflate(&m_Stream, Z_FINISH) != Z_STREAM_END)
            return 0;
        return static_cast<size_t>(m_Stream.total_out);
    }

private:
    z_stream m_Stream{};
    bool m_Ready = false;
    int m_Level = 0;
};

// Output to a file through a buffer of its own, a window on the file that
// the writer may seek back into (it fills in each array's offset once the
// array is written): a seek inside the window costs no write, one outside
// it writes the window out. A write the disk refuses is kept (Error), and
// the bytes after it are dropped while the stream goes on as if they were
// written: the writer's own failure paths keep memory on every failure, and
// a file stream's character conversion is left unusable when the writer
// sets its locale after a failed write.
class FileBuffer : public std::streambuf
{
public:
    FileBuffer() : m_Data(new char[kSize]) {}
    ~FileBuffer() override
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    // Takes an open descriptor (-1: the open failed with `error`).
    bool Open(int fd, int error)
    {
        m_Fd = fd;
        m_Error = fd < 0 ? (error != 0 ? error : EIO) : 0;
        Restart(0);
        return m_Fd >= 0;
    }
    // Writes the window out and closes the file: false when any write
    // failed (Error tells why).
    bool Close()
    {
        Flush();
        if (m_Fd >= 0 && ::close(m_Fd) != 0 && m_Error == 0)
            m_Error = errno;
        m_Fd = -1;
        return m_Error == 0;
    }
    int Error() const { return m_Error; }

protected:
    int_type overflow(int_type c) override
    {
        Flush();
        Restart(m_Base + m_High);
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return 0; }
    pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override
    {
        const off_type here = m_Base + (pptr() - pbase());
        m_High = std::max(m_High, static_cast<off_type>(pptr() - pbase()));
        const off_type to = from == std::ios_base::beg   ? offset
                            : from == std::ios_base::cur ? here + offset
                                                         : std::max(m_End, m_Base + m_High) + offset;
        if (to < 0)
            return pos_type(off_type(-1));
        if (to >= m_Base && to <= m_Base + m_High) {
            setp(m_Data.get(), m_Data.get() + kSize);
            pbump(static_cast<int>(to - m_Base));
        } else {
            Flush();
            Restart(to);
        }
        return pos_type(to);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    // An empty window at file offset `at`.
    void Restart(off_type at)
    {
        m_Base = at;
        m_High = 0;
        setp(m_Data.get(), m_Data.get() + kSize);
    }
    // Writes the window's bytes at their place (drops them after a failure).
    void Flush()
    {
        m_High = std::max(m_High, static_cast<off_type>(pptr() - pbase()));
        const char* from = m_Data.get();
        off_type at = m_Base;
        std::size_t left = static_cast<std::size_t>(m_High);
        while (left > 0 && m_Error == 0) {
            const ssize_t n = ::pwrite(m_Fd, from, left, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_Error = n < 0 ? errno : EIO;
            } else {
                from += n;
                at += n;
                left -= static_cast<std::size_t>(n);
            }
        }
        m_End = std::max(m_End, m_Base + m_High);
    }

    // The window's size: a file of some fifty thousand particles fits
    // whole, so that it is written in one piece; its pages are touched
    // only as far as a file fills them.
    static constexpr std::size_t kSize = std::size_t(4) << 20;
    std::unique_ptr<char[]> m_Data;
    int m_Fd = -1;
    int m_Error = 0;
    off_type m_Base = 0; // file offset of the window
    off_type m_High = 0; // bytes of the window written
    off_type m_End = 0;  // end of what was written out
};

// The unstructured-grid writer, writing into a given stream instead of a
// file of its own.
class StreamWriter : public vtkXMLUnstructuredGridWriter
{
public:
    static StreamWriter* New()
    {
        auto* w = new StreamWriter;
        w->InitializeObjectBase();
        return w;
    }
    void WriteInto(std::ostream* stream) { Stream = stream; }
};

// The text of an error code ("No space left on device").
std::string ErrorText(int code)
{
    return std::strerror(code != 0 ? code : EIO);
}

// Removes path when it is a plain file.
void RemoveFile(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        std::remove(path.c_str());
}

// Copies the file at `from` to `to` in sequence: 0, or the error code of
// the read or write that failed.
int CopyInto(const std::string& from, int to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    std::unique_ptr<char[]> block(new char[1 << 16]);
    int fault = 0;
    for (;;) {
        const ssize_t n = ::read(in, block.get(), 1 << 16);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fault = n < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < n && fault == 0;) {
            const ssize_t w = ::write(to, block.get() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                fault = w < 0 ? errno : EIO;
            else
                done += w;
        }
        if (fault != 0)
            break;
    }
    ::close(in);
    return fault;
}

} // namespace

// One file being put together: the points, cells and arrays in VTK's own
// objects.
class CVTKGridFileImpl final : public IVTKGridFile
{
public:
    CVTKGridFileImpl(std::size_t pointCount, std::size_t cellCount, int pointsPerCell);

    vtkIdType AddPoint(double x, double y, double z) override;
    void AddCell(unsigned char type, const vtkIdType* points, int count) override;
    vtkIdType PointCount() const override;
    vtkIdType CellCount() const override;
    void SetPointVectors(const std::string& name, const double* xyz, std::size_t points) override;
    void AddPointScalars(const std::string& name, const double* values, std::size_t count) override;
    void AddCellScalars(const std::string& name, const double* values, std::size_t count) override;
    double* NewPointVectors(const std::string& name, std::size_t points) override;
    double* NewPointScalars(const std::string& name, std::size_t count) override;
    double* NewCellScalars(const std::string& name, std::size_t count) override;
    void SetTime(double time) override;
    bool Write(const std::string& path, std::string& Error) override;
    vtkUnstructuredGrid* Grid() const override;
    std::size_t ValueBytes() const override;

private:
    vtkSmartPointer<vtkPoints> Points;
    vtkSmartPointer<vtkCellArray> Cells;
    vtkSmartPointer<vtkUnsignedCharArray> Types;
    vtkSmartPointer<vtkUnstructuredGrid> UGrid;
};

CVTKGridFileImpl::CVTKGridFileImpl(std::size_t pointCount, std::size_t cellCount, int pointsPerCell)
    : Points(vtkSmartPointer<vtkPoints>::New()), Cells(vtkSmartPointer<vtkCellArray>::New()),
      Types(vtkSmartPointer<vtkUnsignedCharArray>::New()),
      UGrid(vtkSmartPointer<vtkUnstructuredGrid>::New())
{
    // Points keep VTK's default type (32-bit floats), as post-processors expect.
    Points->Allocate(static_cast<vtkIdType>(pointCount), 1000);
    Cells->AllocateEstimate(static_cast<vtkIdType>(cellCount), std::max(pointsPerCell, 1));
    Types->Allocate(static_cast<vtkIdType>(cellCount), 1000);
    UGrid->SetPoints(Points);
}

vtkIdType CVTKGridFileImpl::AddPoint(double x, double y, double z)
{
    return Points->InsertNextPoint(x, y, z);
}

void CVTKGridFileImpl::AddCell(unsigned char type, const vtkIdType* points, int count)
{
    Cells->InsertNextCell(count, points);
    Types->InsertNextValue(type);
}

vtkUnstructuredGrid* CVTKGridFileImpl::Grid() const
{
    return UGrid;
}

vtkIdType CVTKGridFileImpl::PointCount() const
{
    return Points->GetNumberOfPoints();
}

vtkIdType CVTKGridFileImpl::CellCount() const
{
    return Cells->GetNumberOfCells();
}

void CVTKGridFileImpl::SetPointVectors(const std::string& name, const double* xyz, std::size_t points)
{
    UGrid->GetPointData()->SetVectors(MakeArray(name, xyz, points, 3));
}

void CVTKGridFileImpl::AddPointScalars(const std::string& name, const double* values, std::size_t count)
{
    UGrid->GetPointData()->AddArray(MakeArray(name, values, count, 1));
}

void CVTKGridFileImpl::AddCellScalars(const std::string& name, const double* values, std::size_t count)
{
    UGrid->GetCellData()->AddArray(MakeArray(name, values, count, 1));
}

double* CVTKGridFileImpl::NewPointVectors(const std::string& name, std::size_t points)
{
    vtkSmartPointer<vtkDoubleArray> array = MakeZeros(name, points, 3);
    UGrid->GetPointData()->SetVectors(array);
    return array->GetPointer(0);
}

double* CVTKGridFileImpl::NewPointScalars(const std::string& name, std::size_t count)
{
    vtkSmartPointer<vtkDoubleArray> array = MakeZeros(name, count, 1);
    UGrid->GetPointData()->AddArray(array);
    return array->GetPointer(0);
}

double* CVTKGridFileImpl::NewCellScalars(const std::string& name, std::size_t count)
{
    vtkSmartPointer<vtkDoubleArray> array = MakeZeros(name, count, 1);
    UGrid->GetCellData()->AddArray(array);
    return array->GetPointer(0);
}

void CVTKGridFileImpl::SetTime(double time)
{
    vtkNew<vtkDoubleArray> value;
    value->SetName("TimeValue");
    value->SetNumberOfTuples(1);
    value->SetValue(0, time);
    UGrid->GetFieldData()->AddArray(value);
}

std::size_t CVTKGridFileImpl::ValueBytes() const
{
    std::size_t bytes = 0;
    auto add = [&bytes](vtkAbstractArray* array) {
        if (array)
            bytes += static_cast<std::size_t>(array->GetDataSize()) *
                     static_cast<std::size_t>(array->GetDataTypeSize());
    };
    add(Points->GetData());
    add(Cells->GetConnectivityArray());
    add(Cells->GetOffsetsArray());
    add(Types);
    for (vtkFieldData* data : {static_cast<vtkFieldData*>(UGrid->GetPointData()),
                               static_cast<vtkFieldData*>(UGrid->GetCellData()), UGrid->GetFieldData()})
        for (int i = 0; i < data->GetNumberOfArrays(); ++i)
            add(data->GetAbstractArray(i));
    return bytes;
}

bool CVTKGridFileImpl::Write(const std::string& path, std::string& Error)
{
    Error.clear();
    UGrid->SetCells(Types, Cells);
    if (!ArraysMatch(UGrid->GetPointData(), PointCount(), "point", Error) ||
        !ArraysMatch(UGrid->GetCellData(), CellCount(), "cell", Error))
        return false;

    vtkNew<StreamWriter> writer;
    // The writer's own messages name the fault; the pipeline's only repeat
    // that the writer failed.
    std::string pipelineError;
    vtkNew<vtkCallbackCommand> onError;
    onError->SetCallback(&CollectError);
    onError->SetClientData(&Error);
    vtkNew<vtkCallbackCommand> onPipelineError;
    onPipelineError->SetCallback(&CollectError);
    onPipelineError->SetClientData(&pipelineError);
    writer->AddObserver(vtkCommand::ErrorEvent, onError);
    writer->GetExecutive()->AddObserver(vtkCommand::ErrorEvent, onPipelineError);

    const bool small = ValueBytes() <= CVTKGridFile::kUncompressedBytes;
    // The file is written beside its place, to a new file of its own, and
    // renamed into it once whole, so that a disk that stops taking it leaves
    // no half-written file. The writer never opens or closes a file itself
    // (on a file the disk stopped taking part way, its own file handling
    // kept memory on every failure). A device, a FIFO or a link in the place
    // (a file the user pointed elsewhere) is written itself; one that takes
    // bytes only in sequence (a FIFO) gets the whole file once it is made.
    const bool inPlace = OutputPath::WrittenInPlace(path);
    int target = -1;
    std::string temporary;
    int fd = -1;
    if (inPlace) {
        fd = OutputPath::OpenInPlace(path);
        if (fd >= 0 && !OutputPath::Seekable(fd)) {
            target = fd;
            fd = OutputPath::CreateTemporary(path, temporary);
        }
    } else {
        fd = OutputPath::CreateTemporary(path, temporary);
    }
    const int opening = fd < 0 ? errno : 0;
    struct Closer
    {
        int& fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closeTarget{target};
    FileBuffer file;
    if (!file.Open(fd, opening)) {
        const std::string cause = inPlace && target < 0 && opening == ENXIO ? std::string(OutputPath::UnreadFifoReason)
                                                                          : ErrorText(opening);
        Error = "Error opening output file \"" + path + "\"; Error code \"" + cause + "\"";
        return false;
    }
    std::ostream stream(&file);
    if (small) {
        // A small file is written as its raw bytes: deflating them costs
        // more than writing the bytes it would save, and their base64 text
        // a third more than the bytes.
        writer->SetCompressorTypeToNone();
        writer->SetEncodeAppendedData(false);
    }
    // zlib at its fastest level: the blocks of these files compress about as
    // well at level 1 as at the default 5, in half the time.
    vtkNew<ReusedStreamCompressor> compressor;
    if (!small) {
        compressor->SetCompressionLevel(1);
        writer->SetCompressor(compressor);
        writer->SetCompressionLevel(1);
    }
    writer->WriteInto(&stream);
    writer->SetInputData(UGrid);
    const int written = writer->Write();
    const unsigned long code = writer->GetErrorCode();
    const bool whole = file.Close() && stream;
    const int fault = file.Error();
    if (written == 1 && code == vtkErrorCode::NoError && Error.empty() && pipelineError.empty() && whole) {
        int fault = 0;
        if (target >= 0) {
            fault = CopyInto(temporary, target);
            if (::close(target) != 0 && fault == 0)
                fault = errno;
            target = -1;
            RemoveFile(temporary);
        } else if (!inPlace && std::rename(temporary.c_str(), path.c_str()) != 0) {
            fault = errno;
        }
        if (fault == 0)
            return true;
        Error = "Error writing output file \"" + path + "\"; Error code \"" + ErrorText(fault) + "\"";
        if (!temporary.empty())
            RemoveFile(temporary);
        return false;
    }
    if (!temporary.empty())
        RemoveFile(temporary);
    // A disk that refused the bytes is named first: the writer's own
    // messages only repeat that it failed.
    if (!whole || code == vtkErrorCode::OutOfDiskSpaceError)
        Error = "Error writing output file \"" + path + "\"; Error code \"" + ErrorText(fault) + "\"";
    if (Error.empty())
        Error = code != vtkErrorCode::NoError ? vtkErrorCode::GetStringFromErrorCode(code)
                                              : pipelineError;
    if (Error.empty())
        Error = "The VTK writer failed";
    return false;
}

// --- the library's table -------------------------------------------------------------

namespace {

IVTKGridFile* NewVTKGridFile(std::size_t pointCount, std::size_t cellCount, int pointsPerCell)
{
    return new CVTKGridFileImpl(pointCount, cellCount, pointsPerCell);
}

int64_t WriteFileAttribFloat64(H5PartFileRecord* f, const char* name, const double* values, int64_t n)
{
    return H5PartWriteFileAttrib(f, name, H5T_NATIVE_DOUBLE, values, n);
}

int64_t WriteFileAttribInt64(H5PartFileRecord* f, const char* name, const int64_t* values, int64_t n)
{
    return H5PartWriteFileAttrib(f, name, H5T_NATIVE_INT64, values, n);
}

int64_t WriteStepAttribFloat64(H5PartFileRecord* f, const char* name, const double* values, int64_t n)
{
    return H5PartWriteStepAttrib(f, name, H5T_NATIVE_DOUBLE, values, n);
}

int64_t Flush(H5PartFileRecord* f)
{
    return H5Fflush(f->file, H5F_SCOPE_LOCAL) >= 0 ? 0 : -1;
}

const TolvaWriterTable kTable = {
    kTolvaWriterTableVersion, &NewVTKGridFile,         &H5PartOpenFile,          &H5PartCloseFile,
    &H5PartSetStep,           &H5PartSetNumParticles,  &H5PartWriteDataFloat64,  &H5PartWriteFileAttribString,
    &WriteFileAttribFloat64,  &WriteFileAttribInt64,   &WriteStepAttribFloat64,  &H5PartGetErrorCode,
    &Flush,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const TolvaWriterTable* TolvaWriterTable_1()
{
    return &kTable;
}
