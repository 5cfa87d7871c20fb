// firrc through its entry points, against Octave data of tests/oracle/firrc.m and the flat and
// layout properties of the raised-cosine bands.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <cmath>
#include <complex>

namespace {

using numrt::Array;
using numrt::column;
using numrt::row;

class Firrc : public StartedLibrary
{
protected:
    static Array ref(const std::string& name)
    {
        static const auto data = readReference(SORVAN_TEST_DATA_DIR "/firrc.txt");
        const auto it = data.find(name);
        EXPECT_NE(it, data.end()) << name;
        return it == data.end() ? Array() : it->second;
    }
    static Array run(double nb, const Array& Fs, const Array& Qs, const Array& Gs, double gd)
    {
        const Array n(nb), d(gd);
        return mlfFirrc(&n, &Fs, &Qs, &Gs, &d);
    }
};

// |B| in dB at the frequency f (1 = half the sample rate).
double gainDb(const Array& b, double f)
{
    std::complex<double> sum = 0;
    for (int k = 1; k <= b.numel(); ++k)
        sum += b.value(k) * std::polar(1.0, -M_PI * f * (k - 1));
    return 20.0 * std::log10(std::abs(sum));
}

TEST_F(Firrc, AgainstOctave)
{
    const double q = std::sqrt(2.0);
    EXPECT_TRUE(
        sameArray(run(1024, Array(0.1), Array(q), Array(6.0), 100), ref("one_band"), 1e-12));
    EXPECT_TRUE(sameArray(run(256, row({0.02, 0.2, 0.6}), row({1, 3, 0.5}), row({-6, 4, 9}), 64),
                          ref("three_bands_row"), 1e-12));
    EXPECT_TRUE(sameArray(run(1000, column({0.05, 0.3}), column({2, 5}), column({3, -10}), 512),
                          ref("column_bands"), 1e-12));
    EXPECT_TRUE(
        sameArray(run(100, Array(0.3), Array(1.0), Array(-5.0), 1), ref("small_delay"), 1e-12));
}

// Without gain the magnitude is flat and the filter is one unit tap at gd + 1; a band at zero
// frequency adds nothing either.
TEST_F(Firrc, FlatBandsGiveAUnitTap)
{
    struct Case
    {
        const char* name;
        Array Fs, Qs, Gs;
        double gd;
    };
    const std::vector<Case> cases = {
        {"zero gains", row({0.1, 0.4}), row({1, 2}), row({0, 0}), 10},
        {"band at zero frequency", Array(0.0), Array(1.0), Array(12.0), 37},
        {"no bands", numrt::zeros(1.0, 0.0), numrt::zeros(1.0, 0.0), numrt::zeros(1.0, 0.0), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Array b = run(128, c.Fs, c.Qs, c.Gs, c.gd);
        ASSERT_EQ(b.numel(), 128);
        for (int k = 1; k <= 128; ++k)
            EXPECT_NEAR(b.value(k), k == c.gd + 1 ? 1.0 : 0.0, 1e-12) << k;
    }
}

// nb = 1024 and nb = 1000 share nfft = 2048: the same band gives the same taps up to the
// shorter length. A band at 0.1 with Q = sqrt(2) has its full gain near 0.1 and little at the
// far ends of its bins (52 and 203 of 1/1024 spacing).
TEST_F(Firrc, BandLayout)
{
    const Array Fs(0.1), Qs(std::sqrt(2.0)), Gs(6.0);
    const Array b1024 = run(1024, Fs, Qs, Gs, 512);
    const Array b1000 = run(1000, Fs, Qs, Gs, 512);
    EXPECT_TRUE(sameArray(b1000, b1024(numrt::span(1, 1000))));
    // The bump is evaluated one bin above its nominal place: its peak lies at bin 103.
    EXPECT_NEAR(gainDb(b1024, 102.4 / 1024.0), 6.0, 0.1);
    EXPECT_NEAR(gainDb(b1024, 0.0), 0.0, 0.05);
    EXPECT_NEAR(gainDb(b1024, 0.9), 0.0, 0.05);
    EXPECT_LT(gainDb(b1024, 52.0 / 1024.0), 0.5);
    EXPECT_LT(gainDb(b1024, 203.0 / 1024.0), 0.5);
}

TEST_F(Firrc, Orientation)
{
    const Array b = run(64, column({0.1, 0.3}), column({1, 1}), column({3, 3}), 20);
    EXPECT_EQ(b.rows(), 64);
    EXPECT_EQ(b.cols(), 1);
    const Array r = run(64, row({0.1, 0.3}), row({1, 1}), row({3, 3}), 20);
    EXPECT_EQ(r.rows(), 1);
    EXPECT_EQ(r.cols(), 64);
    EXPECT_TRUE(sameArray(r, b.transpose()));
    const Array scalar = run(64, Array(0.1), Array(1.0), Array(3.0), 20);
    EXPECT_EQ(scalar.cols(), 1);
}

TEST_F(Firrc, Errors)
{
    const Array nb(64.0), gd(10.0), two = row({0.1, 0.2}), three = row({1, 1, 1});
    const Array square = numrt::matrix({{0.1, 0.2}, {0.3, 0.4}}), four = row({1, 1, 1, 1});
    const std::string lengths = "Fs, Qs, Gs must be vectors of the same length";
    EXPECT_EQ(messageOf([&] { mlfFirrc(&nb, &two, &three, &two, &gd); }), lengths);
    EXPECT_EQ(messageOf([&] { mlfFirrc(&nb, &two, &two, &three, &gd); }), lengths);
    EXPECT_EQ(messageOf([&] { mlfFirrc(&nb, &square, &four, &four, &gd); }), lengths);
    const Array high(1.01), low(-0.01), one(1.0);
    const std::string range = "Fs must contain entries between 0 and 1.0";
    EXPECT_EQ(messageOf([&] { mlfFirrc(&nb, &high, &one, &one, &gd); }), range);
    EXPECT_EQ(messageOf([&] { mlfFirrc(&nb, &low, &one, &one, &gd); }), range);
    EXPECT_EQ(messageOf([&] { mlfFirrc(&nb, &two, &two, &two, nullptr); }),
              "Not enough input arguments.");
    checkCounts({
        {"firrc", mlxFirrc, 2, 5, countMessage("firrc", "outputs", 1)},
        {"firrc", mlxFirrc, 1, 6, countMessage("firrc", "inputs", 5)},
    });
}

// A delay outside 1 ... nfft/2 would index outside the cepstral window and the response.
TEST_F(Firrc, DelayOutsideItsRangeIsRefused)
{
    const Array nb(64.0), Fs(0.2), Qs(1.0), Gs(3.0);
    for (const double gd : {0.0, -3.0, 65.0, 1000.0, 2.5}) {
        SCOPED_TRACE(gd);
        const Array d(gd);
        EXPECT_EQ(messageOf([&] { mlfFirrc(&nb, &Fs, &Qs, &Gs, &d); }),
                  "gd must be an integer from 1 to 64");
    }
    const Array twoDelays = row({3, 4});
    EXPECT_EQ(messageOf([&] { mlfFirrc(&nb, &Fs, &Qs, &Gs, &twoDelays); }),
              "gd must be an integer from 1 to 64");
    for (const double gd : {1.0, 64.0}) {
        const Array d(gd);
        EXPECT_EQ(run(64, Fs, Qs, Gs, gd).numel(), 64);
    }
}

} // namespace
