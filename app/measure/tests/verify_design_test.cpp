// A verification of a real design: the simulated device's 3-way stereo speaker is measured,
// the speaker design's numeric chain makes its correction filters from those measurements, and
// the verification measures the left speaker again through the device's filters. Each driver,
// corrected, is flatter over its band than it was.
#include "../../design/tests/DesignChain.h"
#include "MeasureFixture.h"
#include "VerifyFixture.h"

#include "measure/SpkrMeasureWizMeasModel.h"

#include "devsim/DeviceModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSweep = 1905; // the 2.7 s sweep at 48 kHz

// The spread (RMS about their mean, dB) of the 1/6-octave band levels of column c of x from
// `low` to `high` Hz.
double BandSpreadDb(const numrt::Array& x, int c, double low, double high)
{
    const int n = x.rows();
    const numrt::Array X = numrt::fft(x(numrt::all, c));
    const double binHz = 48000.0 / n;
    std::vector<double> levels;
    for (double fc = low; fc <= high * 1.0001; fc *= std::pow(2.0, 1.0 / 6)) {
        const int lo = static_cast<int>(std::ceil(fc * std::pow(2.0, -1.0 / 12) / binHz));
        const int hi =
            std::max(lo, static_cast<int>(std::floor(fc * std::pow(2.0, 1.0 / 12) / binHz)));
        double p = 0;
        for (int k = lo; k <= hi; ++k)
            p += std::norm(X.complexValue(k + 1));
        levels.push_back(10 * std::log10(p / (hi - lo + 1)));
    }
    double mean = 0;
    for (double l : levels)
        mean += l;
    mean /= static_cast<double>(levels.size());
    double spread = 0;
    for (double l : levels)
        spread += (l - mean) * (l - mean);
    return std::sqrt(spread / static_cast<double>(levels.size()));
}

class VerifyDesignTest : public MeasureFixture
{
protected:
    void SetUp() override
    {
        MeasureFixture::SetUp();
        host.library = data.library;
        host.bar.input = 0; // Analog 1
        host.bar.output = 0;
    }

    // One run of the measure page over `sheet` for the tri-amp speaker at `position`.
    numrt::Array Measure(CSpkrMeasureWizModel& sheet, int position)
    {
        data.Choose(sheet, PQ_TRIAMP, position);
        int count = 0;
        sheet.m_pSignal = LoadTestSignal(kSweep, &count);
        sheet.m_nSignalLength = count;
        sheet.m_nSignalId = kSweep;
        sheet.m_nAverages = 1;
        CSpkrMeasureWizMeasModel page(sheet);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(8);
        auto outcome = page.Activate(false);
        while (outcome == CSpkrMeasureWizMeasModel::Outcome::Running && !page.Done() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            outcome = page.Tick();
        }
        EXPECT_TRUE(page.Done()) << Log();
        page.Next();
        sheet.ResetProcess();
        WaitUntil([&] { return !sheet.IsProcessRunning(); });
        return sheet.m_Results;
    }

    VerifyData data;
    FakeHost host;
};

TEST_F(VerifyDesignTest, ACorrectedDriverIsFlatterOverItsBandThanTheUncorrectedOne)
{
    // Both speakers as measured, speaker-major, in the program's driver order.
    numrt::Array measured;
    {
        CSpkrMeasureWizModel sheet(host);
        const numrt::Array left = Measure(sheet, kPositionLeft);
        const numrt::Array right = Measure(sheet, kPositionRight);
        ASSERT_EQ(left.cols(), 3);
        ASSERT_EQ(right.cols(), 3);
        measured = numrt::horzcat({left, right});
    }

    design_chain::Chain chain;
    chain.x = measured;
    chain.align();
    chain.condition();
    chain.crossovers();
    chain.rescale();
    chain.target();
    chain.groupDelay();
    ASSERT_EQ(chain.filters.cols(), 6);
    const numrt::Array filters = chain.filters(numrt::all, numrt::colon(1, 3));
    const auto correction = data.AddCorrection(PQ_TRIAMP, u"Left", filters);

    VerifySheet sheet(host, data.design.Get(), 48000.0f, correction.Get());
    sheet.verify.m_pCorrection = correction;
    const numrt::Array verified = Measure(sheet, kPositionLeft);
    ASSERT_EQ(verified.cols(), 3);
    // The last pass (the mid-range, output 2) played through the device's filter of column 3.
    const std::vector<float> image =
        m_device->WithModel([](DeviceModel& model) { return model.m_imageFilters[2]; });
    ASSERT_GT(image.size(), 1000u);

    // In the program's order: woofer, tweeter, mid-range, each well inside its crossover band.
    // The simulated tweeter is flat there already (0.1 dB): it must stay so.
    const struct
    {
        const char* name;
        double low, high;
        bool flatter;
    } drivers[] = {
        {"woofer", 40, 200, true}, {"tweeter", 5000, 16000, false}, {"mid-range", 500, 2000, true}};
    for (int j = 1; j <= 3; ++j) {
        const auto& d = drivers[j - 1];
        SCOPED_TRACE(d.name);
        const double before = BandSpreadDb(measured, j, d.low, d.high);
        const double after = BandSpreadDb(verified, j, d.low, d.high);
        RecordProperty(std::string(d.name) + "_uncorrected_dB", std::to_string(before));
        RecordProperty(std::string(d.name) + "_corrected_dB", std::to_string(after));
        std::printf("%s: uncorrected %.3f dB, corrected %.3f dB\n", d.name, before, after);
        if (d.flatter) {
            EXPECT_LT(after, 0.8 * before);
        } else {
            EXPECT_LT(after, before + 0.05);
        }
    }
}

} // namespace
