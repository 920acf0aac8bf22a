#pragma once
// The run's result writer as the solvers see it: output times and intervals,
// the restart-database switch and the calls the time loops make.
//
// Interim form: schedules output and writes nothing; the result files come
// with the run driver.

#include <cstdint>
#include <fstream>
#include <string>

class CDomain;
class CSolver;
class CDatabaseFile;

class CWriteResult
{
public:
    CWriteResult(std::string basePath = std::string(), std::uint32_t step = 0);
    virtual ~CWriteResult() = default;
    CWriteResult(const CWriteResult&) = delete;
    CWriteResult& operator=(const CWriteResult&) = delete;

    // Results due at this output time; advances OutTime by OutTi.
    void OutputResultAndDatabase(CDomain* domain, std::ostream& log, CSolver* solver);
    // Last step: when WriteMPMFile is on, clears it and has the solver write
    // a restart database.
    void WriteResultOfLastStep(CDomain* domain, std::ostream& log, std::ostream& sta, CSolver* solver);
    // One line of the time-history file.
    void OutCurv(CDomain* domain, double time, unsigned step);
    // One block of fragment statistics; advances NextFragTime.
    void ReportFragSta(CDomain* domain, double time, double referenceMass);
    bool Serialize(CDatabaseFile& file);
    bool Unserialize(CDatabaseFile& file);
    // Working set of the process in megabytes (peak or current); 0 when it
    // cannot be read.
    static double GetUsedMemory(bool peak);

    std::string BasePath;
    bool WriteMPMFile = false;
    bool ReportMomentum = false;
    bool OutputOccupiedCellPercentage = false;
    bool OutputMemory = false;
    double OutTi = 0.0;
    double ReportTi = 0.0;
    double MPMFileTi = 0.0;
    double StaFragTimeInterval = 0.0;
    std::int32_t H5ptStep = 0;
    double OutTime = 0.0;
    double MPMFileTime = 0.0;
    double NextFragTime = 0.0;
    // Calls of the time loop, counted for tests and tools.
    unsigned OutputCalls = 0;
    unsigned CurveCalls = 0;
    unsigned LastStepCalls = 0;
};
