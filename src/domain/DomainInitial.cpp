// Model building: from a parsed input file with one regular grid to a domain
// whose bodies, materials and points are ready for the first step; the
// Boolean bodies cut from their operand bodies; and the stages the multigrid
// model building shares with it.

#include "domain/Domain.h"

#include "body/Body.h"
#include "body/BodyFactory.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "input/SetUpRefusals.h"
#include "material/EOSCrush.h"
#include "material/MatFluid.h"
#include "material/MatGeneric.h"
#include "material/MatIsotropic.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Which Solution switch a body kind sets.
enum class BodyFamily { Particles, Structural, FEM };

// A row of the table that drives the body creation: CreateModelBody takes the solver switch from
// Family, and the building of the operand bodies in Initial asks VoidKind.
struct ModelBodyKind
{
    const char* Keyword;
    BodyFamily Family;
    // The kind may serve as an operand of a Boolean body.
    bool VoidKind;
    // The kind is known to the multigrid model building.
    bool Multigrid;
};

// The body keywords in the order they are compared.
const ModelBodyKind ModelBodyKinds[] = {
    {"Block", BodyFamily::Particles, true, true},
    {"Cylinder", BodyFamily::Particles, true, true},
    {"Ogive", BodyFamily::Particles, true, true},
    {"Point", BodyFamily::Particles, true, true},
    {"Sphere", BodyFamily::Particles, true, true},
    {"PointForBar", BodyFamily::Structural, false, true},
    {"LineForBar", BodyFamily::Structural, false, true},
    {"NettyForBar", BodyFamily::Structural, false, true},
    {"PointForMembrane", BodyFamily::Structural, false, true},
    {"RectangluarForMembrane", BodyFamily::Structural, false, true},
    {"CylinderForMembrane", BodyFamily::Structural, false, true},
    {"BlockForFEM", BodyFamily::FEM, false, true},
    {"PointForFEM", BodyFamily::FEM, false, true},
    {"CylinderForFEM", BodyFamily::FEM, false, false},
    {"PointForShell", BodyFamily::FEM, false, false},
    {"Bool", BodyFamily::Particles, false, false},
    {"PLink", BodyFamily::Structural, false, false},
    {"CylinderForShellParticle", BodyFamily::Particles, false, false},
    {"RectangluarForShellParticle", BodyFamily::Particles, false, false},
    {"Tri", BodyFamily::Particles, true, false},
};

// Looks up a keyword by exact match. For the multigrid building a kind outside its set counts as
// unknown: "Tri" is found with multigrid false and gives null with true. The result points into
// the static table and must not be freed.
const ModelBodyKind* FindBodyKind(const std::string& keyword, bool multigrid = false)
{
    for (const ModelBodyKind& k : ModelBodyKinds)
        if (keyword == k.Keyword)
            return multigrid && !k.Multigrid ? nullptr : &k;
    return nullptr;
}

// A missing key reads as 0 and is not inserted, so callers cannot tell it from a value of 0 in the
// input.
double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

bool BeginsWith(const std::string& text, const char* prefix)
{
    // compare takes no more characters than the text has, so a text shorter than the prefix is
    // simply unequal: "ISO" does not begin with "ISO-".
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A registered parameter of a material (0 when it has none of that name).
double Parameter(const CMatGeneric& m, const char* name)
{
    // The map holds pointers, so what is read is the parameter's value at the time of the call.
    const auto it = m.ParameterMap.find(name);
    return it == m.ParameterMap.end() || it->second == nullptr ? 0.0 : *it->second;
}

// Writes an extra value where the point has a slot for it.
void SetIfSlot(CGaussPoint& p, MPM::ExtraParticleProperty id, double value)
{
    if (p.HasExtraProp(id))
        p[id] = value;
}

} // namespace

// Detonation sources of the input: points and planes.
struct CDomain::DetonationSources
{
    // Parallel arrays: index i in X, Y, Z and PointTime is one point source, and index i in the
    // arrays from Normal to PlaneTime is one plane. They must grow together.
    std::vector<double> X, Y, Z, PointTime;
    std::vector<std::uint8_t> Normal;
    std::vector<double> Location, Left, Right, Bottom, Top, PlaneTime;

    explicit DetonationSources(const std::vector<CParseXMP::DetonationItem>& items)
    {
        for (const CParseXMP::DetonationItem& d : items) {
            const std::map<std::string, double>& p = d.Parameters;
            if (d.type == "point") {
                X.push_back(Value(p, "x"));
                Y.push_back(Value(p, "y"));
                Z.push_back(Value(p, "z"));
                PointTime.push_back(Value(p, "time"));
            } else if (d.type == "plane") {
                const double n = Value(p, "normal");
                // A cast of a double outside the range of the target type is undefined, so such a
                // value, and NaN as well, becomes 255. Arrival passes over a plane whose normal is
                // 3 or more.
                Normal.push_back(n >= 0.0 && n < 256.0 ? static_cast<std::uint8_t>(n) : 255);
                Location.push_back(Value(p, "location"));
                Left.push_back(Value(p, "left"));
                Right.push_back(Value(p, "right"));
                Bottom.push_back(Value(p, "bottom"));
                Top.push_back(Value(p, "top"));
                PlaneTime.push_back(Value(p, "time"));
            }
        }
    }

    // Distance of a coordinate to the interval between a and b (either order).
    static double Outside(double v, double a, double b)
    {
        // The bounds may come in either order: for a = 5 and b = 2 a value of 1 gives 1, 3 gives 0
        // and 6 gives 1.
        const double lo = std::min(a, b), hi = std::max(a, b);
        if (v < lo)
            return lo - v;
        if (v > hi)
            return v - hi;
        return 0.0;
    }

    // Earliest arrival of the detonation wave of speed D at x, or current.
    double Arrival(const double* x, double D, double current) const
    {
        // Starts from the current time, so the result is no later than it, and without sources it
        // is returned unchanged. A source lit at time 2 at a distance of 30 with D = 10 arrives at
        // 5. D must not be 0.
        double t = current;
        for (std::size_t i = 0; i < X.size(); ++i) {
            const double dx = x[0] - X[i], dy = x[1] - Y[i], dz = x[2] - Z[i];
            t = std::min(t, PointTime[i] + std::sqrt(dx * dx + dy * dy + dz * dz) / D);
        }
        for (std::size_t i = 0; i < Normal.size(); ++i) {
            if (Normal[i] >= 3)
                continue;
            // The first entry is the axis of the normal, the other two are the axes for left/right
            // and bottom/top. For normal 1 the row 1, 0, 2 measures left/right along x and
            // bottom/top along z.
            static const int order[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}};
            const int* o = order[Normal[i]];
            // Distance to the nearest point of the rectangle. Over the rectangle d1 and d2 are 0
            // and dn alone remains; beside it, dn = 3 and d1 = 4 give 5.
            const double dn = std::fabs(x[o[0]] - Location[i]);
            const double d1 = Outside(x[o[1]], Left[i], Right[i]);
            const double d2 = Outside(x[o[2]], Bottom[i], Top[i]);
            t = std::min(t, PlaneTime[i] + std::sqrt(d1 * d1 + dn * dn + d2 * d2) / D);
        }
        return t;
    }
};

// Builds the model in an order the stages need: the grid limits the bodies, the bodies set the
// flags for the solver choice, and gravity and materials must exist before the points get their
// start values. A restart makes the grid, the node marks and the cut-off anew and takes over the
// switches, but leaves bodies and materials as they are. False can leave a partly built model.
bool CDomain::Initial(CParseXMP* input, std::ostream& log, bool restart)
{
    std::ostream& err = *ErrorStream;
    std::ostream& out = *Console;
    if (input == nullptr)
        return false;

    // A. Grid.
    if (restart) {
        // A restart drops its grid at once. A fresh set-up does so further down, after the cell
        // type has been accepted, so a refused type leaves the old grid in place.
        delete Grid;
        Grid = nullptr;
    }
    const std::string cellType = input->Grids.empty() ? std::string() : input->Grids[0].CellType;
    if (cellType != "regular") {
        if (cellType == "adaptive")
            err << "The grid type adaptive is built by the adaptive set-up" << std::endl;
        else
            err << "Can't find the grid type " << cellType << std::endl;
        return false;
    }
    if (!restart && Grid != nullptr) {
        delete Grid;
        Grid = nullptr;
    }
    {
        // The concrete type made here is what the later cast of Grid to CUniformGrid relies on.
        CUniformGrid* grid = new CUniformGrid;
        grid->GridType = 1;
        Grid = grid;
    }
    if (!Grid->Initial(input, 0))
        return false;
    CGrid& grid = *Grid;

    std::size_t historyPoints = 0;
    for (const CParseXMP::TimeHistoryProp& h : input->Output.TimeHistories)
        historyPoints += h.Points.size();
    // One byte per node, set to zero, made only when history points or profile lines are asked
    // for. The nodes keep raw pointers into this array, so it must live as long as they use it; a
    // null node gets no mark.
    m_NodeOutputMarks.reset();
    if (historyPoints > 0 || !input->Output.ProfileLineResults.empty()) {
        m_NodeOutputMarks.reset(new std::uint8_t[grid.NumNode]());
        for (std::uint32_t n = 0; n < grid.NumNode; ++n)
            if (grid.Nodes[n])
                grid.Nodes[n]->OutputMark = &m_NodeOutputMarks[n];
    }

    // B. A restored run takes over the deactivation switches by body title.
    if (restart) {
        SetCutOff();
        return TakeOverDeactivation(input);
    }

    ReleaseModel();
    BoolBodies.clear();
    BodyNum = 0;
    MaterialNum = 0;
    ParticleNum = 0;

    // C. Void bodies and the void lattice.
    std::size_t voidCount = 0;
    for (const CParseXMP::BodyProp& r : input->Bodies)
        voidCount += r.ForBoolBody ? 1 : 0;
    // Operand bodies and model bodies are counted in 16 bits each, so both numbers are tested
    // before the casts. The limit holds for each group and not for their sum.
    if (voidCount > 0xFFFF || input->Bodies.size() - voidCount > 0xFFFF) {
        err << "*** Input Error *** Too many bodies" << std::endl;
        return false;
    }
    BoolBodyNum = static_cast<std::uint16_t>(voidCount);
    std::unique_ptr<VoidGrid> voidGrid;
    if (BoolBodyNum > 0) {
        const CParseXMP::GridProp& g = input->Grids[0];
        // Reads an attribute of a grid element, with 0 for a missing element as for a missing
        // attribute.
        const auto cell = [&g](const char* element, const char* attribute) {
            const auto e = g.Cells.find(element);
            return e == g.Cells.end() ? 0.0 : Value(e->second, attribute);
        };
        voidGrid.reset(new VoidGrid);
        VoidGrid& v = *voidGrid;
        // The lattice has half the grid's cell size, so eight void cells fill one background cell:
        // a dx of 2 gives a DX of 1.
        v.DX = 0.5 * cell("DCell", "dx");
        v.DY = 0.5 * cell("DCell", "dy");
        v.DZ = 0.5 * cell("DCell", "dz");
        v.XMin = cell("XMin", "value");
        v.YMin = cell("YMin", "value");
        v.ZMin = cell("ZMin", "value");
        const double lengths[3] = {cell("XMax", "value") - v.XMin, cell("YMax", "value") - v.YMin,
                                   cell("ZMax", "value") - v.ZMin};
        const double spacing[3] = {v.DX, v.DY, v.DZ};
        double n[3];
        // Adding 0.5 before truncating rounds to the nearest count, so a length of 10 over 0.5
        // still gives 20 when round-off makes the quotient 19.9999.
        for (int a = 0; a < 3; ++a)
            n[a] = std::trunc(lengths[a] / spacing[a] + 0.5);
        // The grid set-up has checked box and cell size; the finer lattice
        // must still fit 32-bit cell numbers.
        if (!(n[0] >= 1.0 && n[1] >= 1.0 && n[2] >= 1.0) || n[0] * n[1] * n[2] > 4294967295.0) {
            // The condition is written as a negation so that a count that is NaN ends here too.
            err << "*** Input Error *** The void lattice of the Boolean bodies is too large" << std::endl;
            return false;
        }
        // The casts and products fit 32 bits: each count is at least 1 and the product of the
        // three was just limited to 4294967295, so the partial product NXY is within it as well.
        v.NX = static_cast<std::uint32_t>(n[0]);
        v.NXY = v.NX * static_cast<std::uint32_t>(n[1]);
        v.NXYZ = v.NXY * static_cast<std::uint32_t>(n[2]);
        // The upper bounds follow from the whole cells and can differ from the input's box. A
        // length of 10.2 with a spacing of 0.5 gives 20 cells and an upper bound 10.0 above the
        // minimum.
        v.XMax = v.XMin + n[0] * v.DX;
        v.YMax = v.YMin + n[1] * v.DY;
        v.ZMax = v.ZMin + n[2] * v.DZ;

        BoolBodies.reserve(BoolBodyNum);
        for (std::size_t record = 0; record < input->Bodies.size(); ++record) {
            CParseXMP::BodyProp& r = input->Bodies[record];
            if (!r.ForBoolBody)
                continue;
            // The kinds allowed as operands are solids made of particles. "Bool" is not among
            // them, so a Boolean body cannot serve as the operand of another.
            const ModelBodyKind* kind = FindBodyKind(r.Type);
            if (kind == nullptr || !kind->VoidKind) {
                err << "Can't find the body type " << r.Type << std::endl;
                return false;
            }
            // BoolBodies owns the operand and frees it when the list is cleared after the last
            // model body has been built.
            BoolBodies.emplace_back(CreateBodyByKeyword(r.Type));
            CBody& body = *BoolBodies.back();
            body.Console = Console;
            unsigned matId = 0;
            if (!BodyMaterial(input, record, matId))
                return false;
            // Before Initial, as for the model bodies, because it changes the geometry that
            // Initial is given.
            ApplyWorkPlane(input, record);
            if (!body.Initial(r, matId, input->Materials[matId - 1].ReferenceDensity, log))
                return false;
        }
    }

    // D. Bodies.
    BodyNum = static_cast<std::uint16_t>(input->Bodies.size() - voidCount);
    Bodies = new CBody*[BodyNum]();
    {
        // number counts the slots in Bodies and record the input records, and the two drift apart
        // at each operand. With operand, block, operand, Bool the records 1 and 3 go to slots 0
        // and 1.
        unsigned number = 0;
        for (std::size_t record = 0; record < input->Bodies.size(); ++record) {
            CParseXMP::BodyProp& r = input->Bodies[record];
            if (r.ForBoolBody)
                continue;
            unsigned matId = 0;
            CBody* created = CreateModelBody(input, record, static_cast<std::uint16_t>(number), false, matId);
            if (created == nullptr)
                return false;
            CBody& body = *created;
            ApplyWorkPlane(input, record);
            // On a grid that does not move, the first step leaves every
            // particle outside the grid out: a lattice body makes only those
            // inside and counts the others.
            if (Grid->FixedGridSize && Grid->NumCell > 0) {
                body.CutToGrid = true;
                // The box must be there before Initial makes the points. The static cast holds
                // because Grid was made as a CUniformGrid at the start of this method.
                static_cast<CUniformGrid*>(Grid)->MappingBox(body.GridBox);
            }
            const double density = input->Materials[matId - 1].ReferenceDensity;
            // A Boolean body gets its particles from the operands and not from its own geometry,
            // so it needs the lattice and BoolBodies to be still alive.
            const bool ok = r.Type == "Bool"
                                ? InitialBodyBool(input, voidGrid.get(), static_cast<unsigned>(record), number,
                                                  matId, density, log)
                                : body.Initial(r, matId, density, log);
            if (!ok) {
                err << "Can't create body " << body.Title << " which is because the parameter for this body is wrong! "
                    << std::endl;
                return false;
            }
            if (!MaterialServesBody(input, record, matId, body))
                return false;
            ++number;
        }
    }
    // The lattice and the operands have served once the last Boolean body is built. The copied
    // particles point to nothing of theirs.
    voidGrid.reset();
    BoolBodies.clear();

    // E. Solver choice.
    ChooseSolver(input);
    // (Particles beside the elements are refused by the solver itself.)
    if (input->Solution.UseFEMSolver && !input->Solution.HasParticleBodies &&
        SetUpRefusal::ContactAsked(input->Contact, input->FEMSet ? input->FEMSet->FEMContact : 0)) {
        err << SetUpRefusal::FiniteElementsTakeNoContact() << std::endl;
        return false;
    }

    // F. Materials.
    if (input->Materials.size() > 0xFFFF) {
        err << "*** Input Error *** Too many materials" << std::endl;
        return false;
    }
    // The null list sets no limit on the strength models, in contrast to the adaptive set-up; what
    // CreateMaterialByKeyword can make is accepted.
    if (!InitialMaterials(input, log, nullptr, 0))
        return false;

    // G. Volume limits, I. gravity.
    InitialVolumeLimitsAndGravity(input, log);

    // H. Detonation sources, J. initial point states.
    InitialPointStates(input, false, log);
    // Relies on ChooseSolver having set UseFEMPSolver, because the coupled solver allows
    // hexahedron nodes a wider reach.
    if (!BodiesMeetTheGrid(input->Solution.UseFEMPSolver, log))
        return false;

    // K. Closing.
    SetCutOff();
    WarnMassCutOff(log);
    InitialStatistics();

    // This part reports only: the mass centres are written to the console and not kept.
    const auto enable = input->Contact.find("enable");
    if (enable != input->Contact.end() && enable->second == 1.0) {
        // A negative number of components counts as none, which leaves just the unused entry 0 in
        // the two lists.
        const std::size_t components = input->ComponentNum > 0 ? static_cast<std::size_t>(input->ComponentNum) : 0;
        // Components 0 .. ComponentNum; bodies of component 0 are left out.
        std::vector<double> M(components + 1, 0.0);
        std::vector<std::array<double, 3>> C(components + 1, std::array<double, 3>{0.0, 0.0, 0.0});
        for (std::uint16_t k = 0; k < BodyNum; ++k) {
            const CBody& b = *Bodies[k];
            // The component number indexes M and C directly, with 0 for no component. The printed
            // number is one lower, so component 1 appears as 0.
            const std::size_t c = b.ComIDForContact;
            if (c == 0 || c > components)
                continue;
            // S is the sum of mass times position and not yet a centre. With 2 already gathered at
            // x = 1 and a body of mass 6 at x = 5, the new centre is (30 + 1 * 2) / 8 = 4.
            double m = 0.0, S[3] = {0.0, 0.0, 0.0};
            const std::size_t n = std::min<std::size_t>(b.ParticleCount, b.Particles.size());
            for (std::size_t i = 0; i < n; ++i) {
                m += b.Particles[i].Mass;
                for (int a = 0; a < 3; ++a)
                    S[a] += b.Particles[i].Mass * b.Particles[i].Position[a];
            }
            // A component without mass keeps its centre at the origin.
            if (m + M[c] != 0.0)
                for (int a = 0; a < 3; ++a)
                    C[c][a] = (S[a] + C[c][a] * M[c]) / (m + M[c]);
            // Added after the centre is updated, since that formula needs the mass without this
            // body.
            M[c] += m;
        }
        for (std::size_t c = 1; c <= components; ++c) {
            out << "The mass center of component " << c - 1 << " is (" << C[c][0] << "," << C[c][1] << ","
                << C[c][2] << ")" << std::endl;
            out << "The mass of component " << c - 1 << " is " << M[c] << std::endl;
        }
    }
    return true;
}

// ------------------------------------------------------------ shared stages

void CDomain::ChooseSolver(CParseXMP* input)
{
    // The first case that holds wins, so the order ranks the solvers: a model with bars and
    // particles gets the hybrid solver, and one with solid elements and particles but no coupling
    // gets the finite element solver. The switches are only set here and not cleared.
    CParseXMP::SolutionProp& solution = input->Solution;
    if (solution.Integration.compare(0, 4, "impl") == 0)
        solution.UseImplicitSolver = true;
    else if (input->FEMSet != nullptr && input->FEMSet->CoupleFEM_MPM != 0)
        solution.UseFEMPSolver = true;
    else if (solution.HasStructuralBodies)
        solution.UseHybridSolver = true;
    else if (solution.HasFEMBodies)
        solution.UseFEMSolver = true;
    else if (solution.HasParticleBodies)
        solution.UseMPMSolver = true;
    else if (solution.RequestFDM)
        solution.UseFDMSolver = true;
}

// Sets the deactivation switches of the existing bodies by comparing input names with body titles.
// Of two bodies with one title the later one is found. An unknown name ends it with false, after
// the records before it have already taken effect.
bool CDomain::TakeOverDeactivation(CParseXMP* input)
{
    std::map<std::string, CBody*> byTitle;
    for (std::uint16_t i = 0; i < BodyNum && Bodies; ++i)
        if (Bodies[i])
            byTitle[Bodies[i]->Title] = Bodies[i];
    for (const CParseXMP::BodyProp& r : input->Bodies) {
        const auto it = byTitle.find(r.Name);
        if (it == byTitle.end()) {
            *ErrorStream << "Can't find the body " << r.Name << std::endl;
            return false;
        }
        it->second->Deactive = r.Deactive;
    }
    return true;
}

// Creates the body of one input record in the given slot and finds its material. The slot must be
// empty, since an older body in it would not be freed. matId counts from 1.
CBody* CDomain::CreateModelBody(CParseXMP* input, std::size_t record, std::uint16_t slot, bool multigrid,
                                unsigned& matId)
{
    std::ostream& err = *ErrorStream;
    const CParseXMP::BodyProp& r = input->Bodies[record];
    const ModelBodyKind* kind = FindBodyKind(r.Type, multigrid);
    if (kind == nullptr) {
        err << "Can't find the body type " << r.Type << std::endl;
        return nullptr;
    }
    // The body is stored before its material is looked up. If that fails the result is null, but
    // the body stays in Bodies and belongs to the model.
    Bodies[slot] = CreateBodyByKeyword(r.Type);
    CBody& body = *Bodies[slot];
    body.Console = Console;
    // The multigrid building sets the solver switches itself; the single
    // grid's solver choice reads what kinds of bodies there are.
    CParseXMP::SolutionProp& solution = input->Solution;
    // The conditional expression names one of the two members itself, and that member is set to
    // true.
    switch (kind->Family) {
    case BodyFamily::Particles: (multigrid ? solution.UseMPMSolver : solution.HasParticleBodies) = true; break;
    case BodyFamily::Structural: solution.HasStructuralBodies = true; break;
    case BodyFamily::FEM: (multigrid ? solution.UseFEMSolver : solution.HasFEMBodies) = true; break;
    }
    return BodyMaterial(input, record, matId) ? &body : nullptr;
}

// Checks that the strength model can work on the kind of points the body is made of. matId must
// come from BodyMaterial, as it is used as an index without a test.
bool CDomain::MaterialServesBody(const CParseXMP* input, std::size_t record, unsigned matId, const CBody& body)
{
    unsigned kind = PointKind::None;
    switch (body.ElementType) {
    case BodyCode::Particles: kind = PointKind::Particle; break;
    case BodyCode::Hexahedra: kind = PointKind::Hexahedron; break;
    case BodyCode::Shells: kind = PointKind::ShellLayer; break;
    case BodyCode::Bars: kind = PointKind::Bar; break;
    case BodyCode::Membranes: kind = PointKind::Membrane; break;
    default: break; // no points of its own
    }
    const CParseXMP::MaterialProp& material = input->Materials[matId - 1];
    // Asked first, so that an unknown strength model is refused even for a body without points of
    // its own.
    if (!MaterialKeywordKnown(material.StrengthModel)) {
        *ErrorStream << "*** Input Error *** Material " << material.name << ": the strength model "
                     << material.StrengthModel << " is unknown" << std::endl;
        return false;
    }
    // MaterialServes gives a set of bits, so one model can serve several kinds of points; a single
    // common bit is enough.
    if (kind == PointKind::None || (MaterialServes(material.StrengthModel) & kind) != 0)
        return true;
    const CParseXMP::BodyProp& r = input->Bodies[record];
    *ErrorStream << SetUpRefusal::MaterialNotServing(material.name, material.StrengthModel, r.Type, body.Title)
                 << std::endl;
    return false;
}

bool CDomain::BodyMaterial(CParseXMP* input, std::size_t record, unsigned& matId)
{
    // Turns the record's material name into a number from 1 to the size of Materials, so callers
    // may use Materials[matId - 1] after a true result. On false matId keeps its old value.
    const CParseXMP::BodyProp& r = input->Bodies[record];
    const auto it = input->MaterialIndex.find(r.Material);
    if (it == input->MaterialIndex.end() || it->second < 1 ||
        static_cast<std::size_t>(it->second) > input->Materials.size()) {
        *ErrorStream << SetUpRefusal::MaterialMissing(r.Material, r.Name) << std::endl;
        return false;
    }
    matId = static_cast<unsigned>(it->second);
    return true;
}

void CDomain::ApplyWorkPlane(CParseXMP* input, std::size_t record)
{
    // Copies the work plane's entries over the body's geometry: an entry of the same name is
    // replaced, others are added. This changes the input record itself. A body without a plane, or
    // with a name that is not found, keeps its geometry.
    CParseXMP::BodyProp& r = input->Bodies[record];
    if (r.WorkPlane.empty())
        return;
    const auto it = input->WorkPlanes.find(r.WorkPlane);
    if (it == input->WorkPlanes.end())
        return;
    for (const auto& kv : it->second)
        r.Geometry[kv.first] = kv.second;
}

// Creates and initialises the materials in input order, so that input number m + 1 is
// Materials[m]. The caller must have checked that their number fits 16 bits. With a list of known
// models, others are refused even if they could be made.
bool CDomain::InitialMaterials(CParseXMP* input, std::ostream& log, const char* const* known, std::size_t knownCount)
{
    MaterialNum = static_cast<std::uint16_t>(input->Materials.size());
    Materials = new CMatGeneric*[MaterialNum]();
    for (std::uint16_t m = 0; m < MaterialNum; ++m) {
        CParseXMP::MaterialProp& record = input->Materials[m];
        // Stays null both for a model outside the list and for a keyword that yields no material,
        // so the two cases share one message.
        std::unique_ptr<CMatGeneric> material;
        if (known == nullptr || std::find_if(known, known + knownCount, [&record](const char* k) {
                                    return record.StrengthModel == k;
                                }) != known + knownCount)
            material = CreateMaterialByKeyword(record.StrengthModel);
        if (!material) {
            *ErrorStream << "Can't find " << record.StrengthModel << " strength model" << std::endl;
            return false;
        }
        // Console and input folder are set before Initialize, so that they are in place while the
        // record is read.
        material->SetConsole(*Console);
        material->SetInputFolder(input->InputFolder);
        // Ownership passes to Materials before Initialize, so a material that fails is still held
        // by the model.
        Materials[m] = material.release();
        if (!Materials[m]->Initialize(record))
            return false;
        Materials[m]->Write(log);
    }
    return true;
}

void CDomain::InitialVolumeLimitsAndGravity(CParseXMP* input, std::ostream& log)
{
    // A material's own volume limit goes before the one of the solution, which fills in only where
    // the material has 0. With a VolumeMin of 0.1 a material limit of 0.3 stays, and one of 0
    // becomes 0.1; without a positive VolumeMin it becomes the tiny default.
    const CParseXMP::SolutionProp& solution = input->Solution;
    const bool correction = solution.VolumeMin != 0.0 || solution.VolumeMax != 0.0;
    if (correction)
        log << "Volume correction is enabled" << std::endl;
    if (solution.VolumeErode != 0.0)
        log << "Volume Erosion is enabled" << std::endl;
    for (std::uint16_t m = 0; m < MaterialNum; ++m) {
        CMatGeneric& mat = *Materials[m];
        // In contrast to the two limits below, the erosion factor is taken over for each material,
        // a value of 0 included.
        mat.MinVolFactorErosion = solution.VolumeErode;
        // A correction the material has switched on itself stays on, even if the solution sets no
        // limits.
        mat.VolumeCorrection = mat.VolumeCorrection || correction;
        if (mat.MinVolFactor == 0.0)
            mat.MinVolFactor = solution.VolumeMin > 0.0 ? solution.VolumeMin : 2.220446049250313e-16;
        if (mat.MaxVolFactor == 0.0)
            mat.MaxVolFactor = solution.VolumeMax > 0.0 ? solution.VolumeMax : 1.0e10;
    }

    // Has to be done before the point states, as the initial pressure of an equation of state is
    // given this acceleration. Without gravity in the input the members keep their values.
    if (!solution.Gravity.empty()) {
        GravityEnabled = true;
        GravityAcceleration[0] = Value(solution.Gravity, "ax");
        GravityAcceleration[1] = Value(solution.Gravity, "ay");
        GravityAcceleration[2] = Value(solution.Gravity, "az");
        log << "Acceleration of Gravity: " << GravityAcceleration[0] << " " << GravityAcceleration[1] << " "
            << GravityAcceleration[2] << std::endl;
    }
}

bool CDomain::InitialPointStates(CParseXMP* input, bool multigrid, std::ostream& log)
{
    // The sources are gathered once and used for the bodies in turn. On a single grid the result
    // is true; with several grids a material number out of range ends the loop with false, and the
    // bodies before it already have their values.
    const DetonationSources detonation(input->Detonations);
    for (std::uint16_t k = 0; k < BodyNum; ++k) {
        if (!multigrid) {
            InitialBodyPoints(k, *Grid, detonation, false, log);
            continue;
        }
        if (Bodies[k]->MatID < 1 || Bodies[k]->MatID > MaterialNum)
            return false;
        // GridIndex counts from 1, so each body is set up with the cell sizes and switches of its
        // own grid.
        InitialBodyPoints(k, *Grids[Bodies[k]->GridIndex - 1], detonation, true, log);
    }
    return true;
}

void CDomain::InitialPointStates(CParseXMP* input, const PointGrid& grid, std::ostream& log)
{
    // The way in for a caller that has no CGrid, such as the adaptive set-up: the settings are
    // passed on as they are.
    const DetonationSources detonation(input->Detonations);
    for (std::uint16_t k = 0; k < BodyNum; ++k)
        InitialBodyPoints(k, grid, detonation, false, log);
}

bool CDomain::BodiesMeetTheGrid(bool coupled, std::ostream& log)
{
    // A regular grid takes a point in its box; the coupled solver maps a
    // hexahedron node up to a cell past a face onto it. Another grid is
    // asked cell by cell. The finite element solver, too, leaves a body out
    // of its step size once no node of it is in the grid.
    CUniformGrid* uniform = dynamic_cast<CUniformGrid*>(Grid);
    // Refuses a body that lies wholly outside the grid and warns of one partly outside. The loop
    // goes on after a refusal, so one run names the refused bodies together before false is
    // returned.
    double box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (uniform)
        uniform->MappingBox(box);
    static const double none[3] = {0.0, 0.0, 0.0};
    bool ok = true;
    for (std::uint16_t k = 0; k < BodyNum; ++k) {
        const CBody& body = *Bodies[k];
        // The wider reach of one cell size holds for hexahedra under the coupled solver; the other
        // bodies are tested against the bare box.
        const double* reach = coupled && body.ElementType == BodyCode::Hexahedra ? Grid->DCell : none;
        const CBody::GridPlacement placement = body.PlaceAgainstGrid([&](const double* p) {
            unsigned cell = 0;
            return uniform ? SetUpRefusal::InGridBox(box, p, reach) : Grid->InWhichCell(p, cell);
        });
        // Stands before the test of Inside, so a body without points, which has neither inside nor
        // outside ones, is not refused.
        if (placement.Outside == 0)
            continue;
        if (placement.Inside == 0) {
            // A job copies the error stream into its run log.
            *ErrorStream << SetUpRefusal::BodyOutsideGrid(body.Title) << std::endl;
            ok = false;
            continue;
        }
        // A moving grid reaches out to the points outside it.
        if (!Grid->FixedGridSize)
            continue;
        // The first point outside is named only if its position is known.
        const std::string warning = SetUpRefusal::BodyPartlyOutsideGrid(
            body.Title, placement.Outside, body.ElementType == BodyCode::Particles ? "particles" : "nodes",
            placement.FirstKnown ? placement.First : nullptr);
        *Console << warning << std::endl;
        log << warning << std::endl;
    }
    return ok;
}

void CDomain::InitialBodyPoints(std::uint16_t k, CGrid& grid, const DetonationSources& detonation, bool multigrid,
                                std::ostream& log)
{
    // Reduces a CGrid to the settings the common method needs. Regular is kept too, because the
    // random material coefficients are made on the grid itself.
    PointGrid settings;
    settings.FlagBoundaryCells = grid.FlagBoundaryCells;
    settings.HeatCondition = grid.HeatCondition;
    settings.Contact = grid.Contact;
    settings.MinCellSize = grid.MinCellSize;
    settings.MeanCellSize = grid.MeanCellSize;
    settings.Regular = &grid;
    InitialBodyPoints(k, settings, detonation, multigrid, log);
}

// Gives the points of one body their start values. The order matters: the extra properties are
// requested first, InitiateExtraParticleProperty then sets up the slots, and the values come last,
// because SetIfSlot writes only where a slot exists.
void CDomain::InitialBodyPoints(std::uint16_t k, const PointGrid& grid, const DetonationSources& detonation,
                                bool multigrid, std::ostream& log)
{
    std::ostream& out = *Console;
    CBody& body = *Bodies[k];
    CMatGeneric& mat = *Materials[body.MatID - 1];
    // The material's name selects much of what follows by its beginning. A plastic material is
    // also an isotropic one here, since "ISO-Plasticity" starts with "ISO-".
    const std::string name = mat.Name();
    const bool iso = BeginsWith(name, "ISO-");
    const bool plastic = BeginsWith(name, "ISO-Plasticity");
    const bool tck = !multigrid && BeginsWith(name, "ISO-Plasticity: TCK");
    const bool explosive = name.find("Explosive") != std::string::npos;
    // Null for a material of another class, whose moduli then count as 0.
    const CMatIsotropic* isotropic = dynamic_cast<const CMatIsotropic*>(&mat);
    CMatHighExpBurn* burn = dynamic_cast<CMatHighExpBurn*>(&mat);
    const double bulk = isotropic ? isotropic->BulkModulus : 0.0;
    const double shear = isotropic ? isotropic->ShearModulus : 0.0;
    const double roomt = isotropic ? isotropic->roomt : Parameter(mat, "roomt");
    const double yield0 = Parameter(mat, "Yield0");
    // A density given for the body goes before that of the material. Where the two differ, the
    // particles start out compressed or expanded.
    const double density = body.Density != 0.0 ? body.Density : mat.Dens;
    // A membrane thins with the Poisson ratio of its material.
    if (body.ElementType == BodyCode::Membranes)
        body.MembranePoissonRatio = Parameter(mat, "Poisson");

    mat.Transmit = grid.FlagBoundaryCells;
    if (mat.Transmit)
        body.AddExtraParticleProperty(MPM::ShearSoundSpeed);

    // The particles of a rigid body need their volume only: they get no strain slots here, are not
    // added to ParticleNum and keep their contact component.
    if (mat.Rigid) {
        const std::size_t n = std::min<std::size_t>(body.ParticleCount, body.Particles.size());
        for (std::size_t i = 0; i < n; ++i)
            body.Particles[i].Volume = body.Particles[i].Mass / density;
        body.InitiateExtraParticleProperty();
    } else {
        body.AddExtraParticleProperty(MPM::StrainXX);
        body.AddExtraParticleProperty(MPM::StrainYY);
        body.AddExtraParticleProperty(MPM::StrainZZ);
        if (grid.HeatCondition) {
            body.AddExtraParticleProperty(MPM::ThermalX);
            body.AddExtraParticleProperty(MPM::ThermalY);
            body.AddExtraParticleProperty(MPM::ThermalZ);
        }
        ParticleNum += body.ParticleCount;
        if (body.Adaptive) {
            // Alpha turns from a multiple of the cell size into a length: 0.5 with a smallest cell
            // of 2 becomes 1. As it is changed in place, this may run just once per body.
            body.Alpha *= grid.MinCellSize;
            body.PrepareForAdaptive();
        }
        if (grid.Adaptive) {
            // The split count starts here as a slot; SplitParticles later compares it with the
            // level of the cell.
            body.PrepareForAdaptive();
            body.AddExtraParticleProperty(MPM::SplitCount);
        }
        // The material adds its own properties, so this too must come before
        // InitiateExtraParticleProperty.
        mat.ApplyParticleProperties(&body);
        body.SkipParticles(Region);
        // Copied before the contact number may be cleared, so the display still tells the
        // components apart on a grid without contact.
        body.ComIDForDisplay = body.ComIDForContact;
        if (!grid.Contact)
            body.ComIDForContact = 0;
        body.InitiateExtraParticleProperty();

        CEOSGeneric* eos = mat.EOS.get();
        const std::string eosName = eos ? eos->Name() : std::string();
        // Multigrid particles get no crush pressure as their first peak.
        const bool crush = !multigrid && eos && BeginsWith(eosName, "PAlpha");
        const CEOSPAlpha* palpha = dynamic_cast<const CEOSPAlpha*>(eos);
        if (body.ElementType == 0) {
            mat.InitializeFvoidEpdot(&body);
            if (mat.RandomEnable && mat.FailRandom && grid.Regular)
                mat.FailRandom->SetParticleRandomCoefficient(grid.Regular, &body);
            if (explosive && burn)
                burn->F1coeff = burn->D / (1.5 * grid.MeanCellSize);
            const std::size_t n = std::min<std::size_t>(body.ParticleCount, body.Particles.size());
            for (std::size_t i = 0; i < n; ++i) {
                CParticle& p = body.Particles[i];
                // The volume comes first, since energy, pressure and particle size follow from it.
                // A mass of 6 at density 3 gives a volume of 2, and with E0 = 5 an energy of 10.
                p.Volume = p.Mass / density;
                if (eos) {
                    if (crush)
                        SetIfSlot(p, MPM::PeakPressure, palpha ? palpha->Pcrush : 0.0);
                    p.InternalEnergy = eos->E0 * p.Volume;
                    // The energy is set before this call, and the pressure update below reads it
                    // from the point afterwards. For a JWL equation of state that update is left
                    // out.
                    if (eos->InitialPressureOn)
                        eos->InitialPressure(&p, mat.Dens, GravityAcceleration, p.Position);
                    if (!BeginsWith(eosName, "JWL"))
                        p.MeanStress = eos->UpdatePressure(mat.Dens, density, &p, 0.0, p.InternalEnergy);
                } else if (density != mat.Dens && iso) {
                    // Without an equation of state the start stress comes from the relative volume
                    // change. For a mass of 10, a material density of 5 and a body density of 4,
                    // V0 is 2 and the volume 2.5, so the mean stress is a quarter of the bulk
                    // modulus, positive for an expanded body.
                    const double V0 = p.Mass / mat.Dens;
                    p.MeanStress = (p.Volume - V0) * bulk / V0;
                }
                if (iso)
                    SetIfSlot(p, MPM::Temperature, roomt);
                // The material gets the particle itself, so volume, energy and mean stress have to
                // be set by now.
                p.SoundSpeed = mat.SoundSpeed(density, &p);
                if (grid.FlagBoundaryCells)
                    SetIfSlot(p, MPM::ShearSoundSpeed, mat.ShearSoundSpeed(density));
                // The edge of a cube with the particle's volume, 2 for a volume of 8.
                // SplitParticles reads it as the unstrained edge length.
                if (body.Adaptive || grid.Adaptive)
                    SetIfSlot(p, MPM::ParticleSize, std::cbrt(p.Volume));
                if (tck)
                    SetIfSlot(p, MPM::MaxVolumetricStrainRate, Parameter(mat, "vsrmin"));
                if (iso)
                    SetIfSlot(p, MPM::DamagedShearModulus, shear);
                if (plastic) {
                    SetIfSlot(p, MPM::YieldStress, yield0);
                } else if (explosive && burn && p.HasExtraProp(MPM::DetonationTime)) {
                    // The slot's present value is the latest possible result, so a particle that
                    // no source reaches earlier keeps it.
                    p[MPM::DetonationTime] = detonation.Arrival(p.Position, burn->D, p[MPM::DetonationTime]);
                }
            }
            if (mat.RandomType == 2.0 && grid.Regular)
                grid.Regular->DeleteRandomCoefficient();
        } else if (body.ElementType == 1 || body.ElementType == 2 || body.ElementType == 101 ||
                   body.ElementType == BodyCode::Shells) {
            const bool johnsonCook = name == "ISO-Plasticity: Johnson-Cook plasticity";
            // Start values shared by bars, membranes, shells and hexahedra. Unlike for particles
            // the volume is not worked out here: the energy uses the one the element already has,
            // and the sound speeds are taken at the material's own density.
            const auto element = [&](CGaussPoint& g, bool bar, bool membrane) {
                if (eos)
                    g.InternalEnergy = eos->E0 * g.Volume;
                g.SoundSpeed = mat.SoundSpeed(mat.Dens, &g);
                if (grid.FlagBoundaryCells)
                    SetIfSlot(g, MPM::ShearSoundSpeed, mat.ShearSoundSpeed(mat.Dens));
                if (iso)
                    SetIfSlot(g, MPM::DamagedShearModulus, bar ? yield0 : shear);
                // Membranes start from the initial yield stress, as
                // particles and hexahedra do.
                if (plastic)
                    SetIfSlot(g, MPM::YieldStress, yield0);
                // Hexahedra and shells start at the room temperature as
                // particles do (bars and membranes with Johnson-Cook only).
                if ((bar || membrane) ? johnsonCook : iso)
                    SetIfSlot(g, MPM::Temperature, roomt);
            };
            // A bar or a membrane is itself the point that gets the values, a shell has several
            // Gauss points through which the loop runs, and a hexahedron without a Gauss point is
            // passed over.
            if (body.ElementType == 1)
                for (CMPMBarElement& bar : body.Bars)
                    element(bar, true, false);
            else if (body.ElementType == 2)
                for (CMembraneElement& m : body.Membranes)
                    element(m, false, true);
            else if (body.ElementType == BodyCode::Shells)
                for (CShellBLTElement& s : body.Shells)
                    for (std::uint32_t k = 0; k < s.GaussPointCount; ++k)
                        element(s.GaussPoints[k], false, false);
            else
                for (CHexahedronElement& h : body.Hexahedra)
                    if (h.GaussPoint)
                        element(*h.GaussPoint, false, false);
        }
    }
    log << " ----- Body " << k << std::endl;
    out << " ----- Body " << k << std::endl;
}

void CDomain::InitialStatistics()
{
    // Turns the material number of each body into a list of body numbers per material, in
    // ascending order. It relies on each MatID lying between 1 and MaterialNum.
    MaterialBodies.assign(MaterialNum, {});
    for (std::uint16_t k = 0; k < BodyNum; ++k)
        MaterialBodies[Bodies[k]->MatID - 1].push_back(k);
    // The tables get their size and zeros before Statistic is called.
    MaterialStatistic.assign(MaterialNum, std::array<double, 10>{});
    MaterialStatisticF.assign(MaterialNum, std::array<float, 10>{});
    BodyStatisticF.assign(BodyNum, std::array<float, 10>{});
    Statistic(2);
    // Taken after the statistics so that it holds the energy of the finished start state, to which
    // later totals can be compared.
    InitTotalEnergy = TotalEnergy;
}

// ------------------------------------------------------------ Boolean body

bool CDomain::InitialBodyBool(CParseXMP* input, VoidGrid* voidGrid, unsigned record, unsigned bodyIndex,
                              unsigned matId, double density, std::ostream& log)
{
    // Cuts operand B out of operand A: particles of A are copied into the body unless they lie
    // where B has material. Whether B fills a place is judged by its particles, first per
    // background cell and, where a cell is partly filled, per cell of the finer void lattice.
    CParseXMP::BodyProp& r = input->Bodies[record];
    CBody& body = *Bodies[bodyIndex];
    body.SetCommonInput(r, matId, density, log);

    // The later of two operands of one title counts.
    CBody* A = nullptr;
    CBody* B = nullptr;
    for (const std::unique_ptr<CBody>& operand : BoolBodies) {
        if (operand->Title == r.BoolBodyA)
            A = operand.get();
        if (operand->Title == r.BoolBodyB)
            B = operand.get();
    }
    if (A == nullptr || B == nullptr || voidGrid == nullptr) {
        std::ostream& err = *ErrorStream;
        if (voidGrid == nullptr)
            err << "*** Input Error *** Bool body " << r.Name << " has no operand bodies: no body has ForBoolBody=\"1\""
                << std::endl;
        else
            err << "*** Input Error *** Bool body " << r.Name << " " << (A == nullptr ? "BoolBodyA" : "BoolBodyB")
                << " names no operand body (ForBoolBody=\"1\"): '" << (A == nullptr ? r.BoolBodyA : r.BoolBodyB)
                << "'" << std::endl;
        return false;
    }

    if (r.BoolType == "subtract") {
        CGrid& grid = *Grid;
        const VoidGrid& v = *voidGrid;
        // Background cells: B's particle count, 7 or more is full, 1 to 6 partial.
        std::vector<std::uint32_t> counts(grid.NumCell, 0);
        // First pass over B: counts its particles per background cell. Those outside the grid are
        // not counted.
        const std::size_t nb = std::min<std::size_t>(B->ParticleCount, B->Particles.size());
        for (std::size_t i = 0; i < nb; ++i) {
            unsigned cell = 0;
            if (grid.InWhichCell(B->Particles[i].Position, cell))
                ++counts[cell];
        }
        // Finds the void cell of a position and returns false outside the lattice. The negated
        // test also sends NaN coordinates outside.
        const auto voidCell = [&v](const double* x, std::uint32_t& index) {
            if (!(x[0] >= v.XMin && x[0] <= v.XMax && x[1] >= v.YMin && x[1] <= v.YMax && x[2] >= v.ZMin &&
                  x[2] <= v.ZMax))
                return false;
            // Both divisions are exact, because NXY and NXYZ were formed as products with these
            // counts.
            const std::uint32_t ny = v.NXY / v.NX, nz = v.NXYZ / v.NXY;
            const auto axis = [](double x, double lo, double d, std::uint32_t n) {
                const double q = (x - lo) / d;
                // The quotient is limited before the cast. With four cells of 0.5 from 0, a
                // position of 2.0 gives 4, which the next line turns into the last cell, 3.
                const std::uint32_t i = q > 0.0 ? static_cast<std::uint32_t>(std::min(q, 4294967295.0)) : 0;
                return i < n ? i : n - 1; // the upper face counts in the last cell
            };
            // x runs fastest, then y, then z. With NX = 4 and NXY = 12 the cell 1, 2, 3 has the
            // index 1 + 8 + 36 = 45.
            index = axis(x[0], v.XMin, v.DX, v.NX) + v.NX * axis(x[1], v.YMin, v.DY, ny) +
                    v.NXY * axis(x[2], v.ZMin, v.DZ, nz);
            return true;
        };
        std::vector<std::uint8_t> marks(v.NXYZ, 0);
        // Second pass over B, which needs the complete counts of the first: void cells are marked
        // only within partly filled background cells, since full and empty ones are decided by the
        // count alone.
        for (std::size_t i = 0; i < nb; ++i) {
            const double* x = B->Particles[i].Position;
            unsigned cell = 0;
            std::uint32_t vc = 0;
            if (grid.InWhichCell(x, cell) && counts[cell] >= 1 && counts[cell] <= 6 && voidCell(x, vc))
                marks[vc] = 1;
        }
        // Decides on one particle of A. In a background cell with 7 or more particles of B it is
        // cut, in one with none it is kept, and with 1 to 6 it is kept if its void cell holds no
        // particle of B. A particle outside the grid is dropped.
        const auto keep = [&](const double* x) {
            unsigned cell = 0;
            if (!grid.InWhichCell(x, cell) || counts[cell] >= 7)
                return false;
            if (counts[cell] == 0)
                return true;
            std::uint32_t vc = 0;
            return voidCell(x, vc) && marks[vc] == 0;
        };
        const std::size_t na = std::min<std::size_t>(A->ParticleCount, A->Particles.size());
        // The particles are counted before they are copied, so that the list is reserved once at
        // its final size.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < na; ++i)
            kept += keep(A->Particles[i].Position) ? 1 : 0;
        body.Particles.reserve(body.Particles.size() + kept);
        for (std::size_t i = 0; i < na; ++i) {
            if (!keep(A->Particles[i].Position))
                continue;
            // The copy carries the operand's pointers, which would dangle once BoolBodies is
            // cleared, so they are set to null. Arrays of its own come with
            // InitiateExtraParticleProperty when the point states are set.
            body.Particles.push_back(A->Particles[i]);
            // The copy owns nothing of the operand's.
            body.Particles.back().ExtraProp = nullptr;
            body.Particles.back().ExtraPropPos = nullptr;
        }
        body.ParticleCount = static_cast<std::uint32_t>(body.Particles.size());
    }
    // Comes after the copying, because it can act only on particles the body already has.
    body.ApplyInitialVelocity();
    return true;
}
