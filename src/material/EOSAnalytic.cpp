/*
 * Computes pressure and sound speed of material points from closed-form equations of state. Each
 * UpdatePressure returns the mean stress, which is minus the pressure; sound speeds that need the
 * pressure read it back as -point->MeanStress. Where energy enters, the pressure is solved
 * together with the energy it changes. A negative squared sound speed marks the point failed and
 * yields 0. Members such as Mu, PH or TermA are scratch values of the last point computed, so the
 * sound speeds work out what they need anew. A record is the base part followed by the model's own
 * group, and is read back in that order.
 */
#include "material/EOSAnalytic.h"

#include "material/RecordIO.h"

#include <cmath>

namespace {

// Reference volume of a point: its mass over the reference density.
inline double ReferenceVolume(const CGaussPoint* point, double rho0, double rho)
{
    // Volume must be the current one that belongs to rho: a point of volume 2 at rho = 1.5 rho0
    // has the reference volume 3.
    return point->Volume * rho / rho0;
}

// A point whose squared sound speed is negative fails and the run goes on;
// the line keeps its error wording.
const char* const NegativeRoot = " *** ERROR *** square root of negative number ";

} // namespace

// ---------------------------------------------------------------- Gruneisen

CEOSGruneisen::CEOSGruneisen()
{
    ModelName = "Mie-Gruneisen EOS";
    // The map ties each input name to the address of a member, so a value stored through it lands
    // in the model itself. The flag simplified is a double to fit the same map.
    ParameterMap["S1"] = &S1;
    ParameterMap["gamma0"] = &gamma0;
    ParameterMap["simplified"] = &simplified;
}

// Works out what depends only on c1 and S1, so both must be set before the call. These constants
// are not in the record, hence the second call from Unserialize.
void CEOSGruneisen::DeriveConstants()
{
    S1m1 = S1 - 1.0;
    // At this compression the term 1 - (S1 - 1) mu has fallen to one half. With S1 = 1.5 the limit
    // is mu = 1, the pressure there 8 c1 and the slope 28 c1.
    MuLimit = 0.5 / S1m1;
    c1S1p1 = c1 * (S1 + 1.0);
    // Coefficients of the full curve's Taylor series about mu = 0, cut after the cubic term; S1 =
    // 1.5 gives 2 and 1.75.
    SimpleB = 2.0 * S1 - 1.0;
    SimpleC = S1m1 * (3.0 * S1 - 1.0);
    const double m = 1.0 - S1m1 * MuLimit;
    Shape = m;
    Shape2 = m * m;
    PressureAtLimit = MuLimit * (1.0 + MuLimit) / (m * m) * c1;
    // The curve's derivative with respect to mu at the limit, so that the straight line used
    // beyond it joins without a kink.
    SlopeAtLimit = (c1 + MuLimit * c1S1p1) / (m * m * m);
}

bool CEOSGruneisen::Initialize(const std::map<std::string, double>& parameters, double density)
{
    // C0 and S1 go into the constants below, so the base class has to take in the parameters
    // first.
    if (!CEOSGeneric::Initialize(parameters, density))
        return false;
    // The bulk modulus at the reference density: density 1000 and C0 = 1500 give 2.25e9.
    c1 = density * C0 * C0;
    DeriveConstants();
    return true;
}

// Pressure on the curve at compression mu; the caller handles mu <= 0 itself. The full form grows
// without bound as 1 - (S1 - 1) mu nears 0, so past MuLimit its tangent takes over and the point
// is marked failed. The simplified cubic has no such pole and is used without a limit.
double CEOSGruneisen::HugoniotPressure(double mu, CGaussPoint* point)
{
    if (simplified != 0.0)
        return c1 * (mu + SimpleB * mu * mu + SimpleC * mu * mu * mu);
    if (mu > MuLimit) {
        point->Failed = true;
        return (mu - MuLimit) * SlopeAtLimit + PressureAtLimit;
    }
    const double m = 1.0 - S1m1 * mu;
    Shape = m;
    Shape2 = m * m;
    return c1 * mu * (1.0 + mu) / Shape2;
}

double CEOSGruneisen::UpdatePressure(double rho0, double rho, CGaussPoint* point, double halfDV,
                                     double energy)
{
    // Gamma times rho stays constant, equal to gamma0 times rho0.
    Gamma = rho0 * gamma0 / rho;
    const double mu = rho / rho0 - 1.0;
    Mu = mu;
    // In expansion the pressure is linear in mu and the energy plays no part, so the result can be
    // returned before the reference volume is needed.
    if (mu <= 0.0) {
        PH = c1 * mu;
        return -PH;
    }
    PH = HugoniotPressure(mu, point);
    const double V0 = ReferenceVolume(point, rho0, rho);
    // The pressure is p = P + gamma0 E / V0 with E = energy - p halfDV; solving for p gives the
    // divisor. For gamma0 = 2 and rho = 1.25 rho0, Gamma is 1.6, mu 0.25 and the factor on PH 0.8.
    return -((1.0 - 0.5 * Gamma * mu) * PH + gamma0 * energy / V0) / (1.0 + gamma0 * halfDV / V0);
}

double CEOSGruneisen::SoundSpeed(double rho0, double rho, double G, double, CGaussPoint* point)
{
    // UpdatePressure has already failed a point beyond MuLimit, so the full curve below is
    // evaluated without testing the limit again. This relies on UpdatePressure having run for the
    // point at the same density.
    if (point->Failed)
        return 0.0;
    Gamma = rho0 * gamma0 / rho;
    const double mu = rho / rho0 - 1.0;
    Mu = mu;
    if (mu <= 0.0) {
        PH = mu * c1;
        DPH = c1;
        // At rest and in tension the bulk part is C0's; the shear term is
        // the compressed branch's, which tends to this as mu falls to 0.
        // Without it a Johnson-Cook steel at rest steps 28 % longer than
        // when first compressed, and a strike in the first step gains.
        return std::sqrt(C0 * C0 + 4.0 * G / (3.0 * rho));
    }
    if (simplified == 0.0) {
        const double m = 1.0 - S1m1 * mu;
        Shape = m;
        Shape2 = m * m;
        PH = c1 * mu * (1.0 + mu) / Shape2;
        DPH = (c1 + mu * c1S1p1) / (Shape2 * m);
    } else {
        PH = c1 * (mu + SimpleB * mu * mu + SimpleC * mu * mu * mu);
        DPH = c1 * (1.0 + 2.0 * SimpleB * mu + 3.0 * SimpleC * mu * mu);
    }
    // Derivative of (1 - Gamma mu / 2) PH with respect to mu, Gamma held fixed, divided by rho0.
    const double hug = ((1.0 - 0.5 * Gamma * mu) * DPH - 0.5 * Gamma * PH) / rho0;
    const double ratio = rho0 / rho;
    // The last term is the energy's share: under compression without heat flow E / V0 grows by p
    // (rho0 / rho)^2 per unit of mu, and gamma0 turns that into pressure.
    const double csq = hug + 4.0 * G / (3.0 * rho) + ratio * ratio * (-point->MeanStress) * gamma0 / rho0;
    if (csq >= 0.0)
        return std::sqrt(csq);
    // Set before the warning test, because the early return there must leave the point failed even
    // when nothing is printed.
    point->Failed = true;
    if (!Warnings.First(" *** ERROR *** square root of negative number in SoundSpeed() of Gruneisen EOS: the point fails"))
        return 0.0;
    std::ostream& os = Out();
    os << NegativeRoot << "\n";
    os << " in SoundSpeed() of Gruneisen EOS" << "\n";
    os << "csq = " << csq << "\n";
    os << "(DpH*(1-0.5*gamma*mu) - 0.5*pH*gamma)/rho0= " << hug << "\n";
    os << "V = " << ratio << " 1-0.5*gamma*mu = " << (1.0 - 0.5 * Gamma * mu) << "\n";
    os << " pH = " << PH << " DpH =" << DPH << "mu = " << mu << "\n";
    point->Failed = true;
    return 0.0;
}

void CEOSGruneisen::InitialPressure(CGaussPoint* point, double density, const double g[3],
                                    const double x[3])
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += (PressureReferencePoint[i] - x[i]) * density * g[i];
    point->MeanStress = -sum;
}

void CEOSGruneisen::WriteOwnGroup(CDatabaseFile& f)
{
    MatRecord::WriteDoubles(f, {{"S1", &S1}, {"gamma0", &gamma0}});
    MatRecord::WriteBool(f, "simplified", simplified != 0.0);
    // c1 goes into the record because Unserialize has no density to form it from.
    MatRecord::WriteDouble(f, "c1", c1);
    MatRecord::WriteEnd(f);
}

bool CEOSGruneisen::ReadOwnGroup(CDatabaseFile& f)
{
    // The callback matches by name, and its false reports a name that this group does not know.
    return MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        if (name == "S1")
            MatRecord::ReadDouble(f, type, S1);
        else if (name == "gamma0")
            MatRecord::ReadDouble(f, type, gamma0);
        else if (name == "simplified")
            MatRecord::ReadBoolAsDouble(f, type, simplified);
        else if (name == "c1")
            MatRecord::ReadDouble(f, type, c1);
        else
            return false;
        return true;
    });
}

bool CEOSGruneisen::Serialize(CDatabaseFile& f)
{
    SerializeBase(f);
    WriteOwnGroup(f);
    return !f.WriteFailed();
}

bool CEOSGruneisen::Unserialize(CDatabaseFile& f)
{
    if (!CEOSGeneric::Unserialize(f) || !ReadOwnGroup(f))
        return false;
    DeriveConstants();
    return true;
}

void CEOSGruneisen::WriteReport(std::ostream& os, const char* title)
{
    os << "EOS Type: " << title << "\n";
    if (simplified != 0.0)
        os << "Simplified version" << "\n";
    os << "c0          S1          Gamma0" << "\n";
    os << C0 << " " << S1 << " " << gamma0 << "\n\n";
}

void CEOSGruneisen::Write(std::ostream& os) { WriteReport(os, ModelName.c_str()); }

// --------------------------------------------------------------- Polynomial

CEOSPolynomial::CEOSPolynomial()
{
    ModelName = "Polynomial of LS-Dyna";
    static const char* const names[7] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6"};
    // The digit in the name is the index in the array, a link that Serialize and Unserialize
    // depend on as well.
    for (int i = 0; i < 7; ++i)
        ParameterMap[names[i]] = &c[i];
}

bool CEOSPolynomial::Initialize(const std::map<std::string, double>& parameters, double density)
{
    if (!CEOSGeneric::Initialize(parameters, density))
        return false;
    // Sets C0 from the slope of the pressure at mu = 0 with the energy E0 per unit reference
    // volume. For c1 = 2.25e9, c5 = 0 and density 1000 it is 1500. A negative sum under the root
    // would make C0 NaN.
    C0 = std::sqrt((c[1] + c[5] * E0) / density);
    return true;
}

double CEOSPolynomial::UpdatePressure(double rho0, double rho, CGaussPoint* point, double halfDV,
                                      double energy)
{
    const double mu = rho / rho0 - 1.0;
    Mu = mu;
    // B is the factor on E / V0 and returns in the divisor, because the energy depends on the
    // pressure being sought. With a polynomial part of 1e5, B = 0.4, energy / V0 = 5e4 and halfDV
    // / V0 = -0.05, the result is -1.2e5 / 0.98 = -1.224e5.
    const double B = c[4] + c[5] * mu + c[6] * mu * mu;
    const double V0 = ReferenceVolume(point, rho0, rho);
    return -(c[0] + c[1] * mu + c[2] * mu * mu + c[3] * mu * mu * mu + B * energy / V0) /
           (1.0 + B * halfDV / V0);
}

double CEOSPolynomial::SoundSpeed(double rho0, double rho, double G, double, CGaussPoint* point)
{
    if (point->Failed)
        return 0.0;
    const double mu = rho / rho0 - 1.0;
    Mu = mu;
    // Energy per unit reference volume of the point itself.
    const double Ev = point->InternalEnergy * rho0 / (rho * point->Volume);
    // Its square times the pressure is the growth of E / V0 per unit of mu from compression work,
    // which the last term below multiplies by the energy factor.
    const double ratio = rho0 / rho;
    // Derivative of p = c0 + c1 mu + c2 mu^2 + c3 mu^3 + (c4 + c5 mu + c6 mu^2) E / V0.
    const double csq = (c[1] + mu * (2.0 * c[2] + 3.0 * c[3] * mu) + Ev * (c[5] + 2.0 * c[6] * mu)) / rho0 +
                       4.0 * G / (3.0 * rho) +
                       ratio * ratio * (c[4] + c[5] * mu + c[6] * mu * mu) * (-point->MeanStress) / rho0;
    if (csq >= 0.0)
        return std::sqrt(csq);
    // Only the message depends on Warnings.First; the point fails whether or not it is printed.
    if (Warnings.First(" *** ERROR *** square root of negative number in Polynomial EOS: the point fails"))
        Out() << NegativeRoot << "\n" << " in Polynomial EOS" << "\n";
    point->Failed = true;
    return 0.0;
}

void CEOSPolynomial::InitialPressure(CGaussPoint* point, double density, const double g[3],
                                     const double x[3])
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += (PressureReferencePoint[i] - x[i]) * density * g[i];
    point->MeanStress = -sum;
}

bool CEOSPolynomial::Serialize(CDatabaseFile& f)
{
    SerializeBase(f);
    static const char* const names[7] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6"};
    for (int i = 0; i < 7; ++i)
        MatRecord::WriteDouble(f, names[i], c[i]);
    return MatRecord::EndGroup(f, true);
}

bool CEOSPolynomial::Unserialize(CDatabaseFile& f)
{
    if (!CEOSGeneric::Unserialize(f))
        return false;
    return MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        // Takes exactly c0 to c6 and uses the digit as index, so c4 goes into c[4]. A capital C0
        // does not match.
        if (name.size() == 2 && name[0] == 'c' && name[1] >= '0' && name[1] <= '6') {
            MatRecord::ReadDouble(f, type, c[name[1] - '0']);
            return true;
        }
        return false;
    });
}

void CEOSPolynomial::Write(std::ostream& os)
{
    os << "EOS Type: " << ModelName << "\n";
    os << "c0          c1          c2          c3          c4          c5          c6          E0" << "\n";
    os << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4] << " " << c[5] << " " << c[6]
       << " " << E0 << "\n";
    os << "sound speed: " << C0 << "\n\n";
}

// -------------------------------------------------------------- Polynomial2

CEOSPolynomial2::CEOSPolynomial2()
{
    ModelName = "Polynomial of Autodyn";
    ParameterMap["A1"] = &A1;
    ParameterMap["A2"] = &A2;
    ParameterMap["A3"] = &A3;
    ParameterMap["B0"] = &B0;
    ParameterMap["B1"] = &B1;
    ParameterMap["T1"] = &T1;
    ParameterMap["T2"] = &T2;
}

bool CEOSPolynomial2::Initialize(const std::map<std::string, double>& parameters, double density)
{
    if (!CEOSGeneric::Initialize(parameters, density))
        return false;
    // T1 is the slope of the expansion branch at mu = 0. The compressed branch starts with A1, so
    // C0 fits both sides only when A1 equals T1.
    C0 = std::sqrt(T1 / density);
    return true;
}

double CEOSPolynomial2::UpdatePressure(double rho0, double rho, CGaussPoint* point, double halfDV,
                                       double energy)
{
    const double mu = rho / rho0 - 1.0;
    Mu = mu;
    double B, P;
    // Both branches give P = 0 and B = B0 at mu = 0, so the pressure has no jump there. In
    // compression, mu = 0.1 with A1 = 100, A2 = 50 and A3 = 10 gives 0.1 (100 + 0.1 * 51) = 10.51.
    if (mu > 0.0) {
        B = B0 + B1 * mu;
        P = mu * (A1 + mu * (A2 + mu * A3));
    } else {
        B = B0;
        P = mu * (T1 + mu * T2);
    }
    const double V0 = ReferenceVolume(point, rho0, rho);
    return -(P + B * energy / V0) / (1.0 + B * halfDV / V0);
}

// The argument e enters as energy per unit reference volume, the quantity that B multiplies in
// UpdatePressure. Polynomial forms it from the point instead.
double CEOSPolynomial2::SoundSpeed(double rho0, double rho, double G, double e, CGaussPoint* point)
{
    const double mu = rho / rho0 - 1.0;
    Mu = mu;
    const double ratio = rho0 / rho;
    // Growth of E / V0 per unit of mu from compression work; the energy factor of the branch turns
    // it into pressure.
    const double l = ratio * ratio * (-point->MeanStress);
    double csq;
    if (mu > 0.0)
        csq = (A1 + mu * (2.0 * A2 + 3.0 * A3 * mu) + B1 * e) / rho0 + (B0 + B1 * mu) * l / rho0 +
              4.0 * G / (3.0 * rho);
    else
        csq = (T1 + 2.0 * T2 * mu) / rho0 + B0 * l / rho0 + 4.0 * G / (3.0 * rho);
    if (csq >= 0.0)
        return std::sqrt(csq);
    if (Warnings.First(" *** ERROR *** square root of negative number in Polynomial2 EOS: the point fails"))
        Out() << NegativeRoot << "\n" << " in Polynomial2 EOS" << "\n";
    point->Failed = true;
    return 0.0;
}

bool CEOSPolynomial2::Serialize(CDatabaseFile& f)
{
    SerializeBase(f);
    MatRecord::WriteDoubles(
        f, {{"A1", &A1}, {"A2", &A2}, {"A3", &A3}, {"B0", &B0}, {"B1", &B1}, {"T1", &T1}, {"T2", &T2}});
    return MatRecord::EndGroup(f, true);
}

bool CEOSPolynomial2::Unserialize(CDatabaseFile& f)
{
    if (!CEOSGeneric::Unserialize(f))
        return false;
    return MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        auto it = ParameterMap.find(name);
        // C0 and E0 are not in the group that Serialize writes, so they are refused even if the
        // map holds them. Other names are stored through the map's pointer.
        if (it == ParameterMap.end() || name == "C0" || name == "E0")
            return false;
        MatRecord::ReadDouble(f, type, *it->second);
        return true;
    });
}

void CEOSPolynomial2::Write(std::ostream& os)
{
    os << "EOS Type: " << ModelName << "\n";
    os << "A1          A2          A3          B0          B1          T1          T2          E0" << "\n";
    os << A1 << " " << A2 << " " << A3 << " " << B0 << " " << B1 << " " << T1 << " " << T2 << " " << E0
       << "\n";
    os << "sound speed: " << C0 << "\n\n";
}

// ---------------------------------------------------------------------- JWL

CEOSJWL::CEOSJWL()
{
    ModelName = "JWL";
    ParameterMap["A"] = &A;
    ParameterMap["B"] = &B;
    ParameterMap["R1"] = &R1;
    ParameterMap["R2"] = &R2;
    ParameterMap["w"] = &w;
}

double CEOSJWL::UpdatePressure(double rho0, double rho, CGaussPoint* point, double halfDV, double energy)
{
    // The relative volume is 1 at the reference density and above 1 in expansion.
    const double V = rho0 / rho;
    RelativeVolume = V;
    R1V = R1 * V;
    R2V = R2 * V;
    // Each exponential carries the factor 1 - w / (R V), so R1 and R2 must not be 0. With A = 600,
    // w = 0.3, R1 = 4 and V = 1.5, R1V is 6, TermA 30 and the coefficient A - TermA 570.
    TermA = A * w / R1V;
    TermB = w * B / R2V;
    const double f = w / V;
    const double V0 = ReferenceVolume(point, rho0, rho);
    return -((B - TermB) * std::exp(-R2V) + (A - TermA) * std::exp(-R1V) + f * energy / V0) /
           (1.0 + f * halfDV / V0);
}

// The shear modulus is ignored: this model's speed has no shear term.
double CEOSJWL::SoundSpeed(double rho0, double rho, double, double e, CGaussPoint* point)
{
    const double V = rho0 / rho;
    RelativeVolume = V;
    R1V = R1 * V;
    R2V = R2 * V;
    TermA = A * w / R1V;
    TermB = w * B / R2V;
    const double p = -point->MeanStress;
    // The bracket is -dp/dV at constant energy, with e per unit reference volume, and V^2 / rho0
    // turns it into a derivative by density. The term w p / rho adds the effect of the compression
    // work on the energy.
    const double csq = ((R1 * (A - TermA) - TermA / V) * std::exp(-R1V) +
                        (R2 * (B - TermB) - TermB / V) * std::exp(-R2V) + (w / V) * e / V) *
                           V * V / rho0 +
                       w * p / rho;
    if (csq >= 0.0)
        return std::sqrt(csq);
    if (Warnings.First(" *** ERROR *** square root of negative number in JWL EOS: the point fails"))
        Out() << NegativeRoot << "\n" << " in JWL EOS" << "\n";
    point->Failed = true;
    return 0.0;
}

bool CEOSJWL::Serialize(CDatabaseFile& f)
{
    SerializeBase(f);
    // The record names A and B as JA and JB, unlike the input names in ParameterMap; Unserialize
    // looks for these two.
    MatRecord::WriteDoubles(f, {{"JA", &A}, {"JB", &B}, {"R1", &R1}, {"R2", &R2}, {"w", &w}});
    return MatRecord::EndGroup(f, true);
}

bool CEOSJWL::Unserialize(CDatabaseFile& f)
{
    if (!CEOSGeneric::Unserialize(f))
        return false;
    return MatRecord::ReadGroup(f, [&](const std::string& name, CDatabaseFile::DataType type) {
        double* target = nullptr;
        if (name == "JA")
            target = &A;
        else if (name == "JB")
            target = &B;
        else if (name == "R1")
            target = &R1;
        else if (name == "R2")
            target = &R2;
        else if (name == "w")
            target = &w;
        if (!target)
            return false;
        MatRecord::ReadDouble(f, type, *target);
        return true;
    });
}

void CEOSJWL::Write(std::ostream& os)
{
    os << "EOS Type: " << ModelName << "\n";
    os << "A           B           R1          R2          w" << "\n";
    os << A << " " << B << " " << R1 << " " << R2 << " " << w << "\n\n";
}

// ---------------------------------------------------------------- Ideal gas

CEOSIdealGas::CEOSIdealGas()
{
    ModelName = "Ideal Gas";
    ParameterMap["gamma0"] = &gamma0;
    ParameterMap["p0"] = &p0;
}

bool CEOSIdealGas::Initialize(const std::map<std::string, double>& parameters, double density)
{
    if (!CEOSGeneric::Initialize(parameters, density))
        return false;
    C0 = std::sqrt((gamma0 - 1.0) * E0 / density);
    return true;
}

double CEOSIdealGas::UpdatePressure(double rho0, double rho, CGaussPoint* point, double halfDV,
                                    double energy)
{
    const double V0 = ReferenceVolume(point, rho0, rho);
    // The constant p0 is divided too, since the whole pressure does work on the point. With gamma0
    // = 1.4, energy / V0 = 2.5e5, p0 = 0 and halfDV / V0 = -0.01 the result is -1e5 / 0.996 =
    // -1.004e5.
    return -((gamma0 - 1.0) * energy / V0 + p0) / (1.0 + (gamma0 - 1.0) * halfDV / V0);
}

double CEOSIdealGas::SoundSpeed(double rho0, double rho, double, double, CGaussPoint* point)
{
    const double V0 = ReferenceVolume(point, rho0, rho);
    const double csq = (gamma0 - 1.0) * (point->InternalEnergy / V0) / rho;
    if (csq >= 0.0)
        return std::sqrt(csq);
    if (Warnings.First(" *** ERROR *** square root of negative number in Ideal Gas EOS: the point fails"))
        Out() << NegativeRoot << "\n" << " in Ideal Gas EOS" << "\n";
    point->Failed = true;
    return 0.0;
}

bool CEOSIdealGas::Serialize(CDatabaseFile& f)
{
    SerializeBase(f);
    // E0 belongs to this model's own group, which is read after the base part, so the value stored
    // here is the one that stays.
    MatRecord::WriteDoubles(f, {{"gamma0", &gamma0}, {"p0", &p0}, {"E0", &E0}});
    return MatRecord::EndGroup(f, true);
}

bool CEOSIdealGas::Unserialize(CDatabaseFile& f)
{
    return CEOSGeneric::Unserialize(f) && MatRecord::ReadDoubles(f, {{"gamma0", &gamma0}, {"p0", &p0}, {"E0", &E0}});
}

void CEOSIdealGas::Write(std::ostream& os)
{
    os << "EOS Type: " << ModelName << "\n";
    os << "gamma0      p0          E0" << "\n";
    os << gamma0 << " " << p0 << " " << E0 << "\n";
    os << "sound speed: " << C0 << "\n\n";
}

// ------------------------------------------------------- Incompressible flow

CEOSIncompressibleFlow::CEOSIncompressibleFlow()
{
    ModelName = "Incompressible Flow";
    ParameterMap["p0"] = &p0;
}

double CEOSIncompressibleFlow::UpdatePressure(double rho0, double rho, CGaussPoint*, double, double)
{
    // Linear in density and independent of energy, so no divisor is needed. With C0 = 50 a density
    // 1 above rho0 adds 2500 to p0; below rho0 the pressure falls under p0.
    return -((rho - rho0) * C0 * C0 + p0);
}

bool CEOSIncompressibleFlow::Serialize(CDatabaseFile& f)
{
    SerializeBase(f);
    // The key is a lower-case c0 although the member is C0; Unserialize must use the same
    // spelling.
    MatRecord::WriteDoubles(f, {{"c0", &C0}, {"p0", &p0}, {"E0", &E0}});
    return MatRecord::EndGroup(f, true);
}

bool CEOSIncompressibleFlow::Unserialize(CDatabaseFile& f)
{
    return CEOSGeneric::Unserialize(f) && MatRecord::ReadDoubles(f, {{"c0", &C0}, {"p0", &p0}, {"E0", &E0}});
}

void CEOSIncompressibleFlow::Write(std::ostream& os)
{
    os << "EOS Type: " << ModelName << "\n";
    os << "c0      p0          E0" << "\n";
    os << C0 << " " << p0 << " " << E0 << "\n";
}

// ---------------------------------------------------------------- Murnaghan

CEOSMurnaghan::CEOSMurnaghan()
{
    ModelName = "Murnaghan from Pam-Crash";
    ParameterMap["B"] = &B;
    ParameterMap["Gamma"] = &Gamma;
    ParameterMap["p0"] = &p0;
    ParameterMap["pcutoff"] = &pcutoff;
}

// Has to run again after a change of B, Gamma or p0, because pressure and sound speed use these
// stored combinations.
void CEOSMurnaghan::Derive()
{
    p0MinusB = p0 - B;
    BGamma = B * Gamma;
    GammaMinus1 = Gamma - 1.0;
}

bool CEOSMurnaghan::Initialize(const std::map<std::string, double>& parameters, double density)
{
    if (!CEOSGeneric::Initialize(parameters, density))
        return false;
    Derive();
    return true;
}

double CEOSMurnaghan::UpdatePressure(double rho0, double rho, CGaussPoint*, double, double)
{
    Mu = rho / rho0 - 1.0;
    // At rho = rho0 the power is 1 and the pressure is p0. With B = 3e8, Gamma = 7 and p0 = 0, a
    // density 1 % higher gives 1.01^7 = 1.0721 and a pressure of 2.16e7.
    return -(B * std::pow(rho / rho0, Gamma) + p0MinusB);
}

double CEOSMurnaghan::SoundSpeed(double rho0, double rho, double G, double, CGaussPoint* point)
{
    // Derivative of the pressure by density plus the shear part. With B = 3e8, Gamma = 7, rho0 =
    // 1000 and G = 0 the speed at rho0 is the root of 2.1e6, about 1449.
    const double csq = std::pow(rho / rho0, GammaMinus1) * BGamma / rho0 + 4.0 * G / (3.0 * rho);
    if (csq >= 0.0)
        return std::sqrt(csq);
    if (Warnings.First(" *** ERROR *** square root of negative number in Murnaghan EOS: the point fails"))
        Out() << NegativeRoot << "\n" << " in Murnaghan EOS" << "\n";
    point->Failed = true;
    return 0.0;
}

bool CEOSMurnaghan::Serialize(CDatabaseFile& f)
{
    SerializeBase(f);
    MatRecord::WriteDoubles(f, {{"B", &B}, {"Gamma", &Gamma}, {"p0", &p0}, {"pcutoff", &pcutoff}});
    return MatRecord::EndGroup(f, true);
}

bool CEOSMurnaghan::Unserialize(CDatabaseFile& f)
{
    if (!CEOSGeneric::Unserialize(f))
        return false;
    // The result is held back so that Derive runs before the return; the combinations it forms are
    // not in the record.
    const bool ok = MatRecord::ReadDoubles(f, {{"B", &B}, {"Gamma", &Gamma}, {"p0", &p0}, {"pcutoff", &pcutoff}});
    Derive();
    return ok;
}

void CEOSMurnaghan::Write(std::ostream& os)
{
    os << "EOS Type: " << ModelName << "\n";
    os << "B           Gamma       p0          pcutoff     E0" << "\n";
    os << B << " " << Gamma << " " << p0 << " " << pcutoff << " " << E0 << "\n";
}
