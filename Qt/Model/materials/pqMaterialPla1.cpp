/*
 * Reads a material block from a keyword stream into the object's members. FFI::KeyWord() answers
 * with a position in the table it is given, so the tables, the counts passed with them and the
 * case numbers must change together. GetMaterial() loops over the main keywords and hands the
 * equation of state and the failure model to GetEOS() and GetFail(), which consume their part of
 * the stream without storing it. The CMaterial record is made in the constructor and shared by
 * copies.
 */
#include "pqMaterialPla1.h"

#include "CMaterial.h"
#include "input/FFI.h"

namespace {
// Keyword tables; "$" ends each entry.
char* kMaterial[] = {const_cast<char*>("}$"),           const_cast<char*>("{$"),
                     const_cast<char*>("dens$"),        const_cast<char*>("youn$"),
                     const_cast<char*>("pois$"),        const_cast<char*>("yiel$"),
                     const_cast<char*>("eos$"),         const_cast<char*>("bulk$"),
                     const_cast<char*>("failure$"),     const_cast<char*>("maxv$"),
                     const_cast<char*>("minv$"),        const_cast<char*>("fopt$"),
                     const_cast<char*>("tcut$"),        const_cast<char*>("fvis$"),
                     const_cast<char*>("CONSTCP$"),     const_cast<char*>("max_volume$"),
                     const_cast<char*>("min_volume$"),  const_cast<char*>("fail_option$"),
                     const_cast<char*>("fail_viscosity$"), const_cast<char*>("const_sound_speed$"),
                     const_cast<char*>("tensile_cutoff$"), const_cast<char*>("title$"),
                     const_cast<char*>("TempCoef$"),    const_cast<char*>("comptemp$"),
                     const_cast<char*>("plaworkcoef$"), const_cast<char*>("tmpr$"),
                     const_cast<char*>("thermalcoef$"), const_cast<char*>("spec$")};
// GetEOS() depends on the first two positions, so new names belong at the end.
char* kEOS[] = {const_cast<char*>("poly$"),  const_cast<char*>("poly_dyna$"),    const_cast<char*>("grun$"),
                const_cast<char*>("JWL$"),   const_cast<char*>("HJC$"),          const_cast<char*>("pol2$"),
                const_cast<char*>("poly_autodyn$"), const_cast<char*>("palp$"),  const_cast<char*>("palpha$"),
                const_cast<char*>("gruneisen$"),    const_cast<char*>("idealgas$")};
char* kFailure[] = {const_cast<char*>("eps$"),  const_cast<char*>("pmin$"), const_cast<char*>("bulk$"),
                    const_cast<char*>("pris$"), const_cast<char*>("prie$"), const_cast<char*>("ings$")};
// The braces must stay at 0 and 1: ReadCoefficients() expects a number after every later entry.
char* kCoefficients[] = {const_cast<char*>("}$"),  const_cast<char*>("{$"),  const_cast<char*>("c0$"),
                         const_cast<char*>("c1$"), const_cast<char*>("c2$"), const_cast<char*>("c3$"),
                         const_cast<char*>("c4$"), const_cast<char*>("c5$"), const_cast<char*>("c6$"),
                         const_cast<char*>("e0$")};

// The coefficient block of a polynomial equation of state; values discarded.
void ReadCoefficients(FFI* in)
{
    // Consumes the block's own "}", which GetMaterial() would otherwise take for the end of the
    // material. The AtEnd() test ends the loop when the input stops before that brace.
    for (;;) {
        const int k = in->KeyWord(kCoefficients, 10);
        if (k == 0 || in->AtEnd())
            return;
        // The number has to be read even though it is dropped, or the next KeyWord() would meet
        // it. For "c1", position 3, one number is skipped; for "{", position 1, none.
        if (k >= 2)
            in->Double();
    }
}
} // namespace

pqMaterialPla1::pqMaterialPla1() { m_material = new CMaterial; }

// The base class copies the m_material pointer, so both objects hand out the same record, and the
// copy's pointer is dead once the owner is destroyed. A new data member has to be added here by
// hand, or copies lose it.
pqMaterialPla1::pqMaterialPla1(const pqMaterialPla1& other) : pqMaterialInterface(other)
{
    // Every member is copied; the copy does not own the shared record.
    density = other.density;
    young = other.young;
    poisson = other.poisson;
    yield = other.yield;
    maxVolume = other.maxVolume;
    minVolume = other.minVolume;
    failOption = other.failOption;
    tensileCutoff = other.tensileCutoff;
    failViscosity = other.failViscosity;
    variableSoundSpeed = other.variableSoundSpeed;
    title = other.title;
    tempCoef = other.tempCoef;
    computeTemperature = other.computeTemperature;
    plasticWork = other.plasticWork;
    temperature = other.temperature;
    thermalCoef = other.thermalCoef;
    specificHeat = other.specificHeat;
    m_owner = false;
}

pqMaterialPla1::~pqMaterialPla1()
{
    // The base class does not delete the record, and copies leave it alone, so it is freed once.
    if (m_owner)
        delete m_material;
}

// Only "poly" and "poly_dyna", positions 0 and 1, are followed by a coefficient block here; for
// the other names just the keyword is consumed.
void pqMaterialPla1::GetEOS(FFI* in)
{
    const int k = in->KeyWord(kEOS, 11);
    if (k == 0 || k == 1)
        ReadCoefficients(in);
}

// Takes the failure model's name off the stream, so that the main loop does not meet it as a
// material keyword.
void pqMaterialPla1::GetFail(FFI* in) { in->KeyWord(kFailure, 6); }

// Keywords may come in any order. One that is absent leaves its member unchanged, and a repeated
// one overwrites the earlier value.
void pqMaterialPla1::GetMaterial(FFI* in)
{
    for (;;) {
        // The position selects the case: "youn" is entry 3 and sets young. The 28 must match the
        // table's length.
        const int k = in->KeyWord(kMaterial, 28);
        if (k == 0 || in->AtEnd())
            return;
        switch (k) {
        case 2: density = in->Double(); break;
        case 3: young = in->Double(); break;
        case 4: poisson = in->Double(); break;
        case 5: yield = in->Double(); break;
        case 6: GetEOS(in); break;
        case 8: GetFail(in); break;
        // Short and long spellings share a case: "maxv" is entry 9 and "max_volume" entry 15.
        case 9: case 15: maxVolume = in->Double(); break;
        case 10: case 16: minVolume = in->Double(); break;
        case 11: case 17: failOption = in->Integer(); break;
        case 12: case 20: tensileCutoff = in->Double(); break;
        case 13: case 18: failViscosity = in->Double(); break;
        // The keyword asks for a constant sound speed while the member means the opposite, so 1
        // gives false and any other number true.
        case 14: case 19: variableSoundSpeed = in->Integer() != 1; break;
        case 21: title = QString::fromLocal8Bit(in->String()); break;
        case 22: tempCoef = in->Double(); break;
        // Only 1 switches this on; any other number gives false.
        case 23: computeTemperature = in->Integer() == 1; break;
        case 24: plasticWork = in->Double(); break;
        case 25: temperature = in->Double(); break;
        case 26: thermalCoef = in->Double(); break;
        case 27: specificHeat = in->Double(); break;
        default: break; // "{", "bulk" and unknown keywords
        }
    }
}
