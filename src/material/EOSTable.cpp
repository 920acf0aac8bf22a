/*
 * Computes pressure by interpolating in a grid of specific energy and compression read from a text
 * file. Both Initialize and Unserialize end in LoadTable, so the table file must also be present
 * at a restart, and Out and InputFolder must be set before either call. LoadTable fixes the grid
 * limits, steps and reference pressure that each later UpdatePressure relies on.
 */
#include "material/EOSTable.h"

#include <cmath>
#include <fstream>

CEOSTable::CEOSTable() { ModelName = "Table"; }

bool CEOSTable::Initialize(const std::map<std::string, double>& parameters, double density)
{
    if (!CEOSGruneisen::Initialize(parameters, density))
        return false;
    return LoadTable();
}

bool CEOSTable::LoadTable()
{
    Rows.clear();
    nE = nV = 0;
    Emin = 1.0e99;
    Emax = -1.0e99;
    Vmin = 1.0e99;
    Vmax = -1.0e99;
    std::ostream& os = Out();

    std::ifstream in;
    // The folder and file name are joined as they are, so InputFolder must end in a path
    // separator.
    if (!InputFolder.empty() && InputFolder != "Null")
        in.open(InputFolder + "zbig.dat");
    if (!in.is_open())
        in.open("zbig.dat");
    if (!in.is_open()) {
        os << "   Error in read the zbig.dat  " << "\n";
        return false;
    }

    // Numbers in sequence, six to a row regardless of line breaks; reading
    // stops at the end of the file or at the first item that is no number.
    std::array<double, ncolume> row{};
    // An incomplete last row is dropped: 14 numbers give two rows and the last two are ignored.
    int k = 0;
    double value;
    while (in >> value) {
        row[k] = value;
        if (++k == ncolume) {
            Rows.push_back(row);
            row.fill(0.0);
            k = 0;
        }
    }

    for (const auto& r : Rows) {
        Emin = std::min(Emin, r[0]);
        Emax = std::max(Emax, r[0]);
        Vmin = std::min(Vmin, r[1]);
        Vmax = std::max(Vmax, r[1]);
    }
    // Every energy occurs once per compression, so counting the rows at Emin gives nV, and
    // counting those at Vmin gives nE. The exact comparison works because both limits were copied
    // from the rows.
    for (const auto& r : Rows) {
        if (r[0] == Emin)
            ++nV;
        if (r[1] == Vmin)
            ++nE;
    }
    if (nE < 2 || nV < 2) {
        os << " Only a line of data not a table " << "\n";
        return false;
    }
    if (static_cast<long long>(nE) * nV != static_cast<long long>(Rows.size())) {
        os << "   zbig.dat is not a complete table  " << "\n";
        return false;
    }
    dE = (Emax - Emin) / (nE - 1);
    dV = (Vmax - Vmin) / (nV - 1);

    os << "Check table and the basic information:   " << "\n";
    os << "nEnV  " << nE << "   " << nV << "     dedv   " << dE << "   " << dV << "\n";
    os << "eE   " << Emin << "   " << Emax << "     vV   " << Vmin << "   " << Vmax << "\n";

    // Pressure at zero energy and zero compression, which UpdatePressure subtracts so that this
    // state has no stress.
    double X;
    PreTemFromTable(0.0, 0.0, Pref, Tref, X);
    return true;
}

int CEOSTable::PreTemFromTable(double e, double v, double& P, double& T, double& X)
{
    if (Rows.empty() || nE < 2 || nV < 2) {
        P = T = X = 0.0;
        return 0;
    }
    // Fractional grid positions; b counts down from Vmax. The lookup thus expects evenly spaced
    // rows with energy rising fastest and compression falling from block to block.
    double a = (e - Emin) / dE;
    double b = (Vmax - v) / dV;
    if (a < 0.0) {
        if (Warnings.First("   *** Energy lower than boundary low "))
            Out() << "   *** Energy lower than boundary low " << "\n";
        a = 0.0;
    } else if (a >= nE - 1) {
        if (Warnings.First("   *** Energy higher than boundary hig "))
            Out() << "   *** Energy higher than boundary hig " << "\n";
        // Stays just below the last node so that the neighbour at i + 1 exists: with nE = 5, a
        // becomes 3.9999, i is 3 and the neighbour is 4.
        a = nE - 1.0001;
    } else if (!(a >= 0.0)) {
        a = 0.0; // not a number
    }
    if (b < 0.0) {
        if (Warnings.First("   *** Volume lower than boundary low "))
            Out() << "   *** Volume lower than boundary low " << "\n";
        b = 0.0;
    } else if (b >= nV - 1) {
        if (Warnings.First("   *** Volume higher than boundary hig "))
            Out() << "   *** Volume higher than boundary hig " << "\n";
        b = nV - 1.0001;
    } else if (!(b >= 0.0)) {
        b = 0.0;
    }
    const int i = static_cast<int>(a);
    const int j = static_cast<int>(b);
    const double u = a - i;
    const double t = b - j;
    // With nE = 5, a = 2.5 and b = 1.5, m is 2 + 1 * 5 = 7; rows 7, 8, 12 and 13 then weigh 0.25
    // each.
    const std::size_t m = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * nE;
    const auto& r00 = Rows[m];
    const auto& r10 = Rows[m + 1];
    const auto& r01 = Rows[m + nE];
    const auto& r11 = Rows[m + nE + 1];
    double out[3];
    for (int c = 2; c <= 4; ++c)
        out[c - 2] = (1 - t) * (1 - u) * r00[c] + u * (1 - t) * r10[c] + t * u * r11[c] + t * (1 - u) * r01[c];
    P = out[0];
    T = out[1];
    X = out[2];
    return 0;
}

double CEOSTable::UpdatePressure(double rho0, double rho, CGaussPoint* point, double halfDV, double energy)
{
    // For rho0 = 1000 and rho = 1250, Eta is 0.2 while mu below is 0.25; the table is entered with
    // Eta, not mu.
    Eta = 1.0 - rho0 / rho;
    const double mass = rho * point->Volume;
    double P1, P, T, X;
    PreTemFromTable(energy / mass, Eta, P1, T, X);
    // The first lookup only predicts P1. Its work over the volume change is taken off the energy
    // before the second lookup gives the final pressure.
    PreTemFromTable((energy - (P1 - Pref) * halfDV * 0.5) / mass, Eta, P, T, X);
    Gamma = rho0 * gamma0 / rho;
    const double mu = rho / rho0 - 1.0;
    Mu = mu;
    // At or below reference density the table result is discarded for a linear law: mu = -0.2
    // returns 0.2 * c1, positive because tension is positive.
    if (mu <= 0.0) {
        PH = c1 * mu;
        return -c1 * mu;
    }
    PH = HugoniotPressure(mu, point);
    return -(P - Pref);
}

bool CEOSTable::Serialize(CDatabaseFile& f) { return CEOSGruneisen::Serialize(f); }

bool CEOSTable::Unserialize(CDatabaseFile& f)
{
    if (!CEOSGruneisen::Unserialize(f))
        return false;
    return LoadTable();
}

void CEOSTable::Write(std::ostream& os) { WriteReport(os, "Table"); }
