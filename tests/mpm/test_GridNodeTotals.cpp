// The grid result files hold the model's mass and momentum at every output:
// a grid node's mass and momentum are the sums over its velocity fields
// (one per component where bodies meet under contact), its velocity their
// momentum over their mass and its kinetic energy the sum of its fields'.
// Each case runs a small model and reads its grid .vtu files with VTK's XML
// reader and its line and time-history files as text, against the step
// listing of the same time.

#include "mpm/Tolva.h"
#include "body/Body.h"
#include "domain/Domain.h"
#include "mpm/JobRunTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>
#include <vtkDataArray.h>
#include <vtkFieldData.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridReader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

using namespace writertest;

namespace {

struct Totals
{
    double Time = 0.0;
    double Mass = 0.0;
    double Momentum[3] = {0.0, 0.0, 0.0};
    double Kinetic = 0.0;
};

// The totals of a grid .vtu file: the sums of its nodes' "Mass", "engk" and
// mass times "velocity_0..2".
// A grid .vtu file as VTK's XML reader gives it.
vtkSmartPointer<vtkUnstructuredGrid> ReadGridFile(const std::filesystem::path& file)
{
    auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
    reader->SetFileName(file.c_str());
    reader->Update();
    return reader->GetOutput();
}

Totals GridFileTotals(const std::filesystem::path& file)
{
    const vtkSmartPointer<vtkUnstructuredGrid> grid = ReadGridFile(file);
    Totals t;
    vtkDataArray* time = grid->GetFieldData()->GetArray("TimeValue");
    vtkDataArray* mass = grid->GetPointData()->GetArray("Mass");
    vtkDataArray* engk = grid->GetPointData()->GetArray("engk");
    vtkDataArray* v[3] = {grid->GetPointData()->GetArray("velocity_0"), grid->GetPointData()->GetArray("velocity_1"),
                          grid->GetPointData()->GetArray("velocity_2")};
    EXPECT_TRUE(time && mass && engk && v[0] && v[1] && v[2]) << file;
    if (!(time && mass && engk && v[0] && v[1] && v[2]))
        return t;
    t.Time = time->GetTuple1(0);
    for (vtkIdType i = 0; i < mass->GetNumberOfTuples(); ++i) {
        const double m = mass->GetTuple1(i);
        t.Mass += m;
        t.Kinetic += engk->GetTuple1(i);
        for (int a = 0; a < 3; ++a)
            t.Momentum[a] += m * v[a]->GetTuple1(i);
    }
    return t;
}

// The quoted column names of a Tecplot text file's VARIABLES line.
std::vector<std::string> Columns(const std::string& text)
{
    std::vector<std::string> names;
    const std::size_t at = text.find("VARIABLES");
    if (at == std::string::npos)
        return names;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    const std::regex quoted("\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), quoted); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    return names;
}

// The index of the column whose name starts with name; -1 when none.
int Column(const std::vector<std::string>& names, const std::string& name)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].compare(0, name.size(), name) == 0)
            return static_cast<int>(i);
    return -1;
}

// The rows of the step listing: time, kinetic energy, mass and momentum.
std::vector<Totals> ListingTotals(const std::string& sta)
{
    std::vector<Totals> rows;
    for (const auto& r : TecplotRows(sta.substr(sta.find('\n') + 1))) {
        if (r.size() < 9)
            continue;
        Totals t;
        t.Time = r[1];
        t.Kinetic = r[4];
        t.Mass = r[5];
        for (int a = 0; a < 3; ++a)
            t.Momentum[a] = r[6 + a];
        rows.push_back(t);
    }
    return rows;
}

// The model's totals from its points as the run left them.
Totals ModelTotals(const CDomain& domain)
{
    Totals t;
    auto add = [&](const CPoint& p) {
        t.Mass += p.Mass;
        for (int a = 0; a < 3; ++a)
            t.Momentum[a] += p.Mass * p.Velocity[a];
        t.Kinetic += 0.5 * p.Mass *
                     (p.Velocity[0] * p.Velocity[0] + p.Velocity[1] * p.Velocity[1] + p.Velocity[2] * p.Velocity[2]);
    };
    for (unsigned b = 0; b < domain.BodyNum; ++b) {
        const CBody& body = *domain.Bodies[b];
        for (const CParticle& p : body.Particles)
            if (!p.Eroded && !p.OutOfGrid)
                add(p);
        for (const CMPMFENode& n : body.Nodes)
            add(n);
    }
    return t;
}

const char* const kMaterials = R"(
  <Material name="light"><ReferenceDensity value="2700"/>
    <StrengthModel type="IsoElastic" Young="7.0e10" Poisson="0.3"/></Material>
  <Material name="heavy"><ReferenceDensity value="7800"/>
    <StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/></Material>
  <Material name="cord"><ReferenceDensity value="1140"/>
    <StrengthModel type="Elastic_1D" Young="3.0e9" Poisson="0"/></Material>)";

// A cube of particles (3 mm, off the node planes of the 1 mm grid) at x0.
std::string Cube(const char* name, const char* material, const char* x0, const char* vx, const char* vz = "0",
                 const char* z0 = "0.0015")
{
    return std::string("<Component name=\"") + name + "\"><Body name=\"" + name + "\" type=\"Block\" material=\"" +
           material + "\">\n      <Geometry dp=\"0.0005\" x0=\"" + x0 + "\" y0=\"0.0015\" z0=\"" + z0 +
           "\" lx=\"0.003\" ly=\"0.003\" lz=\"0.003\"/>\n      <InitialVelocity vx=\"" + vx +
           "\" vy=\"0\" vz=\"" + vz + "\"/>\n    </Body></Component>\n";
}

std::string Number(double v)
{
    std::ostringstream text;
    text << v;
    return text.str();
}

// A model on the grid -6..18 x 0..6 x -4..8 mm (cells of 1 mm) with its bodies,
// a contact line and an explicit or implicit solution to endTime.
std::string Model(const std::string& bodies, const char* contact, const char* endTime,
                  const char* solution = "algorithm=\"MUSL\" Integration=\"expl\"", const char* fem = "")
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="job"/></Header>)") +
           kMaterials + "\n  " + bodies + R"(
  <Grid gimp="0" mass_cutoff="1.0e-14">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="-0.006" boundary="0"/> <XMax value="0.018" boundary="0"/>
      <YMin value="0" boundary="0"/> <YMax value="0.006" boundary="0"/>
      <ZMin value="-0.004" boundary="0"/> <ZMax value="0.008" boundary="0"/>
    </Cell>
  </Grid>
  )" + contact + "\n  <Solution " + solution + R"(>
    <TimeStep factor="0.5"/>
    <EndTime value=")" + endTime + "\"/>" + fem + R"(
  </Solution>
  <Output>
    <Console print_time=")" + Number(std::stod(endTime) / 20) + R"("/>
    <PostProcessing time_interval=")" + Number(std::stod(endTime) / 4) +
           R"(" tecplot="0" vtk_data="0" OutGridData="2" var="Mass|engk|velocity_0"/>
    <GridLineResults normal="0" x="0.0030" y="0.0030"/>
    <ProfileLineResults normal="0" x="0.0030" y="0.0030"/>
  </Output>
</Orvantide>
)";
}

struct Case
{
    const char* Name;
    const char* Kind;
    std::string Text;
    // The first output after t = 0 comes before any contact changed a
    // velocity: the grid's kinetic energy is then the listing's.
    bool KineticExactAtFirstOutput;
};

std::vector<Case> Cases()
{
    const char* none = "";
    const char* type0 = R"(<Contact enable="1" contact_type="0"/>)";
    const char* type1 = R"(<Contact enable="1" ContactType="1"/>)";
    // Two cubes a cell apart, of two densities, meeting (+300 and -100 m/s),
    // or parting (-100 and +300 m/s) while their fields share a node plane.
    const std::string meeting = Cube("a", "light", "0.0015", "300") + Cube("b", "heavy", "0.0055", "-100");
    const std::string parting = Cube("a", "light", "0.0030", "-100") + Cube("b", "heavy", "0.0065", "300");
    const std::string one = Cube("a", "heavy", "0.0035", "200", "-100");
    // A membrane strip at rest under a cube at -50 m/s, and a cord.
    const std::string strip = R"(<Component name="strip">
    <Body name="strip" type="RectangluarForMembrane" material="light">
      <Geometry x0="0.0015" y0="0.0015" z0="0.00125" length_direction="0" length="0.009" length_dp="0.0005"
                width_direction="1" width="0.003" width_dp="0.0005" thickness="0.0005"/>
    </Body></Component>
)" + Cube("block", "heavy", "0.0045", "0", "-50", "0.0020");
    const std::string cord = R"(<Component name="cord"><Body name="cord" type="LineForBar" material="cord">
      <Geometry x0="0.0015" y0="0.0030" z0="0.00125" nb_lines="1" extend_direction="0" expand_direction="1"
                internal="0.001" length="0.009" element_size="0.0005" sectional_area="1.0e-6"/>
    </Body></Component>
)" + Cube("block", "heavy", "0.0045", "0", "-50", "0.0020");
    const std::string plate = R"(<Component name="plate"><Body name="plate" type="BlockForFEM" material="light">
      <Geometry dp="0.0005" x0="0.0015" y0="0.0015" z0="0.0005" lx="0.009" ly="0.003" lz="0.001"/>
    </Body></Component>
)" + Cube("block", "heavy", "0.0045", "0", "-300", "0.0020");
    const char* coupled = R"(
    <FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting>)";
    return {
        {"explicit, one body", "explicit MPM", Model(one, none, "1e-5"), true},
        {"explicit, meeting, one field", "explicit MPM", Model(meeting, none, "1e-5"), false},
        {"explicit, meeting, contact 0", "explicit MPM", Model(meeting, type0, "1e-5"), false},
        {"explicit, meeting, contact 1", "explicit MPM", Model(meeting, type1, "1e-5"), false},
        {"explicit, parting, contact 0", "explicit MPM", Model(parting, type0, "2e-6"), true},
        {"explicit, parting, contact 1", "explicit MPM", Model(parting, type1, "2e-6"), true},
        {"hybrid, membrane, contact 1", "hybrid", Model(strip, type1, "4e-5"), false},
        {"hybrid, membrane, contact 0", "hybrid", Model(strip, type0, "4e-5"), false},
        {"hybrid, cord, contact 1", "hybrid", Model(cord, type1, "4e-5"), false},
        {"coupled, hexahedra, contact 1", "coupled", Model(plate, type1, "4e-6", "Integration=\"expl\"", coupled),
         false},
        {"implicit, one body", "implicit", Model(one, none, "1e-5", "algorithm=\"MUSL\" Integration=\"impl\""), true},
    };
}

} // namespace

// Every grid .vtu file holds the listing's mass and momentum of its time
// and never more kinetic energy (the grid's velocity fields average the
// points' velocities); the last holds the points' own totals. When a node
// kept only one body's field, the parting cubes' grid held 0.958 of the
// mass and the membrane under the block 0.931.
TEST(GridNodeTotals, EveryGridFileHoldsTheModelsMassAndMomentum)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        std::ofstream(dir / "job.xmp") << c.Text;
        CTOLVAPP job;
        ASSERT_TRUE(RunsWell(job, dir / "job"));
        ASSERT_NE(job.Solver, nullptr);
        EXPECT_STREQ(job.Solver->KindName(), c.Kind);
        const std::vector<Totals> listing = ListingTotals(ReadFile(dir / "job.sta"));
        ASSERT_GT(listing.size(), 4u);
        const Totals model = ModelTotals(*job.Domain);
        const double endTime = job.Solver->CurrentTime.load();
        // Momentum is compared on the scale of the largest momentum a body
        // has (the listing's four digits).
        double scale = 0.0;
        for (unsigned b = 0; b < job.Domain->BodyNum; ++b)
            for (int a = 0; a < 3; ++a)
                scale = std::max(scale, std::fabs(job.Domain->Bodies[b]->Mass * 300.0));

        std::map<unsigned, std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "job_vtu")) {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, 9, "job_cell_") == 0)
                files[static_cast<unsigned>(std::stoul(name.substr(9)))] = entry.path();
        }
        ASSERT_GE(files.size(), 4u);
        std::size_t matched = 0, index = 0;
        for (const auto& [step, file] : files) {
            SCOPED_TRACE(file.filename().string());
            const Totals grid = GridFileTotals(file);
            const bool last = ++index == files.size();
            if (last) {
                EXPECT_NEAR(grid.Time, endTime, 1e-12 * endTime);
                EXPECT_NEAR(grid.Mass, model.Mass, 1e-9 * model.Mass);
                for (int a = 0; a < 3; ++a)
                    EXPECT_NEAR(grid.Momentum[a], model.Momentum[a], 1e-6 * scale) << "axis " << a;
                EXPECT_LE(grid.Kinetic, model.Kinetic * (1.0 + 1e-9));
            }
            const auto row = std::find_if(listing.begin(), listing.end(), [&](const Totals& r) {
                return std::fabs(r.Time - grid.Time) <= 1e-4 * endTime;
            });
            if (row == listing.end())
                continue;
            ++matched;
            EXPECT_NEAR(grid.Mass, row->Mass, 1e-4 * row->Mass);
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(grid.Momentum[a], row->Momentum[a], 1e-3 * scale) << "axis " << a;
            EXPECT_LE(grid.Kinetic, row->Kinetic * (1.0 + 1e-4) + 1e-12);
            if (c.KineticExactAtFirstOutput && index <= 2) {
                EXPECT_NEAR(grid.Kinetic, row->Kinetic, 1e-4 * row->Kinetic);
            }
        }
        EXPECT_GE(matched, 4u);
    }
}

// The grid line and the time-history point take their nodes' fields the
// same way: two cubes parting under contact keep their speeds, so at every
// point of the line the kinetic energy is half its mass times the speed
// squared, and the velocity lies between the two bodies'. Before, the
// line's energy was its points' mean energy per point.
TEST(GridNodeTotals, LineValuesAreTheNodesFields)
{
    ScratchDir dir;
    const std::string bodies = Cube("a", "light", "0.0030", "-200") + Cube("b", "heavy", "0.0065", "200");
    std::string text = Model(bodies, R"(<Contact enable="1" ContactType="1"/>)", "1e-6");
    text = std::regex_replace(text, std::regex("</Output>"),
                              "<TimeHistory var=\"Mass|engk|velocity_0\"><Point x=\"0.0060\" y=\"0.0030\" "
                              "z=\"0.0030\"/></TimeHistory>\n  </Output>");
    std::ofstream(dir / "job.xmp") << text;
    CTOLVAPP job;
    ASSERT_TRUE(RunsWell(job, dir / "job"));
    // Rows of _line.dat: X, then the listed values; rows of _profile.dat
    // (along the GridLineResults): X, Den, Pre, Eng, Vel, Sxz.
    const std::string line = ReadFile(dir / "job_line.dat");
    const std::vector<std::string> names = Columns(line);
    const int mass = Column(names, "Mass"), engk = Column(names, "engk"), vx = Column(names, "velocity_0");
    ASSERT_TRUE(mass > 0 && engk > 0 && vx > 0) << line.substr(0, 200);
    std::size_t rows = 0;
    for (const auto& row : TecplotRows(line)) {
        ASSERT_EQ(row.size(), names.size());
        if (!(row[mass] > 0.0))
            continue;
        ++rows;
        EXPECT_NEAR(row[engk], 0.5 * row[mass] * 200.0 * 200.0, 1e-4 * row[mass] * 200.0 * 200.0) << "x " << row[0];
        EXPECT_LE(std::fabs(row[vx]), 200.0 * (1.0 + 1e-4)) << "x " << row[0];
    }
    EXPECT_GT(rows, 10u);
    for (const auto& row : TecplotRows(ReadFile(dir / "job_profile.dat"))) {
        ASSERT_EQ(row.size(), 6u);
        EXPECT_LE(std::fabs(row[4]), 200.0 * (1.0 + 1e-4)) << "x " << row[0];
    }
    // The curve file: the point's Mass, engk and velocity_0 (0 at step 0).
    // The point lies on the node plane both cubes reach: its velocity lies
    // between theirs.
    const std::string curv = ReadFile(dir / "job_curv.dat");
    const std::vector<std::string> curveNames = Columns(curv);
    const int pm = Column(curveNames, "Mass0Point"), pe = Column(curveNames, "engk0Point"),
              pv = Column(curveNames, "velocity_00Point");
    ASSERT_TRUE(pm > 0 && pe > 0 && pv > 0) << curv.substr(0, 300);
    const auto curve = TecplotRows(curv);
    ASSERT_GT(curve.size(), 2u);
    for (std::size_t r = 1; r < curve.size(); ++r) {
        ASSERT_EQ(curve[r].size(), curveNames.size());
        const double m = curve[r][pm];
        ASSERT_GT(m, 0.0);
        EXPECT_NEAR(curve[r][pe], 0.5 * m * 200.0 * 200.0, 1e-4 * m * 200.0 * 200.0);
        EXPECT_LT(std::fabs(curve[r][pv]), 200.0 * (1.0 - 1e-3));
    }
}

namespace {

// The Mass, velocity_0 and engk of every node of a grid .vtu file, keyed by
// the node's place in cells of 1 mm, with the file's time.
struct GridNodeValues
{
    double Time = 0.0;
    std::map<std::array<long, 3>, std::array<double, 3>> Nodes;
};

std::array<long, 3> NodeKey(double x, double y, double z)
{
    return {std::lround(x / 0.001), std::lround(y / 0.001), std::lround(z / 0.001)};
}

GridNodeValues ReadGridNodes(const std::filesystem::path& file)
{
    const vtkSmartPointer<vtkUnstructuredGrid> grid = ReadGridFile(file);
    GridNodeValues values;
    vtkDataArray* time = grid->GetFieldData()->GetArray("TimeValue");
    vtkDataArray* columns[3] = {grid->GetPointData()->GetArray("Mass"), grid->GetPointData()->GetArray("velocity_0"),
                                grid->GetPointData()->GetArray("engk")};
    EXPECT_TRUE(time && columns[0] && columns[1] && columns[2]) << file;
    if (!(time && columns[0] && columns[1] && columns[2]))
        return values;
    values.Time = time->GetTuple1(0);
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        double x[3];
        grid->GetPoint(i, x);
        values.Nodes[NodeKey(x[0], x[1], x[2])] = {columns[0]->GetTuple1(i), columns[1]->GetTuple1(i),
                                                   columns[2]->GetTuple1(i)};
    }
    return values;
}

// The zones of a Tecplot text file: each zone's time (its SOLUTIONTIME) and
// rows.
std::vector<std::pair<double, std::vector<std::vector<double>>>> TecplotZones(const std::string& text)
{
    std::vector<std::pair<double, std::vector<std::vector<double>>>> zones;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 4, "ZONE") == 0) {
            const std::size_t at = line.find("SOLUTIONTIME=");
            zones.emplace_back(at == std::string::npos ? -1.0 : std::stod(line.substr(at + 13)),
                               std::vector<std::vector<double>>());
        } else if (!zones.empty() && !line.empty()) {
            std::istringstream fields(line);
            std::vector<double> row;
            for (double v; fields >> v;)
                row.push_back(v);
            zones.back().second.push_back(row);
        }
    }
    return zones;
}

} // namespace

// The grid line and the time-history point at a node give the node's Mass,
// velocity and kinetic energy as the grid .vtu of the same time gives them,
// in every kind whose step maps its bodies to the grid, at a held face too.
// Before, both took the sums their points carried at their places after
// the step: at the node of the held face under a block striking it at
// 200 m/s the line showed -66 m/s (into the face) where the grid file shows
// 0, and elsewhere differed by up to 1-5 %.
TEST(GridNodeTotals, TheLineAndThePointsGiveTheGridFilesNodeValues)
{
    const char* held = R"(<XMin value="-0.006" boundary="1"/>)";
    auto atHeldFace = [&](std::string text) {
        return std::regex_replace(text, std::regex(R"(<XMin value="-0.006" boundary="0"/>)"), held);
    };
    const std::string onFace = Cube("a", "heavy", "-0.0055", "-200");
    const std::string meeting = Cube("a", "light", "0.0015", "300") + Cube("b", "heavy", "0.0055", "-100");
    const std::string cord = R"(<Component name="cord"><Body name="cord" type="LineForBar" material="cord">
      <Geometry x0="0.0015" y0="0.0030" z0="0.0030" nb_lines="1" extend_direction="0" expand_direction="1"
                internal="0.001" length="0.009" element_size="0.0005" sectional_area="1.0e-6"/>
    </Body></Component>
)" + Cube("block", "heavy", "0.0045", "0", "-50", "0.0035");
    const char* contact = R"(<Contact enable="1" contact_type="1"/>)";
    const struct
    {
        const char* name;
        std::string text;
        // The x of the time-history point (on a node of the line).
        const char* pointX;
    } cases[] = {
        {"explicit MUSL, a block on the held face", atHeldFace(Model(onFace, "", "1e-5")), "-0.005"},
        {"explicit USL, a block on the held face",
         atHeldFace(Model(onFace, "", "1e-5", "algorithm=\"USL\" Integration=\"expl\"")), "-0.006"},
        {"explicit MUSL with GIMP, a block on the held face",
         std::regex_replace(atHeldFace(Model(onFace, "", "1e-5")), std::regex("gimp=\"0\""), "gimp=\"1\""), "-0.005"},
        {"explicit, two blocks meeting under contact", Model(meeting, contact, "1e-5"), "0.005"},
        {"hybrid, a cord under a block", Model(cord, R"(<Contact enable="1" ContactType="1"/>)", "4e-5"), "0.006"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string text =
            std::regex_replace(c.text, std::regex("</Output>"),
                               std::string("<TimeHistory var=\"Mass|engk|velocity_0\"><Point x=\"") + c.pointX +
                                   "\" y=\"0.0030\" z=\"0.0030\"/></TimeHistory>\n  </Output>");
        std::ofstream(dir / "job.xmp") << text;
        CTOLVAPP job;
        ASSERT_TRUE(RunsWell(job, dir / "job"));
        std::vector<GridNodeValues> frames;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "job_vtu"))
            if (entry.path().filename().string().compare(0, 9, "job_cell_") == 0)
                frames.push_back(ReadGridNodes(entry.path()));
        ASSERT_GE(frames.size(), 4u);
        // The text files write five significant digits: a time matches a
        // frame's within 1e-4 (the reports lie 5 % of the end time apart),
        // a value agrees within its last digit and a millionth of its
        // column's largest.
        auto frameAt = [&](double t) -> const GridNodeValues* {
            for (const GridNodeValues& f : frames)
                if (std::fabs(f.Time - t) <= 1e-4 * std::max(std::fabs(t), 1e-12))
                    return &f;
            return nullptr;
        };
        double scale[3] = {0.0, 0.0, 0.0};
        for (const GridNodeValues& f : frames)
            for (const auto& [key, v] : f.Nodes)
                for (int k = 0; k < 3; ++k)
                    scale[k] = std::max(scale[k], std::fabs(v[k]));
        auto agree = [&](const std::array<double, 3>& node, double mass, double vx, double engk, const std::string& at) {
            EXPECT_NEAR(mass, node[0], 5e-5 * std::fabs(node[0]) + 1e-6 * scale[0]) << at;
            EXPECT_NEAR(vx, node[1], 5e-5 * std::fabs(node[1]) + 1e-6 * scale[1]) << at;
            EXPECT_NEAR(engk, node[2], 5e-5 * std::fabs(node[2]) + 1e-6 * scale[2]) << at;
        };

        // _line.dat: along x at y = z = 3 mm, a row at every node and half
        // way between; the rows on nodes are the nodes' values.
        const std::string line = ReadFile(dir / "job_line.dat");
        const std::vector<std::string> names = Columns(line);
        const int mass = Column(names, "Mass"), engk = Column(names, "engk"), vx = Column(names, "velocity_0");
        ASSERT_TRUE(mass > 0 && engk > 0 && vx > 0) << line.substr(0, 200);
        std::size_t compared = 0, reached = 0;
        for (const auto& [time, rows] : TecplotZones(line)) {
            const GridNodeValues* frame = frameAt(time);
            ASSERT_NE(frame, nullptr) << "no grid file at t = " << time;
            for (const auto& row : rows) {
                ASSERT_EQ(row.size(), names.size());
                const double cells = row[0] / 0.001;
                if (std::fabs(cells - std::round(cells)) > 1e-6)
                    continue;
                const auto node = frame->Nodes.find(NodeKey(row[0], 0.003, 0.003));
                ASSERT_NE(node, frame->Nodes.end()) << "x " << row[0];
                agree(node->second, row[mass], row[vx], row[engk], "t " + Number(time) + ", x " + Number(row[0]));
                ++compared;
                reached += node->second[0] > 0.0;
            }
        }
        EXPECT_GT(compared, 40u);
        EXPECT_GT(reached, 10u);

        // The curve file's point, at the outputs of the grid files (0 at
        // step 0).
        const std::string curv = ReadFile(dir / "job_curv.dat");
        const std::vector<std::string> curveNames = Columns(curv);
        const int pm = Column(curveNames, "Mass0Point"), pe = Column(curveNames, "engk0Point"),
                  pv = Column(curveNames, "velocity_00Point");
        ASSERT_TRUE(pm > 0 && pe > 0 && pv > 0) << curv.substr(0, 300);
        const auto key = NodeKey(std::stod(c.pointX), 0.003, 0.003);
        std::size_t points = 0;
        for (const auto& row : TecplotRows(curv)) {
            const GridNodeValues* frame = frameAt(row[0]);
            if (!frame || !(row[0] > 0.0))
                continue;
            ASSERT_EQ(frame->Nodes.count(key), 1u);
            agree(frame->Nodes.at(key), row[pm], row[pv], row[pe], "point at t " + Number(row[0]));
            ++points;
        }
        EXPECT_GE(points, 3u);
    }
}
