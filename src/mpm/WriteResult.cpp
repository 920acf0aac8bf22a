#include "mpm/WriteResult.h"

#include "mpm/Platform.h"
#include "solver/Solver.h"

#include <utility>

CWriteResult::CWriteResult(std::string basePath, std::uint32_t) : BasePath(std::move(basePath)) {}

void CWriteResult::OutputResultAndDatabase(CDomain*, std::ostream&, CSolver*)
{
    ++OutputCalls;
    OutTime += OutTi;
}

void CWriteResult::WriteResultOfLastStep(CDomain* domain, std::ostream&, std::ostream&, CSolver* solver)
{
    ++LastStepCalls;
    if (WriteMPMFile) {
        WriteMPMFile = false;
        solver->SaveData(domain, this);
    }
}

void CWriteResult::OutCurv(CDomain*, double, unsigned)
{
    ++CurveCalls;
}

void CWriteResult::ReportFragSta(CDomain*, double time, double)
{
    NextFragTime = StaFragTimeInterval > 0.0 ? NextFragTime + StaFragTimeInterval : time + 1.0e300;
}

bool CWriteResult::Serialize(CDatabaseFile&)
{
    return false;
}

bool CWriteResult::Unserialize(CDatabaseFile&)
{
    return false;
}

double CWriteResult::GetUsedMemory(bool peak)
{
    const std::size_t bytes = peak ? Platform::PeakResidentBytes() : Platform::CurrentResidentBytes();
    return static_cast<double>(bytes) / 1048576.0;
}
