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
} // namespace

const std::vector<MaterialKind>& MaterialKinds()
{
    static const std::vector<MaterialKind> kinds = {
        {"IsoElastic", "ISO-Elasticity: Isotropic elasticity", "ISO-Elasticity: Isotropic elasticity",
         &Make<CMatIsoElastic>},
        {"HighExpBurn", "Explosive: High explosive burn", "Explosive: High explosive burn", &Make<CMatHighExpBurn>},
        {"Null", "Null: Null material model", "Null: Null material model", &Make<CMatNull>},
        {"CauchyElastic", "ISO-Elasticity: Cauchy elasticity", "ISO-Elasticity: Cauchy elasticity",
         &Make<CMatCauchyElastic>},
        {"MooneyRivlin", "Incompressible Mooney-Rivlin Rubber", "Incompressible Mooney-Rivlin Rubber",
         &Make<CMatMooneyRivlin>},
        {"Rigid", "Rigid", "Rigid", &Make<CMatRigid>},
        {"Viscoelastic", "Viscoelastic: V", "Viscoelastic: V", &Make<CMatViscoelastic>},
        {"ShellIsoElastic", "ISO-Elastic: Isotropic hardening plasticity for shell",
         "ISO-Elastic: Isotropic hardening plasticity for shell", &Make<CMatShellIsoElastic>},
        {"ElaPlastic", "ISO-Plasticity: Elastic-perfectly plasticity", "ISO-Plasticity: Elastic-perfectly plasticity",
         &Make<CMatElaPlastic>},
        {"IsoHarden", "ISO-Plasticity: Isotropic hardening plasticity",
         "ISO-Plasticity: Isotropic hardening plasticity", &Make<CMatIsoHarden>},
        {"ShellIsoHarden", "ISO-Plasticity: Isotropic hardening plasticity for shell",
         "ISO-Plasticity: Isotropic hardening plasticity for shell", &Make<CMatShellIsoHarden>},
        {"JohnsonCook", "ISO-Plasticity: Johnson-Cook plasticity", "ISO-Plasticity: Johnson-Cook plasticity",
         &Make<CMatJohnsonCook>},
        {"SimJohnsonCook", "ISO-Plasticity: Simplified JC", "ISO-Plasticity: Simplified JC",
         &Make<CMatSimJohnsonCook>},
        {"Elastic_1D", "ISO-Elasticity_1D: One dimension elasticity", "ISO-Elasticity_1D: One dimension elasticity",
         &Make<CMatElastic_1D>},
        {"LinHarElaPlastic_1D", "ISO-Plasticity: Linear Harden ElsPlastic", "ISO-Plasticity: Linear Harden ElsPlastic",
         &Make<CMatLinHarElaPlastic_1D>},
        {"SimJohnsonCook_1D", "ISO-Plasticity: Simplified JC", "ISO-Plasticity_1D: Simplified JC",
         &Make<CMatSimJohnsonCook_1D>},
        {"JohnsonCook_1D", "ISO-Plasticity: Johnson-Cook plasticity", "ISO-Plasticity_1D: Johnson-Cook plasticity",
         &Make<CMatJohnsonCook_1D>},
        {"Elastic_2D", "ISO-Elasticity_1D: One dimension elasticity", "ISO-Elasticity_2D: Two dimension elasticity",
         &Make<CMatElastic_2D>},
        {"Gurson", "ISO-Plasticity: Gurson", "ISO-Plasticity: Gurson", &Make<CMatGurson>},
        {"HolmquistJohnsonCook", "ISO-Plasticity: Holmquist Johnson-Cook plasticity",
         "ISO-Plasticity: Holmquist Johnson-Cook plasticity", &Make<CMatHolmquistJohnsonCook>},
        {"JH2", "ISO-Plasticity: JH2 ceramics", "ISO-Plasticity: JH2 ceramics", &Make<CMatJH2>},
        {"RHT", "ISO-Plasticity: RHT concrete", "ISO-Plasticity: RHT concrete", &Make<CMatRHT>},
        {"TCK", "ISO-Plasticity: TCK for Rock", "ISO-Plasticity: TCK for Rock", &Make<CMatTaylorChenKuszmaul>},
        {"TCK_HJC", "ISO-Plasticity: TCK_HJC for Concrete", "ISO-Plasticity: TCK_HJC for Concrete",
         &Make<CMatTCK_HJC>},
        {"TCK_RHT", "ISO-Plasticity: TCK_RHT for Concrete", "ISO-Plasticity: TCK_RHT for Concrete",
         &Make<CMatTCK_RHT>},
        {"DruckerPrager", "ISO-Plasticity: Drucker Prager", "ISO-Plasticity: Drucker Prager",
         &Make<CMatDruckerPrager>},
        {"DFFoam", "ISO-Plasticity: DFFoam", "ISO-Plasticity: DFFoam", &Make<CMatDFFoam>},
        {nullptr, "ISO-Plasticity: LSFoam", "ISO-Plasticity: LSFoam", &Make<CMatLSFoam>},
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
