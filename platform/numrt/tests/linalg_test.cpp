/*
 * Checks solving, inverting, determinants and eigenvalues. Full-rank real systems are compared
 * with named entries of mldivide.txt; complex and rank-deficient ones are judged by what a right
 * answer must satisfy, such as a residual orthogonal to the columns. A Captured object has to
 * exist before the solve whose warnings it records.
 */
#include "OracleData.h"
#include "TestSupport.h"

using namespace numrt;
using numrt::test::Captured;
using numrt::test::closeArray;
using numrt::test::messageOf;
using numrt::test::OracleData;
using numrt::test::sameArray;

namespace {

// Symmetric, and each diagonal entry is larger than the rest of its row together (4 against 3.5 in
// the first), which keeps A well conditioned enough for a 1e-12 tolerance. The stored results
// belong to these numbers.
const Array A = matrix({{4, 1, 0.5, 2}, {1, 5, 1, 0}, {0.5, 1, 6, 1}, {2, 0, 1, 7}});
const Array B = matrix({{1, 2}, {0, 1}, {-1, 0.5}, {2, -1}});

} // namespace

TEST(Linalg, FullRankSolvesMatchTheReference)
{
    const OracleData ref("mldivide.txt");
    const Array R = matrix({{1, 0, 2}, {1, 1, 0}, {1, 2, 1}, {1, 3, 5}, {1, 4, 2}, {1, 5, -1}});
    const Array r = column({1, 2.5, 2, 4.5, 4, 6});
    EXPECT_TRUE(closeArray(mldivide(A, B), ref["square"], 1e-12));
    EXPECT_TRUE(closeArray(mldivide(R, r), ref["least_squares"], 1e-12));
    EXPECT_TRUE(closeArray(B.transpose() / A, ref["mrdivide"], 1e-12));
    EXPECT_TRUE(closeArray(inv(A), ref["inv"], 1e-12));
    EXPECT_TRUE(closeArray(det(A), ref["det"], 1e-12));
    // complex systems
    const Array Ac = complex(A, eye(4));
    const Array xc = mldivide(Ac, B);
    EXPECT_TRUE(closeArray(Ac * xc, B, 1e-12));
    const Array Rc = complex(R, ones(6, 3));
    const Array xr = mldivide(Rc, r);
    // the least-squares residual is orthogonal to the columns
    EXPECT_TRUE(closeArray(Rc.ctranspose() * (Rc * xr - r), zeros(3, 1), 1e-12));
}

TEST(Linalg, RankDeficientLeastSquaresGivesTheBasicSolution)
{
    // the third column is the sum of the first two: rank 2
    const Array R = matrix({{1, 0, 1}, {1, 1, 2}, {1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}});
    const Array b = column({0.5, 2, 1.5, 4, 3.5, 6});
    Captured capture;
    const Array x = mldivide(R, b);
    ASSERT_EQ(x.dims(), (Dims{3, 1, 1}));
    // at most rank(R) non-zero unknowns
    EXPECT_LE(find(x).numel(), 2);
    // the residual is orthogonal to the range of R: x solves the normal equations
    EXPECT_TRUE(closeArray(R.transpose() * (R * x - b), zeros(3, 1), 1e-12));
    // and it fits as well as any solution: compare with the fit on the two independent columns
    const Array two = mldivide(R(all, span(1, 2)), b);
    // Several x give the same smallest residual, so the sums of squares are compared, not the
    // unknowns.
    EXPECT_NEAR(sum(power(R * x - b, 2)).scalar(),
                sum(power(R(all, span(1, 2)) * two - b, 2)).scalar(), 1e-12);
    ASSERT_EQ(capture.warnings.size(), 1u);
    // rfind with position 0 tests only how the warning starts; what follows is left open.
    EXPECT_EQ(capture.warnings[0].rfind("Rank deficient, rank = 2", 0), 0u);
}

TEST(Linalg, SingularAndEmptySystems)
{
    Captured capture;
    const Array x = mldivide(matrix({{1, 2}, {2, 4}}), column({1, 1}));
    // Row 2 is twice row 1, so no solution exists for (1, 1): the solve warns and returns, but not
    // everything in x is finite.
    EXPECT_FALSE(isTrue(all(isfinite(x))));
    ASSERT_FALSE(capture.warnings.empty());
    EXPECT_EQ(capture.warnings[0], "Matrix is singular to working precision.");
    EXPECT_TRUE(sameArray(mldivide(zeros(0, 3), zeros(0, 2)), zeros(3, 2)));
    EXPECT_TRUE(sameArray(mldivide(2, row({2, 4})), row({1, 2})));
    EXPECT_EQ(messageOf([] { mldivide(eye(3), ones(2, 1)); }), "Matrix dimensions must agree.");
    EXPECT_EQ(messageOf([] { inv(ones(2, 3)); }), "Matrix must be square.");
}

TEST(Linalg, Eigenvalues)
{
    EXPECT_TRUE(closeArray(eig(matrix({{2, 1}, {1, 2}})), column({1, 3}), 1e-15));
    const Array rotation = eig(matrix({{0, -1}, {1, 0}}));
    EXPECT_TRUE(rotation.isComplex());
    // A quarter turn has eigenvalues i and -i; sorting the imaginary parts makes the check
    // independent of their order.
    EXPECT_TRUE(closeArray(sort(imag(rotation)), column({-1, 1}), 1e-15));
    EXPECT_EQ(messageOf([] {
                  eig(matrix({{NaN, 0}, {0, 1}}));
              }),
              "Input to EIG must not contain NaN or Inf.");
}
