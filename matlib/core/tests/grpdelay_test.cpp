// grpdelay and dividenowarn: worked delays, the grid forms by input count, the transform longer
// than the grid (nfact), the counts, and GNU Octave's group delays of random FIR and IIR
// filters.

#include "LibraryFixture.h"
#include "ResponseReference.h"

#include <numrt/Numrt.h>

#include <string>

namespace {

using namespace numrt;

class Grpdelay : public StartedLibrary
{
protected:
    ReferenceFile octave{"grpdelay.txt"};
};

TEST_F(Grpdelay, WorkedDelays)
{
    // Two leading zeros make a pure delay of 2 samples at every frequency, and the single pole at
    // 0.5 has a delay of 0.5 / (1 - 0.5) = 1 at w = 0.
    const Array delay2 = row({0, 0, 1}), one(1.0), pole = row({1, -0.5});
    Array symmetric = zeros(1, 101);
    // The taps are symmetric about number 51, which has lag 50, so the delay is 50 samples
    // wherever the response is not close to zero.
    for (int k = 1; k <= 101; ++k)
        symmetric(k) = Array(std::exp(-std::pow((k - 51) / 12.0, 2)));

    const Array gd2 = mlfGrpdelay(nullptr, &delay2, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(gd2.dims(), (Dims{512, 1}));
    for (int k = 1; k <= 512; ++k)
        ASSERT_NEAR(gd2.value(k), 2.0, 1e-12) << k;

    // away from the deep stop band of the bell-shaped filter
    const Array gd50 = mlfGrpdelay(nullptr, &symmetric, nullptr, nullptr, nullptr, nullptr);
    // Points 1 to 64 reach 63 * pi / 512, about 0.39 rad/sample. Further out the response almost
    // vanishes, and dividing by it would magnify rounding errors.
    for (int k = 1; k <= 64; ++k)
        ASSERT_NEAR(gd50.value(k), 50.0, 1e-8) << k;

    const Array gdPole = mlfGrpdelay(nullptr, &one, &pole, nullptr, nullptr, nullptr);
    EXPECT_NEAR(gdPole.value(1), 1.0, 1e-14);

    const Array n1(1.0);
    Array w;
    // A single number is a count even when it is 1, so the grid is the one point w = 0 and not the
    // frequency 1 rad/sample.
    const Array dc = mlfGrpdelay(&w, &one, &pole, &n1, nullptr, nullptr);
    EXPECT_EQ(dc.dims(), (Dims{1, 1}));
    EXPECT_NEAR(dc.value(1), 1.0, 1e-14);
    EXPECT_EQ(w.value(1), 0.0);
}

TEST_F(Grpdelay, TransformLongerThanTheGrid)
{
    // 100 taps, 8 points, half range: nfact 14, bins 0, 7, ..., 49 of 112-point transforms
    const Array& b = octave["long"];
    // The factor 14 and the bin numbers below hold for 100 taps only.
    ASSERT_EQ(b.numel(), 100);
    const Array one(1.0), n(8.0);
    Array w;
    const Array gd = mlfGrpdelay(&w, &b, &one, &n, nullptr, nullptr);
    ASSERT_EQ(gd.dims(), (Dims{8, 1}));
    for (int k = 1; k <= 8; ++k)
        EXPECT_NEAR(w.value(k), (k - 1) * pi / 8, 1e-15);
    EXPECT_LT(relativeError(gd, octave["gd_long8"]), 1e-9);

    // Convolving with a denominator of 1 leaves the 100 taps unchanged.
    Array c = conv(b, Array(1.0));
    // Each tap is weighted by its lag, 0 to 99. The transform of the weighted taps is j times the
    // derivative of the filter's own transform, so the real part of their quotient is the negative
    // slope of the phase, which is the group delay.
    const Array cr = times(c, colon(0, 99));
    const Array ratio = rdivide(fft(cr, Array(112.0)), fft(c, Array(112.0)));
    // The grid step pi / 8 equals 7 bins of 2 * pi / 112. Point 8 therefore reads element 1 + 7 *
    // 7 = 50, which is bin 49 at 7 * pi / 8.
    for (int k = 1; k <= 8; ++k)
        EXPECT_NEAR(gd.value(k), ratio.complexValue(1 + 7 * (k - 1)).real(), 1e-12) << k;
}

TEST_F(Grpdelay, AgainstOctave)
{
    const Array &fir = octave["fir"], &b = octave["iirb"], &a = octave["iira"], one(1.0);
    {
        SCOPED_TRACE("FIR, default 512 points");
        Array w;
        const Array gd = mlfGrpdelay(&w, &fir, &one, nullptr, nullptr, nullptr);
        EXPECT_LT(relativeError(gd, octave["gd_fir"]), 1e-9);
        EXPECT_LT(relativeError(w, octave["w_fir"]), 1e-15);
    }
    {
        SCOPED_TRACE("IIR, 128 points, whole circle");
        const Array n(128.0), whole("whole");
        Array w;
        const Array gd = mlfGrpdelay(&w, &b, &a, &n, &whole, nullptr);
        EXPECT_LT(relativeError(gd, octave["gd_iir"]), 1e-10);
        EXPECT_LT(relativeError(w, octave["w_iir"]), 1e-15);
    }
    {
        SCOPED_TRACE("IIR, 64 points at 48000 Hz");
        const Array n(64.0), Fs(48000.0);
        Array f;
        // With a rate as fourth input the axis is in Hz, here in steps of 24000 / 64 = 375, while
        // the delay is still compared in samples.
        const Array gd = mlfGrpdelay(&f, &b, &a, &n, &Fs, nullptr);
        EXPECT_LT(relativeError(gd, octave["gd_hz"]), 1e-10);
        EXPECT_LT(relativeError(f, octave["f_hz"]), 1e-15);
    }
    {
        SCOPED_TRACE("IIR at listed frequencies");
        const Array& wlist = octave["wlist"];
        Array w;
        const Array gd = mlfGrpdelay(&w, &b, &a, &wlist, nullptr, nullptr);
        EXPECT_LT(relativeError(gd, octave["gd_list"]), 1e-10);
        // Frequencies listed in radians must come back unchanged to the last bit.
        EXPECT_EQ(relativeError(w, wlist), 0.0);
    }
}

TEST_F(Grpdelay, RangeAndUnitsByInputCount)
{
    // A null input counts as omitted, so the position of the first null selects the form that each
    // block checks.
    const Array b = row({0.2, 0.5, 0.3}), one(1.0), n(512.0), Fs(48000.0), word("whole");
    {
        SCOPED_TRACE("4 inputs, a text: whole circle, radians");
        Array w;
        mlfGrpdelay(&w, &b, &one, &n, &word, nullptr);
        // A text as fourth input selects the whole circle, so the last of 512 points lies one step
        // of 2 * pi / 512 short of 2 * pi.
        EXPECT_NEAR(w.value(512), 511 * 2 * pi / 512, 1e-13);
    }
    {
        SCOPED_TRACE("4 inputs, a number: half circle in Hz");
        Array w;
        const Array gd = mlfGrpdelay(&w, &b, &one, &n, &Fs, nullptr);
        for (int k = 1; k <= 512; ++k)
            ASSERT_NEAR(w.value(k), 46.875 * (k - 1), 1e-9) << k;
        EXPECT_NEAR(w.value(512), 23953.125, 1e-9);
        const Array inSamples = mlfGrpdelay(nullptr, &b, &one, &n, nullptr, nullptr);
        // The rate scales only the frequency axis; the delay itself stays in samples and matches
        // the call without a rate.
        EXPECT_LT(relativeError(gd, inSamples), 1e-15);
    }
    {
        SCOPED_TRACE("5 inputs: whole circle at the fifth input's rate, whatever the fourth");
        // The 7 would be a rate in the four-input form. With a fifth input it has no effect, and
        // the axis runs in steps of 48000 / 512 = 93.75 Hz up to 47906.25.
        const Array anything(7.0);
        Array w;
        mlfGrpdelay(&w, &b, &one, &n, &anything, &Fs);
        EXPECT_NEAR(w.value(512), 511 * 48000.0 / 512, 1e-9);
    }
    {
        SCOPED_TRACE("listed frequencies in Hz come back as listed");
        const Array f = row({0, 1000, 2000});
        Array w;
        const Array gd = mlfGrpdelay(&w, &b, &one, &f, &Fs, nullptr);
        EXPECT_EQ(gd.dims(), (Dims{1, 3}));
        // A list in Hz is held to rounding accuracy, whereas a list in radians has to match
        // exactly.
        EXPECT_LT(relativeError(w, f), 1e-15);
    }
}

TEST_F(Grpdelay, SingularPointsAreSilentOnTheGridOnly)
{
    std::vector<std::string> warnings;
    // The sink holds a reference to the local vector, so the previous one must be put back before
    // the test ends.
    const TextSink previous =
        setWarningSink([&](std::string_view text) { warnings.emplace_back(text); });
    const Array b = row({1, -1}), one(1.0); // a zero at DC
    const Array gd = mlfGrpdelay(nullptr, &b, &one, nullptr, nullptr, nullptr);
    // The taps sum to 1 - 1 = 0, so the quotient at w = 0 divides by zero. The check accepts Inf
    // and NaN alike.
    EXPECT_FALSE(std::isfinite(gd.value(1)));
    EXPECT_TRUE(warnings.empty());
    const Array dc = row({0, 1});
    const Array listed = mlfGrpdelay(nullptr, &b, &one, &dc, nullptr, nullptr);
    EXPECT_FALSE(std::isfinite(listed.value(1)));
    // Exactly one warning may be recorded, and it must come from the listed call, since the list
    // was still empty after the grid call.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Divide by zero."}));
    setWarningSink(previous);
}

TEST_F(Grpdelay, Counts)
{
    const Array b = row({1, 2});
    const struct
    {
        const char* what;
        int nlhs;
        int nrhs;
        std::string message;
    } cases[] = {
        {"no input", 1, 0, "Not enough input arguments."},
        {"six inputs", 1, 6,
         "Run-time Error: File: grpdelay Line: 1 Column: 1 The function \"grpdelay\" was called "
         "with more than the declared number of inputs (5)."},
        {"three outputs", 3, 1,
         "Run-time Error: File: grpdelay Line: 1 Column: 1 The function \"grpdelay\" was called "
         "with more than the declared number of outputs (2)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Results out(3);
        // Six pointers are enough for the largest row; nrhs tells the entry point how many of them
        // count.
        const Array* prhs[] = {&b, &b, &b, &b, &b, &b};
        EXPECT_EQ(errorOf([&] { mlxGrpdelay(c.nlhs, out.data(), c.nrhs, prhs); }).message(),
                  c.message);
    }
    Results none(1);
    const Array* prhs[] = {&b};
    mlxGrpdelay(0, none.data(), 1, prhs);
    EXPECT_TRUE(none[0].isEmpty());
}

TEST_F(Grpdelay, DividenowarnIsSilentAndRestoresTheWarningState)
{
    std::vector<std::string> warnings;
    const TextSink previous =
        setWarningSink([&](std::string_view text) { warnings.emplace_back(text); });
    // The three quotients cover the separate outcomes: 1 / 0 is Inf, 0 / 0 is NaN and -2 / 4 is
    // -0.5.
    const Array num = row({1, 0, -2}), den = row({0, 0, 4});
    const Array y = mlfDividenowarn(&num, &den);
    EXPECT_TRUE(std::isinf(y.value(1)) && y.value(1) > 0);
    EXPECT_TRUE(std::isnan(y.value(2)));
    EXPECT_EQ(y.value(3), -0.5);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(warningState().enabled);

    // Starting with warnings off shows that the earlier state is restored; a function that simply
    // switched them on at the end would fail here.
    setWarningState({false});
    mlfDividenowarn(&num, &den);
    EXPECT_FALSE(warningState().enabled);
    // Warnings are switched on again so that the error case below has an enabled state to
    // preserve.
    setWarningState({true});

    const Array wrongSize = row({1, 2});
    // A 1-by-3 array over a 1-by-2 array throws, and the warning state must be restored on that
    // way out too.
    EXPECT_FALSE(errorOf([&] { mlfDividenowarn(&num, &wrongSize); }).message().empty());
    EXPECT_TRUE(warningState().enabled);
    setWarningSink(previous);

    Results out(2);
    const Array* prhs[] = {&num, &den, &den};
    EXPECT_EQ(errorOf([&] { mlxDividenowarn(1, out.data(), 3, prhs); }).message(),
              "Run-time Error: File: dividenowarn Line: 1 Column: 1 The function \"dividenowarn\" "
              "was called with more than the declared number of inputs (2).");
    // A null second input is reported as an undefined variable under its parameter name.
    EXPECT_EQ(errorOf([&] { mlfDividenowarn(&num, nullptr); }).message(),
              "Undefined function or variable 'den'.");
}

} // namespace
