/*
 * Collects a material's start values by testing its dynamic class against several families in
 * turn, so a material that belongs to more than one family gets the fields of each.
 */
#include "PointDriver.h"

#include "material/Mat1D.h"
#include "material/MatPlastic.h"
#include "material/MatRHT.h"

StartValues MaterialStartValues(CMatGeneric& material)
{
    StartValues v;
    if (auto* iso = dynamic_cast<CMatIsotropic*>(&material)) {
        v.ShearModulus = iso->ShearModulus;
        v.HasRoomT = true;
        v.RoomT = iso->roomt;
    }
    if (auto* plastic = dynamic_cast<CMatElaPlastic*>(&material)) {
        v.HasYield0 = true;
        v.Yield0 = plastic->Yield0;
    }
    if (auto* tck = dynamic_cast<CMatTaylorChenKuszmaul*>(&material)) {
        v.HasVsrMin = true;
        v.VsrMin = tck->vsrmin;
    }
    if (auto* bar = dynamic_cast<CMatElastic_1D*>(&material)) {
        v.ShearModulus = bar->ShearModulus;
        v.HasRoomT = true;
        v.RoomT = bar->roomt;
    }
    // When no cast sets HasYield0, PointDriver leaves the YieldStress slot at its initial zero.
    if (auto* bar = dynamic_cast<CMatLinHarElaPlastic_1D*>(&material)) {
        v.HasYield0 = true;
        v.Yield0 = bar->Yield0;
    }
    return v;
}
