#pragma once
// The result writer of one job: Tecplot text files, the time-history curve
// file, VTK unstructured-grid files, the H5Part particle file and the
// writer's restart record.
//
// The job creates the writer on the input's base path (step 0) or on a state
// file's name part and step (its files then carry the suffix "_<step>").
// The set-up (Initial, Initial_multigrid) reads the Output section and opens
// the files; the solver's time loop calls OutputResultAndDatabase at its
// output times, OutCurv at its status reports and WriteResultOfLastStep when
// it ends. A file that cannot be opened makes the set-up throw CException;
// a write that fails throws CException "Can't write the result file '<path>'".

#include "input/OutputVariables.h"
#include "mpm/H5PartLayer.h"

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

class CBody;
class CDatabaseFile;
class CDomain;
class CGrid;
class CParseXMP;
class CParticle;
class CMPMFENode;
class CSolver;
class CVTKGridFile;

// Names written into the result files, in code order.
extern const char* const OutputVariableNames[OutputCode::Count];

// Decimal text of a number ("%d").
std::string IntToString(int value);

// A body title as part of a file name: characters outside [A-Za-z0-9_.-]
// become "_", and so does a leading dot.
std::string SafeFileNamePart(const std::string& text);

class CWriteResult
{
public:
    // Most output variables one job can select (the reader refuses more).
    static constexpr unsigned MaxOutputOptions = OutputSelection::Max;
    // Most particle curves of the curve file (the count is 8 bits).
    static constexpr unsigned MaxCurves = CurveSelection::Max;

    // A writer on an empty base path writes no files (tools and tests). The
    // writer of a run continued from the state of `step` (`continued`, or a
    // step above 0) names its files "<base>_<step>...". A writer made with
    // holdFiles touches no file of the run (it removes no frame, opens and
    // so empties no result file) until ReleaseFiles: a job holds them while
    // it sets up, so that a run refused before its first step leaves the
    // files of an earlier run of its name as they were.
    explicit CWriteResult(const std::string& basePath = std::string(), std::uint32_t step = 0,
                          bool continued = false, bool holdFiles = false);
    virtual ~CWriteResult();
    CWriteResult(const CWriteResult&) = delete;
    CWriteResult& operator=(const CWriteResult&) = delete;

    // --- set-up (reads the Output section; opens the result files) ---
    void Initial(CParseXMP* parser, CDomain* domain, std::ostream& log, bool restart);
    void Initial_multigrid(CParseXMP* parser, CDomain* domain, std::ostream& log, bool restart);
    // Code of an output keyword; an unknown keyword prints its message
    // (followed by the keyword) and returns OutputCode::Unknown.
    OutputVariable ResOption(const std::string& keyword, std::ostream& log);
    // Opens the files whose switches are on (the H5Part file too when
    // WriteH5pt is on). Throws CException when a file cannot be opened.
    void Openfiles();
    // Does what a writer made with holdFiles has held back: removes the
    // frames an earlier run of its name left (RemoveOwnVTKFiles) and opens
    // the curve file and the result files its set-up or state asked for.
    // Throws CException when a file cannot be opened.
    void ReleaseFiles();
    // Back to the constructor's output variables and curves, no probe
    // points: a modification file's selections replace the restored ones.
    void ClearSelections();

    // --- scheduling, last step, restart record ---
    void OutputResultAndDatabase(CDomain* domain, std::ostream& log, CSolver* solver);
    void WriteResultOfLastStep(CDomain* domain, std::ostream& log, std::ostream& sta, CSolver* solver);
    // Memory of the process in MB (peak or current working set); 0 when it
    // cannot be read.
    static double GetUsedMemory(bool peak);
    bool Serialize(CDatabaseFile& file);
    bool Unserialize(CDatabaseFile& file);
    // The restart database this run writes at `step`: "<base>_<step>.xq",
    // and for a run continued from a state "<base>_<state>_<step>.xq", named
    // after the state as its other files, so that it never writes over the
    // state it started from nor a database of the runs before it.
    std::string DatabaseName(std::uint32_t step) const
    {
        return BasePath + StepSuffix + "_" + std::to_string(step) + ".xq";
    }
    // True when a result file the writer is set to write reads every cell
    // or node of the regular grid (grid files, cell results, fragment and
    // occupation statistics, face forces).
    bool ReadsWholeGrid() const
    {
        return WriteGridVTKData != 0 || WriteCellResult || StaFragTimeInterval != 0.0 ||
               OutputOccupiedCellPercentage || WriteBoundaryForce;
    }

    // --- Tecplot files ---
    void OutTitle(CDomain* domain);
    void OutAnim(CDomain* domain, double time);
    // Mode 0: rows of particles first .. first+count-1 of body (bodyNumber
    // is the "body" value). Mode 1: the value of curve entry `entry` (first
    // is the particle index) to the curve file.
    void OutSpecificVariable_Par(CDomain* domain, CBody* body, std::uint32_t bodyOrEntry, unsigned mode,
                                 std::uint8_t varCount, std::uint32_t first, std::uint32_t count);
    void OutSpecificVariable_Node(CDomain* domain, CBody* body, std::uint32_t bodyOrEntry, unsigned mode,
                                  std::uint8_t varCount, std::uint32_t first, std::uint32_t count);
    void OutCell(CDomain* domain, double time);
    static void ShapeAverage(const double* point, const double* origin, const double* size, double* weights);
    void OutProfile(CDomain* domain, double time);
    void OutFEMProfile(CDomain* domain, double time);
    void OutProfileLine(CDomain* domain, double time);
    void ReportFragSta(CDomain* domain, double time, double particleMass);

    // --- curve file ---
    void OutCurv(CDomain* domain, double time, unsigned step);
    // One row of the gas solver's curve file: time, total mass and total
    // energy of the gas (the header and zone before the first row).
    void OutGasCurve(double time, double mass, double energy);
    void PrepareForPointCur(CDomain* domain);
    void OutSpecificVariable_Point(CDomain* domain);

    // --- VTK files ---
    void OutVTKData(CDomain* domain, double time, unsigned step);
    void OutVTKDataForBody(CDomain* domain, double time, unsigned step, unsigned bodyIndex);
    void OutVTKDataToMultiVTK(CDomain* domain, double time, unsigned step);
    // The name part of a body's own VTK files: its title made safe for a
    // file name, "body_" in front when it starts with a number followed by
    // "_" or nothing, with "_<body number>" added while it repeats another
    // body's name or meets the grid files' "cell".
    static std::string BodyFileNamePart(const CDomain* domain, unsigned bodyIndex);
    void OutGridVTKData(CDomain* domain, double time, unsigned step);
    void OutGridVTKData_multigrid(CDomain* domain, double time, unsigned step);
    // The adaptive grid: every node as a point, every leaf as a hexahedron of
    // its corner nodes, to BasePath + "_cell_<step>.vtu" beside the input.
    void OutAdaptGridVTKData(CDomain* domain, double time, unsigned step);

    // True when `name` (in the VTK folder) is named as a file a run of this
    // name writes: its particle or grid file of a step, or the own file of a
    // body (of this run or of an earlier one with other bodies); a continued
    // run's files are never its own.
    bool IsOwnVTKFile(const std::string& name) const;
    // Removes from the VTK folder the plain files named as this run's
    // (IsOwnVTKFile), left by an earlier run of the same name, when this run
    // writes VTK files.
    void RemoveOwnVTKFiles();

    // --- H5Part file ---
    void OutH5pt(CDomain* domain, const double* time);
    void H5ptAddAttr(CDomain* domain);

    // --- public data, in the writer's member order ---
    std::string AnimFileName;
    std::string CurvFileName;
    std::string BasePath;
    std::string JobTitle;
    std::string StepSuffix;
    bool WriteH5pt = false;
    std::string H5ptFileName;
    H5PartFileRecord* H5ptFile = nullptr;
    std::ofstream AnimFile;
    std::ofstream CurvFile;
    std::ofstream ProfileFile;
    std::ofstream CellResFile;
    std::ofstream FragFile;
    std::ofstream LineFile;
    std::ofstream FEMProfileFile;
    std::ofstream BFFile;
    // What the run's solver kind writes, told by the run driver before
    // Initial: its name for messages, whether it counts fragments and
    // whether bodies reach its grid (without, the grid files would hold
    // nothing but zeros), and whether its bar and membrane bodies reach it
    // too (their nodes then go into the grid's results as particles do).
    // Left as they are, every file asked for is written.
    struct SolverTraits
    {
        std::string Kind;
        bool CountsFragments = true;
        bool BodiesOnGrid = true;
        bool StructuresOnGrid = false;
        bool HexahedraOnGrid = false;
    };
    SolverTraits RunSolver;
    bool WriteTecplot = false;
    bool WriteProfile = false;
    bool WriteCellResult = false;
    bool WriteLine = false;
    bool WriteFEMProfile = false;
    bool WriteBoundaryForce = false;
    bool WriteMPMFile = false;
    bool ReportMomentum = false;
    bool RecordContactForce = false;
    bool OutputOccupiedCellPercentage = false;
    bool OutputMemory = false;
    std::int32_t WriteVTKData = 0;
    std::int32_t WriteGridVTKData = 0;
    std::string VTKFolder;
    // Names (in VTKFolder) of the VTK files of the frame being written.
    std::vector<std::string> VTKFilesWritten;
    std::uint8_t ProfileDirection = 0;
    double ProfileX = 0.0;
    double ProfileY = 0.0;
    std::uint8_t LineDirection = 0;
    std::vector<double> LinePoints; // x, y, z of each point
    std::uint32_t LinePointCount = 0;
    double OutTi = 0.0;
    double ReportTi = 0.0;
    double MPMFileTi = 0.0;
    double StaFragTimeInterval = 0.0;
    std::uint8_t StaFragSize = 0;
    std::int32_t H5ptStep = 0;
    double OutTime = 0.0;
    double MPMFileTime = 0.0;
    double NextFragTime = 0.0;
    std::uint8_t CurveCount = 0;
    std::uint8_t OutputOptionCount = 0;
    std::vector<OutputVariable> CurveCodes;
    OutputVariable OutputOptions[MaxOutputOptions] = {};
    std::vector<OutputVariable> PointCurveCodes;
    std::vector<std::uint32_t> CurveBodies;
    std::vector<std::uint32_t> CurveParticles;
    std::vector<double> CurvePoints; // x, y, z of each probe point
    std::vector<std::uint32_t> CurveComponents;
    std::vector<double> PointCurveNodeValues;
    std::uint32_t AnimRowCount = 0;

private:
    // Appends one keyword's codes to OutputOptions (the "all" and velocity
    // rules; the reader has refused a list beyond MaxOutputOptions).
    void AddOutputOption(const std::string& keyword, std::ostream& log);
    // Appends the nearest particle or node of the point `repeat` times to
    // the curve lists.
    void FindNearestParticle(double x, double y, double z, CDomain* domain, unsigned repeat);
    // Reads the time histories (particle and point entries); false when the
    // curve limit is exceeded.
    void ReadTimeHistories(CParseXMP* parser, CDomain* domain, std::ostream& log, bool pointsAsParticles);
    // Makes the VTK folder "<base>_vtu" where it is missing.
    void PrepareVTKFolder();
    void OpenResultFiles(bool withH5pt);
    void OpenTextFile(std::ofstream& file, const std::string& path);
    // Throws when the stream has failed.
    void CheckWritten(std::ostream& file, const std::string& path);
    // Writes the VTK file at time to path (throws when it cannot) and, when
    // listed, adds its name below the VTK folder to VTKFilesWritten.
    void WriteVTKFile(CVTKGridFile& file, const std::string& path, double time, bool listed = true);
    void WriteCurveHeader();
    // A Tecplot zone line of `points` rows in point packing, ordered along J
    // (an I-only zone is a line that viewers may leave out), with its
    // solution time when timed.
    static std::string TecplotZone(const std::string& title, std::uint64_t points, double time, bool timed);
    // A zone whose rows are appended one by one (curve and boundary-force
    // files): its zone line holds a fixed-width row count rewritten in place
    // after each row.
    struct GrowingZone
    {
        std::streamoff CountAt = -1;
        std::uint64_t Rows = 0;
    };
    static void StartGrowingZone(std::ofstream& file, GrowingZone& zone, const std::string& title);
    static void CountGrowingZoneRow(std::ofstream& file, GrowingZone& zone);
    // Trilinear weights of a point in its grid cell; false outside the grid.
    static bool PointWeights(CGrid* grid, const double* point, unsigned& cell, double* N);
    // A bar or membrane body whose nodes the run's kind maps to the grid.
    bool StructureOnGrid(const CBody& body) const;
    // A body whose particles the grid results hold: a particle body, or a
    // hexahedron body on the grid with the particles of its converted
    // elements.
    bool ParticlesOnGrid(const CBody& body) const;
    // Projects the particle values of `codes` (and those of the structure
    // nodes on the grid) to the marked grid nodes (values[k][node]); with
    // componentFilter only bodies of CurveComponents.
    void ProjectToMarkedNodes(CDomain* domain, const std::vector<OutputVariable>& codes, bool componentFilter,
                              std::vector<std::vector<double>>& values);
    // Last-frame and per-output files shared by the two scheduling calls.
    void WriteFrame(CDomain* domain, std::ostream& log, CSolver* solver, double time, unsigned step,
                    bool lastStep);
    // Body file of the given bodies (all or one).
    void WriteBodyFile(CDomain* domain, const std::string& path, int onlyBody, double time);
    void CloseH5pt();
    // Particle values of `codes` (and those of the structure nodes on the
    // grid) projected to the regular grid's nodes.
    void ProjectToGridNodes(CDomain* domain, const std::vector<OutputVariable>& codes,
                            std::vector<std::vector<double>>& values);

    // Writes the rows formatted in m_Rows to file once they fill `batch`
    // bytes (0: whatever they hold) and empties m_Rows.
    void WriteRows(std::ostream& file, std::size_t batch = 0);
    // Text rows of a text file, formatted before they are written (kept
    // for its capacity).
    std::string m_Rows;
    // The columns of an H5Part step (kept for its capacity).
    std::vector<double> m_H5Columns;

    // Each file gets its header (and the full zone form) before its first
    // zone, whatever the time.
    bool m_AnimHeader = false;
    bool m_CellZoneWritten = false;
    bool m_ProfileZoneWritten = false;
    bool m_FEMProfileZoneWritten = false;
    bool m_LineZoneWritten = false;
    bool m_FragZoneWritten = false;
    bool m_CurveHeader = false;
    bool m_BFHeader = false;
    GrowingZone m_CurveZone, m_BFZone;
    // Time and particle mass of the last fragment zone (the last step adds
    // the zone of the end time).
    double m_LastFragTime = -1.0;
    double m_FragParticleMass = 0.0;
    // Grid nodes sampled by the probe points and the profile line (one byte
    // per node of the regular grid).
    std::vector<std::uint8_t> m_NodeMarks;
    // File names of the open text streams (for error texts).
    std::string m_ProfileName, m_LineName, m_FEMProfileName, m_FragName, m_CellResName, m_BFName;
    // This writer belongs to a job restored from a state file.
    bool m_Restored = false;
    // The files held until ReleaseFiles, and the opening of the result files
    // asked for meanwhile (with the H5Part file or not).
    bool m_FilesHeld = false;
    bool m_OpenHeld = false;
    bool m_OpenHeldWithH5pt = false;
};
