// The sinc, Chebyshev and raised-cosine lifters: their lengths, layouts and pass-through cases.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <cmath>

using namespace numrt;

namespace {

using Deverb = StartedLibrary;

// Feeds columns of ones to the three lifter functions, so that what comes back is the lifter
// itself, and checks it against windows built separately or closed formulas. Small helpers turn
// plain numbers into the array arguments; one shared check covers the wrapped placement and
// another counts the length. The remaining tests cover data returned unchanged, bandwidths in
// octaves and missing inputs.
Array cheby(int n, double m, double wlen)
{
    const Array x = ones(n, 1), M(m), W(wlen);
    return mlfChebydeverb(&x, &M, &W, nullptr);
}
Array rcos(int n, double m, double wlen)
{
    const Array x = ones(n, 1), M(m), W(wlen);
    return mlfRcosdeverb(&x, &M, &W);
}
Array sincLifter(int n, double m, double wlen)
{
    const Array x = ones(n, 1), M(m), W(wlen);
    return mlfSincdeverb(&x, &M, &W, nullptr);
}

// Compares with exactly 0, which suits padding that is written as zeros rather than computed.
int nonZeros(const Array& a)
{
    int count = 0;
    for (int k = 1; k <= a.numel(); ++k)
        count += a.value(k) != 0.0;
    return count;
}

// Positions 1 .. (L+1)/2 hold w((L-1)/2 .. L-1), then zeros, then w(0 .. (L-3)/2): symmetric
// about position 1.
void expectLayout(const Array& y, const Array& w, bool symmetric)
{
    // With N = 64 and L = 21, h is 10: positions 1 to 11 hold w(11) to w(21), positions 55 to 64
    // hold w(1) to w(10), and the gap is 0.
    const int N = y.numel(), L = w.numel(), h = (L - 1) / 2;
    for (int p = 1; p <= N; ++p) {
        SCOPED_TRACE(p);
        double expected = 0;
        if (p <= h + 1)
            expected = w.value(h + p);
        else if (p > N - h)
            expected = w.value(p - (N - h));
        EXPECT_NEAR(y.value(p), expected, 1e-15);
    }
    if (symmetric) {
        // Mirror positions, such as 2 and N, must agree to the last bit, not just within the
        // tolerance above.
        for (int k = 1; k < N; ++k)
            EXPECT_EQ(y.value(1 + k), y.value(N + 1 - k));
    }
}

TEST_F(Deverb, ChebyshevLifterLayout)
{
    const Array y = cheby(64, 1, 20);
    // The helper passes no attenuation, so matching an 80 window also pins down the default.
    const Array L(21.0), r(80.0);
    const Array w = mlfChebwin(&L, &r);
    expectLayout(y, w, true);
    EXPECT_EQ(y.value(1), w.value(11));
    EXPECT_EQ(y.value(1), max(y).scalar());
    for (int p = 12; p <= 54; ++p)
        EXPECT_EQ(y.value(p), 0.0);
    // Another attenuation is the window of that attenuation.
    const Array x = ones(64, 1), M(1.0), W(20.0), r40(40.0);
    expectLayout(mlfChebydeverb(&x, &M, &W, &r40), mlfChebwin(&L, &r40), true);
}

TEST_F(Deverb, RaisedCosineLifterLayout)
{
    const Array y = rcos(128, 2, 20); // L = 41
    Array w = zeros(41, 1);
    for (int t = 0; t < 41; ++t)
        w(t + 1) = (1 + std::cos(2 * M_PI * t / 41 - M_PI)) / 2;
    // sin^2(pi t / L) peaks between samples: no symmetry about position 1.
    expectLayout(y, w, false);
    // Position 1 holds sample t = 20 of 41, and (1 + cos(2 pi t / L - pi)) / 2 equals sin^2(pi t /
    // L).
    EXPECT_NEAR(y.value(1), std::pow(std::sin(M_PI * 40 / 82), 2), 1e-15);
    EXPECT_EQ(y.value(1), max(y).scalar());
}

TEST_F(Deverb, LengthRules)
{
    struct Case
    {
        double m, wlen;
        int L; // lifter length: non-zero positions
    };
    // L is 2 floor(wlen 2^(m - 2)) + 1: for m = 1 and 179.79, floor(89.895) = 89 gives 179. That
    // size is what preprocess derives for smoothness 0.5 and 2048 samples. The columns of 1024
    // exceed the longest lifter, 359, so none passes through unchanged.
    for (const Case& c : {Case{1, 20, 21}, Case{2, 20, 41}, Case{1, 179.79, 179},
                          Case{2, 179.79, 359}, Case{1, 25.9, 25}, Case{3, 5, 21}}) {
        SCOPED_TRACE(testing::Message() << c.m << " " << c.wlen);
        EXPECT_EQ(nonZeros(cheby(1024, c.m, c.wlen)), c.L);
        // The raised cosine is 0 at its first sample: one position fewer.
        EXPECT_EQ(nonZeros(rcos(1024, c.m, c.wlen)), c.L - 1);
    }
}

TEST_F(Deverb, ShortColumnsPassUnchanged)
{
    const Array x = row({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).transpose();
    const Array M(2.0), W(20.0); // L = 41 > 16
    EXPECT_TRUE(sameArray(mlfRcosdeverb(&x, &M, &W), x));
    EXPECT_TRUE(sameArray(mlfChebydeverb(&x, &M, &W, nullptr), x));
    const Array M1(1.0), small(0.4); // wlen' = 0.2 < 0.25
    EXPECT_TRUE(sameArray(mlfSincdeverb(&x, &M1, &small, nullptr), x));
}

TEST_F(Deverb, SincLifterAveragesOverKBins)
{
    const int N = 256;
    struct Case
    {
        double m, wlen;
        int K;
    };
    // K is 2 floor(wlen / 2^m) + 1, so 22.78 with m = 2 gives floor(5.695) = 5 and K = 11. The
    // last case sits right on the 0.25 limit: it is not below it, so the lifter is computed, with
    // K = 1.
    for (const Case& c : {Case{1, 20, 21}, Case{2, 20, 11}, Case{1, 22.78, 23}, Case{2, 22.78, 11},
                          Case{1, 0.5, 1}}) {
        SCOPED_TRACE(c.K);
        const Array y = sincLifter(N, c.m, c.wlen);
        EXPECT_EQ(y.value(1), 1.0);
        // Starts at 1 because the closed form is 0 / 0 at t = 0; that sample is checked on its own
        // above.
        for (int t = 1; t < N; ++t)
            EXPECT_NEAR(y.value(t + 1),
                        std::sin(M_PI * c.K * t / N) / (c.K * std::sin(M_PI * t / N)), 1e-12);
        // Multiplying a cepstrum by it is the circular K-bin average of the log spectrum: the
        // lifter's own transform is K equal bins around 0.
        const Array spectrum = real(fft(y)) / Array(static_cast<double>(N));
        for (int k = 0; k < N; ++k) {
            // Distance from bin 0 going round the end. For K = 21, bins 0 to 10 and 246 to 255
            // each hold 1 / 21.
            const int d = std::min(k, N - k);
            EXPECT_NEAR(spectrum.value(k + 1), d <= (c.K - 1) / 2 ? 1.0 / c.K : 0.0, 1e-12);
        }
    }
}

TEST_F(Deverb, OctaveSmoothBandwidth)
{
    const Array x = ones(64, 1), M(1.0);
    const Array options("octavesmooth");
    // Both ends of the range 0 to 1 are excluded, so 1.0 and 0.0 must fail too.
    for (double bad : {1.2, 1.0, 0.0, -0.5}) {
        const Array W(bad);
        EXPECT_EQ(messageOf([&] { mlfSincdeverb(&x, &M, &W, &options); }), "bad WLEN parameter");
    }
    // Without the octave option, 1.2 is a plain window size and is accepted.
    const Array W12(1.2), other("none");
    EXPECT_EQ(messageOf([&] { mlfSincdeverb(&x, &M, &W12, &other); }), "");
    // 1/3 octave: wlen = (2^(1/3) - 1) * 64 / 4 * sqrt(1.5) = 5.09; mode 1 gives K = 5.
    const Array third(1.0 / 3.0), plain(5.09);
    // The two widths are only close, but floor brings both to the same K, so the results can be
    // compared exactly.
    EXPECT_TRUE(
        sameArray(mlfSincdeverb(&x, &M, &third, &options), mlfSincdeverb(&x, &M, &plain, nullptr)));
}

TEST_F(Deverb, TooFewInputs)
{
    // A null in the place of wlen has to count as an input not given.
    const Array x = ones(8, 1), M(1.0);
    EXPECT_EQ(messageOf([&] { mlfChebydeverb(&x, &M, nullptr, nullptr); }),
              "Not enough input arguments.");
    EXPECT_EQ(messageOf([&] { mlfRcosdeverb(&x, &M, nullptr); }), "Not enough input arguments.");
    EXPECT_EQ(messageOf([&] { mlfSincdeverb(&x, &M, nullptr, nullptr); }),
              "Not enough input arguments.");
}

} // namespace
