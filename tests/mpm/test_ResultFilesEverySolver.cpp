// One small case of every solver kind with every result writer on, each file
// read back with the readers a viewer uses (VTK's Tecplot and XML readers,
// the HDF5 C API): the files open, their zones and points are all there, the
// times are the step times, and the stresses the model has are not zero.

#include "mpm/Tolva.h"
#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "input/CaptureStreams.h"
#include "mpm/JobRunTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkFieldData.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkTecplotReader.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridReader.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace writertest;

namespace {

// A zone of a Tecplot text file as its zone line announces it.
struct Zone
{
    std::string Title;
    long long Points = 0;
    long long Rows = 0;    // data lines after the zone line
    bool Ordered = true;   // an I/J/K zone (rows = points)
    double Time = -1.0;    // SOLUTIONTIME, -1 when absent
};

// Zones of a Tecplot file, parsed without VTK: the point count is N= of a
// finite-element zone, I x J x K of an ordered zone.
std::vector<Zone> TecplotZones(const std::string& path)
{
    std::vector<Zone> zones;
    auto field = [](const std::string& line, const std::string& key, long long def) {
        const std::regex re("[ ,]" + key + "= *([0-9]+)");
        std::smatch m;
        return std::regex_search(line, m, re) ? std::stoll(m[1]) : def;
    };
    for (const std::string& line : Lines(ReadFile(path))) {
        if (line.compare(0, 5, "ZONE ") == 0) {
            Zone z;
            const std::size_t t = line.find("T=\"");
            if (t != std::string::npos)
                z.Title = line.substr(t + 3, line.find('"', t + 3) - t - 3);
            z.Ordered = line.find(" N=") == std::string::npos;
            z.Points = z.Ordered ? field(line, "I", 1) * field(line, "J", 1) * field(line, "K", 1) : field(line, "N", 0);
            const std::size_t s = line.find("SOLUTIONTIME=");
            if (s != std::string::npos)
                z.Time = std::stod(line.substr(s + 13));
            zones.push_back(z);
        } else if (!zones.empty() && line.find_first_not_of(' ') != std::string::npos) {
            ++zones.back().Rows;
        }
    }
    return zones;
}

// The file read by VTK's Tecplot reader; one block per zone.
vtkSmartPointer<vtkMultiBlockDataSet> ReadTecplot(const std::string& path)
{
    auto reader = vtkSmartPointer<vtkTecplotReader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkSmartPointer<vtkMultiBlockDataSet> out = reader->GetOutput();
    return out;
}

// The file read by VTK's Tecplot reader in a child process given `seconds`
// to finish: the points of every block it returns. False when the reader
// did not return in time (a zone it cannot get past) or failed.
bool TecplotReadsInTime(const std::string& path, double seconds, std::vector<long long>& points)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(pipeEnds[0]);
        vtkObject::GlobalWarningDisplayOff();
        vtkSmartPointer<vtkMultiBlockDataSet> blocks = ReadTecplot(path);
        std::string text;
        for (unsigned b = 0; b < blocks->GetNumberOfBlocks(); ++b) {
            vtkDataSet* block = vtkDataSet::SafeDownCast(blocks->GetBlock(b));
            text += std::to_string(block ? block->GetNumberOfPoints() : -1) + "\n";
        }
        const ssize_t written = write(pipeEnds[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(pipeEnds[1]);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool done = false;
    std::string text;
    // The pipe is drained while waiting, so a long answer cannot block the child.
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    while (!done) {
        ssize_t n;
        while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        if (waitpid(child, &status, WNOHANG) == child) {
            done = true;
            break;
        }
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!done) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        close(pipeEnds[0]);
        return false;
    }
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::istringstream in(text);
    points.clear();
    for (long long p; in >> p;)
        points.push_back(p);
    return true;
}

bool AnyNonZero(vtkDataArray* a)
{
    if (!a)
        return false;
    for (vtkIdType i = 0; i < a->GetNumberOfTuples(); ++i)
        for (int c = 0; c < a->GetNumberOfComponents(); ++c)
            if (a->GetComponent(i, c) != 0.0)
                return true;
    return false;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Times of the H5Part file's steps (Step#0, Step#1, ...) and the particle
// count of each.
void H5PartSteps(const std::string& path, std::vector<double>& times, std::vector<hsize_t>& counts)
{
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(f, 0) << path;
    for (int s = 0;; ++s) {
        const std::string group = "Step#" + std::to_string(s);
        if (H5Lexists(f, group.c_str(), H5P_DEFAULT) <= 0)
            break;
        double t = -1.0;
        const hid_t a = H5Aopen_by_name(f, group.c_str(), "TimeValue", H5P_DEFAULT, H5P_DEFAULT);
        H5Aread(a, H5T_NATIVE_DOUBLE, &t);
        H5Aclose(a);
        times.push_back(t);
        const hid_t d = H5Dopen2(f, (group + "/Coords_0").c_str(), H5P_DEFAULT);
        const hid_t space = H5Dget_space(d);
        hsize_t n = 0;
        H5Sget_simple_extent_dims(space, &n, nullptr);
        H5Sclose(space);
        H5Dclose(d);
        counts.push_back(n);
    }
    H5Fclose(f);
}

struct KindCase
{
    const char* Kind;    // the solver's kind name; "" for the explicit solver (it writes databases)
    const char* Example; // below examples/, without ".xmp"
    const char* EndTime;
    const char* Output;  // the Output section
    std::vector<std::pair<std::string, std::string>> Edits;
    bool ParticleFile;   // an H5Part file is expected
    bool ElementBodies;  // point "pres" of element nodes must show stress
    bool Shells;
    // A line of the Output section that meets nothing: no file of that name
    // and its warning on the console.
    const char* NoFile = nullptr;
    const char* Warning = nullptr;
};

std::string CaseText(const KindCase& c)
{
    std::string text = ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/" + c.Example + ".xmp");
    text = std::regex_replace(text, std::regex("<EndTime value=\"[^\"]*\"/>"),
                              std::string("<EndTime value=\"") + c.EndTime + "\"/>");
    const std::size_t from = text.find("<Output>"), to = text.find("</Output>");
    if (from == std::string::npos || to == std::string::npos)
        return std::string();
    text.replace(from, to + 9 - from, c.Output);
    for (const auto& e : c.Edits) {
        const std::size_t at = text.find(e.first);
        if (at == std::string::npos)
            return std::string();
        text.replace(at, e.first.size(), e.second);
    }
    return text;
}

const char* const kVars = " var=\"pres|seqv|Mass|velocity_0\"/>\n";

const KindCase kCases[] = {
    {"", "block-impact/block_impact", "2.0e-6",
     "<Output><Console print_time=\"2.5e-7\"/>\n"
     "<PostProcessing time_interval=\"1.0e-6\" tecplot=\"1\" vtk_data=\"1\" h5part=\"1\" OutGridData=\"2\""
     " cellresult=\"1\" StaFragTimeInterval=\"1.0e-6\" var=\"pres|seqv|Mass|velocity_0\"/>\n"
     "<Restart time_interval=\"1.0e-6\"/>\n"
     "<BoundaryForce Output=\"1\"/>\n"
     "<GridLineResults normal=\"0\" x=\"0.005\" y=\"0.005\"/>\n"
     "<ProfileLineResults normal=\"0\" x=\"0.005\" y=\"0.005\"/>\n"
     "<TimeHistory var=\"pres|velocity_0\"><Point x=\"0.005\" y=\"0.005\" z=\"0.005\"/></TimeHistory>\n"
     "</Output>",
     {{"material=\"steel\">", "material=\"steel\" CountFragDp=\"1\">"}},
     true, false, false},
    {"finite element", "fem-bar-wall/fem_bar_wall", "4.0e-6",
     "<Output><Console print_time=\"1.0e-6\"/>\n"
     "<PostProcessing time_interval=\"2.0e-6\" tecplot=\"1\" vtk_data=\"1\" h5part=\"1\""
     " var=\"pres|seqv|Mass|velocity_0\"/>\n"
     "<Restart time_interval=\"1.0e-6\"/>\n"
     "<FEMProfileResults normal=\"0\" x=\"0.001\" y=\"0.001\"/>\n"
     "<GridLineResults normal=\"0\" x=\"0.001\" y=\"0.001\"/>\n"
     "</Output>",
     {}, false, true, false, "_profile.dat"},
    {"finite element", "shell-cylinder/shell_cylinder", "4.0e-5",
     "<Output><Console print_time=\"1.0e-5\"/>\n"
     "<PostProcessing time_interval=\"2.0e-5\" tecplot=\"1\" vtk_data=\"1\" h5part=\"1\""
     " var=\"pres|seqv|velocity_2\"/>\n"
     "<Restart time_interval=\"1.0e-5\"/>\n"
     "<FEMProfileResults normal=\"2\" x=\"0\" y=\"0\"/>\n"
     "</Output>",
     {}, false, true, true, "_FEMprofile.dat",
     "+++ Warning +++  FEMProfileResults normal=\"2\" x=\"0\" y=\"0\" meets no hexahedron node; no "
     "_FEMprofile.dat file is written"},
    {"coupled", "fe-mp-impact/fe_mp_impact", "4.0e-6",
     "<Output><Console print_time=\"2.5e-7\"/>\n"
     "<PostProcessing time_interval=\"1.0e-6\" tecplot=\"1\" vtk_data=\"1\" h5part=\"1\" OutGridData=\"2\""
     " var=\"pres|seqv|Mass|velocity_0\"/>\n"
     "<Restart time_interval=\"1.0e-6\"/>\n"
     "<FEMProfileResults normal=\"2\" x=\"0.008\" y=\"0.008\"/>\n"
     "<ProfileLineResults normal=\"2\" x=\"0.008\" y=\"0.008\"/>\n"
     "</Output>",
     {}, true, true, false},
    {"hybrid", "net-impact/net_impact", "4.0e-5",
     "<Output><Console print_time=\"1.0e-5\"/>\n"
     "<PostProcessing time_interval=\"2.0e-5\" tecplot=\"1\" vtk_data=\"1\" h5part=\"1\" OutGridData=\"2\""
     " var=\"pres|seqv|Mass|velocity_2\"/>\n"
     "<Restart time_interval=\"1.0e-5\"/>\n"
     "<ProfileLineResults normal=\"2\" x=\"0.05125\" y=\"0.05125\"/>\n"
     "</Output>",
     {}, true, false, false},
    {"implicit", "implicit-column/implicit_column", "0.1",
     "<Output><Console print_time=\"0.02\"/>\n"
     "<PostProcessing time_interval=\"0.05\" tecplot=\"1\" vtk_data=\"1\" h5part=\"1\" OutGridData=\"2\""
     " cellresult=\"1\" var=\"pres|seqv|Mass|velocity_0\"/>\n"
     "<Restart time_interval=\"0.05\"/>\n"
     "<GridLineResults normal=\"2\" x=\"0.05\" y=\"0.05\"/>\n"
     "<ProfileLineResults normal=\"2\" x=\"0.05\" y=\"0.05\"/>\n"
     "</Output>",
     {}, true, false, false},
    {"adaptive", "adaptive-impact/adaptive_impact", "2.0e-6",
     "<Output><Console print_time=\"2.5e-7\"/>\n"
     "<PostProcessing time_interval=\"1.0e-6\" tecplot=\"1\" vtk_data=\"1\" h5part=\"1\" OutGridData=\"2\""
     " var=\"pres|seqv|Mass|velocity_0\"/>\n"
     "<Restart time_interval=\"1.0e-6\"/>\n"
     "</Output>",
     {}, true, false, false},
};

} // namespace

TEST(ResultFilesEverySolver, EveryFileOpensWithItsZonesTimesAndValues)
{
    vtkObject::GlobalWarningDisplayOff(); // the reader warns of zone keywords it passes over
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.Example);
        ScratchDir dir;
        const std::string text = CaseText(c);
        ASSERT_FALSE(text.empty());
        std::ofstream(dir / "job.xmp") << text;
        CTOLVAPP job;
        std::string console;
        ASSERT_TRUE(RunsWell(job, dir / "job", &console));
        const double endTime = job.Solver->CurrentTime.load();

        // A kind without restart databases says so once, on the console and
        // in the run log, and tries no database.
        const std::string warning = std::string("*** Warning *** The ") + c.Kind +
                                    " solver writes no restart database; the restart output is switched off";
        if (*c.Kind) {
            EXPECT_EQ(Count(console, warning), 1u) << console;
            EXPECT_EQ(Count(ReadFile(dir / "job.out"), warning), 1u);
            EXPECT_EQ(console.find("Can't write the '"), std::string::npos);
        } else {
            EXPECT_EQ(console.find("writes no restart database"), std::string::npos);
        }

        // A line that meets nothing: no file, and a warning.
        if (c.NoFile) {
            EXPECT_FALSE(std::filesystem::exists(dir / (std::string("job") + c.NoFile)));
        }
        if (c.Warning) {
            EXPECT_EQ(Count(console, c.Warning), 1u) << console;
        }

        // Every Tecplot file: no zone without rows, and all its zones in
        // VTK's reader, with their points. The reader runs in a child
        // process first: a zone it cannot get past fails the case instead of
        // hanging it.
        std::map<std::string, std::vector<Zone>> tecplot;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".dat")
                continue;
            SCOPED_TRACE(name);
            const std::vector<Zone> zones = TecplotZones(entry.path().string());
            ASSERT_FALSE(zones.empty());
            for (unsigned z = 0; z < zones.size(); ++z)
                EXPECT_GT(zones[z].Points, 0) << "zone " << z;
            std::vector<long long> points;
            ASSERT_TRUE(TecplotReadsInTime(entry.path().string(), 60.0, points)) << "the reader did not return";
            ASSERT_EQ(points.size(), zones.size());
            vtkSmartPointer<vtkMultiBlockDataSet> blocks = ReadTecplot(entry.path().string());
            ASSERT_EQ(blocks->GetNumberOfBlocks(), zones.size());
            for (unsigned z = 0; z < zones.size(); ++z) {
                vtkDataSet* block = vtkDataSet::SafeDownCast(blocks->GetBlock(z));
                ASSERT_NE(block, nullptr) << z;
                EXPECT_EQ(block->GetNumberOfPoints(), zones[z].Points) << z;
                if (zones[z].Ordered) {
                    EXPECT_EQ(zones[z].Rows, zones[z].Points) << z;
                }
            }
            tecplot[name.substr(3)] = zones; // "job" taken off
        }

        // The animation zones: t = 0, every output and the end time; the
        // profile files have the same zones.
        ASSERT_TRUE(tecplot.count("_anim.dat"));
        const std::vector<Zone>& anim = tecplot["_anim.dat"];
        ASSERT_GE(anim.size(), 2u);
        EXPECT_EQ(anim.front().Time, 0.0);
        EXPECT_NEAR(anim.back().Time, endTime, 1e-12 * endTime);
        for (const char* name : {"_line.dat", "_FEMprofile.dat", "_profile.dat", "_cellres.dat"}) {
            if (!tecplot.count(name))
                continue;
            const std::vector<Zone>& zones = tecplot[name];
            ASSERT_EQ(zones.size(), anim.size()) << name;
            for (std::size_t z = 0; z < zones.size(); ++z)
                EXPECT_DOUBLE_EQ(zones[z].Time, anim[z].Time) << name << " zone " << z;
        }

        // The animation's last zone holds every particle the model has,
        // particles made from elements too, and every node an element still
        // uses (a plate's node whose elements all turned into particles is
        // left out).
        std::size_t rows = 0;
        for (unsigned b = 0; b < job.Domain->BodyNum; ++b) {
            const CBody& body = *job.Domain->Bodies[b];
            if (body.ElementType == BodyCode::Hexahedra) {
                std::vector<char> used(body.Nodes.size(), 0);
                for (const CHexahedronElement& h : body.Hexahedra)
                    if (!h.Converted && !(h.GaussPoint && h.GaussPoint->Eroded))
                        for (std::uint32_t n : h.Node)
                            used.at(n) = 1;
                rows += static_cast<std::size_t>(std::count(used.begin(), used.end(), 1));
            } else {
                rows += body.ElementType == BodyCode::Shells ? body.RotNodes.size() : body.Nodes.size();
            }
            rows += body.Particles.size();
        }
        EXPECT_EQ(anim.back().Points, static_cast<long long>(rows));
        vtkSmartPointer<vtkMultiBlockDataSet> animBlocks = ReadTecplot(dir / "job_anim.dat");
        vtkDataSet* last = vtkDataSet::SafeDownCast(animBlocks->GetBlock(animBlocks->GetNumberOfBlocks() - 1));
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(AnyNonZero(last->GetPointData()->GetArray("pres")));

        // The profile line carries the grid's mass.
        if (tecplot.count("_line.dat")) {
            vtkSmartPointer<vtkMultiBlockDataSet> line = ReadTecplot(dir / "job_line.dat");
            vtkDataSet* end = vtkDataSet::SafeDownCast(line->GetBlock(line->GetNumberOfBlocks() - 1));
            ASSERT_NE(end, nullptr);
            EXPECT_TRUE(AnyNonZero(end->GetPointData()->GetArray("Mass")));
        }

        // VTK files: each opens and carries its time; particle files carry
        // point data only; element nodes and shells show their stresses;
        // grid files (regular and adaptive) carry node values from step 0, and
        // the whole mass of the model.
        std::map<unsigned, double> bodyTimes;
        std::map<unsigned, std::size_t> bodyPoints;
        std::map<unsigned, std::string> bodyFiles;
        int gridFiles = 0;
        // No case loses mass: every grid file holds the listing's first
        // TotalMass to its five digits and never more, or at most 0.1 % less
        // (the hybrid net's grid holds 0.9994 of it at its end).
        const std::string sta = ReadFile(dir / "job.sta");
        const auto listing = TecplotRows(sta.substr(sta.find('\n') + 1));
        ASSERT_FALSE(listing.empty());
        ASSERT_GE(listing.front().size(), 6u);
        const double modelMass = listing.front()[5];
        for (const auto& entry : std::filesystem::directory_iterator(dir / "job_vtu")) {
            const std::string file = entry.path().filename().string();
            SCOPED_TRACE(file);
            auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
            reader->SetFileName(entry.path().c_str());
            reader->Update();
            vtkUnstructuredGrid* grid = reader->GetOutput();
            ASSERT_GT(grid->GetNumberOfPoints(), 0);
            vtkDataArray* t = grid->GetFieldData()->GetArray("TimeValue");
            ASSERT_NE(t, nullptr);
            const bool cellFile = file.compare(0, 9, "job_cell_") == 0;
            const unsigned step = static_cast<unsigned>(std::stoul(file.substr(cellFile ? 9 : 4)));
            if (cellFile) {
                ++gridFiles;
                vtkDataArray* mass = grid->GetPointData()->GetArray("Mass");
                ASSERT_NE(mass, nullptr);
                double sum = 0.0;
                for (vtkIdType i = 0; i < mass->GetNumberOfTuples(); ++i)
                    sum += mass->GetTuple1(i);
                EXPECT_LT(sum, (1.0 + 1e-4) * modelMass) << "grid file of step " << step;
                EXPECT_GT(sum, (1.0 - 1e-3) * modelMass) << "grid file of step " << step;
                continue;
            }
            bodyTimes[step] = t->GetTuple1(0);
            bodyPoints[step] = static_cast<std::size_t>(grid->GetNumberOfPoints());
            bodyFiles[step] = entry.path().string();
            bool elements = false;
            for (vtkIdType i = 0; i < grid->GetNumberOfCells(); ++i)
                elements = elements || grid->GetCellType(i) != VTK_VERTEX;
            if (!elements) {
                EXPECT_EQ(grid->GetCellData()->GetNumberOfArrays(), 0);
            }
        }
        ASSERT_EQ(bodyTimes.size(), anim.size());
        std::size_t z = 0;
        for (const auto& st : bodyTimes) {
            // The animation's zone and the VTK file of a step hold the same points.
            EXPECT_EQ(anim[z].Points, static_cast<long long>(bodyPoints[st.first])) << "step " << st.first;
            EXPECT_NEAR(st.second, anim[z++].Time, 1e-12 * endTime) << "step " << st.first;
        }
        if (text.find("OutGridData") != std::string::npos) {
            EXPECT_EQ(gridFiles, static_cast<int>(anim.size()));
        }
        {
            auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
            reader->SetFileName(bodyFiles.rbegin()->second.c_str());
            reader->Update();
            vtkUnstructuredGrid* grid = reader->GetOutput();
            if (c.ElementBodies) {
                EXPECT_TRUE(AnyNonZero(grid->GetPointData()->GetArray("pres")));
            }
            if (c.Shells) {
                EXPECT_TRUE(AnyNonZero(grid->GetCellData()->GetArray("seqv")));
                EXPECT_TRUE(AnyNonZero(grid->GetPointData()->GetArray("seqv")));
            }
        }

        // The particle file: one step per output at the same times, or no
        // file when the model has no particles.
        const bool h5 = std::filesystem::exists(dir / "job.h5part");
        EXPECT_EQ(h5, c.ParticleFile);
        if (!c.ParticleFile) {
            EXPECT_NE(console.find("no H5Part file is written"), std::string::npos);
        }
        if (h5) {
            std::vector<double> times;
            std::vector<hsize_t> counts;
            H5PartSteps(dir / "job.h5part", times, counts);
            ASSERT_EQ(times.size(), anim.size());
            for (std::size_t i = 0; i < times.size(); ++i) {
                EXPECT_NEAR(times[i], anim[i].Time, 1e-12 * endTime) << i;
                EXPECT_GT(counts[i], 0u) << i;
            }
        }
    }
    vtkObject::GlobalWarningDisplayOn();
}

// The longest list the reader takes (nineteen variables besides the material
// number, a velocity component standing for all three) is written whole, in
// order and material number first, into the animation header, every
// particle .vtu file and every H5Part step, by every kind that writes them.
TEST(ResultFilesEverySolver, TheLongestListTakenIsWrittenWholeByEveryKind)
{
    const std::string list = "seqv|epef|pres|density|engk|engi|velocity_1|kelv|fail|sigy|damg|cp|tria|exx|eyy|ezz|body";
    const std::vector<std::string> names = {"mate", "seqv", "epef", "pres", "Density", "engk", "engi",
                                            "velocity_0", "velocity_1", "velocity_2", "kelv", "fail", "sigy",
                                            "damg", "cp", "tria", "exx", "eyy", "ezz", "body"};
    ASSERT_EQ(names.size(), 20u);
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.Example);
        ScratchDir dir;
        const std::string text =
            std::regex_replace(CaseText(c), std::regex(" var=\"[^\"]*\"/>"), " var=\"" + list + "\"/>");
        ASSERT_NE(text.find(list), std::string::npos);
        std::ofstream(dir / "job.xmp") << text;
        CTOLVAPP job;
        std::string console;
        ASSERT_TRUE(RunsWell(job, dir / "job", &console));

        std::string header = "VARIABLES = \"X\" \"Y\" \"Z\" ";
        for (const std::string& n : names)
            header += "\"" + n + "\" ";
        const std::string anim = ReadFile(dir / "job_anim.dat");
        EXPECT_NE(anim.find(header + "\n"), std::string::npos) << anim.substr(0, anim.find("ZONE"));

        int bodyFiles = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "job_vtu")) {
            if (entry.path().filename().string().compare(0, 9, "job_cell_") == 0)
                continue;
            SCOPED_TRACE(entry.path().filename().string());
            ++bodyFiles;
            auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
            reader->SetFileName(entry.path().c_str());
            reader->Update();
            vtkPointData* points = reader->GetOutput()->GetPointData();
            EXPECT_EQ(points->GetNumberOfArrays(), 18); // the velocity is one vector
            ASSERT_NE(points->GetArray("velocity"), nullptr);
            EXPECT_EQ(points->GetArray("velocity")->GetNumberOfComponents(), 3);
            for (const std::string& n : names)
                if (n.compare(0, 9, "velocity_") != 0) {
                    EXPECT_NE(points->GetArray(n.c_str()), nullptr) << n;
                }
        }
        EXPECT_GT(bodyFiles, 0);

        if (!c.ParticleFile)
            continue;
        const hid_t f = H5Fopen((dir / "job.h5part").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        ASSERT_GE(f, 0);
        int steps = 0;
        for (;; ++steps) {
            const std::string group = "Step#" + std::to_string(steps);
            if (H5Lexists(f, group.c_str(), H5P_DEFAULT) <= 0)
                break;
            H5G_info_t info;
            ASSERT_GE(H5Gget_info_by_name(f, group.c_str(), &info, H5P_DEFAULT), 0);
            EXPECT_EQ(info.nlinks, 23u) << group; // coordinates and the twenty
            for (const std::string& n : names)
                EXPECT_GT(H5Lexists(f, (group + "/" + n).c_str(), H5P_DEFAULT), 0) << group << " " << n;
        }
        H5Fclose(f);
        EXPECT_GT(steps, 1);
    }
}

// The gas solver's result file: a title and the variable names, one ordered
// zone per output at 0, 0.01, ..., 0.05 with the nodes' true coordinates; its
// listing and curve file hold one line per step with the gas's mass and
// energy. The scheme's density-switched smoothing is not in conservation form:
// the totals drift by a fraction of a percent while the blast stays inside
// the box.
TEST(ResultFilesEverySolver, TheGasExampleWritesTimedZonesAndItsTotals)
{
    ScratchDir dir;
    std::string text = ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/gas-blast/gas_blast.xmp");
    const std::string post = "<PostProcessing time_interval=\"0.01\"/>";
    const std::size_t at = text.find(post);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, post.size(),
                 "<PostProcessing time_interval=\"0.01\" h5part=\"1\"/><Restart time_interval=\"0.02\"/>\n");
    std::ofstream(dir / "job.xmp") << text;
    CTOLVAPP job;
    std::string console;
    ASSERT_TRUE(RunsWell(job, dir / "job", &console));
    const std::string warning =
        "*** Warning *** The gas solver writes no restart database; the restart output is switched off";
    EXPECT_EQ(Count(console, warning), 1u);
    EXPECT_EQ(Count(ReadFile(dir / "job.out"), warning), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "job.h5part"));

    const std::string plt = dir / "result.plt";
    const std::vector<Zone> zones = TecplotZones(plt);
    ASSERT_EQ(zones.size(), 6u);
    const CGrid& g = *job.Domain->Grid;
    vtkObject::GlobalWarningDisplayOff();
    vtkSmartPointer<vtkMultiBlockDataSet> blocks = ReadTecplot(plt);
    vtkObject::GlobalWarningDisplayOn();
    ASSERT_EQ(blocks->GetNumberOfBlocks(), 6u);
    for (unsigned z = 0; z < 6; ++z) {
        SCOPED_TRACE(z);
        EXPECT_NEAR(zones[z].Time, 0.01 * z, 1e-15);
        vtkDataSet* block = vtkDataSet::SafeDownCast(blocks->GetBlock(z));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetNumberOfPoints(), static_cast<vtkIdType>(g.NumNode));
        double bounds[6];
        block->GetBounds(bounds);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(bounds[2 * a], g.SpanL[a], 1e-6);
            EXPECT_NEAR(bounds[2 * a + 1], g.SpanU[a], 1e-6);
        }
        for (const char* name : {"Density", "Pressure", "Energy"})
            EXPECT_TRUE(AnyNonZero(block->GetPointData()->GetArray(name))) << name;
    }
    EXPECT_TRUE(AnyNonZero(vtkDataSet::SafeDownCast(blocks->GetBlock(5))->GetPointData()->GetArray("U")));

    // One listing line per step after the header and the line of t = 0.
    const std::vector<std::string> sta = Lines(ReadFile(dir / "job.sta"));
    ASSERT_EQ(sta.size(), job.Solver->IStep + 2u);
    EXPECT_EQ(sta[0].compare(0, 4, "Step"), 0);
    const std::vector<Zone> curve = TecplotZones(dir / "job_curv.dat");
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].Points, job.Solver->IStep + 1);
    double first[2] = {0, 0}, lastValues[2] = {0, 0};
    for (std::size_t i = 1; i < sta.size(); ++i) {
        std::istringstream in(sta[i]);
        double step, t, e, m;
        ASSERT_TRUE(in >> step >> t >> e >> m) << sta[i];
        if (i == 1) {
            EXPECT_EQ(t, 0.0);
            first[0] = m;
            first[1] = e;
        }
        lastValues[0] = m;
        lastValues[1] = e;
    }
    EXPECT_GT(first[0], 0.0);
    EXPECT_NEAR(lastValues[0], first[0], 1e-2 * first[0]);
    EXPECT_NEAR(lastValues[1], first[1], 1e-2 * first[1]);
}

// A save request (the workbench's Save Restart Files) to a kind without
// restart databases gives no file and the same warning, once per request,
// on the console and in the run log.
TEST(ResultFilesEverySolver, ASaveRequestToAKindWithoutDatabasesGivesTheWarning)
{
    ScratchDir dir;
    std::string text = ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/fem-bar-wall/fem_bar_wall.xmp");
    text = std::regex_replace(text, std::regex("<EndTime value=\"[^\"]*\"/>"), "<EndTime value=\"1.0e-6\"/>");
    std::ofstream(dir / "job.xmp") << text;
    CTOLVAPP job;
    std::string console;
    std::string name = "unchanged";
    {
        CaptureStreams capture;
        job.run((dir / "job").c_str());
        ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << capture.Out();
        // No restart interval: the set-up said nothing.
        EXPECT_EQ(capture.Out().find("restart database"), std::string::npos);
        job.save(name);
        console = capture.Out();
    }
    const std::string warning =
        "*** Warning *** The finite element solver writes no restart database; the restart output is switched off";
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(job.saveRefusal(), warning);
    EXPECT_EQ(Count(console, warning), 1u) << console;
    job.OutFile.flush();
    EXPECT_EQ(Count(ReadFile(dir / "job.out"), warning), 1u);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
        EXPECT_NE(entry.path().extension(), ".xq") << entry.path();
}
