/*
 * Checks the matrix and vector helpers, rounding, the random draws, the exception record and the
 * shortening of source names. Expected values are worked out by hand or reached by a second route
 * through the same helpers. Matrices are flat arrays of nine in row order, with element (i, j) at
 * 3 * i + j. The draw tests judge samples by range, mean, deviation and median.
 */
#include "domain/Exception.h"
#include "domain/MathHelpers.h"
#include "domain/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST(MathHelpers, InverseMatrix3GivesTheTransposedInverse)
{
    const double m[9] = {1, 2, 0, 0, 1, 0, 0, 0, 2};
    double out[9];
    double det = 0;
    InverseMatrix3(m, out, det);
    EXPECT_DOUBLE_EQ(det, 2.0);
    // The plain inverse has rows (1, -2, 0), (0, 1, 0), (0, 0, 0.5). Its -2 sits at index 1, and
    // the transposed result moves it to index 3.
    const double expected[9] = {1, 0, 0, -2, 1, 0, 0, 0, 0.5};
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(out[i], expected[i]) << i;

    // For a general matrix, M^T * out = I.
    const double a[9] = {2, -1, 0.5, 0.3, 4, 1, -1, 0.2, 3};
    InverseMatrix3(a, out, det);
    double at[9], prod[9];
    TransposeMatrix3(a, at);
    MatrixTimesMatrix3(out, a, prod); // (A^-T)^T... check out^T A = I
    double outT[9];
    // out is the inverse transposed, so turning it back gives the plain inverse, and that times a
    // must be the identity.
    TransposeMatrix3(out, outT);
    MatrixTimesMatrix3(outT, a, prod);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(prod[3 * i + j], i == j ? 1.0 : 0.0, 1e-14);
}

TEST(MathHelpers, VectorAndMatrixProducts)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    double z[3];
    CrossProduct(x, y, z);
    EXPECT_EQ(z[0], 0);
    EXPECT_EQ(z[1], 0);
    EXPECT_EQ(z[2], 1);

    const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const double v[3] = {1, -2, 0.5};
    double mt[9], a[3], b[3];
    TransposeMatrix3(m, mt);
    // With true the product uses the transpose of m, so it must equal mt * v. Whole numbers and
    // halves keep both sums exact, which allows EXPECT_EQ.
    MatrixTimesVector3T(m, v, a, true);
    MatrixTimesVector3(mt, v, b);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[i], b[i]);
    MatrixTimesVector3T(m, v, a, false);
    EXPECT_EQ(a[0], 1 - 4 + 1.5);

    Tamrel::Matrix3 A, B;
    for (int i = 0; i < 9; ++i) {
        A.mat[i] = m[i];
        B.mat[i] = mt[i];
    }
    const Tamrel::Matrix3 C = A * B;
    double ref[9];
    MatrixTimesMatrix3(m, mt, ref);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(C.mat[i], ref[i]);
    const Tamrel::Matrix3 D = A - A;
    for (double d : D.mat)
        EXPECT_EQ(d, 0.0);
    Tamrel::Matrix3 E;
    // Element (i, j) is v[i] * x[j]: (1, 0) is -2 * 1 and (1, 1) is -2 * 0.
    E.Dyadic(v, x);
    EXPECT_EQ(E(1, 0), -2.0);
    EXPECT_EQ(E(1, 1), 0.0);

    const double w[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(DotProduct(w, w, 6), 91.0);
    EXPECT_EQ(DotProduct3(w, w + 3), 32.0);
    EXPECT_DOUBLE_EQ(VectorNorm(w, 6), std::sqrt(91.0));
}

TEST(MathHelpers, NormalizeAndRound)
{
    double v[3] = {3, 0, 4};
    // The call returns the old length and scales v in place: 3 / 5 and 4 / 5.
    EXPECT_EQ(NormalizeVector3(v), 5.0);
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_DOUBLE_EQ(v[2], 0.8);

    // Halves round away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3.
    const struct { double x; int r; } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.49, 0}, {1.5, 2}, {-1.6, -2}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundToInt(&c.x), c.r) << c.x;
}

TEST(MathHelpers, RandomDrawsStayInRangeAndFollowTheirDistributions)
{
    Tolva::SeedRand15(1);
    // Both start outside the range of draws, so the first draw replaces them. 200000 draws give
    // about six per possible value, enough to meet both ends.
    int lo = 1 << 30, hi = -1;
    for (int i = 0; i < 200000; ++i) {
        const int r = Tolva::Rand15();
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 32767);

    // Reseeding repeats the sequence.
    Tolva::SeedRand15(99);
    const int first = Tolva::Rand15();
    Tolva::SeedRand15(99);
    EXPECT_EQ(Tolva::Rand15(), first);

    // Gauss: finite, mean and deviation within a few standard errors.
    const int n = 40000;
    double sum = 0, sq = 0;
    for (int i = 0; i < n; ++i) {
        const double g = GaussRandom(10.0, 2.0);
        ASSERT_TRUE(std::isfinite(g));
        sum += g;
        sq += g * g;
    }
    const double mean = sum / n;
    // Mean of the squares less the square of the mean: about 104 - 100 = 4, whose root is 2.
    const double sd = std::sqrt(sq / n - mean * mean);
    // The bound is four standard errors: 4 * 2 / 200 = 0.04.
    EXPECT_NEAR(mean, 10.0, 4 * 2.0 / std::sqrt(n));
    EXPECT_NEAR(sd, 2.0, 0.05);

    // Weibull with v == vr: finite, median a.
    std::vector<double> w(n);
    for (auto& x : w) {
        x = WeibullRandom(300.0, 8.0, 1.0, 1.0);
        ASSERT_TRUE(std::isfinite(x));
    }
    std::nth_element(w.begin(), w.begin() + n / 2, w.end());
    EXPECT_NEAR(w[n / 2], 300.0, 3.0);
}

TEST(Exception, CopiesKeepEveryField)
{
    CException* original = new CException("boom", "file.cpp", 12, "Feb 16 2012", "02:06:43");
    const CException copy = *original;
    // Deleting the original before the checks shows that the copy doesn't lean on its storage.
    delete original;
    EXPECT_EQ(copy.Message, "boom");
    EXPECT_EQ(copy.SourceFile, "file.cpp");
    EXPECT_EQ(copy.Line, 12u);
    EXPECT_EQ(copy.Date, "Feb 16 2012");
    EXPECT_EQ(copy.Time, "02:06:43");

    try {
        throw CException("", "", 0, "", "");
    } catch (CException e) {
        EXPECT_TRUE(e.Message.empty());
        EXPECT_EQ(e.Line, 0u);
    }
}

TEST(Exception, SourceFilesAreNamedRelativeToTheSourceTree)
{
    // The name starts at the last src folder in the path and loses its extension; without such a
    // folder only the bare name stays.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/build/orvantide/src/mpm/WriteResult.cpp", "src/mpm/WriteResult"},
        {"/work/src/tree/src/solver/step/MPMStep.cpp", "src/solver/step/MPMStep"},
        {"src/domain/Grid.cpp", "src/domain/Grid"},
        {"/elsewhere/tool.cpp", "tool"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceFileName(c.first), c.second) << c.first;
}
