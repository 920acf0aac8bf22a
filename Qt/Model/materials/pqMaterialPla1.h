#pragma once
// The data of a plastic material read from a keyword stream: a block of
// keyword lines closed by "}". Reading stops at "}" or at the end of the input.
#include "pqMaterialInterface.h"

#include <QString>

class LATHWERK_EXPORT pqMaterialPla1 : public pqMaterialInterface
{
public:
    pqMaterialPla1();
    ~pqMaterialPla1() override;
    pqMaterialPla1(const pqMaterialPla1& other);
    pqMaterialPla1& operator=(const pqMaterialPla1&) = delete;

    void GetMaterial(FFI* reader) override;
    using pqMaterialInterface::GetMaterial;
    // One equation-of-state keyword; the coefficient block of "poly".
    void GetEOS(FFI* reader);
    // One failure keyword, ignored.
    void GetFail(FFI* reader);

    double density = 0, young = 0, poisson = 0, yield = 0, maxVolume = 0, minVolume = 0;
    int failOption = 0;
    double tensileCutoff = 0, failViscosity = 0;
    bool variableSoundSpeed = true;
    QString title;
    double tempCoef = 0;
    bool computeTemperature = false;
    double plasticWork = 0, temperature = 0, thermalCoef = 0, specificHeat = 0;

private:
    bool m_owner = true;
};
