// Model building for two or more background grids: one regular grid per grid
// record, each body set up on the grid its record names, and the per-grid
// particle lists of the overlapping-grid steps.

#include "domain/Domain.h"

#include "body/Body.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"

#include <algorithm>
#include <iterator>

namespace {

// Strength models a multigrid model accepts.
const char* const MaterialKeywords[] = {
    "IsoElastic",   "ElaPlastic", "IsoHarden",         "JohnsonCook",      "SimJohnsonCook",
    "HighExpBurn",  "Null",       "HolmquistJohnsonCook", "RHT",          "JH2",
    "CauchyElastic", "MooneyRivlin", "Elastic_1D",     "LinHarElaPlastic_1D", "SimJohnsonCook_1D",
    "JohnsonCook_1D", "Rigid",    "Elastic_2D",        "DruckerPrager",    "DFFoam",
    "Gurson",
};

} // namespace

// Builds the grids first, because body records are matched to them by name. With restart set, it
// keeps the bodies already present and returns before the model is released and rebuilt. A null
// input returns false without a message.
bool CDomain::Initial_multigrid(CParseXMP* input, std::ostream& log, bool restart)
{
    std::ostream& err = *ErrorStream;
    if (input == nullptr)
        return false;
    // Grid counts and loop counters are 8-bit, so 255 is the largest usable number; 256 would be
    // cast to 0.
    if (input->Grids.empty() || input->Grids.size() > 255) {
        err << "*** Input Error *** A multigrid model needs between 1 and 255 grids" << std::endl;
        return false;
    }

    // A. Grids. A re-initialised model releases its old grids.
    if (Grids) {
        // The loop needs the old GridNum, so the release must come before the new count is stored.
        for (std::uint8_t g = 0; g < GridNum; ++g)
            delete Grids[g];
        delete[] Grids;
        Grids = nullptr;
        GridNum = 0;
    }
    MultiGrid = true;
    MasterGrid = input->MasterGrid;
    const std::uint8_t count = static_cast<std::uint8_t>(input->Grids.size());
    // The slots start out null and GridNum is set at once, so if a grid fails halfway, a later
    // call can still release the array: deleting a null slot does nothing.
    Grids = new CGrid*[count]();
    GridNum = count;
    for (std::uint8_t g = 0; g < count; ++g) {
        const std::string& cellType = input->Grids[g].CellType;
        if (cellType != "regular") {
            err << "Can't find the grid type " << cellType << std::endl;
            return false;
        }
        CUniformGrid* grid = new CUniformGrid;
        grid->GridType = 1;
        // Stored before Initial runs, so the array already owns the grid if Initial fails.
        Grids[g] = grid;
        grid->OverlapRole = input->Solution.OverlapGrid ? 1 : 0;
        // The last grid takes role 2 whatever OverlapGrid says, and its NoMoving flags are left
        // alone. With three grids, g = 0 and 1 get every flag set and g = 2 becomes the last one.
        if (g + 1 == count)
            grid->OverlapRole = 2;
        else
            for (bool& f : grid->NoMoving)
                f = true;
        if (!grid->Initial(input, g))
            return false;
    }

    // The grid of a body record: its 1-based number, 0 when the name is unknown.
    const auto gridOf = [&](const CParseXMP::BodyProp& r) -> std::uint16_t {
        // A stored number outside 1 to count is treated like an unknown name, so a nonzero result
        // always names an existing grid.
        const auto it = input->GridIndex.find(r.GridName);
        if (it == input->GridIndex.end() || it->second < 1 || it->second > count)
            return 0;
        return static_cast<std::uint16_t>(it->second);
    };

    // B. A restored model takes over the deactivation switches by body title.
    if (restart) {
        // The grids were just rebuilt from the input, so a kept body may carry a number above the
        // new count.
        for (std::uint16_t b = 0; b < BodyNum && Bodies; ++b)
            if (Bodies[b] && Bodies[b]->GridIndex > count) {
                err << "Can't find the grid of the body " << Bodies[b]->Title << std::endl;
                return false;
            }
        SetCutOff_multigrid();
        return TakeOverDeactivation(input);
    }

    ReleaseModel();
    BodyNum = 0;
    MaterialNum = 0;
    ParticleNum = 0;

    // C. Bodies: every record becomes a body.
    if (input->Bodies.size() > 0xFFFF || input->Materials.size() > 0xFFFF) {
        err << "*** Input Error *** Too many bodies or materials" << std::endl;
        return false;
    }
    // The size check above makes this cast lossless and lets the 16-bit loop counter reach its
    // end.
    BodyNum = static_cast<std::uint16_t>(input->Bodies.size());
    Bodies = new CBody*[BodyNum]();
    for (std::uint16_t n = 0; n < BodyNum; ++n) {
        CParseXMP::BodyProp& r = input->Bodies[n];
        unsigned matId = 0;
        // matId comes back through the reference and is 1-based, hence the matId - 1 below.
        CBody* created = CreateModelBody(input, n, n, true, matId);
        if (created == nullptr)
            return false;
        CBody& body = *created;
        body.GridIndex = gridOf(r);
        if (body.GridIndex == 0) {
            err << "Can't find the grid " << r.GridName << " of the body " << r.Name << std::endl;
            return false;
        }
        ApplyWorkPlane(input, n);
        // Kept aside and written back after the two calls below, so the body ends up on the grid
        // its record names whatever they do to GridIndex.
        const std::uint16_t grid = body.GridIndex;
        if (!body.Initial(r, matId, input->Materials[matId - 1].ReferenceDensity, log))
            return false;
        if (!MaterialServesBody(input, n, matId, body))
            return false;
        body.GridIndex = grid;
    }

    // D. Materials, volume limits, detonation sources and gravity.
    if (!InitialMaterials(input, log, MaterialKeywords, std::size(MaterialKeywords)))
        return false;
    InitialVolumeLimitsAndGravity(input, log);

    // E. Initial point states, each body on its own grid.
    if (!InitialPointStates(input, true, log))
        return false;
    AllocateOverlapPairs();

    // F. Closing.
    SetCutOff_multigrid();
    AllocateGridParticleLists();
    InitialStatistics();
    return true;
}

// Gives each particle of the ElementType 0 bodies its own two entries in one shared block, all
// starting at -1. Bodies of 3 and 2 particles need 10 entries plus a spare, and the second body
// starts at entry 6. The particles must already exist, and replacing the block invalidates
// pointers handed out earlier.
void CDomain::AllocateOverlapPairs()
{
    std::size_t total = 0;
    for (std::uint16_t b = 0; b < BodyNum; ++b)
        if (Bodies[b] && Bodies[b]->ElementType == 0)
            total += Bodies[b]->Particles.size();
    m_OverlapPairs.reset(new std::int8_t[2 * total + 1]);
    std::fill(m_OverlapPairs.get(), m_OverlapPairs.get() + 2 * total + 1, static_cast<std::int8_t>(-1));
    std::size_t next = 0;
    for (std::uint16_t b = 0; b < BodyNum; ++b) {
        // Must skip the same bodies as the counting loop, or next would run past the block.
        if (!Bodies[b] || Bodies[b]->ElementType != 0)
            continue;
        for (CParticle& p : Bodies[b]->Particles) {
            p.OverlapGrid = &m_OverlapPairs[next];
            next += 2;
        }
    }
}

void CDomain::AllocateGridParticleLists()
{
    // Sized for the whole model, so one grid can list every particle: 2 grids and 1000 particles
    // give two lists of 1000. The counts are read at this moment, so the bodies must be complete
    // first.
    GridParticles.assign(GridNum, std::vector<std::uint32_t>(ParticleNum, 0));
    GridParticles2.assign(GridNum, std::vector<std::uint32_t>(ParticleNum, 0));
    GridBodyEnds.assign(GridNum, std::vector<std::uint32_t>(BodyNum, 0));
    GridBodyEnds2.assign(GridNum, std::vector<std::uint32_t>(BodyNum, 0));
}
