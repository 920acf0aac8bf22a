/*
 * Hands each call on to one grid-file object that the result writer library makes in the
 * constructor, so the code that builds and writes the VTK data stays in that library. The calls
 * build up state in that object; Write then puts it out and keeps the reason of a failure in
 * Error.
 */
#include "mpm/VTKGridFile.h"

#include "mpm/WriterLibrary.h"

CVTKGridFile::CVTKGridFile(std::size_t pointCount, std::size_t cellCount, int pointsPerCell)
    : File(Tolva::Writers().NewVTKGridFile(pointCount, cellCount, pointsPerCell))
{
}

// Defaulted here and not in the header, where IVTKGridFile is only declared: the unique_ptr needs
// the complete type to delete its object.
CVTKGridFile::~CVTKGridFile() = default;

vtkIdType CVTKGridFile::AddPoint(double x, double y, double z)
{
    return File->AddPoint(x, y, z);
}

void CVTKGridFile::AddCell(CellType type, const vtkIdType* points, int count)
{
    // The enumerators are VTK's own codes, so the cast passes a Hexahedron on as 12.
    File->AddCell(static_cast<unsigned char>(type), points, count);
}

vtkUnstructuredGrid* CVTKGridFile::Grid() const
{
    return File->Grid();
}

vtkIdType CVTKGridFile::PointCount() const
{
    return File->PointCount();
}

vtkIdType CVTKGridFile::CellCount() const
{
    return File->CellCount();
}

void CVTKGridFile::SetPointVectors(const std::string& name, const double* xyz, std::size_t points)
{
    File->SetPointVectors(name, xyz, points);
}

void CVTKGridFile::AddPointScalars(const std::string& name, const double* values, std::size_t count)
{
    File->AddPointScalars(name, values, count);
}

void CVTKGridFile::AddCellScalars(const std::string& name, const double* values, std::size_t count)
{
    File->AddCellScalars(name, values, count);
}

double* CVTKGridFile::NewPointVectors(const std::string& name, std::size_t points)
{
    return File->NewPointVectors(name, points);
}

double* CVTKGridFile::NewPointScalars(const std::string& name, std::size_t count)
{
    return File->NewPointScalars(name, count);
}

double* CVTKGridFile::NewCellScalars(const std::string& name, std::size_t count)
{
    return File->NewCellScalars(name, count);
}

void CVTKGridFile::SetTime(double time)
{
    File->SetTime(time);
}

std::size_t CVTKGridFile::ValueBytes() const
{
    return File->ValueBytes();
}

bool CVTKGridFile::Write(const std::string& path)
{
    return File->Write(path, Error);
}
