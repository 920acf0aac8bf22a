// Result writer: VTK body and grid files and the H5Part particle file, read
// back with VTK's reader and the HDF5 C API.

#include "mpm/WriteResult.h"

#include "domain/Exception.h"
#include "input/CaptureStreams.h"
#include "mpm/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <hdf5.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkFieldData.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridReader.h>

#include <cmath>
#include <filesystem>
#include <memory>

using namespace writertest;

namespace {

vtkSmartPointer<vtkUnstructuredGrid> ReadVtu(const std::string& path)
{
    auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkSmartPointer<vtkUnstructuredGrid> g = reader->GetOutput();
    return g;
}

// Body "A" (two particles, the second eroded) and body "B" with a title
// that is not a file name.
CDomain* Domain(CParseXMP& in)
{
    AddGridRecord(in, 0.0, 2.0, 1.0);
    CBody* a = MakeBody("A", 1, 1,
                        {{0.25, 0.25, 0.25, 1.0, 2.0, 3.0, 2.0, 0.5}, {0.75, 0.5, 0.5, 1.0, 0.0, 0.0, 2.0, 0.5}});
    a->Particles[1].Eroded = true;
    CBody* b = MakeBody("../B plate", 2, 2,
                        {{1.25, 0.5, 0.5, 0.0, -1.0, 0.0, 1.0, 1.0}, {1.5, 1.5, 1.5, 0.0, 0.0, 0.0, 1.0, 1.0}});
    b->Particles[0].MeanStress = -3.0;
    return MakeDomain(in, {a, b});
}

} // namespace

TEST(WriteResultVTK, BodyFilesReadBackWithCountsTypesAndArrays)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(Domain(in));
    in.Output.vtk_data = 1;
    in.Output.var = {"pres", "velocity_2", "body"};
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    w.Initial(&in, d.get(), log, false);
    EXPECT_EQ(w.VTKFolder, dir / "job_vtu/");
    w.OutVTKData(d.get(), 0.0, 12);

    vtkSmartPointer<vtkUnstructuredGrid> g = ReadVtu(dir / "job_vtu/job_12.vtu");
    ASSERT_EQ(g->GetNumberOfPoints(), 3);
    ASSERT_EQ(g->GetNumberOfCells(), 3);
    for (vtkIdType c = 0; c < 3; ++c)
        EXPECT_EQ(g->GetCellType(c), 1);
    vtkDataArray* v = g->GetPointData()->GetArray("velocity");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetNumberOfComponents(), 3);
    EXPECT_DOUBLE_EQ(v->GetComponent(0, 1), 2.0);
    EXPECT_DOUBLE_EQ(v->GetComponent(1, 1), -1.0);
    // A file of particles carries point data only.
    for (const char* name : {"mate", "pres", "body"})
        ASSERT_NE(g->GetPointData()->GetArray(name), nullptr) << name;
    EXPECT_EQ(g->GetCellData()->GetNumberOfArrays(), 0);
    EXPECT_EQ(g->GetPointData()->GetArray("velocity_2"), nullptr);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("pres")->GetTuple1(1), 3.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("mate")->GetTuple1(2), 2.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("body")->GetTuple1(2), 1.0);
    EXPECT_DOUBLE_EQ(g->GetPoint(1)[0], 1.25);

    // One file per body, named by a file-safe form of the body title; a
    // body left out of the output gets none.
    w.WriteVTKData = 2;
    d->Bodies[0]->NoOutput = true;
    w.OutVTKDataToMultiVTK(d.get(), 0.0, 3);
    EXPECT_FALSE(std::filesystem::exists(dir / "job_vtu/job_A_3.vtu"));
    g = ReadVtu(dir / "job_vtu/job__._B_plate_3.vtu");
    EXPECT_EQ(g->GetNumberOfPoints(), 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), std::filesystem::directory_iterator()),
              2); // job_curv.dat and job_vtu: nothing was written outside the folder
}

TEST(WriteResultVTK, ElementBodiesGiveNodesAndElementCells)
{
    ScratchDir dir;
    CParseXMP in;
    AddGridRecord(in, 0.0, 2.0, 1.0);
    // Bars: three nodes, two bars, the second eroded.
    CBody* bars = MakeBody("bars", 1, 1, {});
    bars->ElementType = 1;
    bars->Nodes.resize(3);
    for (int i = 0; i < 3; ++i)
        bars->Nodes[i].Position[0] = 0.5 * i;
    bars->Bars.resize(2);
    bars->Bars[0].Node[0] = 0;
    bars->Bars[0].Node[1] = 1;
    bars->Bars[1].Node[0] = 1;
    bars->Bars[1].Node[1] = 2;
    bars->Bars[1].Eroded = true;
    // One hexahedron under pressure 7 and two particles it turned into.
    CBody* hex = MakeBody("hex", 2, 2, {{1.2, 1.2, 1.2}, {1.4, 1.4, 1.4}});
    hex->ElementType = 101;
    hex->Nodes.resize(8);
    for (int i = 0; i < 8; ++i) {
        hex->Nodes[i].Position[0] = 1.0 + (i & 1);
        hex->Nodes[i].Position[1] = 1.0 + ((i >> 1) & 1);
        hex->Nodes[i].Position[2] = 1.0 + ((i >> 2) & 1);
    }
    hex->Hexahedra.resize(1);
    const std::uint32_t corners[8] = {0, 1, 3, 2, 4, 5, 7, 6};
    std::copy(corners, corners + 8, hex->Hexahedra[0].Node);
    hex->Hexahedra[0].GaussPoint->MeanStress = -7.0;
    std::unique_ptr<CDomain> d(MakeDomain(in, {bars, hex}));
    in.Output.vtk_data = 1;
    in.Output.var = {"pres", "kelv", "body"};
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    w.Initial(&in, d.get(), log, false);
    w.OutVTKData(d.get(), 0.0, 1);

    vtkSmartPointer<vtkUnstructuredGrid> g = ReadVtu(dir / "job_vtu/job_1.vtu");
    ASSERT_EQ(g->GetNumberOfPoints(), 3 + 8 + 2);
    ASSERT_EQ(g->GetNumberOfCells(), 1 + 1 + 2);
    EXPECT_EQ(g->GetCellType(0), 3);
    EXPECT_EQ(g->GetCellType(1), 12);
    EXPECT_EQ(g->GetCellType(2), 1);
    EXPECT_EQ(g->GetCellType(3), 1);
    EXPECT_DOUBLE_EQ(g->GetCellData()->GetArray("pres")->GetTuple1(1), 7.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("kelv")->GetTuple1(0), 293.0);
    // The hexahedral body's particles come after the bodies, numbered on.
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("body")->GetTuple1(11), 2.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("body")->GetTuple1(3), 1.0);

    // The body's own file holds its particles too, with the same numbers.
    w.OutVTKDataForBody(d.get(), 0.0, 1, 1);
    g = ReadVtu(dir / "job_vtu/job_hex_1.vtu");
    EXPECT_EQ(g->GetNumberOfPoints(), 8 + 2);
    EXPECT_EQ(g->GetNumberOfCells(), 1 + 2);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("body")->GetTuple1(8), 2.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("body")->GetTuple1(0), 1.0);
}

// Element cells carry their element's density, mass, volume, specific
// internal energy and stress in global axes (a bar's along its direction, a
// shell's layers' mean from its co-rotational frame); the nodes carry their
// mass and their share of their elements' volume.
TEST(WriteResultVTK, ElementCellsCarryTheirElementsValuesInGlobalAxes)
{
    ScratchDir dir;
    CParseXMP in;
    AddGridRecord(in, -1.0, 3.0, 1.0);
    // Two bars under axial stress 6 from node 0: one along x, one along the
    // diagonal of the x-y plane.
    CBody* bars = MakeBody("bars", 1, 1, {});
    bars->ElementType = BodyCode::Bars;
    bars->Nodes.resize(3);
    const double at[3][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        std::copy(at[i], at[i] + 3, bars->Nodes[i].Position);
        bars->Nodes[i].Mass = 1.0 + i;
    }
    bars->Bars.resize(2);
    for (int e = 0; e < 2; ++e) {
        CMPMBarElement& b = bars->Bars[e];
        b.Node[0] = 0;
        b.Node[1] = 1 + e;
        b.Direction[0] = e ? std::sqrt(0.5) : 1.0;
        b.Direction[1] = e ? std::sqrt(0.5) : 0.0;
        b.MeanStress = 6.0;
        b.Mass = 2.0;
        b.Volume = 0.5;
        b.InternalEnergy = 3.0;
    }
    // A shell in the plane x = 1.5 (normal along x, its local x along global
    // y, local y along global z) of two layers.
    CBody* shell = MakeBody("shell", 2, 2, {});
    shell->ElementType = BodyCode::Shells;
    shell->ExtraParticlePropPos[MPM::DevStressXX] = 0;
    shell->ExtraParticlePropPos[MPM::DevStressXY] = 1;
    shell->RotNodes.resize(4);
    const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        shell->RotNodes[i].Position[0] = 1.5;
        shell->RotNodes[i].Position[1] = corner[i][0];
        shell->RotNodes[i].Position[2] = corner[i][1];
    }
    shell->Shells.resize(1);
    CShellBLTElement& s = shell->Shells[0];
    for (int i = 0; i < 4; ++i)
        s.Node[i] = i;
    s.Mass = 2.0;
    s.Volume = 0.25;
    const double axes[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    std::copy(axes[0], axes[0] + 3, s.E1);
    std::copy(axes[1], axes[1] + 3, s.E2);
    std::copy(axes[2], axes[2] + 3, s.E3);
    s.AllocateGaussPoints(2);
    const double dev[2][2] = {{4.0, 1.0}, {2.0, 3.0}}; // xx, xy of each layer
    for (int l = 0; l < 2; ++l) {
        CGaussPoint& g = s.GaussPoints[l];
        g.CreateExtraProp(2);
        g.ExtraPropPos = shell->ExtraParticlePropPos;
        g.ExtraProp[0] = dev[l][0];
        g.ExtraProp[1] = dev[l][1];
        g.MeanStress = 1.0;
        g.InternalEnergy = 3.0 + 2.0 * l;
    }
    std::unique_ptr<CDomain> d(MakeDomain(in, {bars, shell}));
    in.Output.vtk_data = 1;
    in.Output.var = {"density", "Mass", "vol", "engi", "SigmaX", "SigmaY", "SigmaZ", "SigmaXY", "SigmaYZ", "SigmaXZ"};
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    w.Initial(&in, d.get(), log, false);
    w.OutVTKData(d.get(), 0.0, 1);

    vtkSmartPointer<vtkUnstructuredGrid> g = ReadVtu(dir / "job_vtu/job_1.vtu");
    ASSERT_EQ(g->GetNumberOfPoints(), 3 + 4);
    ASSERT_EQ(g->GetNumberOfCells(), 2 + 1);
    const char* names[10] = {"Density", "Mass", "vol", "engi", "SigmaX", "SigmaY", "SigmaZ", "SigmaXY", "SigmaYZ", "SigmaXZ"};
    const double h = 3.0; // half the axial stress: the diagonal bar's share on each axis pair
    const double want[3][10] = {
        {4.0, 2.0, 0.5, 1.5, 6.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {4.0, 2.0, 0.5, 1.5, h, h, 0.0, h, 0.0, 0.0},
        // Local xx 1 + 3, yy 1, zz 1, xy 2: global yy, zz, xx and yz.
        {8.0, 2.0, 0.25, 4.0, 1.0, 4.0, 1.0, 0.0, 2.0, 0.0},
    };
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 10; ++k) {
            vtkDataArray* a = g->GetCellData()->GetArray(names[k]);
            ASSERT_NE(a, nullptr) << names[k];
            EXPECT_NEAR(a->GetTuple1(c), want[c][k], 1e-12) << "cell " << c << " " << names[k];
        }
    // Node 0 holds half of each bar's volume, nodes 1 and 2 half of one.
    const double mass[3] = {1.0, 2.0, 3.0}, volume[3] = {0.5, 0.25, 0.25};
    for (int n = 0; n < 3; ++n) {
        EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("Mass")->GetTuple1(n), mass[n]) << n;
        EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("vol")->GetTuple1(n), volume[n]) << n;
        EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("Density")->GetTuple1(n), 4.0) << n;
    }
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("SigmaXY")->GetTuple1(2), h);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("SigmaXY")->GetTuple1(0), 0.5 * h);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("SigmaY")->GetTuple1(3 + 2), 4.0);
}

// A hexahedron that turned into particles leaves the nodes no other element
// uses: they stay out of the body's files and the remaining element's
// corners are renumbered to the points written.
TEST(WriteResultVTK, NodesWithoutAnElementAreLeftOut)
{
    ScratchDir dir;
    CParseXMP in;
    AddGridRecord(in, 0.0, 4.0, 1.0);
    // Two unit cubes side by side along x sharing the face x = 2; nodes
    // 0..3 at x = 1, 4..7 at x = 2, 8..11 at x = 3.
    CBody* hex = MakeBody("hex", 1, 1, {{1.5, 1.5, 1.5}});
    hex->ElementType = 101;
    hex->Nodes.resize(12);
    for (int i = 0; i < 12; ++i) {
        hex->Nodes[i].Position[0] = 1.0 + i / 4;
        hex->Nodes[i].Position[1] = 1.0 + (i & 1);
        hex->Nodes[i].Position[2] = 1.0 + ((i >> 1) & 1);
    }
    hex->Hexahedra.resize(2);
    for (int e = 0; e < 2; ++e) {
        const std::uint32_t o = 4 * e;
        const std::uint32_t corners[8] = {o, o + 4, o + 5, o + 1, o + 2, o + 6, o + 7, o + 3};
        std::copy(corners, corners + 8, hex->Hexahedra[e].Node);
    }
    hex->Hexahedra[0].Converted = true;
    std::unique_ptr<CDomain> d(MakeDomain(in, {hex}));
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        in.Output.vtk_data = mode;
        CWriteResult w(dir / "job", 0);
        std::ostringstream log;
        w.Initial(&in, d.get(), log, false);
        if (mode == 1)
            w.OutVTKData(d.get(), 0.0, 1);
        else
            w.OutVTKDataToMultiVTK(d.get(), 0.0, 1);
        vtkSmartPointer<vtkUnstructuredGrid> g = ReadVtu(dir / (mode == 1 ? "job_vtu/job_1.vtu" : "job_vtu/job_hex_1.vtu"));
        ASSERT_EQ(g->GetNumberOfPoints(), 8 + 1);
        ASSERT_EQ(g->GetNumberOfCells(), 1 + 1);
        EXPECT_EQ(g->GetCellType(0), 12);
        vtkIdType n;
        const vtkIdType* ids;
        g->GetCellPoints(0, n, ids);
        ASSERT_EQ(n, 8);
        for (int k = 0; k < 8; ++k) {
            double x[3];
            g->GetPoint(ids[k], x);
            const double* want = hex->Nodes[hex->Hexahedra[1].Node[k]].Position;
            EXPECT_EQ(x[0], want[0]) << k;
            EXPECT_EQ(x[1], want[1]) << k;
            EXPECT_EQ(x[2], want[2]) << k;
        }
        for (vtkIdType p = 0; p < 8; ++p) {
            double x[3];
            g->GetPoint(p, x);
            EXPECT_GE(x[0], 2.0) << "point " << p << " belongs to no element";
        }
    }
    // The animation leaves them out too: its zone holds the same points.
    in.Output.vtk_data = 0;
    in.Output.tecplot = true;
    {
        CWriteResult w(dir / "job", 0);
        std::ostringstream log;
        w.Initial(&in, d.get(), log, false);
        w.OutTitle(d.get());
        w.OutAnim(d.get(), 0.0);
    }
    const std::vector<std::string> anim = Lines(ReadFile(dir / "job_anim.dat"));
    ASSERT_EQ(anim.size(), 3u + 8 + 1);
    EXPECT_NE(anim[2].find(" J=9 "), std::string::npos) << anim[2];
    for (std::size_t r = 3; r < 3 + 8; ++r)
        EXPECT_GE(std::stod(anim[r]), 2.0) << anim[r];
}

TEST(WriteResultVTK, FreshSetUpCleansOnlyThisJobsFiles)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.Path / "job_vtu");
    for (const char* name : {"job_1.vtu", "job_cell_1.vtu", "other_1.vtu", "job_notes.txt"})
        std::ofstream(dir / (std::string("job_vtu/") + name)) << "x";
    CParseXMP in;
    std::unique_ptr<CDomain> d(Domain(in));
    in.Output.vtk_data = 1;
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    w.Initial(&in, d.get(), log, false);
    EXPECT_FALSE(std::filesystem::exists(dir / "job_vtu/job_1.vtu"));
    EXPECT_FALSE(std::filesystem::exists(dir / "job_vtu/job_cell_1.vtu"));
    EXPECT_TRUE(std::filesystem::exists(dir / "job_vtu/other_1.vtu"));
    EXPECT_TRUE(std::filesystem::exists(dir / "job_vtu/job_notes.txt"));
}

TEST(WriteResultVTK, GridFileCarriesTheParticlesAtStepZeroAndTheNodeValuesLater)
{
    ScratchDir dir;
    CParseXMP in;
    AddGridRecord(in, 0.0, 2.0, 1.0);
    // One particle at the centre of cell 0 with velocity (2, 0, 0) and
    // pressure 5; the grid holds its mapped mass and momentum.
    CBody* a = MakeBody("A", 1, 1, {{0.5, 0.5, 0.5, 2.0, 0.0, 0.0, 8.0, 1.0}});
    a->Particles[0].MeanStress = -5.0;
    a->Particles[0].Cell = 0;
    std::unique_ptr<CDomain> d(MakeDomain(in, {a}));
    CGrid* grid = d->Grid;
    for (int k = 0; k < 8; ++k) {
        CGridNodeProperty* p = grid->Nodes[grid->Cells[0]->Node[k]]->FirstGetGridNodeByCom(1, false, false);
        p->Mass = 1.0;
        p->Momentum[0] = 2.0;
    }
    in.Output.OutGridData = 2;
    in.Output.var = {"pres", "velocity_0", "Mass", "posx", "SigmaX"};
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    w.Initial(&in, d.get(), log, false);

    w.OutGridVTKData(d.get(), 0.0, 0);
    vtkSmartPointer<vtkUnstructuredGrid> g = ReadVtu(dir / "job_vtu/job_cell_0.vtu");
    ASSERT_EQ(g->GetNumberOfPoints(), 27);
    ASSERT_EQ(g->GetNumberOfCells(), 8);
    EXPECT_EQ(g->GetCellType(0), 12);
    // Before the first step the nodes hold nothing: the particle goes to its
    // cell's corners with weight 1/8 each (mass 8 / 8 = 1).
    const vtkIdType c0 = grid->Cells[0]->Node[6];
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("pres")->GetTuple1(c0), 5.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("mate")->GetTuple1(c0), 1.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("velocity_0")->GetTuple1(c0), 2.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("velocity_1")->GetTuple1(c0), 0.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("Mass")->GetTuple1(c0), 1.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("posx")->GetTuple1(c0), 0.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("Mass")->GetTuple1(26), 0.0);
    // The stress components are particle values as the pressure is.
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("SigmaX")->GetTuple1(c0), -5.0);

    w.OutGridVTKData(d.get(), 0.0, 5);
    g = ReadVtu(dir / "job_vtu/job_cell_5.vtu");
    const vtkIdType n0 = grid->Cells[0]->Node[6];
    // Every node of the cell carries weight 1/8 and mass 1: the particle
    // value times N m_p / m = the value itself.
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("pres")->GetTuple1(n0), 5.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("mate")->GetTuple1(n0), 1.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("velocity_0")->GetTuple1(n0), 2.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("Mass")->GetTuple1(n0), 1.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("posx")->GetTuple1(n0), 0.0);
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("SigmaX")->GetTuple1(n0), -5.0);
    // A node no particle reaches keeps 0.
    EXPECT_DOUBLE_EQ(g->GetPointData()->GetArray("Mass")->GetTuple1(26), 0.0);
}

TEST(WriteResultVTK, AFailedWriteThrows)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(Domain(in));
    in.Output.vtk_data = 1;
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    w.Initial(&in, d.get(), log, false);
    std::filesystem::remove_all(dir.Path / "job_vtu");
    std::ofstream(dir / "job_vtu") << "not a folder";
    try {
        w.OutVTKData(d.get(), 0.0, 1);
        FAIL() << "a failed VTK write counted as written";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, "Can't write the result file '" + (dir / "job_vtu/job_1.vtu") + "': Not a directory");
    }
}

namespace {

double TimeValue(hid_t group)
{
    double t = -1.0;
    const hid_t a = H5Aopen(group, "TimeValue", H5P_DEFAULT);
    H5Aread(a, H5T_NATIVE_DOUBLE, &t);
    H5Aclose(a);
    return t;
}

std::vector<double> Dataset(hid_t group, const char* name)
{
    std::vector<double> v;
    const hid_t ds = H5Dopen2(group, name, H5P_DEFAULT);
    if (ds < 0)
        return v;
    const hid_t space = H5Dget_space(ds);
    v.resize(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
    if (!v.empty())
        H5Dread(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
    H5Sclose(space);
    H5Dclose(ds);
    return v;
}

} // namespace

TEST(WriteResultH5Part, TwoStepsReadBackWithTimeCoordinatesAndVariables)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(Domain(in));
    in.Output.h5part = true;
    // Repeated names (and a second velocity component) give their data sets once.
    in.Output.var = {"pres", "velocity_1", "pres", "velocity_0", "mate"};
    {
        CWriteResult w(dir / "job", 0);
        std::ostringstream log;
        w.Initial(&in, d.get(), log, false);
        double t = 0.0;
        w.OutH5pt(d.get(), &t);
        d->Bodies[1]->Particles[1].OutOfGrid = true;
        t = 2.5e-4;
        w.OutH5pt(d.get(), &t);
        EXPECT_EQ(w.H5ptStep, 2);
        w.H5ptAddAttr(d.get());
    }
    const hid_t f = H5Fopen((dir / "job.h5part").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(f, 0);
    const char* names[] = {"Coords_0", "Coords_1", "Coords_2", "mate", "pres", "velocity_0", "velocity_1",
                           "velocity_2"};
    const std::size_t counts[2] = {3, 2};
    for (int s = 0; s < 2; ++s) {
        const std::string group = "Step#" + std::to_string(s);
        const hid_t g = H5Gopen2(f, group.c_str(), H5P_DEFAULT);
        ASSERT_GE(g, 0) << group;
        EXPECT_DOUBLE_EQ(TimeValue(g), s == 0 ? 0.0 : 2.5e-4);
        H5G_info_t info;
        H5Gget_info(g, &info);
        EXPECT_EQ(info.nlinks, 8u);
        for (const char* name : names)
            EXPECT_EQ(Dataset(g, name).size(), counts[s]) << group << " " << name;
        const std::vector<double> x = Dataset(g, "Coords_0");
        EXPECT_EQ(x[1], 1.25);
        EXPECT_EQ(Dataset(g, "pres")[1], 3.0);
        EXPECT_EQ(Dataset(g, "velocity_1")[0], 2.0);
        H5Gclose(g);
    }
    // The grid's description on the root group.
    std::int64_t cells = 0, fix[6] = {1, 1, 1, 1, 1, 1};
    double span[3] = {0, 0, 0};
    hid_t a = H5Aopen(f, "NumCell", H5P_DEFAULT);
    H5Aread(a, H5T_NATIVE_INT64, &cells);
    H5Aclose(a);
    a = H5Aopen(f, "FixS", H5P_DEFAULT);
    H5Aread(a, H5T_NATIVE_INT64, fix);
    H5Aclose(a);
    a = H5Aopen(f, "SpanU", H5P_DEFAULT);
    H5Aread(a, H5T_NATIVE_DOUBLE, span);
    H5Aclose(a);
    EXPECT_EQ(cells, 8);
    EXPECT_EQ(fix[0], 0);
    EXPECT_EQ(span[2], 2.0);
    EXPECT_GT(H5Aexists(f, "FileName"), 0);
    H5Fclose(f);
}

TEST(WriteResultH5Part, AFailedStepWriteThrows)
{
    ScratchDir dir;
    CParseXMP in;
    std::unique_ptr<CDomain> d(Domain(in));
    in.Output.h5part = true;
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    w.Initial(&in, d.get(), log, false);
    double t = 0.0;
    w.OutH5pt(d.get(), &t);
    // The layer refuses a step that exists already: the write fails.
    w.H5ptStep = 0;
    try {
        w.OutH5pt(d.get(), &t);
        FAIL() << "a failed particle-file write counted as written";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, "Can't write the result file '" + (dir / "job.h5part") + "'");
        EXPECT_EQ(e.SourceFile, "src/mpm/WriteResultH5Part");
    }
}

// Bodies named alike, or named like the grid files, keep files of their own;
// every body and grid file carries its time as field data.
TEST(WriteResultVTK, PerBodyNamesAreUniqueAndFilesCarryTheirTime)
{
    ScratchDir dir;
    CParseXMP in;
    AddGridRecord(in, 0.0, 2.0, 1.0);
    CBody* a1 = MakeBody("A", 1, 1, {{0.25, 0.25, 0.25}});
    CBody* a2 = MakeBody("A", 1, 1, {{0.5, 0.5, 0.5}, {0.75, 0.5, 0.5}});
    CBody* cell = MakeBody("cell", 1, 1, {{1.25, 0.5, 0.5}, {1.5, 0.5, 0.5}, {1.75, 0.5, 0.5}});
    CBody* b = MakeBody("B", 1, 1, {{1.25, 1.5, 0.5}});
    std::unique_ptr<CDomain> d(MakeDomain(in, {a1, a2, cell, b}));
    in.Output.vtk_data = 2;
    in.Output.OutGridData = 1;
    in.Output.var = {"pres"};
    CWriteResult w(dir / "job", 0);
    std::ostringstream log;
    w.Initial(&in, d.get(), log, false);
    w.OutVTKDataToMultiVTK(d.get(), 2.5e-4, 3);
    w.OutGridVTKData(d.get(), 2.5e-4, 3);
    const std::vector<std::string> names = {"job_A_1_3.vtu", "job_A_2_3.vtu", "job_cell_3_3.vtu", "job_B_3.vtu",
                                            "job_cell_3.vtu"};
    EXPECT_EQ(w.VTKFilesWritten, names);
    const vtkIdType points[5] = {1, 2, 3, 1, 27};
    for (std::size_t i = 0; i < names.size(); ++i) {
        vtkSmartPointer<vtkUnstructuredGrid> g = ReadVtu(dir / ("job_vtu/" + names[i]));
        EXPECT_EQ(g->GetNumberOfPoints(), points[i]) << names[i];
        vtkDataArray* t = g->GetFieldData()->GetArray("TimeValue");
        ASSERT_NE(t, nullptr) << names[i];
        EXPECT_EQ(t->GetNumberOfTuples(), 1);
        EXPECT_EQ(t->GetTuple1(0), 2.5e-4);
    }
}
