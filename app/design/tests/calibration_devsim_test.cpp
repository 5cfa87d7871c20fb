// The calibration of a speaker measured through the program: the simulated device's 3-way stereo
// speaker measured on both sides with the default signal, then the crossover estimate, the
// template's defaults and the template the calibration creates from those measurements.
#include "MeasureFixture.h"
#include "SpkrMeasureWizFixture.h"

#include "design/SpkrAnalysisWizModel.h"
#include "measure/SpkrMeasureWizMeasModel.h"
#include "measure/SpkrMeasureWizResModel.h"

#include "shell/MatrixConvert.h"
#include "shell/RindleCalls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A new user's remembered signal: the 2.7 s sweep at 48 kHz.
constexpr int kDefaultSignal = 1905;

class CalibrationDevsimTest : public MeasureFixture
{
protected:
    // Measures the speaker at `position` and stores it; the stored measurement.
    com::ComPtr<IMeasurement> Measure(int position, const char* name)
    {
        CSpkrMeasureWizModel sheet(host);
        data.Choose(sheet, PQ_TRIAMP, position);
        int count = 0;
        sheet.m_pSignal = LoadTestSignal(kDefaultSignal, &count);
        sheet.m_nSignalLength = count;
        sheet.m_nSignalId = kDefaultSignal;
        sheet.m_nAverages = 1;
        sheet.m_strName = name;
        CSpkrMeasureWizMeasModel page(sheet);
        auto outcome = page.Activate(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(8);
        while (outcome == CSpkrMeasureWizMeasModel::Outcome::Running && !page.Done() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            outcome = page.Tick();
        }
        EXPECT_TRUE(page.Done());
        page.Next();
        CSpkrMeasureWizResModel results(sheet);
        EXPECT_TRUE(results.Accept());
        sheet.ResetProcess();
        WaitUntil([&] { return !sheet.IsProcessRunning(); });
        return sheet.m_Stored.empty() ? nullptr : sheet.m_Stored[0];
    }

    SpkrMeasureWizData data;
    FakeHost host;
};

TEST_F(CalibrationDevsimTest, TheThreeWayStereoSpeakersCrossoversAreEstimatedAndStored)
{
    host.library = data.library;
    host.bar.input = 0;
    host.bar.output = 0;
    const com::ComPtr<IMeasurement> left = Measure(kPositionLeft, "Left");
    const com::ComPtr<IMeasurement> right = Measure(kPositionRight, "Right");
    ASSERT_TRUE(left && right);

    CSpkrAnalysisWizModel wiz;
    wiz.SetPresetItems({left.Get(), right.Get()});
    wiz.TakePresetConfiguration();
    ASSERT_TRUE(wiz.m_bConfigAgreed);
    ASSERT_EQ(wiz.m_nConfig, PQ_TRIAMP);
    const std::vector<com::ComPtr<IUnknown>> checked = {com::ComPtr<IUnknown>(left.Get()),
                                                        com::ComPtr<IUnknown>(right.Get())};
    EXPECT_EQ(wiz.EstimateCrossover(checked, GetRindleCalls()), 1);
    // The estimate is taken: both crossovers were sharp enough.
    ASSERT_EQ(wiz.m_XoverFreqs.Length(), 2);
    ASSERT_EQ(wiz.m_XoverSlopes.Length(), 2);
    const double lower = wiz.m_XoverFreqs.GetAt(1).re, upper = wiz.m_XoverFreqs.GetAt(2).re;
    EXPECT_GE(lower, 100);
    EXPECT_LE(lower, 1500);
    EXPECT_GE(upper, 2000);
    EXPECT_LE(upper, 4000);
    wiz.ApplyCalibrationDefaults(true);
    EXPECT_EQ(wiz.m_nLowerXover, static_cast<int>(lower / 10) * 10);
    EXPECT_EQ(wiz.m_nUpperXover, static_cast<int>(upper / 10) * 10);

    const auto design =
        wiz.CreateCalibrationTemplate(data.project.Get(), checked, "Measured", {}, nullptr);
    ASSERT_TRUE(design);
    com::ComVariant crossovers;
    ASSERT_EQ(design->get_CrossoverData(&crossovers), S_OK);
    // Read back in whatever element type the project hands out.
    numrt::Array table;
    SafeArrayToMatlab(crossovers, table);
    ASSERT_EQ(table.numel(), 4);
    EXPECT_EQ(table.value(1), wiz.m_nUpperXover);
    EXPECT_EQ(table.value(2), wiz.m_nXoverSlope);
    EXPECT_EQ(table.value(3), wiz.m_nLowerXover);
    EXPECT_EQ(table.value(4), wiz.m_nXoverSlope);
}

} // namespace
