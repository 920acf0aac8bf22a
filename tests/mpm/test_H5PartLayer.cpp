/*
 * Writes small particle files through the H5Part calls, closes them and reopens them with the
 * plain HDF5 API, so that what is on disk is judged without the layer's own reading code. A file
 * goes through a fixed order of calls: open, select a step, set the particle count, write
 * datasets, close; the tests also break that order and check the code each refusal returns. The
 * last error outlives later successful calls and is what closing returns, so a test that provokes
 * a refusal expects a failing close as well. The fixture gives each test its own folder, starts it
 * silent and checks at the end that no HDF5 object is still open.
 */
#include "mpm/H5PartLayer.h"

#include <gtest/gtest.h>

#include <hdf5.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh folder per test for the files it writes.
class H5PartLayer : public ::testing::Test
{
protected:
    // The folder name joins the test's name and the process id, so tests run in parallel processes
    // do not share files.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Folder = fs::temp_directory_path() /
                 ("orvantide_h5part_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        // Process ids are reused, so a folder left by an earlier run may carry the same name;
        // stale files would change what append mode and the missing-file checks see.
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        H5PartSetVerbosityLevel(0);
    }
    void TearDown() override
    {
        // Every file, group, dataset and attribute is closed again,
        // on the failure paths too.
        EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
        // Some tests raise the level, and an assertion that fails halfway skips their own reset.
        H5PartSetVerbosityLevel(0);
        // With an error code passed in, a failed removal is ignored instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
    std::string PathOf(const std::string& name) const { return (Folder / name).string(); }

    fs::path Folder;
};

// Reading back with the plain HDF5 C API.
struct Reader
{
    // A failed open leaves a negative id in File, which the destructor skips; tests check File >=
    // 0 where a clear failure matters.
    explicit Reader(const std::string& path) { File = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT); }
    // Closing here releases the file at the end of the reader's scope, before the fixture counts
    // open objects and before a test opens the same file for writing.
    ~Reader()
    {
        if (File >= 0)
            H5Fclose(File);
    }

    bool Exists(const std::string& path) const
    {
        // H5Lexists gives a positive value for a present link, 0 for an absent one and a negative
        // value on error, for example when a parent group is missing; the last two both read as
        // false.
        return H5Lexists(File, path.c_str(), H5P_DEFAULT) > 0;
    }

    // Names of the members of a group, in name order.
    std::vector<std::string> Members(const std::string& group) const
    {
        std::vector<std::string> names;
        H5G_info_t info;
        // A group that cannot be read gives the same empty list as a group without members.
        if (H5Gget_info_by_name(File, group.c_str(), &info, H5P_DEFAULT) < 0)
            return names;
        for (hsize_t i = 0; i < info.nlinks; ++i) {
            // Names longer than 255 characters would be cut to fit, the last byte being the
            // closing zero.
            char name[256] = {0};
            H5Lget_name_by_idx(File, group.c_str(), H5_INDEX_NAME, H5_ITER_INC, i, name, sizeof name,
                               H5P_DEFAULT);
            names.emplace_back(name);
        }
        return names;
    }

    // A one-dimensional float64 dataset; `isDouble` tells its stored type.
    std::vector<double> Dataset(const std::string& path, bool* isDouble = nullptr) const
    {
        // An empty result means either a missing dataset or one of length 0; a test that must tell
        // them apart also asks Exists or Members.
        std::vector<double> values;
        const hid_t set = H5Dopen2(File, path.c_str(), H5P_DEFAULT);
        if (set < 0)
            return values;
        const hid_t space = H5Dget_space(set);
        EXPECT_EQ(H5Sget_simple_extent_ndims(space), 1) << path;
        hsize_t n = 0;
        H5Sget_simple_extent_dims(space, &n, nullptr);
        const hid_t type = H5Dget_type(set);
        // HDF5 converts to the requested memory type while reading, so correct values alone would
        // not show that the data was stored as 8-byte floats.
        if (isDouble)
            *isDouble = H5Tget_class(type) == H5T_FLOAT && H5Tget_size(type) == 8;
        values.resize(n);
        // A dataset of length 0 has nothing to read, and data() of an empty vector may be null.
        if (n > 0)
            H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        H5Tclose(type);
        H5Sclose(space);
        H5Dclose(set);
        return values;
    }

    // An attribute of an object, read as `memType` into n values.
    template <typename T>
    std::vector<T> Attribute(const std::string& object, const std::string& name, hid_t memType,
                             hid_t* storedClass = nullptr) const
    {
        // T and memType must describe the same layout, because HDF5 fills the buffer in units of
        // memType. An attribute that does not exist gives an empty vector and leaves storedClass
        // untouched.
        std::vector<T> values;
        const hid_t attr = H5Aopen_by_name(File, object.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
        if (attr < 0)
            return values;
        const hid_t space = H5Aget_space(attr);
        const hssize_t n = H5Sget_simple_extent_npoints(space);
        const hid_t type = H5Aget_type(attr);
        // The caller receives the open type id itself, not just its class, and must close it with
        // H5Tclose; otherwise the fixture's count of open objects is not 0. Without storedClass
        // the id is closed here.
        if (storedClass)
            *storedClass = type;
        values.resize(static_cast<size_t>(n));
        H5Aread(attr, memType, values.data());
        if (!storedClass)
            H5Tclose(type);
        H5Sclose(space);
        H5Aclose(attr);
        return values;
    }

    hid_t File = -1;
};

// Writes one step the way the result writer does.
void WriteStep(H5PartFileRecord* f, int64_t step, double time, const std::vector<double>& x,
               const std::vector<std::pair<std::string, std::vector<double>>>& extra = {})
{
    // The step comes first because attributes and datasets go into the selected step's group, and
    // the particle count comes before the data because it sets how many values are taken from each
    // pointer. A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_EQ(H5PartSetStep(f, step), 0);
    ASSERT_EQ(H5PartWriteStepAttrib(f, "TimeValue", H5T_NATIVE_DOUBLE, &time, 1), 0);
    ASSERT_EQ(H5PartSetNumParticles(f, static_cast<int64_t>(x.size())), 0);
    std::vector<double> y(x.size()), z(x.size());
    // y and z are derived from x so that swapped axes show up: x = 2 gives y = 20 and z = -2.
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = 10.0 * x[i];
        z[i] = -x[i];
    }
    ASSERT_EQ(H5PartWriteDataFloat64(f, "Coords_0", x.data()), 0);
    ASSERT_EQ(H5PartWriteDataFloat64(f, "Coords_1", y.data()), 0);
    ASSERT_EQ(H5PartWriteDataFloat64(f, "Coords_2", z.data()), 0);
    for (const auto& e : extra)
        ASSERT_EQ(H5PartWriteDataFloat64(f, e.first.c_str(), e.second.data()), 0);
}

} // namespace

// The full round trip: two steps of different size, read back by name, stored type and value.
TEST_F(H5PartLayer, StepsHoldTimeCoordinatesAndVariables)
{
    const std::string path = PathOf("job.h5part");
    H5PartFileRecord* f = H5PartOpenFile(path.c_str(), H5PART_WRITE);
    ASSERT_NE(f, nullptr);
    // A new file counts as empty and has no step group selected, shown by -1, until the first step
    // is set.
    EXPECT_TRUE(f->empty);
    EXPECT_EQ(f->timegroup, -1);
    // The datasets take their length from this step's count of 3; the next step sets 2, so a count
    // carried over from here would show in the lengths read back.
    WriteStep(f, 0, 0.0, {1.0, 2.0, 3.0}, {{"seqv", {5.0, 6.0, 7.0}}, {"velocity_0", {0.5, 0.25, 0.125}}});
    EXPECT_FALSE(f->empty);
    // Fewer particles in the next step.
    WriteStep(f, 1, 2.5e-5, {4.0, 8.0}, {{"seqv", {-1.0, 1e300}}, {"velocity_0", {0.0, 3.0}}});
    EXPECT_EQ(H5PartCloseFile(f), 0);

    Reader r(path);
    ASSERT_GE(r.File, 0);
    EXPECT_EQ(r.Members("/"), (std::vector<std::string>{"Step#0", "Step#1"}));
    EXPECT_EQ(r.Members("/Step#0"), (std::vector<std::string>{"Coords_0", "Coords_1", "Coords_2", "seqv", "velocity_0"}));
    EXPECT_EQ(r.Attribute<double>("/Step#0", "TimeValue", H5T_NATIVE_DOUBLE), std::vector<double>{0.0});
    EXPECT_EQ(r.Attribute<double>("/Step#1", "TimeValue", H5T_NATIVE_DOUBLE), std::vector<double>{2.5e-5});

    bool isDouble = false;
    EXPECT_EQ(r.Dataset("/Step#0/Coords_0", &isDouble), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_TRUE(isDouble);
    EXPECT_EQ(r.Dataset("/Step#0/Coords_1"), (std::vector<double>{10.0, 20.0, 30.0}));
    EXPECT_EQ(r.Dataset("/Step#0/Coords_2"), (std::vector<double>{-1.0, -2.0, -3.0}));
    EXPECT_EQ(r.Dataset("/Step#0/seqv"), (std::vector<double>{5.0, 6.0, 7.0}));
    EXPECT_EQ(r.Dataset("/Step#1/Coords_0"), (std::vector<double>{4.0, 8.0}));
    // 1e300 is far beyond the range of a 4-byte float, so it survives only if the value stays in
    // double precision on the whole way to the file.
    EXPECT_EQ(r.Dataset("/Step#1/seqv"), (std::vector<double>{-1.0, 1e300}));
    EXPECT_EQ(r.Dataset("/Step#1/velocity_0"), (std::vector<double>{0.0, 3.0}));
}

// An empty step must still be readable as a step: its group, its time and datasets of length 0
// exist, whether it is the first step or follows a filled one.
TEST_F(H5PartLayer, StepWithoutParticlesHasItsGroupTimeAndEmptyDatasets)
{
    const std::string path = PathOf("empty.h5part");
    H5PartFileRecord* f = H5PartOpenFile(path.c_str(), H5PART_WRITE);
    ASSERT_NE(f, nullptr);
    // First step of a fresh file with no particles, then a non-empty and
    // again an empty one.
    WriteStep(f, 0, 1.0, {});
    WriteStep(f, 1, 2.0, {7.0});
    ASSERT_EQ(H5PartSetStep(f, 2), 0);
    ASSERT_EQ(H5PartSetNumParticles(f, 0), 0);
    // With a particle count of 0 a null data pointer is accepted, as there is nothing to take from
    // it.
    EXPECT_EQ(H5PartWriteDataFloat64(f, "Coords_0", nullptr), 0);
    EXPECT_EQ(H5PartCloseFile(f), 0);

    Reader r(path);
    EXPECT_EQ(r.Attribute<double>("/Step#0", "TimeValue", H5T_NATIVE_DOUBLE), std::vector<double>{1.0});
    EXPECT_EQ(r.Members("/Step#0"), (std::vector<std::string>{"Coords_0", "Coords_1", "Coords_2"}));
    EXPECT_TRUE(r.Dataset("/Step#0/Coords_2").empty());
    // The single particle has x = 7, and WriteStep stores ten times that as Coords_1.
    EXPECT_EQ(r.Dataset("/Step#1/Coords_1"), std::vector<double>{70.0});
    // The existence check is needed because Dataset returns an empty vector for a missing dataset
    // too.
    ASSERT_TRUE(r.Exists("/Step#2/Coords_0"));
    EXPECT_TRUE(r.Dataset("/Step#2/Coords_0").empty());
}

// File attributes need no step: they are written straight after opening and hang on the root
// group.
TEST_F(H5PartLayer, FileAttributesOnTheRootGroup)
{
    const std::string path = PathOf("attr.h5part");
    H5PartFileRecord* f = H5PartOpenFile(path.c_str(), H5PART_WRITE);
    ASSERT_NE(f, nullptr);
    const int64_t nodes = 27;
    const int64_t fix[6] = {1, 2, 0, 0, 3, 1};
    const double lower[3] = {-1.0, 0.0, 0.5};
    EXPECT_EQ(H5PartWriteFileAttribString(f, "FileName", "block impact"), 0);
    EXPECT_EQ(H5PartWriteFileAttribString(f, "Empty", ""), 0);
    EXPECT_EQ(H5PartWriteFileAttrib(f, "nb_gridnode", H5T_NATIVE_INT64, &nodes, 1), 0);
    EXPECT_EQ(H5PartWriteFileAttrib(f, "FixS", H5T_NATIVE_INT64, fix, 6), 0);
    EXPECT_EQ(H5PartWriteFileAttrib(f, "SpanL", H5T_NATIVE_DOUBLE, lower, 3), 0);
    // The same name twice is an HDF5 failure, reported.
    EXPECT_EQ(H5PartWriteFileAttrib(f, "SpanL", H5T_NATIVE_DOUBLE, lower, 3), H5PART_ERR_HDF5);
    // The refused second SpanL is still the last error, so closing reports it although the file
    // itself is complete.
    EXPECT_EQ(H5PartCloseFile(f), H5PART_ERR_HDF5);

    Reader r(path);
    // Attributes are not links, so the root group still lists no members.
    EXPECT_EQ(r.Members("/"), std::vector<std::string>{});
    hid_t type = -1;
    const auto text = r.Attribute<signed char>("/", "FileName", H5T_NATIVE_SCHAR, &type);
    // The text is stored as an array of signed 8-bit integers, not as an HDF5 string type; a
    // reader has to ask for it that way.
    EXPECT_EQ(H5Tget_class(type), H5T_INTEGER);
    EXPECT_EQ(H5Tget_size(type), 1u);
    EXPECT_EQ(H5Tget_sign(type), H5T_SGN_2);
    H5Tclose(type);
    // "block impact" has 12 characters, and the zero makes 13. The conversion to std::string on
    // the next line relies on that zero to find the end.
    ASSERT_EQ(text.size(), 13u); // closing zero included
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data())), "block impact");
    EXPECT_EQ(r.Attribute<signed char>("/", "Empty", H5T_NATIVE_SCHAR), std::vector<signed char>{0});
    EXPECT_EQ(r.Attribute<int64_t>("/", "nb_gridnode", H5T_NATIVE_INT64), std::vector<int64_t>{27});
    EXPECT_EQ(r.Attribute<int64_t>("/", "FixS", H5T_NATIVE_INT64), (std::vector<int64_t>{1, 2, 0, 0, 3, 1}));
    // The refused duplicate has left the first values in place.
    EXPECT_EQ(r.Attribute<double>("/", "SpanL", H5T_NATIVE_DOUBLE), (std::vector<double>{-1.0, 0.0, 0.5}));
}

// In write mode a step can be created once. The refusal also drops the current selection, so a
// caller that ignores the error cannot add data to the older step.
TEST_F(H5PartLayer, ExistingStepIsRefusedAndLeavesNoStepSelected)
{
    const std::string path = PathOf("again.h5part");
    H5PartFileRecord* f = H5PartOpenFile(path.c_str(), H5PART_WRITE);
    ASSERT_NE(f, nullptr);
    WriteStep(f, 0, 0.0, {1.0});
    EXPECT_EQ(H5PartSetStep(f, 0), H5PART_ERR_INVAL);
    EXPECT_EQ(H5PartGetErrorCode(), H5PART_ERR_INVAL);
    EXPECT_EQ(f->timegroup, -1);
    // Nothing can land in the earlier step.
    const double one = 1.0;
    EXPECT_EQ(H5PartWriteDataFloat64(f, "late", &one), H5PART_ERR_INVAL);
    EXPECT_EQ(H5PartWriteStepAttrib(f, "late", H5T_NATIVE_DOUBLE, &one, 1), H5PART_ERR_INVAL);
    // The last error stays until the file is opened again.
    EXPECT_EQ(H5PartCloseFile(f), H5PART_ERR_INVAL);

    Reader r(path);
    EXPECT_EQ(r.Members("/Step#0"), (std::vector<std::string>{"Coords_0", "Coords_1", "Coords_2"}));
}

// Append mode takes the number of existing step groups as the next step: steps 0 to 4 give a
// timestep of 5.
TEST_F(H5PartLayer, AppendContinuesAfterTheLastStep)
{
    const std::string path = PathOf("append.h5part");
    {
        H5PartFileRecord* f = H5PartOpenFile(path.c_str(), H5PART_WRITE);
        ASSERT_NE(f, nullptr);
        for (int step = 0; step < 5; ++step)
            WriteStep(f, step, 0.1 * step, {double(step)});
        ASSERT_EQ(H5PartCloseFile(f), 0);
    }
    H5PartFileRecord* f = H5PartOpenFile(path.c_str(), H5PART_APPEND);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mode, H5PART_APPEND);
    EXPECT_EQ(f->timestep, 5);
    EXPECT_FALSE(f->empty);
    EXPECT_EQ(H5PartSetStep(f, 4), H5PART_ERR_INVAL);
    WriteStep(f, f->timestep, 0.5, {5.0});
    // WriteStep succeeded after the refused step 4, yet the close still returns that refusal: a
    // later success does not clear the error.
    EXPECT_EQ(H5PartCloseFile(f), H5PART_ERR_INVAL);

    Reader r(path);
    EXPECT_EQ(r.Members("/"), (std::vector<std::string>{"Step#0", "Step#1", "Step#2", "Step#3", "Step#4", "Step#5"}));
    EXPECT_EQ(r.Dataset("/Step#2/Coords_0"), std::vector<double>{2.0});
    EXPECT_EQ(r.Dataset("/Step#5/Coords_0"), std::vector<double>{5.0});
    EXPECT_EQ(r.Attribute<double>("/Step#5", "TimeValue", H5T_NATIVE_DOUBLE), std::vector<double>{0.5});

    // Append to a missing file creates it from step 0.
    const std::string fresh = PathOf("fresh.h5part");
    H5PartFileRecord* g = H5PartOpenFile(fresh.c_str(), H5PART_APPEND);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->timestep, 0);
    EXPECT_TRUE(g->empty);
    WriteStep(g, 0, 0.0, {1.0});
    EXPECT_EQ(H5PartCloseFile(g), 0);
    // The temporary reader lives to the end of this statement, so the file is closed again right
    // after its members are listed.
    EXPECT_EQ(Reader(fresh).Members("/"), std::vector<std::string>{"Step#0"});
}

// Step groups must be told from other root members by both type and name, or appending would
// continue at the wrong number.
TEST_F(H5PartLayer, CountStepsFiltersByTypeAndPrefix)
{
    const std::string path = PathOf("count.h5part");
    H5PartFileRecord* f = H5PartOpenFile(path.c_str(), H5PART_WRITE);
    ASSERT_NE(f, nullptr);
    WriteStep(f, 0, 0.0, {1.0});
    WriteStep(f, 1, 0.0, {1.0});
    ASSERT_EQ(H5PartCloseFile(f), 0);
    {
        // Other members of the root group: a dataset with the prefix and a
        // group without it.
        const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        const hsize_t n = 1;
        const hid_t space = H5Screate_simple(1, &n, nullptr);
        const hid_t set = H5Dcreate2(file, "StepTable", H5T_NATIVE_DOUBLE, space, H5P_DEFAULT,
                                     H5P_DEFAULT, H5P_DEFAULT);
        const hid_t group = H5Gcreate2(file, "Mesh", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        H5Gclose(group);
        H5Dclose(set);
        H5Sclose(space);
        H5Fclose(file);
    }
    {
        // The scope closes this read-only handle before the append below; HDF5 refuses to open a
        // file for writing while the same process holds it open read-only.
        Reader r(path);
        // The root now holds Step#0, Step#1, StepTable and Mesh. Groups with the prefix are 2;
        // type -1 switches the type filter off and adds StepTable, giving 3; dropping the prefix
        // as well adds Mesh, giving 4.
        EXPECT_EQ(H5PartCountSteps(r.File, "/", H5G_GROUP, "Step"), 2);
        EXPECT_EQ(H5PartCountSteps(r.File, "/", -1, "Step"), 3);
        EXPECT_EQ(H5PartCountSteps(r.File, "/", -1, ""), 4);
        EXPECT_EQ(H5PartCountSteps(r.File, "/", H5G_DATASET, "Step"), 1);
        EXPECT_EQ(H5PartCountSteps(r.File, "/Step#0", -1, "Coords_"), 3);
        // A group that cannot be read gives a negative number, distinct from a count of 0.
        EXPECT_LT(H5PartCountSteps(r.File, "/NoSuchGroup", -1, "Step"), 0);
    }

    // Appending counts only the step groups.
    H5PartFileRecord* g = H5PartOpenFile(path.c_str(), H5PART_APPEND);
    ASSERT_NE(g, nullptr);
    // StepTable and Mesh do not count; including either would make this 3 and leave a gap in the
    // step numbers.
    EXPECT_EQ(g->timestep, 2);
    EXPECT_EQ(H5PartCloseFile(g), 0);
}

// Pins the error code of each kind of misuse: a bad handle, a request in the wrong state, or a
// failure inside HDF5.
TEST_F(H5PartLayer, BadHandlesAndRefusedRequests)
{
    const double v = 1.0;
    H5PartFileRecord closedRecord; // file id -1
    // A null record and a record without an open file must give the same answer from each call.
    for (H5PartFileRecord* f : {static_cast<H5PartFileRecord*>(nullptr), &closedRecord}) {
        EXPECT_EQ(H5PartSetStep(f, 0), H5PART_ERR_BADFD);
        EXPECT_EQ(H5PartSetNumParticles(f, 1), H5PART_ERR_BADFD);
        EXPECT_EQ(H5PartWriteDataFloat64(f, "x", &v), H5PART_ERR_BADFD);
        EXPECT_EQ(H5PartWriteFileAttribString(f, "a", "b"), H5PART_ERR_BADFD);
        EXPECT_EQ(H5PartWriteFileAttrib(f, "a", H5T_NATIVE_DOUBLE, &v, 1), H5PART_ERR_BADFD);
        EXPECT_EQ(H5PartWriteStepAttrib(f, "a", H5T_NATIVE_DOUBLE, &v, 1), H5PART_ERR_BADFD);
        EXPECT_EQ(H5PartGetErrorCode(), H5PART_ERR_BADFD);
    }
    EXPECT_EQ(H5PartCloseFile(nullptr), H5PART_ERR_BADFD);

    // Open failures: a missing file to read, an unknown mode, a file that is
    // not HDF5 (left as it was), a folder that does not exist.
    EXPECT_EQ(H5PartOpenFile(PathOf("missing.h5part").c_str(), H5PART_READ), nullptr);
    EXPECT_EQ(H5PartGetErrorCode(), H5PART_ERR_HDF5);
    EXPECT_EQ(H5PartOpenFile(PathOf("mode.h5part").c_str(), 7), nullptr);
    EXPECT_EQ(H5PartGetErrorCode(), H5PART_ERR_INVAL);
    // The mode is checked before the disk is touched, so an unknown mode leaves no file behind.
    EXPECT_FALSE(fs::exists(PathOf("mode.h5part")));
    const std::string text = PathOf("notes.txt");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next open.
    std::ofstream(text) << "not an HDF5 file\n";
    // Append creates a missing file but must not replace an existing one it cannot read; the text
    // is 16 characters and a newline, hence the 17 bytes checked below.
    EXPECT_EQ(H5PartOpenFile(text.c_str(), H5PART_APPEND), nullptr);
    EXPECT_EQ(H5PartGetErrorCode(), H5PART_ERR_HDF5);
    EXPECT_EQ(fs::file_size(text), 17u);
    EXPECT_EQ(H5PartOpenFile(PathOf("no/such/folder.h5part").c_str(), H5PART_WRITE), nullptr);
    EXPECT_EQ(H5PartGetErrorCode(), H5PART_ERR_HDF5);

    // Writing without a step, a dataset twice, a negative count.
    const std::string path = PathOf("refused.h5part");
    H5PartFileRecord* f = H5PartOpenFile(path.c_str(), H5PART_WRITE);
    ASSERT_NE(f, nullptr);
    // A successful open clears the error left by the failed opens above.
    EXPECT_EQ(H5PartGetErrorCode(), 0);
    EXPECT_EQ(H5PartWriteDataFloat64(f, "x", &v), H5PART_ERR_INVAL);
    EXPECT_EQ(H5PartWriteStepAttrib(f, "t", H5T_NATIVE_DOUBLE, &v, 1), H5PART_ERR_INVAL);
    ASSERT_EQ(H5PartSetStep(f, 0), 0);
    EXPECT_EQ(H5PartWriteDataFloat64(f, "x", &v), H5PART_ERR_HDF5); // no particle count yet
    EXPECT_EQ(H5PartSetNumParticles(f, -3), H5PART_ERR_INVAL);
    ASSERT_EQ(H5PartSetNumParticles(f, 1), 0);
    // The same name works now, so the attempt made without a particle count left no half-made
    // dataset behind.
    EXPECT_EQ(H5PartWriteDataFloat64(f, "x", &v), 0);
    EXPECT_EQ(H5PartWriteDataFloat64(f, "x", &v), H5PART_ERR_HDF5);
    EXPECT_EQ(H5PartCloseFile(f), H5PART_ERR_HDF5);

    // A file opened for reading refuses every write.
    H5PartFileRecord* r = H5PartOpenFile(path.c_str(), H5PART_READ);
    ASSERT_NE(r, nullptr);
    // In read mode an existing step is what is wanted: the call opens its group instead of
    // refusing it, and a step that is missing, such as 9 below, is the failure.
    EXPECT_EQ(H5PartSetStep(r, 0), 0);
    EXPECT_EQ(r->timestep, 0);
    EXPECT_GT(r->timegroup, 0);
    EXPECT_EQ(H5PartWriteDataFloat64(r, "y", &v), H5PART_ERR_INVAL);
    EXPECT_EQ(H5PartWriteStepAttrib(r, "t", H5T_NATIVE_DOUBLE, &v, 1), H5PART_ERR_INVAL);
    EXPECT_EQ(H5PartWriteFileAttribString(r, "FileName", ""), H5PART_ERR_INVAL);
    EXPECT_EQ(H5PartSetStep(r, 9), H5PART_ERR_HDF5);
    EXPECT_EQ(H5PartCloseFile(r), H5PART_ERR_HDF5);
}

// A new file the disk cannot take (every write fails, as on a full disk) is
// refused in both creating modes, and the failed attempts hold no memory:
// HDF5 loses a buffer of about 1 kB for each file whose first write fails,
// so twenty attempts measure the difference.
TEST_F(H5PartLayer, ANewFileTheDiskCannotTakeIsRefusedAndHoldsNoMemory)
{
    const std::string full = PathOf("full.h5part");
    // Linux's /dev/full can be opened, but each write to it fails with "no space left". The link
    // puts it under a path in the test folder, and the teardown removes the link, not the device.
    fs::create_symlink("/dev/full", full);
    EXPECT_EQ(H5PartOpenFile(full.c_str(), H5PART_WRITE), nullptr);
    EXPECT_EQ(H5PartGetErrorCode(), H5PART_ERR_HDF5);

    // A file-size limit of 0 in a child process: every write fails.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A write beyond the limit raises SIGXFSZ, which ends the process by default; once
        // ignored, the write returns an error that HDF5 can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        for (const int mode : {H5PART_WRITE, H5PART_APPEND}) {
            // Fresh names for each mode keep append on its creating path, since that mode opens a
            // file that already exists.
            const std::string prefix = PathOf("limited" + std::to_string(mode) + "_");
            // The first failure sets HDF5's own state up.
            H5PartOpenFile((prefix + "first").c_str(), mode);
            // uordblks is the number of bytes malloc has handed out and not got back, so the
            // difference across the loop is the memory still held.
            const std::size_t before = mallinfo2().uordblks;
            for (int i = 0; i < 20 && code == 0; ++i) {
                if (H5PartOpenFile((prefix + std::to_string(i)).c_str(), mode) != nullptr)
                    code = 1;
                else if (H5PartGetErrorCode() != H5PART_ERR_HDF5)
                    code = 2;
            }
            const std::size_t after = mallinfo2().uordblks;
            // Twenty lost buffers of about 1 kB would be some 20 kB, well above the 2048 bytes
            // allowed for noise. Adding to before, instead of subtracting, avoids an unsigned wrap
            // when memory use went down.
            if (code == 0 && after > before + 2048)
                code = 3;
        }
        // _exit skips the rest of the test, including the teardown that would delete the parent's
        // folder, and the exit handlers. The exit code is how the result reaches the parent, as
        // test expectations recorded in the child would be lost.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // This is false when a signal ended the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a file was opened, 2: another error, 3: memory held";
}

// The captured text is compared exactly, so the wording, the "E: " prefix and the function names
// are part of what this test fixes.
TEST_F(H5PartLayer, MessagesFollowTheVerbosityLevel)
{
    const std::string path = PathOf("quiet.h5part");
    H5PartFileRecord* f = H5PartOpenFile(path.c_str(), H5PART_WRITE);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(H5PartSetStep(f, 0), 0);

    // Level 0: nothing printed, HDF5's error stack included.
    ::testing::internal::CaptureStderr();
    // Step 0 was just created, so asking for it again is an easy error to repeat at each level.
    // The failed open adds an error raised inside HDF5, which prints its own error stack by
    // default.
    EXPECT_EQ(H5PartSetStep(f, 0), H5PART_ERR_INVAL);
    EXPECT_EQ(H5PartOpenFile(PathOf("missing.h5part").c_str(), H5PART_READ), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Level 1: the error lines.
    H5PartSetVerbosityLevel(1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(H5PartSetStep(f, 0), H5PART_ERR_INVAL);
    // The refused step above has cleared the selection, so the message is about the missing time
    // group, not about the null data.
    EXPECT_EQ(H5PartWriteDataFloat64(f, "x", nullptr), H5PART_ERR_INVAL);
    EXPECT_EQ(H5PartSetStep(nullptr, 0), H5PART_ERR_BADFD);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "E: H5PartSetStep: Step #0 already exists, step cannot be set to an existing step in "
              "write and append mode\n"
              "E: H5PartWriteDataFloat64: Timegroup <= 0.\n"
              "E: H5PartSetStep: Called with bad filehandle.\n");

    // Level 4: debug lines too.
    H5PartSetVerbosityLevel(4);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(H5PartSetStep(f, 1), 0);
    const std::string debug = ::testing::internal::GetCapturedStderr();
    // rfind from position 0 tests for a prefix; the line goes on with the file's path, which
    // differs from run to run.
    EXPECT_EQ(debug.rfind("D: H5PartSetStep: Proc[0]: Create step #1 for file ", 0), 0u) << debug;
    H5PartSetVerbosityLevel(0);
    // The result is left unchecked because the refusals above are expected to remain as the last
    // error. The close itself is needed for the fixture's count of open objects.
    H5PartCloseFile(f);
}

// Verbosity and last error belong to the thread that set them, and HDF5's own printing must be off
// in a new thread too.
TEST_F(H5PartLayer, EveryThreadHasItsOwnStateAndQuietHDF5)
{
    const std::string missing = PathOf("missing.h5part");
    const std::string path = PathOf("thread.h5part");
    H5PartSetVerbosityLevel(1);
    ::testing::internal::CaptureStderr();
    // The starting values differ from the expected ones, so a thread that never reported would
    // fail the checks below.
    int64_t threadError = 0;
    int threadLevel = -1;
    std::thread job([&] {
        // The main thread is at level 1, but a new thread starts at 0, so the failed open that
        // follows must print nothing.
        threadLevel = H5PartGetVerbosityLevel();
        EXPECT_EQ(H5PartOpenFile(missing.c_str(), H5PART_READ), nullptr);
        // Read before the next open, which would clear it.
        threadError = H5PartGetErrorCode();
        H5PartFileRecord* f = H5PartOpenFile(path.c_str(), H5PART_WRITE);
        ASSERT_NE(f, nullptr);
        WriteStep(f, 0, 0.0, {1.0, 2.0});
        EXPECT_EQ(H5PartCloseFile(f), 0);
    });
    // The join comes before the results are read: it makes the thread's writes visible here and
    // ensures its output has been captured.
    job.join();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(threadLevel, 0);
    EXPECT_EQ(threadError, H5PART_ERR_HDF5);
    EXPECT_EQ(Reader(path).Dataset("/Step#0/Coords_0"), (std::vector<double>{1.0, 2.0}));
}
