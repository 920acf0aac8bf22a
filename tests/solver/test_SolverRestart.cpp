// Restart databases at the solver level: file name, header and its checks,
// solver records, refusals, failed writes and damaged files.

#include "body/BodyFactory.h"
#include "domain/DomainTestUtil.h"
#include "domain/GridTestUtil.h"
#include "domain/GZFile.h"
#include "domain/TestRestartFile.h"
#include "mpm/WriteResult.h"
#include "solver/Contact.h"
#include "solver/MPMSolver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <typeinfo>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testrestart;

namespace {

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder of its own per test.
std::string Folder(const std::string& name)
{
    const std::filesystem::path p = std::filesystem::path(::testing::TempDir()) / ("solver_restart_" + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

// Two point bodies in two components on one grid, a built solver and a writer.
struct Job
{
    ModelInput m{-0.5, 1.5, 0.25};
    std::unique_ptr<CWriteResult> result;
    std::unique_ptr<CMPMSolver> solver;
    std::ostringstream log, console;

    explicit Job(const std::string& base, int contactType = -1)
    {
        m.AddPoints("A", {{{1.0, 0.1, 0.1, 0.1}}, {{1.0, 0.2, 0.1, 0.1}}});
        m.AddPoints("B", {{{2.0, 0.6, 0.1, 0.1}}}).ComponentId = 2;
        m.In.ComponentNum = 2;
        m.In.NormalVectorWeight = {-16000, 0, 0};
        if (contactType >= 0) {
            m.In.Contact["enable"] = 1;
            m.In.Contact["contact_type"] = contactType;
        }
        m.In.Solution.EndTime = 1.0;
        EXPECT_TRUE(m.Build()) << m.Err.str();
        result.reset(new CWriteResult(base, 0));
        solver.reset(new CMPMSolver);
        solver->SetConsole(console);
        solver->Initial(&m.In, log, 0, &m.Dom);
    }

    bool Save()
    {
        CaptureStreams capture;
        return solver->SaveData(&m.Dom, result.get());
    }
};

// A loaded job: a fresh domain, writer and solver.
struct Loaded
{
    CDomain domain;
    std::unique_ptr<CWriteResult> result;
    CMPMSolver solver;
    std::ostringstream console;
    bool ok = false;

    Loaded(const std::string& base, unsigned step)
    {
        result.reset(new CWriteResult(base, step));
        solver.SetConsole(console);
        domain.Console = &console;
        CaptureStreams capture;
        ok = solver.LoadData(&domain, result.get(), step);
    }
};

// Header records written by hand, then the objects of a real database.
void WriteHeader(CDatabaseFile& f, const std::function<void(CDatabaseFile&)>& edit)
{
    f.WriteNameAndType("ProgramType", CDatabaseFile::TypeString);
    f.WriteString("Tolva");
    edit(f);
    f.WriteNameAndType("End", CDatabaseFile::TypeEnd);
}

// Names of the header records of a database, in order, up to its first "End".
std::vector<std::string> HeaderNames(const std::string& path)
{
    std::vector<std::string> names;
    Read(path, [&](CDatabaseFile& f) {
        std::string name;
        CDatabaseFile::DataType type;
        while (f.ReadNameAndType(name, type) && name != "End") {
            names.push_back(name + ":" + std::to_string(static_cast<int>(type)));
            f.SkipData(type);
        }
    });
    return names;
}

} // namespace

TEST(SolverRestart, FileNameHeaderAndRoundTrip)
{
    const std::string dir = Folder("header");
    Job job(dir + "/case1", 0);
    job.solver->IStep = 120;
    job.solver->CurrentTime = 2.5e-3;
    job.solver->ReportTime = 3.0e-3;
    job.solver->DTn = 1.0e-5;
    job.solver->NotConsiderVisForCp = true;
    ASSERT_TRUE(job.Save()) << job.console.str();
    const std::string path = dir + "/case1_120.xq";
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    const std::vector<std::string> header = {"ProgramType:1", "Precision:2", "FileVersion:1", "MPMVersion:1",
                                             "MPMRevision:1", "ParticlePropertySum:4",
                                             "ExtraParticlePropertySum:4"};
    EXPECT_EQ(HeaderNames(path), header);
    const std::vector<unsigned char> bytes = Gunzip(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(std::string("\x05\0Tolva", 7)), std::string::npos);
    EXPECT_NE(text.find(std::string("\x0c\0$Rev: 2167 $", 14)), std::string::npos);
    EXPECT_NE(text.find(std::string("ParticlePropertySum\x04\x1c\0", 22)), std::string::npos);
    EXPECT_NE(text.find(std::string("ExtraParticlePropertySum\x04\x3a\0", 27)), std::string::npos);
    // The objects in their order, the two nested solver records typed 0.
    const std::size_t w = text.find("CWriteResult\x0e"), d = text.find("CDomain\x0e"), s = text.find("CSolution\x0e");
    ASSERT_NE(w, std::string::npos);
    EXPECT_LT(w, d);
    EXPECT_LT(d, s);
    EXPECT_NE(text.find(std::string("SolverBaseInformation\0", 22)), std::string::npos);
    EXPECT_NE(text.find(std::string("ContactInformation\0", 19)), std::string::npos);
    // "CounterWarnIE" is typed 6 but holds one byte.
    EXPECT_NE(text.find(std::string("CounterWarnIE\x06\0\x0e\0EnergyFraction", 31)), std::string::npos);

    Loaded back(dir + "/case1", 120);
    ASSERT_TRUE(back.ok) << back.console.str();
    EXPECT_EQ(back.solver.IStep, 120u);
    EXPECT_EQ(back.solver.CurrentTime.load(), 2.5e-3);
    EXPECT_EQ(back.solver.ReportTime, 3.0e-3);
    EXPECT_EQ(back.solver.DTn, 1.0e-5);
    EXPECT_EQ(back.solver.EndTime, 1.0);
    EXPECT_TRUE(back.solver.Started);
    EXPECT_EQ(back.solver.MonitorEndTime, 1.0f);
    EXPECT_TRUE(back.solver.NotConsiderVisForCp);
    EXPECT_EQ(back.solver.Contact, 1);
    ASSERT_NE(back.solver.ContactObject, nullptr);
    EXPECT_EQ(typeid(*back.solver.ContactObject), typeid(CMPMContact));
    EXPECT_EQ(back.domain.BodyNum, 2);
    EXPECT_EQ(back.domain.Bodies[1]->Particles[0].Mass, 2.0);
    // The statistics of the loaded model are fresh.
    EXPECT_EQ(back.domain.ParticleNum, 3u);
}

// A restored grid makes its static cells where the bodies reach, as the grid
// of a new run does: none before the points are located, then the block
// around each point's cell with the records the whole lattice has there;
// a restored writer that writes grid files finds every cell made.
TEST(SolverRestart, ARestoredGridMakesItsCellsWhereTheBodiesReach)
{
    for (bool gridFiles : {false, true}) {
        SCOPED_TRACE(gridFiles ? "grid files" : "no grid result");
        const std::string dir = Folder(gridFiles ? "reach_files" : "reach");
        Job job(dir + "/case");
        job.result->WriteGridVTKData = gridFiles ? 1 : 0;
        ASSERT_TRUE(job.Save()) << job.console.str();
        Loaded back(dir + "/case", 0);
        ASSERT_TRUE(back.ok) << back.console.str();
        const CGrid* whole = job.m.Dom.Grid;
        CGrid* g = back.domain.Grid;
        ASSERT_TRUE(whole && g);
        ASSERT_EQ(g->NumCell, whole->NumCell);
        ASSERT_EQ(g->NumNode, whole->NumNode);
        if (gridFiles) {
            EXPECT_EQ(gridtest::CountCells(*g), g->NumCell);
            EXPECT_EQ(gridtest::CountNodes(*g), g->NumNode);
            continue;
        }
        EXPECT_TRUE(g->CellsOnReach);
        EXPECT_EQ(gridtest::CountCells(*g), 0u);
        EXPECT_EQ(gridtest::CountNodes(*g), 0u);
        for (std::uint16_t b = 0; b < back.domain.BodyNum; ++b)
            for (const CParticle& p : back.domain.Bodies[b]->Particles) {
                unsigned cell = 0;
                ASSERT_TRUE(g->InWhichCell(p.Position, cell));
                ASSERT_NE(g->Cells[cell], nullptr);
            }
        // The points lie in two corners of the box: a few blocks of cells.
        EXPECT_GT(gridtest::CountCells(*g), 0u);
        EXPECT_LT(gridtest::CountCells(*g), g->NumCell / 2);
        // The made cells and nodes are those of a new run's grid made
        // whole, where made.
        ModelInput w{-0.5, 1.5, 0.25};
        w.AddPoints("A", {{{1.0, 0.1, 0.1, 0.1}}, {{1.0, 0.2, 0.1, 0.1}}});
        w.AddPoints("B", {{{2.0, 0.6, 0.1, 0.1}}}).ComponentId = 2;
        w.In.ComponentNum = 2;
        w.In.NormalVectorWeight = {-16000, 0, 0};
        w.In.Output.cellresult = true;
        ASSERT_TRUE(w.Build()) << w.Err.str();
        const CGrid* made = w.Dom.Grid;
        ASSERT_NE(made, nullptr);
        ASSERT_FALSE(made->CellsOnReach);
        ASSERT_EQ(gridtest::CountCells(*made), made->NumCell);
        for (unsigned c = 0; c < g->NumCell; ++c) {
            const CBrickCell* a = g->Cells[c];
            if (!a)
                continue;
            const CBrickCell* wc = made->Cells[c];
            for (int k = 0; k < 8; ++k) {
                ASSERT_EQ(a->Node[k], wc->Node[k]) << "cell " << c;
                const CGridPoint* na = g->Nodes[a->Node[k]];
                const CGridPoint* nw = made->Nodes[a->Node[k]];
                ASSERT_NE(na, nullptr);
                for (int d = 0; d < 3; ++d) {
                    EXPECT_EQ(na->Position[d], nw->Position[d]);
                    EXPECT_EQ(na->Mode[d], nw->Mode[d]);
                }
            }
            for (int d = 0; d < 3; ++d)
                EXPECT_EQ(a->Boundary[d], wc->Boundary[d]) << "cell " << c;
        }
    }
}

TEST(SolverRestart, StepSizesContactClassAndSettingsThatAreNotStored)
{
    struct Case
    {
        int contactType;
        const std::type_info& contactClass;
        bool fixed;
    };
    const Case cases[] = {{1, typeid(CMPMContactBardenhagen), true}, {2, typeid(CMPMContactTovek), false}};
    for (const Case& c : cases) {
        const std::string dir = Folder("steps");
        Job job(dir + "/job", c.contactType);
        job.solver->FixedDT = c.fixed;
        job.solver->DTn1 = 4.0e-6;
        job.solver->DTn1h = 2.0e-6;
        job.solver->DTx = 3.0e-6;
        job.solver->DTn = 5.0e-6;
        job.solver->DampingOn = true;
        job.solver->Damping = 0.3;
        job.solver->IStep = 7;
        ASSERT_TRUE(job.Save());
        Loaded back(dir + "/job", 7);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(typeid(*back.solver.ContactObject), c.contactClass);
        EXPECT_EQ(back.solver.DTn, 5.0e-6);
        EXPECT_EQ(back.solver.DTn1, c.fixed ? 4.0e-6 : 0.0);
        EXPECT_EQ(back.solver.DTn1h, c.fixed ? 2.0e-6 : 0.0);
        EXPECT_EQ(back.solver.DTx, c.fixed ? 3.0e-6 : 0.0);
        // Damping is not restored: a damped relaxation may precede an undamped restart.
        EXPECT_FALSE(back.solver.DampingOn);
        EXPECT_EQ(back.solver.Damping, 0.0);
    }
}

TEST(SolverRestart, HeaderChecks)
{
    const std::string dir = Folder("checks");
    Job job(dir + "/job");
    job.solver->IStep = 3;
    ASSERT_TRUE(job.Save());
    const std::vector<unsigned char> good = Gunzip(dir + "/job_3.xq");
    // The bytes after the header: the three objects and the final "End".
    const std::size_t objects = [&] {
        const std::string t(good.begin(), good.end());
        return t.find("CWriteResult") - 2;
    }();
    const std::string name = dir + "/job_3.xq";
    const std::string head = "MPM Error in src/solver/Solver line ";
    const std::string pad(34, ' ');
    struct Case
    {
        std::function<void(CDatabaseFile&)> edit;
        bool loads;
        std::string message; // after the placed head and the line number
    };
    const Case cases[] = {
        {[](CDatabaseFile& f) {
             f.WriteNameAndType("MPMVersion", CDatabaseFile::TypeString);
             f.WriteString("9.9.9");
         },
         true, ""},
        {[](CDatabaseFile& f) {
             f.WriteNameAndType("ParticlePropertySum", CDatabaseFile::TypeInt16);
             f.WriteInt16(20);
         },
         true, ""},
        {[](CDatabaseFile& f) {
             f.WriteNameAndType("ParticlePropertySum", CDatabaseFile::TypeInt16);
             f.WriteInt16(29);
         },
         false,
         "Can't load the '" + name + "' file," + pad +
             "because the particle property sum of this program less than the one of the file.)\n"},
        {[](CDatabaseFile& f) {
             f.WriteNameAndType("ExtraParticlePropertySum", CDatabaseFile::TypeInt16);
             f.WriteInt16(59);
         },
         false,
         "Can't load the '" + name + "' file," + pad +
             "because the extra particle property sum of this program less than the one of the file.)\n"},
        {[](CDatabaseFile& f) {
             f.WriteNameAndType("Precision", CDatabaseFile::TypeBool);
             f.WriteBool(false);
         },
         false,
         "Can't load the '" + name + "' file," + pad + "because the precision of this program can't agree with the file. )\n"},
        {[](CDatabaseFile& f) {
             f.WriteNameAndType("FileVersion", CDatabaseFile::TypeString);
             f.WriteString("2.0");
         },
         false,
         "Can't load the '" + name +
             "' file, because the file version of this program is '1.0', but the version of the file is '2.0'.)\n"},
        {[](CDatabaseFile& f) {
             f.WriteNameAndType("ProgramType", CDatabaseFile::TypeString);
             f.WriteString("Other");
         },
         false,
         "Can't load the '" + name +
             "' file, because this program type is 'Tolva', but the type of the file is 'Other'.)\n"},
    };
    for (const Case& c : cases) {
        {
            CDatabaseFile f;
            ASSERT_TRUE(f.Open(name, CGZFile::Write));
            WriteHeader(f, c.edit);
            ASSERT_TRUE(f.Close());
        }
        std::vector<unsigned char> bytes = Gunzip(name);
        bytes.insert(bytes.end(), good.begin() + static_cast<long>(objects), good.end());
        Gzip(name, bytes.data(), bytes.size());
        Loaded back(dir + "/job", 3);
        EXPECT_EQ(back.ok, c.loads) << c.message;
        if (!c.loads) {
            const std::string out = back.console.str();
            ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
            EXPECT_EQ(out.substr(out.find(" (") + 2), c.message);
        }
    }
    // A missing file.
    Loaded missing(dir + "/job", 4);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.console.str().find("(Can't read the '" + dir + "/job_4.xq' file. )\n"), std::string::npos);
    // A state file that is no regular file is refused before it is opened:
    // /dev/zero would be read without end, a FIFO would wait for a writer.
    const struct
    {
        unsigned step;
        const char* kind;
    } others[] = {{5, "a device"}, {6, "a FIFO"}, {7, "a folder"}};
    ASSERT_EQ(::symlink("/dev/zero", (dir + "/job_5.xq").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/job_6.xq").c_str(), 0666), 0);
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/job_7.xq"));
    for (const auto& o : others) {
        SCOPED_TRACE(o.kind);
        Loaded other(dir + "/job", o.step);
        EXPECT_FALSE(other.ok);
        const std::string file = dir + "/job_" + std::to_string(o.step) + ".xq";
        EXPECT_NE(other.console.str().find("(Can't read the '" + file + "' file: it is " + o.kind +
                                           ", not a regular file.)\n"),
                  std::string::npos)
            << other.console.str();
    }
}

TEST(SolverRestart, ModelsADatabaseCannotContinueAreRefused)
{
    const std::string dir = Folder("refused");
    Job job(dir + "/job");
    job.solver->IStep = 5;
    // An older database under the real name stays as it was.
    {
        std::ofstream(dir + "/job_5.xq") << "older";
    }
    std::unique_ptr<CBody> bar(CreateBodyByKeyword("LineForBar"));
    bar->Title = "rod";
    bar->ElementType = BodyCode::Bars;
    bar->MatID = 1;
    CBody** bodies = new CBody*[3]{job.m.Dom.Bodies[0], job.m.Dom.Bodies[1], bar.release()};
    delete[] job.m.Dom.Bodies;
    job.m.Dom.Bodies = bodies;
    job.m.Dom.BodyNum = 3;
    EXPECT_FALSE(job.Save());
    EXPECT_EQ(job.console.str().substr(job.console.str().find(" (")),
              " (Can't write the '" + dir +
                  "/job_5.xq' file. )\nThe body 'rod' (LineForBar) is made of structural elements, which a database "
                  "cannot continue.\n");
    EXPECT_EQ(ReadFileBytes(dir + "/job_5.xq"), "older");
    EXPECT_FALSE(std::filesystem::exists(dir + "/job_5.xq.part"));
}

TEST(SolverRestart, AFailedWriteLeavesNoFileUnderTheRealName)
{
    const std::string dir = Folder("full");
    Job job(dir + "/job");
    job.solver->IStep = 9;
    // A file-size limit in a child process: the writes fail part way.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        testing::internal::CaptureStdout();
        const bool ok = job.solver->SaveData(&job.m.Dom, job.result.get());
        testing::internal::GetCapturedStdout();
        const std::string out = job.console.str();
        const bool message = out.find("(Can't write the '" + dir + "/job_9.xq' file. )\n") != std::string::npos;
        _exit(!ok && message ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/job_9.xq"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/job_9.xq.part"));
}

TEST(SolverRestart, DamagedDatabasesLoadAsFalse)
{
    const std::string dir = Folder("damaged");
    Job job(dir + "/job", 1);
    job.solver->IStep = 2;
    ASSERT_TRUE(job.Save());
    const std::vector<unsigned char> bytes = Gunzip(dir + "/job_2.xq");
    const std::string path = dir + "/job_2.xq";
    // Truncated at many lengths (every 7th byte and the last ones): refused.
    for (std::size_t n = 0; n < bytes.size(); n += (n + 40 < bytes.size() ? 7 : 1)) {
        Gzip(path, bytes.data(), n);
        Loaded back(dir + "/job", 2);
        EXPECT_FALSE(back.ok) << "truncated to " << n;
    }
    // Flipped bytes: either result, in bounded time, within bounds.
    unsigned seed = 99;
    for (int k = 0; k < 150; ++k) {
        std::vector<unsigned char> copy = bytes;
        for (int j = 0; j < 3; ++j) {
            seed = seed * 1103515245u + 12345u;
            copy[(seed >> 8) % copy.size()] ^= static_cast<unsigned char>(1u << ((seed >> 4) % 8));
        }
        Gzip(path, copy.data(), copy.size());
        Loaded back(dir + "/job", 2);
    }
    // A database of a solver kind without records: its empty solution
    // object runs into the end of the data.
    std::vector<unsigned char> empty(bytes.begin(), bytes.begin() + static_cast<long>(std::string(bytes.begin(), bytes.end()).find("CSolution") + 10));
    const unsigned char end[] = {3, 0, 'E', 'n', 'd', 0};
    empty.insert(empty.end(), end, end + sizeof end);
    Gzip(path, empty.data(), empty.size());
    Loaded none(dir + "/job", 2);
    EXPECT_FALSE(none.ok);
}

namespace {

// Position of a record's value in the uncompressed stream: after the name
// (two length bytes, the name) and its type byte.
std::size_t ValueOf(const std::vector<unsigned char>& bytes, const std::string& name)
{
    std::string head;
    head += static_cast<char>(name.size());
    head += '\0';
    head += name;
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t at = text.find(head);
    EXPECT_NE(at, std::string::npos) << name;
    return at == std::string::npos ? 0 : at + head.size() + 1;
}

template <class T> void Put(std::vector<unsigned char>& bytes, std::size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

} // namespace

// Records that pass the stream checks but describe a state no step can run
// on are refused with the damaged-file message: a transmitting material
// whose particles have no shear sound-speed slot (the material would write
// out of the particles' arrays), stored times and step sizes that are not
// finite or below zero, and a contact record naming more materials than
// the model has (refused before its friction table is allocated).
TEST(SolverRestart, DatabasesARunCannotGoOnFromAreRefused)
{
    const std::string dir = Folder("unsound");
    Job job(dir + "/job", 0);
    job.solver->IStep = 2;
    ASSERT_TRUE(job.Save());
    const std::vector<unsigned char> good = Gunzip(dir + "/job_2.xq");
    const std::string path = dir + "/job_2.xq";
    {
        Gzip(path, good.data(), good.size());
        Loaded back(dir + "/job", 2);
        ASSERT_TRUE(back.ok) << back.console.str();
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> edit;
    };
    const Case cases[] = {
        {"transmit", [](std::vector<unsigned char>& b) { b[ValueOf(b, "Transmit")] = 1; }},
        {"current time", [&](std::vector<unsigned char>& b) { Put(b, ValueOf(b, "CurrentTime"), nan); }},
        {"negative time", [&](std::vector<unsigned char>& b) { Put(b, ValueOf(b, "CurrentTime"), -1.0); }},
        {"end time", [&](std::vector<unsigned char>& b) { Put(b, ValueOf(b, "EndTime"), inf); }},
        {"step size", [&](std::vector<unsigned char>& b) { Put(b, ValueOf(b, "DTn"), -1.0e-6); }},
        {"step factor", [&](std::vector<unsigned char>& b) { Put(b, ValueOf(b, "DTScale"), nan); }},
        {"contact materials",
         [&](std::vector<unsigned char>& b) {
             Put(b, ValueOf(b, "MatNum"), std::int32_t{23169});
             Put(b, ValueOf(b, "Friction"), std::uint32_t{8u * 23170u * 23170u});
         }},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = good;
        c.edit(bytes);
        Gzip(path, bytes.data(), bytes.size());
        Loaded back(dir + "/job", 2);
        EXPECT_FALSE(back.ok) << c.what;
        EXPECT_NE(back.console.str().find("The '" + path + "' file is truncated or damaged."), std::string::npos)
                << c.what << ": " << back.console.str();
    }
}
