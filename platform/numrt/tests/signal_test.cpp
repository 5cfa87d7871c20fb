/*
 * Holds transforms, filters, convolution, interpolation, phase unwrapping, polynomials and
 * detrending to known results. Most of these are read by OracleData from one text file per topic
 * and looked up by key, so an input built here and its stored entry must change together. Where
 * two code paths are compared, the test computes the plain answer itself: oneStepFilter for the
 * filter, a long double double loop for long convolutions. closeArray allows for rounding; shapes,
 * error texts and values that must agree bit for bit are compared exactly.
 */
#include "OracleData.h"
#include "TestSupport.h"

#include <limits>
#include <thread>
#include <vector>

using namespace numrt;
using numrt::test::closeArray;
using numrt::test::messageOf;
using numrt::test::OracleData;
using numrt::test::sameArray;
using numrt::test::wave;
using numrt::test::wave2;

namespace {

// The bound for stored results; checks that expect closer agreement write their own, such as 1e-14
// for a column against its separate transform.
constexpr double kTolerance = 1e-12;

Array complexWave(int n)
{
    return complex(wave(n), wave2(n));
}

// The real filter one sample at a time, the coefficients (as many of b as of a) divided by a's
// first.
std::vector<double> oneStepFilter(const Array& b, const Array& a, const Array& x)
{
    const int taps = b.numel();
    const int length = x.numel();
    // z carries the state from one sample to the next and starts at rest. Only the first taps - 1
    // elements are used.
    std::vector<double> bn(taps), an(taps), z(taps, 0.0), y(length);
    for (int i = 0; i < taps; ++i) {
        // After this division an[0] is 1 and drops out of the recursion; the feedback uses an[1]
        // and up. A zero in a[0] is not handled here, so callers must pass a non-zero one.
        bn[i] = b.realData()[i] / a.realData()[0];
        an[i] = a.realData()[i] / a.realData()[0];
    }
    const int order = taps - 1;
    // With b = {1, 0}, a = {1, -2} and an impulse, the first output is 1 and leaves 0 * 1 + 2 * 1
    // = 2 in z[0]; the next output is 2 and leaves 4, doubling at each sample.
    for (int k = 0; k < length; ++k) {
        const double xv = x.realData()[k];
        // The output is formed before the state moves on, since it needs z[0] as the previous
        // sample left it.
        const double yk = bn[0] * xv + (order > 0 ? z[0] : 0.0);
        // Must run upwards: z[i] takes z[i + 1] from the previous sample, which a downward loop
        // would already have overwritten.
        for (int i = 0; i + 1 < order; ++i)
            z[i] = bn[i + 1] * xv + z[i + 1] - an[i + 1] * yk;
        // The last state element has no successor to add, and with a single coefficient there is
        // no state at all.
        if (order > 0)
            z[order - 1] = bn[order] * xv - an[order] * yk;
        y[k] = yk;
    }
    return y;
}

} // namespace

TEST(Fft, MatchesTheReferenceAtEveryLength)
{
    const OracleData ref("fft.txt");
    // Covers the trivial length 1, small primes, powers of two, and 4094 = 2 x 23 x 89, which has
    // large prime factors.
    for (int n : {1, 2, 3, 7, 8, 4094, 4096}) {
        SCOPED_TRACE(n);
        const std::string tag = std::to_string(n);
        // The stored entry lists which bins to compare, so the reference need not hold the whole
        // transform.
        const Array picks = ref["picks_" + tag];
        const Array X = fft(wave(n));
        EXPECT_TRUE(closeArray(X(picks), ref["fft_" + tag], kTolerance));
        // The inverse is given a complex input of its own, so it is checked against the reference
        // and not only as the opposite of fft.
        const Array Z = ifft(complexWave(n));
        EXPECT_TRUE(closeArray(Z(picks), ref["ifft_" + tag], kTolerance));
        // the inverse undoes the transform
        EXPECT_TRUE(closeArray(real(ifft(X)), wave(n), kTolerance));
    }
}

TEST(Fft, LengthsDimensionsAndShapes)
{
    const OracleData ref("fft.txt");
    const Array m = horzcat(wave(8), wave2(8), times(wave(8), wave2(8)));
    // A length above the input's pads with zeros, here 7 samples to 10, and a length below it
    // cuts, here 8 samples to 5.
    EXPECT_TRUE(closeArray(fft(wave(7), 10), ref["fft_pad_10"], kTolerance));
    EXPECT_TRUE(closeArray(fft(wave(8), 5), ref["fft_cut_5"], kTolerance));
    EXPECT_TRUE(closeArray(fft(m), ref["fft_columns"], kTolerance));
    // The signals now lie along the rows, so dimension 2 is asked for; the empty length keeps the
    // input's own 8.
    EXPECT_TRUE(closeArray(fft(m.transpose(), Array(), 2), ref["fft_rows"], kTolerance));
    EXPECT_TRUE(closeArray(fft(wave(7).transpose()), ref["fft_row"], kTolerance));
    EXPECT_TRUE(closeArray(ifft(m.transpose(), 12, 2), ref["ifft_rows_pad"], kTolerance));

    EXPECT_TRUE(sameArray(fft(Array()), Array()));
    // Length 0 empties the transformed dimension only, so the column becomes 0 x 1.
    EXPECT_EQ(fft(wave(4), 0).dims(), (Dims{0, 1, 1}));
    EXPECT_EQ(fft(zeros(1, 0)).dims(), (Dims{1, 0, 1}));
    EXPECT_EQ(messageOf([] { fft(wave(4), -1); }),
              "FFT length must be a non-negative integer scalar.");
}

TEST(Fft, RealColumnsMatchTheirOwnTransformsAndMirrorExactly)
{
    // Each real column's bins are made in the result's own storage, running into the next
    // column's; the lengths put columns on and off the vector alignment.
    const struct
    {
        int n, cols;
    } cases[] = {{1, 3}, {2, 3}, {7, 4}, {8, 3}, {12, 3}, {64, 5}, {4096, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " x " << c.cols);
        std::vector<Array> columns;
        // The columns differ in wave or in scale (times 1 and times 3 for the first and third), so
        // a result written to the wrong column would show.
        for (int j = 0; j < c.cols; ++j)
            columns.push_back(j % 2 ? wave2(c.n) : times(wave(c.n), j + 1.0));
        const Array m = horzcat(columns);
        for (bool inverse : {false, true}) {
            SCOPED_TRACE(inverse ? "ifft" : "fft");
            // along the columns, also where one row makes m a row
            const Array X = inverse ? ifft(m, Array(), 1) : fft(m, Array(), 1);
            ASSERT_EQ(X.dims(), m.dims());
            for (int j = 0; j < c.cols; ++j) {
                const Array alone = inverse ? ifft(columns[j]) : fft(columns[j]);
                EXPECT_TRUE(closeArray(X(all, j + 1), alone, 1e-14)) << "column " << j + 1;
                // Turns a zero-based bin k of column j into the one-based index over all columns:
                // with n = 8, j = 2 and k = 3 it reads element 20.
                const auto bin = [&](int k) { return X.complexValue(j * c.n + k + 1); };
                // Bin 0 is a plain sum of real values, so its imaginary part must be exactly zero,
                // not merely small.
                EXPECT_EQ(bin(0).imag(), 0.0);
                // For an even length, bin n / 2 is its own mirror image and must be real as well;
                // an odd length has no such bin.
                if (c.n % 2 == 0) {
                    EXPECT_EQ(bin(c.n / 2).imag(), 0.0);
                }
                // Bin n - k must be the exact conjugate of bin k: for n = 7, bin 6 mirrors bin 1.
                // Length 1 has no pairs and skips the loop.
                for (int k = 1; k < c.n; ++k)
                    ASSERT_EQ(bin(c.n - k), std::conj(bin(k)))
                        << "column " << j + 1 << " bin " << k;
            }
        }
    }
}

TEST(Fft, RepeatedTransformsAreIdentical)
{
    const Array x = wave(4094);
    const Array first = fft(x);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(sameArray(fft(x), first));
    // a column in the middle of a matrix gives the same values as on its own
    const Array m = horzcat(wave2(4094), x);
    EXPECT_TRUE(closeArray(fft(m)(all, 2), first, 1e-15));
}

TEST(Fft, ThreadsShareThePlansAndGetTheSameResults)
{
    const int lengths[] = {7, 8, 100, 4094, 4096, 17};
    // Computed before any thread starts and only read afterwards, so the threads can share it
    // without a lock.
    std::vector<Array> expected;
    for (int n : lengths)
        expected.push_back(fft(complexWave(n)));
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes only its own element and the vector is never
    // resized, so no lock is needed. The assertion waits until the threads are done.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (std::size_t k = 0; k < std::size(lengths); ++k) {
                    // The start is shifted by t, so thread 0 begins with length 7 while thread 1
                    // begins with 8, and the index wraps round after 17. The extra length below is
                    // distinct for each thread and round, as round stays under 10: thread 2 in
                    // round 3 uses 1023.
                    const int n = lengths[(k + t) % std::size(lengths)];
                    const std::size_t at = (k + t) % std::size(lengths);
                    // a fresh length per thread as well, planned while the others run
                    fft(wave(1000 + 10 * t + round));
                    if (!sameArray(fft(complexWave(n)), expected[at]))
                        ++mismatches[t];
                }
        });
    }
    // Joining must come before the counters are read, and a thread destroyed while still joinable
    // would end the program.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(Filter, MatchesTheReference)
{
    const OracleData ref("filter.txt");
    const Array x = wave(50);
    EXPECT_TRUE(
        closeArray(filter(row({0.2, 0.3, 0.1}), row({1, -0.5, 0.25}), x), ref["iir"], kTolerance));
    // Dividing by a's first element, 2, makes this the filter {0.5, 1} over {1, 0.5}.
    EXPECT_TRUE(closeArray(filter(row({1, 2}), row({2, 1}), x), ref["normalised"], kTolerance));
    EXPECT_TRUE(closeArray(filter(row({1, -1, 0.5, 0.25}), 1, x), ref["fir"], kTolerance));
    EXPECT_TRUE(closeArray(filter(row({0.5, 0.5}), row({1, -0.9}), horzcat(x, wave2(50))),
                           ref["columns"], kTolerance));
    EXPECT_TRUE(closeArray(filter(row({0.2, 0.3, 0.1}), row({1, -0.5, 0.25}), x.transpose()),
                           ref["row"], kTolerance));
    EXPECT_TRUE(closeArray(
        filter(horzcat(1, std::complex<double>(0, 0.5)), row({1, -0.3}), complexWave(50)),
        ref["complex"], kTolerance));
    // Every coefficient is divided by a's first one, so a zero there is an error and not a result
    // full of Inf.
    EXPECT_EQ(messageOf([] {
                  filter(1, row({0, 1}), row({1, 2}));
              }),
              "First denominator filter coefficient must be non-zero.");
    EXPECT_TRUE(sameArray(filter(1, 1, Array()), Array()));
}

// Real filters step two samples per sweep over the state, and four where the input has ended
// in zeros: the values of one sample a step in transposed direct form II, bit for bit (a zero
// may change its sign), at every order (the state's two ends), length and length of the zero
// tail, down to an impulse and an all-zero input, and on past an overflow.
TEST(Filter, SeveralSamplesAStepGiveTheOneStepValues)
{
    // ASSERT_EQ on doubles is exact but lets 0 equal -0 and Inf equal Inf, while a NaN fails. A
    // failed assertion leaves only this lambda, so the remaining combinations still run.
    const auto check = [](const Array& b, const Array& a, const Array& x) {
        const std::vector<double> expected = oneStepFilter(b, a, x);
        const Array y = filter(b, a, x);
        ASSERT_EQ(y.numel(), x.numel());
        for (int k = 0; k < x.numel(); ++k)
            ASSERT_EQ(y.realData()[k], expected[k]) << "sample " << k;
    };
    for (int taps : {1, 2, 3, 4, 5, 7, 40}) {
        for (int n : {1, 2, 5, 64, 101}) {
            // The loop variable hides the function of the same name, hence the qualified
            // numrt::zeros below.
            for (int zeros : {-1, 0, 1, 2, 3, 4, 9, 70}) { // -1: an impulse of n samples
                SCOPED_TRACE(std::to_string(taps) + " coefficients, " + std::to_string(n) +
                             " samples, " + std::to_string(zeros) + " zeros after");
                const Array b = transpose(times(wave(taps), 0.5));
                Array a = transpose(times(wave2(taps), 0.1));
                a.mutableRealData()[0] = 2.0; // filter divides by it
                // With n = 64 and zeros = 9 the input has 73 samples, the last nine zero. For -1
                // it is all zeros until the first sample is set to 1.
                Array x =
                    zeros < 0 ? numrt::zeros(n, 1) : vertcat({wave(n), numrt::zeros(zeros, 1)});
                if (zeros < 0)
                    x.mutableRealData()[0] = 1.0;
                check(b, a, x);
            }
        }
    }
    // Unstable filters overflow while they ring down: every later output is +Inf, never NaN.
    for (const Array& a : {row({1, -2}), row({1, -1, -1}), row({1, -1, -1, -1, -1, -1})}) {
        SCOPED_TRACE(std::to_string(a.numel()) + " divergent coefficients");
        // b is made as long as a because oneStepFilter needs equal counts. The 1601 samples are
        // enough to overflow even the slowest case, {1, -1, -1}: its outputs are the Fibonacci
        // numbers, which leave the range of a double near sample 1476.
        Array b = numrt::zeros(1, a.numel()), x = numrt::zeros(1601, 1);
        b.mutableRealData()[0] = 1.0;
        x.mutableRealData()[0] = 1.0;
        // Makes sure the plain filter really reaches Inf; otherwise the comparison below would not
        // cover overflow.
        EXPECT_EQ(oneStepFilter(b, a, x).back(), std::numeric_limits<double>::infinity());
        check(b, a, x);
    }
    EXPECT_TRUE(
        sameArray(filter(row({1, 2}), row({1, 0.5}), numrt::zeros(6, 1)), numrt::zeros(6, 1)));
}

TEST(Conv, MatchesTheReferenceWithItsOrientation)
{
    const OracleData ref("conv.txt");
    EXPECT_TRUE(
        closeArray(conv(wave(5).transpose(), wave2(3).transpose()), ref["rows"], kTolerance));
    // Orientations are mixed on purpose: the longer operand is the column here and the row in the
    // next check.
    EXPECT_TRUE(closeArray(conv(wave(6), wave2(3).transpose()), ref["column_long"], kTolerance));
    EXPECT_TRUE(closeArray(conv(wave(3), wave2(6).transpose()), ref["row_long"], kTolerance));
    EXPECT_TRUE(closeArray(conv(wave(4), wave2(4).transpose()), ref["equal"], kTolerance));
    EXPECT_TRUE(closeArray(conv(wave(4) + std::complex<double>(0, 1), wave2(3)), ref["complex"],
                           kTolerance));
    EXPECT_TRUE(sameArray(conv(row({1, 2}), 3), row({3, 6})));
    EXPECT_EQ(messageOf([] { conv(eye(2), 1); }), "A and B must be vectors.");
}

// Long inputs go by FFT where that is cheaper; each result stays within 1e-12 of the largest
// output of the direct sum (taken in long double), at every size and orientation.
TEST(Conv, LongInputsMatchTheDirectSum)
{
    struct Case
    {
        int longer, shorter;
        bool rows;
    };
    for (const Case c : {Case{20000, 512, false}, Case{3000, 3000, true}, Case{300, 257, false},
                         Case{4000, 100, false}, Case{100000, 64, true}, Case{5000, 40, false}}) {
        SCOPED_TRACE(std::to_string(c.longer) + " x " + std::to_string(c.shorter));
        const Array x = c.rows ? wave(c.longer).transpose() : wave(c.longer);
        const Array h = times(wave2(c.shorter), 1e3); // scaled: the bound is relative
        const Array y = conv(h, x);
        // The full convolution: every shift at which the two inputs overlap by at least one
        // sample.
        const int n = c.longer + c.shorter - 1;
        // The result lies the way x does although h, the first argument, is always a column. At
        // 3000 x 3000 neither is longer, and x still decides.
        ASSERT_EQ(y.dims(), c.rows ? (Dims{1, n, 1}) : (Dims{n, 1, 1}));
        // Each product h[j] * x[k] is added to output j + k. The cast widens before multiplying,
        // so the product is not rounded to double first.
        std::vector<long double> direct(static_cast<std::size_t>(n), 0.0L);
        for (int j = 0; j < c.shorter; ++j)
            for (int k = 0; k < c.longer; ++k)
                direct[j + k] += static_cast<long double>(h.realData()[j]) * x.realData()[k];
        long double largest = 0, worst = 0;
        for (int k = 0; k < n; ++k) {
            largest = std::max(largest, std::fabs(direct[k]));
            worst = std::max(worst, std::fabs(direct[k] - y.realData()[k]));
        }
        // Outputs near zero are judged by the largest output, not by their own size: if that is
        // 500, each may be off by 5e-10.
        EXPECT_LE(static_cast<double>(worst), 1e-12 * static_cast<double>(largest));
    }
}

TEST(Interp1, EveryMethodWithAndWithoutExtrapolation)
{
    const OracleData ref("interp1.txt");
    // Uneven spacing for the general methods; xu below is evenly spaced, as the methods marked
    // with a star expect.
    const Array xs = column({0, 1, 2.5, 3, 4.5, 6});
    const Array ys = sin(xs) + times(0.1, power(xs, 2));
    const Array xu = colon(0, 0.5, 3).transpose();
    const Array yu = times(cos(xu), exp(-xu));
    // Takes in points outside the data on both sides (-1 and 7), points on the data and points
    // between them. xiu does the same for the range 0 to 3.
    const Array xi = column({-1, 0, 0.3, 1, 2.7, 3, 4.5, 5.9, 6, 7});
    const Array xiu = column({-0.4, 0, 0.2, 0.5, 1.3, 2.9, 3, 3.6});
    struct Case
    {
        // Also the key of the reference entry, so a row can't be renamed here alone.
        const char* name;
        Array actual;
    } cases[] = {
        {"linear", interp1(xs, ys, xi)},
        {"linear_extrap", interp1(xs, ys, xi, "linear", "extrap")},
        {"cubic", interp1(xs, ys, xi, "cubic")},
        {"cubic_extrap", interp1(xs, ys, xi, "cubic", "extrap")},
        {"ulinear", interp1(xu, yu, xiu, "*linear")},
        {"ulinear_extrap", interp1(xu, yu, xiu, "*linear", "extrap")},
        {"ucubic", interp1(xu, yu, xiu, "*cubic")},
        {"ucubic_extrap", interp1(xu, yu, xiu, "*cubic", "extrap")},
        {"columns", interp1(xs, horzcat(ys, 2 * ys + 1), xi, "linear")},
        {"quick", interp1q(xs, ys, xi)},
        {"cubic_steps",
         interp1(colon(1, 6), row({0, 0, 1, 1, 0.5, 2}), colon(0.5, 0.25, 6.5), "cubic", "extrap")
             .transpose()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(closeArray(k.actual, ref[k.name], kTolerance));
    }
    // outside the range without "extrap" is NaN; the data points themselves come back
    const Array at = interp1(xs, ys, xi);
    // Elements 1 and 10 are the query points -1 and 7, on either side of the data range 0 to 6.
    EXPECT_TRUE(std::isnan(at.value(1)) && std::isnan(at.value(10)));
    EXPECT_TRUE(closeArray(interp1(xs, ys, xs, "cubic"), ys, 1e-15));
    // a row of query points gives a row
    EXPECT_EQ(interp1(xs, ys, row({1, 2})).dims(), (Dims{1, 2, 1}));
    // Two equal abscissae leave an interval of width zero, which has no slope.
    EXPECT_EQ(messageOf([&] {
                  interp1(column({0, 1, 1}), column({1, 2, 3}), 0.5);
              }),
              "The data abscissae should be distinct.");
    EXPECT_EQ(messageOf([&] { interp1(xs, ys, 1, "spline"); }), "Invalid method.");
}

TEST(Unwrap, RemovesTheJumpsDownColumns)
{
    const OracleData ref("unwrap.txt");
    // Starts at 0, so the unwrapped phase can equal t itself, without an offset of whole turns.
    const Array t = colon(0, 0.7, 20).transpose();
    const Array p = angle(exp(times(std::complex<double>(0, 1), t)));
    // Turns the other way and faster. Each step is 1.9 * 0.7 = 1.33, still less than pi, so the
    // true step can be told from a jump.
    const Array q = angle(exp(times(std::complex<double>(0, -1.9), t)));
    EXPECT_TRUE(closeArray(unwrap(p), ref["column"], kTolerance));
    EXPECT_TRUE(closeArray(unwrap(horzcat(p, q)), ref["columns"], kTolerance));
    EXPECT_TRUE(closeArray(unwrap(q.transpose()), ref["row"], kTolerance));
    // the unwrapped phase of a steady rotation is the rotation
    EXPECT_TRUE(closeArray(unwrap(p), t, 1e-13));
}

TEST(Polynomials, EvaluateRootsAndCoefficients)
{
    const OracleData ref("poly.txt");
    const Array xv = linspace(-2, 2, 9);
    EXPECT_TRUE(closeArray(polyval(row({2, -3, 0.5, 1}), xv), ref["polyval"], kTolerance));
    EXPECT_TRUE(closeArray(polyval(row({1, 0.5, -1}), xv + std::complex<double>(0, 0.5)),
                           ref["polyval_complex"], kTolerance));
    // The roots are 1, 2 and 3; sorting makes the comparison independent of the order in which
    // they are found.
    EXPECT_TRUE(closeArray(sort(roots(row({1, -6, 11, -6}))), ref["roots_cubic"], kTolerance));
    // roots come in LAPACK's order: compare the polynomial they give
    EXPECT_TRUE(closeArray(poly(roots(row({2, -1, 3, 0.5, -4}))), row({1, -0.5, 1.5, 0.25, -2}),
                           kTolerance));
    // A vector is taken as roots: 1, 2 and 3 give back 1, -6, 11, -6. A square matrix gives its
    // characteristic polynomial, so the next check has coefficients 1, -5, -2.
    EXPECT_TRUE(closeArray(poly(row({1, 2, 3})), ref["poly_roots"], kTolerance));
    EXPECT_TRUE(closeArray(poly(matrix({{1, 2}, {3, 4}})), ref["poly_matrix"], kTolerance));
    EXPECT_TRUE(closeArray(poly(matrix({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}})), ref["poly_matrix3"],
                           kTolerance));
    // The roots are 1 + 2i, 1 - 2i and -0.5. The imaginary parts of the pair cancel, and the
    // result must then be real in type, not complex with zeros.
    const Array conjugates = poly(complex(row({1, 1, -0.5}), row({2, -2, 0})));
    EXPECT_TRUE(isreal(conjugates));
    EXPECT_TRUE(closeArray(conjugates, ref["poly_conjugate"], kTolerance));
    // leading zeros are dropped, trailing zeros are roots at the origin
    const Array r = roots(row({0, 0, 1, 2, 0}));
    // What is left is x^2 + 2x, with roots -2 and 0.
    EXPECT_TRUE(sameArray(sort(r), column({-2, 0})));
    EXPECT_TRUE(roots(row({0, 0})).isEmpty());
    // No coefficients means the zero polynomial, with one value for each point.
    EXPECT_TRUE(sameArray(polyval(Array(), row({1, 2})), row({0, 0})));
}

TEST(Detrend, RemovesLinesAndMeans)
{
    const OracleData ref("detrend.txt");
    // A line of slope 0.3 plus a sine, so something other than zero is left once the trend is
    // gone.
    const Array xd = times(colon(1, 10).transpose(), 0.3) + sin(colon(1, 10).transpose());
    EXPECT_TRUE(closeArray(detrend(xd), ref["linear"], kTolerance));
    EXPECT_TRUE(closeArray(detrend(xd, "constant"), ref["constant"], kTolerance));
    // Each column loses its own line, not one fitted to the whole matrix.
    EXPECT_TRUE(closeArray(detrend(horzcat(xd, wave(10))), ref["columns"], kTolerance));
    EXPECT_TRUE(closeArray(detrend(xd.transpose()), ref["row"], kTolerance));
    EXPECT_EQ(detrend(xd.transpose()).dims(), (Dims{1, 10, 1}));
}
