// Verification passes against the simulated device's 3-way stereo speaker, through the
// device's own filters: the measurement image carries the chosen driver's column of the
// correction, and a whole run keeps the correction's window of each driver's response.
#include "MeasureFixture.h"
#include "VerifyFixture.h"

#include "measure/SpkrMeasureWizMeasModel.h"

#include "devsim/DeviceModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the measure step of the verification on the simulated device, with a correction attached to
// a tri-amp speaker at the left position. Open builds the sheet around that correction, gives it
// the sweep and puts the measure page on top. The first test bypasses the page: it selects a
// driver on the sheet, starts one measurement and reads back what the device was given. The second
// lets RunPage tick the page through the whole run, then cuts and stores the results. TearDown has
// to stop the measuring process before the sheet is freed.
constexpr int kSweep = 1905; // the 2.7 s sweep at 48 kHz

class VerifyRunTest : public MeasureFixture
{
protected:
    void SetUp() override
    {
        MeasureFixture::SetUp();
        host.library = data.library;
        host.bar.input = 0; // Analog 1
        host.bar.output = 0;
    }
    // The page was built on *sheet, so it goes before the sheet, and the sheet goes only once its
    // process has been reset and has stopped. A test that never opened a sheet skips the wait.
    void TearDown() override
    {
        if (sheet) {
            sheet->ResetProcess();
            WaitUntil([&] { return !sheet->IsProcessRunning(); });
        }
        page.reset();
        sheet.reset();
        MeasureFixture::TearDown();
    }

    void Open(ICorrection* correction)
    {
        sheet = std::make_unique<VerifySheet>(host, data.design.Get(), 48000.0f, correction);
        data.Choose(*sheet, PQ_TRIAMP, kPositionLeft);
        sheet->verify.m_pCorrection = correction;
        int count = 0;
        sheet->m_pSignal = LoadTestSignal(kSweep, &count);
        ASSERT_NE(sheet->m_pSignal, nullptr);
        sheet->m_nSignalLength = count;
        sheet->m_nSignalId = kSweep;
        sheet->m_nAverages = 1;
        sheet->m_strName = "Arc 5";
        page = std::make_unique<CSpkrMeasureWizMeasModel>(*sheet);
    }

    // Ticks the measure page until its run is done or has failed.
    CSpkrMeasureWizMeasModel::Outcome RunPage()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(8);
        auto outcome = page->Activate(false);
        while (outcome == CSpkrMeasureWizMeasModel::Outcome::Running && !page->Done()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            outcome = page->Tick();
            // A run that overstays the deadline returns EndWizard, so the caller's check for
            // Running fails instead of the test hanging.
            if (std::chrono::steady_clock::now() > deadline)
                return CSpkrMeasureWizMeasModel::Outcome::EndWizard;
        }
        // A completed run still returns Running, because the loop leaves on Done() without
        // changing the outcome. Callers therefore compare with Running for success.
        return outcome;
    }

    // Returns a copy made inside the WithModel callback, so the taps can be examined after it
    // ends. The output counts from 0.
    std::vector<float> ImageFilter(int output)
    {
        return m_device->WithModel([output](DeviceModel& model) {
            return model.m_imageFilters[static_cast<std::size_t>(output)];
        });
    }

    VerifyData data;
    FakeHost host;
    std::unique_ptr<VerifySheet> sheet;
    std::unique_ptr<CSpkrMeasureWizMeasModel> page;
};

TEST_F(VerifyRunTest, TheMeasurementImageCarriesTheDriversColumnOfTheCorrection)
{
    const numrt::Array filters = ThreeFilters();
    const auto correction = data.AddCorrection(PQ_TRIAMP, u"Tri", filters);
    Open(correction.Get());
    // Filter columns run woofer, tweeter, mid-range while the outputs do not: column 2 belongs to
    // output 4 and column 3 to output 2.
    const struct
    {
        void (VerifySheet::*select)();
        int output, column;
    } cases[] = {
        {&VerifySheet::SelectWoofer, 0, 1},
        {&VerifySheet::SelectTweeter, 4, 2},
        {&VerifySheet::SelectMidrange, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        (sheet.get()->*c.select)();
        sheet->StartMeasurement(0);
        ASSERT_EQ(sheet->m_bStartFailed, 0);
        // A stage beyond kStageFinished also ends the wait, and the equality check below then
        // fails at once with the log.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return sheet->GetStage() >= CMeasurePrcss::kStageFinished &&
                       !sheet->IsProcessRunning();
            },
            60000));
        ASSERT_EQ(sheet->GetStage(), CMeasurePrcss::kStageFinished) << Log();
        EXPECT_TRUE(sheet->LastRequest().applyFilter);
        EXPECT_FALSE(sheet->LastRequest().highPass);
        // Through the device's filters: the signal goes as it is, the filter in the image.
        const std::vector<float> held =
            m_device->WithModel([](DeviceModel& model) { return model.m_signalSamples; });
        ASSERT_EQ(held.size(), static_cast<std::size_t>(sheet->m_nSignalLength));
        EXPECT_EQ(held[1000], sheet->m_pSignal[1000]);
        const std::vector<float> taps = ImageFilter(c.output);
        ASSERT_GE(taps.size(), 3u);
        for (int n = 1; n <= filters.rows(); ++n) {
            // The taps count from 0 and the filter's rows from 1. Where the image is shorter than
            // the filter, the absent taps count as 0, so the coefficients cut off must themselves
            // lie within 1e-3 of zero.
            const double tap = n <= static_cast<int>(taps.size()) ? taps[n - 1] : 0.0;
            EXPECT_NEAR(tap, filters.value(n, c.column), 1e-3) << n;
        }
        // Each case must also clear the one before: when the tweeter is on output 4, the woofer's
        // image on output 0 has to be empty again.
        for (int other : {0, 2, 4}) {
            if (other != c.output) {
                EXPECT_TRUE(ImageFilter(other).empty()) << other;
            }
        }
    }
}

TEST_F(VerifyRunTest, AWholeRunKeepsTheCorrectionsWindowOfEachDriver)
{
    const auto correction = data.AddCorrection(PQ_TRIAMP, u"Tri", ThreeFilters());
    Open(correction.Get());
    ASSERT_EQ(RunPage(), CSpkrMeasureWizMeasModel::Outcome::Running) << Log();
    ASSERT_EQ(sheet->m_Results.rows(), 8192);
    ASSERT_EQ(sheet->m_Results.cols(), 3);
    // Kept from before the cut, to compare the shortened results with.
    const numrt::Array whole = sheet->m_Results;
    page->Next();
    EXPECT_EQ(sheet->verify.TruncateResults(), 1201);
    ASSERT_EQ(sheet->m_Results.rows(), 1201);
    ASSERT_EQ(sheet->m_Results.cols(), 3);
    // The first, a middle and the last kept row match the same rows of the whole response, so the
    // cut takes off the tail and shifts nothing.
    for (int j = 1; j <= 3; ++j)
        for (int n : {1, 600, 1201})
            EXPECT_EQ(sheet->m_Results.value(n, j), whole.value(n, j));

    const com::ComPtr<IProject> scratch = class_test::NewProject();
    sheet->verify.StoreVerification(scratch.Get());
    com::ComVariant verified;
    ASSERT_EQ(correction->get_VerifyMeas(&verified), S_OK);
    numrt::Array back;
    SafeArrayToMatlab(verified, back);
    EXPECT_EQ(back.rows(), 1201);
    EXPECT_EQ(back.cols(), 3);
}

} // namespace
