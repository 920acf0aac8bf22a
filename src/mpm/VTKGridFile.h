#pragma once
// One VTK XML unstructured-grid file (".vtu") of the result writer: points,
// cells of the VTK cell types, named scalar arrays of doubles on points and
// on cells, and at most one three-component point vector (the "velocity").
//
// The caller counts its points and cells first and passes the totals; then
// it adds points and cells, hands over the value arrays it filled by index,
// and writes. The file is written in the XML writer's appended form: a
// file of at most kUncompressedBytes of values as their raw bytes, a larger
// one compressed with zlib at level 1 (and base64-encoded). The file is
// put together by the result writer library (loaded on the first file).

#include <vtkType.h>

#include <cstddef>
#include <memory>
#include <string>

class IVTKGridFile;
class vtkUnstructuredGrid;

class CVTKGridFile
{
public:
    // VTK cell type codes the result files use.
    enum CellType : unsigned char {
        Vertex = 1,      // one particle
        Line = 3,        // bar
        Triangle = 5,    // membrane
        Quad = 9,        // membrane, shell
        Hexahedron = 12, // hexahedral element, grid cell
    };

    // pointCount and cellCount are the totals of the counting pass;
    // pointsPerCell estimates the connectivity size per cell.
    CVTKGridFile(std::size_t pointCount, std::size_t cellCount, int pointsPerCell = 1);
    ~CVTKGridFile();
    CVTKGridFile(const CVTKGridFile&) = delete;
    CVTKGridFile& operator=(const CVTKGridFile&) = delete;

    // Appends a point and returns its index.
    vtkIdType AddPoint(double x, double y, double z);
    // Appends a cell of `type` over `count` point indices.
    void AddCell(CellType type, const vtkIdType* points, int count);
    // A vertex cell holding one point (a particle).
    void AddVertex(vtkIdType point) { AddCell(Vertex, &point, 1); }
    // A hexahedron of eight point indices in VTK's corner order.
    void AddHexahedron(const vtkIdType points[8]) { AddCell(Hexahedron, points, 8); }

    vtkIdType PointCount() const;
    vtkIdType CellCount() const;

    // Sets the three-component point vector `name` from xyz (x, y, z of
    // each of `points` points). It is the point data's vectors.
    void SetPointVectors(const std::string& name, const double* xyz, std::size_t points);
    // Appends a scalar array `name` of `count` values to the point data
    // (cell data); arrays keep the order in which they are added.
    void AddPointScalars(const std::string& name, const double* values, std::size_t count);
    void AddCellScalars(const std::string& name, const double* values, std::size_t count);
    // The same arrays filled in place: each appends its array of zeros and
    // returns its values (3 * points for the vector), to be set by index
    // before Write; they live as long as this object.
    double* NewPointVectors(const std::string& name, std::size_t points);
    double* NewPointScalars(const std::string& name, std::size_t count);
    double* NewCellScalars(const std::string& name, std::size_t count);

    // Sets the one-value field-data array "TimeValue": the time the file
    // shows, which viewers take for the file's time.
    void SetTime(double time);

    // Writes the grid to path. Returns false when the file cannot be written
    // (or an array does not match the point or cell count); ErrorText() then
    // tells why. Nothing is printed.
    bool Write(const std::string& path);
    const std::string& ErrorText() const { return Error; }

    // The grid built so far (owned by this object).
    vtkUnstructuredGrid* Grid() const;

    // Bytes of all the values the file holds (points, cells, arrays).
    std::size_t ValueBytes() const;

    // Files of at most this many bytes of values are not compressed: below
    // it, a frame of some ten thousand particles, zlib takes longer than
    // writing the bytes it saves, and the space saved is small.
    static constexpr std::size_t kUncompressedBytes = std::size_t(1) << 20;

private:
    std::unique_ptr<IVTKGridFile> File;
    std::string Error;
};
