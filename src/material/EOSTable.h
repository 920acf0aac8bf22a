#pragma once
// Tabulated equation of state: compressive pressure from the table
// "zbig.dat" (specific energy, compression, pressure, temperature, ...) with
// bilinear interpolation; tension, compression limit and sound speed as the
// Mie-Gruneisen model.

#include "material/EOSAnalytic.h"

#include <array>

class CEOSTable : public CEOSGruneisen
{
public:
    static constexpr int ncolume = 6;

    CEOSTable();

    bool Serialize(CDatabaseFile& f) override;
    bool Unserialize(CDatabaseFile& f) override;
    double UpdatePressure(double referenceDensity, double density, CGaussPoint* point, double halfDV,
                          double energy) override;
    void Write(std::ostream& os) override;
    bool Initialize(const std::map<std::string, double>& parameters, double density) override;

    // Interpolates pressure, temperature and the third quantity at specific
    // energy e and compression v; points outside are taken at the nearest edge.
    int PreTemFromTable(double e, double v, double& P, double& T, double& X);

    // Reads "zbig.dat" (from the input folder first, then the current
    // folder) and checks that it is a complete table. False after a message.
    bool LoadTable();

    int nE = 0;
    int nV = 0;
    double Emin = 1.0e99, Emax = -1.0e99, Vmin = 1.0e99, Vmax = -1.0e99;
    double dE = 0, dV = 0;
    double Eta = 0, Pref = 0, Tref = 0;
    std::vector<std::array<double, ncolume>> Rows;
};
