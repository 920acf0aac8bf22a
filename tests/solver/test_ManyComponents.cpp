// Three particle bodies meeting at grid nodes they share, each in its own
// contact component: the explicit solver with every contact type and the
// coupled solver (particles alone, and with one body of hexahedra). No
// face, load or gravity acts, so the total momentum is kept to rounding,
// and the contact adds no energy of its own.

#include "SteppedRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace solvertest;

namespace {

// Cells of 0.5 mm, two points a cell edge; bodies of 2 mm, touching at the
// start, all shifted by `off` cells off the node planes.
// "tee": a block moving down at v0 onto two blocks side by side moving up at
// v0, the face between them under its middle. "corner": a block moving at
// (-v0, -v0, 0) into the corner that a block moving at +v0 along x and one
// moving at +v0 along y make with it. The centre of mass is at rest.
std::string ThreeBodies(const char* shape, const char* solverKind, double v0, double off, double factor)
{
    const double h = 0.0005, L = 4 * h, o = off * h;
    const std::string kind(solverKind);
    const bool hex = kind == "coupled, one body of hexahedra";
    const bool coupled = kind.rfind("coupled", 0) == 0;
    auto body = [&](const char* name, bool hexahedra, double x, double y, double z, double lx, double ly, double lz,
                    double vx, double vy, double vz) {
        char text[600];
        std::snprintf(text, sizeof text,
                      R"(<Component name="%s"><Body name="%s" type="%s" material="steel"><Geometry dp="%.17g" )"
                      R"(x0="%.17g" y0="%.17g" z0="%.17g" lx="%.17g" ly="%.17g" lz="%.17g"/>)"
                      R"(<InitialVelocity vx="%.17g" vy="%.17g" vz="%.17g"/></Body></Component>)"
                      "\n",
                      name, name, hexahedra ? "BlockForFEM" : "Block", hexahedra ? h : h / 2, x + o, y + o, z + o,
                      lx, ly, lz, vx, vy, vz);
        return std::string(text);
    };
    std::string bodies;
    if (std::string(shape) == "tee")
        bodies = body("top", false, 0, 0, 0, L, L, L, 0, 0, -v0) + body("left", false, 0, 0, -L, L / 2, L, L, 0, 0, v0) +
                 body("right", hex, L / 2, 0, -L, L / 2, L, L, 0, 0, v0);
    else
        bodies = body("corner", false, 0, 0, 0, L, L, L, -v0, -v0, 0) + body("xlow", false, -L, 0, 0, L, L, L, v0, 0, 0) +
                 body("ylow", hex, 0, -L, 0, L, L, L, 0, v0, 0);
    std::string contact;
    if (coupled)
        contact = R"(<Contact enable="1" ContactType="1"/>)";
    else
        contact = std::string(R"(<Contact enable="1" contact_type=")") + kind.back() + "\"/>";
    const double lo = -L - 4 * h, hi = L + 4 * h;
    char grid[600];
    std::snprintf(grid, sizeof grid,
                  R"(<Grid gimp="0" mass_cutoff="1e-12"><Cell type="regular"><DCell dx="%.17g" dy="%.17g" )"
                  R"(dz="%.17g"/><XMin value="%.17g" boundary="0"/><XMax value="%.17g" boundary="0"/>)"
                  R"(<YMin value="%.17g" boundary="0"/><YMax value="%.17g" boundary="0"/><ZMin value="%.17g" )"
                  R"(boundary="0"/><ZMax value="%.17g" boundary="0"/></Cell></Grid>)",
                  h, h, h, lo, hi, lo, hi, lo, hi);
    char solution[300];
    std::snprintf(solution, sizeof solution,
                  R"(<Solution algorithm="MUSL" Integration="expl"><TimeStep factor="%g"/><EndTime value="1"/>%s)"
                  R"(</Solution>)",
                  factor, coupled ? R"(<FEMSetting CoupleFEM_MPM="1"></FEMSetting>)" : "");
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><Orvantide><Header><Name value="three"/></Header>)") +
           R"(<Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" )"
           R"(Young="2.0e11" Poisson="0.3"/></Material>)" +
           "\n" + bodies + contact + grid + solution +
           R"(<Output><Console print_time="1"/><PostProcessing time_interval="1" tecplot="0" vtk_data="0" )"
           R"(h5part="0"/></Output></Orvantide>)";
}

struct Watch
{
    double mass = 0.0, drift = 0.0, highest = 0.0, e0 = 0.0;
    bool met = false; // a body's velocity changed by a tenth of v0
};

template <class TSolver> void RunThree(SolverRun<TSolver>& run, double v0, int steps, Watch& w)
{
    auto totals = [&](double& energy, double (&p)[3]) {
        energy = 0.0;
        p[0] = p[1] = p[2] = 0.0;
        w.mass = 0.0;
        for (unsigned b = 0; b < run.Domain->BodyNum; ++b) {
            CBody& body = run.Body(b);
            body.BodyStatistic();
            energy += body.KineticEnergy + body.InternalEnergy;
            w.mass += body.Mass;
            for (int d = 0; d < 3; ++d)
                p[d] += body.Momentum[d];
        }
    };
    double p[3];
    totals(w.e0, p);
    double start[3];
    for (unsigned b = 0; b < run.Domain->BodyNum; ++b) {
        CBody& body = run.Body(b);
        start[b] = body.Momentum[0] / body.Mass + 2 * body.Momentum[1] / body.Mass + 4 * body.Momentum[2] / body.Mass;
    }
    for (int i = 0; i < steps; ++i) {
        run.Step();
        double e;
        totals(e, p);
        w.highest = std::max(w.highest, e / w.e0);
        for (int d = 0; d < 3; ++d)
            w.drift = std::max(w.drift, std::fabs(p[d]) / (w.mass * v0));
    }
    for (unsigned b = 0; b < run.Domain->BodyNum; ++b) {
        CBody& body = run.Body(b);
        const double now =
            body.Momentum[0] / body.Mass + 2 * body.Momentum[1] / body.Mass + 4 * body.Momentum[2] / body.Mass;
        w.met = w.met || std::fabs(now - start[b]) > 0.1 * v0;
    }
}

} // namespace

TEST(ManyComponents, ThreeBodiesMeetingAtSharedNodesKeepTheMomentum)
{
    // Where three components share a node, each pair exchanges equal and
    // opposite momenta along its own contact normal. (Taken towards the
    // node's centre of mass along each body's own normal, the changes did
    // not sum to zero: the momentum drifted by 1-21 % of m v0, and the
    // explicit solver's MUSL runs with contact type 1 rose to 1.15 of their
    // start energy and were stopped as run away.) Momentum: rounding of the
    // sums, 1e-15 measured. Energy: under contact types 1 and 2 the explicit
    // solver's MUSL keeps below the start (the pairs' exchanges only stop
    // approaches). Contact type 0 and the coupled solver (whose step is
    // USF's, at the step factor 0.3) rise in the first crush of bodies that
    // start touching as two bodies do (the tee's struck blocks as one: 1.11
    // and 1.08, see README): here within 1.13 (up to 1.46, or stopped as run
    // away, before).
    struct Case
    {
        const char* shape;
        const char* kind;
        double off, factor, rise;
    };
    const Case cases[] = {
        {"tee", "explicit, contact type 0", 0.25, 0.6, 0.13},
        {"tee", "explicit, contact type 1", 0.0, 0.6, 1e-3},
        {"tee", "explicit, contact type 2", 0.25, 0.6, 1e-3},
        {"corner", "explicit, contact type 1", 0.25, 0.6, 1e-3},
        {"corner", "explicit, contact type 2", 0.0, 0.6, 1e-3},
        {"tee", "coupled, particles", 0.25, 0.3, 0.13},
        {"corner", "coupled, one body of hexahedra", 0.0, 0.3, 0.13},
    };
    const double v0 = 40.0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.shape) + ", " + k.kind + ", off " + std::to_string(k.off));
        const std::string text = ThreeBodies(k.shape, k.kind, v0, k.off, k.factor);
        Watch w;
        if (std::string(k.kind).rfind("explicit", 0) == 0) {
            SolverRun<CMPMSolver> run;
            ASSERT_TRUE(run.Load(text)) << run.Error << run.Console.str();
            RunThree(run, v0, 60, w);
        } else {
            SolverRun<CFEMPSolver> run;
            ASSERT_TRUE(run.Load(text)) << run.Error << run.Console.str();
            RunThree(run, v0, 120, w);
        }
        EXPECT_TRUE(w.met);
        EXPECT_LT(w.drift, 1e-12);
        EXPECT_LT(w.highest, 1.0 + k.rise);
    }
}
