// What the correction does to the sound: the whole numeric chain of a speaker design on the
// synthetic tri-amp stereo speaker, each driver convolved with its final filter and the drivers
// summed as the device plays them, against the design's own target.
#include "DesignChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

using namespace numrt;
using design_chain::Chain;

// |X(f)| of column c of x by its direct sum.
double MagnitudeAt(const Array& x, int c, double f)
{
    std::complex<double> s;
    for (int n = 0; n < x.rows(); ++n)
        s += x.value(n + 1, c) * std::polar(1.0, -2 * M_PI * f / design_chain::rate * n);
    return std::abs(s);
}

double Db(double v)
{
    return 20 * std::log10(v);
}

// The power spectrum of x on n bins of the whole circle.
std::vector<double> Power(const Array& x, int n)
{
    const Array X = fft(x, Array(static_cast<double>(n)));
    std::vector<double> p(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        p[static_cast<std::size_t>(k)] = std::norm(X.complexValue(k + 1));
    return p;
}

struct Deviation
{
    double max = 0, rms = 0;
};

// The sum's level against the target's in 1/6-octave bands from 20 Hz to 20 kHz, each band the
// mean power of its bins (the nearest bin where a band holds none).
Deviation AgainstTarget(const std::vector<double>& sum, const std::vector<double>& target)
{
    const int n = static_cast<int>(target.size());
    const double binHz = design_chain::rate / n;
    Deviation d;
    int bands = 0;
    for (double fc = 20; fc <= 20000 * 1.0001; fc *= std::pow(2.0, 1.0 / 6)) {
        const int lo = static_cast<int>(std::ceil(fc * std::pow(2.0, -1.0 / 12) / binHz));
        const int hi = static_cast<int>(std::floor(fc * std::pow(2.0, 1.0 / 12) / binHz));
        double s = 0, t = 0;
        if (hi < lo) {
            const auto k = static_cast<std::size_t>(std::lround(fc / binHz));
            s = sum[k];
            t = target[k];
        } else {
            for (int k = lo; k <= hi; ++k) {
                s += sum[static_cast<std::size_t>(k)];
                t += target[static_cast<std::size_t>(k)];
            }
        }
        const double e = 10 * std::log10(s / t);
        d.max = std::max(d.max, std::abs(e));
        d.rms += e * e;
        ++bands;
    }
    d.rms = std::sqrt(d.rms / bands);
    return d;
}

class AcousticResult : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RindleInitialize();
        chain = new Chain;
        chain->align();
        chain->condition();
        chain->crossovers();
        chain->rescale();
        chain->target();
        chain->groupDelay();
    }
    static void TearDownTestSuite()
    {
        delete chain;
        chain = nullptr;
        // The library runs on: the shell's calls that later suites use start it once a process.
    }

    static Chain* chain;
};

Chain* AcousticResult::chain = nullptr;

TEST_F(AcousticResult, EachCrossoverFilterIsHalfItsLevelAtItsFrequency)
{
    // In crossover order: the low-pass, the band-pass and the high-pass.
    const Array& Xov = chain->Xov;
    ASSERT_EQ(Xov.cols(), 3);
    const struct
    {
        int column;
        double f;
    } cases[] = {{1, 300}, {2, 300}, {2, 3000}, {3, 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.column << " at " << c.f << " Hz");
        EXPECT_NEAR(Db(MagnitudeAt(Xov, c.column, c.f)), -6.0, 0.5);
    }
    // Together they pass everything.
    Array sum = zeros(Xov.rows(), 1);
    for (int c = 1; c <= 3; ++c)
        sum = sum + Xov(all, c);
    for (double f : {50.0, 300.0, 1000.0, 3000.0, 10000.0})
        EXPECT_NEAR(Db(MagnitudeAt(sum, 1, f)), 0.0, 0.1) << f;
}

// Speaker s's drivers, driver j through the filter of driver filterOf[j], summed; against the
// target in 1/6-octave bands.
Deviation SpeakerAgainstTarget(const Chain& c, int s, const int (&filterOf)[3])
{
    const Array& x = c.scaled;
    const Array& filters = c.filters;
    const Array& D = c.XFBdesired;
    const int n = std::max(D.rows(), D.cols());
    Array sum;
    for (int j = 1; j <= design_chain::ways; ++j) {
        const int k = s * design_chain::ways + j;
        const int f = s * design_chain::ways + filterOf[j - 1] + 1;
        const Array y = conv(x(all, k), filters(all, f));
        sum = j == 1 ? y : sum + y;
    }
    std::vector<double> target(static_cast<std::size_t>(n));
    const int column = D.rows() == 1 ? 1 : std::min(s + 1, D.cols());
    for (int k = 0; k < n; ++k) {
        const double v = D.rows() == 1 ? D.value(1, k + 1) : D.value(k + 1, column);
        target[static_cast<std::size_t>(k)] = v * v;
    }
    return AgainstTarget(Power(sum(span(1, std::min(sum.rows(), n)), 1), n), target);
}

TEST_F(AcousticResult, EachSpeakerThroughItsCorrectionsMeetsTheTarget)
{
    const Array& filters = chain->filters;
    ASSERT_EQ(filters.cols(), design_chain::ways * design_chain::speakers);
    ASSERT_TRUE(isTrue(all(all(isfinite(filters)))));
    for (int s = 0; s < design_chain::speakers; ++s) {
        SCOPED_TRACE(s);
        const Deviation d = SpeakerAgainstTarget(*chain, s, {0, 1, 2});
        EXPECT_LE(d.max, 0.5);
        EXPECT_LE(d.rms, 0.2);
        // The drivers are band-limited: the tweeter and the mid-range through each other's
        // filters miss the target by far.
        const Deviation swapped = SpeakerAgainstTarget(*chain, s, {0, 2, 1});
        EXPECT_GT(swapped.max, 6.0);
        const std::string at = "speaker" + std::to_string(s);
        RecordProperty(at + "_max_dB", std::to_string(d.max));
        RecordProperty(at + "_rms_dB", std::to_string(d.rms));
        RecordProperty(at + "_swapped_max_dB", std::to_string(swapped.max));
    }
}

} // namespace
