// vtu_equal A.vtu B.vtu: whether two VTK unstructured-grid files hold the
// same grid, read with VTK's own reader (so however each is encoded or
// compressed): the points, the cells and their types, and every point,
// cell and field array with its name, type, components and values, bit for
// bit. Exit status 0: equal; 1: different (the first difference is
// printed); 2: a file cannot be read.

#include <vtkAbstractArray.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkFieldData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridReader.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Returns null when the file cannot be opened or the reader reports an error, which main turns
// into exit status 2.
vtkSmartPointer<vtkUnstructuredGrid> Read(const char* path)
{
    if (!std::ifstream(path))
        return nullptr;
    vtkNew<vtkXMLUnstructuredGridReader> reader;
    reader->SetFileName(path);
    // Update does the actual reading, so the error code and the output are tested only after it.
    reader->Update();
    if (reader->GetErrorCode() != 0 || !reader->GetOutput())
        return nullptr;
    // The smart pointer takes its own reference to the grid, which keeps it alive when the reader
    // is destroyed on return.
    return vtkSmartPointer<vtkUnstructuredGrid>(reader->GetOutput());
}

// Empty when the arrays are equal, else what differs.
std::string ArrayDifference(vtkAbstractArray* a, vtkAbstractArray* b)
{
    // Two absent arrays count as equal.
    if (!a || !b)
        return a == b ? std::string() : "present in one file only";
    const std::string nameA = a->GetName() ? a->GetName() : "", nameB = b->GetName() ? b->GetName() : "";
    if (nameA != nameB)
        return "name '" + nameA + "' against '" + nameB + "'";
    // Type and size must match before the bytes are compared: the memcmp below uses a's byte count
    // for both buffers.
    if (a->GetDataType() != b->GetDataType())
        return "type " + std::string(a->GetDataTypeAsString()) + " against " + b->GetDataTypeAsString();
    if (a->GetNumberOfComponents() != b->GetNumberOfComponents() || a->GetNumberOfTuples() != b->GetNumberOfTuples())
        return "size " + std::to_string(a->GetNumberOfTuples()) + "x" + std::to_string(a->GetNumberOfComponents()) +
               " against " + std::to_string(b->GetNumberOfTuples()) + "x" +
               std::to_string(b->GetNumberOfComponents());
    // Values are tuples times components: 10 tuples of 3 doubles make 240 bytes. Empty arrays skip
    // the comparison, so their data pointers are not used.
    const std::size_t bytes = static_cast<std::size_t>(a->GetNumberOfValues()) * a->GetDataTypeSize();
    if (bytes && std::memcmp(a->GetVoidPointer(0), b->GetVoidPointer(0), bytes) != 0) {
        vtkDataArray* da = vtkDataArray::SafeDownCast(a);
        vtkDataArray* db = vtkDataArray::SafeDownCast(b);
        // Runs only after a mismatch, to find its place. Values lie tuple by tuple, so tuple 2,
        // component 1 of a three-component array is value 7. Comparing bytes here too keeps the
        // search in line with the test above: 0.0 and -0.0 differ, while identical NaNs match.
        if (da && db)
            for (vtkIdType t = 0; t < da->GetNumberOfTuples(); ++t)
                for (int c = 0; c < da->GetNumberOfComponents(); ++c)
                    if (std::memcmp(da->GetVoidPointer(t * da->GetNumberOfComponents() + c),
                                    db->GetVoidPointer(t * db->GetNumberOfComponents() + c),
                                    static_cast<std::size_t>(da->GetDataTypeSize())) != 0)
                        return "value of tuple " + std::to_string(t) + " component " + std::to_string(c) + ": " +
                               std::to_string(da->GetComponent(t, c)) + " against " +
                               std::to_string(db->GetComponent(t, c));
        return "values";
    }
    return std::string();
}

// Pairs arrays by index, so the same arrays stored in another order are reported as different,
// normally by name.
std::string FieldDifference(vtkFieldData* a, vtkFieldData* b, const char* what)
{
    if (a->GetNumberOfArrays() != b->GetNumberOfArrays())
        return std::string(what) + ": " + std::to_string(a->GetNumberOfArrays()) + " arrays against " +
               std::to_string(b->GetNumberOfArrays());
    for (int i = 0; i < a->GetNumberOfArrays(); ++i) {
        const std::string d = ArrayDifference(a->GetAbstractArray(i), b->GetAbstractArray(i));
        if (!d.empty())
            return std::string(what) + " array " + std::to_string(i) + ": " + d;
    }
    return std::string();
}

// Returns the first difference found, or an empty string for equal grids. Each later comparison
// runs only while the earlier ones have found nothing.
std::string GridDifference(vtkUnstructuredGrid* a, vtkUnstructuredGrid* b)
{
    if (a->GetNumberOfPoints() != b->GetNumberOfPoints())
        return "point count";
    if (a->GetNumberOfCells() != b->GetNumberOfCells())
        return "cell count";
    std::string d;
    // The else branch is reached when at least one side has no points; the pointers are then
    // unequal only if the other side has some.
    if (a->GetPoints() && b->GetPoints())
        d = ArrayDifference(a->GetPoints()->GetData(), b->GetPoints()->GetData());
    else if (a->GetPoints() != b->GetPoints())
        d = "points present in one file only";
    if (!d.empty())
        return "points: " + d;
    if (a->GetCells() && b->GetCells()) {
        // Offsets mark where each cell's point ids begin in the connectivity array, so both are
        // needed to compare cells. Their integer width counts too, since ArrayDifference checks
        // the data type.
        d = ArrayDifference(a->GetCells()->GetOffsetsArray(), b->GetCells()->GetOffsetsArray());
        if (d.empty())
            d = ArrayDifference(a->GetCells()->GetConnectivityArray(), b->GetCells()->GetConnectivityArray());
        if (d.empty())
            d = ArrayDifference(a->GetCellTypesArray(), b->GetCellTypesArray());
        if (!d.empty())
            return "cells: " + d;
    }
    // Which array is marked as the active vectors is an attribute of the point data, not part of
    // any array, so FieldDifference would not notice a change in it.
    const char* vectorsA = a->GetPointData()->GetVectors() ? a->GetPointData()->GetVectors()->GetName() : "";
    const char* vectorsB = b->GetPointData()->GetVectors() ? b->GetPointData()->GetVectors()->GetName() : "";
    // An array may have no name, and a std::string must not be built from null. An unnamed active
    // array therefore compares like none at all.
    if (std::string(vectorsA ? vectorsA : "") != std::string(vectorsB ? vectorsB : ""))
        return "point vectors";
    d = FieldDifference(a->GetPointData(), b->GetPointData(), "point data");
    if (d.empty())
        d = FieldDifference(a->GetCellData(), b->GetCellData(), "cell data");
    if (d.empty())
        d = FieldDifference(a->GetFieldData(), b->GetFieldData(), "field data");
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: vtu_equal A.vtu B.vtu\n";
        return 2;
    }
    vtkSmartPointer<vtkUnstructuredGrid> a = Read(argv[1]), b = Read(argv[2]);
    // Index 0 stands for a and 1 for b, so argv[1 + i] names the file that failed; if both failed,
    // only the first is reported.
    for (int i : {0, 1})
        if (!(i ? b : a)) {
            std::cerr << "vtu_equal: cannot read " << argv[1 + i] << "\n";
            return 2;
        }
    const std::string d = GridDifference(a, b);
    // A difference is a result and goes to standard output, while usage and read errors go to
    // standard error.
    if (!d.empty()) {
        std::cout << argv[1] << " and " << argv[2] << " differ: " << d << "\n";
        return 1;
    }
    return 0;
}
