#include "solver/FDMSolver.h"

#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "input/SetUpRefusals.h"
#include "mpm/Clock.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "solver/step/FDMStep.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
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

// Bytes of one "%20f" field of a node position along an axis: at most
// that of the farther of the axis's two ends.
double PositionFieldBytes(double lowest, double cell, unsigned nodes)
{
    double most = 20.0;
    for (double x : {lowest, lowest + (nodes > 0 ? nodes - 1.0 : 0.0) * cell}) {
        char text[400];
        const std::to_chars_result r = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 6);
        most = std::max(most, static_cast<double>(r.ptr - text));
    }
    return most;
}

// The rows of one step in the step listing (four fields of 13) and the
// curve file (three of 13), with their line ends.
constexpr double kStepRowBytes = 4 * 13 + 1 + 3 * 13 + 1;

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

CFDMSolver::RunPlan CFDMSolver::Plan(const unsigned (&nodes)[3], const double (&cell)[3], const double (&lowest)[3],
                                     double endTime, double courant, double interval, double signalSpeed)
{
    RunPlan plan;
    plan.Step = courant * std::min({cell[0], cell[1], cell[2]}) / signalSpeed;
    plan.Zones = 1.0;
    if (endTime > 0.0) {
        if (interval > 0.0) {
            // Output times k interval before the end (as the loop takes
            // them), each a step's end; then the end time.
            const double times = std::max(0.0, std::ceil(endTime / interval - 1.0e-9) - 1.0);
            const double last = std::max(0.0, endTime - times * interval);
            plan.Steps = times * std::ceil(interval / plan.Step) + std::max(1.0, std::ceil(last / plan.Step));
            plan.Zones += times + 1.0;
        } else {
            // No interval: a zone after every step.
            plan.Steps = std::max(1.0, std::ceil(endTime / plan.Step));
            plan.Zones += plan.Steps;
        }
    }
    const double n = static_cast<double>(nodes[0]) * nodes[1] * nodes[2];
    double row = 6 * 20 + 1;
    double position = 0.0;
    for (int a = 0; a < 3; ++a)
        position += PositionFieldBytes(lowest[a], cell[a], nodes[a]);
    row += position;
    // The zone line with two times of up to 22 characters, and the rows.
    plan.ZoneBytes = 120.0 + n * row;
    plan.Bytes = 200.0 + plan.Zones * plan.ZoneBytes + plan.Steps * kStepRowBytes;
    return plan;
}

std::string CFDMSolver::StepLimitRefusal(const double (&lo)[3], const double (&hi)[3], const double (&cell)[3],
                                         bool gimp, double endTime, double courant, double interval)
{
    // The lattice as the grid lays it: whole cells over the box, and a
    // layer of cells padding it on every side (one more with GIMP).
    unsigned nodes[3];
    for (int a = 0; a < 3; ++a) {
        const double cells = std::floor((hi[a] - lo[a]) / cell[a] + 0.5);
        if (!(cell[a] > 0.0) || !(cells >= 1.0) || !(cells < 4294967296.0 - 8.0))
            return std::string(); // the grid's own refusal
        nodes[a] = static_cast<unsigned>(cells) + 3u + (gimp ? 2u : 0u);
    }
    const double speed = CFDMStep::BlastSignalSpeed(nodes, cell);
    const double zero[3] = {0.0, 0.0, 0.0};
    const RunPlan plan = Plan(nodes, cell, zero, endTime, courant, OutputIntervalOf(interval, endTime), speed);
    if (!(plan.Steps > StepLimit))
        return std::string();
    return SetUpRefusal::GasTooManySteps(plan.Steps, endTime, plan.Step, OutputIntervalOf(interval, endTime));
}

void CFDMSolver::RefuseWhatCannotEnd(std::ostream& log, CDomain* domain)
{
    const CGrid& grid = *domain->Grid;
    const unsigned nodes[3] = {grid.NumNodeX, grid.NumNodeY, grid.NumNodeZ};
    const double cell[3] = {grid.DCell[0], grid.DCell[1], grid.DCell[2]};
    const double* lowest = grid.Nodes[0]->Position;
    const double low[3] = {lowest[0], lowest[1], lowest[2]};
    const RunPlan plan =
        Plan(nodes, cell, low, EndTime, DTScale, OutputInterval, CFDMStep::MaxSignalSpeed(domain));
    // A step limit (-nsteps) ends the run before the end time: at most its
    // steps, and a zone at most a step.
    double zones = plan.Zones, steps = plan.Steps;
    if (teststeps && NTestSteps > 0) {
        steps = std::min(steps, static_cast<double>(NTestSteps));
        zones = std::min(zones, 1.0 + steps);
    }
    std::string refusal;
    if (steps > StepLimit) {
        refusal = SetUpRefusal::GasTooManySteps(plan.Steps, EndTime, plan.Step, OutputInterval);
    } else {
        const double bytes = 200.0 + zones * plan.ZoneBytes + steps * kStepRowBytes;
        const std::filesystem::path file(Step->ResultPath);
        const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
        std::error_code error;
        const std::filesystem::space_info space = std::filesystem::space(folder, error);
        if (!error) {
            // A fresh run starts the file anew: what it holds is freed.
            double free = static_cast<double>(space.available);
            const std::uintmax_t held = std::filesystem::file_size(file, error);
            if (!error)
                free += static_cast<double>(held);
            if (bytes > free)
                refusal = SetUpRefusal::GasResultTooLarge(
                    zones, plan.ZoneBytes, steps, bytes, free,
                    std::filesystem::absolute(folder, error).lexically_normal().string());
        }
    }
    if (refusal.empty())
        return;
    *Console << refusal << std::endl;
    log << refusal << std::endl;
    throw CException(refusal, kSourcePath, __LINE__, __DATE__, __TIME__).Shown(true, true);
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
    // A zone every output interval; the console's print_time bears on no
    // zone and no step.
    OutputInterval = OutputIntervalOf(input->Output.time_interval, EndTime);
    const std::string& folder = input->InputFolder;
    Step->ResultPath = (folder.empty() || folder == "Null" ? std::string() : folder) + "result.plt";
    Step->HoldResultFifo();
    Step->FDMInitialFromSolution(input, domain);
    // The totals are those of the model box: the grid pads the input's box
    // with a layer of cells for this solver (and one more for GIMP).
    const CGrid* grid = domain ? domain->Grid : nullptr;
    Step->BoxLayers = (input->Solution.RequestFDM ? 1u : 0u) + (grid && grid->GIMP ? 1u : 0u);
    // Before anything is written: the steps, zones and bytes of the run
    // from its initial state.
    if (grid) {
        Step->Prepare(domain);
        InitialState(domain);
        RefuseWhatCannotEnd(log, domain);
    }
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
            // cut short to land on an output time does not. Under a step
            // limit, where every step is a status report, the steps it has
            // left end the run whatever the step size.
            const double used = DTn1;
            DTn1 = dt;
            CheckStepSize(log, teststeps && NTestSteps > 0 ? static_cast<double>(NTestSteps) : HUGE_VAL);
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
