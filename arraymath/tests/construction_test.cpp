/*
 * Checks the functions that search, build, join and transform arrays, comparing small results
 * exactly and larger transforms within a tolerance. Expected lists are read row by row through
 * RowWise and ImagRowWise, although the library numbers and stores elements by column. The
 * transform tests first use inputs with known spectra, then compare mkl::fft with the slow sum in
 * Dft and send the result back through mkl::ifft.
 */
#include "arraymath/MklFunctions.h"

#include "ArbixTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Unlike Matrix, this takes values column by column, the order the array constructor reads. The
// two orders agree for the single-row arrays used here.
CMklArray Complex(int rows, int cols, std::vector<double> re, std::vector<double> im)
{
    return CMklArray(rows, cols, re.data(), im.data());
}

const double kNan = std::nan("");

} // namespace

TEST(MklFind, PositionsShapesAndRefusals)
{
    // Positions are one-based and run down the columns: rows (0 3) and (5 0) are read as 0, 5, 3,
    // 0, giving 2 and 3. A matrix gives a column of positions, a row gives a row.
    CMklArray f = mkl::find(Matrix(2, 2, {0, 3, 5, 0}));
    EXPECT_EQ(f.GetDataType(), MklInteger);
    EXPECT_EQ(f.Size(2), 1);
    EXPECT_EQ(RowWise(f), (std::vector<double>{2, 3}));
    CMklArray row = mkl::find(Matrix(1, 4, {0, 1, 0, 1}));
    EXPECT_EQ(row.Size(1), 1);
    EXPECT_EQ(RowWise(row), (std::vector<double>{2, 4}));
    EXPECT_TRUE(mkl::find(CMklArray()).IsEmpty());
    // NaN doesn't count as nonzero here, though in C++ NaN != 0 is true, so a plain comparison
    // would report three positions.
    EXPECT_EQ(RowWise(mkl::find(Matrix(1, 3, {kNan, 2, kNan}))), std::vector<double>{2});

    // Positions number the view's own 2 by 2 shape.
    CMklArray a = Matrix(4, 2, {1, 0, 0, 5, 6, 7, 8, 0});
    // Rows 2 and 3 are (0 5) and (6 7), read by column as 0, 6, 5, 7. Numbering by the parent
    // array would give 3, 6 and 7 instead.
    EXPECT_EQ(RowWise(mkl::find(a(Span(2, 3), Colon()))), (std::vector<double>{2, 3, 4}));

    ExpectMklText([] { mkl::find(IntMatrix(1, 1, {1})); }, MklTypeError,
                  "Integer type not supported for function find.");
    try {
        mkl::find(Complex(1, 1, {1}, {1}));
        ADD_FAILURE();
    } catch (const CMklException& e) {
        EXPECT_STREQ(e.Description(), "Complex type not supported for function find");
    }
    EXPECT_EQ(mkl::any(Matrix(1, 2, {0, 0})), 0);
    EXPECT_EQ(mkl::any(Matrix(1, 2, {0, 2})), 1);
    // With no elements there is none that fails, so the answer is 1.
    EXPECT_EQ(mkl::all(CMklArray()), 1);
    EXPECT_EQ(mkl::all(Matrix(1, 2, {1, 0})), 0);
    EXPECT_EQ(mkl::all(Matrix(1, 2, {1, -1})), 1);
}

TEST(MklConstruction, NextPow2OnesZerosTranspose)
{
    struct IntCase
    {
        int n, expected;
    };
    // The result is the smallest power of two not below the magnitude: -5 gives 8, 1024 stays and
    // 1025 goes to 2048. Zero stays zero.
    for (IntCase c : {IntCase{0, 0}, IntCase{1, 1}, IntCase{-5, 8}, IntCase{1024, 1024},
                      IntCase{1025, 2048}, IntCase{3, 4}}) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(mkl::nextpow2(c.n), c.expected);
    }
    struct DoubleCase
    {
        double x, expected;
    };
    for (DoubleCase c : {DoubleCase{2.5, 2.0}, DoubleCase{0.3, 1.0}, DoubleCase{5.0, 8.0},
                         DoubleCase{0.0, 0.0}, DoubleCase{kNan, 0.0}, DoubleCase{-4.0, 4.0}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(mkl::nextpow2(c.x), c.expected);
    }
    // An array argument is measured by its element count: 9 elements give 16.
    EXPECT_EQ(mkl::nextpow2(CMklVarargin(CMklArray(3, 3, nullptr, nullptr))), 16);

    EXPECT_EQ(RowWise(mkl::ones(2, 3)), std::vector<double>(6, 1.0));
    // A zero dimension gives a single 1 here, matching what assigning a number to an empty array
    // does, while zeros with the same sizes stays empty.
    EXPECT_EQ(RowWise(mkl::ones(0, 3)), std::vector<double>{1.0});
    EXPECT_TRUE(mkl::zeros(0, 3).IsEmpty());
    EXPECT_EQ(mkl::zeros(2, 1).Size(1), 2);
    EXPECT_TRUE(mkl::empty().IsEmpty());
    EXPECT_DOUBLE_EQ(mkl::pi(), 3.14159265358979323846);

    CMklArray t = mkl::transpose(Matrix(2, 3, {1, 2, 3, 4, 5, 6}));
    // Unlike the lazy Transpose member, this function returns an array already stored in its new
    // order.
    EXPECT_FALSE(t.IsTransposed());
    EXPECT_EQ(RowWise(t), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    try {
        mkl::error("my text");
        ADD_FAILURE();
    } catch (const CMklException& e) {
        EXPECT_EQ(e.GetKind(), MklUserError);
        EXPECT_STREQ(e.Description(), "my text");
    }
}

TEST(MklConstruction, RepmatAndConcatenation)
{
    CMklArray r = mkl::repmat(Matrix(1, 2, {1, 2}), 2, 2);
    EXPECT_EQ(r.Size(1), 2);
    EXPECT_EQ(RowWise(r), (std::vector<double>{1, 2, 1, 2, 1, 2, 1, 2}));
    // A repeat count of 0 acts as 1, so the 2 by 1 column is repeated three times across and not
    // emptied.
    EXPECT_EQ(RowWise(mkl::repmat(Matrix(2, 1, {1, 2}), 0, 3)),
              (std::vector<double>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(RowWise(mkl::repmat(3.0, 1, 1)), std::vector<double>{3.0});

    CMklArray h = mkl::horzcat(Matrix(2, 1, {1, 2}), Matrix(2, 1, {3, 4}));
    EXPECT_EQ(RowWise(h), (std::vector<double>{1, 3, 2, 4}));
    ExpectMklError(
        [] {
            mkl::horzcat(Matrix(2, 1, {1, 2}), Matrix(3, 1, {1, 2, 3}));
        },
        MklIndexError, 6);
    // An empty array isn't skipped: its 0 rows don't match 1 row, so joining fails.
    ExpectMklError([] { mkl::horzcat(CMklArray(), Matrix(1, 2, {1, 2})); }, MklIndexError, 6);
    CMklArray v = mkl::vertcat(Matrix(1, 2, {1, 2}), Matrix(1, 2, {3, 4}), Matrix(1, 2, {5, 6}));
    EXPECT_EQ(RowWise(v), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // The first argument picks the dimension: 2 joins side by side, and 3 is refused.
    EXPECT_EQ(RowWise(mkl::cat(2, 1.0, 2.0)), (std::vector<double>{1, 2}));
    ExpectMklError([] { mkl::cat(3, 1.0, 2.0); }, MklIndexError, 6);
    // Doubles into a complex result fill the real parts; a complex argument widens.
    CMklArray z = mkl::horzcat(Complex(1, 1, {1}, {1}), 2.0);
    EXPECT_EQ(ImagRowWise(z), (std::vector<double>{1, 0}));
    CMklArray widened = mkl::horzcat(2.0, Complex(1, 1, {1}, {1}));
    EXPECT_EQ(ImagRowWise(widened), (std::vector<double>{0, 1}));

    // smartcat accepts unequal heights and pads the shorter argument with zeros below, whichever
    // side it is on. Heights 3 and 2 give rows (1 4), (2 5) and (3 0). An empty argument adds no
    // column.
    CMklArray s = mkl::smartcat(Matrix(3, 1, {1, 2, 3}), Matrix(2, 1, {4, 5}));
    EXPECT_EQ(RowWise(s), (std::vector<double>{1, 4, 2, 5, 3, 0}));
    CMklArray s2 = mkl::smartcat(Matrix(1, 1, {4}), Matrix(2, 1, {1, 2}));
    EXPECT_EQ(RowWise(s2), (std::vector<double>{4, 1, 0, 2}));
    EXPECT_EQ(RowWise(mkl::smartcat(CMklArray(), Matrix(1, 1, {9}))), std::vector<double>{9});
}

TEST(MklConstruction, RealImagConj)
{
    CMklArray z = Complex(1, 3, {1, 3, 5}, {2, -4, 6});
    EXPECT_EQ(RowWise(mkl::real(z)), (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(RowWise(mkl::imag(z)), (std::vector<double>{2, -4, 6}));
    CMklArray c = mkl::conj(z);
    EXPECT_EQ(RowWise(c), (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(ImagRowWise(c), (std::vector<double>{-2, 4, -6}));
    // The source is read again because conj must not flip the signs in z itself.
    EXPECT_EQ(ImagRowWise(z), (std::vector<double>{2, -4, 6}));
    // A real array has an empty imaginary part, not one filled with zeros.
    EXPECT_TRUE(mkl::imag(Matrix(1, 2, {1, 2})).IsEmpty());
    EXPECT_EQ(RowWise(mkl::real(Matrix(1, 2, {1, 2}))), (std::vector<double>{1, 2}));
    ExpectMklText([] { mkl::real(IntMatrix(1, 1, {1})); }, MklTypeError,
                  "Integer type not supported for function real.");
    EXPECT_EQ(RowWise(mkl::conj(Matrix(1, 1, {4}))), std::vector<double>{4});
}

namespace {

// Reference DFT in extended precision.
std::vector<std::pair<long double, long double>> Dft(const std::vector<double>& re,
                                                     const std::vector<double>& im)
{
    const std::size_t n = re.size();
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<std::pair<long double, long double>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        long double a = 0, b = 0;
        for (std::size_t t = 0; t < n; ++t) {
            // The angle repeats every n steps, so reducing k * t first keeps it within one turn
            // and preserves precision. For n = 4096 and k = t = 4095 the product 16769025 reduces
            // to 1.
            const long double w = -2 * pi * static_cast<long double>((k * t) % n) / n;
            const long double c = std::cos(w), s = std::sin(w);
            // This adds (re + i im)(c + i s), split into its real part a and imaginary part b.
            a += re[t] * c - im[t] * s;
            b += re[t] * s + im[t] * c;
        }
        out[k] = {a, b};
    }
    return out;
}

} // namespace

TEST(MklFft, WorkedExamples)
{
    // Length 0 means the input's own length. A single leading 1 has a flat spectrum, so each bin
    // is exactly 1.
    CMklArray X = mkl::fft(Matrix(1, 4, {1, 0, 0, 0}), 0);
    EXPECT_EQ(X.GetDataType(), MklComplex);
    EXPECT_EQ(X.Size(1), 1);
    EXPECT_EQ(RowWise(X), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(ImagRowWise(X), (std::vector<double>{0, 0, 0, 0}));
    // The length 3 isn't a power of two and is refused, not padded.
    ExpectMklError([] { mkl::fft(Matrix(1, 3, {1, 1, 1}), 0); }, MklTransformLength, 9);
    ExpectMklError([] { mkl::fft(IntMatrix(2, 1, {1, 1}), 0); }, MklTypeError, 10);

    // Four zeros are appended to reach 8 points. Bin 0 is the plain sum, 4, and bin k sits at
    // index k + 1.
    CMklArray padded = mkl::fft(Matrix(4, 1, {1, 1, 1, 1}), 8);
    EXPECT_EQ(padded.Size(1), 8);
    EXPECT_NEAR(padded.GetAt(1).re, 4.0, 1e-15);
    EXPECT_NEAR(padded.GetAt(3).re, 0.0, 1e-15); // bin 2 of a 4-wide pulse in 8 points
    EXPECT_NEAR(padded.GetAt(3).im, 0.0, 1e-15);

    // Each column of a matrix is transformed on its own.
    CMklArray two = mkl::fft(Matrix(2, 2, {1, 1, 1, -1}), 0);
    EXPECT_EQ(RowWise(two), (std::vector<double>{2, 0, 0, 2}));

    EXPECT_EQ(RowWise(mkl::fft(Matrix(1, 1, {3}), 0)), std::vector<double>{3});

    // A transposed view is transformed along the columns it shows, not those of its block.
    CMklArray shown = Matrix(2, 4, {1, 0, 0, 0, 1, 1, 1, 1});
    shown.TransposeInPlace(); // columns (1 0 0 0) and (1 1 1 1)
    // The first column gives 1, 1, 1, 1 and the second 4, 0, 0, 0, so reading by row alternates
    // between them.
    const CMklArray byColumn = mkl::fft(shown, 0);
    EXPECT_EQ(RowWise(byColumn), (std::vector<double>{1, 4, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(ImagRowWise(byColumn), std::vector<double>(8, 0.0));
}

TEST(MklFft, MatchesADirectTransformAndInverts)
{
    // The fixed seed gives the same input on each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int n = 2; n <= 4096; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<double> re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n), 0);
        for (double& v : re)
            v = value(random);
        const CMklArray x(n, 1, re.data(), nullptr);
        const CMklArray X = mkl::fft(x, 0);
        const auto expected = Dft(re, im);
        // Errors are summed and divided by the summed magnitudes, because a single bin may be
        // close to zero and would make its own relative error meaningless.
        long double err = 0, norm = 0;
        for (int k = 0; k < n; ++k) {
            const MklElement e = X.GetAt(k + 1);
            err += std::hypot(e.re - expected[k].first, e.im - expected[k].second);
            norm += std::hypot(expected[k].first, expected[k].second);
        }
        EXPECT_LT(err / norm, 1e-12);

        // The spectrum came from real data, so the round trip must return a double array, not a
        // complex one with tiny imaginary parts.
        const CMklArray back = mkl::ifft(X);
        EXPECT_EQ(back.GetDataType(), MklDouble);
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR(back.GetAt(k + 1).re, re[k], 1e-13);
    }

    // Complex input: the transform of a complex column.
    std::vector<double> re = {1, 2, -1, 0.5}, im = {0, -1, 3, 2};
    // The loop above passes zero imaginary parts to Dft, so only this case exercises the terms
    // that use im.
    const CMklArray X = mkl::fft(CMklArray(4, 1, re.data(), im.data()), 0);
    const auto expected = Dft(re, im);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(X.GetAt(k + 1).re, static_cast<double>(expected[k].first), 1e-14);
        EXPECT_NEAR(X.GetAt(k + 1).im, static_cast<double>(expected[k].second), 1e-14);
    }
}
