// The sheet of the speaker measurement wizard without windows: which device output each
// driver selection measures, which pages the flow passes over, whether the wizard may open,
// and what a start asks of its pass.
#include "SpkrMeasureWizFixture.h"

#include "measure/SpkrMeasureWizResModel.h"

#include "shell/MatrixConvert.h"
#include "shell/ThreadRegistry.h"

#include <numrt/Numrt.h>

#include <gtest/gtest.h>
#include <testing/WaitFor.h>

#include <cfloat>
#include <string>

namespace {

class SpkrMeasureWizTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StartupGate().SetEvent();
        SetMeasureServices(std::make_shared<NoDeviceServices>(m_folder.Text()));
        host.library = data.library;
    }
    void TearDown() override
    {
        // A pass that was started must end before its services go.
        if (sheet)
            sorvan::testing::WaitFor([&] { return !sheet->IsProcessRunning(); }, 20000);
        sheet.reset();
        SetMeasureServices(nullptr);
    }
    CSpkrMeasureWizModel& Sheet()
    {
        if (!sheet)
            sheet = std::make_unique<CSpkrMeasureWizModel>(host);
        return *sheet;
    }

    const sorvan::testing::TempFolder m_folder{"measwiz-test"};
    SpkrMeasureWizData data;
    FakeHost host;
    std::unique_ptr<CSpkrMeasureWizModel> sheet;
};

enum Slot { kTweeter, kWoofer, kMidrange, kSub, kFullRange };
constexpr const char* kSlotNames[] = {"tweeter", "woofer", "midrange", "sub", "full range"};

// The device channel bit of outputs L1, R1, L2, R2, L3, R3.
constexpr DWORD kOwnBits[] = {1, 2, 4, 8, 16, 32};
constexpr DWORD kPartnerBits[] = {1, 2, 32, 8, 16, 4};
// What a selection leaves alone shows as this mask.
constexpr int kUnchanged = 0x4000;

// The output a slot measures at a position for a model configuration, -1 for "unchanged" and
// -2 for no output at all.
int ExpectedOutput(Slot slot, int position, LONG modelConfig)
{
    const bool left = position == 0, right = position == 3;
    switch (slot) {
    case kTweeter:
        return left ? 4 : right ? 5 : -1;
    case kWoofer:
        if (modelConfig == PQ_BIAMP)
            return left ? 2 : right ? 3 : -1;
        return left ? 0 : right ? 1 : -1;
    case kMidrange:
        return left ? 2 : right ? 3 : -1;
    case kSub:
        return position == 1 ? 0 : position == 2 ? 1 : -2;
    case kFullRange:
        return position <= 1 ? 2 : 3;
    }
    return -1;
}

TEST_F(SpkrMeasureWizTest, EachDriverSelectionMeasuresItsOutputWithItsLimit)
{
    CSpkrMeasureWizModel& wiz = Sheet();
    wiz.m_fTweeterLimit = 2000.0f;
    wiz.m_fMidLimit = 300.0f;
    wiz.m_fWooferLimit = 40.0f;
    // Distinct flags, so that a slot taking another driver's flag shows.
    wiz.m_bTweeterFilter = 1;
    wiz.m_bMidFilter = 0;
    wiz.m_bWooferFilter = 1;
    for (const bool partner : {false, true}) {
        host.info =
            CBoxInfo(static_cast<int>(partner ? kPartnerDevice : kOwnDevice), 0x00364100, 4);
        const DWORD* bits = partner ? kPartnerBits : kOwnBits;
        for (LONG config = PQ_SINGLEAMP; config <= PQ_SUBWOOFER; ++config) {
            for (int position = 0; position <= 3; ++position) {
                for (int s = kTweeter; s <= kFullRange; ++s) {
                    const Slot slot = static_cast<Slot>(s);
                    SCOPED_TRACE(std::string(kSlotNames[s]) + " at position " +
                                 std::to_string(position) + ", ConfigID " + std::to_string(config) +
                                 (partner ? ", partner" : ", own"));
                    wiz.m_pModelConfig = data.modelConfig[config];
                    wiz.m_nPosition = position;
                    wiz.m_nOutputMask = kUnchanged;
                    wiz.m_fHighPassFreq = 123.0f;
                    wiz.m_bHighPass = 7;
                    switch (slot) {
                    case kTweeter:
                        wiz.SelectTweeter();
                        break;
                    case kWoofer:
                        wiz.SelectWoofer();
                        break;
                    case kMidrange:
                        wiz.SelectMidrange();
                        break;
                    case kSub:
                        wiz.SelectSub();
                        break;
                    case kFullRange:
                        wiz.SelectFullRange();
                        break;
                    }
                    const int output = ExpectedOutput(slot, position, config);
                    const int mask = output == -1   ? kUnchanged
                                     : output == -2 ? 0
                                                    : static_cast<int>(bits[output]);
                    EXPECT_EQ(wiz.m_nOutputMask, mask);
                    const float limits[] = {2000.0f, 40.0f, 300.0f, 40.0f, 123.0f};
                    const int filters[] = {1, 0, 0, 0, 0};
                    EXPECT_EQ(wiz.m_fHighPassFreq, limits[s]);
                    EXPECT_EQ(wiz.m_bHighPass, filters[s]);
                }
            }
        }
    }
}

// The pages Next visits from the first one, by their index.
std::vector<int> ForwardPages(const CSpkrMeasureWizModel& wiz)
{
    std::vector<int> pages;
    for (int page = 0; page >= 0; page = wiz.NextTarget(page))
        pages.push_back(page);
    return pages;
}

TEST_F(SpkrMeasureWizTest, ThePageFlowPassesOverWhatTheSetUpDoesNotNeed)
{
    struct Case
    {
        const char* name;
        LONG config; // 0: none chosen yet
        bool connected, viewerItems, skipLevel;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {"single amp", PQ_SINGLEAMP, true, false, false, {0, 1, 4, 6, 7, 8, 9, 10, 11}},
        {"subwoofer", PQ_SUBWOOFER, true, false, false, {0, 1, 4, 6, 7, 8, 9, 10, 11}},
        {"bi-amp", PQ_BIAMP, true, false, false, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"tri-amp", PQ_TRIAMP, true, false, false, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"no configuration yet", 0, true, false, false, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"no link", PQ_TRIAMP, false, false, false, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"viewer items", PQ_TRIAMP, true, true, false, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"level set", PQ_TRIAMP, true, false, true, {0, 1, 4, 5, 6, 7, 9, 10, 11}},
    };
    CSpkrMeasureWizModel& wiz = Sheet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wiz.m_pConfig = c.config ? data.config[c.config] : nullptr;
        host.connected = c.connected;
        wiz.m_bHasViewerItems = c.viewerItems;
        wiz.m_bSkipLevel = c.skipLevel;
        EXPECT_EQ(ForwardPages(wiz), c.pages);
    }
    // Back never shows the viewer's finish page; the finish page's "More" goes to the serial
    // number once the level is set.
    wiz.m_pConfig = data.config[PQ_SINGLEAMP];
    host.connected = true;
    wiz.m_bHasViewerItems = true;
    wiz.m_bSkipLevel = false;
    EXPECT_EQ(wiz.PrevTarget(kPageParams), kPageOldNew);
    EXPECT_EQ(wiz.PrevTarget(kPageSerial), kPageParams);
    EXPECT_EQ(wiz.PrevTarget(kPageFinish), kPageResults);
    EXPECT_EQ(wiz.PrevTarget(kPageProject), -1);
    wiz.m_bSkipLevel = true;
    EXPECT_EQ(wiz.PrevTarget(kPageFinish), kPageSerial);
    EXPECT_EQ(wiz.PrevTarget(kPageMeasure), kPageConfig);
}

TEST_F(SpkrMeasureWizTest, HardwareFourteenAndAnOpenSheetKeepTheWizardClosed)
{
    EXPECT_TRUE(CSpkrMeasureWizModel::CanLaunch(host));
    host.info = CBoxInfo(static_cast<int>(kHardware14), 0x00364100, 4);
    EXPECT_FALSE(CSpkrMeasureWizModel::CanLaunch(host));
    host.info = CBoxInfo(static_cast<int>(kPartnerDevice), 0x00364100, 4);
    EXPECT_TRUE(CSpkrMeasureWizModel::CanLaunch(host));
    Sheet();
    EXPECT_EQ(CSpkrMeasureWizModel::Open(), sheet.get());
    EXPECT_FALSE(CSpkrMeasureWizModel::CanLaunch(host));
    sheet.reset();
    EXPECT_EQ(CSpkrMeasureWizModel::Open(), nullptr);
    EXPECT_TRUE(CSpkrMeasureWizModel::CanLaunch(host));
}

TEST_F(SpkrMeasureWizTest, AMicrophoneWithoutDataMeasuresWithOneAndWarnsOncePerStart)
{
    CSpkrMeasureWizModel& wiz = Sheet();
    data.Choose(wiz, PQ_TRIAMP, kPositionLeft);
    wiz.m_fSampleRate = 48000.0f;
    const com::ComPtr<IMicrophone> empty = data.AddMicrophone(u"M-1");
    const com::ComPtr<IMicrophone> calibrated = data.AddMicrophone(u"M-2");
    {
        COleSafeArray response;
        MatlabToSafeArray(numrt::column({0.5, 0.25, 0.125}), response);
        ASSERT_EQ(calibrated->put_Data(response), S_OK);
        ASSERT_EQ(calibrated->put_SampleRate(96000), S_OK);
    }
    struct Case
    {
        const char* name;
        com::ComPtr<IMicrophone> microphone;
        int warnings;
        int dataRows;
        int rate;
    };
    const Case cases[] = {
        {"no data", empty, 1, 1, 48000},
        {"calibrated", calibrated, 0, 3, 96000},
        {"no microphone", nullptr, 0, 1, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.microphone = c.microphone;
        for (int start = 0; start < 2; ++start) {
            host.warnings.clear();
            wiz.StartMeasurement(0);
            const MeasureRequest& request = wiz.LastRequest();
            EXPECT_EQ(host.Count(kInvalidMicResponse), c.warnings * (start + 1));
            EXPECT_EQ(static_cast<int>(host.warnings.size()), c.warnings);
            ASSERT_EQ(request.micData.rows(), c.dataRows);
            if (c.dataRows == 1) {
                EXPECT_EQ(request.micData.value(1), 1.0);
            }
            EXPECT_EQ(request.micSampleRate, c.rate);
            EXPECT_EQ(wiz.m_bStartFailed, 0);
        }
        host.texts.clear();
    }
}

TEST_F(SpkrMeasureWizTest, AStartFillsThePassFromTheSetUpAndTheControlPanel)
{
    CSpkrMeasureWizModel& wiz = Sheet();
    data.Choose(wiz, PQ_TRIAMP, kPositionRight);
    wiz.m_nAverages = 9;
    wiz.m_nSignalId = 29;
    wiz.m_fMicHeight = 1.25f;
    wiz.m_fMicDistance = 2.5f;
    wiz.m_nProfile = 3;
    wiz.m_bCompressedSignal = 1;
    wiz.m_fTweeterLimit = 2000.0f;
    wiz.SelectTweeter();
    // The control panel's input and output give the path.
    struct Path
    {
        int input, output, ioConfig;
    };
    const Path paths[] = {
        {0, 0, PQ_IOCFG_ANIN | PQ_IOCFG_ANOUT},
        {8, 1, PQ_IOCFG_ANIN | PQ_IOCFG_DIGOUT},
        {9, 0, PQ_IOCFG_ANIN | PQ_IOCFG_MICIN | PQ_IOCFG_ANOUT},
        {3, 1, PQ_IOCFG_DIGOUT},
        {1, 0, PQ_IOCFG_ANOUT},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE("input " + std::to_string(p.input) + ", output " + std::to_string(p.output));
        host.bar.input = p.input;
        host.bar.output = p.output;
        wiz.StartMeasurement(0);
        EXPECT_EQ(wiz.m_nIOConfig, p.ioConfig);
        EXPECT_EQ(wiz.LastRequest().ioConfig, p.ioConfig);
    }
    const MeasureRequest& request = wiz.LastRequest();
    EXPECT_EQ(request.outputMask, 32u);
    EXPECT_EQ(request.averages, 9);
    EXPECT_EQ(request.signalId, 29);
    EXPECT_TRUE(request.highPass);
    EXPECT_EQ(request.highPassFreq, 2000.0f);
    EXPECT_EQ(request.micHeight, 1.25f);
    EXPECT_EQ(request.micDistance, 2.5f);
    EXPECT_EQ(request.profile, 3);
    EXPECT_TRUE(request.compressedSignal);
    EXPECT_FALSE(request.levelRun);
    EXPECT_TRUE(request.wantDelay && request.wantReflection);
    // A limit that is off measures without the high-pass, whatever the flag says.
    wiz.m_fHighPassFreq = 0.0f;
    wiz.StartMeasurement(1);
    EXPECT_FALSE(wiz.LastRequest().highPass);
    EXPECT_TRUE(wiz.LastRequest().levelRun);
}

TEST_F(SpkrMeasureWizTest, TheExperimentCarriesTheTenParametersOfTheRun)
{
    CSpkrMeasureWizModel& wiz = Sheet();
    data.Choose(wiz, PQ_BIAMP, kPositionLeft);
    wiz.m_strName = "Arc 5 left";
    wiz.m_nAverages = 18;
    wiz.m_nSignalId = 1905;
    wiz.m_fMicAngle = 15.0f;
    wiz.m_fMicDistance = 1.5f;
    wiz.m_fMicHeight = 0.9f;
    wiz.m_fMidLimit = 310.0f;
    wiz.m_fTweeterLimit = 2100.0f;
    wiz.m_fWooferLimit = 41.0f;
    wiz.m_strMicSerialNo = "M-7";
    wiz.m_strKwtSerialNo = "K-9";
    ASSERT_TRUE(wiz.WriteExperiment());
    EXPECT_EQ(host.suspended, 0);
    IExperiment* e = wiz.m_pExperiment.Get();
    ASSERT_NE(e, nullptr);
    LONG averages = 0, signal = 0;
    float angle = 0, distance = 0, height = 0, mid = 0, tweeter = 0, woofer = 0;
    com::ComBstr mic, kwt, name;
    e->get_AverageOver(&averages);
    e->get_SignalType(&signal);
    e->get_MicAngle(&angle);
    e->get_MicDistance(&distance);
    e->get_MicHeight(&height);
    e->get_MidrangeFreq(&mid);
    e->get_TweeterFreq(&tweeter);
    e->get_WooferFreq(&woofer);
    e->get_MicSerialNo(mic.Put());
    e->get_KwtSerialNo(kwt.Put());
    e->get_Name(name.Put());
    EXPECT_EQ(averages, 18);
    EXPECT_EQ(signal, 1905);
    EXPECT_EQ(angle, 15.0f);
    EXPECT_EQ(distance, 1.5f);
    EXPECT_EQ(height, 0.9f);
    EXPECT_EQ(mid, 310.0f);
    EXPECT_EQ(tweeter, 2100.0f);
    EXPECT_EQ(woofer, 41.0f);
    EXPECT_EQ(std::u16string(mic.View()), u"M-7");
    EXPECT_EQ(std::u16string(kwt.View()), u"K-9");
    EXPECT_EQ(std::u16string(name.View()), u"Arc 5 left");
    // Without a project nothing is written, and the events are on again.
    wiz.m_pProject = nullptr;
    EXPECT_FALSE(wiz.WriteExperiment());
    EXPECT_EQ(host.suspended, 0);
}

} // namespace
