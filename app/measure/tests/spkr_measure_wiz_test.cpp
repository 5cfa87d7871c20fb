// The sheet of the speaker measurement wizard without windows: which device output each
// driver selection measures, which pages the flow passes over, whether the wizard may open,
// and what a start asks of its pass.
#include "SpkrMeasureWizFixture.h"

#include "measure/SpkrMeasureWizLevModel.h"
#include "measure/SpkrMeasureWizResModel.h"

#include "shell/MatrixConvert.h"
#include "shell/TestSignals.h"
#include "shell/ThreadRegistry.h"

#include <numrt/Numrt.h>

#include <gtest/gtest.h>
#include <testing/WaitFor.h>

#include <cfloat>
#include <string>

namespace {

// Starts real passes on services without a device, so a pass fails while it sends, but the request
// it was given can be read. The sheet is made on first use.
class SpkrMeasureWizTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StartupGate().SetEvent();
        // The services must be in place before a sheet starts a pass; TearDown takes them away
        // last.
        SetMeasureServices(std::make_shared<NoDeviceServices>(m_folder.Text()));
        host.library = data.library;
    }
    void TearDown() override
    {
        // A pass that was started must end before its services go, also one that a reset
        // cancelled and let go of.
        if (sheet)
            sorvan::testing::WaitFor([&] { return !sheet->IsProcessRunning(); }, 20000);
        // Ended threads stay in the registry until they are dropped, so the wait drops them on
        // every try and is over when none is left. It gives up after 20 seconds.
        sorvan::testing::WaitFor(
            [] {
                GetThreadRegistry().DropEndedThreads();
                return GetThreadRegistry().GetCount() == 0;
            },
            20000);
        // The sheet goes while the services are still set.
        sheet.reset();
        SetMeasureServices(nullptr);
    }
    // Creates the sheet at the first call and hands out the same one afterwards, with all its
    // state. A test can thus look at the host before any sheet is open, and a loop over cases must
    // set again what an earlier case changed.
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

// The values index the names below as well as the expected limits and filters in the test, so the
// order must stay the same in all of them.
enum Slot { kTweeter, kWoofer, kMidrange, kSub, kFullRange };
constexpr const char* kSlotNames[] = {"tweeter", "woofer", "midrange", "sub", "full range"};

// The device channel bit of outputs L1, R1, L2, R2, L3, R3.
constexpr DWORD kOwnBits[] = {1, 2, 4, 8, 16, 32};
// On the partner device L2 and R3 change places: L2 has bit 32 and R3 has bit 4.
constexpr DWORD kPartnerBits[] = {1, 2, 32, 8, 16, 4};
// What a selection leaves alone shows as this mask.
constexpr int kUnchanged = 0x4000;

// The output a slot measures at a position for a model configuration, -1 for "unchanged" and
// -2 for no output at all.
int ExpectedOutput(Slot slot, int position, LONG modelConfig)
{
    // Positions 0 and 3 are the left and the right speaker; 1 and 2 lie between them and are the
    // places of a subwoofer.
    const bool left = position == 0, right = position == 3;
    switch (slot) {
    case kTweeter:
        return left ? 4 : right ? 5 : -1;
    case kWoofer:
        // In a bi-amp set-up the first pair of outputs is the subwoofer's, so the woofer moves to
        // L2 and R2.
        if (modelConfig == PQ_BIAMP)
            return left ? 2 : right ? 3 : -1;
        return left ? 0 : right ? 1 : -1;
    case kMidrange:
        return left ? 2 : right ? 3 : -1;
    case kSub:
        // Away from its two positions a subwoofer has no output and the mask becomes 0, while the
        // drivers above keep the mask they find.
        return position == 1 ? 0 : position == 2 ? 1 : -2;
    case kFullRange:
        // The full-range driver has an output at every position: 0 and 1 give L2, 2 and 3 give R2.
        return position <= 1 ? 2 : 3;
    }
    return -1;
}

TEST_F(SpkrMeasureWizTest, EachDriverSelectionMeasuresItsOutputWithItsLimit)
{
    CSpkrMeasureWizModel& wiz = Sheet();
    // Three different limits, so a slot that takes another driver's limit shows.
    wiz.m_fTweeterLimit = 2000.0f;
    wiz.m_fMidLimit = 300.0f;
    wiz.m_fWooferLimit = 40.0f;
    // Distinct flags, so that a slot taking another driver's flag shows.
    wiz.m_bTweeterFilter = 1;
    wiz.m_bMidFilter = 0;
    wiz.m_bWooferFilter = 1;
    for (const bool partner : {false, true}) {
        // The device is changed under the open sheet, so a selection has to look up the channel
        // bits anew and cannot keep those from its creation.
        host.info =
            CBoxInfo(static_cast<int>(partner ? kPartnerDevice : kOwnDevice), 0x00364100, 4);
        const DWORD* bits = partner ? kPartnerBits : kOwnBits;
        // Runs through the configuration ids as consecutive numbers, which also index the model
        // configurations of the test data.
        for (LONG config = PQ_SINGLEAMP; config <= PQ_SUBWOOFER; ++config) {
            for (int position = 0; position <= 3; ++position) {
                for (int s = kTweeter; s <= kFullRange; ++s) {
                    const Slot slot = static_cast<Slot>(s);
                    SCOPED_TRACE(std::string(kSlotNames[s]) + " at position " +
                                 std::to_string(position) + ", ConfigID " + std::to_string(config) +
                                 (partner ? ", partner" : ", own"));
                    wiz.m_pModelConfig = data.modelConfig[config];
                    wiz.m_nPosition = position;
                    // These three values are set before each selection, so what a selection writes
                    // can be told from what it leaves. 0x4000 is none of the six output bits.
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
                    // A tweeter at position 3 has output 5: that is mask 32 on the own device and
                    // 4 on the partner. At position 1 it has none and the mask stays at 0x4000.
                    const int mask = output == -1   ? kUnchanged
                                     : output == -2 ? 0
                                                    : static_cast<int>(bits[output]);
                    EXPECT_EQ(wiz.m_nOutputMask, mask);
                    // Limit and filter follow the slot at every position, even where the mask
                    // stays. The subwoofer shares the woofer's 40. The full-range slot keeps the
                    // 123 it finds and still clears the filter.
                    const float limits[] = {2000.0f, 40.0f, 300.0f, 40.0f, 123.0f};
                    // The woofer's own flag is 1, yet selecting it turns the high-pass off; of the
                    // five slots the tweeter alone has it on here.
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
    // NextTarget gives a negative number after the last page, which ends the walk; page 0 is part
    // of the list in any case.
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
    // The common path is 0, 1, 4 to 11. Page 2 joins when there are viewer items and page 3 when
    // there is no link; page 5 drops out for a single amp or a subwoofer, and page 8 once the
    // level is set.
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
        // A null configuration counts as one that may still need page 5, so that page stays in the
        // path.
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
    // Viewer items are present here, and going forward would show page 2, but Back goes past it.
    EXPECT_EQ(wiz.PrevTarget(kPageParams), kPageOldNew);
    EXPECT_EQ(wiz.PrevTarget(kPageSerial), kPageParams);
    EXPECT_EQ(wiz.PrevTarget(kPageFinish), kPageResults);
    // The first page has nothing before it, shown as -1.
    EXPECT_EQ(wiz.PrevTarget(kPageProject), -1);
    wiz.m_bSkipLevel = true;
    EXPECT_EQ(wiz.PrevTarget(kPageFinish), kPageSerial);
    // With the level set, Back passes over the level page just as Next does.
    EXPECT_EQ(wiz.PrevTarget(kPageMeasure), kPageConfig);
}

TEST_F(SpkrMeasureWizTest, HardwareFourteenAndAnOpenSheetKeepTheWizardClosed)
{
    EXPECT_TRUE(CSpkrMeasureWizModel::CanLaunch(host));
    host.info = CBoxInfo(static_cast<int>(kHardware14), 0x00364100, 4);
    EXPECT_FALSE(CSpkrMeasureWizModel::CanLaunch(host));
    host.info = CBoxInfo(static_cast<int>(kPartnerDevice), 0x00364100, 4);
    EXPECT_TRUE(CSpkrMeasureWizModel::CanLaunch(host));
    // Creating the sheet is enough to make it the open one; no window is involved.
    Sheet();
    EXPECT_EQ(CSpkrMeasureWizModel::Open(), sheet.get());
    EXPECT_FALSE(CSpkrMeasureWizModel::CanLaunch(host));
    sheet.reset();
    // The destructor takes the sheet out of Open(), otherwise the wizard could not be started a
    // second time.
    EXPECT_EQ(CSpkrMeasureWizModel::Open(), nullptr);
    EXPECT_TRUE(CSpkrMeasureWizModel::CanLaunch(host));
}

TEST_F(SpkrMeasureWizTest, AMicrophoneWithoutDataMeasuresWithOneAndWarnsOncePerStart)
{
    CSpkrMeasureWizModel& wiz = Sheet();
    data.Choose(wiz, PQ_TRIAMP, kPositionLeft);
    // The rate that the request must name when the microphone brings no data of its own.
    wiz.m_fSampleRate = 48000.0f;
    const com::ComPtr<IMicrophone> empty = data.AddMicrophone(u"M-1");
    const com::ComPtr<IMicrophone> calibrated = data.AddMicrophone(u"M-2");
    {
        // The block releases the array as soon as the microphone has been given its data.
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
    // Without data the pass gets the single value 1 at the sheet's rate, an impulse that changes
    // nothing in the result. The calibrated microphone brings its three values and its own 96000.
    // Having no microphone at all is no reason to warn.
    const Case cases[] = {
        {"no data", empty, 1, 1, 48000},
        {"calibrated", calibrated, 0, 3, 96000},
        {"no microphone", nullptr, 0, 1, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.microphone = c.microphone;
        // Starts twice on one sheet, so a warning given just once per sheet would be noticed.
        for (int start = 0; start < 2; ++start) {
            // The warnings are cleared for each start but the texts pile up, so the count of the
            // message grows from 1 to 2 while the list of warnings holds one entry.
            host.warnings.clear();
            wiz.StartMeasurement(0);
            // The request is complete when StartMeasurement returns, so it can be read without
            // waiting for the pass, which cannot reach a device.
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
        // Empties the texts, so that the next case counts from zero.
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
    // Must come after the configuration and position have been chosen and the limit set, since it
    // derives the mask, the limit and the filter from them.
    wiz.SelectTweeter();
    // The control panel's input and output give the path.
    struct Path
    {
        int input, output, ioConfig;
    };
    // Inputs 0 and 8 add the analog input, 9 adds the microphone input as well, and 1 and 3 add no
    // input flag. Output 0 is the analog path and output 1 the digital one.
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
    // This is the request of the last start above; the fields checked here do not depend on the
    // path.
    const MeasureRequest& request = wiz.LastRequest();
    // The tweeter of the right speaker is on R3, bit 32.
    EXPECT_EQ(request.outputMask, 32u);
    EXPECT_EQ(request.averages, 9);
    // The id 29 reaches the request as it is, unlike the resource id at the end of this test.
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
    // The argument 1 makes the start a level run, which shows in the request.
    wiz.StartMeasurement(1);
    EXPECT_FALSE(wiz.LastRequest().highPass);
    EXPECT_TRUE(wiz.LastRequest().levelRun);
    // The sheet's resource id goes to the device as its identity word: 1897 (0x769) has bit
    // 0x20, which would mark the signal as filtered by the pass.
    wiz.m_nSignalId = 1897;
    wiz.StartMeasurement(0);
    EXPECT_EQ(wiz.LastRequest().signalId, static_cast<int>(TestSignalIdentity(1897)));
    EXPECT_EQ(wiz.LastRequest().signalId & 0x20, 0);
}

TEST_F(SpkrMeasureWizTest, TheExperimentCarriesTheTenParametersOfTheRun)
{
    // All values differ from one another, so two parameters stored in each other's place would
    // show.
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
    // A count of 0 means that the events suspended for the writing have been resumed.
    EXPECT_EQ(host.suspended, 0);
    // A plain pointer without a reference of its own; the sheet keeps the experiment alive.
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
    // The values pass through without arithmetic, so the floats can be compared exactly.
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
    // The failing path has to resume the events too, or the host would stay deaf to later changes.
    EXPECT_FALSE(wiz.WriteExperiment());
    EXPECT_EQ(host.suspended, 0);
}

TEST_F(SpkrMeasureWizTest, TheDiagnosisListsWhatWentWrongAndTheConfidence)
{
    struct Case
    {
        const char* name;
        LONG config;
        int volumeChanged, clipped, phaseOk, phaseResult;
        float minSnr;
        std::vector<UINT> ids;
    };
    // A good run gives 505 and a low confidence alone gives 526, with the border at 19.5. After
    // another complaint a good confidence becomes 527 and a low one is left out. A failed polarity
    // check gives 378 for a bi-amp speaker; for a tri-amp one the result decides: 2 gives 665, 0
    // gives 467, and no result gives no line. A single amp has no polarity line.
    const Case cases[] = {
        {"good run", PQ_TRIAMP, 0, 0, 1, kNoPhaseResult, 32.0f, {505}},
        {"exactly good", PQ_TRIAMP, 0, 0, 1, kNoPhaseResult, 19.5f, {505}},
        {"just too low", PQ_TRIAMP, 0, 0, 1, kNoPhaseResult, 19.4f, {526}},
        {"clipped and low", PQ_TRIAMP, 0, 1, 1, kNoPhaseResult, 12.0f, {354}},
        {"clipped and good", PQ_TRIAMP, 0, 1, 1, kNoPhaseResult, 25.0f, {354, 527}},
        {"volume changed", PQ_BIAMP, 1, 0, 1, kNoPhaseResult, 25.0f, {660, 527}},
        {"no polarity check yet", PQ_TRIAMP, 0, 0, kNoPhaseResult, kNoPhaseResult, 25.0f, {505}},
        {"bi-amp out of phase", PQ_BIAMP, 0, 0, 0, kNoPhaseResult, 25.0f, {378, 527}},
        {"tri-amp woofer out of phase", PQ_TRIAMP, 0, 0, 0, 2, 25.0f, {665, 527}},
        {"tri-amp in-phase check", PQ_TRIAMP, 0, 0, 0, 0, 25.0f, {467, 527}},
        {"tri-amp failed without a result", PQ_TRIAMP, 0, 0, 0, kNoPhaseResult, 25.0f, {505}},
        {"single amp failed check", PQ_SINGLEAMP, 0, 0, 0, 1, 25.0f, {505}},
    };
    CSpkrMeasureWizModel& wiz = Sheet();
    // A new sheet has no polarity result: no polarity line.
    EXPECT_EQ(wiz.m_bPhaseOk, kNoPhaseResult);
    EXPECT_EQ(wiz.m_nPhaseResult, kNoPhaseResult);
    // Made once for all cases, since Diagnose reads the sheet anew at each call.
    CSpkrMeasureWizResModel results(wiz);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.Choose(wiz, c.config, kPositionLeft);
        wiz.m_bVolumeChanged = c.volumeChanged;
        wiz.m_bInputClipped = c.clipped;
        wiz.m_bPhaseOk = c.phaseOk;
        wiz.m_nPhaseResult = c.phaseResult;
        wiz.m_fMinSNR = c.minSnr;
        std::vector<UINT> ids;
        const std::vector<DiagnosisLine> lines = results.Diagnose();
        for (const DiagnosisLine& line : lines)
            ids.push_back(line.id);
        EXPECT_EQ(ids, c.ids);
        // Guards the back() below, which is undefined on an empty list.
        ASSERT_FALSE(lines.empty());
        // Only the confidence lines carry the tick.
        const bool tick = c.ids.back() == 505 || c.ids.back() == 527;
        EXPECT_EQ(lines.back().image, tick ? 1 : 0);
    }
    // Clears what the last case left, so that the confidence line comes first.
    wiz.m_bVolumeChanged = wiz.m_bInputClipped = 0;
    wiz.m_bPhaseOk = 1;
    wiz.m_fMinSNR = 19.5f;
    // The confidence of 19.5 counts as good and is shown rounded to 20. The two spaces before the
    // number are part of the text.
    EXPECT_EQ(results.Diagnose()[0].text, "Measurement successful. Confidence is  20 dB");
}

TEST_F(SpkrMeasureWizTest, TwoAcceptsWithOneNameStoreTwoNamedApart)
{
    CSpkrMeasureWizModel& wiz = Sheet();
    data.Choose(wiz, PQ_BIAMP, kPositionLeft);
    wiz.m_strName = "Arc 5";
    // Stands in for a finished run: one column of three samples for each of the two bi-amp
    // drivers.
    wiz.m_Results =
        numrt::horzcat({numrt::column({1.0, 0.5, 0.25}), numrt::column({0.0, 1.0, 0.5})});
    CSpkrMeasureWizResModel results(wiz);
    ASSERT_TRUE(results.Accept());
    // Copied, because the second Accept overwrites the last name.
    const std::string first = wiz.m_strLastName;
    ASSERT_TRUE(results.Accept());
    const std::string second = wiz.m_strLastName;
    EXPECT_NE(first, second);
    // The stored name is the chosen one with a dot and an addition, which keeps two runs of one
    // speaker apart.
    EXPECT_EQ(first.rfind("Arc 5.", 0), 0u);
    EXPECT_EQ(second.rfind("Arc 5.", 0), 0u);
    ASSERT_EQ(wiz.m_Stored.size(), 2u);
    for (const auto& stored : wiz.m_Stored) {
        com::ComBstr name;
        stored->get_Name(name.Put());
        // Accepts either name, so the test does not depend on the order of the stored list.
        EXPECT_TRUE(std::u16string(name.View()) == com::Utf16FromUtf8(first) ||
                    std::u16string(name.View()) == com::Utf16FromUtf8(second));
    }
    EXPECT_EQ(host.suspended, 0);
    // Each successful Accept saves once.
    EXPECT_EQ(host.saved, 2);
    // Without a speaker configuration nothing is stored, the page stays and says why.
    wiz.m_pSpkrEQConfig = nullptr;
    EXPECT_FALSE(results.Accept());
    EXPECT_EQ(host.Count(kAddMeasurementFailed), 1);
    // The events must be on again after a refused store as well.
    EXPECT_EQ(host.suspended, 0);
}

TEST_F(SpkrMeasureWizTest, TheLevelPageOffersTheDriversOfTheSpeakersSide)
{
    struct Case
    {
        const char* name;
        LONG config;
        int position;
        const char* shown; // per output L1 R1 L2 R2 L3 R3: '-' hidden, 'e' enabled, 'd' shown
        int checked;       // output, -1 none
        std::vector<std::string> labels;
        DWORD mask; // what the pass plays
    };
    const std::vector<std::string> triLabels = {"Woofer",    "Woofer",  "Mid-range",
                                                "Mid-range", "Tweeter", "Tweeter"};
    // A driver that can be chosen is 'e'; where a speaker has a single driver there is nothing to
    // choose and it is shown as 'd'. The mask is the bit of the checked output, so output 2 gives
    // 4. Without a position no radio is shown and the mask stays as it was.
    const Case cases[] = {
        {"right tri-amp", PQ_TRIAMP, kPositionRight, "-e-e-e", 1, triLabels, 2},
        {"left bi-amp",
         PQ_BIAMP,
         kPositionLeft,
         "--e-e-",
         2,
         {"Subwoofer", "Subwoofer", "Woofer", "Woofer", "Tweeter", "Tweeter"},
         4},
        {"single amp",
         PQ_SINGLEAMP,
         kPositionLeft,
         "--d---",
         2,
         {"", "", "FullRange", "FullRange", "", ""},
         4},
        {"right subwoofer",
         PQ_SUBWOOFER,
         kPositionRightSub,
         "-d----",
         1,
         {"Subwoofer", "Subwoofer", "", "", "", ""},
         2},
        {"no position", PQ_TRIAMP, -1, "------", -1, triLabels, 0x4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSpkrMeasureWizModel& wiz = Sheet();
        data.Choose(wiz, c.config, c.position);
        // A mark that no output bit matches, so the last case can show that nothing was selected.
        wiz.m_nOutputMask = 0x4000;
        CSpkrMeasureWizLevModel level(wiz);
        // Entering the page selects the driver and starts a level run at once, which the checks of
        // the mask and the request rely on.
        level.Activate();
        for (int output = 0; output < 6; ++output) {
            SCOPED_TRACE(output);
            const auto& radio = level.Radios()[static_cast<std::size_t>(output)];
            EXPECT_EQ(radio.shown, c.shown[output] != '-');
            // Hidden and shown-only radios must both be disabled.
            EXPECT_EQ(radio.enabled, c.shown[output] == 'e');
            EXPECT_EQ(radio.checked, output == c.checked);
            EXPECT_EQ(radio.label, c.labels[static_cast<std::size_t>(output)]);
        }
        EXPECT_EQ(static_cast<DWORD>(wiz.m_nOutputMask), c.mask);
        EXPECT_TRUE(wiz.LastRequest().levelRun);
        // Next is not offered as long as no level has been measured.
        EXPECT_EQ(level.Buttons(), PSWIZB_BACK);
    }
    // Clicking R3 of the right tri-amp speaker plays its tweeter.
    CSpkrMeasureWizModel& wiz = Sheet();
    data.Choose(wiz, PQ_TRIAMP, kPositionRight);
    CSpkrMeasureWizLevModel level(wiz);
    level.Activate();
    // Output 5 is R3, so the mask becomes 32, and the tick leaves the woofer that Activate had
    // checked.
    level.DriverClicked(5);
    EXPECT_EQ(wiz.m_nOutputMask, 32);
    EXPECT_TRUE(level.Radios()[5].checked);
    EXPECT_FALSE(level.Radios()[1].checked);
}

TEST_F(SpkrMeasureWizTest, TheFaderGoesToZeroOnlyOnTheFirstVisitAndAfterALinkChange)
{
    CSpkrMeasureWizModel& wiz = Sheet();
    data.Choose(wiz, PQ_TRIAMP, kPositionLeft);
    // Takes in the present state of the link first, so that the poll further down finds no change
    // and the fader is not moved a second time for it.
    wiz.PollLink();
    CSpkrMeasureWizLevModel level(wiz);
    level.Activate();
    EXPECT_EQ(host.bar.faders, (std::vector<float>{0.0f}));
    level.Back();
    level.Activate();
    // Coming back leaves the fader where the user has put it.
    EXPECT_EQ(host.bar.faders.size(), 1u);
    EXPECT_FALSE(wiz.PollLink());
    host.connected = false;
    // Returns true just because the state changed; the next visit then sets the fader to zero
    // again.
    EXPECT_TRUE(wiz.PollLink());
    EXPECT_EQ(wiz.m_bLinkUp, 0);
    level.Activate();
    EXPECT_EQ(host.bar.faders.size(), 2u);
    // Once Next was pressed the I/O manager is not prepared again.
    EXPECT_EQ(host.bar.levelSetups, 3);
    // The three visits so far made the three set-ups; the visit after Next adds no fourth.
    level.Next();
    level.Activate();
    EXPECT_EQ(host.bar.levelSetups, 3);
}

TEST_F(SpkrMeasureWizTest, AFailedLevelPassSaysWhetherTheDeviceIsGone)
{
    // Without a device every pass fails while it sends.
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "gone");
        host.connected = connected;
        // The host serves both rounds, so the message of the first must not count in the second.
        host.messages.clear();
        CSpkrMeasureWizModel& wiz = Sheet();
        data.Choose(wiz, PQ_TRIAMP, kPositionLeft);
        CSpkrMeasureWizLevModel level(wiz);
        level.Activate();
        // Waits for the pass itself and not through ticks, so that the single Tick below is the
        // one that meets the failure.
        ASSERT_TRUE(sorvan::testing::WaitFor(
            [&] { return wiz.GetStage() == CMeasurePrcss::kStageFailed; }, 20000));
        EXPECT_EQ(level.Tick(), CSpkrMeasureWizLevModel::Outcome::Failed);
        // One message box in either case: 325 while the device is connected, 326 when it is gone.
        EXPECT_EQ(host.messages, (std::vector<UINT>{connected ? 325u : 326u}));
        EXPECT_EQ(level.Buttons(), PSWIZB_BACK);
        EXPECT_FALSE(level.TimerRunning());
        EXPECT_TRUE(level.Error());
        EXPECT_GE(host.bar.mutes, 1);
    }
}

} // namespace

TEST(LevelPagePlacementTest, TheWizardMovesOffTheMetersItAsksTheUserToWatch)
{
    const CRect screen(0, 0, 1280, 770);
    const CRect centred(280, 95, 1000, 675); // 720 x 580
    // The wizard keeps its size and a gap of 8 to the meters. Meters ending at 400 put its left
    // edge at 408; meters starting at 800 leave 800 - 8 - 720 = 72; meters ending at 150 from the
    // top put it at 158. If it is larger than the screen, its corner goes to 0, 0.
    const struct
    {
        const char* name;
        CRect window, meters, expected;
    } cases[] = {
        {"meters on the left: beside them", centred, {0, 60, 400, 600}, {408, 95, 1128, 675}},
        {"meters on the right: the other side", centred, {800, 60, 1200, 600}, {72, 95, 792, 675}},
        {"meters along the top: under them", centred, {0, 0, 1280, 150}, {280, 158, 1000, 738}},
        {"already clear: stays", {500, 100, 1220, 680}, {0, 0, 200, 200}, {500, 100, 1220, 680}},
        {"larger than the screen: its corner on it",
         {-50, -20, 1350, 880},
         {0, 0, 100, 100},
         {0, 0, 1400, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceClearOfMeters(screen, c.window, c.meters), c.expected);
    }
}

// On a 1280 x 800 screen the panel's meters and fader are wider together than the room left
// for the wizard: it keeps clear of the input meter and the fader, which setting the level needs,
// and covers the output meters rather than those, and of them as little as it can.
TEST(LevelPagePlacementTest, WhereNothingClearsAllTheMetersTheInputAndTheFaderStayInSight)
{
    const CRect screen(0, 0, 1280, 800);
    const CRect input(519, 142, 648, 622);
    const CRect fader(278, 135, 360, 424);
    const CRect outputs(741, 142, 1143, 536);
    // The wizard is 622 by 525. Right of the input meter it starts at 648 + 8 = 656 and ends at
    // 1278, inside the screen. The output meters lie below it there, so it goes down to 800 - 525
    // = 275, where it covers the least of them. The third case has room beside both parts, at 400
    // + 8 = 408, and keeps its height.
    const struct
    {
        const char* name;
        CRect window;
        std::vector<CRect> parts;
        CRect expected;
    } cases[] = {
        {"the wizard where the window system put it, over them all",
         {329, 137, 951, 662},
         {input, fader, outputs},
         {656, 275, 1278, 800}},
        {"from the screen's corner",
         {0, 0, 622, 525},
         {input, fader, outputs},
         {656, 275, 1278, 800}},
        {"room beside them all: clear of every part",
         {329, 137, 951, 662},
         {CRect(0, 100, 300, 700), CRect(310, 100, 400, 700)},
         {408, 137, 1030, 662}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceClearOfMeters(screen, c.window, c.parts), c.expected);
    }
    // On a 1920 x 1080 screen it goes beside them all, not into the gaps between them.
    EXPECT_EQ(PlaceClearOfMeters(CRect(0, 0, 1920, 1080), CRect(649, 277, 1271, 802),
                                 {input, fader, outputs}),
              CRect(1151, 277, 1773, 802));
}
