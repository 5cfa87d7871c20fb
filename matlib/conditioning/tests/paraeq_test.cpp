// PARAEQ through its entry points: coefficient sets worked by hand, the response properties of
// the sections, the FIR form and the errors.

#include "ArrayChecks.h"
#include "LibraryFixture.h"

#include <cmath>
#include <complex>

namespace {

using numrt::Array;
using numrt::column;
using numrt::row;

using Paraeq = StartedLibrary;

// |H(e^jw)| in dB of a section b/a (ascending delays).
double gainDb(const Array& b, const Array& a, double w)
{
    std::complex<double> num = 0, den = 0;
    for (int k = 1; k <= b.numel(); ++k)
        num += b.value(k) * std::polar(1.0, -w * (k - 1));
    for (int k = 1; k <= a.numel(); ++k)
        den += a.value(k) * std::polar(1.0, -w * (k - 1));
    return 20.0 * std::log10(std::abs(num / den));
}

struct SectionCase
{
    const char* name;
    double Fc, Q, G;
    const char* options;
    std::vector<double> b, a;
};

// One band per call: its section as the cascade polynomials.
TEST_F(Paraeq, SingleBandCoefficients)
{
    const double q = std::sqrt(2.0);
    const std::vector<SectionCase> cases = {
        {"peak +6", 0.25, q, 6, "", {1.167116, -1.176750, 0.497060}, {1, -1.176750, 0.664176}},
        {"peak -6", 0.25, q, -6, "", {0.856813, -1.008254, 0.569074}, {1, -1.008254, 0.425887}},
        {"pre-warped edge", 0.6, q, 6, "", {1.282734, 0.442463, 0.149106}, {1, 0.442463, 0.431840}},
        {"half rate", 1.0, q, 6, "", {1.258477, 0.222108, 0}, {1, 0.480585, 0}},
        {"low shelf", 0.1, 1, 6, "lpf", {1.100345, -0.698010, 0}, {1, -0.798355, 0}},
        {"high shelf", 0.1, 1, 6, "hpf", {1.813306, -1.447662, 0}, {1, -0.634356, 0}},
        {"flat", 0.3, 2, 0, "", {1, 0, 0}, {1, 0, 0}},
        {"flat shelf", 0.3, -1, 0, "lpf", {1, 0, 0}, {1, 0, 0}},
        {"negative Q of a shelf", 0.1, -1, 6, "lpf", {1.100345, -0.698010, 0}, {1, -0.798355, 0}},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Array Fc(c.Fc), Q(c.Q), G(c.G), options(c.options);
        Array aa;
        const Array bb = mlfPARAEQ(&aa, &Fc, &Q, &G, &options, nullptr);
        Array b = numrt::zeros(3.0, 1.0), a = numrt::zeros(3.0, 1.0);
        for (int k = 1; k <= 3; ++k) {
            b(k) = c.b[static_cast<std::size_t>(k - 1)];
            a(k) = c.a[static_cast<std::size_t>(k - 1)];
        }
        // sos2tf of one section may drop the trailing zeros of a first-order one.
        ASSERT_GE(bb.rows(), 2);
        ASSERT_EQ(bb.cols(), 1);
        ASSERT_EQ(aa.cols(), 1);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(k <= bb.rows() ? bb.value(k) : 0.0, b.value(k), 5e-7) << "b" << k;
            EXPECT_NEAR(k <= aa.rows() ? aa.value(k) : 0.0, a.value(k), 5e-7) << "a" << k;
        }
    }
}

// Peaking bands: the full gain at the centre, 0 dB at zero frequency and at half the sample
// rate, and half the gain in dB (the bandwidth gain) at the two band edges, which lie
// symmetrically around the centre on the pre-warped axis (tan(w1/2) tan(w2/2) = tan(w0/2)^2):
// w2 - w1 = Wc/Q, or w1 = Wc/Alpha where the upper edge would pass half the sample rate.
TEST_F(Paraeq, PeakingBandResponse)
{
    struct Band
    {
        double Fc, Q, G;
    };
    for (const Band band : {Band{0.05, 2.0, 9.0}, Band{0.25, std::sqrt(2.0), 6.0},
                            Band{0.4, 0.7, -12.0}, Band{0.01, 8.0, 3.0}, Band{0.6, 1.0, 5.0}}) {
        SCOPED_TRACE(testing::Message() << band.Fc << " " << band.Q << " " << band.G);
        const Array Fc(band.Fc), Q(band.Q), G(band.G);
        Array a;
        const Array b = mlfPARAEQ(&a, &Fc, &Q, &G, nullptr, nullptr);
        const double w0 = M_PI * band.Fc;
        EXPECT_NEAR(gainDb(b, a, w0), band.G, 1e-9);
        EXPECT_NEAR(gainDb(b, a, 0.0), 0.0, 1e-9);
        EXPECT_NEAR(gainDb(b, a, M_PI), 0.0, 1e-9);

        const double alpha = (1 + std::sqrt(1 + 4 * band.Q * band.Q)) / (2 * band.Q);
        const double t0 = std::tan(w0 / 2);
        double w1 = w0 / alpha;
        if (band.Fc * alpha * alpha <= 1) {
            // The lower edge w1 with tan(w1/2) tan((w1 + Wc/Q)/2) = t0^2, by bisection.
            const double width = w0 / band.Q;
            double lo = 0, hi = w0;
            for (int i = 0; i < 200; ++i) {
                w1 = (lo + hi) / 2;
                (std::tan(w1 / 2) * std::tan((w1 + width) / 2) < t0 * t0 ? lo : hi) = w1;
            }
        }
        const double w2 = 2 * std::atan(t0 * t0 / std::tan(w1 / 2));
        EXPECT_NEAR(gainDb(b, a, w1), band.G / 2, 1e-9);
        EXPECT_NEAR(gainDb(b, a, w2), band.G / 2, 1e-9);
    }
}

TEST_F(Paraeq, ShelvesKeepTheirGainAtOneEnd)
{
    const Array Fc(0.1), Q(1.0), G(6.0), lpf("lpf"), hpf("hpf"), both("hpf;lpf");
    Array a;
    Array b = mlfPARAEQ(&a, &Fc, &Q, &G, &lpf, nullptr);
    EXPECT_NEAR(gainDb(b, a, 0.0), 6.0, 1e-9);
    EXPECT_NEAR(gainDb(b, a, M_PI), 0.0, 1e-9);
    b = mlfPARAEQ(&a, &Fc, &Q, &G, &hpf, nullptr);
    EXPECT_NEAR(gainDb(b, a, 0.0), 0.0, 1e-9);
    EXPECT_NEAR(gainDb(b, a, M_PI), 6.0, 1e-9);
    // "lpf" wins over "hpf".
    b = mlfPARAEQ(&a, &Fc, &Q, &G, &both, nullptr);
    EXPECT_NEAR(gainDb(b, a, 0.0), 6.0, 1e-9);
}

TEST_F(Paraeq, CascadeAndFirFormAgainstOctave)
{
    const auto data = readReference(SORVAN_TEST_DATA_DIR "/paraeq.txt");
    const Array Fc = row({0.05, 0.3, 0.7}), Q = row({1.0, 2.0, 4.0}), G = row({5.0, -8.0, 3.0});
    Array aa;
    const Array bb = mlfPARAEQ(&aa, &Fc, &Q, &G, nullptr, nullptr);
    EXPECT_TRUE(sameArray(bb, data.at("cascade_b"), 1e-12));
    EXPECT_TRUE(sameArray(aa, data.at("cascade_a"), 1e-12));

    const Array N(1024.0);
    Array err;
    const Array h = mlfPARAEQ(&err, &Fc, &Q, &G, &N, nullptr);
    EXPECT_TRUE(sameArray(h, data.at("fir_h"), 1e-12));
    EXPECT_TRUE(sameArray(err, Array(0.0)));
    // The first sample: the product of the sections' b0 times the window's sample 1025.
    EXPECT_NEAR(h.value(1), data.at("fir_first").scalar(), 1e-14);
}

TEST_F(Paraeq, FourthInputIsLengthOrOptions)
{
    const Array Fc(0.1), Q(1.0), G(6.0), hpf("hpf"), N(512.0), empty("");
    Array a;
    const Array shelf = mlfPARAEQ(&a, &Fc, &Q, &G, &hpf, nullptr);
    EXPECT_NEAR(shelf.value(1), 1.813306, 5e-7);
    Array err;
    const Array h = mlfPARAEQ(&err, &Fc, &Q, &G, &N, nullptr);
    EXPECT_EQ(h.rows(), 512);
    EXPECT_EQ(h.cols(), 1);
    const Array h5 = mlfPARAEQ(&err, &Fc, &Q, &G, &N, &empty);
    EXPECT_TRUE(sameArray(h5, h));
    const Array h5hpf = mlfPARAEQ(&err, &Fc, &Q, &G, &N, &hpf);
    EXPECT_GT(std::abs(h5hpf.value(1) - h.value(1)), 0.1);
}

// An unstable section in the FIR form is left out and flagged with 32; in the IIR form the
// cascade is refused. A band with G far below the reference and Q = 0 is refused before.
TEST_F(Paraeq, UnstableSections)
{
    // A gain of +inf dB makes SQRTG zero; a huge negative gain drives beta to infinity and the
    // low-shelf pole to -1 (on the circle): that section is not stable.
    const Array Fc = row({0.2, 0.5}), Q = row({1.0, 1.0}), G = row({3.0, -2000.0});
    const Array lpf("lpf"), N(64.0);
    Array err;
    const Array h = mlfPARAEQ(&err, &Fc, &Q, &G, &N, &lpf);
    EXPECT_TRUE(sameArray(err, Array(32.0)));
    // Only the first shelf was applied.
    const Array one(0.2), q(1.0), g(3.0);
    Array err1;
    const Array h1 = mlfPARAEQ(&err1, &one, &q, &g, &N, &lpf);
    EXPECT_TRUE(sameArray(h, h1, 1e-15));
    EXPECT_TRUE(sameArray(err1, Array(0.0)));

    Array aa;
    EXPECT_EQ(messageOf([&] { mlfPARAEQ(&aa, &Fc, &Q, &G, &lpf, nullptr); }),
              "Designed filter is unstable");
}

// The stability test of a cascade polls the cancel flag: a cancelled run ends there.
TEST_F(Paraeq, CancelledDuringTheStabilityTest)
{
    const Array key(1.0), on(1.0), off(0.0);
    struct ResetCancel
    {
        const Array& key;
        const Array& off;
        ~ResetCancel() { mlfMatlibSetCancelled(&key, &off); }
    } reset{key, off};
    mlfMatlibSetCancelled(&key, &on);
    const Array Fc = row({0.05, 0.3, 0.7}), Q = row({1.0, 2.0, 4.0}), G = row({5.0, -8.0, 3.0});
    Array aa;
    const numrt::Error e = errorOf([&] { mlfPARAEQ(&aa, &Fc, &Q, &G, nullptr, nullptr); });
    EXPECT_EQ(e.message(), "Cancelled");
}

TEST_F(Paraeq, Errors)
{
    const Array ok(0.5), q(1.0), g(3.0), above(1.0001), below(-0.1), negativeQ(-1.0), zeroQ(0.0);
    const Array two = row({0.1, 0.2}), negativeN(-4.0);
    Array a;
    EXPECT_EQ(messageOf([&] { mlfPARAEQ(&a, &above, &q, &g, nullptr, nullptr); }),
              "Centre frequency is invalid");
    EXPECT_EQ(messageOf([&] { mlfPARAEQ(&a, &below, &q, &g, nullptr, nullptr); }),
              "Centre frequency is invalid");
    EXPECT_EQ(messageOf([&] { mlfPARAEQ(&a, &ok, &negativeQ, &g, nullptr, nullptr); }),
              "Q's should be positive");
    // A zero Q is refused where it would define a section.
    EXPECT_EQ(messageOf([&] { mlfPARAEQ(&a, &ok, &zeroQ, &g, nullptr, nullptr); }),
              "Q's should be positive");
    EXPECT_EQ(messageOf([&] { mlfPARAEQ(&a, &two, &q, &g, nullptr, nullptr); }),
              "All vectors should be of the same length");
    EXPECT_EQ(messageOf([&] { mlfPARAEQ(&a, &ok, &q, &g, &negativeN, nullptr); }),
              "delay exceeds length of impulse");
    EXPECT_EQ(messageOf([&] { mlfPARAEQ(&a, &ok, &q, nullptr, nullptr, nullptr); }),
              "Not enough input arguments.");
    checkCounts({
        {"PARAEQ", mlxPARAEQ, 3, 3, countMessage("PARAEQ", "outputs", 2)},
        {"PARAEQ", mlxPARAEQ, 2, 6, countMessage("PARAEQ", "inputs", 5)},
    });
}

// Both ends of the range pass its check (a peak at zero frequency is then an unstable
// section), and a zero Q passes where the band is flat.
TEST_F(Paraeq, RangeEndsAndFlatZeroQPass)
{
    const Array zero(0.0), one(1.0), q(1.0), g(3.0), ok(0.5), zeroQ(0.0), zeroDb(0.0);
    Array a;
    EXPECT_EQ(messageOf([&] { mlfPARAEQ(&a, &zero, &q, &g, nullptr, nullptr); }),
              "Designed filter is unstable");
    EXPECT_EQ(messageOf([&] { mlfPARAEQ(&a, &one, &q, &g, nullptr, nullptr); }), "");
    EXPECT_EQ(messageOf([&] { mlfPARAEQ(&a, &ok, &zeroQ, &zeroDb, nullptr, nullptr); }), "");
}

TEST_F(Paraeq, ErrorsCarryTheFunctionContext)
{
    const Array bad(2.0), q(1.0), g(3.0);
    Array a;
    const numrt::Error e = errorOf([&] { mlfPARAEQ(&a, &bad, &q, &g, nullptr, nullptr); });
    EXPECT_NE(std::string(e.what()).find("PARAEQ"), std::string::npos) << e.what();
    // The function is PARAEQ; the file its statements are in is "paraeq".
    ASSERT_FALSE(e.context().empty());
    EXPECT_EQ(e.context()[0].function, "PARAEQ");
    EXPECT_EQ(e.context()[0].source, "matlib/paraeq");
}

} // namespace
