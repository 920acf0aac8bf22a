/*
 * Row-major 3x3 matrix and 3-vector arithmetic, with rounding and two random draws built on
 * Tolva::Rand15. Element (i, j) sits at index 3 * i + j throughout, so (1, 2) is index 5. Whether
 * an output may overlap an input differs by function: those that finish in temporaries allow it,
 * those that write as they read do not.
 */
#include "MathHelpers.h"

#include "Random.h"

#include <cmath>

namespace Tamrel {

Matrix3 Matrix3::operator*(const Matrix3& s) const
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += mat[3 * i + k] * s.mat[3 * k + j];
            r.mat[3 * i + j] = sum;
        }
    return r;
}

Matrix3 Matrix3::operator-(const Matrix3& s) const
{
    Matrix3 r;
    for (int i = 0; i < 9; ++i)
        r.mat[i] = mat[i] - s.mat[i];
    return r;
}

void Matrix3::Dyadic(const double a[3], const double b[3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            mat[3 * i + j] = a[i] * b[j];
}

// The output comes first here, while MatrixTimesVector3 takes it last; out must not overlap v.
void Matrix3::Multiply(double out[3], const double v[3], const Matrix3& m)
{
    MatrixTimesVector3(m.mat, v, out);
}

} // namespace Tamrel

void CrossProduct(const double a[3], const double b[3], double out[3])
{
    // All three components are computed before the first write, so out may be a or b.
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void MatrixTimesVector3(const double m[9], const double v[3], double out[3])
{
    for (int i = 0; i < 3; ++i) {
        // Row i is accumulated directly in out while v is still being read for later rows, so out
        // must not overlap v.
        out[i] = 0.0;
        for (int j = 0; j < 3; ++j)
            out[i] += m[3 * i + j] * v[j];
    }
}

void MatrixTimesVector3T(const double m[9], const double v[3], double out[3], bool transpose)
{
    if (!transpose) {
        MatrixTimesVector3(m, v, out);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        out[i] = 0.0;
        for (int j = 0; j < 3; ++j)
            out[i] += m[3 * j + i] * v[j];
    }
}

void TransposeMatrix3(const double m[9], double out[9])
{
    // The temporary lets out be m itself for a transpose in place.
    double t[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[3 * i + j] = m[3 * j + i];
    for (int i = 0; i < 9; ++i)
        out[i] = t[i];
}

void MatrixTimesMatrix3(const double a[9], const double b[9], double out[9])
{
    for (int i = 0; i < 9; ++i)
        out[i] = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                out[3 * i + j] += a[3 * i + k] * b[3 * k + j];
}

// The cofactors go to out in the order of m, untransposed: out[1] comes from the minor without row
// 0 and column 1. The determinant must be nonzero, and out must not overlap m, which is read until
// the last line.
void InverseMatrix3(const double m[9], double out[9], double& det)
{
    det = m[0] * m[4] * m[8] + m[1] * m[5] * m[6] + m[2] * m[3] * m[7]
        - m[2] * m[4] * m[6] - m[0] * m[5] * m[7] - m[1] * m[3] * m[8];
    const double s = 1.0 / det;
    out[0] = (m[4] * m[8] - m[5] * m[7]) * s;
    out[1] = -(m[3] * m[8] - m[5] * m[6]) * s;
    out[2] = (m[3] * m[7] - m[4] * m[6]) * s;
    out[3] = -(m[1] * m[8] - m[2] * m[7]) * s;
    out[4] = (m[0] * m[8] - m[2] * m[6]) * s;
    out[5] = -(m[0] * m[7] - m[1] * m[6]) * s;
    out[6] = (m[1] * m[5] - m[2] * m[4]) * s;
    out[7] = -(m[0] * m[5] - m[2] * m[3]) * s;
    out[8] = (m[0] * m[4] - m[1] * m[3]) * s;
}

double DotProduct(const double* a, const double* b, int n)
{
    double sum = 0.0;
    int i = 0;
    // Four products are summed before they join the total, so regrouping can change the last bits.
    // With n = 6 one group is taken here and the loop below adds elements 4 and 5.
    for (; i + 4 <= n; i += 4)
        sum += a[i] * b[i] + a[i + 1] * b[i + 1] + a[i + 2] * b[i + 2] + a[i + 3] * b[i + 3];
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

double VectorNorm(const double* v, int n)
{
    return std::sqrt(DotProduct(v, v, n));
}

double DotProduct3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double NormalizeVector3(double v[3])
{
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The length must be nonzero, or the scaling yields no unit vector.
    const double s = 1.0 / len;
    v[0] *= s;
    v[1] *= s;
    v[2] *= s;
    return len;
}

int RoundToInt(const double* x)
{
    // The cast truncates toward zero, so the half is added with the sign of the value: -2.5
    // becomes -3.0, then -3. The result must fit an int.
    return *x >= 0.0 ? static_cast<int>(*x + 0.5) : static_cast<int>(*x - 0.5);
}

double GaussRandom(double mean, double deviation)
{
    // A 15-bit draw over 32768 lies in [0, 1), so 1.0 - u1 below stays above zero and its
    // logarithm is finite.
    const double u1 = Tolva::Rand15() / 32768.0;
    const double u2 = Tolva::Rand15() / 32768.0;
    const double pi = 3.14159265358979323846;
    return mean + deviation * std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(2.0 * pi * u2);
}

double WeibullRandom(double a, double m, double vr, double v)
{
    const double u = Tolva::Rand15() / 32768.0;
    // Inverts the distribution function. Both logarithms are negative or zero, so their ratio is
    // not negative for positive v / vr; u = 0.5 with v == vr makes it 1 and returns a.
    return a * std::pow(std::log(1.0 - u) / (std::log(0.5) * v / vr), 1.0 / m);
}
