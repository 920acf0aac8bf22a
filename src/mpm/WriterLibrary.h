#pragma once
// The result writers that need VTK and HDF5 live in a library of their own
// (tolvapp_writers), loaded on first use: a run that writes no VTK or
// H5Part file never loads those libraries, and the solver starts without
// relocating them. The solver library reaches the writers through the
// table below.

#include "mpm/H5PartLayer.h"

#include <vtkType.h>

#include <cstddef>
#include <cstdint>
#include <string>

class vtkUnstructuredGrid;

// One .vtu file being put together (see CVTKGridFile, which forwards here).
class IVTKGridFile
{
public:
    virtual ~IVTKGridFile() = default;
    virtual vtkIdType AddPoint(double x, double y, double z) = 0;
    virtual void AddCell(unsigned char type, const vtkIdType* points, int count) = 0;
    virtual vtkIdType PointCount() const = 0;
    virtual vtkIdType CellCount() const = 0;
    virtual void SetPointVectors(const std::string& name, const double* xyz, std::size_t points) = 0;
    virtual void AddPointScalars(const std::string& name, const double* values, std::size_t count) = 0;
    virtual void AddCellScalars(const std::string& name, const double* values, std::size_t count) = 0;
    virtual double* NewPointVectors(const std::string& name, std::size_t points) = 0;
    virtual double* NewPointScalars(const std::string& name, std::size_t count) = 0;
    virtual double* NewCellScalars(const std::string& name, std::size_t count) = 0;
    virtual void SetTime(double time) = 0;
    virtual bool Write(const std::string& path, std::string& error) = 0;
    virtual vtkUnstructuredGrid* Grid() const = 0;
    virtual std::size_t ValueBytes() const = 0;
};

// The writer library's entry points. Version changes with any change of the
// table or of IVTKGridFile.
struct TolvaWriterTable
{
    int Version;
    IVTKGridFile* (*NewVTKGridFile)(std::size_t pointCount, std::size_t cellCount, int pointsPerCell);
    H5PartFileRecord* (*H5Open)(const char* path, int mode);
    int64_t (*H5Close)(H5PartFileRecord* f);
    int64_t (*H5SetStep)(H5PartFileRecord* f, int64_t step);
    int64_t (*H5SetNumParticles)(H5PartFileRecord* f, int64_t n);
    int64_t (*H5WriteDataFloat64)(H5PartFileRecord* f, const char* name, const double* values);
    int64_t (*H5WriteFileAttribString)(H5PartFileRecord* f, const char* name, const char* value);
    int64_t (*H5WriteFileAttribFloat64)(H5PartFileRecord* f, const char* name, const double* values, int64_t n);
    int64_t (*H5WriteFileAttribInt64)(H5PartFileRecord* f, const char* name, const int64_t* values, int64_t n);
    int64_t (*H5WriteStepAttribFloat64)(H5PartFileRecord* f, const char* name, const double* values, int64_t n);
    int64_t (*H5GetErrorCode)();
    // Flushes the file's buffers to the file (negative on failure).
    int64_t (*H5Flush)(H5PartFileRecord* f);
};

constexpr int kTolvaWriterTableVersion = 1;

// The name of the function the writer library exports: it returns its table.
#define TOLVA_WRITER_TABLE_ENTRY "TolvaWriterTable_1"

namespace Tolva {
// The writer library's table, loaded on the first call (from the folder of
// the solver library, else the loader's search path). Throws CException
// naming the library and the loader's message when it cannot be loaded.
const TolvaWriterTable& Writers();
} // namespace Tolva
