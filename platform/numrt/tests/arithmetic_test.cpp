/*
 * Checks the arithmetic of the array type: operators, comparisons, truth, rounding, complex
 * results and class queries. Tests with many cases build a table of named or numbered rows and
 * compare them in a loop, with SCOPED_TRACE telling which row failed. Where sameArray is used,
 * class and complexity count as well as the values, so a result that should have come back real or
 * logical is caught. Warnings and errors are read through the helpers of the test support header.
 */
#include "TestSupport.h"

using namespace numrt;
using numrt::test::Captured;
using numrt::test::logicalRow;
using numrt::test::messageOf;
using numrt::test::sameArray;

namespace {

using cplx = std::complex<double>;

Array complexRow(std::initializer_list<cplx> values)
{
    std::vector<double> re, im;
    for (cplx z : values) {
        re.push_back(z.real());
        im.push_back(z.imag());
    }
    // i starts as a copy of r to get the same shape. Filling it must leave r alone, or the
    // imaginary parts would overwrite the real ones.
    Array r = zeros(1, static_cast<int>(re.size())), i = r;
    std::copy(re.begin(), re.end(), r.mutableRealData());
    std::copy(im.begin(), im.end(), i.mutableRealData());
    return complex(r, i);
}

} // namespace

TEST(Arithmetic, ElementWiseWithScalarExpansion)
{
    const Array a = row({1, 2, 3});
    // The expressions are worked out while the table is built, so an error raised by one of them
    // ends the test before the loop starts. As a worked row, (1+2i)(3-i) = 3 - i + 6i + 2 = 5+5i.
    struct Case
    {
        const char* name;
        Array actual;
        Array expected;
    } cases[] = {
        {"plus scalar", a + 1, row({2, 3, 4})},
        {"scalar minus", 10 - a, row({9, 8, 7})},
        {"times", times(a, a), row({1, 4, 9})},
        {"scalar matrix product", 2 * a, row({2, 4, 6})},
        {"rdivide", rdivide(a, 2), row({0.5, 1, 1.5})},
        {"ldivide", ldivide(2, a), row({0.5, 1, 1.5})},
        {"power", power(a, 2), row({1, 4, 9})},
        {"scalar power", power(2, a), row({2, 4, 8})},
        {"negation", -a, row({-1, -2, -3})},
        {"empty stays empty", Array() + 1, Array()},
        {"1-by-0 keeps its shape", zeros(1, 0) * 3, zeros(1, 0)},
        {"characters count as numbers", Array("ab") + 0, row({97, 98})},
        {"logical counts as numbers", logicalRow({1, 0}) + 1, row({2, 1})},
        {"divide by zero", rdivide(row({1, -1, 0}), 0), row({Inf, -Inf, NaN})},
        {"complex product", times(complexRow({{1, 2}}), complexRow({{3, -1}})),
         complexRow({{5, 5}})},
        {"complex with zero imaginary part comes back real",
         complexRow({{1, 2}}) - complexRow({{0, 2}}), Array(1.0)},
        {"complex divide by zero", rdivide(complexRow({{1, 1}}), 0), complexRow({{Inf, Inf}})},
        {"real times complex Inf", times(Inf, complexRow({{1, 0.5}})), complexRow({{Inf, Inf}})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(sameArray(k.actual, k.expected));
    }
    // Only scalars are expanded: 1-by-3 and 1-by-2 do not fit together.
    EXPECT_EQ(messageOf([&] { a + row({1, 2}); }), "Matrix dimensions must agree.");
    // The two steps cancel out: [1 2 3] becomes [2 3 4] and then [1 2 3] again.
    Array acc = a;
    acc += 1;
    acc -= row({1, 1, 1});
    EXPECT_TRUE(sameArray(acc, a));
    // A row and a column of equal length are refused too, rather than being spread into a 3-by-3
    // result.
    EXPECT_EQ(messageOf([&] { times(a, a.transpose()); }), "Matrix dimensions must agree.");
}

TEST(Arithmetic, DivisionByZeroWarnsOnce)
{
    Captured capture;
    // Two zero divisors in one call give a single warning, and the division by 2 after it adds
    // none.
    rdivide(row({1, 2}), row({0, 0}));
    rdivide(row({1, 2}), 2);
    ASSERT_EQ(capture.warnings.size(), 1u);
    EXPECT_EQ(capture.warnings[0], "Divide by zero.");
    {
        // Inside this scope the division by zero must not reach the sink, so the count checked
        // afterwards is still 1.
        WarningsOff quiet;
        rdivide(1, 0);
    }
    EXPECT_EQ(capture.warnings.size(), 1u);
}

TEST(Arithmetic, MatrixProductAndTransposes)
{
    const Array a = matrix({{1, 2}, {3, 4}, {5, 6}});
    const Array b = matrix({{1, 0, 2}, {0, 1, 3}});
    // The first row of the product is 1*1+2*0, 1*0+2*1 and 1*2+2*3, that is 1, 2, 8.
    EXPECT_TRUE(sameArray(a * b, matrix({{1, 2, 8}, {3, 4, 18}, {5, 6, 28}})));
    EXPECT_TRUE(sameArray(a.transpose() * a, matrix({{35, 44}, {44, 56}})));
    // An inner dimension of 0 leaves nothing to sum, so each element of the 2-by-3 result is zero.
    EXPECT_TRUE(sameArray(zeros(2, 0) * zeros(0, 3), zeros(2, 3)));
    EXPECT_EQ(messageOf([&] { a* a; }), "Inner matrix dimensions must agree.");

    const Array z = complexRow({{1, 2}, {3, -4}});
    // The plain transpose keeps the signs of the imaginary parts; ctranspose on the next line
    // flips them.
    EXPECT_TRUE(sameArray(z.transpose(), complex(column({1, 3}), column({2, -4}))));
    EXPECT_TRUE(sameArray(z.ctranspose(), complex(column({1, 3}), column({-2, 4}))));
    // (1+2i)(1-2i) + (3-4i)(3+4i) = 5 + 25. The expected value is real, so a leftover zero
    // imaginary part would fail the comparison.
    EXPECT_TRUE(sameArray(z * z.ctranspose(), Array(30.0))); // |z|^2, real
    // The matrix is [1 i; 0 1], so its product with [1; 1] is [1+i; 1].
    EXPECT_TRUE(
        sameArray(complex(matrix({{1, 0}, {0, 1}}), matrix({{0, 1}, {0, 0}})) * column({1, 1}),
                  complex(column({1, 1}), column({1, 0}))));
    EXPECT_EQ(messageOf([] { zeros(2, 2, 2).transpose(); }),
              "Transpose on ND array is not defined.");
}

TEST(Arithmetic, ComparisonsAndLogic)
{
    const Array a = row({1, 2, 3});
    EXPECT_TRUE(sameArray(a > 1, logicalRow({0, 1, 1})));
    EXPECT_TRUE(sameArray(a <= 2, logicalRow({1, 1, 0})));
    EXPECT_TRUE(sameArray(a == row({1, 0, 3}), logicalRow({1, 0, 1})));
    EXPECT_TRUE(sameArray(a != 2, logicalRow({1, 0, 1})));
    // The comparisons need their parentheses, because & binds looser than > in C++ but the intent
    // would be hard to read, and | below follows the same form.
    EXPECT_TRUE(sameArray((a > 1) & (a < 3), logicalRow({0, 1, 0})));
    EXPECT_TRUE(sameArray((a < 2) | (a > 2), logicalRow({1, 0, 1})));
    // Both ! and ~ negate element by element, and a value such as 2 counts as true.
    EXPECT_TRUE(sameArray(!row({0, 2, 0}), logicalRow({1, 0, 1})));
    EXPECT_TRUE(sameArray(~row({0, 2}), logicalRow({1, 0})));
    // Text of equal length is compared character by character, giving one logical per position.
    EXPECT_TRUE(sameArray(Array("abc") == Array("abd"), logicalRow({1, 1, 0})));
    // Equal real parts are not enough: 1+i and 1 differ in the imaginary part.
    EXPECT_TRUE(sameArray(complexRow({{1, 1}}) == complexRow({{1, 0}}), Array(false)));
    // Comparing NaN is allowed and gives false, whereas using it as a truth value in the next
    // check raises an error.
    EXPECT_TRUE(sameArray(row({NaN}) == NaN, Array(false)));
    EXPECT_EQ(messageOf([] { row({NaN}) & 1; }), "NaN's cannot be converted to logicals.");
}

TEST(Arithmetic, TruthRuleOfIfAndWhile)
{
    // A condition holds when it is not empty and has no zero element. So [1 2 -3] is true, [1 0 3]
    // is false, and i is true although its real part is zero.
    struct Case
    {
        const char* name;
        Array condition;
        bool expected;
    } cases[] = {
        {"empty", Array(), false},
        {"1-by-0", zeros(1, 0), false},
        {"all non-zero", row({1, 2, -3}), true},
        {"one zero", row({1, 0, 3}), false},
        {"zero", 0, false},
        {"complex non-zero", std::complex<double>(0, 1), true},
        {"logical true", true, true},
        {"text", "a", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The conversion that a C++ if or while uses and the isTrue function have to give the same
        // answer.
        EXPECT_EQ(static_cast<bool>(k.condition), k.expected);
        EXPECT_EQ(isTrue(k.condition), k.expected);
    }
    EXPECT_EQ(messageOf([] { isTrue(NaN); }), "NaN's cannot be converted to logicals.");
    EXPECT_EQ(messageOf([] { isTrue(cell(1, 1)); }),
              "Conversion to logical from cell is not possible.");
}

TEST(Arithmetic, RoundingFunctions)
{
    // The halves tell the functions apart: -2.5 goes to -3 with round and floor, but to -2 with
    // fix and ceil. Halves round away from zero, so 2.5 becomes 3 and -0.5 becomes -1.
    const Array x = row({-2.5, -1.5, -0.5, 0.5, 1.5, 2.5, -0.4, 2.6});
    EXPECT_TRUE(sameArray(round(x), row({-3, -2, -1, 1, 2, 3, -0.0, 3})));
    EXPECT_TRUE(sameArray(fix(x), row({-2, -1, -0.0, 0, 1, 2, -0.0, 2})));
    EXPECT_TRUE(sameArray(floor(x), row({-3, -2, -1, 0, 1, 2, -1, 2})));
    EXPECT_TRUE(sameArray(ceil(x), row({-2, -1, -0.0, 1, 2, 3, -0.0, 3})));
    // Real and imaginary parts are rounded separately: 0.5 to 1 and -2.5 to -3.
    EXPECT_TRUE(sameArray(round(complexRow({{0.5, -2.5}})), complexRow({{1, -3}})));
    EXPECT_TRUE(sameArray(sign(row({-2, 0, 3})), row({-1, 0, 1})));
}

TEST(Arithmetic, ModAndRem)
{
    struct Case
    {
        // A non-zero mod takes the sign of y and a non-zero rem the sign of x. For -5 and 3, mod
        // is -5 - 3*floor(-5/3) = -5 + 6 = 1, while rem cuts the quotient to -1 and gives -5 + 3 =
        // -2. With y = 0, mod returns x and rem returns NaN.
        double x, y, mod, rem;
    } cases[] = {
        {5, 3, 2, 2},   {-5, 3, 1, -2},     {5, -3, -1, 2}, {-5, -3, -2, -2},
        {5, 0, 5, NaN}, {7.5, 2, 1.5, 1.5}, {-1, 3, 2, -1}, {-7.5, 2, 0.5, -1.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + " " + std::to_string(k.y));
        EXPECT_TRUE(sameArray(mod(k.x, k.y), k.mod));
        EXPECT_TRUE(sameArray(rem(k.x, k.y), k.rem));
    }
}

TEST(Arithmetic, ComplexPromotion)
{
    // Real input gives a complex result only where the real line has no answer. The cube root of
    // -8 is the principal one, 1 + sqrt(3)i, and not -2, while the integer power (-2)^3 stays real
    // at -8.
    struct Case
    {
        const char* name;
        Array actual;
        Array expected;
        double tolerance;
    } cases[] = {
        {"sqrt of a negative", sqrt(row({4, -4})), complexRow({{2, 0}, {0, 2}}), 0},
        {"log of -1", log(Array(-1)), std::complex<double>(0, pi), 0},
        {"log10 of -100", log10(Array(-100)), std::complex<double>(2, pi / std::log(10.0)), 1e-15},
        {"log2 of -8", log2(Array(-8)), std::complex<double>(3, pi / std::log(2.0)), 1e-15},
        {"cube root of -8", power(-8, 1.0 / 3), std::complex<double>(1, std::sqrt(3.0)), 1e-15},
        {"integer power of a negative stays real", power(-2, 3), -8, 0},
        {"i squared is exactly -1", power(std::complex<double>(0, 1), 2), -1, 0},
        {"log of zero", log(Array(0)), -Inf, 0},
        {"sqrt of positives stays real", sqrt(row({0, 9})), row({0, 3}), 0},
        {"exp of i pi", exp(std::complex<double>(0, pi)), std::complex<double>(-1, 1.2246e-16),
         1e-15},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A tolerance of 0 asks for the exact comparison, which also checks class and complexity;
        // closeArray looks at size and values only.
        if (k.tolerance == 0)
            EXPECT_TRUE(sameArray(k.actual, k.expected));
        else
            EXPECT_TRUE(numrt::test::closeArray(k.actual, k.expected, k.tolerance));
    }
    EXPECT_TRUE(isreal(log(row({1, 2}))));
    EXPECT_FALSE(isreal(sqrt(Array(-1))));
}

TEST(Arithmetic, ElementaryFunctionsOfComplexValues)
{
    // The three values cover a general one (|3+4i| = 5), one on the negative real axis (angle pi)
    // and one on the negative imaginary axis (angle -pi/2).
    const Array z = complexRow({{3, 4}, {-1, 0}, {0, -2}});
    EXPECT_TRUE(sameArray(abs(z), row({5, 1, 2})));
    EXPECT_TRUE(sameArray(angle(z), row({std::atan2(4.0, 3.0), pi, -pi / 2})));
    EXPECT_TRUE(sameArray(real(z), row({3, -1, 0})));
    EXPECT_TRUE(sameArray(imag(z), row({4, 0, -2})));
    EXPECT_TRUE(sameArray(conj(z), complexRow({{3, -4}, {-1, 0}, {0, 2}})));
    EXPECT_TRUE(sameArray(atan2(row({1, -1}), row({0, 0})), row({pi / 2, -pi / 2})));
    EXPECT_TRUE(numrt::test::closeArray(sin(row({0, pi / 2})), row({0, 1}), 1e-16));
    EXPECT_TRUE(numrt::test::closeArray(cos(row({0, pi})), row({1, -1}), 1e-16));
    // pi / 4 is itself rounded, so the tangent may miss 1 in the last digit.
    EXPECT_TRUE(numrt::test::closeArray(tan(Array(pi / 4)), 1.0, 1e-15));
}

TEST(Arithmetic, ClassTests)
{
    const Array nanInf = row({NaN, Inf, -Inf, 1});
    EXPECT_TRUE(sameArray(isnan(nanInf), logicalRow({1, 0, 0, 0})));
    EXPECT_TRUE(sameArray(isinf(nanInf), logicalRow({0, 1, 1, 0})));
    EXPECT_TRUE(sameArray(isfinite(nanInf), logicalRow({0, 0, 0, 1})));
    // A NaN in the imaginary part alone is enough.
    EXPECT_TRUE(sameArray(isnan(complexRow({{1, NaN}})), Array(true)));

    Array cs = cell(1, 2);
    cs.content(1) = "a";
    cs.content(2) = "";
    // mixed is a copy; giving it a number must leave cs all text, as the iscellstr rows below
    // expect one of each.
    Array mixed = cs;
    mixed.content(2) = 1;
    // One dimension of zero is enough for isempty. Characters and logicals are not numeric here,
    // although the arithmetic accepts them, and isreal holds for text but not for a cell.
    struct Case
    {
        const char* name;
        bool actual, expected;
    } cases[] = {
        {"isempty of 0x0", isempty(Array()), true},
        {"isempty of 1x0", isempty(zeros(1, 0)), true},
        {"isempty of a scalar", isempty(0), false},
        {"ischar", ischar("x"), true},
        {"ischar of a number", ischar(1), false},
        {"iscell", iscell(cell(1, 1)), true},
        {"isstruct", isstruct(makeStruct({{"a", 1}})), true},
        {"isnumeric of double", isnumeric(1), true},
        {"isnumeric of char", isnumeric("a"), false},
        {"isnumeric of logical", isnumeric(true), false},
        {"isreal of char", isreal("a"), true},
        {"isreal of a cell", isreal(cell(1, 1)), false},
        {"iscellstr", iscellstr(cs), true},
        {"iscellstr with a number", iscellstr(mixed), false},
        {"iscellstr of a string", iscellstr("a"), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.actual, k.expected);
    }
}
