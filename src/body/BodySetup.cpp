// Body set-up: the common input of every body kind, the work plane, the cut
// to the computational box, the extra-property table, the element building
// blocks of the structural generators and the rigid rotation.

#include "body/Body.h"

#include "domain/MemoryBudget.h"
#include "input/InputCheck.h"

#include <algorithm>
#include <cmath>

namespace {

// Value of an attribute; an absent key reads as 0.
double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

// Inner map of a key, or an empty one when the key is absent. Together with Value this makes a
// missing block, such as EndTime, read as zeros.
const std::map<std::string, double>& Inner(const std::map<std::string, std::map<std::string, double>>& map,
                                           const char* key)
{
    // Static because the reference handed out has to outlive the call.
    static const std::map<std::string, double> empty;
    const auto it = map.find(key);
    return it == map.end() ? empty : it->second;
}

} // namespace

// Sets a body up in a fixed order. The common input comes first, since Create already needs it:
// InputError names the body by Keyword and Title, and shells take their mass from Density. The
// velocity comes last, when the points exist. A failed Create ends the set-up at once.
bool CBody::Initial(CParseXMP::BodyProp& prop, unsigned int matId, double matDensity, std::ostream& log)
{
    SetCommonInput(prop, matId, matDensity, log);
    if (!Create(prop))
        return false;
    WarnIfEmpty(log);
    if (!CreateWarning.empty()) {
        const std::string warning = "+++ Warning +++ Body " + Title + " " + CreateWarning;
        *Console << warning << std::endl;
        log << warning << std::endl;
    }
    ApplyInitialVelocity();
    return true;
}

void CBody::WarnIfEmpty(std::ostream& log) const
{
    // An empty body is legal, but it takes no part in the run: the input
    // may have meant something else, so it is not left unsaid.
    // Element nodes take their mass from their elements: nodes without an
    // element are as empty as no node at all.
    const char* what = nullptr;
    // Cylinder membranes are not in this list: they are tested for nodes below, but not for
    // elements.
    const bool elementBody = ElementType == BodyCode::Bars || ElementType == BodyCode::Membranes ||
                             ElementType == BodyCode::Hexahedra || ElementType == BodyCode::Shells;
    // Particles counted as outside at set-up mean that the Geometry did place some, so such a body
    // is not reported as empty.
    if (ElementType == BodyCode::Particles && ParticleCount == 0 && OutsideAtSetUp == 0)
        what = "particle";
    else if ((elementBody || ElementType == BodyCode::CylinderMembranes) && NodeCount == 0)
        what = "node";
    else if (elementBody && Bars.empty() && Membranes.empty() && Hexahedra.empty() && Shells.empty())
        what = "element";
    if (!what)
        return;
    // A body kind that knows the cause sets EmptyReason, as the point body does for a Geometry
    // without Point elements; the general text is used otherwise.
    const std::string warning = "+++ Warning +++ Body " + Title + " makes no " + what + ": " +
                                (EmptyReason.empty() ? std::string("its Geometry places none") : EmptyReason);
    *Console << warning << std::endl;
    log << warning << std::endl;
}

// Counts the points that inGrid accepts and refuses, and keeps the position of the first one
// refused. The body itself is not changed.
CBody::GridPlacement CBody::PlaceAgainstGrid(const std::function<bool(const double*)>& inGrid) const
{
    GridPlacement placement;
    const auto judge = [&](const double* at) {
        if (inGrid(at)) {
            ++placement.Inside;
            return;
        }
        // The value before the increment is tested, so only the first point outside stores its
        // position.
        if (placement.Outside++ == 0) {
            placement.FirstKnown = true;
            for (int a = 0; a < 3; ++a)
                placement.First[a] = at[a];
        }
    };
    if (ElementType == BodyCode::Particles) {
        const std::size_t n = std::min<std::size_t>(ParticleCount, Particles.size());
        for (std::size_t i = 0; i < n; ++i)
            judge(Particles[i].Position);
    } else if (ElementType > 200) {
        // Nodes without an element carry no mass and are not judged; the same holds for the plain
        // nodes below.
        const std::size_t n = std::min<std::size_t>(NodeCount, RotNodes.size());
        for (std::size_t i = 0; i < n; ++i)
            if (RotNodes[i].ElementCount > 0)
                judge(RotNodes[i].Position);
    } else {
        const std::size_t n = std::min<std::size_t>(NodeCount, Nodes.size());
        for (std::size_t i = 0; i < n; ++i)
            if (Nodes[i].ElementCount > 0)
                judge(Nodes[i].Position);
    }
    // Points already counted at set-up are added as numbers only. When they are the only ones
    // outside, Outside is above 0 while this call has not set FirstKnown, so a caller must test
    // that flag before using First.
    placement.Inside += InsideAtSetUp;
    placement.Outside += OutsideAtSetUp;
    return placement;
}

void CBody::SetCommonInput(CParseXMP::BodyProp& prop, unsigned int matId, double matDensity, std::ostream& log)
{
    Title = prop.Name;
    Keyword = prop.Type;
    Deactive = prop.Deactive;
    NoOutput = prop.NoOutput;

    Alpha = prop.AdaptiveSplit;
    // A factor of 0 or less does not clear the flag; it stays as it was.
    if (Alpha > 0.0)
        Adaptive = true;

    ComIDForContact = static_cast<std::uint16_t>(prop.ComponentId);
    ComIDForDisplay = ComIDForContact;

    // A prescribed velocity wins over an initial one. Either ends up in RigidVelocity, from which
    // ApplyInitialVelocity hands it to the points.
    ConstantVelocity = prop.HasPrescribedVelocity;
    const std::map<std::string, double>& velocity =
        ConstantVelocity ? prop.PrescribedVelocity : prop.InitialVelocity;
    RigidVelocity[0] = Value(velocity, "vx");
    RigidVelocity[1] = Value(velocity, "vy");
    RigidVelocity[2] = Value(velocity, "vz");

    CountFragDp = prop.CountFragDp;
    MatID = static_cast<std::uint16_t>(matId);

    Density = prop.Density;
    // A body density of 0 counts as not given and takes the material's value, which also keeps the
    // warning below silent. With 7.8 for the body and 7.85 for the material the warning appears
    // and the body keeps 7.8.
    if (Density == 0.0)
        Density = matDensity;
    if (matDensity != Density) {
        std::ostream& out = *Console;
        out << "Warnning: " << std::endl;
        out << "   Density from the body " << Title << " is not equal to that from the used material."
            << std::endl;
        out << std::endl;
        log << "Warnning: " << std::endl;
        log << "   Density from the body \"" << Title << "\" is not equal to that from the used material."
            << std::endl;
        log << std::endl;
    }

    PlaneConstrained = prop.PlaneConstrian;
    if (PlaneConstrained) {
        Orientation[0] = Value(prop.PlaneConstrianOrientation, "orientation_x");
        Orientation[1] = Value(prop.PlaneConstrianOrientation, "orientation_y");
        Orientation[2] = Value(prop.PlaneConstrianOrientation, "orientation_z");
    }
    ConstrainRigidPosition = prop.ConstrainRigidPosition;

    // Load curve: a harmonic excitation wins over a prescribed acceleration.
    if (!prop.HarmExcit.empty()) {
        const std::map<std::string, double>& a = Inner(prop.HarmExcit, "A");
        // Frees an array from an earlier call; on a null pointer delete[] does nothing.
        delete[] ExternalForce;
        ExternalForce = new double[6]{Value(a, "ax"), Value(a, "ay"), Value(a, "az"), 0.0, 0.0, 0.0};
        const std::map<std::string, double>& omega = Inner(prop.HarmExcit, "Omega");
        const std::map<std::string, double>& theta = Inner(prop.HarmExcit, "Theta");
        const std::map<std::string, double>& end = Inner(prop.HarmExcit, "EndTime");
        const char* axis[3] = {"x", "y", "z"};
        // This flag makes Serialize store the curve, since this branch sets no row count.
        TimeFunction.SineMode = true;
        for (int k = 0; k < 3; ++k) {
            TimeFunction.Omega[k] = Value(omega, axis[k]);
            TimeFunction.Phase[k] = Value(theta, axis[k]);
            TimeFunction.EndTime[k] = Value(end, axis[k]);
        }
    } else if (!prop.PrescribedAcceleration.empty()) {
        const std::map<std::string, double>& a = prop.PrescribedAcceleration;
        delete[] ExternalForce;
        ExternalForce = new double[6]{Value(a, "ax"),  Value(a, "ay"),  Value(a, "az"),
                                      Value(a, "arx"), Value(a, "ary"), Value(a, "arz")};
        const std::size_t rows = prop.AccelerationCoefficient.size();
        TimeRowCount = static_cast<std::uint16_t>(rows);
        // Comes before the loop, which writes Times and Rows by index.
        TimeFunction.resize(static_cast<unsigned>(rows));
        // Same order as the six entries of ExternalForce, so column c of a row belongs to
        // component c. A coefficient left out of the input reads as 0, not as 1.
        const char* keys[6] = {"cx", "cy", "cz", "crx", "cry", "crz"};
        for (std::size_t k = 0; k < rows; ++k) {
            const std::map<std::string, double>& row = prop.AccelerationCoefficient[k];
            TimeFunction.Times[k] = Value(row, "time");
            for (int c = 0; c < 6; ++c)
                TimeFunction.Rows[k][c] = Value(row, keys[c]);
        }
    }

}

// Hands RigidVelocity to the points. A node keeps its own velocity in a fixed direction: with (1,
// 2, 3) and z fixed it takes 1 and 2 only. Codes above 200 other than Shells match no branch.
void CBody::ApplyInitialVelocity()
{
    const double* v = RigidVelocity;
    if (ElementType == BodyCode::Particles) {
        const std::size_t n = std::min<std::size_t>(ParticleCount, Particles.size());
        for (std::size_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                Particles[i].Velocity[k] = v[k];
    } else if (ElementType <= 200) {
        const std::size_t n = std::min<std::size_t>(NodeCount, Nodes.size());
        for (std::size_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                if (!Nodes[i].Fixed[k])
                    Nodes[i].Velocity[k] = v[k];
    } else if (ElementType == BodyCode::Shells) {
        const std::size_t n = std::min<std::size_t>(NodeCount, RotNodes.size());
        for (std::size_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                if (!RotNodes[i].Fixed[k])
                    RotNodes[i].Velocity[k] = v[k];
    }
}

// Builds the frame of the work plane from its origin, its normal and one axis in the plane.
// Returns 1 when set, 0 when the Geometry has no work plane, -1 for a normal and -2 for an axis
// without a usable length. The frame is written only when the result is 1.
int CBody::WorkPlaneFrame(const std::map<std::string, double>& geometry, WorkFrame& frame)
{
    // The key r0x alone decides: a Geometry that gives only r0y or r0z has no work plane.
    if (geometry.find("r0x") == geometry.end())
        return 0;
    const double r0[3] = {Value(geometry, "r0x"), Value(geometry, "r0y"), Value(geometry, "r0z")};
    double e[3] = {Value(geometry, "ex"), Value(geometry, "ey"), Value(geometry, "ez")};
    double a[3] = {Value(geometry, "a11"), Value(geometry, "a21"), Value(geometry, "a31")};
    const double le = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // Written as a negated comparison so that NaN is refused too; isfinite catches a length that
    // overflowed.
    if (!(le > 0.0) || !std::isfinite(le))
        return -1;
    if (!(la > 0.0) || !std::isfinite(la))
        return -2;
    for (int k = 0; k < 3; ++k) {
        e[k] /= le;
        a[k] /= la;
    }
    // B is the cross product of normal and axis: (0,0,1) and (1,0,0) give (0,1,0). It is not
    // scaled afterwards, so it has unit length when the input axis is perpendicular to the normal.
    const double b[3] = {e[1] * a[2] - e[2] * a[1], e[2] * a[0] - e[0] * a[2], e[0] * a[1] - e[1] * a[0]};
    for (int k = 0; k < 3; ++k) {
        frame.R0[k] = r0[k];
        frame.A[k] = a[k];
        frame.B[k] = b[k];
        frame.E[k] = e[k];
    }
    return 1;
}

// Moves the particles from the coordinates they were built in to the work plane. Each call moves
// them again, so Create calls it once, after all particles are placed. Only Particles are moved,
// not nodes.
bool CBody::WorkPlane(const std::map<std::string, double>& geometry)
{
    WorkFrame frame;
    const int set = WorkPlaneFrame(geometry, frame);
    if (set == 0)
        return true;
    if (set < 0)
        return InputError(set == -1 ? "work plane normal ex, ey, ez has no length"
                                    : "work plane axis a11, a21, a31 has no length");
    const std::size_t n = std::min<std::size_t>(ParticleCount, Particles.size());
    for (std::size_t i = 0; i < n; ++i) {
        double* x = Particles[i].Position;
        const double p[3] = {x[0], x[1], x[2]};
        double w[3];
        ToFrame(frame, p, w);
        for (int k = 0; k < 3; ++k)
            x[k] = w[k];
    }
    return true;
}

namespace {
// Marks the records outside the box, given as min and max for x, y and z in turn. A point exactly
// on a face stays in. Nothing is removed, so indices and counts remain valid, and a mark set
// earlier is not taken back.
template <class Record>
void Skip(std::vector<Record>& records, std::size_t count, const double (&box)[6])
{
    const std::size_t n = std::min(count, records.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double* x = records[i].Position;
        if (x[0] < box[0] || x[0] > box[1] || x[1] < box[2] || x[1] > box[3] || x[2] < box[4] || x[2] > box[5])
            records[i].OutOfRegion = true;
    }
}
} // namespace

void CBody::SkipParticles(const double (&box)[6])
{
    if (ElementType == BodyCode::Particles)
        Skip(Particles, ParticleCount, box);
    else if (ElementType <= 200)
        Skip(Nodes, NodeCount, box);
    else
        Skip(RotNodes, NodeCount, box);
}

// Returns false in every case, so that a caller can report and leave in one statement.
bool CBody::InputError(const std::string& what) const
{
    *Console << "*** Input Error *** " << (Keyword.empty() ? TypeName : Keyword) << " body " << Title << ": " << what
             << std::endl;
    return false;
}

bool CBody::InputError(const std::string& what, double value) const
{
    return InputError(what + ": '" + InputCheck::Text(value) + "'");
}

// Asks, before anything is allocated, whether the counts and their memory fit. The counts are
// doubles, so a huge lattice can be compared with the limit without wrapping around first.
bool CBody::RoomFor(std::initializer_list<Records> records, double limit) const
{
    double bytes = 0.0;
    std::string what;
    for (const Records& r : records) {
        // The negated form refuses NaN as well, which a plain "greater than" would let pass.
        if (!(r.Count <= limit))
            return InputError("Geometry gives " + InputCheck::Text(r.Count) + " " + r.Name + ", more than " +
                              InputCheck::Text(limit));
        // A count of 0 or less must neither lower the sum nor show up in the message.
        if (r.Count <= 0.0)
            continue;
        // The records share one sum: 1000000 of 200 bytes and 500000 of 100 bytes need 250000000
        // bytes together.
        bytes += r.Count * r.Bytes;
        what += (what.empty() ? "its " : " and ") + InputCheck::Text(r.Count) + " " + r.Name;
    }
    const double available = Tolva::AvailableMemoryBytes();
    if (bytes <= available)
        return true;
    return InputError(what + " need " + std::to_string(Tolva::MegaBytes(bytes)) + " MB of memory, more than the " +
                      std::to_string(Tolva::MegaBytes(available)) + " MB available");
}

// Gives a property the next free slot at its first request; a repeat changes nothing and also
// returns true. Requests for temperature, strain and temperature again give slots 0 and 1 and a
// count of 2. This keeps the slots without gaps, as the restart reader demands. Once the points
// are set up the table is closed, because their value arrays already have their size.
bool CBody::AddExtraParticleProperty(MPM::ExtraParticleProperty id)
{
    if (ExtraPropInitiated || id >= MPM::ExtraParticlePropertySum)
        return false;
    if (ExtraParticlePropPos[id] == -1) {
        ExtraParticlePropPos[id] = static_cast<std::int8_t>(ExtraPropCount);
        ++ExtraPropCount;
    }
    return true;
}

// Has to run before InitiateExtraParticleProperty, after which no slot is given any more; the
// results are not looked at here.
void CBody::PrepareForAdaptive()
{
    AddExtraParticleProperty(MPM::StrainXX);
    AddExtraParticleProperty(MPM::StrainYY);
    AddExtraParticleProperty(MPM::StrainZZ);
    AddExtraParticleProperty(MPM::ParticleSize);
}

// Links the point to the body's table, clears it, sizes its extra values and only then writes the
// start values. The properties named below are set only where the body carries them.
void CBody::_InitiateExtraParticleProperty(CGaussPoint* point)
{
    point->ExtraPropPos = ExtraParticlePropPos;
    point->Clear();
    point->CreateExtraProp(ExtraPropCount);
    const auto set = [this, point](MPM::ExtraParticleProperty id, double value) {
        // An entry of -1 means the body has no such property, and must not be used as an index.
        if (ExtraParticlePropPos[id] >= 0)
            point->ExtraProp[ExtraParticlePropPos[id]] = value;
    };
    set(MPM::EquivalentStress, 0.0);
    set(MPM::Temperature, 293.0);
    set(MPM::DetonationTime, 10000000.0);
    set(MPM::GursonPlasticStrainRate, 0.0);
}

// Call it after the last AddExtraParticleProperty, as it closes the table at its end.
void CBody::InitiateExtraParticleProperty()
{
    switch (ElementType) {
    case BodyCode::Particles: {
        const std::size_t n = std::min<std::size_t>(ParticleCount, Particles.size());
        for (std::size_t i = 0; i < n; ++i)
            _InitiateExtraParticleProperty(&Particles[i]);
        break;
    }
    case BodyCode::Bars:
        for (CMPMBarElement& bar : Bars)
            _InitiateExtraParticleProperty(&bar);
        break;
    case BodyCode::Membranes:
        for (CMembraneElement& m : Membranes)
            _InitiateExtraParticleProperty(&m);
        break;
    case BodyCode::Hexahedra:
        for (CHexahedronElement& h : Hexahedra)
            if (h.GaussPoint != nullptr)
                _InitiateExtraParticleProperty(h.GaussPoint);
        break;
    case BodyCode::Shells:
        for (CShellBLTElement& s : Shells) {
            // The smaller of the body's layer count and the points this element really has, so the
            // loop stays inside its array.
            const unsigned n = std::min<unsigned>(nbGaussPoint, s.GaussPointCount);
            for (unsigned k = 0; k < n; ++k)
                _InitiateExtraParticleProperty(&s.GaussPoints[k]);
        }
        break;
    default:
        break;
    }
    // Set for every kind, also for those that had no points to prepare.
    ExtraPropInitiated = true;
}

// ------------------------------------------------------- element building

void CBody::AllocateBar(int bar, int node1, int node2, const double* direction, double halfMass, double volume,
                        double length)
{
    // The bar must already exist in Bars, while membranes and shells are appended by their
    // functions. The caller gives the mass for one end: a halfMass of 0.5 makes a bar of mass 1.
    CMPMBarElement& b = Bars[bar];
    for (int k = 0; k < 3; ++k)
        b.Direction[k] = direction[k];
    b.Volume = volume;
    b.Node[0] = static_cast<std::uint32_t>(node1);
    b.Node[1] = static_cast<std::uint32_t>(node2);
    b.Length = length;
    b.Mass = 2.0 * halfMass;
    // Nodes collect mass from every bar they join: one between two such bars ends with mass 1 and
    // an ElementCount of 2.
    for (int node : {node1, node2}) {
        Nodes[node].Mass += halfMass;
        ++Nodes[node].ElementCount;
    }
}

void CBody::AllocateMembrane(unsigned int /*element*/, const unsigned int* nodes, bool triangle, double mass,
                             double thickness, double area, double volume)
{
    // The element's place in the vector follows from the order of the calls, not from the number
    // passed in.
    Membranes.emplace_back();
    CMembraneElement& m = Membranes.back();
    // Four entries are copied even for a triangle, so nodes must always point to four values.
    for (int k = 0; k < 4; ++k)
        m.Node[k] = nodes[k];
    m.Mass = mass;
    m.Thickness = thickness;
    m.Area = area;
    m.Volume = volume;
    m.Triangle = triangle;
    const int count = triangle ? 3 : 4;
    // A mass of 3 gives each corner of a triangle 1 and each corner of a quadrilateral 0.75. The
    // fourth entry of a triangle gets nothing.
    const double share = triangle ? mass / 3.0 : mass * 0.25;
    for (int k = 0; k < count; ++k) {
        Nodes[nodes[k]].Mass += share;
        ++Nodes[nodes[k]].ElementCount;
    }
}

void CBody::AllocateShell(unsigned int /*element*/, const unsigned int* nodes, bool triangle, double mass,
                          double rotaryInertia, double thickness, double area, double volume)
{
    Shells.emplace_back();
    CShellBLTElement& s = Shells.back();
    for (int k = 0; k < 4; ++k)
        s.Node[k] = nodes[k];
    s.Thickness = thickness;
    s.ShellArea = area;
    s.Volume = volume;
    s.Mass = mass;
    s.Triangle = triangle;
    // Must come before the loop, which writes into these points. If there are no weights for the
    // layer count, the volumes are left as allocated. The factor 0.5 fits weights that sum to 2:
    // two layers of weight 1 take half the volume each.
    s.AllocateGaussPoints(nbGaussPoint);
    // Each layer point holds its share of the volume.
    if (const double* weight = ShellLayers::Weights(nbGaussPoint))
        for (unsigned k = 0; k < nbGaussPoint; ++k)
            s.GaussPoints[k].Volume = volume * weight[k] * 0.5;
    const int count = triangle ? 3 : 4;
    const double massShare = triangle ? mass / 3.0 : mass * 0.25;
    const double inertiaShare = triangle ? rotaryInertia / 3.0 : rotaryInertia * 0.25;
    for (int k = 0; k < count; ++k) {
        CMPMFENodeRot& node = RotNodes[nodes[k]];
        node.Mass += massShare;
        node.RotaryInertia += inertiaShare;
        ++node.ElementCount;
    }
}

// Derives area, volume, mass and rotary inertia from the corner positions, then passes them to the
// other overload. Thickness and Density must be set by then.
void CBody::AllocateShell(unsigned int element, const unsigned int* nodes, const double (*positions)[3])
{
    double x[4][3];
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            x[i][k] = positions[i][k];
    CShellBLTElement probe;
    const double area = probe.Area(x);
    const double volume = area * Thickness;
    const double mass = volume * Density;
    // Inertia of a thin plate about an axis in its plane: a thickness of 0.2 and a mass of 3 give
    // 0.04 * 3 / 12 = 0.01.
    const double inertia = Thickness * Thickness * mass / 12.0;
    // A repeated last node marks a triangle, as in 4, 7, 9, 9.
    AllocateShell(element, nodes, nodes[2] == nodes[3], mass, inertia, Thickness, area, volume);
}

// Turns the listed transition nodes into hybrid ones. The Hybrid flag keeps a node from entering
// HybridNodes twice, so duplicates in the list and repeated calls add nothing. An index beyond the
// vector is passed over.
void CBody::Transfer2HybridNode()
{
    for (std::uint32_t i : TransitionNodes) {
        CMPMFENode* node = nullptr;
        if (ElementType > 200) {
            if (i < RotNodes.size())
                node = &RotNodes[i];
        } else if (i < Nodes.size()) {
            node = &Nodes[i];
        }
        // A node that left the grid has no cell to move with.
        if (node == nullptr || node->ElementCount == 0 || node->Hybrid || node->OutOfGrid)
            continue;
        HybridNodes.push_back(i);
        node->Hybrid = true;
    }
}

// --------------------------------------------------------------- rotation

void CBody::CalTransMatrix(int axis, double angle, bool accumulate)
{
    // The angle is in radians and follows the right-hand rule: a quarter turn about axis 2 takes
    // (1,0,0) to (0,1,0).
    const double c = std::cos(angle), s = std::sin(angle);
    double r[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    switch (axis) {
    case 0: r[0][0] = 1.0; r[1][1] = c; r[1][2] = -s; r[2][1] = s; r[2][2] = c; break;
    case 1: r[1][1] = 1.0; r[0][0] = c; r[2][0] = -s; r[0][2] = s; r[2][2] = c; break;
    case 2: r[2][2] = 1.0; r[0][0] = c; r[0][1] = -s; r[1][0] = s; r[1][1] = c; break;
    default: return; // no rotation about an unknown axis
    }
    if (!accumulate) {
        // Only the five entries of the rotation are written.
        static const int entries[3][5][2] = {{{0, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}},
                                             {{1, 1}, {0, 0}, {2, 0}, {0, 2}, {2, 2}},
                                             {{2, 2}, {0, 0}, {0, 1}, {1, 0}, {1, 1}}};
        // The other four entries keep their values, so a rotation that starts afresh has to find
        // them at 0.
        for (const auto& e : entries[axis])
            Rotation[e[0]][e[1]] = r[e[0]][e[1]];
        return;
    }
    // The new turn is multiplied on the right, so it acts on a point before the earlier ones do.
    // The product needs its own array because Rotation is read until the last entry is done.
    double out[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = Rotation[i][0] * r[0][j] + Rotation[i][1] * r[1][j] + Rotation[i][2] * r[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            Rotation[i][j] = out[i][j];
}

// Turns the particles about RotationCentre. It starts from their present positions, so a second
// call turns them further; nodes are not moved.
void CBody::RotateBody()
{
    const std::size_t n = std::min<std::size_t>(ParticleCount, Particles.size());
    for (std::size_t p = 0; p < n; ++p) {
        double* x = Particles[p].Position;
        // The offset is taken before x is overwritten; otherwise the second row would already use
        // the new x[0].
        const double d[3] = {x[0] - RotationCentre[0], x[1] - RotationCentre[1], x[2] - RotationCentre[2]};
        for (int i = 0; i < 3; ++i)
            x[i] = Rotation[i][0] * d[0] + Rotation[i][1] * d[1] + Rotation[i][2] * d[2] + RotationCentre[i];
    }
}
