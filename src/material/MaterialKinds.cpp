#include "material/MatElastic.h"
#include "material/MatFluid.h"
#include "material/MatGeneric.h"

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
