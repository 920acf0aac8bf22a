#include "material/Mat1D.h"
#include "material/MatDruckerPrager.h"
#include "material/MatElastic.h"
#include "material/MatFoam.h"
#include "material/MatFluid.h"
#include "material/MatGeneric.h"
#include "material/MatGurson.h"
#include "material/MatHJC.h"
#include "material/MatPlastic.h"
#include "material/MatRHT.h"

namespace {
template <class T> std::unique_ptr<CMatGeneric> Make() { return std::make_unique<T>(); }

// A three-dimensional solid model: its stress update writes all six
// deviatoric slots, which every point kind reads in bounds.
constexpr unsigned kSolid =
    PointKind::Particle | PointKind::Hexahedron | PointKind::ShellLayer | PointKind::Bar | PointKind::Membrane;
// A three-dimensional model whose update under a shell layer's plane
// kinematics makes energy: a free Johnson-Cook shell cylinder at rest gained
// 1.5 kJ within 20 us (every other solid model keeps a free shell's energy
// exactly, at rest and moving). Shell bodies are refused it.
constexpr unsigned kSolidNotShell = kSolid & ~PointKind::ShellLayer;
// A model of the total deformation gradient: the particle and hexahedron
// steps advance it; the layers of a shell (in their own turning frame), bars
// and membranes have none, and the model would hold no stress there.
constexpr unsigned kDeformationGradient = PointKind::Particle | PointKind::Hexahedron;
// A plane-stress model for shell layers; it writes all six slots, so solids
// may use it too.
constexpr unsigned kShell = PointKind::ShellLayer | PointKind::Particle | PointKind::Hexahedron;
// A fluid has no deviatoric slots: the hexahedron and the shell read all of them.
constexpr unsigned kFluid = PointKind::Particle | PointKind::Bar | PointKind::Membrane;
} // namespace

const std::vector<MaterialKind>& MaterialKinds()
{
    static const std::vector<MaterialKind> kinds = {
        {"IsoElastic", "ISO-Elasticity: Isotropic elasticity", "ISO-Elasticity: Isotropic elasticity",
         &Make<CMatIsoElastic>, kSolid},
        {"HighExpBurn", "Explosive: High explosive burn", "Explosive: High explosive burn", &Make<CMatHighExpBurn>, kFluid},
        {"Null", "Null: Null material model", "Null: Null material model", &Make<CMatNull>, kFluid},
        {"CauchyElastic", "ISO-Elasticity: Cauchy elasticity", "ISO-Elasticity: Cauchy elasticity",
         &Make<CMatCauchyElastic>, kDeformationGradient},
        {"MooneyRivlin", "Incompressible Mooney-Rivlin Rubber", "Incompressible Mooney-Rivlin Rubber",
         &Make<CMatMooneyRivlin>, kDeformationGradient},
        {"Rigid", "Rigid", "Rigid", &Make<CMatRigid>, PointKind::Particle},
        {"Viscoelastic", "Viscoelastic: V", "Viscoelastic: V", &Make<CMatViscoelastic>, kSolid},
        {"ShellIsoElastic", "ISO-Elastic: Isotropic hardening plasticity for shell",
         "ISO-Elastic: Isotropic hardening plasticity for shell", &Make<CMatShellIsoElastic>, kShell},
        {"ElaPlastic", "ISO-Plasticity: Elastic-perfectly plasticity", "ISO-Plasticity: Elastic-perfectly plasticity",
         &Make<CMatElaPlastic>, kSolid},
        {"IsoHarden", "ISO-Plasticity: Isotropic hardening plasticity",
         "ISO-Plasticity: Isotropic hardening plasticity", &Make<CMatIsoHarden>, kSolid},
        {"ShellIsoHarden", "ISO-Plasticity: Isotropic hardening plasticity for shell",
         "ISO-Plasticity: Isotropic hardening plasticity for shell", &Make<CMatShellIsoHarden>, kShell},
        {"JohnsonCook", "ISO-Plasticity: Johnson-Cook plasticity", "ISO-Plasticity: Johnson-Cook plasticity",
         &Make<CMatJohnsonCook>, kSolidNotShell},
        {"SimJohnsonCook", "ISO-Plasticity: Simplified JC", "ISO-Plasticity: Simplified JC",
         &Make<CMatSimJohnsonCook>, kSolid},
        {"Elastic_1D", "ISO-Elasticity_1D: One dimension elasticity", "ISO-Elasticity_1D: One dimension elasticity",
         &Make<CMatElastic_1D>, PointKind::Bar},
        {"LinHarElaPlastic_1D", "ISO-Plasticity: Linear Harden ElsPlastic", "ISO-Plasticity: Linear Harden ElsPlastic",
         &Make<CMatLinHarElaPlastic_1D>, PointKind::Bar},
        {"SimJohnsonCook_1D", "ISO-Plasticity: Simplified JC", "ISO-Plasticity_1D: Simplified JC",
         &Make<CMatSimJohnsonCook_1D>, PointKind::Bar},
        {"JohnsonCook_1D", "ISO-Plasticity: Johnson-Cook plasticity", "ISO-Plasticity_1D: Johnson-Cook plasticity",
         &Make<CMatJohnsonCook_1D>, PointKind::Bar},
        {"Elastic_2D", "ISO-Elasticity_1D: One dimension elasticity", "ISO-Elasticity_2D: Two dimension elasticity",
         &Make<CMatElastic_2D>, PointKind::Membrane},
        {"Gurson", "ISO-Plasticity: Gurson", "ISO-Plasticity: Gurson", &Make<CMatGurson>, kSolid},
        {"HolmquistJohnsonCook", "ISO-Plasticity: Holmquist Johnson-Cook plasticity",
         "ISO-Plasticity: Holmquist Johnson-Cook plasticity", &Make<CMatHolmquistJohnsonCook>, kSolid},
        {"JH2", "ISO-Plasticity: JH2 ceramics", "ISO-Plasticity: JH2 ceramics", &Make<CMatJH2>, kSolid},
        {"RHT", "ISO-Plasticity: RHT concrete", "ISO-Plasticity: RHT concrete", &Make<CMatRHT>, kSolid},
        {"TCK", "ISO-Plasticity: TCK for Rock", "ISO-Plasticity: TCK for Rock", &Make<CMatTaylorChenKuszmaul>, kSolid},
        {"TCK_HJC", "ISO-Plasticity: TCK_HJC for Concrete", "ISO-Plasticity: TCK_HJC for Concrete",
         &Make<CMatTCK_HJC>, kSolid},
        {"TCK_RHT", "ISO-Plasticity: TCK_RHT for Concrete", "ISO-Plasticity: TCK_RHT for Concrete",
         &Make<CMatTCK_RHT>, kSolid},
        {"DruckerPrager", "ISO-Plasticity: Drucker Prager", "ISO-Plasticity: Drucker Prager",
         &Make<CMatDruckerPrager>, kSolid},
        {"DFFoam", "ISO-Plasticity: DFFoam", "ISO-Plasticity: DFFoam", &Make<CMatDFFoam>, kSolid},
        {nullptr, "ISO-Plasticity: LSFoam", "ISO-Plasticity: LSFoam", &Make<CMatLSFoam>, kSolid},
    };
    return kinds;
}

std::unique_ptr<CMatGeneric> CreateMaterialByKeyword(const std::string& keyword)
{
    for (const MaterialKind& kind : MaterialKinds())
        if (kind.Keyword && keyword == kind.Keyword)
            return kind.Create();
    return nullptr;
}

std::unique_ptr<CMatGeneric> CreateMaterialByRestartKey(const std::string& name)
{
    for (const MaterialKind& kind : MaterialKinds())
        if (name == kind.RestartKey)
            return kind.Create();
    return nullptr;
}

bool MaterialKeywordKnown(const std::string& keyword)
{
    for (const MaterialKind& kind : MaterialKinds())
        if (kind.Keyword && keyword == kind.Keyword)
            return true;
    return false;
}

unsigned MaterialServes(const std::string& keyword)
{
    for (const MaterialKind& kind : MaterialKinds())
        if (kind.Keyword && keyword == kind.Keyword)
            return kind.Serves;
    return 0;
}
