/*
 * Maps equation-of-state models to factories through one table, so adding a model means adding one
 * row. Both lookups scan the rows, compare the whole string including case, and return a fresh
 * object or null when nothing matches. The new object has no input values until Initialize or
 * Unserialize fills it.
 */
#include "material/EOSAnalytic.h"
#include "material/EOSCrush.h"
#include "material/EOSGeneric.h"
#include "material/EOSTable.h"

namespace {
template <class T> std::unique_ptr<CEOSGeneric> Make() { return std::make_unique<T>(); }
} // namespace

const std::vector<EOSKind>& EOSKinds()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<EOSKind> kinds = {
        {"Polynomial", "Polynomial of LS-Dyna", &Make<CEOSPolynomial>},
        {"Gruneisen", "Mie-Gruneisen EOS", &Make<CEOSGruneisen>},
        {"Table", "Table", &Make<CEOSTable>},
        {"JWL", "JWL", &Make<CEOSJWL>},
        {"HolmquistJohnsonCook", "HolmquistJohnsonCook", &Make<CEOSHolmquistJohnsonCook>},
        {"Polynomial2", "Polynomial of Autodyn", &Make<CEOSPolynomial2>},
        {"PAlpha", "PAlpha", &Make<CEOSPAlpha>},
        {"IdealGas", "Ideal Gas", &Make<CEOSIdealGas>},
        {"IncompressibleFlow", "Incompressible Flow", &Make<CEOSIncompressibleFlow>},
        {"Murnaghan", "Murnaghan from Pam-Crash", &Make<CEOSMurnaghan>},
    };
    return kinds;
}

std::unique_ptr<CEOSGeneric> CreateEOSByKeyword(const std::string& keyword)
{
    for (const EOSKind& kind : EOSKinds())
        if (keyword == kind.Keyword)
            return kind.Create();
    return nullptr;
}

std::unique_ptr<CEOSGeneric> CreateEOSByName(const std::string& name)
{
    for (const EOSKind& kind : EOSKinds())
        if (name == kind.DisplayName)
            return kind.Create();
    return nullptr;
}
