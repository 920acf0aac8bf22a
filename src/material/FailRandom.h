#pragma once
// Random failure strength: a per-particle (or per-cell) factor, drawn from a
// Gauss or Weibull distribution, by which the failure criteria of a material
// scale their limits. Owned by the material.

#include "domain/ConsoleStream.h"
#include "domain/Point.h"

#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

class CDatabaseFile;
class CGrid;
class CBody;

class CFailRandom
{
public:
    CFailRandom();
    ~CFailRandom() = default;
    CFailRandom(const CFailRandom&) = delete;
    CFailRandom& operator=(const CFailRandom&) = delete;

    // Copies the parameters; an unknown name fails after a message.
    bool Initialize(const std::map<std::string, double>& parameters);
    // One draw of the coefficient (1.0 without a distribution).
    double GetRandom() const;

    // Random type 1: a new draw for the particle; type 2: the value of the
    // grid cell that holds it (unchanged outside the grid).
    void SetRandomCoefficient(CParticle* particle, CGrid* grid) const;
    // Gives the grid a new array of one draw per cell, in cell order, and
    // frees the array it replaces.
    void SetCellRandomCoefficient(CGrid* grid) const;
    // Random type 2 first draws new cell values; then every particle of the
    // body in order.
    void SetParticleRandomCoefficient(CGrid* grid, CBody* body) const;

    bool Serialize(CDatabaseFile& f);
    bool Unserialize(CDatabaseFile& f);

    void SetConsole(std::ostream& os) { Console = &os; }

    std::vector<MPM::ExtraParticleProperty> ParticleProperties;
    std::map<std::string, double*> ParameterMap;
    double GaussMean = 1.0;
    double GaussStd = 0.2;
    double WeibMed = 1.2549;
    double WeibMod = 20.27;
    double WeibRefVol = 1.0;
    double WeibPartVol = 1000.0;
    double FailDistribution = 0;
    double enable = 0;
    double RandomType = 1.0;
    double DamageRandom = 0;
    std::ostream* Console = &Tolva::ConsoleStream();
};
