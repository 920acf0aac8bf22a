/*
 * Fills particle bodies with regular lattices: blocks, cylinders, ogives, spheres and triangular
 * prisms. Create reads the geometry map, derives whole cell counts from lengths and spacings and
 * hands a generator to Generate, which runs it twice: one pass counts into a ParticleSink, the
 * next appends to the reserved vector. Both passes must take the same decisions, so a generator
 * may depend on nothing but its input. GridCut lets generators count stretches outside the grid
 * box instead of walking them. Generators work in body coordinates; WorkPlane moves the finished
 * particles last, and GridCut applies the same frame in its tests.
 */
#include "body/BodyLattice.h"

#include "input/InputCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

double LatticeCells(double a, double b)
{
    const double q = a / b;
    const double n = std::floor(q);
    return q - n < 0.5 ? n : n + 1.0;
}

namespace {

// Largest particle count of a body.
constexpr double MaxParticles = 4294967295.0;

// A missing key reads as 0, so optional entries such as x0 need no check. Where missing and zero
// must be told apart, as in PositiveSpacing and NoCells, the caller looks the key up itself.
double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

// An integer key, truncated toward zero (0 for a value that is not a number).
long long IntValue(const std::map<std::string, double>& map, const char* key)
{
    const double v = Value(map, key);
    // Casting a value that is not a number or lies outside the integer's range is undefined in
    // C++, so both cases are settled before the cast; large values stop at the 32-bit limits.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483648LL;
    return static_cast<long long>(v);
}

// A cell count as an integer: 0 for none (counts at or below 0, or not a
// number); counts beyond the particle limit are kept above it.
long long CountOf(double cells)
{
    if (!(cells >= 1.0))
        return 0;
    // The cap of 8589934591 keeps the cast defined even for an infinite count, and it still
    // exceeds MaxParticles, so the later limit tests refuse the body.
    if (cells > 2.0 * MaxParticles)
        return static_cast<long long>(2.0 * MaxParticles) + 1;
    return static_cast<long long>(cells);
}

// The grid box a body is cut to while it is made (CBody::CutToGrid), seen
// from the body's own coordinates: its work plane, when it has one, carries
// a point into the box's frame.
class GridCut
{
public:
    GridCut() = default;
    GridCut(const CBody& body, const std::map<std::string, double>& g)
    {
        if (!body.CutToGrid)
            return;
        const int set = CBody::WorkPlaneFrame(g, Frame);
        if (set < 0)
            return; // the work plane refuses the body afterwards
        Plane = set == 1;
        for (int a = 0; a < 3; ++a) {
            Lo[a] = body.GridBox[2 * a];
            Hi[a] = body.GridBox[2 * a + 1];
            // With a face that is not finite the cut stays off, and the generators make their
            // particles without a box test.
            if (!std::isfinite(Lo[a]) || !std::isfinite(Hi[a]))
                return;
        }
        On = true;
        // The box in body coordinates: the corners carried back through the
        // work plane (whose axes need not be at right angles).
        if (!Plane) {
            for (int a = 0; a < 3; ++a) {
                LocalLo[a] = Lo[a];
                LocalHi[a] = Hi[a];
            }
            LocalSet = true;
            return;
        }
        const double* c[3] = {Frame.A, Frame.B, Frame.E};
        const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                           c[1][0] * (c[0][1] * c[2][2] - c[0][2] * c[2][1]) +
                           c[2][0] * (c[0][1] * c[1][2] - c[0][2] * c[1][1]);
        // B is E x A, so a normal parallel to the axis leaves no inverse. The cut itself is
        // already on and Inside and Narrow keep working; without a local box MayMeetCircle merely
        // excludes nothing.
        if (!(std::fabs(det) > 1e-9) || !std::isfinite(det))
            return;
        // Rows of the inverse: the cross products of the columns over det.
        double inv[3][3];
        for (int r = 0; r < 3; ++r) {
            const double* u = c[(r + 1) % 3];
            const double* v = c[(r + 2) % 3];
            inv[r][0] = (u[1] * v[2] - u[2] * v[1]) / det;
            inv[r][1] = (u[2] * v[0] - u[0] * v[2]) / det;
            inv[r][2] = (u[0] * v[1] - u[1] * v[0]) / det;
        }
        double scale = 1.0;
        for (int a = 0; a < 3; ++a) {
            LocalLo[a] = std::numeric_limits<double>::infinity();
            LocalHi[a] = -std::numeric_limits<double>::infinity();
        }
        // The three bits of corner choose the low or high face per axis: corner 5 is (Hi, Lo, Hi).
        // The result is the smallest box along the body's axes that holds the eight carried-back
        // corners. For a tilted plane it encloses more than the grid box, so it may serve to
        // exclude a ring but not to accept a particle.
        for (int corner = 0; corner < 8; ++corner) {
            const double w[3] = {(corner & 1 ? Hi[0] : Lo[0]) - Frame.R0[0], (corner & 2 ? Hi[1] : Lo[1]) - Frame.R0[1],
                                 (corner & 4 ? Hi[2] : Lo[2]) - Frame.R0[2]};
            for (int r = 0; r < 3; ++r) {
                const double p = inv[r][0] * w[0] + inv[r][1] * w[1] + inv[r][2] * w[2];
                LocalLo[r] = std::min(LocalLo[r], p);
                LocalHi[r] = std::max(LocalHi[r], p);
                scale = std::max(scale, std::fabs(p) + std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]));
            }
        }
        if (!std::isfinite(scale))
            return;
        // The widening grows with the largest coordinate met, so that rounding in the inverse
        // cannot exclude a ring that just touches the box.
        for (int a = 0; a < 3; ++a) {
            LocalLo[a] -= 1e-9 * scale;
            LocalHi[a] += 1e-9 * scale;
        }
        LocalSet = true;
    }

    // False when the circle of radius Q round (x, y) at height z (body
    // coordinates) certainly misses the box.
    bool MayMeetCircle(double x, double y, double z, double Q) const
    {
        if (!On || !LocalSet)
            return true;
        const double m = 1e-9 * (1.0 + std::fabs(x) + std::fabs(y) + std::fabs(z) + std::fabs(Q) +
                                 std::fabs(LocalLo[0]) + std::fabs(LocalHi[0]) + std::fabs(LocalLo[1]) +
                                 std::fabs(LocalHi[1]));
        if (!std::isfinite(m))
            return true;
        if (z < LocalLo[2] - m || z > LocalHi[2] + m)
            return false;
        // nx, ny is the offset from the centre to the nearest point of the box's rectangle and fx,
        // fy the offset to the farthest corner. The circle can meet the rectangle when Q lies
        // between the two distances. For a centre at 0 and a rectangle from 2 to 4 in x and y they
        // are 2.83 and 5.66: a ring of radius 2 stops short of it, and one of radius 6 runs round
        // it.
        const double nx = std::max({LocalLo[0] - x, 0.0, x - LocalHi[0]});
        const double ny = std::max({LocalLo[1] - y, 0.0, y - LocalHi[1]});
        const double fx = std::max(std::fabs(x - LocalLo[0]), std::fabs(x - LocalHi[0]));
        const double fy = std::max(std::fabs(y - LocalLo[1]), std::fabs(y - LocalHi[1]));
        return std::hypot(nx, ny) - m <= Q && Q <= std::hypot(fx, fy) + m;
    }

    // True when the point made at x, y, z lies in the box (its faces
    // inside), tested on the position the work plane gives it.
    bool Inside(double x, double y, double z) const
    {
        const double p[3] = {x, y, z};
        double w[3] = {x, y, z};
        if (Plane)
            CBody::ToFrame(Frame, p, w);
        return w[0] >= Lo[0] && w[0] <= Hi[0] && w[1] >= Lo[1] && w[1] <= Hi[1] && w[2] >= Lo[2] && w[2] <= Hi[2];
    }

    // Narrows the indices [first, last) of points P + (i + 0.5) D + o, o
    // anywhere within [oLo, oHi] (body coordinates), to those that may lie in
    // the box: every index left out lies outside it. The margin covers the
    // rounding of the positions many times over; the points kept are still
    // tested one by one.
    void Narrow(const double (&P)[3], const double (&D)[3], const double (&oLo)[3], const double (&oHi)[3],
                long long& first, long long& last) const
    {
        if (!On || first >= last)
            return;
        // In grid coordinates a point is W + t S plus an offset within [xLo, xHi], where t = i +
        // 0.5. The offset is linear in o, so its extremes are the sums of the smaller and of the
        // larger product for the three axes of o.
        double W[3], S[3], xLo[3], xHi[3];
        if (Plane) {
            CBody::ToFrame(Frame, P, W);
            for (int k = 0; k < 3; ++k) {
                const double m[3] = {Frame.A[k], Frame.B[k], Frame.E[k]};
                S[k] = D[0] * m[0] + D[1] * m[1] + D[2] * m[2];
                xLo[k] = xHi[k] = 0.0;
                for (int c = 0; c < 3; ++c) {
                    const double u = m[c] * oLo[c], v = m[c] * oHi[c];
                    xLo[k] += std::min(u, v);
                    xHi[k] += std::max(u, v);
                }
            }
        } else {
            for (int k = 0; k < 3; ++k) {
                W[k] = P[k];
                S[k] = D[k];
                xLo[k] = std::min(oLo[k], oHi[k]);
                xHi[k] = std::max(oLo[k], oHi[k]);
            }
        }
        const double t0 = static_cast<double>(first) + 0.5, t1 = static_cast<double>(last - 1) + 0.5;
        double lo = t0, hi = t1;
        for (int k = 0; k < 3; ++k) {
            const double scale = 1.0 + std::fabs(W[k]) + std::fabs(S[k]) * std::max(std::fabs(t0), std::fabs(t1)) +
                                 std::fabs(xLo[k]) + std::fabs(xHi[k]) + std::fabs(Lo[k]) + std::fabs(Hi[k]);
            if (!std::isfinite(scale))
                return;
            const double margin = 1e-9 * scale;
            // W + t S + xHi >= Lo - margin and W + t S + xLo <= Hi + margin.
            const double a = Lo[k] - margin - W[k] - xHi[k];
            const double b = Hi[k] + margin - W[k] - xLo[k];
            // The points do not move along this grid axis, so the range passes or fails as a
            // whole, and there is no t to solve for by dividing.
            if (S[k] == 0.0) {
                if (!(a <= 0.0 && 0.0 <= b)) {
                    first = last;
                    return;
                }
                continue;
            }
            // With a negative step the points enter through the high face and leave through the
            // low one, so the two bounds change places.
            const double from = (S[k] > 0.0 ? a : b) / S[k], to = (S[k] > 0.0 ? b : a) / S[k];
            if (std::isnan(from) || std::isnan(to))
                return;
            lo = std::max(lo, from);
            hi = std::min(hi, to);
        }
        // An empty result is written as first = last. Callers count the parts before first and
        // from last on, which still cover the full range once.
        if (!(lo <= hi)) {
            first = last;
            return;
        }
        // Indices whose t = i + 0.5 lies in [lo, hi], one more on each side.
        const double newFirst = std::floor(lo - 0.5) - 1.0, newLast = std::ceil(hi - 0.5) + 2.0;
        // For points 0.1 apart from 0, ten indices and a box from 0.27 to 0.52, t runs from 2.7 to
        // 5.2. That gives newFirst = 1 and newLast = 7, so indices 1 to 6 are kept, although just
        // 3 and 4 (0.35 and 0.45) lie inside; Add sorts out the rest.
        if (newFirst > static_cast<double>(first))
            first = newFirst >= static_cast<double>(last) ? last : static_cast<long long>(newFirst);
        if (newLast < static_cast<double>(last))
            last = newLast <= static_cast<double>(first) ? first : static_cast<long long>(newLast);
    }

    bool On = false;
    bool Plane = false;
    CBody::WorkFrame Frame;
    double Lo[3] = {0.0, 0.0, 0.0}, Hi[3] = {0.0, 0.0, 0.0};
    bool LocalSet = false;
    double LocalLo[3] = {0.0, 0.0, 0.0}, LocalHi[3] = {0.0, 0.0, 0.0};
};

// Receives the particles of a generator: the first pass only counts them,
// the second appends them. Room() keeps the lattice a generator walks within
// the 32-bit particle limit, so a pass never runs away. With a grid cut a
// particle outside the box is not made but counted in Outside; a generator
// adds there too the particles of the parts it skips as wholly outside.
class ParticleSink
{
public:
    // The sink holds a reference to the cut, which must outlive it. A null out makes it a counting
    // sink.
    ParticleSink(std::vector<CParticle>* out, const GridCut& cut) : Out(out), Cut(cut) {}

    // Announces n more lattice candidates; false beyond the limit.
    bool Room(double n)
    {
        // Candidates are lattice places to be tried, not particles made: a full sphere is charged
        // for its enclosing cube. As a double the sum cannot wrap round, however large n is.
        Candidates += n;
        return Candidates <= MaxParticles;
    }
    void Add(double mass, double x, double y, double z)
    {
        // The box test comes before the choice of pass, so that counting and filling agree on
        // which particles exist and both collect Outside.
        if (Cut.On && !Cut.Inside(x, y, z)) {
            ++Outside;
            return;
        }
        if (Out == nullptr) {
            ++Count;
            return;
        }
        Out->emplace_back();
        CParticle& p = Out->back();
        p.Mass = mass;
        p.Position[0] = x;
        p.Position[1] = y;
        p.Position[2] = z;
    }

    std::vector<CParticle>* Out;
    const GridCut& Cut;
    double Candidates = 0.0;
    std::uint64_t Count = 0;
    std::uint64_t Outside = 0;
};

// Number of indices i in [first, last) with L < f(i) < U (the lower bound
// only with lower), f not decreasing over the range.
template <class F>
std::uint64_t CountBetween(long long first, long long last, F&& f, bool lower, double L, double U)
{
    // A bound that is not a number gives 0, just as the strict comparisons of the particle tests
    // fail on it.
    if (first >= last || U != U || (lower && L != L))
        return 0;
    // Halves [a, b) down to the first index whose value satisfies pred, or last when none does;
    // this needs f not to decrease. With f(i) = (i + 0.5)^2 over [0, 5), L = 1 and U = 9, the
    // values 0.25, 2.25, 6.25, 12.25, 20.25 give from = 1 and to = 3, hence 2.
    const auto lowerBound = [&](auto&& pred) {
        long long a = first, b = last;
        while (a < b) {
            const long long mid = a + (b - a) / 2;
            if (pred(f(mid)))
                b = mid;
            else
                a = mid + 1;
        }
        return a;
    };
    const long long from = lower ? lowerBound([&](double v) { return v > L; }) : first;
    const long long to = lowerBound([&](double v) { return v >= U; });
    return to > from ? static_cast<std::uint64_t>(to - from) : 0;
}

bool PositiveSpacing(CBody& body, const std::map<std::string, double>& g, const char* key)
{
    const double v = Value(g, key);
    if (v > 0.0 && std::isfinite(v))
        return true;
    // Both messages come from InputError, which returns false, so the result can be passed
    // straight on by Create.
    if (g.find(key) == g.end())
        return body.InputError(std::string("Geometry ") + key + " is missing: it must be a positive number");
    return body.InputError(std::string("Geometry ") + key + " must be a positive number", v);
}

// Why a lattice length gives no cell: it is missing, not above 0, or less
// than half the spacing (cells(a, dp) is 0 then).
std::string NoCells(const std::map<std::string, double>& g, const char* key, const char* spacingKey)
{
    const double a = Value(g, key);
    if (g.find(key) == g.end())
        return std::string("it has no ") + key;
    if (!(a > 0.0))
        return std::string("its ") + key + " is " + InputCheck::Text(a);
    return std::string(spacingKey) + " " + InputCheck::Text(Value(g, spacingKey)) + " is more than twice its " + key +
           " " + InputCheck::Text(a);
}

void TooMany(CBody& body)
{
    body.InputError("Geometry gives more than 4294967295 particles: the spacing is too small for the size");
}

// Runs a generator twice: counting, then filling a vector reserved once.
// False (with the message) when the body would pass the particle limit.
// With the body's grid cut the particles outside the box are counted in
// OutsideAtSetUp instead.
template <class Generator>
bool Generate(CBody& body, const GridCut& cut, Generator&& generate)
{
    ParticleSink counter(nullptr, cut);
    // Particles already in the body count against the limit too. A generator returns false when
    // Room refuses or a count is beyond the limit, so the one message fits both failures.
    if (!generate(counter) || static_cast<double>(body.Particles.size()) + counter.Count > MaxParticles) {
        TooMany(body);
        return false;
    }
    // A counting body stops before memory is judged or reserved; its ParticleCount and Particles
    // stay as they were.
    if (body.CountOnly && cut.On) {
        body.InsideAtSetUp = counter.Count;
        body.OutsideAtSetUp = counter.Outside;
        return true;
    }
    if (!body.RoomFor({{static_cast<double>(body.Particles.size()) + static_cast<double>(counter.Count), "particles",
                        RecordBytes::Particle}}))
        return false;
    // The exact count is known, so filling does not reallocate and does not need room for two
    // copies of the records at once. RoomFor has to come first, while nothing is allocated.
    body.Particles.reserve(body.Particles.size() + counter.Count);
    ParticleSink filler(&body.Particles, cut);
    // The result is ignored because the counting pass has already succeeded with the same input,
    // and the filler starts with its own Candidates at 0.
    generate(filler);
    body.ParticleCount = static_cast<std::uint32_t>(body.Particles.size());
    body.OutsideAtSetUp = filler.Outside;
    return true;
}

// ------------------------------------------------------ layered bodies

struct LayerInput
{
    bool Ogive = false;
    double X0 = 0, Y0 = 0, Z0 = 0;
    double Height = 0; // T
    // The uniform plan uses DpBottom alone; a graded one runs from DpBottom towards DpTop.
    double DpBottom = 0, DpTop = 0;
    long long Discretization = 0;
    // Degrees. The square lattice knows 90 and 180 and takes other values as the full circle,
    // while the ring layout uses the angle as it stands.
    long long Angle = 0;
    // Cylinder radii.
    double BottomInner = 0, BottomOuter = 0, TopInner = 0, TopOuter = 0;
    // Ogive radii.
    double OgiveRadius = 0, EndRadius = 0;
    double Density = 0;
};

// Layer plan: count, ratio, first thickness and the factor that makes the
// thicknesses add up to the height.
struct LayerPlan
{
    // Layer i, counted from the bottom, is First * Scale * Ratio^i thick.
    long long Count = 0;
    double Ratio = 1.0;
    double First = 0.0;
    double Scale = 1.0;
};

// False (with the message) for graded layers without a usable ratio.
bool PlanLayers(CBody& body, const LayerInput& in, LayerPlan& plan)
{
    const double T = in.Height;
    // An ogive is uniform when its spacings are exactly equal, a cylinder already when they differ
    // by less than 1e-6.
    const bool uniform = in.Ogive ? in.DpBottom == in.DpTop : std::fabs(in.DpBottom - in.DpTop) < 1e-6;
    if (uniform) {
        plan.Ratio = 1.0;
        plan.Count = T > 0.0 ? CountOf(LatticeCells(T, in.DpBottom)) : 0;
        plan.First = plan.Count > 0 ? T / static_cast<double>(plan.Count) : 0.0;
        plan.Scale = 1.0;
        return true;
    }
    // A geometric series with first term a, last term b and sum T has the ratio (a - T) / (b - T),
    // so the ratio follows from the two spacings and the height alone.
    const double q = (in.DpBottom - T) / (in.DpTop - T);
    // The logarithm below needs a positive ratio, and at a ratio of 1 it is 0 and could not
    // divide. The negated test also refuses a ratio that is not a number.
    if (!(q > 0.0) || std::fabs(q - 1.0) < 1e-12) {
        return body.InputError("Geometry dp_bottom and dp_top give no graded layers over the height " +
                               InputCheck::Text(T) + ": '" + InputCheck::Text(in.DpBottom) + "', '" +
                               InputCheck::Text(in.DpTop) + "'");
    }
    plan.Ratio = q;
    plan.First = in.DpBottom;
    // Spacings 1 and 4 over a height of 10 give q = 9 / 6 = 1.5 and log 4 / log 1.5 + 1 = 4.42, so
    // 4 layers. Their thicknesses 1, 1.5, 2.25 and 3.375 add up to 8.125, and Scale becomes 10 /
    // 8.125 = 1.23.
    plan.Count = T > 0.0 ? CountOf(std::floor(std::log(in.DpTop / in.DpBottom) / std::log(q) + 1.0)) : 0;
    plan.Scale = 1.0;
    // Counts beyond the limit skip the summing loop, which would run for billions of steps; Layers
    // refuses them afterwards.
    if (plan.Count > 0 && plan.Count <= MaxParticles) {
        // The truncated layer count leaves the layers short of the height:
        // every thickness is scaled so that they fill it exactly.
        double sum = 0.0, c = plan.First;
        for (long long i = 0; i < plan.Count; ++i, c *= q)
            sum += c;
        if (sum > 0.0 && std::isfinite(sum))
            plan.Scale = T / sum;
    }
    return true;
}

// Generates the layers of a cylinder or an ogive into the sink; false when
// the lattice passes the particle limit.
bool Layers(const LayerInput& in, const LayerPlan& plan, ParticleSink& sink)
{
    // The layers themselves are charged as candidates, so even a body whose layers turn out empty
    // has a bounded loop.
    if (plan.Count > MaxParticles || !sink.Room(static_cast<double>(plan.Count)))
        return false;
    const double T = in.Height;
    const double rho = in.Density;
    double h = 0.0;
    double c = plan.First * plan.Scale;
    // h is the top of the current layer and z its mid-height above the base. The radii are taken
    // at z, so a layer is a straight disc of thickness c.
    for (long long layer = 0; layer < plan.Count; ++layer, c *= plan.Ratio) {
        h += c;
        const double z = h - c / 2.0;
        const double zp = in.Z0 + z;
        double D, u;
        if (in.Ogive) {
            D = 0.0;
            // The outline is a circular arc: u equals EndRadius at z = 0 and falls to 0 at the
            // height derived in CBodyOgive::Create. With an ogive radius of 5 and an end radius of
            // 1 the height is 3, and sqrt(25 - 9) - 5 + 1 = 0 there.
            u = std::sqrt(in.OgiveRadius * in.OgiveRadius - z * z) - in.OgiveRadius + in.EndRadius;
        } else {
            // D and u are the inner and outer radius at mid-height, interpolated linearly between
            // bottom and top. Nearly equal radii are used as they stand.
            D = std::fabs(in.BottomInner - in.TopInner) < 1e-6 ? in.BottomInner
                                                                : in.BottomInner + (in.TopInner - in.BottomInner) * z / T;
            u = std::fabs(in.BottomOuter - in.TopOuter) < 1e-6 ? in.BottomOuter
                                                                : in.BottomOuter + (in.TopOuter - in.BottomOuter) * z / T;
        }
        // The layer's own thickness serves as the spacing in the plane, which keeps the cells
        // close to cubes when layers are graded. An outer radius below half the thickness gives m
        // = 0, and the layer stays empty.
        const long long m = CountOf(LatticeCells(u, c));
        if (m <= 0)
            continue;
        if (m > MaxParticles)
            return false;

        if (in.Discretization == 0) {
            // The spacing is stretched or shrunk so that m cells end exactly at the outer radius.
            // For u = 1 and c = 0.3, m = 3 and s = 0.333; a quarter then tries 9 places and keeps
            // 8, since the corner cell's centre lies beyond the radius.
            const double s = u / static_cast<double>(m);
            const long long iLo = in.Angle == 90 ? 0 : -m;
            const long long jLo = (in.Angle == 90 || in.Angle == 180) ? 0 : -m;
            if (!sink.Room(static_cast<double>(m - iLo) * static_cast<double>(m - jLo)))
                return false;
            // A cell is taken whole or not at all, by its centre, so the particles of a layer
            // share one mass.
            const double mass = rho * s * s * c;
            const double u2 = u * u, D2 = D * D;
            // Particles of the row X with j in [a, b): the distance grows
            // with j from 0 on and with -1 - j below.
            const auto row = [&](double X, long long a, long long b) {
                const double xx = (X - in.X0) * (X - in.X0);
                const auto r2 = [&](long long j) {
                    const double Y = in.Y0 + (static_cast<double>(j) + 0.5) * s;
                    return xx + (Y - in.Y0) * (Y - in.Y0);
                };
                // Indices below 0 are mirrored so that the distance grows along the search: j = -3
                // to -1 becomes 2 to 0. r2 is formed through Y0 exactly as in the particle test
                // below, rounding included, so a skipped particle is counted just when it would
                // have been made.
                const auto turned = [&](long long j) { return r2(-1 - j); };
                std::uint64_t n = 0;
                if (b > 0)
                    n += CountBetween(std::max(a, 0LL), b, r2, !in.Ogive, D2, u2);
                if (a < 0)
                    n += CountBetween(-std::min(b, 0LL), -a, turned, !in.Ogive, D2, u2);
                return n;
            };
            const GridCut& cut = sink.Cut;
            long long i0 = iLo, i1 = m;
            // First pass of the cut: the offsets span the full row in y, so the columns left out
            // lie outside the box over their whole length. They still go through row, because
            // places beyond the radii are not particles and must not reach Outside.
            cut.Narrow({in.X0, in.Y0, zp}, {s, 0.0, 0.0}, {0.0, static_cast<double>(jLo) * s, 0.0},
                       {0.0, static_cast<double>(m) * s, 0.0}, i0, i1);
            for (long long i = iLo; i < i0; ++i)
                sink.Outside += row(in.X0 + (static_cast<double>(i) + 0.5) * s, jLo, m);
            for (long long i = i1; i < m; ++i)
                sink.Outside += row(in.X0 + (static_cast<double>(i) + 0.5) * s, jLo, m);
            for (long long i = i0; i < i1; ++i) {
                const double X = in.X0 + (static_cast<double>(i) + 0.5) * s;
                long long j0 = jLo, j1 = m;
                cut.Narrow({X, in.Y0, zp}, {0.0, s, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, j0, j1);
                // The two ends of the row that the cut removed; the places between them are tried
                // one by one, and Add counts those that miss the box.
                sink.Outside += row(X, jLo, j0) + row(X, j1, m);
                for (long long j = j0; j < j1; ++j) {
                    const double Y = in.Y0 + (static_cast<double>(j) + 0.5) * s;
                    const double r2 = (X - in.X0) * (X - in.X0) + (Y - in.Y0) * (Y - in.Y0);
                    const bool inside = in.Ogive ? r2 < u2 : (D2 < r2 && r2 < u2);
                    if (inside)
                        sink.Add(mass, X, Y, zp);
                }
            }
        } else if (in.Discretization == 1) {
            long long w = 0;
            double s;
            if (!in.Ogive) {
                // w rings fall into the hole and are left out. When the wall is too thin for a
                // ring (m - w <= 0) the layer gets no particles, and s is not formed by dividing
                // by 0.
                w = CountOf(LatticeCells(D, c));
                if (m - w <= 0)
                    continue;
                s = (u - D) / static_cast<double>(m - w);
            } else {
                s = u / static_cast<double>(m);
            }
            const double U = static_cast<double>(in.Angle) * 3.14159265 / 180.0;
            const auto place = [&](double Q, double theta, double mass) {
                sink.Add(mass, in.X0 + Q * std::cos(theta), in.Y0 + Q * std::sin(theta), zp);
            };
            // False when the ring of radius Q lies wholly outside the grid
            // box: its count particles are counted, not made.
            const auto seen = [&](double Q, long long count) {
                // A single dummy index with no step turns Narrow into a yes or no test of the
                // square of half-width Q around the ring. It works in grid coordinates, so it can
                // exclude rings that the enclosing local box of MayMeetCircle lets through.
                // Callers announce the ring with Room beforehand, so skipped rings count towards
                // the limit as well.
                long long first = 0, last = 1;
                if (sink.Cut.MayMeetCircle(in.X0, in.Y0, zp, Q))
                    sink.Cut.Narrow({in.X0, in.Y0, zp}, {0.0, 0.0, 0.0}, {-Q, -Q, 0.0}, {Q, Q, 0.0}, first, last);
                else
                    first = last;
                if (first < last)
                    return true;
                sink.Outside += static_cast<std::uint64_t>(count);
                return false;
            };
            if (in.Angle <= 90) {
                // P is the height at which the bisector of the sector passes x = s / 2. The
                // innermost particle sits there, and the rings use P as the distance of their end
                // particles from the sector's straight edges.
                const double P = std::tan(U / 2.0) * s / 2.0;
                long long k0 = w + 1;
                if (w < 1) {
                    if (!sink.Room(1.0))
                        return false;
                    // The innermost particle stands for the whole sector of radius s, whose area
                    // is U s^2 / 2, so ring 1 is finished and the loop starts at 2.
                    sink.Add(0.5 * U * s * s * c * rho, in.X0 + s / 2.0, in.Y0 + P, zp);
                    k0 = 2;
                }
                for (long long k = k0; k <= m; ++k) {
                    // Ring k covers the area U (k^2 - (k - 1)^2) s^2 / 2 = U N s^2 / 2, with N =
                    // 2k - 1. Its mass is split evenly over its particles, so the ring keeps its
                    // exact mass whatever their number.
                    const double N = 2.0 * static_cast<double>(k) - 1.0;
                    const double rk = (static_cast<double>(k) - 0.5) * s;
                    const double a = std::atan(P / rk);
                    const double K = U - 2.0 * a;
                    const double Q = std::sqrt(rk * rk + P * P);
                    // K is the angle between the two end particles. When their arc is shorter than
                    // one spacing, the ring gets just these two, each with half its mass.
                    if (s > Q * K) {
                        if (!sink.Room(2.0))
                            return false;
                        if (!seen(Q, 2))
                            continue;
                        const double mass = 0.25 * U * rho * N * s * s * c;
                        place(Q, a, mass);
                        place(Q, a + K, mass);
                    } else {
                        // p gaps carry p + 1 particles. At 90 degrees ring 2 has a = 0.322, K =
                        // 0.927 and Q = 1.58 s, so the arc is 1.47 s long and p = 1: two
                        // particles, at a and U - a. p must be at least 1, as it divides the angle
                        // below.
                        long long p = CountOf(LatticeCells(Q * K, s));
                        if (p < 1)
                            p = 1;
                        if (!sink.Room(static_cast<double>(p) + 1.0))
                            return false;
                        if (!seen(Q, p + 1))
                            continue;
                        const double mass = 0.5 * U * rho * N * s * s * c / static_cast<double>(p + 1);
                        for (long long j = 0; j <= p; ++j)
                            place(Q, a + static_cast<double>(j) * K / static_cast<double>(p), mass);
                    }
                }
            } else {
                for (long long k = w + 1; k <= m; ++k) {
                    // As N = 2k - 1, the inset a puts the end particles s / 2 away from the
                    // sector's edges. On a full circle ring 1 has Q = 0.707 s and an arc of 3.33
                    // s, so p = 3 and its four particles stand at 45, 135, 225 and 315 degrees.
                    const double N = 2.0 * static_cast<double>(k) - 1.0;
                    const double a = std::atan(1.0 / N);
                    const double K = U - 2.0 * a;
                    const double kh = static_cast<double>(k) - 0.5;
                    const double Q = std::sqrt(kh * kh + 0.25) * s;
                    const long long p = CountOf(LatticeCells(Q * K, s));
                    // p is 0 when the arc is below half a spacing, which happens on ring 1 for
                    // angles a little above 90: at 100 degrees the arc is 0.12 s. One particle
                    // then takes the mass of the whole sector.
                    if (p != 0) {
                        if (!sink.Room(static_cast<double>(p) + 1.0))
                            return false;
                        if (!seen(Q, p + 1))
                            continue;
                        const double mass = 0.5 * U * rho * N * s * s * c / static_cast<double>(p + 1);
                        for (long long j = 0; j <= p; ++j)
                            place(Q, a + static_cast<double>(j) * K / static_cast<double>(p), mass);
                    } else {
                        if (!sink.Room(1.0))
                            return false;
                        sink.Add(0.5 * U * s * s * c * rho, in.X0 + s / 2.0, in.Y0 + s / 2.0, zp);
                    }
                }
            }
        }
        // Any other discretization makes no particles in the layer.
    }
    return true;
}

bool CreateLayered(CBody& body, const LayerInput& in, const std::map<std::string, double>& g)
{
    LayerPlan plan;
    if (!PlanLayers(body, in, plan))
        return false;
    // The cut reads the same geometry that WorkPlane applies at the end. Generate has to run
    // before WorkPlane, which moves the particles that exist by then.
    const GridCut cut(body, g);
    if (!Generate(body, cut, [&](ParticleSink& sink) { return Layers(in, plan, sink); }))
        return false;
    return body.WorkPlane(g);
}

} // namespace

// ------------------------------------------------------------------ Block

CBodyBlock::CBodyBlock()
{
    // The same name stands in the factory's table, where a restart looks it up to construct the
    // class again; the two must stay equal.
    TypeName = "Block";
}

bool CBodyBlock::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    if (!PositiveSpacing(*this, g, "dp"))
        return false;
    const double dp = Value(g, "dp");
    const double x0 = Value(g, "x0"), y0 = Value(g, "y0"), z0 = Value(g, "z0");
    const double lx = Value(g, "lx"), ly = Value(g, "ly"), lz = Value(g, "lz");
    const long long nx = CountOf(round(lx, dp)), ny = CountOf(round(ly, dp)), nz = CountOf(round(lz, dp));
    if (nx == 0 || ny == 0 || nz == 0)
        EmptyReason = NoCells(g, nx == 0 ? "lx" : ny == 0 ? "ly" : "lz", "dp");
    const GridCut cut(*this, g);
    const bool ok = Generate(*this, cut, [&](ParticleSink& sink) {
        // A block without cells is no failure: Create succeeds with no particles, and EmptyReason
        // supplies the text for the warning.
        if (nx == 0 || ny == 0 || nz == 0)
            return true;
        // The product is formed in doubles because three large counts could overflow an integer.
        // Once it has passed, nx * ny is within the 32-bit limit and the integer products below
        // are exact.
        if (!sink.Room(static_cast<double>(nx) * static_cast<double>(ny) * static_cast<double>(nz)))
            return false;
        // The cells are fitted to the block, so its size is kept and dp is met approximately: a
        // length of 1 in 3 cells gives 0.333. The masses add up to Density * lx * ly * lz when
        // nothing is cut away.
        const double dx = lx / static_cast<double>(nx);
        const double dy = ly / static_cast<double>(ny);
        const double dz = lz / static_cast<double>(nz);
        const double mass = Density * dx * dy * dz;
        // Layers, rows and runs of the rows that lie wholly outside the
        // grid box are counted, not walked.
        long long k0 = 0, k1 = nz;
        cut.Narrow({x0, y0, z0}, {0.0, 0.0, dz}, {0.0, 0.0, 0.0}, {lx, ly, 0.0}, k0, k1);
        // With 10 layers narrowed to [2, 7), the 5 others are outside with nx * ny particles each.
        // Layers, rows and runs are counted at their own level, so a place enters the totals once.
        sink.Outside += static_cast<std::uint64_t>(nz - (k1 - k0)) * static_cast<std::uint64_t>(nx * ny);
        for (long long k = k0; k < k1; ++k) {
            const double z = z0 + (static_cast<double>(k) + 0.5) * dz;
            long long j0 = 0, j1 = ny;
            cut.Narrow({x0, y0, z}, {0.0, dy, 0.0}, {0.0, 0.0, 0.0}, {lx, 0.0, 0.0}, j0, j1);
            sink.Outside += static_cast<std::uint64_t>(ny - (j1 - j0)) * static_cast<std::uint64_t>(nx);
            for (long long j = j0; j < j1; ++j) {
                const double y = y0 + (static_cast<double>(j) + 0.5) * dy;
                long long i0 = 0, i1 = nx;
                cut.Narrow({x0, y, z}, {dx, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, i0, i1);
                sink.Outside += static_cast<std::uint64_t>(nx - (i1 - i0));
                for (long long i = i0; i < i1; ++i)
                    sink.Add(mass, x0 + (static_cast<double>(i) + 0.5) * dx, y, z);
            }
        }
        return true;
    });
    return ok && WorkPlane(g);
}

// --------------------------------------------------------------- Cylinder

CBodyCylinder::CBodyCylinder()
{
    TypeName = "Cylinder";
}

namespace {

// The layer input a cylinder and an ogive share: base point, spacings,
// discretization, angle and density. False (with a message) when a spacing
// is not positive.
bool LayerBase(CBody& body, const std::map<std::string, double>& g, bool ogive, LayerInput& in)
{
    // Both spacings are checked before use, since they divide the height and stand inside a
    // logarithm in PlanLayers.
    if (!PositiveSpacing(body, g, "dp_bottom") || !PositiveSpacing(body, g, "dp_top"))
        return false;
    in.Ogive = ogive;
    in.X0 = Value(g, "x0");
    in.Y0 = Value(g, "y0");
    in.Z0 = Value(g, "z0");
    in.DpBottom = Value(g, "dp_bottom");
    in.DpTop = Value(g, "dp_top");
    in.Discretization = IntValue(g, "discretization");
    in.Angle = IntValue(g, "angle");
    // The density must already be in the body, which SetCommonInput sees to before Create runs.
    in.Density = body.Density;
    return true;
}

} // namespace

bool CBodyCylinder::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    LayerInput in;
    if (!LayerBase(*this, g, false, in))
        return false;
    in.BottomInner = Value(g, "Bottom_Inner_Radius");
    in.BottomOuter = Value(g, "Bottom_Outer_Radius");
    in.TopInner = Value(g, "Top_Inner_Radius");
    in.TopOuter = Value(g, "Top_Outer_Radius");
    in.Height = Value(g, "height");
    // These reasons cover a missing height or outer radius; a body that stays empty for another
    // cause, such as an unknown discretization, leaves EmptyReason unset.
    if (!(in.Height > 0.0))
        EmptyReason = NoCells(g, "height", "dp_bottom");
    else if (!(in.BottomOuter > 0.0) && !(in.TopOuter > 0.0))
        EmptyReason = NoCells(g, "Bottom_Outer_Radius", "dp_bottom");
    return CreateLayered(*this, in, g);
}

// ------------------------------------------------------------------ Ogive

CBodyOgive::CBodyOgive()
{
    TypeName = "Ogive";
}

bool CBodyOgive::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    LayerInput in;
    if (!LayerBase(*this, g, true, in))
        return false;
    in.EndRadius = Value(g, "End_Radius");
    in.OgiveRadius = Value(g, "Ogive_Radius");
    // The height is where the arc meets the axis and follows from the two radii; it is not an
    // input. If the end radius exceeds twice the ogive radius, the root is not a number: equal
    // spacings then give 0 layers and graded ones an input error.
    in.Height = std::sqrt(2.0 * in.OgiveRadius * in.EndRadius - in.EndRadius * in.EndRadius);
    if (!(in.EndRadius > 0.0))
        EmptyReason = NoCells(g, "End_Radius", "dp_bottom");
    return CreateLayered(*this, in, g);
}

// ----------------------------------------------------------------- Sphere

CBodySphere::CBodySphere()
{
    TypeName = "Sphere";
}

bool CBodySphere::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    if (!PositiveSpacing(*this, g, "dp"))
        return false;
    const double dp = Value(g, "dp");
    const long long disc = IntValue(g, "discretization");
    const double x0 = Value(g, "x0"), y0 = Value(g, "y0"), z0 = Value(g, "z0");
    const double ro = Value(g, "Outer_Radius"), ri = Value(g, "Inner_Radius");
    const long long angle = IntValue(g, "angle"), half = IntValue(g, "half");
    const long long n = CountOf(round(ro, dp));
    // The reasons are tested in this order, so the first that applies is reported. None of them
    // makes Create fail.
    if (disc != 0)
        EmptyReason = "its discretization is " + std::to_string(disc) + ": a sphere is placed with 0 only";
    else if (n == 0)
        EmptyReason = NoCells(g, "Outer_Radius", "dp");
    else if (!(ri < ro))
        EmptyReason = "its Inner_Radius " + InputCheck::Text(ri) + " is not below its Outer_Radius " +
                      InputCheck::Text(ro);
    const GridCut cut(*this, g);
    const bool ok = Generate(*this, cut, [&](ParticleSink& sink) {
        if (disc != 0 || n == 0)
            return true;
        // An angle of 90 keeps x and y at or above the centre and 180 keeps y there. half acts
        // together with 90 alone, where it leaves the octant with z upwards.
        const long long iLo = angle == 90 ? 0 : -n;
        const long long jLo = (angle == 90 || angle == 180) ? 0 : -n;
        const long long kLo = (angle == 90 && half == 1) ? 0 : -n;
        // The whole cube of places is charged, 8 n^3 for a full sphere, so the limit allows up to
        // n = 812 cells along the radius.
        if (!sink.Room(static_cast<double>(n - iLo) * static_cast<double>(n - jLo) * static_cast<double>(n - kLo)))
            return false;
        const double l = ro / static_cast<double>(n);
        const double mass = l * l * l * Density;
        const double ro2 = ro * ro, ri2 = ri * ri;
        // Particles of the line dx, dy with k in [a, b): r2 grows with k from
        // 0 on, and the offset of k < 0 is that of -1 - k turned round.
        const auto line = [&](double dx, double dy, long long a, long long b) {
            // Distances are taken from the centre and x0, y0, z0 are added just when a particle is
            // made. The square is therefore the same for k and -1 - k, and one function serves
            // both halves, unlike in Layers.
            const double q = dx * dx + dy * dy;
            const auto r2 = [&](long long k) {
                const double dz = (static_cast<double>(k) + 0.5) * l;
                return q + dz * dz;
            };
            std::uint64_t c = 0;
            if (b > 0)
                c += CountBetween(std::max(a, 0LL), b, r2, true, ri2, ro2);
            if (a < 0)
                c += CountBetween(-std::min(b, 0LL), -a, r2, true, ri2, ro2);
            return c;
        };
        const auto plane = [&](double dx, long long a, long long b) {
            std::uint64_t c = 0;
            for (long long j = a; j < b; ++j)
                c += line(dx, (static_cast<double>(j) + 0.5) * l, kLo, n);
            return c;
        };
        const double nl = static_cast<double>(n) * l;
        long long i0 = iLo, i1 = n;
        // The offsets span the full range of j and k, so a slab that is left out lies wholly
        // outside the box. plane then counts its particles line by line with a binary search
        // instead of trying n places.
        cut.Narrow({x0, y0, z0}, {l, 0.0, 0.0}, {0.0, static_cast<double>(jLo) * l, static_cast<double>(kLo) * l},
                   {0.0, nl, nl}, i0, i1);
        for (long long i = iLo; i < i0; ++i)
            sink.Outside += plane((static_cast<double>(i) + 0.5) * l, jLo, n);
        for (long long i = i1; i < n; ++i)
            sink.Outside += plane((static_cast<double>(i) + 0.5) * l, jLo, n);
        for (long long i = i0; i < i1; ++i) {
            const double dx = (static_cast<double>(i) + 0.5) * l;
            long long j0 = jLo, j1 = n;
            cut.Narrow({x0 + dx, y0, z0}, {0.0, l, 0.0}, {0.0, 0.0, static_cast<double>(kLo) * l}, {0.0, 0.0, nl},
                       j0, j1);
            sink.Outside += plane(dx, jLo, j0) + plane(dx, j1, n);
            for (long long j = j0; j < j1; ++j) {
                const double dy = (static_cast<double>(j) + 0.5) * l;
                long long k0 = kLo, k1 = n;
                cut.Narrow({x0 + dx, y0 + dy, z0}, {0.0, 0.0, l}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, k0, k1);
                // Both ends of the line are counted between the radii, as the test below does it,
                // so Outside holds particles of the sphere and not empty corners of the cube.
                sink.Outside += line(dx, dy, kLo, k0) + line(dx, dy, k1, n);
                for (long long k = k0; k < k1; ++k) {
                    const double dz = (static_cast<double>(k) + 0.5) * l;
                    const double r2 = dx * dx + dy * dy + dz * dz;
                    // Both radii are exclusive. With no Inner_Radius given, ri2 is 0 and no place
                    // is lost at the centre, because the half-cell offsets keep r2 above 0.
                    if (ri2 < r2 && r2 < ro2)
                        sink.Add(mass, x0 + dx, y0 + dy, z0 + dz);
                }
            }
        }
        return true;
    });
    return ok && WorkPlane(g);
}

// ------------------------------------------------------------------- Tri

CBodyTriangle::CBodyTriangle()
{
    TypeName = "Tri";
}

bool CBodyTriangle::Create(CParseXMP::BodyProp& prop)
{
    const std::map<std::string, double>& g = prop.Geometry;
    if (!PositiveSpacing(*this, g, "dp"))
        return false;
    const double dp = Value(g, "dp");
    const double x0 = Value(g, "x0"), y0 = Value(g, "y0"), z0 = Value(g, "z0");
    const double lx = Value(g, "lx"), ly = Value(g, "ly");
    // The angle is in degrees; t is the rise of the sloping face per unit of x.
    const double t = std::tan(Value(g, "alph") / 180.0 * 3.1415926);
    const long long nx = CountOf(round(lx, dp)), ny = CountOf(round(ly, dp));
    if (nx == 0 || ny == 0)
        EmptyReason = NoCells(g, nx == 0 ? "lx" : "ly", "dp");
    const GridCut cut(*this, g);
    const bool ok = Generate(*this, cut, [&](ParticleSink& sink) {
        if (nx == 0 || ny == 0)
            return true;
        if (!sink.Room(static_cast<double>(nx) * static_cast<double>(ny)))
            return false;
        const double dx = lx / static_cast<double>(nx);
        const double dy = ly / static_cast<double>(ny);
        // The column height grows with x; it does not depend on where the
        // prism stands.
        const auto columnCount = [&](long long i) {
            // Must stay the same expression as the column height in the main loop, since the count
            // of skipped particles is the row total less the columns visited there.
            return CountOf(round(static_cast<double>(i) * t * dx, dp));
        };
        // Rows and runs of columns wholly outside the grid box are counted
        // (and their candidates announced), not walked.
        double rowCount = 0.0, highest = 0.0;
        // The totals are needed just for skipping, so without a cut they stay 0. highest bounds
        // the column heights in both directions and gives Narrow the extent in z.
        if (cut.On)
            for (long long i = 0; i < nx; ++i) {
                rowCount += static_cast<double>(columnCount(i));
                highest = std::max(highest, std::fabs(static_cast<double>(i) * t * dx));
            }
        // Skipped particles are announced like the others, so a body passes or breaks the limit
        // alike with and without a cut. The test also comes before the cast, which could not hold
        // a huge count.
        const auto skip = [&](double count) {
            if (!sink.Room(count))
                return false;
            sink.Outside += static_cast<std::uint64_t>(count);
            return true;
        };
        long long j0 = 0, j1 = ny;
        cut.Narrow({x0, y0, z0}, {0.0, dy, 0.0}, {0.0, 0.0, -highest}, {lx, 0.0, highest}, j0, j1);
        if (!skip(static_cast<double>(ny - (j1 - j0)) * rowCount))
            return false;
        for (long long j = j0; j < j1; ++j) {
            const double y = y0 + (static_cast<double>(j) + 0.5) * dy;
            long long i0 = 0, i1 = nx;
            cut.Narrow({x0, y, z0}, {dx, 0.0, 0.0}, {0.0, 0.0, -highest}, {0.0, 0.0, highest}, i0, i1);
            // Starts at the row total and loses the columns visited; what is left are the
            // particles of the columns cut off. With columns of 0 to 9 particles the total is 45,
            // and visiting columns 4 to 6 leaves 30.
            double skipped = rowCount;
            for (long long i = i0; i < i1; ++i) {
                const double H = static_cast<double>(i) * t * dx;
                const long long nz = CountOf(round(H, dp));
                skipped -= static_cast<double>(nz);
                // Column 0 has the height 0 and stays empty, as does a column too low for a cell.
                // Leaving here also avoids dividing H by 0.
                if (nz == 0)
                    continue;
                if (!sink.Room(static_cast<double>(nz)))
                    return false;
                // The cells are fitted to the column's height, so hz and with it the particle mass
                // differ from column to column.
                const double hz = H / static_cast<double>(nz);
                const double mass = hz * Density * dx * dy;
                const double x = x0 + (static_cast<double>(i) + 0.5) * dx;
                long long k0 = 0, k1 = nz;
                cut.Narrow({x, y, z0}, {0.0, 0.0, hz}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, k0, k1);
                // Particles cut from a visited column go straight to Outside; Room has already
                // counted them with the column.
                sink.Outside += static_cast<std::uint64_t>(nz - (k1 - k0));
                for (long long k = k0; k < k1; ++k)
                    sink.Add(mass, x, y, z0 + (static_cast<double>(k) + 0.5) * hz);
            }
            if (cut.On && !skip(skipped))
                return false;
        }
        return true;
    });
    return ok && WorkPlane(g);
}
