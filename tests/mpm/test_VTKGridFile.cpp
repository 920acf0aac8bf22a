/*
 * Writes small grids with CVTKGridFile and checks them by reading the files back through VTK's own
 * XML reader, so the expected values come from the test's inputs and not from the writer. In a
 * round trip the points are added first, their indices build the cells, named arrays and a time
 * are attached, and Write puts out the file that ReadBack turns into a grid. Comparisons of array
 * values are exact, while coordinates are compared at single precision. The later tests cover the
 * choice between raw and compressed output and what is reported, left on disk and held in memory
 * when a write fails.
 */
#include "mpm/VTKGridFile.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkFieldData.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridReader.h>

#include <cmath>
#include <malloc.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Gives each test a scratch folder of its own. The test name and the process id are both in the
// folder name, so tests run at the same time in separate processes do not delete each other's
// files.
class VTKGridFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Folder = fs::temp_directory_path() /
                 ("orvantide_vtu_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        // A process id can come round again, so a folder left by an earlier run is removed before
        // the new one is made; tests may then rely on an empty folder.
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override
    {
        // The overload taking an error code does not throw when the file system refuses, so a
        // failed clean-up does not turn a passed test into a failed one.
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
    std::string PathOf(const std::string& name) const { return (Folder / name).string(); }

    // Reads a file back with VTK's own reader; null when it cannot.
    static vtkSmartPointer<vtkUnstructuredGrid> ReadBack(const std::string& path)
    {
        vtkSmartPointer<vtkXMLUnstructuredGridReader> reader =
            vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
        reader->SetFileName(path.c_str());
        reader->Update();
        // Update() gives no result of its own, so a bad file shows up only in the reader's error
        // code. Callers assert on the null before they touch the grid.
        if (reader->GetErrorCode() != 0)
            return nullptr;
        // The smart pointer takes a reference of its own on the output, which keeps the grid alive
        // after the reader is released at the end of this function.
        return vtkSmartPointer<vtkUnstructuredGrid>(reader->GetOutput());
    }

    // Flattens an array tuple by tuple, components innermost, which is the interleaved x y z order
    // the tests use for velocities. A null array gives an empty vector, so a missing array fails
    // the comparison with the expected values instead of crashing.
    static std::vector<double> Values(vtkDataArray* array)
    {
        std::vector<double> values;
        if (array == nullptr)
            return values;
        for (vtkIdType t = 0; t < array->GetNumberOfTuples(); ++t)
            for (int c = 0; c < array->GetNumberOfComponents(); ++c)
                values.push_back(array->GetComponent(t, c));
        return values;
    }

    fs::path Folder;
};

} // namespace

TEST_F(VTKGridFile, ParticlesAsVerticesWithVelocityAndScalars)
{
    CVTKGridFile file(3, 3);
    const double xyz[3][3] = {{0.0, 0.0, 0.0}, {1.5, -2.0, 0.25}, {3.0, 4.0, 5.0}};
    // AddPoint returns the index of the new point and AddVertex makes a one-node cell of it. Cell
    // c therefore refers to point c, which the loop over the cells below relies on.
    for (const auto& p : xyz)
        file.AddVertex(file.AddPoint(p[0], p[1], p[2]));
    EXPECT_EQ(file.PointCount(), 3);
    EXPECT_EQ(file.CellCount(), 3);
    const double velocity[9] = {1, 2, 3, -4, -5, -6, 0.5, 0, 1e-3};
    const double seqv[3] = {1e8, 2.5e8, -1};
    const double mate[3] = {1, 1, 2};
    const double zero[3] = {0, 0, 0};
    // The count is in tuples, not numbers: 3 here stands for nine doubles. Unlike the scalar
    // arrays, this one must come back as the active vectors of the point data.
    file.SetPointVectors("velocity", velocity, 3);
    file.AddPointScalars("seqv", seqv, 3);
    // The same name is given to a point array and a cell array on purpose; the two sets are
    // separate and must not overwrite each other.
    file.AddCellScalars("seqv", zero, 3);
    file.AddPointScalars("mate", mate, 3);
    file.AddCellScalars("mate", zero, 3);
    const std::string path = PathOf("job_0.vtu");
    ASSERT_TRUE(file.Write(path)) << file.ErrorText();

    auto grid = ReadBack(path);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetNumberOfPoints(), 3);
    ASSERT_EQ(grid->GetNumberOfCells(), 3);
    for (vtkIdType c = 0; c < 3; ++c) {
        // VTK's code for a vertex cell is 1.
        EXPECT_EQ(grid->GetCellType(c), 1);
        vtkNew<vtkIdList> ids;
        grid->GetCellPoints(c, ids);
        ASSERT_EQ(ids->GetNumberOfIds(), 1);
        EXPECT_EQ(ids->GetId(0), c);
        double p[3];
        grid->GetPoint(c, p);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(p[k], xyz[c][k]);
    }
    vtkPointData* pd = grid->GetPointData();
    ASSERT_NE(pd->GetVectors(), nullptr);
    EXPECT_STREQ(pd->GetVectors()->GetName(), "velocity");
    EXPECT_EQ(pd->GetVectors()->GetNumberOfComponents(), 3);
    EXPECT_EQ(Values(pd->GetVectors()), std::vector<double>(velocity, velocity + 9));
    // The order of the arrays is checked as well as their names: the vectors first, then the
    // scalars as they were added.
    ASSERT_EQ(pd->GetNumberOfArrays(), 3);
    EXPECT_STREQ(pd->GetArrayName(0), "velocity");
    EXPECT_STREQ(pd->GetArrayName(1), "seqv");
    EXPECT_STREQ(pd->GetArrayName(2), "mate");
    EXPECT_EQ(Values(pd->GetArray("seqv")), std::vector<double>(seqv, seqv + 3));
    EXPECT_EQ(Values(pd->GetArray("mate")), std::vector<double>(mate, mate + 3));
    vtkCellData* cd = grid->GetCellData();
    ASSERT_EQ(cd->GetNumberOfArrays(), 2);
    EXPECT_STREQ(cd->GetArrayName(0), "seqv");
    EXPECT_STREQ(cd->GetArrayName(1), "mate");
    EXPECT_EQ(Values(cd->GetArray("seqv")), std::vector<double>(3, 0.0));
    EXPECT_EQ(cd->GetVectors(), nullptr);
}

TEST_F(VTKGridFile, GridCellsAsHexahedraWithPointValues)
{
    // Two cells of a 2 x 1 x 1 grid, nodes numbered x fastest.
    CVTKGridFile file(12, 2, 8);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
                file.AddPoint(0.5 * i, 0.5 * j, 0.5 * k);
    for (vtkIdType i = 0; i < 2; ++i) {
        // VTK lists a hexahedron's corners round the lower face and then round the upper one. With
        // three nodes along x and two along y, a step in y adds 3 and a step in z adds 6, so for i
        // = 1 the corners are 1, 2, 5, 4, 7, 8, 11, 10.
        const vtkIdType hex[8] = {i, i + 1, i + 4, i + 3, i + 6, i + 7, i + 10, i + 9};
        file.AddHexahedron(hex);
    }
    std::vector<double> mass(12), vx(12, 0.0);
    for (int n = 0; n < 12; ++n)
        mass[n] = 0.125 * n;
    file.AddPointScalars("Mass", mass.data(), mass.size());
    file.AddPointScalars("velocity_0", vx.data(), vx.size());
    const std::string path = PathOf("job_cell_10.vtu");
    ASSERT_TRUE(file.Write(path)) << file.ErrorText();

    auto grid = ReadBack(path);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetNumberOfPoints(), 12);
    ASSERT_EQ(grid->GetNumberOfCells(), 2);
    EXPECT_EQ(grid->GetCellType(0), 12);
    EXPECT_EQ(grid->GetCellType(1), 12);
    vtkNew<vtkIdList> ids;
    grid->GetCellPoints(1, ids);
    ASSERT_EQ(ids->GetNumberOfIds(), 8);
    const vtkIdType expected[8] = {1, 2, 5, 4, 7, 8, 11, 10};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(ids->GetId(c), expected[c]) << c;
    // The second cell starts at node 1, whose x is 0.5 * 1. This ties the connectivity to the
    // coordinates, which the list of node numbers alone does not.
    EXPECT_NEAR(grid->GetCell(1)->GetBounds()[0], 0.5, 1e-7);
    // An array named like a velocity component but added as a scalar must not become the active
    // vectors.
    EXPECT_EQ(grid->GetPointData()->GetVectors(), nullptr);
    EXPECT_EQ(Values(grid->GetPointData()->GetArray("Mass")), mass);
    EXPECT_EQ(Values(grid->GetPointData()->GetArray("velocity_0")), vx);
    EXPECT_EQ(grid->GetCellData()->GetNumberOfArrays(), 0);
}

TEST_F(VTKGridFile, MixedCellTypesAndNoArrays)
{
    // Nodes of a structure with a bar, a triangle, a quadrilateral and a
    // hexahedron, then one particle; no variable selected.
    CVTKGridFile file(9, 5, 8);
    // The bits of n are the corner's coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so n = 6
    // gives (0, 1, 1).
    for (int n = 0; n < 8; ++n)
        file.AddPoint(n & 1, (n >> 1) & 1, (n >> 2) & 1);
    const vtkIdType bar[2] = {0, 1};
    const vtkIdType tri[3] = {0, 1, 2};
    // Corners go round the face, so 3 comes before 2. In the order 0, 1, 2, 3 the edge from (1, 0)
    // to (0, 1) would cross the quadrilateral.
    const vtkIdType quad[4] = {0, 1, 3, 2};
    const vtkIdType hex[8] = {0, 1, 3, 2, 4, 5, 7, 6};
    file.AddCell(CVTKGridFile::Line, bar, 2);
    file.AddCell(CVTKGridFile::Triangle, tri, 3);
    file.AddCell(CVTKGridFile::Quad, quad, 4);
    file.AddHexahedron(hex);
    file.AddVertex(file.AddPoint(9, 9, 9));
    const std::string path = PathOf("mixed.vtu");
    ASSERT_TRUE(file.Write(path)) << file.ErrorText();

    auto grid = ReadBack(path);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetNumberOfPoints(), 9);
    ASSERT_EQ(grid->GetNumberOfCells(), 5);
    // VTK's codes for line, triangle, quadrilateral, hexahedron and vertex, in the order the cells
    // were added. The sizes below show that the offsets split the connectivity correctly between
    // cells of different length.
    const int types[5] = {3, 5, 9, 12, 1};
    const int sizes[5] = {2, 3, 4, 8, 1};
    for (vtkIdType c = 0; c < 5; ++c) {
        EXPECT_EQ(grid->GetCellType(c), types[c]) << c;
        EXPECT_EQ(grid->GetCell(c)->GetNumberOfPoints(), sizes[c]) << c;
    }
    EXPECT_EQ(grid->GetPointData()->GetNumberOfArrays(), 0);
    EXPECT_EQ(grid->GetCellData()->GetNumberOfArrays(), 0);

    // An empty file (a step without particles) still reads back.
    CVTKGridFile none(0, 0);
    ASSERT_TRUE(none.Write(PathOf("none.vtu"))) << none.ErrorText();
    auto empty = ReadBack(PathOf("none.vtu"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetNumberOfPoints(), 0);
    EXPECT_EQ(empty->GetNumberOfCells(), 0);
}

// Arrays of many compression blocks (noise that hardly compresses, smooth
// values that do, constants) and files written one after another read back
// exactly, with their time; the file names the zlib compressor VTK's readers
// know and is smaller than its values.
TEST_F(VTKGridFile, CompressedArraysOfManyBlocksReadBackExactly)
{
    const std::size_t n = 30000; // 240 kB per scalar array: eight blocks
    // The seed is fixed, so a failure can be repeated with the same values.
    std::mt19937_64 random(11);
    std::normal_distribution<double> noise(0.0, 1.0e9);
    std::vector<double> pres(n), ramp(n), constant(n, 7850.0), velocity(3 * n);
    for (std::size_t i = 0; i < n; ++i) {
        pres[i] = noise(random);
        ramp[i] = 1.0e-3 * std::sin(1.0e-3 * double(i));
        // One interleaved array mixes a smooth x component, rising from -100 by 1e-4 a particle,
        // with noisy y and z components.
        for (int a = 0; a < 3; ++a)
            velocity[3 * i + a] = a == 0 ? -100.0 + 1.0e-4 * double(i) : noise(random) * 1.0e-7;
    }
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // The added third has no finite binary form, so the exact comparison of the time below
        // fails if digits are lost on the way.
        const double time = 1.0e-6 * frame + 1.0 / 3.0e6;
        CVTKGridFile file(n, n);
        for (std::size_t i = 0; i < n; ++i)
            file.AddVertex(file.AddPoint(1.0e-3 * double(i % 31), ramp[i], 0.5));
        file.SetPointVectors("velocity", velocity.data(), n);
        file.AddPointScalars("pres", pres.data(), n);
        file.AddPointScalars("den", constant.data(), n);
        file.AddCellScalars("ramp", ramp.data(), n);
        file.SetTime(time);
        const std::string path = PathOf("job_" + std::to_string(frame) + ".vtu");
        ASSERT_TRUE(file.Write(path)) << file.ErrorText();

        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("compressor=\"vtkZLibDataCompressor\""), std::string::npos);
        // Smaller than its raw bytes (doubles, float points, 64-bit
        // connectivity and offsets, cell types), let alone their base64.
        EXPECT_LT(text.size(), n * (6 * 8 + 3 * 4 + 8 + 8 + 1));

        auto grid = ReadBack(path);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->GetNumberOfPoints(), static_cast<vtkIdType>(n));
        ASSERT_EQ(grid->GetNumberOfCells(), static_cast<vtkIdType>(n));
        vtkPointData* pd = grid->GetPointData();
        EXPECT_EQ(Values(pd->GetVectors()), velocity);
        EXPECT_EQ(Values(pd->GetArray("pres")), pres);
        EXPECT_EQ(Values(pd->GetArray("den")), constant);
        EXPECT_EQ(Values(grid->GetCellData()->GetArray("ramp")), ramp);
        // The time travels as a field data array with one value, not as point or cell data.
        vtkDataArray* t = grid->GetFieldData()->GetArray("TimeValue");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetComponent(0, 0), time);
        for (vtkIdType i : {vtkIdType(0), vtkIdType(12345), vtkIdType(n - 1)}) {
            double p[3];
            grid->GetPoint(i, p);
            // Coordinates are stored as floats, so the expected value goes through the same
            // rounding before the exact comparison.
            EXPECT_EQ(p[1], static_cast<double>(static_cast<float>(ramp[i])));
            EXPECT_EQ(grid->GetCellType(i), 1);
        }
    }
}

// A file of at most a mebibyte of values is written as raw bytes without
// compression, a larger one compressed; either reads back exactly with its
// time. The counted bytes are those the file's arrays hold.
TEST_F(VTKGridFile, SmallFilesAreRawAndLargerOnesCompressed)
{
    // Per particle: a float point (12 bytes), 64-bit connectivity and offset
    // (16), a type byte and one double; the offsets' leading 0 and the time.
    const auto bytesOf = [](std::size_t n) { return 37 * n + 8 + 8; };
    struct Case
    {
        std::size_t particles;
        bool compressed;
    };
    // The two larger counts lie close to either side of the limit of 1048576 bytes: 37 * 28000 +
    // 16 = 1036016 stays raw, and 37 * 28400 + 16 = 1050816 is compressed. A change in what is
    // counted per particle can move a case across it.
    const Case cases[] = {{1, false}, {28000, false}, {28400, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.particles);
        std::vector<double> pres(c.particles);
        for (std::size_t i = 0; i < c.particles; ++i)
            pres[i] = 1.0e9 * std::sin(0.37 * double(i)) + 1.0 / 3.0;
        CVTKGridFile file(c.particles, c.particles);
        for (std::size_t i = 0; i < c.particles; ++i)
            file.AddVertex(file.AddPoint(0.25 * double(i % 17), 0.5, -1.0e-3 * double(i)));
        file.AddPointScalars("pres", pres.data(), c.particles);
        const double time = 2.0e-6 / 3.0;
        file.SetTime(time);
        EXPECT_EQ(file.ValueBytes(), bytesOf(c.particles));
        // The limit itself still belongs to the raw files, as only a larger count is compressed.
        EXPECT_EQ(file.ValueBytes() > CVTKGridFile::kUncompressedBytes, c.compressed);
        const std::string path = PathOf("job_" + std::to_string(c.particles) + ".vtu");
        ASSERT_TRUE(file.Write(path)) << file.ErrorText();

        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Only the XML in front of the data is searched, since the bytes of the arrays could hold
        // anything. The 40 characters from the start of the tag take in its encoding attribute.
        const std::string head = text.substr(0, text.find("<AppendedData") + 40);
        EXPECT_EQ(head.find("compressor=\"vtkZLibDataCompressor\"") != std::string::npos, c.compressed);
        EXPECT_EQ(head.find("<AppendedData encoding=\"raw\">") != std::string::npos, !c.compressed);
        if (!c.compressed) {
            // Raw arrays take their full size, and the XML around them comes on top.
            EXPECT_GT(text.size(), bytesOf(c.particles));
        }

        auto grid = ReadBack(path);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->GetNumberOfPoints(), static_cast<vtkIdType>(c.particles));
        ASSERT_EQ(grid->GetNumberOfCells(), static_cast<vtkIdType>(c.particles));
        EXPECT_EQ(Values(grid->GetPointData()->GetArray("pres")), pres);
        vtkDataArray* t = grid->GetFieldData()->GetArray("TimeValue");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetComponent(0, 0), time);
        const vtkIdType last = static_cast<vtkIdType>(c.particles - 1);
        double p[3];
        grid->GetPoint(last, p);
        EXPECT_EQ(p[2], static_cast<double>(static_cast<float>(-1.0e-3 * double(last))));
        EXPECT_EQ(grid->GetCellType(last), 1);
    }
}

TEST_F(VTKGridFile, WriteFailuresAreReportedQuietly)
{
    CVTKGridFile file(1, 1);
    file.AddVertex(file.AddPoint(0, 0, 0));
    const double one = 1.0;
    file.AddPointScalars("seqv", &one, 1);

    ::testing::internal::CaptureStderr();
    const std::string missing = PathOf("no/such/folder/job_0.vtu");
    EXPECT_FALSE(file.Write(missing));
    // Failures are to be told through ErrorText alone, so nothing may reach stderr.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file.ErrorText(), "Error opening output file \"" + missing +
                                    "\"; Error code \"No such file or directory\"");
    // Write must not create the missing folders on its way to failing.
    EXPECT_FALSE(fs::exists(PathOf("no")));

    // A folder in the way of the file.
    fs::create_directories(PathOf("job_1.vtu"));
    EXPECT_FALSE(file.Write(PathOf("job_1.vtu")));
    EXPECT_FALSE(file.ErrorText().empty());

    // A device that takes no bytes: the write fails, and the device stays.
    ::testing::internal::CaptureStderr();
    if (fs::exists("/dev/full")) {
        // Opening /dev/full succeeds and writing to it fails with "No space left on device", so
        // this takes the path after a successful open, unlike the two cases above.
        EXPECT_FALSE(file.Write("/dev/full"));
        EXPECT_EQ(file.ErrorText(), "Error writing output file \"/dev/full\"; Error code \"No space left on device\"");
        // Clearing away a failed output must not delete a device, which could happen when the
        // tests run with the right to do so.
        EXPECT_TRUE(fs::exists("/dev/full"));
    }
    // This call also ends the capture, so it stands outside the condition: GoogleTest allows only
    // one capture of stderr at a time.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // An array that does not match the counts is refused before writing.
    const double two[2] = {1.0, 2.0};
    // The file has one cell and gets two values. The mismatch is reported by Write, which names
    // the array and both counts and leaves no file.
    file.AddCellScalars("seqv", two, 2);
    EXPECT_FALSE(file.Write(PathOf("job_2.vtu")));
    EXPECT_EQ(file.ErrorText(), "The cell array 'seqv' has 2 values for 1 cells");
    EXPECT_FALSE(fs::exists(PathOf("job_2.vtu")));
}

// A file too large to be put together in memory is written by the VTK
// writer itself: when the disk refuses it (at once, or after part of the
// file as on a full file system), the failure is reported and the writer
// holds no memory afterwards.
TEST_F(VTKGridFile, ALargeFileTheDiskRefusesHoldsNoMemory)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const std::size_t n = 60000;
    CVTKGridFile file(n, n);
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        file.AddVertex(file.AddPoint(x, 0.5 * x, 0.25 * x));
        values[i] = std::sin(x);
    }
    file.AddPointScalars("pres", values.data(), n);
    file.AddCellScalars("seqv", values.data(), n);
    // Makes sure the test takes the path for large files: 45 bytes a particle (12 for the point,
    // 17 for the cell, 16 for two doubles) give about 2.7 million bytes.
    ASSERT_GT(file.ValueBytes(), CVTKGridFile::kUncompressedBytes);

    // In a child process, with every file limited to `limit` bytes (0: the
    // file is /dev/full): 0, or 1 when a write succeeded, 2 when no error
    // text was given, 3 when memory was held.
    for (const long limit : {0L, 4096L, 200000L}) {
        SCOPED_TRACE(limit);
        const std::string path = limit == 0 ? std::string("/dev/full") : PathOf("limited.vtu");
        // The file size limit applies to a whole process, and a lowered hard limit cannot be
        // raised again without privileges. A child takes it to its end, and the parent goes on
        // unlimited.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (limit > 0) {
                // By default this signal ends a process that writes past its limit. When it is
                // ignored, the write call returns an error, which is what the writer has to deal
                // with.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                setrlimit(RLIMIT_FSIZE, &r);
            }
            // The first failure sets up what the writer keeps for good.
            int code = file.Write(path) ? 1 : 0;
            // Bytes of heap in use, taken after the first failure so that memory set up once does
            // not count as held.
            const std::size_t before = mallinfo2().uordblks;
            for (int i = 0; i < 20 && code == 0; ++i) {
                if (file.Write(path))
                    code = 1;
                else if (file.ErrorText().empty())
                    code = 2;
            }
            const std::size_t after = mallinfo2().uordblks;
            // Twenty failures share an allowance of 2048 bytes, so anything beyond about 102 bytes
            // kept per failed write gives code 3.
            if (code == 0 && after > before + 2048)
                code = 3;
            // Leaves at once, without running exit handlers or flushing buffers copied from the
            // parent, and keeps the child from going on with the remaining tests.
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child ended by a signal has no exit code, so a crash is caught here and not read as a
        // result.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a file was written, 2: no error text, 3: memory held";
        // Nothing half-written is left, under the file's name or beside it.
        if (limit > 0) {
            EXPECT_FALSE(fs::exists(path));
            for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
                EXPECT_NE(e.path().extension(), ".part") << e.path();
        }
    }
}
