/*
 * Takes one particle through the end of its stress update: displacement gradient, volume,
 * accumulated strains, then the material's stress and the viscous part of the internal energy. The
 * steps pass de, w and L along by reference, and their order matters, because later steps
 * overwrite values that earlier ones read.
 */
#pragma once
// The per-particle tail of the stress update, shared by the single-grid and
// overlap-grid operations.

#include "solver/step/MPMStep.h"

#include "domain/Grid.h"
#include "domain/Point.h"
#include "material/MatGeneric.h"
#include "material/MatPlastic.h"

inline __attribute__((always_inline)) void CMPMStep::ApplyIncrements(CParticle& p, CMatGeneric* mat, double (&de)[6],
                                                                     double (&w)[6], double (&L)[3][3],
                                                                     const StressExtras& x, std::uint16_t com,
                                                                     unsigned* ids, CGrid* grid)
{
    if (x.Grad) {
        double H[3][3], HN[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                H[i][j] = p[static_cast<std::uint8_t>(MPM::DispGrad11 + 3 * i + j)];
        // Composes the increment with the old gradient as H + L + L H, which equals (I + L)(I + H)
        // - I. With H11 = 0.1 and L11 = 0.2 as the only entries, the result is 0.32.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double lh = 0.0;
                for (int k = 0; k < 3; ++k)
                    lh += L[i][k] * H[k][j];
                HN[i][j] = H[i][j] + L[i][j] + lh;
            }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                p[static_cast<std::uint8_t>(MPM::DispGrad11 + 3 * i + j)] = HN[i][j];
    }
    double vOld = p.Volume;
    switch (MPMVolType) {
    case 0:
        p.Volume = UpdateVolume(vOld, de);
        break;
    case 1: {
        unsigned short c = com;
        p.Volume = UpdateVolume1(vOld, c, ids, DTx, grid);
        break;
    }
    case 2:
        p.Volume = UpdateVolume2(vOld, de);
        break;
    case 3:
        // UpdateVolume3 leaves 1 added to the diagonal of L, so the gradient update above has to
        // come first.
        p.Volume = UpdateVolume3(vOld, L);
        break;
    case 4: {
        double rho0 = x.Rho0;
        p.Volume = UpdateVolume4(rho0, de, &p);
        break;
    }
    default:
        break;
    }
    const double m = p.Mass;
    mat->CorrectVolume(&p, de, w, vOld, m);
    // Strains are added only after the volume, because UpdateVolume4 adds de to the stored strains
    // itself.
    if (x.Strain) {
        p[MPM::StrainXX] += de[0];
        p[MPM::StrainYY] += de[1];
        p[MPM::StrainZZ] += de[2];
    }
    if (x.Shear) {
        p[MPM::StrainYZ] += 0.5 * de[3];
        p[MPM::StrainXZ] += 0.5 * de[4];
        p[MPM::StrainXY] += 0.5 * de[5];
    }
    // Both values are taken before UpdateStress, so that the correction below sees the old
    // viscosity and skips particles that failed earlier or in this call.
    const double qOld = p.ArtificialViscosity;
    const bool failedBefore = p.Failed;
    mat->UpdateStress(de, w, &p, vOld, StrainDT > 0.0 ? StrainDT : DTn1, m / p.Volume, m, x.CellSize);
    if (MeanViscosity && !failedBefore && !p.Failed)
        p.InternalEnergy += ViscosityOverStepCorrection(qOld, p.ArtificialViscosity, p.Volume - vOld);
}
