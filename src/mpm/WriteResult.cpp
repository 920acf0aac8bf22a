// Result writer: construction, set-up from the Output section, result files,
// scheduling, last-step output and the writer's restart record.

#include "mpm/WriteResult.h"
#include "mpm/OutputPath.h"

#include "body/Body.h"
#include "domain/AGrid.h"
#include "mpm/WriterLibrary.h"
#include "domain/ConsoleStream.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/GZFile.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "input/SetUpRefusals.h"
#include "mpm/Clock.h"
#include "mpm/Platform.h"
#include "solver/Solver.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <algorithm>
#include <iostream>
#include <map>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

// One name per output code, in the order of the codes. The restart record stores the codes as
// numbers, so moving an entry along with its code changes what older state files select. An entry
// too few would still compile and leave a null pointer at the end of the table.
const char* const OutputVariableNames[OutputCode::Count] = {
    "none",    "seqv",   "epef",   "mate",    "pres",    "Density",      "engk",    "engi",
    "velocity_0", "velocity_1", "velocity_2", "kelv", "fail", "sigy",   "damg",    "cp",
    "tria",    "exx",    "eyy",    "ezz",     "body",    "com",          "posx",    "posy",
    "posz",    "vol",    "Mass",   "PointIdFlags", "fvoid", "lam",      "shat",    "SigmaX",
    "SigmaY",  "SigmaZ", "SigmaXY", "SigmaYZ", "SigmaXZ"};

std::string IntToString(int value)
{
    // Sixteen characters hold any 32-bit int: the longest, -2147483648, takes eleven and the
    // terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// Replaces each byte that is not an ASCII letter, a digit, '_', '.' or '-' by '_': "Rod 1/a"
// becomes "Rod_1_a". The ranges are compared directly, so the locale has no say and a multi-byte
// character gives one '_' per byte. Different texts can give the same part ("a b" and "a/b"), and
// an empty text stays empty.
std::string SafeFileNamePart(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '.' || c == '-';
        if (!ok)
            c = '_';
    }
    // A leading dot would make a hidden file on Unix, or with ".." name the parent folder.
    if (!out.empty() && out[0] == '.')
        out[0] = '_';
    return out;
}

namespace {

// Both the console and the run log receive a message line.
void Both(std::ostream& log, const std::string& text)
{
    // std::endl flushes both streams, so the line is out even when an exception follows at once,
    // as in InputError.
    Tolva::ConsoleStream() << text << std::endl;
    log << text << std::endl;
}

void SetNumberFormat(std::ostream& s)
{
    // Fixes the look of the numbers in the result files: 0.00123456 is written as 1.2346e-03.
    // OpenTextFile applies it after each opening.
    s.setf(std::ios::scientific, std::ios::floatfield);
    s.setf(std::ios::right, std::ios::adjustfield);
    s.precision(4);
}

// A line request as its input gives it: the keyword and its three values.
std::string LineText(const char* keyword, const std::map<std::string, double>& line)
{
    // A key the input left out is shown as 0, the value the set-up takes for it. A request with
    // normal 2 and x 0.5 reads: GridLineResults normal="2" x="0.5" y="0".
    std::ostringstream s;
    s << keyword;
    for (const char* key : {"normal", "x", "y"}) {
        const auto it = line.find(key);
        s << ' ' << key << "=\"" << (it == line.end() ? 0.0 : it->second) << '"';
    }
    return s.str();
}

// A line that meets nothing gives no file: a zone of no rows is one that
// readers cannot get past.
void LineMeetsNothing(std::ostream& log, const std::string& line, const std::string& what, const char* file)
{
    Both(log, "+++ Warning +++  " + line + " meets no " + what + "; no " + file + " file is written");
}

[[noreturn]] void InputError(std::ostream& log, const std::string& text)
{
    // The message reaches the console and the run log before the throw. As the function does not
    // return, the set-up code after a call may rely on the condition that was tested.
    Both(log, text);
    throw TOLVA_EXCEPTION(text).Shown(true, true);
}

// A named record of the restart group: its head, then its value.
void Float64Record(CDatabaseFile& f, const char* name, double v)
{
    // The type in the head must match the Write call that follows: Unserialize picks its Read call
    // by name and type, and skips a record it does not know by the type alone.
    f.WriteNameAndType(name, CDatabaseFile::TypeFloat64);
    f.WriteFloat64(v);
}

void BoolRecord(CDatabaseFile& f, const char* name, bool v)
{
    f.WriteNameAndType(name, CDatabaseFile::TypeBool);
    f.WriteBool(v);
}

void Int16Record(CDatabaseFile& f, const char* name, std::int16_t v)
{
    f.WriteNameAndType(name, CDatabaseFile::TypeInt16);
    f.WriteInt16(v);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

CWriteResult::CWriteResult(const std::string& basePath, std::uint32_t step, bool continued, bool holdFiles)
    : BasePath(basePath), m_FilesHeld(holdFiles)
{
    // The job title is the last part of the path: "runs/a/impact" gives "impact". The backslash is
    // looked for only when the path has no '/'; without either the whole path is the title.
    std::size_t slash = BasePath.find_last_of('/');
    if (slash == std::string::npos)
        slash = BasePath.find_last_of('\\');
    JobTitle = slash == std::string::npos ? BasePath : BasePath.substr(slash + 1);
    // A continued run gets a suffix even at step 0, which keeps its files apart from those of the
    // first run. With the base "out/rod", a run continued at step 1200 writes
    // "out/rod_1200_curv.dat" and a new one "out/rod_curv.dat".
    StepSuffix = continued || step > 0 ? "_" + std::to_string(step) : std::string();
    AnimFileName = BasePath + StepSuffix + "_anim.dat";
    CurvFileName = BasePath + StepSuffix + "_curv.dat";
    // A job continued from a state file writes its own particle file, so the
    // original run's file is never opened for writing again.
    H5ptFileName = BasePath + StepSuffix + ".h5part";

    // CurveCodes, CurveBodies and CurveParticles run in parallel, one entry per curve. The two
    // energies come first and take body 0 and particle 0 as fillers to keep the lengths equal.
    // ClearSelections sets the same start values, so a change here belongs there too.
    CurveCount = 2;
    CurveCodes = {OutputCode::Engk, OutputCode::Engi};
    CurveBodies = {0, 0};
    CurveParticles = {0, 0};
    OutputOptionCount = 1;
    OutputOptions[0] = OutputCode::Mate;

    // Opening empties an existing curve file, so a held writer leaves it alone until ReleaseFiles.
    // A writer without a base path opens no file at all.
    if (!BasePath.empty() && !m_FilesHeld)
        OpenTextFile(CurvFile, CurvFileName);
}

void CWriteResult::ReleaseFiles()
{
    if (!m_FilesHeld)
        return;
    // Cleared before the calls below: while it is set, RemoveOwnVTKFiles returns at once and
    // OpenResultFiles only notes the request. The early return above makes a second release do
    // nothing, so files already being written are not emptied again.
    m_FilesHeld = false;
    RemoveOwnVTKFiles();
    if (!BasePath.empty())
        OpenTextFile(CurvFile, CurvFileName);
    // Carries out the request that OpenResultFiles noted while the files were held. The switches
    // are read now, so it opens what the finished set-up has left on.
    if (m_OpenHeld)
        OpenResultFiles(m_OpenHeldWithH5pt);
    m_OpenHeld = false;
}

CWriteResult::~CWriteResult()
{
    CloseH5pt();
}

void CWriteResult::CloseH5pt()
{
    // The pointer is cleared after closing, so a further call does nothing. OpenResultFiles relies
    // on this before it opens a new file, and so does the destructor after an earlier close.
    if (H5ptFile) {
        Tolva::Writers().H5Close(H5ptFile);
        H5ptFile = nullptr;
    }
}

void CWriteResult::OpenTextFile(std::ofstream& file, const std::string& path)
{
    // The same stream may be opened again by a second set-up. Its old file is closed first, and
    // clear then drops the error state, which a close that could not write its last bytes would
    // leave set.
    if (file.is_open())
        file.close();
    file.clear();
    int error = 0;
    if (!OutputPath::OpenStream(file, path, std::ios::out | std::ios::trunc, error))
        throw TOLVA_EXCEPTION("Can't open the result file '" + path + "'" + OutputPath::OpenCause(error));
    SetNumberFormat(file);
}

void CWriteResult::WriteRows(std::ostream& file, std::size_t batch)
{
    // Rows gather in m_Rows and go out in one write once they reach batch bytes: with a batch of
    // 1000, 999 bytes wait and 1000 go out whole. A batch of 0 writes whatever is there. The one
    // buffer serves any stream passed in, so it has to be emptied before rows for another file are
    // added.
    if (m_Rows.empty() || m_Rows.size() < batch)
        return;
    file.write(m_Rows.data(), static_cast<std::streamsize>(m_Rows.size()));
    m_Rows.clear();
}

void CWriteResult::CheckWritten(std::ostream& file, const std::string& path)
{
    // A full disk may show only when the buffered bytes reach the system, so the stream is flushed
    // before it is tested. The error state of a stream stays set, so the test also catches a write
    // that failed earlier.
    file.flush();
    if (!file)
        throw TOLVA_EXCEPTION("Can't write the result file '" + path + "'" +
                              (OutputPath::IsFifo(path) ? std::string(": ") + OutputPath::ReaderGoneReason : ""));
}

// ---------------------------------------------------------------------------
// Output variables

OutputVariable CWriteResult::ResOption(const std::string& keyword, std::ostream& log)
{
    // An unknown keyword is reported and comes back as Unknown. The callers then leave that
    // variable out and the run goes on.
    const OutputVariable code = OutputSelection::Code(keyword);
    if (code == OutputCode::Unknown)
        Both(log, "Invalid option for OUTR in line : " + keyword);
    return code;
}

void CWriteResult::AddOutputOption(const std::string& keyword, std::ostream& log)
{
    const OutputVariable code = ResOption(keyword, log);
    if (code == OutputCode::Unknown)
        return;
    // Appends one code to the selection. A code that finds the table full is dropped without a
    // message.
    auto add = [&](OutputVariable c) {
        // A variable named twice (or a velocity component after another one)
        // is written once: data sets of one name cannot be told apart.
        if (std::find(OutputOptions, OutputOptions + OutputOptionCount, c) != OutputOptions + OutputOptionCount)
            return;
        if (OutputOptionCount < MaxOutputOptions)
            OutputOptions[OutputOptionCount++] = c;
    };
    // "All" replaces whatever was chosen before by the codes 1 to MaxOutputOptions in their order.
    // Keywords after it change nothing, since the table is full.
    if (code == OutputCode::All) {
        for (unsigned c = 1; c <= MaxOutputOptions; ++c)
            OutputOptions[c - 1] = static_cast<OutputVariable>(c);
        OutputOptionCount = MaxOutputOptions;
    } else if (code >= OutputCode::Velocity0 && code <= OutputCode::Velocity2) {
        // Naming one component selects all three: "velocity_1" after the starting choice gives
        // mate, velocity_0, velocity_1, velocity_2. The range test above needs the three codes to
        // follow one another.
        add(OutputCode::Velocity0);
        add(OutputCode::Velocity1);
        add(OutputCode::Velocity2);
    } else {
        add(code);
    }
}

// ---------------------------------------------------------------------------
// Set-up

namespace {

// Tests the characters from "from" up to, but not including, "to". An empty range gives false, so
// a name with nothing between its last '_' and ".vtu" does not count as having a step.
bool AllDigits(const std::string& text, std::size_t from, std::size_t to)
{
    if (from >= to)
        return false;
    for (std::size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

} // namespace

bool CWriteResult::IsOwnVTKFile(const std::string& name) const
{
    // "<run>_<step>.vtu", "<run>_cell_<step>.vtu", "<run>_<body>_<step>.vtu",
    // the body's of this run or of an earlier one that had other bodies. A
    // continued run's files, "<run>_<state>_...", are never taken for a
    // body's: no body name part reads as a step (BodyFileNamePart).
    const std::string run = JobTitle + StepSuffix + "_";
    // The name must be longer than the prefix and the extension together, so at least one
    // character lies between them. This also keeps the searches below within the name.
    if (name.size() <= run.size() + 4 || name.compare(0, run.size(), run) != 0 ||
        name.compare(name.size() - 4, 4, ".vtu") != 0)
        return false;
    const std::size_t end = name.size() - 4;
    // The search finds something in each case, because the prefix just compared ends in '_'. What
    // follows the last '_' must be the step number.
    const std::size_t last = name.find_last_of('_', end - 1);
    if (!AllDigits(name, last + 1, end))
        return false;
    // For a run "rod", "rod_120.vtu" ends here: its last '_' is the one that closes the prefix,
    // and the step follows directly.
    if (last + 1 == run.size())
        return true;
    // Looks at the part between the prefix and the step. For the run "rod", "rod_cell_50.vtu"
    // starts with no digit there and is its own. "rod_1200_50.vtu" has digits alone up to a '_',
    // the mark of a run continued at step 1200, and is refused. "rod_2bar_50.vtu" is accepted, as
    // a letter follows the digit. The search cannot come back empty, since the '.' of the
    // extension ends the digits at the latest.
    const std::size_t digits = name.find_first_not_of("0123456789", run.size());
    return !(digits > run.size() && (digits == last || name[digits] == '_'));
}

void CWriteResult::PrepareVTKFolder()
{
    const fs::path folder(BasePath + "_vtu");
    std::error_code ec;
    // Success is judged by whether the folder is there afterwards and not by the result of the
    // creation, so a folder that another process makes in the meantime is accepted.
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec))
            throw TOLVA_EXCEPTION("Can't create the result folder '" + folder.string() + "'");
    }
    // Kept with its trailing slash so that a file name can be appended directly: the base
    // "out/rod" gives "out/rod_vtu/".
    VTKFolder = folder.string() + "/";
}

void CWriteResult::RemoveOwnVTKFiles()
{
    // Nothing is removed while the files are held, before PrepareVTKFolder has set the folder, or
    // when neither VTK output is on.
    if (m_FilesHeld || VTKFolder.empty() || (WriteVTKData == 0 && WriteGridVTKData == 0))
        return;
    // Only plain files go: a link, a FIFO or a device standing at such a name
    // is the user's and is written through.
    std::error_code ec;
    // The error code keeps a folder that cannot be opened from throwing; the loop then has no
    // entries. A file that cannot be removed is passed over in the same way.
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(VTKFolder), ec)) {
        std::error_code kind;
        if (fs::is_regular_file(e.symlink_status(kind)) && IsOwnVTKFile(e.path().filename().string()))
            fs::remove(e.path(), kind);
    }
}

void CWriteResult::FindNearestParticle(double x, double y, double z, CDomain* domain, unsigned repeat)
{
    // Picks the grid whose cell size limits the search: the regular grid, else the first of
    // several grids, else the adaptive grid. With none of them the limits stay infinite and the
    // nearest record wins at whatever distance.
    const CGrid* grid = domain->Grid ? domain->Grid : (domain->GridNum > 0 ? domain->Grids[0] : nullptr);
    double window[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double best = HUGE_VAL;
    // Without a regular grid the adaptive grid's root cell size sets the window.
    const double* cell = grid ? grid->DCell : (domain->AGrid ? domain->AGrid->DCell : nullptr);
    if (cell) {
        for (int a = 0; a < 3; ++a)
            window[a] = cell[a];
        // A match must lie within one cell size along each axis and also nearer than the mean cell
        // size. With cells of 1 x 1 x 4 the mean is 2, so a particle 2.5 away along z passes the
        // window but is not taken.
        best = (cell[0] + cell[1] + cell[2]) / 3.0;
    }
    const double p[3] = {x, y, z};
    std::uint32_t bestBody = 0, bestRecord = 0;
    auto consider = [&](const double* q, std::uint32_t b, std::uint32_t i) {
        // Written as a negated "less than" so that a NaN coordinate is rejected too.
        for (int a = 0; a < 3; ++a)
            if (!(std::fabs(q[a] - p[a]) < window[a]))
                return;
        const double d = std::sqrt((q[0] - x) * (q[0] - x) + (q[1] - y) * (q[1] - y) + (q[2] - z) * (q[2] - z));
        // The strict comparison keeps the first of several records at the same distance, in the
        // order of bodies and of records within a body.
        if (d < best) {
            best = d;
            bestBody = b;
            bestRecord = i;
        }
    };
    for (std::uint32_t b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        // The element type decides which array is searched: RotNodes above 200, Nodes for other
        // nonzero types, Particles for 0. The index stored for the curve counts within that array,
        // so code that reads CurveParticles has to choose the array by the same rule.
        if (body.ElementType > 200) {
            for (std::uint32_t i = 0; i < body.RotNodes.size(); ++i)
                consider(body.RotNodes[i].Position, b, i);
        } else if (body.ElementType != 0) {
            for (std::uint32_t i = 0; i < body.Nodes.size(); ++i)
                consider(body.Nodes[i].Position, b, i);
        } else {
            for (std::uint32_t i = 0; i < body.Particles.size(); ++i)
                consider(body.Particles[i].Position, b, i);
        }
    }
    // Adds one entry per variable of the point, and the caller then adds as many codes, which
    // keeps the three curve arrays in step. When no record was near enough the entries are body 0,
    // record 0.
    for (unsigned r = 0; r < repeat; ++r) {
        CurveBodies.push_back(bestBody);
        CurveParticles.push_back(bestRecord);
    }
}

void CWriteResult::ReadTimeHistories(CParseXMP* parser, CDomain* domain, std::ostream& log, bool pointsAsParticles)
{
    CGrid* grid = domain->Grid;
    bool pointsLeftOut = false;
    for (const CParseXMP::TimeHistoryProp& th : parser->Output.TimeHistories) {
        // Unknown names are left out here, so a history whose names are all unknown has no codes
        // and adds no particle curve.
        std::vector<OutputVariable> codes;
        for (const std::string& v : th.var) {
            const OutputVariable c = ResOption(v, log);
            // A repeated name gives its columns once.
            if (c != OutputCode::Unknown && std::find(codes.begin(), codes.end(), c) == codes.end())
                codes.push_back(c);
        }
        // Chooses which entries become particle curves. With pointsAsParticles the Point entries
        // are taken and the Particle entries ignored; without it the Particle entries are taken
        // here and the Point entries become grid probes further down.
        std::vector<const std::map<std::string, double>*> particles;
        for (const auto& p : th.Particles)
            if (!pointsAsParticles)
                particles.push_back(&p);
        if (pointsAsParticles)
            for (const auto& p : th.Points)
                particles.push_back(&p);
        // Checked before anything is added: each particle takes one curve per variable, so 2
        // curves so far and 3 particles with 4 variables make 14.
        if (CurveCodes.size() + particles.size() * codes.size() > MaxCurves)
            InputError(log, SetUpRefusal::TooManyCurves(MaxCurves, CurveSelection::Energies));
        auto value = [](const std::map<std::string, double>& m, const char* key) {
            const auto it = m.find(key);
            return it == m.end() ? 0.0 : it->second;
        };
        // FindNearestParticle adds the bodies and records for all codes of the point, and the loop
        // after it adds the codes in the same number. Changing one without the other shifts each
        // later curve.
        for (const auto* p : particles) {
            FindNearestParticle(value(*p, "x"), value(*p, "y"), value(*p, "z"), domain,
                                static_cast<unsigned>(codes.size()));
            for (OutputVariable c : codes)
                CurveCodes.push_back(c);
        }
        CurveCount = static_cast<std::uint8_t>(CurveCodes.size());
        if (pointsAsParticles || th.Points.empty())
            continue;
        // A kind whose bodies never reach the grid would give its probes
        // nothing but zeros, and the adaptive grid has no regular nodes to
        // probe: they are left out, said once.
        const bool adaptiveOnly = !grid && domain->AGrid;
        if (!RunSolver.BodiesOnGrid || adaptiveOnly) {
            if (!pointsLeftOut)
                Both(log, "+++ Warning +++  The " + RunSolver.Kind +
                              (adaptiveOnly ? " solver has no regular grid" : " solver puts no body on the grid") +
                              "; the time histories at points (TimeHistory Point) are not written");
            pointsLeftOut = true;
            continue;
        }

        // Probe points of the grid.
        if (!grid || !grid->FixedGridSize)
            InputError(log, "*** INPUT ERROR *** Time histories at points need a regular grid of fixed size");
        // The first history with probe points sets the components; those of later histories are
        // not read.
        if (CurveComponents.empty())
            CurveComponents.assign(th.Components.begin(), th.Components.end());
        // The variables of the probes form one list without repeats, gathered over the histories.
        // Nothing ties a variable to the points it was given with: a history asking for pres and
        // another asking for Density leave one list of both.
        for (OutputVariable c : codes) {
            bool known = false;
            for (OutputVariable k : PointCurveCodes)
                known = known || k == c;
            if (!known)
                PointCurveCodes.push_back(c);
        }
        // One mark per grid node, shared with the ProfileLineResults set-up in Initial. It is
        // reset only when its size does not fit the grid, so marks of several requests add up.
        if (m_NodeMarks.size() != grid->NumNode)
            m_NodeMarks.assign(grid->NumNode, 0);
        for (const auto& p : th.Points) {
            const double q[3] = {value(p, "x"), value(p, "y"), value(p, "z")};
            CurvePoints.insert(CurvePoints.end(), q, q + 3);
            unsigned cell;
            // Marks the eight corner nodes of the cell that holds the point. A point outside the
            // grid, or in a cell that was not made, marks nothing but keeps its place in
            // CurvePoints.
            if (grid->InWhichCell(q, cell) && grid->Cells[cell])
                for (int k = 0; k < 8; ++k)
                    m_NodeMarks[grid->Cells[cell]->Node[k]] = 1;
        }
    }
}

// Sets the writer up in an order that matters. The requests are copied first, then those the
// solver kind, grid or bodies cannot serve are switched off with a warning or refused with an
// error. After that come the variables, curves and lines, which may still switch their own file
// off when they meet nothing. The files are opened last, because OpenResultFiles goes by the
// switches as they then stand.
void CWriteResult::Initial(CParseXMP* parser, CDomain* domain, std::ostream& log, bool restart)
{
    const CParseXMP::OutputProp& out = parser->Output;
    CGrid* grid = domain->Grid;
    // Results that read the whole grid find every cell and node (a grid
    // made for other results has them where the bodies reached).
    if (grid && CGrid::ResultsReadWholeGrid(*parser))
        grid->MakeEveryCell();
    if (restart)
        ClearSelections();

    ReportTi = out.print_time;
    ReportMomentum = out.print_momentum;
    const auto rc = parser->Contact.find("record_contact_force");
    // A missing key means off, and so does any value other than exactly 1.
    RecordContactForce = rc != parser->Contact.end() && rc->second == 1.0;
    WriteVTKData = out.vtk_data;
    WriteGridVTKData = out.OutGridData;
    WriteTecplot = out.tecplot;
    WriteCellResult = out.cellresult;
    WriteH5pt = out.h5part;
    // The gas solver writes its own file ("result.plt"), the step listing
    // and the curve file; the particle and grid writers have nothing to show.
    const bool gas = parser->Solution.RequestFDM;
    if (gas && (WriteVTKData != 0 || WriteGridVTKData != 0 || WriteTecplot || WriteCellResult || WriteH5pt ||
                out.StaFragTimeInterval != 0.0 || out.BoundaryForce || !out.GridLineResults.empty() ||
                !out.ProfileLineResults.empty() || !out.FEMProfileResults.empty())) {
        WriteVTKData = WriteGridVTKData = 0;
        WriteTecplot = WriteCellResult = WriteH5pt = false;
        Both(log, "+++ Warning +++  The gas solver writes its results to result.plt; the particle and grid result "
                  "files are switched off");
    }
    // The adaptive grid is accepted as well, since WriteFrame has a writer of its own for it.
    if (WriteGridVTKData != 0 && !grid && !domain->AGrid)
        InputError(log, "*** INPUT ERROR *** OutGridData needs a regular grid");
    if (WriteVTKData != 0 || WriteGridVTKData != 0) {
        PrepareVTKFolder();
        // A continued run clears its series once its modification file is
        // read (CTOLVAPP::load), a held writer once its job is set up.
        if (!m_Restored)
            RemoveOwnVTKFiles();
    }

    OutputMemory = out.memory;
    OutputOccupiedCellPercentage = out.cell_occupy;
    StaFragTimeInterval = gas ? 0.0 : out.StaFragTimeInterval;
    StaFragSize = out.StaFragSize;
    WriteBoundaryForce = out.BoundaryForce && !gas;
    if (grid && (!grid->FixedGridSize || !grid->StaticCell) && WriteCellResult) {
        WriteCellResult = false;
        Both(log, "+++ Warning +++  Cell output disabled for dynamic grid");
    }
    bool gridLines = !gas;
    // The adaptive grid has no faces and no regular cells: as the kinds whose
    // bodies never reach the grid, it makes none of these and says so once.
    const bool lines = !out.GridLineResults.empty() || !out.ProfileLineResults.empty();
    if (!gas && !grid && (WriteCellResult || WriteBoundaryForce || OutputOccupiedCellPercentage || lines)) {
        // Collects the names of the outputs asked for, so that one warning covers them all, for
        // example "cellresult, BoundaryForce".
        std::string asked;
        for (const auto& [on, name] : {std::pair<bool, const char*>{WriteCellResult, "cellresult"},
                                       {WriteBoundaryForce, "BoundaryForce"},
                                       {OutputOccupiedCellPercentage, "cell_occupy"},
                                       {!out.GridLineResults.empty(), "GridLineResults"},
                                       {!out.ProfileLineResults.empty(), "ProfileLineResults"}})
            if (on)
                asked += (asked.empty() ? "" : ", ") + std::string(name);
        // Clearing gridLines also skips the next check and both line set-ups below, so the user
        // gets this one warning and the line set-ups do not stop the run for want of a grid.
        WriteCellResult = WriteBoundaryForce = OutputOccupiedCellPercentage = gridLines = false;
        Both(log, "+++ Warning +++  The " + RunSolver.Kind + " solver has no regular grid; no " + asked +
                      " output is written");
    }
    // A solver kind that puts no body on the grid would write grid files of
    // zeros: it writes none.
    if (gridLines && !RunSolver.BodiesOnGrid &&
        (WriteCellResult || WriteBoundaryForce || !out.GridLineResults.empty() || !out.ProfileLineResults.empty())) {
        WriteCellResult = WriteBoundaryForce = gridLines = false;
        Both(log, "+++ Warning +++  The " + RunSolver.Kind +
                      " solver puts no body on the grid; no grid result file (cellresult, BoundaryForce, "
                      "GridLineResults, ProfileLineResults) is written");
    }

    // Nor would its grid files' node values be more than zeros: the grid is
    // written without them.
    if (!gas && !RunSolver.BodiesOnGrid && WriteGridVTKData >= 2) {
        WriteGridVTKData = 1;
        Both(log, "+++ Warning +++  The " + RunSolver.Kind +
                      " solver puts no body on the grid; the grid files (OutGridData) hold no node values");
    }

    // The particle file holds particles only: a model that has none and can
    // make none (no particle body, no coupled hexahedra) gets no file.
    if (WriteH5pt) {
        bool particles = false;
        for (unsigned b = 0; b < domain->BodyNum; ++b) {
            const std::uint16_t code = domain->Bodies[b]->ElementType;
            particles = particles || code == BodyCode::Particles || code == BodyCode::ShellParticles ||
                        (code == BodyCode::Hexahedra && parser->Solution.UseFEMPSolver);
        }
        if (!particles) {
            WriteH5pt = false;
            Both(log, "+++ Warning +++  The model has no particle body; no H5Part file is written");
        }
    }
    // Fragments are counted by the explicit MPM solver, for the bodies that
    // give a fragment size.
    if (StaFragTimeInterval != 0.0 && !RunSolver.CountsFragments) {
        StaFragTimeInterval = 0.0;
        Both(log, "+++ Warning +++  The " + RunSolver.Kind +
                      " solver counts no fragments; no fragment statistics are written");
    }
    // StaFragTimeInterval is tested again because the check above may just have cleared it. One
    // body with a nonzero CountFragDp is enough to keep the statistics.
    if (StaFragTimeInterval != 0.0) {
        bool counted = false;
        for (unsigned b = 0; b < domain->BodyNum; ++b)
            counted = counted || domain->Bodies[b]->CountFragDp != 0.0;
        if (!counted) {
            StaFragTimeInterval = 0.0;
            Both(log, "+++ Warning +++  No body gives CountFragDp; no fragment statistics are written");
        }
    }
    OutTi = out.time_interval;
    MPMFileTi = out.RestartTimeInterval;
    if (MPMFileTi > 0.0)
        WriteMPMFile = true;
    else if (restart)
        WriteMPMFile = false; // a restored switch without an interval would save every step

    // The names add to what the list already holds. After construction or ClearSelections that is
    // mate, so mate stays the first variable even when the input does not name it.
    for (const std::string& v : out.var)
        AddOutputOption(v, log);

    ReadTimeHistories(parser, domain, log, false);

    auto get = [](const std::map<std::string, double>& m, const char* key) {
        const auto it = m.find(key);
        return it == m.end() ? 0.0 : it->second;
    };
    // Cross coordinates of a line along axis d: the two other axes.
    auto cross = [](int d, int& a, int& b) {
        // The direction 0 gives the axes 1 and 2, direction 1 gives 0 and 2, and direction 2 gives
        // 0 and 1. The x and y of a line request are positions along these two axes, so with
        // normal 0 they mean y and z.
        a = d == 0 ? 1 : 0;
        b = d == 2 ? 1 : 2;
    };

    if (!out.GridLineResults.empty() && gridLines) {
        const double normal = get(out.GridLineResults, "normal");
        ProfileX = get(out.GridLineResults, "x");
        ProfileY = get(out.GridLineResults, "y");
        // The negated form also rejects NaN. A fraction passes and is cut by the cast below: 1.7
        // gives direction 1.
        if (!(normal >= 0.0 && normal < 3.0)) {
            log << "***Error*** 1st parameter of PROF should be 0/1/2";
            Tolva::ConsoleStream() << "***Error*** 1st parameter of PROF should be 0/1/2";
        } else if (!grid) {
            InputError(log, "*** INPUT ERROR *** GridLineResults needs a regular grid");
        } else if (!grid->FixedGridSize || !grid->StaticCell) {
            Both(log, "+++ Warning +++  Profile on a line disabled for dynamic grid");
        } else {
            WriteProfile = true;
            ProfileDirection = static_cast<std::uint8_t>(normal);
            int a, b;
            cross(ProfileDirection, a, b);
            std::uint32_t marked = 0;
            // Marks the nodes less than half a cell from the line on both cross axes, which is the
            // nearest row. With cells of 0.2, a line at 1.05 takes the nodes at 1.0. A line midway
            // between two rows is not strictly nearer to either and may mark none; the count then
            // switches the file off.
            for (std::uint32_t n = 0; n < grid->NumNode; ++n) {
                const CGridPoint* node = grid->Nodes[n];
                if (node && grid->NodeMark && std::fabs(node->Position[a] - ProfileX) < grid->DCell[a] / 2.0 &&
                    std::fabs(node->Position[b] - ProfileY) < grid->DCell[b] / 2.0) {
                    grid->NodeMark[n] = 1;
                    ++marked;
                }
            }
            if (marked == 0) {
                WriteProfile = false;
                LineMeetsNothing(log, LineText("GridLineResults", out.GridLineResults), "grid node", "_profile.dat");
            }
        }
    }

    if (!out.ProfileLineResults.empty() && gridLines) {
        const double normal = get(out.ProfileLineResults, "normal");
        const double cx = get(out.ProfileLineResults, "x"), cy = get(out.ProfileLineResults, "y");
        if (!(normal >= 0.0 && normal < 3.0)) {
            log << "***Error*** 1st parameter of PROF should be 0/1/2";
            Tolva::ConsoleStream() << "***Error*** 1st parameter of PROF should be 0/1/2";
        } else if (!grid || !grid->FixedGridSize || !grid->StaticCell) {
            InputError(log, "*** INPUT ERROR *** ProfileLineResults needs a regular grid of fixed size");
        } else {
            WriteLine = true;
            LineDirection = static_cast<std::uint8_t>(normal);
            int a, b;
            cross(LineDirection, a, b);
            if (m_NodeMarks.size() != grid->NumNode)
                m_NodeMarks.assign(grid->NumNode, 0);
            // Marks nodes less than a whole cell from the line, not half a cell as above, because
            // the points of this line lie inside cells and need the nodes on both sides. With
            // cells of 0.2, a line at 1.05 takes the nodes at 1.0 and at 1.2.
            for (std::uint32_t n = 0; n < grid->NumNode; ++n) {
                const CGridPoint* node = grid->Nodes[n];
                if (node && std::fabs(node->Position[a] - cx) < grid->DCell[a] &&
                    std::fabs(node->Position[b] - cy) < grid->DCell[b])
                    m_NodeMarks[n] = 1;
            }
            const std::uint32_t cells[3] = {grid->NumCellX, grid->NumCellY, grid->NumCellZ};
            // Two points per cell and one to close the line: 10 cells give 21 points, half a cell
            // apart, from the lower bound of the grid on.
            LinePointCount = 2 * cells[LineDirection] + 1;
            LinePoints.assign(3 * static_cast<std::size_t>(LinePointCount), 0.0);
            const double h = grid->DCell[LineDirection] / 2.0;
            for (std::uint32_t i = 0; i < LinePointCount; ++i) {
                double* q = &LinePoints[3 * static_cast<std::size_t>(i)];
                q[LineDirection] = grid->SpanL[LineDirection] + i * h;
                q[a] = cx;
                q[b] = cy;
            }
            // The last point would lie on the upper face of the grid. It is drawn back by a
            // hundredth of a cell so that it falls inside the last cell: with 10 cells of 0.2 from
            // 0 it moves from 2.0 to 1.998.
            LinePoints[3 * static_cast<std::size_t>(LinePointCount - 1) + LineDirection] -=
                grid->DCell[LineDirection] / 100.0;
            // Counts the points that PointWeights places in a cell. The cell and weights
            // themselves are not kept; only a line with no point inside is of interest here.
            std::uint32_t inside = 0;
            for (std::uint32_t i = 0; i < LinePointCount; ++i) {
                unsigned cell;
                double N[8];
                inside += PointWeights(grid, &LinePoints[3 * static_cast<std::size_t>(i)], cell, N);
            }
            if (inside == 0) {
                WriteLine = false;
                LineMeetsNothing(log, LineText("ProfileLineResults", out.ProfileLineResults), "grid cell",
                                 "_line.dat");
            }
        }
    }

    if (!out.FEMProfileResults.empty() && !gas) {
        const double normal = get(out.FEMProfileResults, "normal");
        ProfileX = get(out.FEMProfileResults, "x");
        ProfileY = get(out.FEMProfileResults, "y");
        // One body with an element type above 100 is enough to go on. Whether the line meets such
        // a body is found out by the marking below.
        bool fem = false;
        for (unsigned b = 0; b < domain->BodyNum; ++b)
            fem = fem || domain->Bodies[b]->ElementType > 100;
        if (!(normal >= 0.0 && normal < 3.0)) {
            log << "***Error*** 1st parameter of PROF should be 0/1/2";
            Tolva::ConsoleStream() << "***Error*** 1st parameter of PROF should be 0/1/2";
        } else if (!fem) {
            Both(log, "+++ Warning +++  FEMProfile on a line is written for finite element bodies only; the "
                      "model has none, no _FEMprofile.dat is written");
        } else {
            WriteFEMProfile = true;
            ProfileDirection = static_cast<std::uint8_t>(normal);
            int a, b;
            cross(ProfileDirection, a, b);
            // Rows come from the hexahedron bodies' marked nodes.
            std::uint32_t marked = 0;
            for (unsigned k = 0; k < domain->BodyNum; ++k) {
                CBody& body = *domain->Bodies[k];
                if (body.ElementType < 100 || body.Nodes.size() < 2)
                    continue;
                // The distance between the first two nodes stands for the mesh size of the body,
                // so a body with fewer than two nodes is passed over. Nodes count as on the line
                // within 0.4 of that distance on both cross axes: nodes 0.5 apart give a reach of
                // 0.2.
                const double* p0 = body.Nodes[0].Position;
                const double* p1 = body.Nodes[1].Position;
                const double h = 0.4 * std::sqrt((p0[0] - p1[0]) * (p0[0] - p1[0]) + (p0[1] - p1[1]) * (p0[1] - p1[1]) +
                                                 (p0[2] - p1[2]) * (p0[2] - p1[2]));
                for (CMPMFENode& n : body.Nodes)
                    if (std::fabs(n.Position[a] - ProfileX) < h && std::fabs(n.Position[b] - ProfileY) < h) {
                        n.LineMark = true;
                        // Adds 1 for a hexahedron body and 0 for the others, so marks on other
                        // elements alone do not keep the file on.
                        marked += body.ElementType == BodyCode::Hexahedra;
                    }
            }
            if (marked == 0) {
                WriteFEMProfile = false;
                LineMeetsNothing(log, LineText("FEMProfileResults", out.FEMProfileResults), "hexahedron node",
                                 "_FEMprofile.dat");
            }
        }
    }

    Openfiles();
}

// The set-up for a domain with several grids. It refuses outputs that need one regular grid
// instead of dropping them, and has no line or boundary force set-up.
void CWriteResult::Initial_multigrid(CParseXMP* parser, CDomain* domain, std::ostream& log, bool restart)
{
    const CParseXMP::OutputProp& out = parser->Output;
    if (restart)
        ClearSelections();
    ReportTi = out.print_time;
    ReportMomentum = out.print_momentum;
    WriteVTKData = out.vtk_data;
    WriteGridVTKData = out.OutGridData;
    WriteTecplot = out.tecplot;
    WriteCellResult = out.cellresult;
    OutputMemory = out.memory;
    OutputOccupiedCellPercentage = out.cell_occupy;
    if (WriteGridVTKData != 0)
        InputError(log, "*** INPUT ERROR *** OutGridData needs a single regular grid");
    if (OutputOccupiedCellPercentage)
        InputError(log, "*** INPUT ERROR *** cell_occupy needs a single regular grid");
    if (WriteCellResult) {
        // One dynamic grid among them is enough for the warning, and the run goes on without the
        // output. With static grids only, the request ends the set-up as an input error.
        bool dynamic = false;
        for (unsigned g = 0; g < domain->GridNum; ++g)
            dynamic = dynamic || !domain->Grids[g]->FixedGridSize || !domain->Grids[g]->StaticCell;
        if (dynamic) {
            WriteCellResult = false;
            Both(log, "+++ Warning +++  Cell output disabled for dynamic grid");
        } else {
            InputError(log, "*** INPUT ERROR *** cellresult needs a single regular grid");
        }
    }
    WriteH5pt = out.h5part;
    OutTi = out.time_interval;
    MPMFileTi = out.RestartTimeInterval;
    if (MPMFileTi > 0.0)
        WriteMPMFile = true;
    else if (restart)
        WriteMPMFile = false;
    for (const std::string& v : out.var)
        AddOutputOption(v, log);
    // Passing true makes the Point entries curves of the nearest particles, so no probe points on
    // a grid are set up here.
    ReadTimeHistories(parser, domain, log, true);
    Openfiles();
}

void CWriteResult::ClearSelections()
{
    // The selections of a modification file replace the restored ones: the
    // variables and curves as the constructor sets them, no probe points.
    OutputOptionCount = 1;
    OutputOptions[0] = OutputCode::Mate;
    // The three arrays and CurveCount are reset together, since a curve is one index into all of
    // them.
    CurveCodes = {OutputCode::Engk, OutputCode::Engi};
    CurveBodies = {0, 0};
    CurveParticles = {0, 0};
    CurveCount = 2;
    PointCurveCodes.clear();
    CurvePoints.clear();
    CurveComponents.clear();
}

void CWriteResult::Openfiles()
{
    OpenResultFiles(true);
}

void CWriteResult::OpenResultFiles(bool withH5pt)
{
    // A writer without a base path has no names to open files under.
    if (BasePath.empty())
        return;
    if (m_FilesHeld) {
        // The last request stands: a modification file's set-up opens the
        // files the state asked for anew.
        m_OpenHeld = true;
        m_OpenHeldWithH5pt = withH5pt;
        return;
    }
    const std::string base = BasePath + StepSuffix;
    if (WriteTecplot)
        OpenTextFile(AnimFile, AnimFileName);
    if (WriteProfile)
        OpenTextFile(ProfileFile, m_ProfileName = base + "_profile.dat");
    if (WriteLine)
        OpenTextFile(LineFile, m_LineName = base + "_line.dat");
    if (WriteFEMProfile)
        OpenTextFile(FEMProfileFile, m_FEMProfileName = base + "_FEMprofile.dat");
    if (StaFragTimeInterval != 0.0)
        OpenTextFile(FragFile, m_FragName = base + "_frag.dat");
    if (WriteCellResult)
        OpenTextFile(CellResFile, m_CellResName = base + "_cellres.dat");
    // Unserialize passes false, which leaves an H5Part file of that name untouched while a state
    // is being read.
    if (WriteH5pt && withH5pt) {
        CloseH5pt();
        // HDF5 goes back and forth in its file: a FIFO, read or not, cannot
        // take it.
        struct stat info;
        // A failed stat, as for a file that does not exist yet, is no obstacle: the open below
        // creates the file or reports why it cannot.
        if (::stat(H5ptFileName.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
            throw TOLVA_EXCEPTION("Can't open the result file '" + H5ptFileName +
                                  "': it is a FIFO, and an H5Part file is written only to a file or device");
        // Cleared first so that a nonzero value after a failed open comes from that open. If it is
        // still zero, the message names no cause.
        errno = 0;
        H5ptFile = Tolva::Writers().H5Open(H5ptFileName.c_str(), H5PART_WRITE);
        if (!H5ptFile)
            throw TOLVA_EXCEPTION("Can't open the result file '" + H5ptFileName + "'" +
                                  (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));
        // A new particle file starts at its first step.
        H5ptStep = 0;
    }
    if (WriteBoundaryForce)
        OpenTextFile(BFFile, m_BFName = base + "_BF.dat");
    // The files just opened are empty, so their headers and first zones are due again. Without
    // this reset a second set-up would leave new files without them.
    m_AnimHeader = m_CellZoneWritten = m_ProfileZoneWritten = m_FEMProfileZoneWritten = false;
    m_LineZoneWritten = m_FragZoneWritten = m_BFHeader = false;
}

// ---------------------------------------------------------------------------
// Scheduling and the last step

double CWriteResult::GetUsedMemory(bool peak)
{
    const std::size_t bytes = peak ? Platform::PeakResidentBytes() : Platform::CurrentResidentBytes();
    // Bytes to units of 1024 x 1024: 52428800 bytes give 50.
    return static_cast<double>(bytes) / 1048576.0;
}

void CWriteResult::WriteFrame(CDomain* domain, std::ostream& log, CSolver* solver, double time, unsigned step,
                              bool lastStep)
{
    // The title goes out before the rows of either file, so it is written once here for both
    // outputs.
    if (WriteTecplot || WriteCellResult)
        OutTitle(domain);
    if (WriteTecplot) {
        OutAnim(domain, time);
        Both(log, "Write TecPlot animation data " + std::to_string(AnimRowCount) + " Particles");
    }
    if (WriteCellResult) {
        OutCell(domain, time);
        Both(log, "Write Cell animation data " + std::to_string(AnimRowCount) + " Particles");
    }
    if (WriteProfile)
        OutProfile(domain, time);
    if (WriteLine)
        OutProfileLine(domain, time);
    if (WriteFEMProfile)
        OutFEMProfile(domain, time);
    // The fragment statistics, reported on their own schedule, end with the
    // zone of the end time.
    if (lastStep && FragFile.is_open() && m_LastFragTime >= 0.0 && m_LastFragTime < time)
        ReportFragSta(domain, time, m_FragParticleMass);
    if (WriteH5pt) {
        OutH5pt(domain, &time);
        Both(log, "Write H5Part animation data " + std::to_string(domain->ParticleNum) + " Particles");
    }
    // Each VTK line is followed by the names of the files it wrote.
    auto nameFiles = [&] {
        // The list is emptied after printing, so the lines for the grid files do not name the
        // particle files again. The clear before the first use drops names left from an earlier
        // frame.
        for (const std::string& name : VTKFilesWritten)
            Both(log, "   " + name);
        VTKFilesWritten.clear();
    };
    VTKFilesWritten.clear();
    if (WriteVTKData != 0) {
        if (WriteVTKData == 1)
            OutVTKData(domain, time, step);
        else if (WriteVTKData == 2)
            OutVTKDataToMultiVTK(domain, time, step);
        Both(log, "Write VTK Data animation data " + std::to_string(domain->ParticleNum) + " Particles");
        nameFiles();
    }
    // The solver's AdaptiveGrid switch decides between the two writers, so at most one of them
    // runs. An adaptive solver whose domain has no adaptive grid writes no grid file.
    if (WriteGridVTKData != 0 && solver->AdaptiveGrid && domain->AGrid) {
        OutAdaptGridVTKData(domain, time, step);
        Both(log, "Write VTK Data gird data " + std::to_string(domain->AGrid->LeafNum) + " Cells");
        nameFiles();
    } else if (WriteGridVTKData != 0 && domain->Grid && !solver->AdaptiveGrid) {
        OutGridVTKData(domain, time, step);
        Both(log, "Write VTK Data gird data " + std::to_string(domain->Grid->NumCell) + " Cells");
        nameFiles();
    }
}

void CWriteResult::OutputResultAndDatabase(CDomain* domain, std::ostream& log, CSolver* solver)
{
    // Brings the particle counts up to date before the messages below print them.
    domain->Statistic(solver->StatisticLevel);
    // The next output time moves on by the interval and not from the current time, so late steps
    // do not shift the schedule: with an interval of 0.1, output due at 0.1 and made at 0.1003 is
    // next due at 0.2.
    OutTime += OutTi;
    if (domain->FailedParticleNum > 0)
        Both(log, std::to_string(domain->FailedParticleNum) + " Particles Failed!");
    if (domain->ErodedParticleNum > 0)
        Both(log, std::to_string(domain->ErodedParticleNum) + " Particles Eroded!");
    if (domain->OutParticleNum > 0)
        Both(log, std::to_string(domain->OutParticleNum) + " Particles are out of the region!");
    WriteFrame(domain, log, solver, solver->CurrentTime.load(), solver->IStep, false);
}

void CWriteResult::WriteResultOfLastStep(CDomain* domain, std::ostream& log, std::ostream& sta, CSolver* solver)
{
    // The statistics of the last report are older than the last step; a
    // state that is no longer finite is not written.
    domain->Statistic(solver->StatisticLevel);
    solver->CheckStateFinite(log, domain);
    const double t = solver->CurrentTime.load();
    const unsigned n = solver->IStep;
    const double dt = solver->DTn1;
    Tolva::ConsoleStream() << "step=" << std::setw(6) << n << "  T=" << t << "  DT=" << dt << "  K.E.=" << domain->KineticEnergy
              << "  T.E.=" << domain->TotalEnergy << std::endl
              << "             T.M.X.=" << domain->Momentum[0] << "  T.M.Y.=" << domain->Momentum[1]
              << "  T.M.Z.=" << domain->Momentum[2] << std::endl;
    log << std::endl
        << "step=" << std::setw(6) << n << "  T=" << t << "  DT=" << dt << "  K.E.=" << domain->KineticEnergy
        << "  T.E.=" << domain->TotalEnergy << "  T.M.X.=" << domain->Momentum[0] << "  T.M.Y.=" << domain->Momentum[1]
        << "  T.M.Z.=" << domain->Momentum[2] << std::endl;

    // Memory use and cell share are worked out only when asked for; otherwise 0 is passed along
    // with a false flag.
    StaFormat::WriteLine(sta, domain, n, t, solver->OutputMemory,
                         solver->OutputMemory ? GetUsedMemory(false) : 0.0, OutputOccupiedCellPercentage,
                         OutputOccupiedCellPercentage ? StaFormat::OccupiedCellShare(domain) : 0.0);

    // A run continued from a state that takes no step (its end time has
    // passed) has no frame or state of its own: those of its step are the
    // first run's, and its grid holds nothing before a step's mapping.
    const bool ownStep = !solver->NoStepSinceState();
    if (ownStep)
        WriteFrame(domain, log, solver, t, n, true);
    // The frame and the state of the last step stand for those due at its
    // time, if any are, as they would at a step of a longer run: a run
    // continued from the state written below writes neither again at its
    // first step.
    if (!(OutTime > t))
        OutTime += OutTi;

    if (WriteMPMFile && !ownStep)
        WriteMPMFile = false;
    if (WriteMPMFile) {
        WriteMPMFile = false;
        // Moved on before the save because Serialize stores MPMFileTime. With an interval of 0.5
        // and a database due at the end time 2.0, the state holds 2.5 as the next time. OutTime
        // was advanced above for the same reason.
        if (MPMFileTi > 0.0 && !(MPMFileTime > t))
            MPMFileTime += MPMFileTi;
        // Announced only when the database was written.
        if (!solver->HasRestartRecord())
            solver->RestartOutputRefused(&log);
        else if (solver->SaveDueDatabase(domain, this))
            Both(log, "Write MPMFile animation " + std::to_string(domain->ParticleNum) + " Particles");
    }

    OutCurv(domain, t, n);

    // A solver without these clocks reports zero seconds.
    const double a = solver->TotalTimeWithoutIO ? solver->TotalTimeWithoutIO->ElapsedTime() : 0.0;
    const double b = solver->TotalTime ? solver->TotalTime->ElapsedTime() : 0.0;
    // Splits the time into whole minutes and cut-off seconds: 125.7 seconds give 2 minutes 5
    // seconds.
    const int minutes = static_cast<int>(a / 60.0);
    const int seconds = static_cast<int>(a - 60.0 * minutes);
    // Time per step and particle: 60 seconds for 1000 steps of 6000 particles give 1e-5 seconds.
    const double average = a / n / domain->ParticleNum;
    for (std::ostream* s : {&Tolva::ConsoleStream(), &log}) {
        *s << std::endl
           << "Solution time A: " << a << " ( " << minutes << " minutes " << seconds << " seconds )" << std::endl
           << "Average particle time A: " << average << " seconds" << std::endl;
    }
    Tolva::ConsoleStream() << "Solution time B: " << b << std::endl;
    log << "Solution time B: " << b << std::endl;
}

// ---------------------------------------------------------------------------
// Restart record

bool CWriteResult::Serialize(CDatabaseFile& f)
{
    // Writes named records, which Unserialize recognises by name and type, so their order is free
    // except that End comes last. A new setting needs a record here and a branch there. The values
    // inside the two groups have no names and must be read back in exactly the order written.
    f.WriteNameAndType("JobTitle", CDatabaseFile::TypeString);
    f.WriteString(JobTitle);
    BoolRecord(f, "ReportMomentum", ReportMomentum);
    Float64Record(f, "OutTi", OutTi);
    Float64Record(f, "ReportTi", ReportTi);
    // The run's restart switch, not the request of the save under way (a
    // last step's or an interrupt's): a run continued from the database
    // writes the databases its interval asks for.
    BoolRecord(f, "WriteMPMFile", MPMFileTi > 0.0);
    Float64Record(f, "OutTime", OutTime);
    Float64Record(f, "MPMFileTime", MPMFileTime);
    Float64Record(f, "MPMFileTi", MPMFileTi);
    Int16Record(f, "WriteGridVTKData", static_cast<std::int16_t>(WriteGridVTKData & 0xFFFF));
    Float64Record(f, "StaFragTimeInterval", StaFragTimeInterval);
    Int16Record(f, "StaFragSize", StaFragSize);
    BoolRecord(f, "WriteH5pt", WriteH5pt);
    // Written only with the particle output on; a reader without this record keeps the H5ptStep it
    // has.
    if (WriteH5pt) {
        f.WriteNameAndType("H5ptStep", CDatabaseFile::TypeUInt32);
        f.WriteUInt32(static_cast<std::uint32_t>(H5ptStep));
    }
    // Holds only on or off. Which of the two VTK forms was in use is not stored, and a restored
    // writer starts with form 1 until a set-up gives vtk_data again.
    BoolRecord(f, "WriteVTKData", WriteVTKData != 0);
    BoolRecord(f, "OutputOccupiedCellPercentage", OutputOccupiedCellPercentage);
    f.WriteNameAndType("OutputOptions", CDatabaseFile::TypeGroup);
    f.BeginWritingGroup();
    // The count goes first, since the reader takes from it how many codes follow.
    f.WriteInt16(OutputOptionCount);
    for (unsigned i = 0; i < OutputOptionCount; ++i)
        f.WriteInt16(OutputOptions[i]);
    f.EndWritingGroup();
    f.WriteNameAndType("Curves", CDatabaseFile::TypeGroup);
    f.BeginWritingGroup();
    f.WriteInt16(CurveCount);
    // The second condition keeps the loop within the array should CurveCount and the array differ.
    for (unsigned i = 0; i < CurveCount && i < CurveCodes.size(); ++i) {
        f.WriteInt16(CurveCodes[i]);
        f.WriteUInt32(CurveBodies[i]);
        // Stored in 64 bits; the reader takes the same width and keeps the lower 32.
        f.WriteUInt64(CurveParticles[i]);
    }
    f.EndWritingGroup();
    BoolRecord(f, "WriteBoundaryForce", WriteBoundaryForce);
    f.WriteNameAndType("End", CDatabaseFile::TypeEnd);
    return true;
}

bool CWriteResult::Unserialize(CDatabaseFile& f)
{
    // Tells Initial to leave the VTK files of an earlier run in place, as their removal is due
    // later for a restored writer.
    m_Restored = true;
    std::string name;
    CDatabaseFile::DataType type;
    while (true) {
        f.ReadNameAndType(name, type);
        if (name == "End")
            break;
        // The continued run's files are named after the state file it was
        // given (BasePath), not after the job that wrote it: a state copied
        // under another name, or a continuation's own, names them in turn.
        if (name == "JobTitle" && type == CDatabaseFile::TypeString) {
            // The string is read even when it is not used, so that the next read starts at the
            // following record.
            const std::string stored = f.ReadString();
            if (BasePath.empty())
                JobTitle = stored;
        } else if (name == "ReportMomentum" && type == CDatabaseFile::TypeBool)
            ReportMomentum = f.ReadBool();
        else if (name == "OutTi" && type == CDatabaseFile::TypeFloat64)
            OutTi = f.ReadFloat64();
        else if (name == "ReportTi" && type == CDatabaseFile::TypeFloat64)
            ReportTi = f.ReadFloat64();
        else if (name == "WriteMPMFile" && type == CDatabaseFile::TypeBool)
            WriteMPMFile = f.ReadBool();
        else if (name == "OutTime" && type == CDatabaseFile::TypeFloat64)
            OutTime = f.ReadFloat64();
        else if (name == "MPMFileTime" && type == CDatabaseFile::TypeFloat64)
            MPMFileTime = f.ReadFloat64();
        else if (name == "MPMFileTi" && type == CDatabaseFile::TypeFloat64)
            MPMFileTi = f.ReadFloat64();
        else if (name == "WriteGridVTKData" && type == CDatabaseFile::TypeInt16)
            WriteGridVTKData = static_cast<std::uint16_t>(f.ReadInt16());
        else if (name == "StaFragTimeInterval" && type == CDatabaseFile::TypeFloat64)
            StaFragTimeInterval = f.ReadFloat64();
        else if (name == "StaFragSize" && type == CDatabaseFile::TypeInt16)
            StaFragSize = static_cast<std::uint8_t>(f.ReadInt16() & 0xFF);
        else if (name == "WriteH5pt" && type == CDatabaseFile::TypeBool)
            WriteH5pt = f.ReadBool();
        else if (name == "H5ptStep" && type == CDatabaseFile::TypeUInt32)
            H5ptStep = static_cast<std::int32_t>(f.ReadUInt32() + 1u);
        else if (name == "WriteVTKData" && type == CDatabaseFile::TypeBool)
            WriteVTKData = f.ReadBool() ? 1 : 0;
        else if (name == "OutputOccupiedCellPercentage" && type == CDatabaseFile::TypeBool)
            OutputOccupiedCellPercentage = f.ReadBool();
        else if (name == "WriteBoundaryForce" && type == CDatabaseFile::TypeBool)
            WriteBoundaryForce = f.ReadBool();
        else if (name == "OutputOptions" && type == CDatabaseFile::TypeGroup) {
            f.BeginReadingGroup();
            // The cast keeps a stored count from becoming negative before it is widened. The loop
            // also ends when a read fails, so a damaged count does not keep it going.
            const unsigned count = static_cast<std::uint16_t>(f.ReadInt16());
            OutputOptionCount = 0;
            for (unsigned i = 0; i < count && !f.Fail(); ++i) {
                const unsigned code = static_cast<std::uint16_t>(f.ReadInt16());
                // The code has been read before this test, so one that is unknown or no longer
                // fits is dropped and the next read still starts at the right place.
                if (OutputOptionCount < MaxOutputOptions && code < OutputCode::Count)
                    OutputOptions[OutputOptionCount++] = static_cast<OutputVariable>(code);
            }
        } else if (name == "Curves" && type == CDatabaseFile::TypeGroup) {
            f.BeginReadingGroup();
            const unsigned count = static_cast<std::uint16_t>(f.ReadInt16());
            // The stored curves replace the two energies set by the constructor. Serialize wrote
            // those as ordinary curves, so they come back with the rest.
            CurveCodes.clear();
            CurveBodies.clear();
            CurveParticles.clear();
            for (unsigned i = 0; i < count && !f.Fail(); ++i) {
                const unsigned code = static_cast<std::uint16_t>(f.ReadInt16());
                const std::uint32_t body = f.ReadUInt32();
                const std::uint64_t particle = f.ReadUInt64();
                // All three values are read before the entry is judged, which keeps the reading in
                // step when an entry is dropped. Fail is tested again because one of these reads
                // may have just failed, and a half-read curve must not be added.
                if (CurveCodes.size() < MaxCurves && code < OutputCode::Count && !f.Fail()) {
                    CurveCodes.push_back(static_cast<OutputVariable>(code));
                    CurveBodies.push_back(body);
                    CurveParticles.push_back(static_cast<std::uint32_t>(particle & 0xFFFFFFFFu));
                }
            }
            // Taken from the curves that were kept and not from the stored count, so dropped
            // entries do not leave it too high.
            CurveCount = static_cast<std::uint8_t>(CurveCodes.size());
        } else {
            // A record with an unknown name, or a known name with another type, is passed over, so
            // the records around it can still be used.
            f.SkipData(type);
        }
    }
    // A database written with the interval's switch cleared (by the save of
    // a last step or an interrupt) still holds the interval.
    WriteMPMFile = MPMFileTi > 0.0;
    // Comes after the loop because it needs the restored switches. Without a base path there is no
    // place for the folder.
    if ((WriteVTKData != 0 || WriteGridVTKData != 0) && !BasePath.empty())
        PrepareVTKFolder();
    OpenResultFiles(false);
    // The particle output stays off after a restore until a further set-up asks for it with
    // h5part; only then is a new file opened.
    WriteH5pt = false;
    return true;
}
