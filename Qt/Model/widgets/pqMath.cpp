/*
 * Works component by component into the caller's array; sum and scaling may run in place, since
 * out[i] reads index i alone.
 */
#include "pqMath.h"

void pqMath::PointPlusVector(const double a[3], const double b[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + b[i];
}

void pqMath::ScalarMultVector(double s, const double v[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = s * v[i];
}

void pqMath::MatrixMultVector(const double m[3][3], const double v[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}
