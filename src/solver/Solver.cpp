/*
 * Runs the parts of a simulation that surround the physics of a step: it takes the options from
 * the parsed input, chooses and checks step sizes, writes listings, reports and databases, and
 * decides when the time loop ends. BeginTimeLoop prepares a new or continued run, BeginStepOutput
 * and WriteStepOutput report the state a step starts from, EndStep or EndGridStep advances time
 * and tests for a stop, and FinishTimeLoop writes the last state. DTn1, DTn, CurrentTime and IStep
 * carry the step from one method to the next. Failures travel as CException, which records whether
 * its text was already shown; monitor data is shared under MonitorMutex.
 */
#include "solver/Solver.h"

#include "body/Body.h"
#include "domain/ConsoleStream.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "domain/NumberText.h"
#include "input/ParseXMP.h"
#include "input/SetUpRefusals.h"
#include "material/MatGeneric.h"
#include "mpm/Clock.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "solver/Contact.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace {
// The smallest positive normal double. CheckParticlesInGrid takes a wave speed that is not above
// it as no wave speed at all.
const double kTiny = 2.2250738585072014e-308;
} // namespace

// --- step listing ------------------------------------------------------------------

void StaFormat::WriteHeader(std::ostream& sta, const CDomain* domain, bool memory, bool cellShare)
{
    // The order and the conditions of the columns here must match WriteLine, which writes the
    // values without names. Each fixed label is padded to 13 characters, the width of a value
    // there.
    sta << "Step         ";
    if (memory)
        sta << "Memory       ";
    if (cellShare)
        sta << "CellPercent  ";
    sta << "Time         TotalEnergy  TotalIntErg  TotalKinErg  "
        << "TotalMass    TotalMemX    TotalMemY    TotalMemZ    ";
    // The padding completes 13 characters together with the prefix and a one-digit number: "Body1"
    // takes 5 and its label 8, while "Mat1" takes 4 and its label 9. That is why the material
    // labels carry one more blank.
    static const char* bodyLabels[10] = {"Energy  ", "IntErg  ", "KinErg  ", "Mass    ", "MemX    ",
                                         "MemY    ", "MemZ    ", "VelX    ", "VelY    ", "VelZ    "};
    static const char* matLabels[10] = {"Energy   ", "IntErg   ", "KinErg   ", "Mass     ", "MemX     ",
                                        "MemY     ", "MemZ     ", "VelX     ", "VelY     ", "VelZ     "};
    // From 100 bodies on, the columns per body are left out. WriteLine makes the same test, and
    // changing one without the other would put values under the wrong labels.
    if (domain->BodyNum < 100)
        for (unsigned b = 1; b <= domain->BodyNum; ++b)
            for (const char* label : bodyLabels)
                sta << "Body" << b << label;
    for (unsigned m = 1; m <= domain->MaterialNum; ++m)
        for (const char* label : matLabels)
            sta << "Mat" << m << label;
    sta << "\n";
}

// Builds the whole row in one string and hands it to the stream in a single write. The number
// format is read once from the stream, so the precision set on the listing applies to each value
// of the row.
void StaFormat::WriteLine(std::ostream& sta, const CDomain* domain, std::uint32_t step, double time, bool memory,
                          double memoryMB, bool cellShareOn, double cellShare)
{
    sta << std::right;
    const NumberText::Format format = NumberText::Format::Of(sta);
    std::string line;
    auto add = [&](double v) { NumberText::Append(line, v, format, 13); };
    NumberText::Append(line, step, format, 13);
    if (memory)
        add(memoryMB);
    if (cellShareOn)
        add(cellShare);
    double mass = 0.0;
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        mass += domain->Bodies[b]->Mass;
    // Internal energy is listed as total less kinetic energy, so the three energy columns agree
    // with each other by construction.
    for (double v : {time, domain->TotalEnergy, domain->TotalEnergy - domain->KineticEnergy, domain->KineticEnergy,
                     mass})
        add(v);
    for (int d = 0; d < 3; ++d)
        add(domain->Momentum[d]);
    // The same limit as in WriteHeader, and the same order of the ten values: energies, mass,
    // momentum, mean velocity.
    if (domain->BodyNum < 100)
        for (unsigned b = 0; b < domain->BodyNum; ++b) {
            const CBody& body = *domain->Bodies[b];
            for (double v : {body.InternalEnergy + body.KineticEnergy, body.InternalEnergy, body.KineticEnergy,
                             body.Mass})
                add(v);
            for (int d = 0; d < 3; ++d)
                add(body.Momentum[d]);
            for (int d = 0; d < 3; ++d)
                add(body.MeanVelocity[d]);
        }
    // A material without a row in the statistic gets ten zeros, so that the columns of the
    // materials after it keep their places.
    for (unsigned m = 0; m < domain->MaterialNum; ++m)
        for (int k = 0; k < 10; ++k)
            add(m < domain->MaterialStatistic.size() ? domain->MaterialStatistic[m][k] : 0.0);
    line += '\n';
    sta.write(line.data(), static_cast<std::streamsize>(line.size()));
}

// Counts the cells flagged as holding a particle and divides by all cells of the grid. The result
// is a fraction from 0 to 1: 50 occupied cells of 200 give 0.25.
double StaFormat::OccupiedCellShare(const CDomain* domain)
{
    const CGrid* grid = domain->Grid;
    // Without a grid, its cell array or a single cell there is nothing to count, and the division
    // below would be by zero.
    if (!grid || grid->NumCell == 0 || !grid->Cells)
        return 0.0;
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < grid->NumCell; ++i)
        if (grid->Cells[i] && grid->Cells[i]->HasParticle)
            ++n;
    return static_cast<double>(n) / grid->NumCell;
}

// --- solver ----------------------------------------------------------------------------

CSolver::CSolver() : TotalTime(new Clock), TotalTimeWithoutIO(new Clock), Console(&Tolva::ConsoleStream()) {}

// The solver owns its two clocks. Console points to a stream it does not own and stays untouched.
CSolver::~CSolver()
{
    delete TotalTime;
    delete TotalTimeWithoutIO;
}

// Copies the solution settings from the input and derives the switches the run tests later. It
// stops the run only for a missing end time; other doubtful settings are told on the console or in
// the log and the set-up goes on.
void CSolver::Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain*)
{
    CParseXMP::SolutionProp& s = input->Solution;
    // Without an end time the run would stop after its first step.
    if (s.EndTimeMissing) {
        const char* refusal = SetUpRefusal::NoEndTime();
        *Console << refusal << std::endl;
        log << refusal << std::endl;
        // Shown marks the text as already on the console and in the log, so that ReportFailure
        // does not print it a second time.
        throw CException(refusal, "src/solver/Solver", __LINE__, __DATE__, __TIME__).Shown(true, true);
    }
    EndTime = s.EndTime;
    MonitorEndTime = static_cast<float>(EndTime);
    DTScale = s.TimeStepFactor;
    // The first four letters decide, so "expl" and "explicit" mean the same. Other text leaves
    // Integration and its title as they were.
    const std::string head = s.Integration.substr(0, 4);
    if (head == "expl") {
        Integration = 1;
        IntegrationTitle = "explicit";
    } else if (head == "impl") {
        Integration = 2;
        IntegrationTitle = "implicit";
    }
    for (const std::string& w : s.WarnType) {
        if (w == "ie")
            WarnIE = true;
        else if (w == "vol")
            WarnVol = true;
    }
    WarnLevel = static_cast<std::uint8_t>(s.WarnLevel);
    // A fraction of zero switches the energy test off: the allowed drift then becomes zero, and
    // OutputWarningInformation tests only a drift above zero.
    EnergyFraction = s.EnergyFraction;
    if (EnergyFraction != 0.0) {
        *Console << "Energy fraction: " << EnergyFraction << std::endl;
        log << "Energy fraction: " << EnergyFraction << std::endl;
    }
    FixedDT = s.TimeStepConst;
    if (FixedDT)
        log << "Fixed time step is enabled" << std::endl;
    // A specified step above zero makes the step fixed as well: StartTimestep sets FixedDT when it
    // uses it.
    SpecifiedDT = s.TimeStepSpecified;
    if (SpecifiedDT != 0.0)
        log << "Specifed time step is given" << std::endl;
    auto damping = s.DynamicRelax.find("damping");
    Damping = damping != s.DynamicRelax.end() ? damping->second : 0.0;
    DampingOn = Damping != 0.0;
    // A contact type given under the key this kind does not read is said:
    // a model copied from another kind would run another contact unasked.
    const std::string unreadKey = SetUpRefusal::ContactKeyNotRead(input->Contact, KindName());
    if (!unreadKey.empty()) {
        *Console << unreadKey << std::endl;
        log << unreadKey << std::endl;
    }
    NotConsiderVisForCp = s.NotConsiderVisForCp;
    if (NotConsiderVisForCp)
        log << "variable sound speed  without viscosity consdering is used" << std::endl;
    NTestSteps = testSteps;
    // NTestSteps counts down to zero during the run, and zero also means that no test was asked
    // for. This flag keeps the two apart for StopTestsAfterStep.
    teststeps = NTestSteps != 0;
    AdaptiveGrid = !input->Grids.empty() && input->Grids[0].CellType == "adaptive";
    // A rigid wall or a global boundary condition is noted here for StartWatch, which passes it to
    // the conservation watch.
    m_RigidWall = input->FEMSet && (!input->FEMSet->RigidWall.empty() || !input->FEMSet->GlobalBoundaryCond.empty());
    // The coupled solver steps its particles with USF whatever is asked.
    m_SchemeLoses = s.algorithm == "USL" && s.Integration.compare(0, 4, "impl") != 0 &&
                    (m_WatchKind == CConservationWatch::Kind::Particle || m_WatchKind == CConservationWatch::Kind::Hybrid);
}

// Adds one point to each of the six series under a single lock, so a reader in CopySeries finds
// them of equal length and with the same times. Time and values are stored as float.
void CSolver::AppendMonitorPoint(const CDomain* domain)
{
    const float t = static_cast<float>(CurrentTime.load(std::memory_order_relaxed));
    std::lock_guard<std::mutex> lock(MonitorMutex);
    SeriesTotalEnergy.push_back({t, static_cast<float>(domain->TotalEnergy)});
    SeriesKineticEnergy.push_back({t, static_cast<float>(domain->KineticEnergy)});
    SeriesInternalEnergy.push_back({t, static_cast<float>(domain->InternalEnergy)});
    SeriesMomentumX.push_back({t, static_cast<float>(domain->Momentum[0])});
    SeriesMomentumY.push_back({t, static_cast<float>(domain->Momentum[1])});
    SeriesMomentumZ.push_back({t, static_cast<float>(domain->Momentum[2])});
}

// Fills the particle frame when one is wanted. A set FrameRequest means a frame is still owed:
// this method fills the queue and then clears the flag, and TakeFrame hands nothing out until the
// flag is clear.
void CSolver::RecordMonitorFrame(const CDomain* domain)
{
    if (!FrameRequest.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard<std::mutex> lock(MonitorMutex);
        // The count covers the whole domain, whereas the queue below leaves out eroded particles
        // and those outside the grid. It can therefore hold fewer entries than FrameParticleNum
        // says.
        FrameParticleNum = domain->ParticleNum;
        FrameBodyNum = domain->BodyNum;
        FrameQueue.clear();
        for (unsigned b = 0; b < domain->BodyNum; ++b)
            for (const CParticle& p : domain->Bodies[b]->Particles)
                if (!p.Eroded && !p.OutOfGrid) {
                    MonitorParticle m;
                    m.x = p.Position[0];
                    m.y = p.Position[1];
                    m.z = p.Position[2];
                    m.body = static_cast<std::int32_t>(b);
                    FrameQueue.push_back(m);
                }
    }
    // Cleared only after the frame is complete. The release here pairs with the acquire in
    // TakeFrame, so a thread that sees the flag down also sees the finished frame.
    FrameRequest.store(false, std::memory_order_release);
}

// Lets the domain enlarge its grid when particles have left it. A grid of fixed size is not even
// asked, and when ExpandGrid reports no change nothing is logged or rebuilt.
void CSolver::ExpandGridIfNeeded(CDomain* domain, std::ostream& log)
{
    CGrid* grid = domain->Grid;
    if (grid->FixedGridSize || !domain->ExpandGrid(DTScale))
        return;
    log << "Particle out of computational region, grid changed in step " << IStep << std::endl;
    log << "Span X: " << grid->SpanL[0] << " " << grid->SpanU[0] << std::endl;
    log << "Span Y: " << grid->SpanL[1] << " " << grid->SpanU[1] << std::endl;
    log << "Span Z: " << grid->SpanL[2] << " " << grid->SpanU[2] << std::endl;
    log << "Number of cells: " << grid->NumCellX << " x " << grid->NumCellY << " x " << grid->NumCellZ << std::endl;
    grid->Create(false);
}

// Ends the run when particles have come near the boundary: it saves a database, stops both clocks
// and sets Stopped. True tells the caller to return from the time loop; false means nothing was
// done.
bool CSolver::NearBoundaryDump(CDomain* domain, CWriteResult* result, std::ostream& log)
{
    if (!domain->NearBoundary())
        return false;
    std::ostream& con = *Console;
    con << "\nThere are particles on the boundary." << std::endl;
    log << "\nThere are particles on the boundary." << std::endl;
    con << "\nDump solution state: " << domain->ParticleNum << " Particles" << std::endl;
    log << "\nDump solution state: " << domain->ParticleNum << " Particles" << std::endl;
    SaveDueDatabase(domain, result);
    TotalTimeWithoutIO->Stop();
    TotalTime->Stop();
    Stopped = true;
    return true;
}

// Copies the lists while holding the lock, so the caller can read its own copies afterwards while
// the solver goes on adding points.
void CSolver::CopySeries(std::list<MonitorPoint>& total, std::list<MonitorPoint>& kinetic,
                         std::list<MonitorPoint>& internal, std::list<MonitorPoint>& momentumX,
                         std::list<MonitorPoint>& momentumY, std::list<MonitorPoint>& momentumZ) const
{
    std::lock_guard<std::mutex> lock(MonitorMutex);
    total = SeriesTotalEnergy;
    kinetic = SeriesKineticEnergy;
    internal = SeriesInternalEnergy;
    momentumX = SeriesMomentumX;
    momentumY = SeriesMomentumY;
    momentumZ = SeriesMomentumZ;
}

// Hands the finished frame over by swapping the queues, without copying particles. It returns
// false while a request is still open. A second call without a new request returns true with an
// empty frame, since the first one emptied the queue.
bool CSolver::TakeFrame(std::deque<MonitorParticle>& frame, std::uint32_t& particleNum, std::uint32_t& bodyNum)
{
    if (FrameRequest.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> lock(MonitorMutex);
    // Emptied before the swap, so that FrameQueue gets an empty queue back and not the caller's
    // old particles.
    frame.clear();
    frame.swap(FrameQueue);
    particleNum = FrameParticleNum;
    bodyNum = FrameBodyNum;
    return true;
}

// Prepares a new run, and the order counts: the statistics come first because StartTimestep puts
// the energies and momentum in the first monitor point.
void CSolver::SolutionInitial(std::ostream& log, CDomain* domain, CWriteResult* result)
{
    SolutionStatistics(domain);
    OutputMemory = result->OutputMemory;
    StartTimestep(log, domain);
    // After the first step size: the watch's floor takes its wave speed.
    StartWatch(domain);
    // Without a positive output interval, ten intervals cover the run: an end time of 2e-3 gives
    // one of 2e-4.
    if (!(result->OutTi > 0.0))
        result->OutTi = 0.1 * EndTime;
}

void CSolver::SolutionStatistics(CDomain* domain)
{
    domain->Statistic(StatisticLevel);
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody* body = domain->Bodies[b];
        // MatID counts from 1, hence the range test and the index less one. Bodies of a rigid
        // material also have their centroid found.
        if (body->MatID >= 1 && body->MatID <= domain->MaterialNum && domain->Materials[body->MatID - 1]->Rigid)
            body->FindCentroid();
    }
}

// Sets the first step size in its three forms: DTn1 is the full step, DTn1h its half, and DTx the
// mean of two neighbouring steps. With no earlier step to average with, DTx starts equal to DTn1.
void CSolver::StartTimestep(std::ostream& log, CDomain* domain)
{
    AppendMonitorPoint(domain);
    // A specified step is taken as given, without the time step factor. TimeStepSize is not called
    // on this branch, so the test of the wave speed it would need is left out too.
    if (SpecifiedDT > 0.0) {
        FixedDT = true;
        DTn1 = SpecifiedDT;
        DTn1h = SpecifiedDT / 2.0;
        DTx = SpecifiedDT;
        CheckStepSize(log);
    } else {
        DTn1 = TimeStepSize(domain) * DTScale;
        // A step size that stays for the whole run is checked here; the
        // others at every step.
        if (FixedDT) {
            // Asked before the step size is checked: the huge step of an empty grid is finite and
            // positive and would pass CheckStepSize.
            CheckParticlesInGrid(log);
            CheckStepSize(log);
        }
        DTn1h = DTn1 * 0.5;
        DTx = DTn1;
        if (FixedDT) {
            log << "CONSTANT DT is controled by particle " << DTControlParticle << " in body " << DTControlBody
                << " with cp+|v| = " << MaxWaveSpeed << std::endl;
            for (unsigned m = 0; m < domain->MaterialNum; ++m)
                domain->Materials[m]->VarSoundspeed = 0.0;
        }
        // The switch is set after TimeStepSize has run, so it does not act on the first step size
        // computed above.
        if (NotConsiderVisForCp)
            for (unsigned m = 0; m < domain->MaterialNum; ++m)
                if (domain->Materials[m]->BulkV)
                    domain->Materials[m]->BulkV->SoundSpeedSwitch = 1.0;
    }
}

// Finds the size of the coming step from the present state and refuses one that cannot be used.
// DTn must still hold the size of the step before; EndStep puts it there.
void CSolver::SetTimeStep(std::ostream& log, CDomain* domain)
{
    DTn1 = TimeStepSize(domain) * DTScale;
    if (DTn1 == 0.0) {
        // One line, the same on the console and in the log.
        *Console << "*** ERROR *** Time step is zero" << std::endl;
        log << "*** ERROR *** Time step is zero" << std::endl;
        throw CException("*** ERROR *** Time step is zero", "src/solver/Solver", __LINE__, __DATE__, __TIME__)
            .Shown(true, true);
    }
    CheckParticlesInGrid(log);
    CheckStepSize(log);
    DTn1h = DTn1 * 0.5;
    // The mean of the last and the coming step, which is the distance between their midpoints:
    // steps of 2e-6 and 4e-6 give 3e-6.
    DTx = (DTn1 + DTn) * 0.5;
}

// Closes a run that failed after it began: it stops the clocks, writes the results reached so far,
// then the watch summary and last the failure line. It does not throw; the callers here throw the
// exception on. A failure at step 0 has no results to write.
void CSolver::EndFailedRun(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result,
                           CException& failure)
{
    TotalTimeWithoutIO->Stop();
    TotalTime->Stop();
    if (IStep != 0) {
        // The step size that failed was never used.
        DTn1 = DTn;
        // What the steps have reached, without a state file; a step whose row
        // the listing holds (a report that stopped the run) is not listed again.
        result->WriteMPMFile = false;
        // A stream without a buffer drops what is written to it, so the results go out while the
        // row of a step already listed is not repeated.
        std::ostream none(nullptr);
        result->WriteResultOfLastStep(domain, log, m_StaRowStep == static_cast<std::int64_t>(IStep) ? none : sta, this);
    }
    WatchSummary(log);
    ReportFailure(log, failure);
}

// Prints the failure on the console and in the log, each only if the exception does not say it was
// shown there. Both marks are set at the end, so a later call with the same exception prints
// nothing.
void CSolver::ReportFailure(std::ostream& log, CException& failure) const
{
    const std::string line = FailureLine(failure.Message);
    if (!failure.OnConsole)
        *Console << line << std::endl;
    if (!failure.InLog)
        log << line << std::endl;
    failure.Shown(true, true);
}

// Looks up the sound speed at the point that controls the step, in the list that belongs to the
// body's element type. An index that no longer names a point, or an element without a Gauss point,
// gives zero. ReportSolutionStatus uses the value only when ControlPointSpeed is negative.
double CSolver::ControlSoundSpeed(const CDomain* domain) const
{
    if (DTControlBody >= domain->BodyNum)
        return 0.0;
    const CBody& body = *domain->Bodies[DTControlBody];
    const std::size_t i = DTControlParticle;
    switch (body.ElementType) {
    case BodyCode::Particles:
        return i < body.Particles.size() ? body.Particles[i].SoundSpeed : 0.0;
    case BodyCode::Bars:
        return i < body.Bars.size() ? body.Bars[i].SoundSpeed : 0.0;
    case BodyCode::Membranes:
        return i < body.Membranes.size() ? body.Membranes[i].SoundSpeed : 0.0;
    case BodyCode::Hexahedra:
        return i < body.Hexahedra.size() && body.Hexahedra[i].GaussPoint ? body.Hexahedra[i].GaussPoint->SoundSpeed
                                                                          : 0.0;
    case BodyCode::Shells:
        // For shells the first Gauss point stands for the element.
        return i < body.Shells.size() && body.Shells[i].GaussPointCount > 0 ? body.Shells[i].GaussPoints[0].SoundSpeed
                                                                            : 0.0;
    default:
        return 0.0;
    }
}

// Calls SetTimeStep and closes the run properly if that fails. The exception is caught by
// reference and thrown on as the same object, so the marks set by ReportFailure go with it and the
// message is not repeated further up.
void CSolver::SetTimeStepOrEndRun(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result)
{
    try {
        SetTimeStep(log, domain);
    } catch (CException& e) {
        EndFailedRun(log, sta, domain, result, e);
        throw;
    }
}

// Chooses the size of the next step unless it is fixed; a fixed one keeps DTn1, DTn1h and DTx from
// StartTimestep. The largest contact velocities are set back to zero only after the new size has
// been found.
void CSolver::NextTimeStep(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result,
                           CMPMContact* contact)
{
    if (FixedDT)
        return;
    SetTimeStepOrEndRun(log, sta, domain, result);
    if (contact)
        contact->MaxContactVelocity[0] = contact->MaxContactVelocity[1] = contact->MaxContactVelocity[2] = 0.0;
}

// Throws without printing. The text appears when ReportFailure handles the exception, which keeps
// it to one line in each place.
void CSolver::StopRun(std::ostream&, const std::string& message)
{
    throw CException(message, "src/solver/Solver", __LINE__, __DATE__, __TIME__);
}

// The test is written as "not greater" so that a wave speed that is not a number stops the run
// too; a plain "less or equal" would let it pass.
void CSolver::CheckParticlesInGrid(std::ostream& log)
{
    // No particle has a wave speed: none is left in the grid with a finite
    // state, and the step size would be the 1e10 of an empty grid.
    if (!(MaxWaveSpeed > kTiny))
        StopRun(log, "*** ERROR *** Infinite time step or No particle in the computational grid");
}

// Stops the run if DTn1 is not a positive finite number, or if it would take more than StepLimit
// steps to reach the end time. With 1e-3 s left, a step of 1e-12 s means 1e9 steps. A caller can
// pass a smaller count of steps left, and the smaller of the two is tested.
void CSolver::CheckStepSize(std::ostream& log, double stepsLeft)
{
    std::ostringstream dt;
    // Takes over the log's number format, so the step size in the message has the same precision
    // as elsewhere in the log.
    dt.copyfmt(log);
    dt << DTn1;
    if (!std::isfinite(DTn1) || !(DTn1 > 0.0))
        StopRun(log, "*** ERROR *** Time step " + dt.str() + " is not a positive finite number");
    const double left = EndTime - CurrentTime.load(std::memory_order_relaxed);
    if (std::min(left / DTn1, stepsLeft) > StepLimit)
        StopRun(log, "*** ERROR *** Time step " + dt.str() + " is too small to reach the end time");
}

// Tests only the totals: one infinite or undefined term leaves a sum that is not finite. The
// totals must be fresh, which is why ReportSolutionStatus calls Statistic just before.
void CSolver::CheckStateFinite(std::ostream& log, const CDomain* domain)
{
    double mass = 0.0;
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        mass += domain->Bodies[b]->Mass;
    bool finite = std::isfinite(domain->TotalEnergy) && std::isfinite(mass);
    for (int d = 0; d < 3; ++d)
        finite = finite && std::isfinite(domain->Momentum[d]);
    if (!finite)
        StopRun(log, "*** ERROR *** The solution is not finite at step " + std::to_string(IStep));
}

// Starts or continues the run and returns the energy against which drift is measured. A new run
// returns it unfilled, since BeginStepOutput sets it at step 0. A continued one takes it from the
// initial energy kept in the domain, because it does not pass step 0 again.
CSolver::EnergyReference CSolver::BeginTimeLoop(std::ostream& log, CDomain* domain, CWriteResult* result)
{
    EnergyReference energy;
    if (Started) {
        TotalTime->Resume();
        TotalTimeWithoutIO->Resume();
        energy.E0 = domain->InitTotalEnergy;
        energy.Drift = energy.E0 * EnergyFraction;
    } else {
        // A set-up that stops the run (a fixed step that cannot be taken)
        // has no step to end with: its line only.
        try {
            SolutionInitial(log, domain, result);
        } catch (CException& e) {
            ReportFailure(log, e);
            throw;
        }
        // Set only once the set-up has succeeded, so a failed one is not taken for a run to
        // resume.
        Started = true;
        TotalTime->Start();
        TotalTimeWithoutIO->Start();
    }
    return energy;
}

// Opens the output part of a step. The warning counters start again from zero, so they count for
// one step only. The clock without output is stopped here, and neither this method nor
// WriteStepOutput resumes it.
void CSolver::BeginStepOutput(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result,
                              EnergyReference& energy)
{
    CounterWarnIE = 0;
    CounterWarnVol = 0;
    TotalTimeWithoutIO->Stop();
    if (IStep == 0) {
        energy.E0 = domain->TotalEnergy;
        energy.Drift = energy.E0 * EnergyFraction;
        OperationForStep0(log, sta, domain, result);
    } else {
        WriteListingHeaderIfDue(sta, domain, result);
    }
    // OperationForStep0 writes the header itself, so a header still marked as due must not follow
    // at the next step.
    m_ListingHeaderDue = false;
}

// Writes the header when it is marked as due and clears the mark, so further calls write nothing.
void CSolver::WriteListingHeaderIfDue(std::ostream& sta, CDomain* domain, CWriteResult* result)
{
    if (m_ListingHeaderDue)
        StaFormat::WriteHeader(sta, domain, OutputMemory, result->OutputOccupiedCellPercentage);
    m_ListingHeaderDue = false;
}

// Writes what is due at this time: results, then the database, then the report. Each has its own
// due time, and a step with no report due returns before the last part.
void CSolver::WriteStepOutput(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result, double now,
                              const StepOutputWay& way)
{
    if (!(result->OutTime > now)) {
        result->OutputResultAndDatabase(domain, log, this);
        if (way.MonitorFrame)
            RecordMonitorFrame(domain);
    }
    SaveDatabaseIfDue(domain, result, log, now);
    if (ReportTime > now)
        return;
    const double cp = ControlSoundSpeed(domain);
    // Fetched before the report, so that the report runs with the contact forces of this step in
    // the domain.
    if (Contact != 0 && way.ContactForces)
        way.ContactForces->GetContactForce(domain->ContactForce);
    // With EndRunOnStop the run is closed here when the report stops it. Otherwise the exception
    // goes up unhandled and closing is left to the caller.
    if (way.EndRunOnStop) {
        try {
            ReportSolutionStatus(domain, result, log, sta, cp);
        } catch (CException& e) {
            EndFailedRun(log, sta, domain, result, e);
            throw;
        }
    } else {
        ReportSolutionStatus(domain, result, log, sta, cp);
    }
    // Counts reports, not steps: a test of 3 ends at the first stop test after the third report,
    // however many steps lie between them.
    if (NTestSteps != 0)
        --NTestSteps;
}

// Closes a run that left the loop in the regular way. Finished is set last, so it stays unset when
// the watch stops the run on the last row.
void CSolver::FinishTimeLoop(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result)
{
    TotalTimeWithoutIO->Stop();
    TotalTime->Stop();
    // A continued run that takes no step lists its one row under the header.
    WriteListingHeaderIfDue(sta, domain, result);
    result->WriteResultOfLastStep(domain, log, sta, this);
    // The live chart ends where the listing does: the last report is a
    // point of the series as every report before it (once, when a report
    // fell on the last step).
    bool charted = false;
    {
        std::lock_guard<std::mutex> lock(MonitorMutex);
        // Comparing floats for equality works here because both sides come from the same
        // conversion of the same time.
        charted = !SeriesTotalEnergy.empty() &&
                  SeriesTotalEnergy.back().time == static_cast<float>(CurrentTime.load(std::memory_order_relaxed));
    }
    if (StatisticLevel == 2 && !charted)
        AppendMonitorPoint(domain);
    // Noted before the watch is asked, since that may throw. EndFailedRun then knows that the row
    // is listed and does not write it again.
    m_StaRowStep = static_cast<std::int64_t>(IStep);
    // The last row is judged as a report is.
    WatchBalance(domain, log, sta);
    WatchSummary(log);
    Finished = true;
}

std::string CSolver::NoRestartWarning() const
{
    return std::string("*** Warning *** The ") + KindName() +
           " solver writes no restart database; the restart output is switched off";
}

// Clears both the switch and the interval of the restart output for a solver that writes no
// restart record, then says so. Nothing happens, and nothing is said, if no restart output was
// asked for.
void CSolver::SwitchOffRestartOutput(CWriteResult* result, std::ostream& log)
{
    if (HasRestartRecord() || !result || !(result->WriteMPMFile || result->MPMFileTi > 0.0))
        return;
    result->WriteMPMFile = false;
    result->MPMFileTi = 0.0;
    RestartOutputRefused(&log);
}

// The log may be null; the warning then goes to the console alone.
void CSolver::RestartOutputRefused(std::ostream* log) const
{
    *Console << NoRestartWarning() << std::endl;
    if (log)
        *log << NoRestartWarning() << std::endl;
}

void CSolver::SaveDatabaseIfDue(CDomain* domain, CWriteResult* result, std::ostream& log, double now)
{
    if (!result->WriteMPMFile || result->MPMFileTime > now)
        return;
    // The database holds the time of the next one: a run continued from it
    // does not write its own state again at its first step.
    result->MPMFileTime += result->MPMFileTi;
    // The message appears only when SaveDueDatabase reports success.
    if (SaveDueDatabase(domain, result)) {
        *Console << "Write MPMFile animation data " << domain->ParticleNum << " Particles" << std::endl;
        log << "Write MPMFile animation data " << domain->ParticleNum << " Particles" << std::endl;
    }
}

// The order matters: the energy test comes first so that its message names the step just taken,
// then time and index advance. The size is kept in DTn for the mean in the next SetTimeStep, and
// the stop tests see the new time.
CSolver::LoopStop CSolver::EndStep(CDomain* domain, CWriteResult* result, std::ostream& log,
                                   const EnergyReference& energy)
{
    OutputWarningInformation(domain, energy.Drift, energy.E0, log);
    AdvanceTime(DTn1);
    ++IStep;
    DTn = DTn1;
    return StopTestsAfterStep(result, log);
}

// The grid is enlarged before the index advances, so the log names the step in which particles
// left it. The boundary is tested only if nothing else has ended the run, since a stop by Return
// has already stopped the clocks.
CSolver::LoopStop CSolver::EndGridStep(CDomain* domain, CWriteResult* result, std::ostream& log,
                                       const EnergyReference& energy, bool nearBoundaryStop)
{
    ExpandGridIfNeeded(domain, log);
    const LoopStop stop = EndStep(domain, result, log, energy);
    if (stop == LoopStop::Continue && nearBoundaryStop && NearBoundaryDump(domain, result, log))
        return LoopStop::Return;
    return stop;
}

// Asks in turn whether a test run is complete, the process was interrupted or a stop was
// requested. Return means that the run is closed here, with clocks stopped and Stopped set. Leave
// does neither.
CSolver::LoopStop CSolver::StopTestsAfterStep(CWriteResult* result, std::ostream& log)
{
    std::ostream& con = *Console;
    const double after = CurrentTime.load(std::memory_order_relaxed);
    if (teststeps && NTestSteps == 0) {
        TotalTimeWithoutIO->Stop();
        TotalTime->Stop();
        Stopped = true;
        con << "Test is completed at step=" << IStep << " and time=" << after << "!" << std::endl;
        log << "Test is completed at step=" << IStep << " and time=" << after << "!" << std::endl;
        return LoopStop::Return;
    }
    if (Platform::InterruptRequested()) {
        // Switches the state file on, whatever the input asked for, so that output after the loop
        // finds it enabled.
        result->WriteMPMFile = true;
        return LoopStop::Leave;
    }
    // A request that comes when the end time is already reached is passed over, and the run can
    // end as a complete one.
    if (StopRequested.load(std::memory_order_acquire) && after < EndTime) {
        TotalTimeWithoutIO->Stop();
        TotalTime->Stop();
        Stopped = true;
        con << "\nInterrupted by user !" << std::endl;
        log << "\nInterrupted by user !" << std::endl;
        return LoopStop::Return;
    }
    return LoopStop::Continue;
}

void CSolver::OperationForStep0(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result)
{
    result->H5ptStep = 0;
    StaFormat::WriteHeader(sta, domain, OutputMemory, result->OutputOccupiedCellPercentage);
    log << "Initial T.E. = " << domain->TotalEnergy << std::endl << std::endl;
}

// Writes one report. The totals are renewed and tested first, so a state that is not finite stops
// the run before a curve point or a listing row is written from it.
void CSolver::ReportSolutionStatus(CDomain* domain, CWriteResult* result, std::ostream& log, std::ostream& sta,
                                   double soundSpeed)
{
    const double t = CurrentTime.load(std::memory_order_relaxed);
    domain->Statistic(StatisticLevel);
    CheckStateFinite(log, domain);
    result->OutCurv(domain, t, IStep);
    if (StatisticLevel == 2)
        AppendMonitorPoint(domain);
    // Adds the interval to the due time and not to the present time, so late reports do not push
    // the later ones back: with an interval of 0.1, a report at 0.103 is followed by one due at
    // 0.2.
    ReportTime += result->ReportTi;
    std::ostream& con = *Console;
    con << "step=" << std::setw(6) << IStep << "  T=" << t << "  DT=" << DTn1 << "  K.E.=" << domain->KineticEnergy
        << "  T.E.=" << domain->TotalEnergy << std::endl;
    log << std::endl
        << "step=" << std::setw(6) << IStep << "  T=" << t << "  DT=" << DTn1 << "  K.E.=" << domain->KineticEnergy
        << "  T.E.=" << domain->TotalEnergy << "  T.M.X.=" << domain->Momentum[0] << "  T.M.Y.=" << domain->Momentum[1]
        << "  T.M.Z.=" << domain->Momentum[2] << std::endl;
    // cp is the wave speed the step took at the point (a shock's where it
    // meets a face or another body), |v| the point's own speed.
    if (!FixedDT && ControlPointSpeed >= 0.0)
        log << "DT is controled by particle " << DTControlParticle << " in body " << DTControlBody
            << " with cp  = " << MaxWaveSpeed - ControlPointSpeed << " with |v| = " << ControlPointSpeed << std::endl;
    else if (!FixedDT)
        log << "DT is controled by particle " << DTControlParticle << " in body " << DTControlBody
            << " with cp  = " << soundSpeed << " with |v| = " << MaxWaveSpeed - soundSpeed << std::endl;
    if (result->ReportMomentum)
        con << "             T.M.X.=" << domain->Momentum[0] << "  T.M.Y.=" << domain->Momentum[1]
            << "  T.M.Z.=" << domain->Momentum[2] << std::endl;
    const bool cells = result->OutputOccupiedCellPercentage;
    // Memory use and the share of occupied cells are found only when their columns are on.
    // WriteLine ignores the zeros passed otherwise.
    StaFormat::WriteLine(sta, domain, IStep, t, OutputMemory, OutputMemory ? CWriteResult::GetUsedMemory(false) : 0.0,
                         cells, cells ? StaFormat::OccupiedCellShare(domain) : 0.0);
    // Set as soon as the row is written, since the watch below may throw and EndFailedRun must not
    // list this step twice.
    m_StaRowStep = static_cast<std::int64_t>(IStep);
    // The row that shows a runaway is written, then the run stops with it.
    WatchBalance(domain, log, sta);
}

// Describes the run to the conservation watch and takes the present state as its reference. The
// finding of this first check is dropped, and noting the step keeps WatchBalance from judging the
// reference against itself.
void CSolver::StartWatch(CDomain* domain)
{
    CConservationWatch::Model model;
    model.Solver = m_WatchKind;
    model.RigidWall = m_RigidWall;
    model.Damping = DampingOn;
    model.SchemeLoses = m_SchemeLoses;
    model.WaveSpeed = MaxWaveSpeed;
    Watch.Reset();
    Watch.Prepare(*domain, model);
    // The factor is turned into the share above the reference: a factor of 1.5 gives 0.5.
    Watch.RunawayShare = RunawayEnergyFactor - 1.0;
    std::ostringstream format;
    Watch.Check(*domain, IStep, format);
    m_WatchedStep = static_cast<std::int64_t>(IStep);
}

void CSolver::WatchBeforeStep(CDomain* domain)
{
    // A body the coming step does not move or strain keeps no shift of its
    // energies (see CBody::KineticShift).
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        if (domain->Bodies[b])
            domain->Bodies[b]->KineticShift = domain->Bodies[b]->WorkAhead = 0.0;
    // A factor of zero or less switches the watch off here, in WatchAfterStep, in WatchBalance and
    // in WatchSummary.
    if (RunawayEnergyFactor > 0.0)
        Watch.BeforeStep(*domain, CurrentTime.load(std::memory_order_relaxed));
}

double CSolver::WatchAfterStep(CDomain* domain)
{
    return RunawayEnergyFactor > 0.0 ? Watch.AfterStep(*domain, DTx) : 0.0;
}

// Judges the present state once for each step. The last row of a run often belongs to a step that
// a report has already judged, and the noted step number keeps its warnings from appearing twice.
void CSolver::WatchBalance(CDomain* domain, std::ostream& log, std::ostream& sta)
{
    if (!(RunawayEnergyFactor > 0.0))
        return;
    // A run resumed from a database takes its reference at its first report.
    if (!Watch.Started()) {
        StartWatch(domain);
        return;
    }
    if (m_WatchedStep == static_cast<std::int64_t>(IStep))
        return;
    m_WatchedStep = static_cast<std::int64_t>(IStep);
    const CConservationWatch::Finding found = Watch.Check(*domain, IStep, log);
    // Warnings are printed before the stop is handled, so those found together with a runaway are
    // not lost with the exception.
    if (!found.Warnings.empty()) {
        *Console << found.Warnings << std::flush;
        log << found.Warnings << std::flush;
    }
    if (!found.Stop.empty()) {
        // Flushed before the throw, so that the row showing the runaway has left the buffer when
        // the run ends.
        sta.flush();
        StopRun(log, found.Stop);
    }
}

// Prints what the watch has gathered over the run. A watch that never took a reference, as after a
// failed set-up, has nothing to tell.
void CSolver::WatchSummary(std::ostream& log)
{
    if (!(RunawayEnergyFactor > 0.0) || !Watch.Started())
        return;
    const std::string lines = Watch.Summary(log);
    if (!lines.empty()) {
        *Console << lines << std::flush;
        log << lines << std::flush;
    }
}

void CSolver::OutputWarningInformation(CDomain* domain, double allowedDrift, double referenceEnergy, std::ostream&)
{
    // With a reference of 200 and a fraction of 0.05 the allowed drift is 10, so a total energy of
    // 189 stops the run. An allowed drift of zero skips the test.
    if (allowedDrift > 0.0 && std::fabs(referenceEnergy - domain->TotalEnergy) > allowedDrift) {
        *Console << "*** Energy Error limit reached in step " << IStep;
        std::ostringstream msg;
        msg << "*** Energy Error limit reached in step " << IStep;
        // Marked as shown on the console only, so ReportFailure still writes it to the log.
        throw CException(msg.str(), "src/solver/Solver", __LINE__, __DATE__, __TIME__).Shown(true, false);
    }
    // The two warnings need their switch from the input and a count above zero in this step. They
    // go to the console and do not stop the run.
    if (WarnIE && CounterWarnIE != 0)
        *Console << "*** Warning *** " << CounterWarnIE << " particles have negative internal energy at step " << IStep
                 << std::endl;
    if (WarnVol && CounterWarnVol != 0)
        *Console << "*** Warning *** " << CounterWarnVol << " particles have negative volume at step " << IStep
                 << std::endl;
}
