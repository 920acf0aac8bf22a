#pragma once
// Refusals of the model set-up that the input checker gives as well, for
// causes it sees in the file: one text for both, so they say the same.

#include <cmath>
#include <locale>
#include <map>
#include <sstream>
#include <string>

namespace SetUpRefusal {

// A figure of a refusal: four significant digits, a decimal point whatever
// the locale.
inline std::string Figure(double v)
{
    std::ostringstream o;
    o.imbue(std::locale::classic());
    o.precision(4);
    o << v;
    return o.str();
}

// A body names a material that no Material element defines.
inline std::string MaterialMissing(const std::string& material, const std::string& body)
{
    return "Can't find the material " + material + " at the body " + body;
}

// A body's strength model has no update for the body's kind of points.
inline std::string MaterialNotServing(const std::string& material, const std::string& strengthModel,
                                      const std::string& bodyType, const std::string& body)
{
    return "*** Input Error *** Material " + material + " (" + strengthModel + ") cannot be used by the " +
           bodyType + " body " + body;
}

// Particle bodies in a model that the finite-element solver runs.
inline const char* ParticlesBesideElements()
{
    return "*** Input Error *** Particle bodies together with finite-element bodies need FEMSetting CoupleFEM_MPM";
}

// USL for particle bodies in a solver whose step does not hold the light
// nodes of a free body under USL (the hybrid and the adaptive solver).
inline std::string UslNotOffered(const std::string& solver)
{
    return "*** Input Error *** USL is not offered for particle bodies by the " + solver +
           ": a free body's stress grows without bound where a node holds a sliver of a point's mass; use MUSL";
}

// More time-history curves than the writer holds.
inline std::string TooManyCurves(unsigned most, unsigned energies)
{
    return "*** INPUT ERROR *** More than " + std::to_string(most) + " time-history curves of particles, the " +
           std::to_string(energies) + " energy curves counted";
}

// A material name that an earlier Material element took, at its line.
inline std::string MaterialDefinedTwice(const std::string& material, long long line)
{
    return "*** Input Error *** Material " + material + " is defined twice (line " + std::to_string(line) + ")";
}

// A grid's low bound on an axis must lie below its high one.
inline bool GridSpanHolds(double low, double high)
{
    return std::isfinite(low) && std::isfinite(high) && high > low;
}

// A particle body none of whose points lies in the grid's box at set-up.
inline std::string BodyOutsideGrid(const std::string& body)
{
    return "*** Input Error *** The body " + body + " lies outside the grid";
}

// Whether a body's point at p lies in the grid's box (xmin, xmax, ymin,
// ymax, zmin, zmax, the faces inside), or less than reach past a face (the
// coupled solver maps a hexahedron node up to a cell out onto the face).
inline bool InGridBox(const double (&box)[6], const double* p, const double* reach)
{
    for (int a = 0; a < 3; ++a)
        if (!(p[a] >= box[2 * a] - reach[a] && p[a] <= box[2 * a + 1] + reach[a]))
            return false;
    return true;
}

// A body some of whose points lie outside the grid at set-up. The first is
// named when it was made.
inline std::string BodyPartlyOutsideGrid(const std::string& body, unsigned long long outside, const char* points,
                                         const double* first)
{
    std::string text =
        "+++ Warning +++ Body " + body + ": " + std::to_string(outside) + " of its " + points + " lie outside the grid";
    if (first != nullptr)
        text += " (the first at " + Figure(first[0]) + ", " + Figure(first[1]) + ", " + Figure(first[2]) + ")";
    return text;
}

inline const char* GridBoxInverted()
{
    return "*** Input Error *** The low boundary of the grid is higher than the up one! ";
}

// The implicit solver moves particles only, on one regular grid without
// contact (its degrees of freedom live on the grid's first component).
inline const char* ImplicitTakesParticlesOnly()
{
    return "*** Input Error *** The implicit MPM solver takes particle bodies only";
}

inline const char* ImplicitTakesNoGridContact()
{
    return "*** Input Error *** The implicit MPM solver takes no grid contact";
}

inline const char* ImplicitNeedsRegularGrid()
{
    return "*** Input Error *** The implicit MPM solver needs a regular grid";
}

// The coupled solver maps and moves particles and hexahedra only.
inline const char* CoupledTakesParticlesAndHexahedra()
{
    return "*** Input Error *** The coupled finite element / material point solver takes particle and hexahedron "
           "bodies only";
}

// The finite element solver moves each body on its own: contact asked of it
// (the Contact element's enable, FEMSetting's FEMContact) would let bodies
// pass through each other.
inline bool ContactAsked(const std::map<std::string, double>& contact, double femContact)
{
    const auto enable = contact.find("enable");
    return (enable != contact.end() && enable->second == 1.0) || femContact != 0.0;
}

inline const char* FiniteElementsTakeNoContact()
{
    return "*** Input Error *** The finite element solver has no contact between bodies (Contact enable, "
           "FEMSetting FEMContact): bodies that meet need the coupled solver, FEMSetting CoupleFEM_MPM=\"1\"";
}

inline const char* AdaptiveGridAndSolverTogether()
{
    return "*** Input Error *** An adaptive grid and the Solution attribute AdaptiveExplicit go together";
}

// A gas solver run that would take more steps than the limit every solver
// holds (CSolver::StepLimit): at its step of t = 0, landing on an output
// time every `interval`.
inline std::string GasTooManySteps(double steps, double endTime, double step, double interval)
{
    return "*** Input Error *** The gas solver would take " + Figure(steps) + " steps to the end time " +
           Figure(endTime) + " (its step " + Figure(step) + " at t = 0, a result zone every " + Figure(interval) +
           "), more than 1e8";
}

// A gas solver run whose result file (and step listing and curve file)
// would not fit on the disk.
inline std::string GasResultTooLarge(double zones, double zoneBytes, double steps, double bytes, double free,
                                     const std::string& folder)
{
    return "*** Input Error *** The gas solver would write " + Figure(zones) + " zones of " +
           Figure(zoneBytes / 1.0e6) + " MB to result.plt and rows of " + Figure(steps) +
           " steps to its listing and curve file, " + Figure(bytes / 1.0e6) + " MB in all, more than the " +
           Figure(free / 1.0e6) + " MB free in " + folder;
}

// A file without an end time: the run would stop after its first step.
inline const char* NoEndTime()
{
    return "*** Input Error *** The input has no EndTime element: the Solution element must give the run's end time";
}

// The Contact element's key of the contact type that a solver kind reads:
// the explicit MPM solver chooses its contact class by "contact_type", the
// coupled, hybrid and adaptive solvers turn contact on by "ContactType"
// (one class whatever its value); the others read neither. Empty for a
// kind that reads neither.
inline const char* ContactTypeKey(const std::string& solverKind)
{
    if (solverKind == "explicit MPM")
        return "contact_type";
    if (solverKind == "coupled" || solverKind == "hybrid" || solverKind == "adaptive")
        return "ContactType";
    return "";
}

// The warning for a Contact element (contact on) that gives the key the
// solver does not read: that key's value is left out. Empty when there is
// nothing to say.
template <class Map> std::string ContactKeyNotRead(const Map& contact, const std::string& solverKind)
{
    const std::string read = ContactTypeKey(solverKind);
    const auto enable = contact.find("enable");
    if (read.empty() || enable == contact.end() || enable->second != 1.0)
        return std::string();
    const std::string other = read == "contact_type" ? "ContactType" : "contact_type";
    const auto given = contact.find(other);
    if (given == contact.end())
        return std::string();
    const auto taken = contact.find(read);
    const std::string used =
        read == "contact_type"
            ? "contact type " + Figure(taken == contact.end() ? 0.0 : taken->second) + " is used"
            : "its one contact is used whatever the type";
    return "+++ Warning +++  The " + solverKind + " solver reads the contact type from Contact " + read + ", not " +
           other + ": " + other + "=\"" + Figure(given->second) + "\" is left out and " + used;
}

} // namespace SetUpRefusal
