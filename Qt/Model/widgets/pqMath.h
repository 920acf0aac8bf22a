#pragma once
// Static operations on 3-vectors of doubles; the output comes last.
#include "lathwerk_export.h"

class LATHWERK_EXPORT pqMath
{
public:
    static void PointPlusVector(const double a[3], const double b[3], double out[3]);
    static void ScalarMultVector(double s, const double v[3], double out[3]);
    // out must not be v.
    static void MatrixMultVector(const double m[3][3], const double v[3], double out[3]);
};
