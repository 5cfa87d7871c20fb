#include "DesignChecks.h"
#include "LibraryFixture.h"

#include <numrt/Numrt.h>

#include <string>
#include <vector>

namespace {

using namespace numrt;
using namespace design_test;

using Fconvert = StartedLibrary;

// A decaying resonance of n samples, one per column with its own frequency.
Array response(int n, int columns)
{
    Array x = zeros(n, columns);
    for (int j = 1; j <= columns; ++j)
        for (int k = 0; k < n; ++k)
            x(k + 1, j) = std::exp(-0.02 * k) * std::cos((0.3 + 0.4 * j) * k) + (k == 0 ? 1 : 0);
    return x;
}

TEST_F(Fconvert, NinetySixKilohertzPassesThroughUnchanged)
{
    const Array x = response(300, 2), r(96000.0);
    std::vector<std::string> warnings;
    const TextSink previous = setWarningSink([&](std::string_view w) { warnings.emplace_back(w); });
    Array data;
    const Array y = mlfFconvert(&data, &x, &r, nullptr);
    setWarningSink(previous);
    EXPECT_TRUE(near(y, x, 0.0));
    EXPECT_TRUE(data.isEmpty());
    EXPECT_FALSE(warnings.empty());
    // a struct at 96000 Hz comes back as the second result
    const Array s = makeStruct({{"SRATE", r}, {"xov_point", Array(0.5)}, {"FF", zeros(3, 2)}});
    Array back;
    EXPECT_TRUE(near(mlfFconvert(&back, &x, &s, nullptr), x, 0.0));
    EXPECT_TRUE(isstruct(back));
}

TEST_F(Fconvert, Messages)
{
    const Array x = response(64, 1);
    struct Case
    {
        double srate, xov;
        std::string message;
    };
    const std::vector<Case> cases{
        {44100, 0.5, "Invalid sample rate"},
        {48000, 1.2, "Please enter xov_point in normalised frequency"},
        {96000, 1.2, "Please enter xov_point in normalised frequency"},
        {48000, 0.7, "xov_point should not lie above 0.5, the upper edge of the 48000 Hz input"},
        {48000, 1.0, "xov_point should not lie above 0.5, the upper edge of the 48000 Hz input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Array r(c.srate), p(c.xov);
        EXPECT_EQ(errorOf([&] { mlfFconvert(nullptr, &x, &r, &p); }).message(), c.message);
    }
    const Array r(44100.0);
    EXPECT_EQ(errorOf([&] { mlfFconvert(nullptr, &x, &r, nullptr); }).message(),
              "Invalid sample rate");
    const Array* in[] = {&x, &r, &r, &r};
    Results out(3);
    EXPECT_EQ(errorOf([&] { mlxFconvert(1, out.data(), 4, in); }).message(),
              "Run-time Error: File: fconvert Line: 1 Column: 1 The function \"fconvert\" was "
              "called with more than the declared number of inputs (3).");
    EXPECT_EQ(errorOf([&] { mlxFconvert(3, out.data(), 2, in); }).message(),
              "Run-time Error: File: fconvert Line: 1 Column: 1 The function \"fconvert\" was "
              "called with more than the declared number of outputs (2).");
}

// A Blackman-windowed low-pass of cut-off 0.25 (of the 48 kHz half rate), 401 taps centred on
// sample `at` of n: no level at the crossover, so nothing to extend.
Array bandLimited(int n, int at)
{
    Array x = zeros(n, 1);
    for (int k = -200; k <= 200; ++k) {
        const double s = k == 0 ? 0.25 : std::sin(pi * 0.25 * k) / (pi * k);
        const double w = 0.42 + 0.5 * std::cos(pi * k / 201) + 0.08 * std::cos(2 * pi * k / 201);
        x(at + k + 1) = s * w;
    }
    return x;
}

TEST_F(Fconvert, KeepsThePassbandOfA48kHzResponseAndReusesItsFilters)
{
    const Array x = horzcat(bandLimited(2048, 900), bandLimited(2048, 1100) * Array(-0.5));
    const Array r(48000.0), half(0.5);
    Array data;
    const Array y = mlfFconvert(&data, &x, &r, nullptr);
    ASSERT_EQ(y.cols(), 2);
    EXPECT_EQ(y.rows(), 4096);
    for (int j = 1; j <= 2; ++j)
        for (double f = 0.0; f < 0.9; f += 0.01) {
            // 48 kHz at f times its half rate is 96 kHz at f / 2
            const Complex at48 = responseAt(col(x, j), pi * f);
            const Complex at96 = responseAt(col(y, j), pi * f / 2);
            EXPECT_LT(std::abs(at96 - at48), 1e-3) << j << " " << f;
        }
    // nothing above the crossover
    EXPECT_LT(std::abs(responseAt(col(y, 1), 0.75 * pi)), 1e-3);
    ASSERT_TRUE(isstruct(data));
    EXPECT_EQ(data.field("SRATE").scalar(), 48000.0);
    EXPECT_EQ(data.field("xov_point").scalar(), 0.5);
    EXPECT_EQ(data.field("FF").cols(), 2);
    // the explicit crossover point and the stored filters give the same result
    EXPECT_TRUE(near(mlfFconvert(nullptr, &x, &r, &half), y, 1e-12));
    EXPECT_TRUE(near(mlfFconvert(nullptr, &x, &data, nullptr), y, 1e-12));
}

TEST_F(Fconvert, ExtensionContinuesLevelDelayAndPolarity)
{
    // delayed impulses are flat: the extension makes them delayed impulses at 96 kHz, with
    // their sign; a response without level at the crossover gets none
    Array x = horzcat(zeros(2048, 2), bandLimited(2048, 1000));
    x(1001, 1) = 0.8;
    x(1001, 2) = -1.0;
    const Array r(48000.0);
    const Array y = mlfFconvert(nullptr, &x, &r, nullptr);
    ASSERT_EQ(y.rows(), 4096);
    EXPECT_TRUE(near(col(y, 1), delta(4096, 2000) * Array(0.8), 1e-6));
    EXPECT_TRUE(near(col(y, 2), delta(4096, 2000) * Array(-1.0), 1e-6));
    EXPECT_LT(std::abs(responseAt(col(y, 3), 0.75 * pi)), 1e-3);
}

} // namespace
