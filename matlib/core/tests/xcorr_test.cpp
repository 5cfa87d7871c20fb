// xcorr and mxcorr: the worked vectors and scalings, every option against a direct lag sum for
// vectors, matrices, complex and long signals, the argument forms, messages and counts.

#include "LibraryFixture.h"
#include "ResponseReference.h"

#include <numrt/Numrt.h>

#include <complex>
#include <string>

namespace {

using namespace numrt;

// R(k) = sum_n x(n + k) conj(y(n)) for k = -maxlag .. maxlag, as a column, scaled as option says
// (coeff with the energies of x and y).
Array directLagSum(const Array& x, const Array& y, int maxlag, const std::string& option)
{
    // The length comes from x alone and both signals are read at 1..n, so y needs at least n
    // elements. Tests with unequal lengths pad the shorter signal with zeros before calling.
    const int n = x.numel();
    // Lag k lives at zero-based place k + maxlag, so lag zero sits in the middle of the 2 maxlag +
    // 1 rows.
    Array R = zeros(2 * maxlag + 1, 1);
    double ex = 0, ey = 0;
    for (int i = 1; i <= n; ++i) {
        ex += std::norm(x.complexValue(i));
        ey += std::norm(y.complexValue(i));
    }
    for (int k = -maxlag; k <= maxlag; ++k) {
        std::complex<double> sum = 0;
        // Terms that reach outside 1..n are skipped, which treats the signals as zero there. For x
        // = y = (1, 2, 3) and k = 1 only i = 1, 2 count: 2*1 + 3*2 = 8. Lags of n or more leave
        // the sum at zero.
        for (int i = 1; i <= n; ++i)
            if (i + k >= 1 && i + k <= n)
                sum += x.complexValue(i + k) * std::conj(y.complexValue(i));
        // That sum of 8 becomes 8/3 as biased, 8/2 = 4 as unbiased and 8/14 as coeff. The unbiased
        // divisor n - |k| reaches zero at |k| = n, so callers keep maxlag below n for it. An
        // option outside these three leaves the sum unscaled.
        if (option == "biased")
            sum /= n;
        else if (option == "unbiased")
            sum /= n - std::abs(k);
        else if (option == "coeff")
            sum /= std::sqrt(ex * ey);
        R.mutableRealData()[k + maxlag] = sum.real();
        if (x.isComplex() || y.isComplex())
            R.mutableImagData()[k + maxlag] = sum.imag();
    }
    return R;
}

Array randomMatrix(int rows, int cols, unsigned seed)
{
    Array m = zeros(rows, cols);
    // Each column gets a seed of its own, 97 apart, so seed 80 fills its two columns from 177 and
    // 274.
    for (int j = 1; j <= cols; ++j)
        m(all, j) = randomColumn(rows, seed + 97 * static_cast<unsigned>(j));
    return m;
}

// A complex signal uses up seed and seed + 1, one for each part, so callers that want independent
// signals step their seeds by at least two.
Array randomSignal(int n, unsigned seed, bool complexValued)
{
    return complexValued ? complex(randomColumn(n, seed), randomColumn(n, seed + 1))
                         : randomColumn(n, seed);
}

using Xcorr = StartedLibrary;

TEST_F(Xcorr, WorkedVectorsAndScalings)
{
    const Array a = row({1, 2, 3}), aColumn = column({1, 2, 3}), ones3 = column({1, 1, 1});
    Array lags;
    // A null input stands for an argument left out, and the lags come back through the first
    // pointer. Three samples without a maxlag give lags -2 .. 2, and a row input gives a row.
    const Array c = mlfXcorr(&lags, &a, nullptr, nullptr, nullptr);
    EXPECT_EQ(c.dims(), (Dims{1, 5}));
    EXPECT_LT(relativeError(c, row({3, 8, 14, 8, 3})), 1e-15);
    EXPECT_EQ(relativeError(lags, row({-2, -1, 0, 1, 2})), 0.0);
    // An uneven pair fixes the direction of the lags: at k = 1 the sum is 2 + 3 = 5, at k = -1 it
    // is 1 + 2 = 3. Swapping the signals or negating k would mirror the result and fail here.
    EXPECT_LT(relativeError(mlfXcorr(nullptr, &aColumn, &ones3, nullptr, nullptr),
                            column({1, 3, 6, 5, 3})),
              1e-15);
    // The unscaled sums are 3, 8, 14, 8, 3. Biased divides them all by 3, unbiased by 1, 2, 3, 2,
    // 1, and coeff by the energy 14, so its middle value is 1. The upper-case word shows that case
    // is ignored.
    const struct
    {
        const char* option;
        Array expected;
    } scalings[] = {
        {"biased", column({1, 8.0 / 3, 14.0 / 3, 8.0 / 3, 1})},
        {"unbiased", column({3, 4, 14.0 / 3, 4, 3})},
        {"coeff", column({3.0 / 14, 8.0 / 14, 1, 8.0 / 14, 3.0 / 14})},
        {"none", column({3, 8, 14, 8, 3})},
        {"COEFF", column({3.0 / 14, 8.0 / 14, 1, 8.0 / 14, 3.0 / 14})},
        {"", column({3, 8, 14, 8, 3})},
    };
    for (const auto& s : scalings) {
        SCOPED_TRACE(s.option);
        const Array option(s.option);
        EXPECT_LT(relativeError(mlfXcorr(nullptr, &aColumn, &option, nullptr, nullptr), s.expected),
                  1e-15);
    }
}

TEST_F(Xcorr, EveryOptionAgainstTheDirectLagSum)
{
    const struct
    {
        const char* what;
        int length;
        int maxlag; // -1: the default
        bool complexValued;
    } cases[] = {
        {"short real", 37, -1, false},
        {"short complex", 37, -1, true},
        {"10000 samples, maxlag 100 (256-point sections)", 10000, 100, false},
        {"100 samples, maxlag 1 (nfft raised to 64)", 100, 1, false},
        {"10000 samples, maxlag 1 (nfft raised to 4096)", 10000, 1, true},
        {"maxlag beyond the signal", 20, 30, false},
        {"maxlag 0", 50, 0, false},
        {"two rows, maxlag 0", 2, 0, false},
        {"sections end on the last row", 129, 31, true},
    };
    for (const auto& c : cases)
        for (const std::string option : {"none", "coeff", "biased", "unbiased"}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << option);
            // The expected default is length - 1, the largest lag at which the signals still
            // overlap.
            const int maxlag = c.maxlag < 0 ? c.length - 1 : c.maxlag;
            if (option == "unbiased" && maxlag >= c.length)
                continue; // divides by zero and by negative counts beyond the signal
            // The two seed bases lie 100 apart, so x and y never share a seed: length 37 takes 137
            // and 138 for x, 237 and 238 for y.
            const Array x =
                randomSignal(c.length, 100 + static_cast<unsigned>(c.length), c.complexValued);
            const Array y =
                randomSignal(c.length, 200 + static_cast<unsigned>(c.length), c.complexValued);
            const Array lag(static_cast<double>(maxlag)), word(option);
            const Array* lagArg = c.maxlag < 0 ? nullptr : &lag;
            const Array empty;
            // The option moves with the form: the second argument when no maxlag is given,
            // otherwise the fourth, with an empty second signal holding the place. The cross call
            // below always uses four places, so there an empty maxlag must select the default.
            const Array autoc = mlfXcorr(nullptr, &x, lagArg ? &empty : &word,
                                         lagArg ? lagArg : nullptr, lagArg ? &word : nullptr);
            const Array cross = mlfXcorr(nullptr, &x, &y, lagArg ? lagArg : &empty, &word);
            EXPECT_LT(relativeError(autoc, directLagSum(x, x, maxlag, option)), 1e-12);
            EXPECT_LT(relativeError(cross, directLagSum(x, y, maxlag, option)), 1e-12);
            // Real input must not come back with an imaginary part left over from a complex
            // transform.
            EXPECT_EQ(autoc.isComplex(), c.complexValued);
        }
}

TEST_F(Xcorr, MatrixGivesEveryOrderedPair)
{
    // Seeds 1, 3 and 5 leave room for the second seed each complex column draws.
    const Array A =
        horzcat(randomSignal(100, 1, true), randomSignal(100, 3, true), randomSignal(100, 5, true));
    for (const int maxlag : {99, 10}) // one section; sections of 16 rows
        for (const std::string option : {"none", "coeff", "biased", "unbiased"}) {
            SCOPED_TRACE(testing::Message() << option << ", maxlag " << maxlag);
            const Array word(option), lag(static_cast<double>(maxlag));
            const int rows = 2 * maxlag + 1;
            const Array c = mlfXcorr(nullptr, &A, &lag, &word, nullptr);
            // Three columns give 3*3 = 9 pairs, each with 199 rows for maxlag 99 or 21 for maxlag
            // 10.
            ASSERT_EQ(c.dims(), (Dims{rows, 9}));
            for (int p = 1; p <= 3; ++p)
                for (int q = 1; q <= 3; ++q) {
                    // The second column of the pair runs fastest: (1, 1), (1, 2), (1, 3), (2, 1),
                    // so the pair (2, 3) is in column 6.
                    const Array column = c(all, (p - 1) * 3 + q);
                    const Array ap = A(all, p), aq = A(all, q);
                    EXPECT_LT(relativeError(column, directLagSum(ap, aq, maxlag, option)), 1e-12)
                        << p << "," << q;
                }
            // Columns 1, 5 and 9 pair a column with itself, where lag zero is a sum of squared
            // magnitudes and must be real to the last bit. For maxlag 10 and column 5 the index is
            // 4*21 + 10 = 94.
            for (int col : {1, 5, 9})
                EXPECT_EQ(c.imagData()[(col - 1) * rows + maxlag], 0.0) << col;
            // Column 2 pairs different signals, so its lag zero must keep an imaginary part. This
            // catches a result whose middle row is cleared in all columns.
            EXPECT_NE(c.imagData()[(2 - 1) * rows + maxlag], 0.0);
        }
}

TEST_F(Xcorr, VectorsOfDifferentLengths)
{
    const Array three = column({1, 2, 3}), five = column({1, 0, -1, 2, 1});
    Array lags;
    const Array c = mlfXcorr(&lags, &three, &five, nullptr, nullptr);
    EXPECT_EQ(lags.numel(), 9); // maxlag defaults to 4
    // The shorter signal is extended at its end to the longer one's length, which keeps its
    // samples at the same indices and so leaves the lags unshifted.
    const Array padded = column({1, 2, 3, 0, 0});
    EXPECT_LT(relativeError(c, directLagSum(padded, five, 4, "none")), 1e-14);
    // The word stands in the maxlag place here, as in the form (a, vector, text). Equal lengths
    // are needed for scalings other than none.
    const Array coeff("coeff");
    EXPECT_EQ(errorOf([&] { mlfXcorr(nullptr, &three, &five, &coeff, nullptr); }).message(),
              "OPTION must be 'none' for different length vectors A and B");
}

TEST_F(Xcorr, ZeroLagOfAnAutocorrelationIsExactlyReal)
{
    const Array x = randomSignal(77, 9, true);
    const Array c = mlfXcorr(nullptr, &x, nullptr, nullptr, nullptr);
    // 77 samples give maxlag 76, so zero-based index 76 is lag zero.
    EXPECT_EQ(c.imagData()[76], 0.0);
    // Passing the same signal twice takes the two-signal form and must still give an exact zero.
    const Array same = mlfXcorr(nullptr, &x, &x, nullptr, nullptr);
    EXPECT_EQ(same.imagData()[76], 0.0);
}

TEST_F(Xcorr, ArgumentForms)
{
    const Array a = column({1, 2, 3, 4}), b = column({2, -1, 0, 1}), two(2.0), empty,
                biased("biased");
    // The second argument is told apart by its kind: text is the option, a scalar is maxlag, a
    // vector is the second signal and an empty array is skipped. With four samples the forms
    // without a number expect maxlag 3.
    const struct
    {
        const char* what;
        std::vector<const Array*> inputs;
        Array expected;
    } forms[] = {
        {"(a)", {&a}, directLagSum(a, a, 3, "none")},
        {"(a, text)", {&a, &biased}, directLagSum(a, a, 3, "biased")},
        {"(a, number)", {&a, &two}, directLagSum(a, a, 2, "none")},
        {"(a, vector)", {&a, &b}, directLagSum(a, b, 3, "none")},
        {"(a, vector, text)", {&a, &b, &biased}, directLagSum(a, b, 3, "biased")},
        {"(a, vector, number)", {&a, &b, &two}, directLagSum(a, b, 2, "none")},
        {"(a, number, text)", {&a, &two, &biased}, directLagSum(a, a, 2, "biased")},
        {"(a, empty, text)", {&a, &empty, &biased}, directLagSum(a, a, 3, "biased")},
        {"(a, empty, number)", {&a, &empty, &two}, directLagSum(a, a, 2, "none")},
        {"(a, b, maxlag, option)", {&a, &b, &two, &biased}, directLagSum(a, b, 2, "biased")},
        {"(a, empty, maxlag, option)",
         {&a, &empty, &two, &biased},
         directLagSum(a, a, 2, "biased")},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        Results out(2);
        // The entry point takes a pointer to non-const slots, which the const table row cannot
        // give, hence the copy.
        std::vector<const Array*> prhs = f.inputs;
        mlxXcorr(2, out.data(), static_cast<int>(prhs.size()), prhs.data());
        EXPECT_LT(relativeError(out[0], f.expected), 1e-14);
        // The second output holds one lag for each correlation row, also when maxlag is given.
        EXPECT_EQ(out[1].numel(), f.expected.numel());
    }
}

TEST_F(Xcorr, MessagesAndCounts)
{
    const Array a = column({1, 2, 3, 4}), b = column({1, 2, 3, 4}), one(1.0), two(2.0),
                lagVector = row({1, 2}), word("coeff"), wrong("sideways"), matrix = zeros(4, 2),
                A = horzcat(randomColumn(4, 1), randomColumn(4, 2));
    // Each row is one call that must fail, compared by its full message. The counts go through the
    // mlx entry point, since the typed function fixes its number of arguments.
    const struct
    {
        const char* what;
        std::vector<const Array*> inputs;
        int nlhs;
        std::string message;
    } cases[] = {
        {"no input", {}, 1, "Not enough input arguments."},
        {"scalar a", {&one}, 1, "1st input argument must be a vector or matrix."},
        {"text second of three", {&a, &word, &two}, 1, "argument list not in correct order"},
        {"two numbers", {&a, &one, &two}, 1, "3rd arg is maxlag, 2nd arg cannot be scalar"},
        {"vector maxlag", {&a, &b, &lagVector}, 1, "maxlag must be a scalar"},
        {"matrix b", {&a, &matrix}, 1, "B must be a vector (min(size(B))==1)."},
        {"vector b, matrix a", {&A, &b}, 1, "When B is a vector, A must be a vector."},
        {"unknown option", {&a, &wrong}, 1, "Unknown OPTION"},
        {"five inputs",
         {&a, &b, &two, &word, &word},
         1,
         "Run-time Error: File: xcorr Line: 1 Column: 1 The function \"xcorr\" was called with "
         "more than the declared number of inputs (4)."},
        {"three outputs",
         {&a},
         3,
         "Run-time Error: File: xcorr Line: 1 Column: 1 The function \"xcorr\" was called with "
         "more than the declared number of outputs (2)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Three slots cover the largest nlhs in the table.
        Results out(3);
        std::vector<const Array*> prhs = c.inputs;
        EXPECT_EQ(errorOf([&] {
                      mlxXcorr(c.nlhs, out.data(), static_cast<int>(prhs.size()), prhs.data());
                  }).message(),
                  c.message);
    }
    const Array minusOne(-1.0);
    EXPECT_EQ(errorOf([&] { mlfXcorr(nullptr, &a, &b, &minusOne, nullptr); }).message(),
              "maxlag must be a non-negative integer");
    // 1.5 fails as a fraction, while 1e12 is a whole number and so must get past that check and be
    // refused for its size.
    const Array half(1.5), huge(1e12);
    EXPECT_EQ(errorOf([&] { mlfXcorr(nullptr, &a, &b, &half, nullptr); }).message(),
              "maxlag must be a non-negative integer");
    EXPECT_EQ(errorOf([&] { mlfXcorr(nullptr, &a, &b, &huge, nullptr); }).message(),
              "maxlag is too large");
}

using Mxcorr = StartedLibrary;

TEST_F(Mxcorr, LagsFromZeroAndExactZerosBeyondTheSignal)
{
    const Array a = column({1, 2, 3});
    // Three samples give 2*3 - 1 = 5 rows that start at lag 0. Lags 3 and 4 have no overlap, so
    // they must be exact zeros and not rounding residue.
    const Array C = mlfMxcorr(&a, nullptr, nullptr);
    ASSERT_EQ(C.dims(), (Dims{5, 1}));
    EXPECT_LT(relativeError(C(span(1, 3)), column({14, 8, 3})), 1e-15);
    EXPECT_EQ(C.value(4), 0.0);
    EXPECT_EQ(C.value(5), 0.0);

    // The length argument counts rows, not the largest lag: 2 keeps lags 0 and 1.
    const Array L(2.0);
    EXPECT_LT(relativeError(mlfMxcorr(&a, &L, nullptr), column({14, 8})), 1e-15);

    const Array A = randomMatrix(6, 2, 80), B = randomMatrix(4, 3, 81), L4(4.0);
    const Array pairs = mlfMxcorr(&A, &B, &L4);
    ASSERT_EQ(pairs.dims(), (Dims{4, 6}));
    // B's column runs fastest, so the pair n = 2, m = 1 is in column 4 of the six.
    for (int n = 1; n <= 2; ++n)
        for (int m = 1; m <= 3; ++m) {
            const Array an = A(all, n);
            // B has four rows and A six, so two zeros bring them level for the direct sum.
            const Array bm = vertcat(B(all, m), zeros(2, 1));
            // Four rows mean lags 0 .. 3. The direct sum returns lags -3 .. 3 in seven rows, of
            // which 4 .. 7 are the ones from zero up.
            const Array full = directLagSum(an, bm, 3, "none");
            EXPECT_LT(relativeError(pairs(all, (n - 1) * 3 + m), full(span(4, 7))), 1e-13);
        }

    // A row must give the same column as its transpose, bit for bit.
    const Array rowA = a.transpose();
    EXPECT_EQ(relativeError(mlfMxcorr(&rowA, nullptr, nullptr), C), 0.0);
}

TEST_F(Mxcorr, MessagesAndCounts)
{
    const Array a = column({1, 2, 3}), single(5.0), L(3.0);
    EXPECT_EQ(errorOf([&] { mlfMxcorr(&a, &single, &L); }).message(),
              "3rd arg is maxlag, 2nd arg cannot be scalar");
    Results out(2);
    // One list serves all three calls, and the count passed with it says how many entries are in
    // use: four, one or none.
    const Array* prhs[] = {&a, &a, &L, &L};
    EXPECT_EQ(errorOf([&] { mlxMxcorr(1, out.data(), 4, prhs); }).message(),
              "Run-time Error: File: mxcorr Line: 1 Column: 1 The function \"mxcorr\" was called "
              "with more than the declared number of inputs (3).");
    EXPECT_EQ(errorOf([&] { mlxMxcorr(2, out.data(), 1, prhs); }).message(),
              "Run-time Error: File: mxcorr Line: 1 Column: 1 The function \"mxcorr\" was called "
              "with more than the declared number of outputs (1).");
    EXPECT_EQ(errorOf([&] { mlxMxcorr(1, out.data(), 0, prhs); }).message(),
              "Not enough input arguments.");
}

} // namespace
