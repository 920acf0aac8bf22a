// Shell bodies in the explicit finite element solver against analytic
// answers and energy conservation: a plate stretched in its plane, a
// cantilever bent by its own weight, and a free vibration.

#include "FEMTestUtil.h"

#include "domain/PointProperty.h"
#include "mpm/ResultValues.h"

#include <cmath>

namespace {

struct PlateSpec
{
    double L = 1.0, B = 0.1, H = 0.05;
    int NX = 20, NY = 2;
    double Young = 2.0e11, Density = 7850.0, Kappa = 5.0 / 6.0;
    int Layers = 3;
    // Fix codes of the nodes at x = 0 (displacements, rotations).
    int RootDisp = 7, RootRot = 7;
    std::string Solution;
};

std::string PlateInput(const PlateSpec& s)
{
    std::ostringstream o;
    o.precision(17);
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide>\n<Header><Name value=\"plate\"/></Header>\n"
      << "<Material name=\"m\"><ReferenceDensity value=\"" << s.Density << "\"/>"
      << "<StrengthModel type=\"ShellIsoElastic\" Young=\"" << s.Young << "\" Poisson=\"0\" Kappa=\"" << s.Kappa
      << "\"/></Material>\n<Component name=\"c\"><Body name=\"plate\" type=\"PointForShell\" material=\"m\">"
      << "<Geometry Thickness=\"" << s.H << "\">";
    int id = 0;
    for (int j = 0; j <= s.NY; ++j)
        for (int i = 0; i <= s.NX; ++i, ++id)
            o << "<Point node_id=\"" << id << "\" x=\"" << s.L * i / s.NX << "\" y=\"" << s.B * j / s.NY
              << "\" z=\"0\" DispBC=\"" << (i == 0 ? s.RootDisp : 0) << "\" RotBC=\"" << (i == 0 ? s.RootRot : 0)
              << "\"/>";
    id = 0;
    const int row = s.NX + 1;
    for (int j = 0; j < s.NY; ++j)
        for (int i = 0; i < s.NX; ++i, ++id) {
            const int n = j * row + i + 1;
            o << "<Element element_id=\"" << id << "\" id0=\"" << n << "\" id1=\"" << n + 1 << "\" id2=\""
              << n + 1 + row << "\" id3=\"" << n + row << "\"/>";
        }
    o << "</Geometry></Body></Component>\n"
      << "<Grid gimp=\"0\" mass_cutoff=\"1.0e-12\"><Cell type=\"regular\"><DCell dx=\"0.1\" dy=\"0.1\" dz=\"0.1\"/>"
      << "<XMin value=\"-0.5\" boundary=\"0\"/><XMax value=\"" << s.L + 0.5 << "\" boundary=\"0\"/>"
      << "<YMin value=\"-0.5\" boundary=\"0\"/><YMax value=\"" << s.B + 0.5 << "\" boundary=\"0\"/>"
      << "<ZMin value=\"-0.5\" boundary=\"0\"/><ZMax value=\"0.5\" boundary=\"0\"/></Cell></Grid>\n"
      << "<Solution Integration=\"expl\"><EndTime value=\"1\"/>" << s.Solution
      << "<FEMSetting><Hourglass HGMethod=\"0\"/></FEMSetting></Solution>\n"
      << "<Output><Console print_time=\"1.0\"/><PostProcessing time_interval=\"1.0\" var=\"pres\"/></Output>\n"
      << "</Orvantide>\n";
    return o.str();
}

class ShellModel : public femtest::FEMModel
{
public:
    bool LoadPlate(const PlateSpec& spec, const std::string& name)
    {
        const std::string path = solvertest::ScratchPath(name);
        std::ofstream(path) << PlateInput(spec);
        return solvertest::LoadModel(Input, path, Domain, Result, Console, Log);
    }
};

// Kinetic energy of translation and rotation of the shell nodes.
double KineticEnergy(const CBody& body)
{
    double e = 0.0;
    for (const CMPMFENodeRot& n : body.RotNodes)
        for (int c = 0; c < 3; ++c)
            e += 0.5 * (n.Mass * n.Velocity[c] * n.Velocity[c] +
                        n.RotaryInertia * n.AngularVelocity[c] * n.AngularVelocity[c]);
    return e;
}

// Elastic energy held in the layers (Poisson's ratio 0).
double StrainEnergy(const CBody& body, double E, double kappa)
{
    const double G = 0.5 * E;
    double e = 0.0;
    for (const CShellBLTElement& s : body.Shells)
        for (unsigned k = 0; k < s.GaussPointCount; ++k) {
            const CGaussPoint& g = s.GaussPoints[k];
            const double sxx = g[MPM::DevStressXX] + g.MeanStress, syy = g[MPM::DevStressYY] + g.MeanStress;
            const double sxy = g[MPM::DevStressXY], syz = g[MPM::DevStressYZ], szx = g[MPM::DevStressXZ];
            e += g.Volume * ((sxx * sxx + syy * syy) / (2 * E) + sxy * sxy / (2 * G) +
                             (syz * syz + szx * szx) / (2 * kappa * G));
        }
    return e;
}

} // namespace

TEST(ShellPhysics, InPlaneStretchGivesYoungsModulusInEveryLayer)
{
    PlateSpec s;
    s.L = 0.4;
    s.B = 0.4;
    s.NX = s.NY = 4;
    s.H = 0.01;
    s.RootDisp = s.RootRot = 0;
    ShellModel model;
    ASSERT_TRUE(model.LoadPlate(s, "shell_stretch.xmp")) << model.Console.str() << model.Log.str();
    ASSERT_TRUE(model.MakeSolver()) << model.Error;
    CBody& body = model.Body();
    const double rate = 100.0;
    for (int step = 0; step < 200; ++step) {
        for (CMPMFENodeRot& n : body.RotNodes) {
            n.Velocity[0] = rate * n.Position[0];
            n.Velocity[1] = n.Velocity[2] = 0.0;
        }
        model.Step();
    }
    const double strain = rate * model.Solver->CurrentTime;
    ASSERT_GT(strain, 1e-5);
    for (const CShellBLTElement& e : body.Shells)
        for (unsigned k = 0; k < e.GaussPointCount; ++k) {
            const CGaussPoint& g = e.GaussPoints[k];
            EXPECT_NEAR(g[MPM::DevStressXX] + g.MeanStress, s.Young * strain, 0.01 * s.Young * strain);
            EXPECT_NEAR(g[MPM::DevStressYY] + g.MeanStress, 0.0, 1e-6 * s.Young * strain);
            // The equivalent stress of a uniaxial stress is its magnitude.
            EXPECT_NEAR(g[MPM::EquivalentStress], s.Young * strain, 0.01 * s.Young * strain);
        }
    // What the result files show for each shell (cells) and its nodes.
    std::vector<double> nodes;
    ResultValues::NodeMeans(body, OutputCode::Seqv, 0, nodes);
    ASSERT_EQ(nodes.size(), body.RotNodes.size());
    for (double v : nodes)
        EXPECT_NEAR(v, s.Young * strain, 0.01 * s.Young * strain);
    for (const CShellBLTElement& e : body.Shells)
        EXPECT_NEAR(ResultValues::ShellValue(body, e, OutputCode::Seqv, 0), s.Young * strain,
                    0.01 * s.Young * strain);
}

TEST(ShellPhysics, CantileverUnderSelfWeightBendsAsABeam)
{
    PlateSpec s; // L / h = 20
    s.Solution = "<DynamicRelax damping=\"400\"/>";
    ShellModel model;
    ASSERT_TRUE(model.LoadPlate(s, "shell_cantilever.xmp")) << model.Console.str() << model.Log.str();
    ASSERT_TRUE(model.MakeSolver()) << model.Error;
    model.Domain->GravityEnabled = true;
    model.Domain->GravityAcceleration[2] = -9.81;
    CBody& body = model.Body();
    const double q = s.Density * 9.81 * s.B * s.H, I = s.B * s.H * s.H * s.H / 12.0;
    const double expected = -q * std::pow(s.L, 4) / (8.0 * s.Young * I);
    const auto tip = [&]() {
        double z = 0.0;
        for (int j = 0; j <= s.NY; ++j)
            z += body.RotNodes[j * (s.NX + 1) + s.NX].Position[2];
        return z / (s.NY + 1);
    };
    // Several periods of the first bending mode (some 0.025 s).
    while (model.Solver->CurrentTime < 0.15)
        model.Step();
    const double before = tip();
    for (int i = 0; i < 2000; ++i)
        model.Step();
    EXPECT_NEAR(tip(), before, 0.005 * std::fabs(expected)) << "not settled";
    EXPECT_NEAR(tip(), expected, 0.05 * std::fabs(expected));
}

TEST(ShellPhysics, FreeVibrationKeepsItsEnergy)
{
    PlateSpec s;
    ShellModel model;
    ASSERT_TRUE(model.LoadPlate(s, "shell_vibration.xmp")) << model.Console.str() << model.Log.str();
    ASSERT_TRUE(model.MakeSolver()) << model.Error;
    CBody& body = model.Body();
    for (CMPMFENodeRot& n : body.RotNodes)
        n.Velocity[2] = n.Fixed[2] ? 0.0 : 0.5;
    const double E0 = KineticEnergy(body);
    double low = E0, high = E0, strainMax = 0.0, listedLow = E0, listedHigh = E0;
    std::vector<double> before;
    for (int step = 0; step < 2000; ++step) {
        before.clear();
        for (const CMPMFENodeRot& n : body.RotNodes) {
            before.insert(before.end(), n.Velocity, n.Velocity + 3);
            before.insert(before.end(), n.AngularVelocity, n.AngularVelocity + 3);
        }
        model.Step();
        body.BodyStatistic();
        listedLow = std::min(listedLow, body.KineticEnergy + body.InternalEnergy);
        listedHigh = std::max(listedHigh, body.KineticEnergy + body.InternalEnergy);
        // The layers' own work account agrees with their elastic energy.
        const double U = StrainEnergy(body, s.Young, s.Kappa);
        double W = 0.0;
        for (const CShellBLTElement& e : body.Shells)
            for (unsigned k = 0; k < e.GaussPointCount; ++k)
                W += e.GaussPoints[k].InternalEnergy;
        ASSERT_NEAR(W, U, 0.002 * E0) << step;
        const double E = KineticEnergy(body) + W;
        low = std::min(low, E);
        high = std::max(high, E);
        strainMax = std::max(strainMax, U);
    }
    // The step: 0.6 x the half thickness (below area / longest side) over
    // the layers' wave speed, which model building gave them.
    const double c = std::sqrt(s.Young / s.Density);
    EXPECT_NEAR(model.Solver->DTn1, 0.6 * 0.5 * s.H / c, 1e-3 * model.Solver->DTn1);
    EXPECT_NEAR(model.Solver->MaxWaveSpeed, c, 1e-6 * c);
    // The body's statistics count the same energies, spin included, as the
    // energy of the instant: 1/2 m v.v' and 1/2 I w.w' of the velocities
    // before and after the step.
    double instant = 0.0;
    for (std::size_t i = 0; i < body.RotNodes.size(); ++i) {
        const CMPMFENodeRot& n = body.RotNodes[i];
        for (int c = 0; c < 3; ++c)
            instant += 0.5 * (n.Mass * n.Velocity[c] * before[6 * i + c] +
                              n.RotaryInertia * n.AngularVelocity[c] * before[6 * i + 3 + c]);
    }
    EXPECT_NEAR(body.KineticEnergy, instant, 1e-12 * E0);
    EXPECT_NEAR(body.InternalEnergy, StrainEnergy(body, s.Young, s.Kappa), 0.002 * E0);
    // So listed, the vibration keeps its start within 0.25 % (the energy of
    // the velocities after the step swings from 0.998 to 1.006 of it).
    EXPECT_GE(listedLow, E0 * (1.0 - 1e-6));
    EXPECT_LE(listedHigh, E0 * 1.0025);
    // Most of the energy passes through the layers and back.
    EXPECT_GT(strainMax, 0.5 * E0);
    EXPECT_LT(high - E0, 0.01 * E0);
    EXPECT_LT(E0 - low, 0.01 * E0);
}

// A shell cylinder (radius 50 mm, wall 1 mm, 32 x 10 shells of three layers)
// at 100 m/s onto the rigid wall, of the plane-stress shell model and of
// three-dimensional models: the wall stops the struck ring and the rest
// goes into the layers' work, so the energy never climbs above its start
// (2e-3 covers the half step between the kinetic and the internal energy).
// The layers' forces left out the bulk viscosity whose work they booked,
// and the cylinder climbed to 1.03-1.06 of its start.
TEST(ShellPhysics, ShellCylinderOnTheRigidWallGainsNothingUnderEveryModel)
{
    const std::string metal = "Young=\"7e10\" Poisson=\"0.3\" Yield0=\"2e8\"";
    const struct
    {
        const char* Name;
        std::string Model;
    } models[] = {
        {"ShellIsoHarden", "type=\"ShellIsoHarden\" " + metal + " TangMod=\"1e9\" Kappa=\"0.8333\""},
        {"IsoElastic", "type=\"IsoElastic\" Young=\"7e10\" Poisson=\"0.3\""},
        {"ElaPlastic", "type=\"ElaPlastic\" " + metal},
        {"SimJohnsonCook", "type=\"SimJohnsonCook\" " + metal + " B=\"4e8\" n=\"0.3\" C=\"0.01\" epso=\"1\""},
        {"Viscoelastic", "type=\"Viscoelastic\" Young=\"7e10\" Poisson=\"0.3\" G0=\"3e10\" Ginf=\"2e10\" beta=\"1e4\""},
    };
    for (const auto& m : models) {
        SCOPED_TRACE(m.Name);
        std::ostringstream o;
        o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"can\"/></Header>\n"
          << "<Material name=\"m\"><ReferenceDensity value=\"2700\"/><StrengthModel " << m.Model
          << "/></Material>\n<Component name=\"can\"><Body name=\"can\" type=\"CylinderForFEM\" material=\"m\" "
             "ElementType=\"Shell201\" nbGaussPoint=\"3\"><Geometry x0=\"0\" y0=\"0\" z0=\"0.0002\" "
             "radius=\"0.0505\" thickness=\"0.001\" radian=\"360\" height=\"0.1\" dp=\"0.01\" "
             "generatrix_direction=\"2\"/><InitialVelocity vx=\"0\" vy=\"0\" vz=\"-100\"/></Body></Component>\n"
          << "<Grid gimp=\"0\" mass_cutoff=\"1.0e-12\"><Cell type=\"regular\"><DCell dx=\"0.01\" dy=\"0.01\" "
             "dz=\"0.01\"/><XMin value=\"-0.07\" boundary=\"0\"/><XMax value=\"0.07\" boundary=\"0\"/>"
             "<YMin value=\"-0.07\" boundary=\"0\"/><YMax value=\"0.07\" boundary=\"0\"/>"
             "<ZMin value=\"-0.02\" boundary=\"0\"/><ZMax value=\"0.12\" boundary=\"0\"/></Cell></Grid>\n"
             "<Solution Integration=\"expl\"><EndTime value=\"1\"/><FEMSetting><RigidWall RigidnDir=\"3\" "
             "RigidCoor=\"0\"/></FEMSetting></Solution>\n<Output><Console print_time=\"1\"/>"
             "<PostProcessing time_interval=\"1\" var=\"pres\"/></Output></Orvantide>\n";
        ShellModel model;
        const std::string path = solvertest::ScratchFile("shell_on_wall.xmp", o.str());
        ASSERT_TRUE(solvertest::LoadModel(model.Input, path, model.Domain, model.Result, model.Console, model.Log))
            << model.Console.str() << model.Log.str();
        ASSERT_TRUE(model.MakeSolver()) << model.Error;
        CBody& body = model.Body();
        const double E0 = KineticEnergy(body);
        double high = E0, internal = 0.0;
        while (model.Solver->CurrentTime < 3.0e-5) {
            model.Step();
            double W = 0.0;
            for (const CShellBLTElement& e : body.Shells)
                for (unsigned k = 0; k < e.GaussPointCount; ++k)
                    W += e.GaussPoints[k].InternalEnergy;
            ASSERT_TRUE(std::isfinite(W));
            high = std::max(high, KineticEnergy(body) + W);
            internal = std::max(internal, W);
        }
        EXPECT_LE(high, E0 * (1.0 + 2e-3));
        // The struck ring is crushed: the layers take part of the motion.
        EXPECT_GT(internal, 0.01 * E0);
    }
}
