#pragma once
// Perfectly plastic Drucker-Prager model with a non-associated flow rule and
// a tension cut-off, for soils and granular material.
//
// Threads: one material object serves one thread (see CMatGeneric).

#include "material/MatPlastic.h"

class CMatDruckerPrager : public CMatElaPlastic
{
public:
    CMatDruckerPrager();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    void UpdateStress(double (&de)[6], double (&dw)[6], CGaussPoint* point, double oldVolume, double dt,
                      double density, double mass, double cellSize) override;
    double SoundSpeed(double density, CGaussPoint*) override { return std::sqrt(ConstrainedModulus / density); }
    void Write(std::ostream& os) override;

    double qfai = 0;
    double kfai = 0;
    double qpsi = 0;
    double ten_f = 0;
    // Result of the last update: 0 elastic, 1 shear failure, 2 tension failure.
    int FailureState = 0;
};
