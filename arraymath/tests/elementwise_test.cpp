/*
 * Checks element-by-element array functions, covering arithmetic, comparisons, logic and unary
 * maths, for both their values and their refusals. Matrix operands are listed row by row and
 * results are read back the same way, with real and imaginary parts compared separately. Plain
 * numbers and complex values are passed directly where an array is expected. Several cases pin how
 * empty, integer and complex operands are treated, which differs from function to function.
 */
#include "arraymath/MklFunctions.h"

#include "ArbixTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The vectors are taken by value so that data() gives writable pointers. Both must hold rows *
// cols values. The callers use a single row, so element order within the array does not matter.
CMklArray Complex(int rows, int cols, std::vector<double> re, std::vector<double> im)
{
    return CMklArray(rows, cols, re.data(), im.data());
}

const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(MklElementWise, TimesAndDivision)
{
    const CMklArray A = Matrix(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(RowWise(mkl::times(A, 2.0)), (std::vector<double>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(RowWise(mkl::times(2.0, A)), (std::vector<double>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(RowWise(mkl::times(A, A)), (std::vector<double>{1, 4, 9, 16, 25, 36}));
    // Both operands hold six elements, so this proves that the shapes are compared and not just
    // the counts.
    ExpectMklError([&] { mkl::times(A, Matrix(3, 2, {1, 2, 3, 4, 5, 6})); }, MklIndexError, 6);
    ExpectMklText([] { mkl::times(IntMatrix(1, 1, {2}), IntMatrix(1, 1, {3})); }, MklTypeError,
                  "Integer type not supported for function times.");
    ExpectMklError([] { mkl::times(CMklArray(), 2.0); }, MklEmptyArray, 1);

    const CMklArray row = Matrix(1, 3, {1, 2, 3});
    EXPECT_EQ(RowWise(mkl::rdivide(6.0, row)), (std::vector<double>{6, 3, 2}));
    EXPECT_EQ(RowWise(mkl::ldivide(row, 6.0)), (std::vector<double>{6, 3, 2}));
    // Division by zero is no error; it follows the floating-point rules and gives infinity.
    EXPECT_EQ(RowWise(mkl::rdivide(row, 0.0)), (std::vector<double>{kInf, kInf, kInf}));
    EXPECT_EQ(RowWise(mkl::rdivide(row, row)), (std::vector<double>{1, 1, 1}));

    // 1 / i is -i, so the real part is 0 and the imaginary part -1.
    const CMklArray q = mkl::rdivide(complexd{1, 0}, complexd{0, 1});
    EXPECT_EQ(RowWise(q), std::vector<double>{0});
    EXPECT_EQ(ImagRowWise(q), std::vector<double>{-1});
    // The elements are 2i and 4. Divided by 2i they give 1 and -2i.
    const CMklArray r = mkl::rdivide(Complex(1, 2, {0, 4}, {2, 0}), complexd{0, 2});
    EXPECT_EQ(RowWise(r), (std::vector<double>{1, 0}));
    EXPECT_EQ(ImagRowWise(r), (std::vector<double>{0, -2}));
    // (1 + 2i)(3 + 4i) = (3 - 8) + (4 + 6)i = -5 + 10i.
    const CMklArray zz = mkl::times(Complex(1, 1, {1}, {2}), Complex(1, 1, {3}, {4}));
    EXPECT_EQ(RowWise(zz), std::vector<double>{-5});
    EXPECT_EQ(ImagRowWise(zz), std::vector<double>{10});
}

TEST(MklElementWise, ModAndComparisons)
{
    // The result takes the sign of the divisor: -5 - 3 * floor(-5 / 3) = -5 + 6 = 1.
    EXPECT_EQ(RowWise(mkl::mod(Matrix(1, 2, {5, -5}), 3.0)), (std::vector<double>{2, 1}));
    // A zero divisor returns the dividend unchanged, here 5.
    EXPECT_EQ(RowWise(mkl::mod(5.0, Matrix(1, 2, {3, 0}))), (std::vector<double>{2, 5}));
    // 7 with divisor -2 gives 7 - (-2) * (-4) = -1.
    EXPECT_EQ(RowWise(mkl::mod(Matrix(1, 2, {7, -7}), Matrix(1, 2, {-2, 2}))),
              (std::vector<double>{-1, 1}));
    ExpectMklText(
        [] {
            mkl::mod(complexd{1, 1}, 2.0);
        },
        MklTypeError, "Complex type not supported for function mod");

    const CMklArray row = Matrix(1, 3, {1, 2, 3});
    struct Case
    {
        const char* name;
        CMklArray result;
        std::vector<double> expected;
    };
    // Comparisons yield 1 or 0 as doubles. Two logic cases rule out arithmetic shortcuts: 1 and -1
    // add up to 0 although their "or" is 1, and 1e-200 times itself underflows to 0 although the
    // "and" is 1.
    const std::vector<Case> cases = {
        {"gt(a, 2)", mkl::gt(row, 2.0), {0, 0, 1}},
        {"gt(2, a)", mkl::gt(2.0, row), {1, 0, 0}},
        {"ge", mkl::ge(row, 2.0), {0, 1, 1}},
        {"lt arrays", mkl::lt(Matrix(1, 2, {1, 3}), Matrix(1, 2, {2, 2})), {1, 0}},
        {"le(2, a)", mkl::le(2.0, row), {0, 1, 1}},
        {"eq", mkl::eq(row, 2.0), {0, 1, 0}},
        {"ne", mkl::ne(row, 2.0), {1, 0, 1}},
        {"or(1, -1)", mkl::or_(1.0, -1.0), {1}},
        {"or(0, 0)", mkl::or_(0.0, 0.0), {0}},
        {"or arrays", mkl::or_(Matrix(1, 3, {0, 2, 0}), Matrix(1, 3, {0, -2, 3})), {0, 1, 1}},
        {"and(2, 3)", mkl::and_(2.0, 3.0), {1}},
        {"and(tiny, tiny)", mkl::and_(1e-200, 1e-200), {1}},
        {"and(0, 3)", mkl::and_(0.0, 3.0), {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowWise(c.result), c.expected);
    }
    // A comparison with an empty operand on either side gives an empty array, where times throws.
    EXPECT_TRUE(mkl::gt(CMklArray(), 1.0).IsEmpty());
    EXPECT_TRUE(mkl::eq(row, CMklArray()).IsEmpty());
    ExpectMklText(
        [] {
            mkl::eq(complexd{1, 1}, 1.0);
        },
        MklTypeError, "Complex type not supported for function eq");
}

TEST(MklElementWise, PlusAndMinus)
{
    EXPECT_EQ(RowWise(mkl::plus(Matrix(2, 2, {1, 2, 3, 4}), 10.0)),
              (std::vector<double>{11, 12, 13, 14}));
    EXPECT_EQ(RowWise(mkl::plus(10.0, Matrix(1, 2, {1, 2}))), (std::vector<double>{11, 12}));
    EXPECT_EQ(RowWise(mkl::minus(Matrix(1, 2, {5, 5}), Matrix(1, 2, {1, 2}))),
              (std::vector<double>{4, 3}));
    // The refusal names axpy and not minus, and the text is matched letter for letter. times
    // reports its shape mismatch with a different text.
    ExpectMklText(
        [] {
            mkl::minus(Matrix(1, 2, {1, 2}), Matrix(1, 3, {1, 2, 3}));
        },
        MklIndexError, "Dimensions of the vector arguments must be the same for fucntion axpy.");
    const CMklArray a = Matrix(1, 2, {1, 2});
    // An empty right operand leaves the left one as the result, while an empty left operand with a
    // number throws.
    EXPECT_EQ(RowWise(mkl::plus(a, CMklArray())), (std::vector<double>{1, 2}));
    ExpectMklError([] { mkl::plus(CMklArray(), 1.0); }, MklEmptyArray, 1);

    // A real operand adds to the real parts only, so 3 and 4 stay as they were.
    const CMklArray z = mkl::plus(Complex(1, 2, {1, 2}, {3, 4}), Matrix(1, 2, {10, 20}));
    EXPECT_EQ(RowWise(z), (std::vector<double>{11, 22}));
    EXPECT_EQ(ImagRowWise(z), (std::vector<double>{3, 4}));

    // Integers are added, not dropped.
    const CMklArray i = mkl::plus(IntMatrix(1, 2, {1, 2}), IntMatrix(1, 2, {10, 20}));
    EXPECT_EQ(RowWise(i), (std::vector<double>{11, 22}));
    EXPECT_EQ(RowWise(mkl::minus(IntMatrix(1, 1, {5}), IntMatrix(1, 1, {7}))),
              std::vector<double>{-2});
    // The operand must keep its values after the call that returned an equal result.
    EXPECT_EQ(RowWise(a), (std::vector<double>{1, 2}));
}

TEST(MklElementWise, UnaryFunctions)
{
    EXPECT_EQ(RowWise(mkl::log10(100.0)), std::vector<double>{2});
    ExpectMklError([] { mkl::log10(complexd{1, 1}); }, MklTypeError, 2);
    EXPECT_TRUE(mkl::log10(CMklArray()).IsEmpty());
    // An integer array is accepted and evaluated as doubles. GetAt counts elements from 1.
    EXPECT_DOUBLE_EQ(mkl::log(IntMatrix(1, 1, {1})).GetAt(1).re, 0.0);
    EXPECT_DOUBLE_EQ(mkl::cos(0.0).GetAt(1).re, 1.0);
    EXPECT_DOUBLE_EQ(mkl::sin(mkl::pi() / 2).GetAt(1).re, 1.0);

    const MklElement e = mkl::exp(complexd{0, mkl::pi()}).GetAt(1);
    EXPECT_DOUBLE_EQ(e.re, -1.0);
    // The imaginary part is not exactly 0 because pi is rounded to a double; its sine is about
    // 1.2246e-16, and the tolerance is tight enough to demand that value.
    EXPECT_NEAR(e.im, 1.2246e-16, 1e-19);
    const CMklArray ei = mkl::exp(IntMatrix(1, 1, {0}));
    EXPECT_EQ(ei.GetDataType(), MklDouble);
    EXPECT_EQ(RowWise(ei), std::vector<double>{1});
    // exp(1 + i * pi / 2) is e * i, so e lands in the imaginary part.
    const MklElement e2 = mkl::exp(complexd{1, mkl::pi() / 2}).GetAt(1);
    EXPECT_NEAR(e2.re, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(e2.im, std::exp(1.0));

    EXPECT_EQ(RowWise(mkl::abs(Matrix(1, 2, {-3, 4}))), (std::vector<double>{3, 4}));
    EXPECT_EQ(RowWise(mkl::abs(Complex(1, 1, {3}, {4}))), std::vector<double>{5});
    // Squaring 1e200 would overflow to infinity, so the magnitude cannot come from a plain root of
    // squares. The complex case scales the 3-4-5 triangle by 1e200 for the same reason.
    EXPECT_EQ(RowWise(mkl::abs(CMklArray(1e200))), std::vector<double>{1e200});
    EXPECT_DOUBLE_EQ(mkl::abs(Complex(1, 1, {3e200}, {4e200})).GetAt(1).re, 5e200);
    const CMklArray x = Matrix(1, 2, {-3, 4});
    // The result is dropped on purpose; the check is that x keeps its sign.
    mkl::abs(x);
    EXPECT_EQ(RowWise(x), (std::vector<double>{-3, 4}));

    // A negative real number has the angle pi and a positive one 0.
    EXPECT_EQ(RowWise(mkl::angle(Matrix(1, 2, {-1, 2}))), (std::vector<double>{mkl::pi(), 0}));
    EXPECT_DOUBLE_EQ(mkl::angle(complexd{-1, 0}).GetAt(1).re, mkl::pi());
    EXPECT_DOUBLE_EQ(mkl::angle(complexd{0, 1}).GetAt(1).re, mkl::pi() / 2);

    // Only the first column is multiplied and returned: 1 and 3 become 2 and 6. A row therefore
    // yields a single element.
    const CMklArray m = mkl::mult(Matrix(2, 2, {1, 2, 3, 4}), 2.0);
    EXPECT_EQ(m.Size(2), 1);
    EXPECT_EQ(RowWise(m), (std::vector<double>{2, 6}));
    EXPECT_EQ(RowWise(mkl::mult(Matrix(1, 3, {1, 2, 3}), 2.0)), std::vector<double>{2});
    ExpectMklError([] { mkl::mult(complexd{1, 1}, 2.0); }, MklTypeError, 2);
}
