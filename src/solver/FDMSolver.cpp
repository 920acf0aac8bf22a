#include "solver/FDMSolver.h"

#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "mpm/Clock.h"
#include "mpm/OutputPath.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "solver/step/FDMStep.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>

namespace {

const char* const kSourcePath = "src/solver/FDMSolver";

// The console line of one step: "T=%10g    dt=%10g", with a decimal point
// whatever the process's locale.
std::string StepLine(double t, double dt)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << std::setprecision(6) << "T=" << std::setw(10) << t << "    dt=" << std::setw(10) << dt << "\n";
    return s.str();
}

} // namespace

CFDMSolver::CFDMSolver() = default;

CFDMSolver::~CFDMSolver()
{
    delete Step;
}

std::string CFDMSolver::InputRefusal(const CParseXMP& input)
{
    if (!input.Bodies.empty())
        return "*** Input Error *** The finite-difference gas solver takes no bodies";
    const CParseXMP::SolutionProp& s = input.Solution;
    bool regular = input.Grids.size() == 1 && s.Integration.compare(0, 4, "impl") != 0 && !s.AdaptiveExplicit;
    if (regular) {
        const CParseXMP::GridProp& g = input.Grids[0];
        regular = g.CellType != "adaptive" && !g.DynamicCellEnable;
    }
    if (!regular)
        return "*** Input Error *** The finite-difference gas solver needs one regular grid whose nodes all exist";
    return std::string();
}

void CFDMSolver::Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain)
{
    CSolver::Initial(input, log, testSteps, domain);
    // The gas fills the whole grid: every cell and node exists.
    if (domain && domain->Grid)
        domain->Grid->MakeEveryCell();
    if (!Step)
        Step = new CFDMStep;
    Step->SetConsole(*Console);
    const double printTime = input->Output.print_time;
    OutputInterval = printTime > 0.0 ? printTime : 0.1 * EndTime;
    const std::string& folder = input->InputFolder;
    Step->ResultPath = (folder.empty() || folder == "Null" ? std::string() : folder) + "result.plt";
    if (OutputPath::UnreadFifo(Step->ResultPath))
        throw CException("Can't write the result file '" + Step->ResultPath + "': " + OutputPath::UnreadFifoReason,
                         kSourcePath, __LINE__, __DATE__, __TIME__);
    Step->FDMInitialFromSolution(input, domain);
    // The totals are those of the model box: the grid pads the input's box
    // with a layer of cells for this solver (and one more for GIMP).
    const CGrid* grid = domain ? domain->Grid : nullptr;
    Step->BoxLayers = (input->Solution.RequestFDM ? 1u : 0u) + (grid && grid->GIMP ? 1u : 0u);
}

void CFDMSolver::InitialState(CDomain* domain)
{
    Step->InitialFDM(domain);
}

double CFDMSolver::TimeStep(CDomain* domain, double courant)
{
    const double* d = domain->Grid->DCell;
    MaxWaveSpeed = CFDMStep::MaxSignalSpeed(domain);
    return courant * std::min({d[0], d[1], d[2]}) / MaxWaveSpeed;
}

void CFDMSolver::ComputationalProcess(CDomain* domain, double dt)
{
    Step->Prepare(domain);
    Step->Gather(domain);
    Step->SweepSequence(dt);
    // A failed step leaves the nodes at the last sound state.
    Step->CheckState();
    Step->Scatter(domain);
}

void CFDMSolver::Report(std::ostream& sta, CDomain* domain, CWriteResult* result, double t)
{
    double mass, energy;
    CFDMStep::Totals(domain, Step->BoxLayers, mass, energy);
    if (!m_ListingStarted) {
        sta << std::left << std::setw(13) << "Step" << std::setw(13) << "Time" << std::setw(13) << "TotalEnergy"
            << std::setw(13) << "TotalMass" << std::right << "\n";
        m_ListingStarted = true;
    }
    sta << std::setw(13) << IStep << std::setw(13) << t << std::setw(13) << energy << std::setw(13) << mass
        << std::endl;
    if (result)
        result->OutGasCurve(t, mass, energy);
}

void CFDMSolver::TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result)
{
    if (!Step)
        Step = new CFDMStep;
    std::ostream& con = *Console;
    if (!Started) {
        Step->Prepare(domain);
        InitialState(domain);
        CurrentTime.store(0.0, std::memory_order_relaxed);
        m_Zone = 0;
        // A fresh run starts the result file anew; a resumed run appends.
        Step->StartResultFile = true;
        Step->Output(domain, 0, 0.0);
        Report(sta, domain, result, 0.0);
        Started = true;
        TotalTime->Start();
    } else {
        TotalTime->Resume();
    }
    double t = CurrentTime.load(std::memory_order_relaxed);
    while (t < EndTime) {
        double dt = TimeStep(domain, DTScale);
        {
            // The stable step decides whether the end can be reached; a step
            // cut short to land on an output time does not.
            const double used = DTn1;
            DTn1 = dt;
            CheckStepSize(log);
            DTn1 = used;
        }
        // The steps land on the output times and on the end time, where the
        // zones are written.
        double target = EndTime;
        if (OutputInterval > 0.0 && NextOutputTime() < EndTime - 1.0e-9 * OutputInterval)
            target = NextOutputTime();
        const bool reaches = !(t + dt < target);
        if (reaches)
            dt = target - t;
        const double next = reaches ? target : t + dt;
        if (!(next > t) || !std::isfinite(next)) {
            TotalTime->Stop();
            log << "*** ERROR *** Time step is zero" << std::endl;
            throw CException("*** ERROR *** Time step is zero", kSourcePath, __LINE__, __DATE__, __TIME__)
                .Shown(false, true);
        }
        DTn = DTn1;
        DTn1 = dt;
        t = next;
        con << StepLine(t, dt);
        ComputationalProcess(domain, dt);
        CurrentTime.store(t, std::memory_order_relaxed);
        ++IStep;
        bool written = false;
        // A zone at every output time and at the end time; with no interval,
        // after every step.
        if (reaches || !(OutputInterval > 0.0)) {
            if (OutputInterval > 0.0 && !(t < NextOutputTime() - 1.0e-9 * OutputInterval))
                ++m_Zone;
            Step->Output(domain, static_cast<int>(m_Zone), t);
            written = true;
        }
        // Every step is a status report.
        Report(sta, domain, result, t);
        if (NTestSteps != 0)
            --NTestSteps;
        if (teststeps && NTestSteps == 0) {
            TotalTime->Stop();
            Stopped = true;
            con << "Test is completed at step=" << IStep << " and time=" << t << "!" << std::endl;
            log << "Test is completed at step=" << IStep << " and time=" << t << "!" << std::endl;
            return;
        }
        if (Platform::InterruptRequested()) {
            // The state reached is the file's last zone.
            if (!written)
                Step->Output(domain, static_cast<int>(m_Zone), t);
            RestartOutputRefused(&log);
            break;
        }
        if (StopRequested.load(std::memory_order_acquire) && t < EndTime) {
            TotalTime->Stop();
            Stopped = true;
            con << "\nInterrupted by user !" << std::endl;
            log << "\nInterrupted by user !" << std::endl;
            return;
        }
    }
    TotalTime->Stop();
    Step->EndResultFile();
    Finished = true;
}
