#pragma once
// Small vector, 3x3 matrix and random-number helpers on raw arrays of doubles.
// A 3x3 matrix is nine doubles by rows; a 3-vector is three doubles.

namespace SCIRun {
struct Vector
{
    double x = 0.0, y = 0.0, z = 0.0;
};
} // namespace SCIRun

namespace Tamrel {
class Matrix3
{
public:
    Matrix3() = default;
    Matrix3(const Matrix3&) = default;
    Matrix3& operator=(const Matrix3& other) = default;

    Matrix3 operator*(const Matrix3& s) const;
    Matrix3 operator-(const Matrix3& s) const;
    // Sets this to the dyadic product: element (i, j) = a[i] b[j].
    void Dyadic(const double a[3], const double b[3]);
    // out = M v.
    static void Multiply(double out[3], const double v[3], const Matrix3& m);

    double& operator()(int i, int j) { return mat[3 * i + j]; }
    double operator()(int i, int j) const { return mat[3 * i + j]; }

    double mat[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};
} // namespace Tamrel

void CrossProduct(const double a[3], const double b[3], double out[3]);
void MatrixTimesVector3(const double m[9], const double v[3], double out[3]);
// With transpose set: out = M^T v; otherwise out = M v.
void MatrixTimesVector3T(const double m[9], const double v[3], double out[3], bool transpose);
void TransposeMatrix3(const double m[9], double out[9]);
// out = A B; out must not alias A or B.
void MatrixTimesMatrix3(const double a[9], const double b[9], double out[9]);
// Writes the cofactor matrix over the determinant, i.e. the TRANSPOSE of the
// inverse of M, and the determinant into det.
void InverseMatrix3(const double m[9], double out[9], double& det);
double VectorNorm(const double* v, int n);
double DotProduct(const double* a, const double* b, int n);
double DotProduct3(const double a[3], const double b[3]);
// Scales v to unit length and returns its former length.
double NormalizeVector3(double v[3]);
// Rounds halves away from zero.
int RoundToInt(const double* x);
// Normally distributed draw (Box-Muller) on the solver's 15-bit generator.
double GaussRandom(double mean, double deviation);
// Weibull-distributed draw; with v == vr the median of the draws is a.
double WeibullRandom(double a, double m, double vr, double v);
