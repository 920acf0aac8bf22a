#include "body/BodyLattice.h"

#include "input/InputCheck.h"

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

double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

// An integer key, truncated toward zero (0 for a value that is not a number).
long long IntValue(const std::map<std::string, double>& map, const char* key)
{
    const double v = Value(map, key);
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
    if (cells > 2.0 * MaxParticles)
        return static_cast<long long>(2.0 * MaxParticles) + 1;
    return static_cast<long long>(cells);
}

// Receives the particles of a generator: the first pass only counts them,
// the second appends them. Room() keeps the lattice a generator walks within
// the 32-bit particle limit, so a pass never runs away.
class ParticleSink
{
public:
    explicit ParticleSink(std::vector<CParticle>* out) : Out(out) {}

    // Announces n more lattice candidates; false beyond the limit.
    bool Room(double n)
    {
        Candidates += n;
        return Candidates <= MaxParticles;
    }
    void Add(double mass, double x, double y, double z)
    {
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
    double Candidates = 0.0;
    std::uint64_t Count = 0;
};

bool PositiveSpacing(CBody& body, const std::map<std::string, double>& g, const char* key)
{
    const double v = Value(g, key);
    if (v > 0.0 && std::isfinite(v))
        return true;
    if (g.find(key) == g.end())
        return body.InputError(std::string("Geometry ") + key + " is missing: it must be a positive number");
    return body.InputError(std::string("Geometry ") + key + " must be a positive number", v);
}

void TooMany(CBody& body)
{
    body.InputError("Geometry gives more than 4294967295 particles: the spacing is too small for the size");
}

// Runs a generator twice: counting, then filling a vector reserved once.
// False (with the message) when the body would pass the particle limit.
template <class Generator>
bool Generate(CBody& body, Generator&& generate)
{
    ParticleSink counter(nullptr);
    if (!generate(counter) || static_cast<double>(body.Particles.size()) + counter.Count > MaxParticles) {
        TooMany(body);
        return false;
    }
    body.Particles.reserve(body.Particles.size() + counter.Count);
    ParticleSink filler(&body.Particles);
    generate(filler);
    body.ParticleCount = static_cast<std::uint32_t>(body.Particles.size());
    return true;
}

// ------------------------------------------------------ layered bodies

struct LayerInput
{
    bool Ogive = false;
    double X0 = 0, Y0 = 0, Z0 = 0;
    double Height = 0; // T
    double DpBottom = 0, DpTop = 0;
    long long Discretization = 0;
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
    long long Count = 0;
    double Ratio = 1.0;
    double First = 0.0;
    double Scale = 1.0;
};

// False (with the message) for graded layers without a usable ratio.
bool PlanLayers(CBody& body, const LayerInput& in, LayerPlan& plan)
{
    const double T = in.Height;
    const bool uniform = in.Ogive ? in.DpBottom == in.DpTop : std::fabs(in.DpBottom - in.DpTop) < 1e-6;
    if (uniform) {
        plan.Ratio = 1.0;
        plan.Count = T > 0.0 ? CountOf(LatticeCells(T, in.DpBottom)) : 0;
        plan.First = plan.Count > 0 ? T / static_cast<double>(plan.Count) : 0.0;
        plan.Scale = 1.0;
        return true;
    }
    const double q = (in.DpBottom - T) / (in.DpTop - T);
    if (!(q > 0.0) || std::fabs(q - 1.0) < 1e-12) {
        return body.InputError("Geometry dp_bottom and dp_top give no graded layers over the height " +
                               InputCheck::Text(T) + ": '" + InputCheck::Text(in.DpBottom) + "', '" +
                               InputCheck::Text(in.DpTop) + "'");
    }
    plan.Ratio = q;
    plan.First = in.DpBottom;
    plan.Count = T > 0.0 ? CountOf(std::floor(std::log(in.DpTop / in.DpBottom) / std::log(q) + 1.0)) : 0;
    plan.Scale = 1.0;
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
    if (plan.Count > MaxParticles || !sink.Room(static_cast<double>(plan.Count)))
        return false;
    const double T = in.Height;
    const double rho = in.Density;
    double h = 0.0;
    double c = plan.First * plan.Scale;
    for (long long layer = 0; layer < plan.Count; ++layer, c *= plan.Ratio) {
        h += c;
        const double z = h - c / 2.0;
        const double zp = in.Z0 + z;
        double D, u;
        if (in.Ogive) {
            D = 0.0;
            u = std::sqrt(in.OgiveRadius * in.OgiveRadius - z * z) - in.OgiveRadius + in.EndRadius;
        } else {
            D = std::fabs(in.BottomInner - in.TopInner) < 1e-6 ? in.BottomInner
                                                                : in.BottomInner + (in.TopInner - in.BottomInner) * z / T;
            u = std::fabs(in.BottomOuter - in.TopOuter) < 1e-6 ? in.BottomOuter
                                                                : in.BottomOuter + (in.TopOuter - in.BottomOuter) * z / T;
        }
        const long long m = CountOf(LatticeCells(u, c));
        if (m <= 0)
            continue;
        if (m > MaxParticles)
            return false;

        if (in.Discretization == 0) {
            const double s = u / static_cast<double>(m);
            const long long iLo = in.Angle == 90 ? 0 : -m;
            const long long jLo = (in.Angle == 90 || in.Angle == 180) ? 0 : -m;
            if (!sink.Room(static_cast<double>(m - iLo) * static_cast<double>(m - jLo)))
                return false;
            const double mass = rho * s * s * c;
            const double u2 = u * u, D2 = D * D;
            for (long long i = iLo; i < m; ++i) {
                const double X = in.X0 + (static_cast<double>(i) + 0.5) * s;
                for (long long j = jLo; j < m; ++j) {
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
            if (in.Angle <= 90) {
                const double P = std::tan(U / 2.0) * s / 2.0;
                long long k0 = w + 1;
                if (w < 1) {
                    if (!sink.Room(1.0))
                        return false;
                    sink.Add(0.5 * U * s * s * c * rho, in.X0 + s / 2.0, in.Y0 + P, zp);
                    k0 = 2;
                }
                for (long long k = k0; k <= m; ++k) {
                    const double N = 2.0 * static_cast<double>(k) - 1.0;
                    const double rk = (static_cast<double>(k) - 0.5) * s;
                    const double a = std::atan(P / rk);
                    const double K = U - 2.0 * a;
                    const double Q = std::sqrt(rk * rk + P * P);
                    if (s > Q * K) {
                        if (!sink.Room(2.0))
                            return false;
                        const double mass = 0.25 * U * rho * N * s * s * c;
                        place(Q, a, mass);
                        place(Q, a + K, mass);
                    } else {
                        long long p = CountOf(LatticeCells(Q * K, s));
                        if (p < 1)
                            p = 1;
                        if (!sink.Room(static_cast<double>(p) + 1.0))
                            return false;
                        const double mass = 0.5 * U * rho * N * s * s * c / static_cast<double>(p + 1);
                        for (long long j = 0; j <= p; ++j)
                            place(Q, a + static_cast<double>(j) * K / static_cast<double>(p), mass);
                    }
                }
            } else {
                for (long long k = w + 1; k <= m; ++k) {
                    const double N = 2.0 * static_cast<double>(k) - 1.0;
                    const double a = std::atan(1.0 / N);
                    const double K = U - 2.0 * a;
                    const double kh = static_cast<double>(k) - 0.5;
                    const double Q = std::sqrt(kh * kh + 0.25) * s;
                    const long long p = CountOf(LatticeCells(Q * K, s));
                    if (p != 0) {
                        if (!sink.Room(static_cast<double>(p) + 1.0))
                            return false;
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
    if (!Generate(body, [&](ParticleSink& sink) { return Layers(in, plan, sink); }))
        return false;
    return body.WorkPlane(g);
}

} // namespace

// ------------------------------------------------------------------ Block

CBodyBlock::CBodyBlock()
{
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
    const bool ok = Generate(*this, [&](ParticleSink& sink) {
        if (nx == 0 || ny == 0 || nz == 0)
            return true;
        if (!sink.Room(static_cast<double>(nx) * static_cast<double>(ny) * static_cast<double>(nz)))
            return false;
        const double dx = lx / static_cast<double>(nx);
        const double dy = ly / static_cast<double>(ny);
        const double dz = lz / static_cast<double>(nz);
        const double mass = Density * dx * dy * dz;
        for (long long k = 0; k < nz; ++k)
            for (long long j = 0; j < ny; ++j)
                for (long long i = 0; i < nx; ++i)
                    sink.Add(mass, x0 + (static_cast<double>(i) + 0.5) * dx, y0 + (static_cast<double>(j) + 0.5) * dy,
                             z0 + (static_cast<double>(k) + 0.5) * dz);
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
    in.Height = std::sqrt(2.0 * in.OgiveRadius * in.EndRadius - in.EndRadius * in.EndRadius);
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
    const bool ok = Generate(*this, [&](ParticleSink& sink) {
        if (disc != 0 || n == 0)
            return true;
        const long long iLo = angle == 90 ? 0 : -n;
        const long long jLo = (angle == 90 || angle == 180) ? 0 : -n;
        const long long kLo = (angle == 90 && half == 1) ? 0 : -n;
        if (!sink.Room(static_cast<double>(n - iLo) * static_cast<double>(n - jLo) * static_cast<double>(n - kLo)))
            return false;
        const double l = ro / static_cast<double>(n);
        const double mass = l * l * l * Density;
        const double ro2 = ro * ro, ri2 = ri * ri;
        for (long long i = iLo; i < n; ++i) {
            const double dx = (static_cast<double>(i) + 0.5) * l;
            for (long long j = jLo; j < n; ++j) {
                const double dy = (static_cast<double>(j) + 0.5) * l;
                for (long long k = kLo; k < n; ++k) {
                    const double dz = (static_cast<double>(k) + 0.5) * l;
                    const double r2 = dx * dx + dy * dy + dz * dz;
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
    const double t = std::tan(Value(g, "alph") / 180.0 * 3.1415926);
    const long long nx = CountOf(round(lx, dp)), ny = CountOf(round(ly, dp));
    const bool ok = Generate(*this, [&](ParticleSink& sink) {
        if (nx == 0 || ny == 0)
            return true;
        if (!sink.Room(static_cast<double>(nx) * static_cast<double>(ny)))
            return false;
        const double dx = lx / static_cast<double>(nx);
        const double dy = ly / static_cast<double>(ny);
        for (long long j = 0; j < ny; ++j) {
            const double y = y0 + (static_cast<double>(j) + 0.5) * dy;
            for (long long i = 0; i < nx; ++i) {
                // The column height grows with x; it does not depend on
                // where the prism stands.
                const double H = static_cast<double>(i) * t * dx;
                const long long nz = CountOf(round(H, dp));
                if (nz == 0)
                    continue;
                if (!sink.Room(static_cast<double>(nz)))
                    return false;
                const double hz = H / static_cast<double>(nz);
                const double mass = hz * Density * dx * dy;
                const double x = x0 + (static_cast<double>(i) + 0.5) * dx;
                for (long long k = 0; k < nz; ++k)
                    sink.Add(mass, x, y, z0 + (static_cast<double>(k) + 0.5) * hz);
            }
        }
        return true;
    });
    return ok && WorkPlane(g);
}
