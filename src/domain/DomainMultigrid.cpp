// Model building for two or more background grids: one regular grid per grid
// record, each body set up on the grid its record names, and the per-grid
// particle lists of the overlapping-grid steps.

#include "domain/Domain.h"

#include "body/Body.h"
#include "body/BodyFactory.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "material/MatFluid.h"
#include "material/MatGeneric.h"
#include "material/MatIsotropic.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Body kinds of a multigrid model and the Solution switch each sets.
enum class Switch { MPM, Structural, FEM };

struct MultigridBodyKind
{
    const char* Keyword;
    Switch Sets;
    // The kind's generator is part of the build.
    bool Available;
};

const MultigridBodyKind MultigridBodies[] = {
    {"Block", Switch::MPM, true},
    {"Cylinder", Switch::MPM, true},
    {"Ogive", Switch::MPM, true},
    {"Point", Switch::MPM, true},
    {"Sphere", Switch::MPM, true},
    {"PointForBar", Switch::Structural, false},
    {"LineForBar", Switch::Structural, false},
    {"NettyForBar", Switch::Structural, false},
    {"PointForMembrane", Switch::Structural, false},
    {"RectangluarForMembrane", Switch::Structural, false},
    {"CylinderForMembrane", Switch::Structural, false},
    {"BlockForFEM", Switch::FEM, false},
    {"PointForFEM", Switch::FEM, false},
};

// Strength models a multigrid model accepts.
const char* const MaterialKeywords[] = {
    "IsoElastic",   "ElaPlastic", "IsoHarden",         "JohnsonCook",      "SimJohnsonCook",
    "HighExpBurn",  "Null",       "HolmquistJohnsonCook", "RHT",          "JH2",
    "CauchyElastic", "MooneyRivlin", "Elastic_1D",     "LinHarElaPlastic_1D", "SimJohnsonCook_1D",
    "JohnsonCook_1D", "Rigid",    "Elastic_2D",        "DruckerPrager",    "DFFoam",
    "Gurson",
};

double Value(const std::map<std::string, double>& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : it->second;
}

bool BeginsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

double Parameter(const CMatGeneric& m, const char* name)
{
    const auto it = m.ParameterMap.find(name);
    return it == m.ParameterMap.end() || it->second == nullptr ? 0.0 : *it->second;
}

void SetIfSlot(CGaussPoint& p, MPM::ExtraParticleProperty id, double value)
{
    if (p.HasExtraProp(id))
        p[id] = value;
}

// Detonation sources of the input: points and planes.
struct Sources
{
    std::vector<double> X, Y, Z, PointTime;
    std::vector<std::uint8_t> Normal;
    std::vector<double> Location, Left, Right, Bottom, Top, PlaneTime;

    explicit Sources(const std::vector<CParseXMP::DetonationItem>& items)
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

    static double Outside(double v, double a, double b)
    {
        const double lo = std::min(a, b), hi = std::max(a, b);
        return v < lo ? lo - v : v > hi ? v - hi : 0.0;
    }

    double Arrival(const double* x, double D, double current) const
    {
        double t = current;
        for (std::size_t i = 0; i < X.size(); ++i) {
            const double dx = x[0] - X[i], dy = x[1] - Y[i], dz = x[2] - Z[i];
            t = std::min(t, PointTime[i] + std::sqrt(dx * dx + dy * dy + dz * dz) / D);
        }
        static const int order[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}};
        for (std::size_t i = 0; i < Normal.size(); ++i) {
            if (Normal[i] >= 3)
                continue;
            const int* o = order[Normal[i]];
            const double dn = std::fabs(x[o[0]] - Location[i]);
            const double d1 = Outside(x[o[1]], Left[i], Right[i]);
            const double d2 = Outside(x[o[2]], Bottom[i], Top[i]);
            t = std::min(t, PlaneTime[i] + std::sqrt(d1 * d1 + dn * dn + d2 * d2) / D);
        }
        return t;
    }
};

} // namespace

bool CDomain::Initial_multigrid(CParseXMP* input, std::ostream& log, bool restart)
{
    std::ostream& err = *ErrorStream;
    std::ostream& out = *Console;
    if (input == nullptr)
        return false;
    if (input->Grids.empty() || input->Grids.size() > 255) {
        err << "*** Input Error *** A multigrid model needs between 1 and 255 grids" << std::endl;
        return false;
    }

    // A. Grids. A re-initialised model releases its old grids.
    if (Grids) {
        for (std::uint8_t g = 0; g < GridNum; ++g)
            delete Grids[g];
        delete[] Grids;
        Grids = nullptr;
        GridNum = 0;
    }
    MultiGrid = true;
    MasterGrid = input->MasterGrid;
    const std::uint8_t count = static_cast<std::uint8_t>(input->Grids.size());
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
        Grids[g] = grid;
        grid->OverlapRole = input->Solution.OverlapGrid ? 1 : 0;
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
        const auto it = input->GridIndex.find(r.GridName);
        if (it == input->GridIndex.end() || it->second < 1 || it->second > count)
            return 0;
        return static_cast<std::uint16_t>(it->second);
    };

    // B. A restored model takes over the deactivation switches by body title.
    if (restart) {
        for (std::uint16_t b = 0; b < BodyNum && Bodies; ++b)
            if (Bodies[b] && Bodies[b]->GridIndex > count) {
                err << "Can't find the grid of the body " << Bodies[b]->Title << std::endl;
                return false;
            }
        SetCutOff_multigrid();
        std::map<std::string, CBody*> byTitle;
        for (std::uint16_t b = 0; b < BodyNum && Bodies; ++b)
            if (Bodies[b])
                byTitle[Bodies[b]->Title] = Bodies[b];
        for (const CParseXMP::BodyProp& r : input->Bodies) {
            const auto it = byTitle.find(r.Name);
            if (it == byTitle.end()) {
                err << "Can't find the body " << r.Name << std::endl;
                return false;
            }
            it->second->Deactive = r.Deactive;
        }
        return true;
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
    CParseXMP::SolutionProp& solution = input->Solution;
    BodyNum = static_cast<std::uint16_t>(input->Bodies.size());
    Bodies = new CBody*[BodyNum]();
    for (std::uint16_t n = 0; n < BodyNum; ++n) {
        CParseXMP::BodyProp& r = input->Bodies[n];
        const MultigridBodyKind* kind = nullptr;
        for (const MultigridBodyKind& k : MultigridBodies)
            if (r.Type == k.Keyword)
                kind = &k;
        if (kind == nullptr) {
            err << "Can't find the body type " << r.Type << std::endl;
            return false;
        }
        if (!kind->Available) {
            err << "The body type " << r.Type << " is not available yet" << std::endl;
            return false;
        }
        Bodies[n] = CreateBodyByKeyword(r.Type);
        CBody& body = *Bodies[n];
        body.Console = Console;
        switch (kind->Sets) {
        case Switch::MPM: solution.UseMPMSolver = true; break;
        case Switch::Structural: solution.HasStructuralBodies = true; break;
        case Switch::FEM: solution.UseFEMSolver = true; break;
        }
        const auto m = input->MaterialIndex.find(r.Material);
        if (m == input->MaterialIndex.end() || m->second < 1 ||
            static_cast<std::size_t>(m->second) > input->Materials.size()) {
            err << "Can't find the material " << r.Material << " at the body " << r.Name << std::endl;
            return false;
        }
        const unsigned matId = static_cast<unsigned>(m->second);
        body.GridIndex = gridOf(r);
        if (body.GridIndex == 0) {
            err << "Can't find the grid " << r.GridName << " of the body " << r.Name << std::endl;
            return false;
        }
        if (!r.WorkPlane.empty()) {
            const auto wp = input->WorkPlanes.find(r.WorkPlane);
            if (wp != input->WorkPlanes.end())
                for (const auto& kv : wp->second)
                    r.Geometry[kv.first] = kv.second;
        }
        const std::uint16_t grid = body.GridIndex;
        if (!body.Initial(r, matId, input->Materials[matId - 1].ReferenceDensity, log))
            return false;
        body.GridIndex = grid;
    }

    // D. Materials, volume limits, detonation sources and gravity.
    MaterialNum = static_cast<std::uint16_t>(input->Materials.size());
    Materials = new CMatGeneric*[MaterialNum]();
    for (std::uint16_t m = 0; m < MaterialNum; ++m) {
        CParseXMP::MaterialProp& record = input->Materials[m];
        const bool known = std::find_if(std::begin(MaterialKeywords), std::end(MaterialKeywords),
                                        [&record](const char* k) { return record.StrengthModel == k; }) !=
                           std::end(MaterialKeywords);
        std::unique_ptr<CMatGeneric> material;
        if (known)
            material = CreateMaterialByKeyword(record.StrengthModel);
        if (!material) {
            err << "Can't find " << record.StrengthModel << " strength model" << std::endl;
            return false;
        }
        material->SetConsole(out);
        material->SetInputFolder(input->InputFolder);
        Materials[m] = material.release();
        if (!Materials[m]->Initialize(record))
            return false;
        Materials[m]->Write(log);
    }
    const bool correction = solution.VolumeMin != 0.0 || solution.VolumeMax != 0.0;
    if (correction)
        log << "Volume correction is enabled" << std::endl;
    if (solution.VolumeErode != 0.0)
        log << "Volume Erosion is enabled" << std::endl;
    for (std::uint16_t m = 0; m < MaterialNum; ++m) {
        CMatGeneric& mat = *Materials[m];
        mat.MinVolFactorErosion = solution.VolumeErode;
        mat.VolumeCorrection = mat.VolumeCorrection || correction;
        if (mat.MinVolFactor == 0.0)
            mat.MinVolFactor = solution.VolumeMin > 0.0 ? solution.VolumeMin : 2.220446049250313e-16;
        if (mat.MaxVolFactor == 0.0)
            mat.MaxVolFactor = solution.VolumeMax > 0.0 ? solution.VolumeMax : 1.0e10;
    }
    const Sources sources(input->Detonations);
    if (!solution.Gravity.empty()) {
        GravityEnabled = true;
        GravityAcceleration[0] = Value(solution.Gravity, "ax");
        GravityAcceleration[1] = Value(solution.Gravity, "ay");
        GravityAcceleration[2] = Value(solution.Gravity, "az");
        log << "Acceleration of Gravity: " << GravityAcceleration[0] << " " << GravityAcceleration[1] << " "
            << GravityAcceleration[2] << std::endl;
    }

    // E. Initial point states, each body on its own grid.
    for (std::uint16_t k = 0; k < BodyNum; ++k) {
        CBody& body = *Bodies[k];
        if (body.MatID < 1 || body.MatID > MaterialNum)
            return false;
        CGrid& grid = *Grids[body.GridIndex - 1];
        CMatGeneric& mat = *Materials[body.MatID - 1];
        const std::string name = mat.Name();
        const bool iso = BeginsWith(name, "ISO-");
        const bool plastic = BeginsWith(name, "ISO-Plasticity");
        const bool explosive = name.find("Explosive") != std::string::npos;
        const CMatIsotropic* isotropic = dynamic_cast<const CMatIsotropic*>(&mat);
        CMatHighExpBurn* burn = dynamic_cast<CMatHighExpBurn*>(&mat);
        const double bulk = isotropic ? isotropic->BulkModulus : 0.0;
        const double shear = isotropic ? isotropic->ShearModulus : 0.0;
        const double roomt = isotropic ? isotropic->roomt : Parameter(mat, "roomt");
        const double yield0 = Parameter(mat, "Yield0");
        const double density = body.Density != 0.0 ? body.Density : mat.Dens;

        mat.Transmit = grid.FlagBoundaryCells;
        if (mat.Transmit)
            body.AddExtraParticleProperty(MPM::ShearSoundSpeed);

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
                body.Alpha *= grid.MinCellSize;
                body.PrepareForAdaptive();
            }
            mat.ApplyParticleProperties(&body);
            body.SkipParticles(Region);
            body.ComIDForDisplay = body.ComIDForContact;
            if (!grid.Contact)
                body.ComIDForContact = 0;
            body.InitiateExtraParticleProperty();

            CEOSGeneric* eos = mat.EOS.get();
            const std::string eosName = eos ? eos->Name() : std::string();
            if (body.ElementType == 0) {
                mat.InitializeFvoidEpdot(&body);
                if (mat.RandomEnable && mat.FailRandom)
                    mat.FailRandom->SetParticleRandomCoefficient(&grid, &body);
                if (explosive && burn)
                    burn->F1coeff = burn->D / (1.5 * grid.MeanCellSize);
                const std::size_t n = std::min<std::size_t>(body.ParticleCount, body.Particles.size());
                for (std::size_t i = 0; i < n; ++i) {
                    CParticle& p = body.Particles[i];
                    p.Volume = p.Mass / density;
                    if (eos) {
                        p.InternalEnergy = eos->E0 * p.Volume;
                        if (eos->InitialPressureOn)
                            eos->InitialPressure(&p, mat.Dens, GravityAcceleration, p.Position);
                        if (!BeginsWith(eosName, "JWL"))
                            p.MeanStress = eos->UpdatePressure(mat.Dens, density, &p, 0.0, p.InternalEnergy);
                    } else if (density != mat.Dens && iso) {
                        const double V0 = p.Mass / mat.Dens;
                        p.MeanStress = (p.Volume - V0) * bulk / V0;
                    }
                    if (iso)
                        SetIfSlot(p, MPM::Temperature, roomt);
                    p.SoundSpeed = mat.SoundSpeed(density, &p);
                    if (grid.FlagBoundaryCells)
                        SetIfSlot(p, MPM::ShearSoundSpeed, mat.ShearSoundSpeed(density));
                    if (body.Adaptive)
                        SetIfSlot(p, MPM::ParticleSize, std::cbrt(p.Volume));
                    if (iso)
                        SetIfSlot(p, MPM::DamagedShearModulus, shear);
                    if (plastic)
                        SetIfSlot(p, MPM::YieldStress, yield0);
                    else if (explosive && burn && p.HasExtraProp(MPM::DetonationTime))
                        p[MPM::DetonationTime] = sources.Arrival(p.Position, burn->D, p[MPM::DetonationTime]);
                }
                if (mat.RandomType == 2.0)
                    grid.DeleteRandomCoefficient();
            } else if (body.ElementType == 1 || body.ElementType == 2 || body.ElementType == 101) {
                const bool johnsonCook = name == "ISO-Plasticity: Johnson-Cook plasticity";
                const auto element = [&](CGaussPoint& g, bool bar, bool membrane) {
                    if (eos)
                        g.InternalEnergy = eos->E0 * g.Volume;
                    g.SoundSpeed = mat.SoundSpeed(mat.Dens, &g);
                    if (grid.FlagBoundaryCells)
                        SetIfSlot(g, MPM::ShearSoundSpeed, mat.ShearSoundSpeed(mat.Dens));
                    if (iso)
                        SetIfSlot(g, MPM::DamagedShearModulus, bar ? yield0 : shear);
                    if (plastic)
                        SetIfSlot(g, MPM::YieldStress, yield0);
                    if ((bar || membrane) && johnsonCook)
                        SetIfSlot(g, MPM::Temperature, roomt);
                };
                if (body.ElementType == 1)
                    for (CMPMBarElement& bar : body.Bars)
                        element(bar, true, false);
                else if (body.ElementType == 2)
                    for (CMembraneElement& m : body.Membranes)
                        element(m, false, true);
                else
                    for (CHexahedronElement& h : body.Hexahedra)
                        if (h.GaussPoint)
                            element(*h.GaussPoint, false, false);
            }
        }
        log << " ----- Body " << k << std::endl;
        out << " ----- Body " << k << std::endl;
    }
    AllocateOverlapPairs();

    // F. Closing.
    SetCutOff_multigrid();
    MaterialBodies.assign(MaterialNum, {});
    for (std::uint16_t k = 0; k < BodyNum; ++k)
        MaterialBodies[Bodies[k]->MatID - 1].push_back(k);
    MaterialStatistic.assign(MaterialNum, std::array<double, 10>{});
    AllocateGridParticleLists();
    MaterialStatisticF.assign(MaterialNum, std::array<float, 10>{});
    BodyStatisticF.assign(BodyNum, std::array<float, 10>{});
    Statistic(2);
    InitTotalEnergy = TotalEnergy;
    return true;
}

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
    GridParticles.assign(GridNum, std::vector<std::uint32_t>(ParticleNum, 0));
    GridParticles2.assign(GridNum, std::vector<std::uint32_t>(ParticleNum, 0));
    GridBodyEnds.assign(GridNum, std::vector<std::uint32_t>(BodyNum, 0));
    GridBodyEnds2.assign(GridNum, std::vector<std::uint32_t>(BodyNum, 0));
}
