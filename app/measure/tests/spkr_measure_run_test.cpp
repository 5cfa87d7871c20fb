// Whole runs of the measure page against the simulated device's 3-way stereo speaker, driven
// tick by tick without windows: the driver passes of each configuration, what the results
// page stores, a failing second pass, the pause between drivers and a quiet run.
#include "MeasureFixture.h"
#include "SpkrMeasureWizFixture.h"

#include "measure/SpkrMeasureWizMeasModel.h"
#include "measure/SpkrMeasureWizResModel.h"

#include "devsim/DeviceModel.h"
#include "devsim/SpeakerRoom.h"
#include "shell/MatrixConvert.h"

#include <numrt/Numrt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A new user's remembered signal index (4) lies beyond the three sweeps the device's length
// allows at 48 kHz, so the last of them is chosen: the 2.7 s sweep.
constexpr int kDefaultSignal = 1905;

// Keeps a sheet and its measure page over a fake host, while the passes run against the simulated
// device. No timer exists here: the tests call Tick themselves, as the page's timer would.
class SpkrMeasureRunTest : public MeasureFixture
{
protected:
    void SetUp() override
    {
        // The base class sets up first and is torn down last, so the device is there for as long
        // as a pass may talk to it.
        MeasureFixture::SetUp();
        host.library = data.library;
        host.bar.input = 0; // Analog 1
        host.bar.output = 0;
        int count = 0;
        m_pSignal = LoadTestSignal(kDefaultSignal, &count);
        // A fatal failure here skips the test body, but TearDown still runs; that is why it checks
        // for a sheet first.
        ASSERT_NE(m_pSignal, nullptr);
        m_nSignalLength = count;
    }
    void TearDown() override
    {
        if (sheet) {
            // Asks a pass that is still running to stop and waits for its end, so that the sheet
            // is not destroyed under it.
            sheet->ResetProcess();
            WaitUntil([&] { return !sheet->IsProcessRunning(); });
        }
        // The page holds a reference to the sheet and must go first.
        page.reset();
        sheet.reset();
        MeasureFixture::TearDown();
    }

    // Builds a fresh sheet with its choices made and the test signal already loaded, as if the
    // user had come to the measure page. A test that opens more than once must reset page and
    // sheet in between, because the new sheet is made before the old one would be released.
    void Open(LONG config, int position)
    {
        sheet = std::make_unique<CSpkrMeasureWizModel>(host);
        data.Choose(*sheet, config, position);
        sheet->m_pSignal = m_pSignal;
        sheet->m_nSignalLength = m_nSignalLength;
        sheet->m_nSignalId = kDefaultSignal;
        sheet->m_nAverages = 1;
        sheet->m_strName = "Arc 5";
        page = std::make_unique<CSpkrMeasureWizMeasModel>(*sheet);
    }

    // Ticks the page until its run is done or has failed.
    CSpkrMeasureWizMeasModel::Outcome Run(bool quiet = false)
    {
        auto outcome = page->Activate(quiet);
        // A run that ends well leaves the loop through Done() with the outcome still at Running,
        // so that is the value the tests expect of a success.
        while (outcome == CSpkrMeasureWizMeasModel::Outcome::Running && !page->Done()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            outcome = page->Tick();
            // A run that hangs comes back as EndWizard, which fails the callers' check for Running
            // instead of blocking the test program.
            if (std::chrono::steady_clock::now() > m_deadline)
                return CSpkrMeasureWizMeasModel::Outcome::EndWizard;
        }
        return outcome;
    }

    // The output masks of the passes' set-ups, in order.
    std::vector<unsigned> PassOutputs()
    {
        // Reads the commands the device received. The fourth word of an Msetup line is the output
        // mask in hexadecimal: "10" is read as 16, the bit of output L3.
        std::vector<unsigned> outputs;
        for (const std::string& line : Commands()) {
            if (line.rfind("Msetup", 0) != 0)
                continue;
            std::istringstream words(line);
            std::string keyword, averages, inputs, mask;
            words >> keyword >> averages >> inputs >> mask;
            outputs.push_back(static_cast<unsigned>(std::stoul(mask, nullptr, 16)));
        }
        return outputs;
    }

    int VisibleLines() const
    {
        int n = 0;
        for (int step = 0; step < page->StepCount(); ++step)
            n += page->Line(step).visible;
        return n;
    }

    // The largest difference in dB between the measured column and the model's response of
    // the output over the band where the driver plays, both as long as the measurement.
    double BandErrorDb(const numrt::Array& results, int column, int output)
    {
        const int n = results.rows();
        // The lambda returns by value, so the room is a copy that stays valid after WithModel has
        // returned.
        const SpeakerRoom room = m_device->WithModel([](DeviceModel& m) { return m.m_speaker; });
        const std::vector<double> model = room.Response(output, m_nSignalLength, 48000);
        // The model's response is cut to the length of the measurement, so that bin k means the
        // same frequency in both transforms.
        const numrt::Array M =
            numrt::fft(numrt::column(std::vector<double>(model.begin(), model.begin() + n)));
        const numrt::Array R = numrt::fft(results(numrt::all, column));
        const DriverBand& band = room.outputs[static_cast<std::size_t>(output)].band;
        // Narrows the driver's band by an octave at both ends, away from the slopes where small
        // differences weigh much in dB. A band from 300 to 3000 Hz is compared from 600 to 1500
        // Hz; a highHz of 0 means no upper limit and gives 18000 Hz.
        const double low = std::max(band.lowHz * 2.0, 40.0);
        const double high = band.highHz > 0.0 ? std::min(band.highHz / 2.0, 18000.0) : 18000.0;
        double worst = 0.0;
        // Starts after the constant part and ends below half the rate. With 8192 rows the bins lie
        // 48000 / 8192 = 5.86 Hz apart.
        for (int k = 1; k < n / 2; ++k) {
            const double hz = k * 48000.0 / n;
            if (hz < low || hz > high)
                continue;
            // Arrays count from 1, so bin k sits at k + 1. The column parameter counts from 1 as
            // well, while the output counts from 0.
            const double a = std::abs(M.complexValue(k + 1)), b = std::abs(R.complexValue(k + 1));
            worst = std::max(worst, std::abs(20.0 * std::log10(b / a)));
        }
        return worst;
    }

    // The order matters for destruction: the page refers to the sheet and the sheet to the host,
    // so the later members go first.
    SpkrMeasureWizData data;
    FakeHost host;
    std::unique_ptr<CSpkrMeasureWizModel> sheet;
    std::unique_ptr<CSpkrMeasureWizMeasModel> page;
    const float* m_pSignal = nullptr;
    int m_nSignalLength = 0;
    // Counted from the construction of the fixture, so the runs of one test share the eight
    // minutes.
    const std::chrono::steady_clock::time_point m_deadline =
        std::chrono::steady_clock::now() + std::chrono::minutes(8);
};

TEST_F(SpkrMeasureRunTest, ATriAmpRunMeasuresWooferTweeterAndMidrangeAndStoresThem)
{
    Open(PQ_TRIAMP, kPositionLeft);
    // The pause comes before the tweeter and before the midrange, each time before that
    // driver's pass has begun.
    sheet->m_bPause = 1;
    // Notes the page's sequence value and the number of set-ups sent so far whenever the pause
    // prompt appears.
    std::vector<std::pair<int, std::size_t>> pauses;
    host.onMessage = [&](const std::string& text) {
        if (text == kPauseBetweenDrivers)
            pauses.push_back({page->m_nSequence, PassOutputs().size()});
    };
    ASSERT_EQ(Run(), CSpkrMeasureWizMeasModel::Outcome::Running);
    // The masks are the bits of outputs 0, 4 and 2, so the tweeter is measured before the
    // midrange.
    EXPECT_EQ(PassOutputs(), (std::vector<unsigned>{1, 16, 4}));
    // One set-up had been sent at the tweeter's pause and two at the midrange's, so neither prompt
    // came after its own pass had started.
    EXPECT_EQ(pauses, (std::vector<std::pair<int, std::size_t>>{{4, 1}, {3, 2}}));
    // Three passes with four lines each; the checks below take the last line of each group.
    EXPECT_EQ(VisibleLines(), 12);
    for (int line : {3, 7, 11}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(page->Line(line).text.rfind("Measurement done. Confidence", 0), 0u);
    }
    // One past the last line, 11, which marks the run as complete.
    EXPECT_EQ(page->CurrentStep(), 12);
    const numrt::Array& results = sheet->m_Results;
    ASSERT_EQ(results.rows(), 8192);
    ASSERT_EQ(results.cols(), 3);
    // The columns follow the order of measurement, not the order of the outputs.
    const int outputs[] = {0, 4, 2}; // woofer, tweeter, midrange
    for (int column = 1; column <= 3; ++column) {
        SCOPED_TRACE(column);
        EXPECT_LE(BandErrorDb(results, column, outputs[column - 1]), 1.0);
    }
    EXPECT_GE(sheet->m_fMinSNR, kGoodConfidenceDb);
    EXPECT_EQ(host.bar.enables.back(), 1);

    page->Next();
    CSpkrMeasureWizResModel results_page(*sheet);
    const std::vector<DiagnosisLine> diagnosis = results_page.Diagnose();
    ASSERT_EQ(diagnosis.size(), 1u);
    // Id 505 is the line of a run without any complaint, here the sole line, and image 1 is its
    // tick.
    EXPECT_EQ(diagnosis[0].id, 505u);
    EXPECT_EQ(diagnosis[0].image, 1);
    ASSERT_TRUE(results_page.Accept());

    com::ComPtr<IExperiments> experiments;
    ASSERT_EQ(data.project->get_Experiments(experiments.Put()), S_OK);
    LONG count = 0;
    experiments->get_Count(&count);
    EXPECT_EQ(count, 1);
    // The experiment stores the sheet's own signal id, not the identity word that a pass sends to
    // the device.
    LONG signal = 0;
    sheet->m_pExperiment->get_SignalType(&signal);
    EXPECT_EQ(signal, kDefaultSignal);
    // The three drivers make one measurement with three columns, not three measurements.
    ASSERT_EQ(sheet->m_Stored.size(), 1u);
    IMeasurement* m = sheet->m_Stored[0].Get();
    com::ComPtr<IExperiment> experiment;
    ASSERT_EQ(m->get_Experiment(experiment.Put()), S_OK);
    EXPECT_EQ(experiment.Get(), sheet->m_pExperiment.Get());
    LONG rate = 0, io = 0;
    float start = 0, end = 0, volume = 0;
    m->get_SampleRate(&rate);
    m->get_MeasureStart(&start);
    m->get_MeasureEnd(&end);
    m->get_Volume(&volume);
    m->get_IOConfig(&io);
    EXPECT_EQ(rate, 48000);
    // One sample lasts about 0.021 ms at 48 kHz; the start and the end may each be off by that
    // much.
    const double msPerSample = 1000.0 / 48000.0;
    EXPECT_NEAR(start, SpeakerRoom::LatencySamples(48000) * msPerSample, msPerSample);
    // The analysis places the floor reflection from the microphone's place alone: after the
    // latency, as a driver without a delay of its own has it.
    SpeakerRoom room = m_device->WithModel([](DeviceModel& d) { return d.m_speaker; });
    // Changes the copy just taken, not the simulated device.
    room.outputs[2].delayMs = 0.0;
    EXPECT_NEAR(end, room.ReflectionArrival(2, 48000) * msPerSample, msPerSample);
    const float level = m_device->WithModel([](DeviceModel& d) { return d.m_afLevels[16]; });
    // The stored volume is the device's level in dB: a level of 0.1 would give -20.
    EXPECT_FLOAT_EQ(volume, 20.0f * std::log10(level));
    EXPECT_EQ(io, PQ_IOCFG_ANIN | PQ_IOCFG_ANOUT);
    com::ComVariant stored;
    ASSERT_EQ(m->get_Data(&stored), S_OK);
    numrt::Array back;
    SafeArrayToMatlab(stored, back);
    EXPECT_EQ(back.rows(), 8192);
    EXPECT_EQ(back.cols(), 3);
    // Several drivers are stored as a two-dimensional array; the single-driver runs below expect
    // one dimension.
    EXPECT_EQ(SafeArrayGetDim(V_ARRAY(&stored)), 2u);
    // Once a measurement is accepted, the flag makes the page flow pass over the level page for
    // the next one.
    EXPECT_EQ(sheet->m_bSkipLevel, 1);
    EXPECT_EQ(host.added, 1);
}

TEST_F(SpkrMeasureRunTest, BiAmpAndSingleDriverRunsMeasureTheirDrivers)
{
    struct Case
    {
        const char* name;
        LONG config;
        int position;
        std::vector<unsigned> outputs;
        int lines;
        UINT dims;
    };
    // The masks name the outputs: 8 and 32 are R2 and R3 for the right bi-amp speaker, 4 is L2 and
    // 1 is L1. Every driver adds four lines to the page.
    const Case cases[] = {
        {"bi-amp", PQ_BIAMP, kPositionRight, {8, 32}, 8, 2},
        {"single amp", PQ_SINGLEAMP, kPositionLeft, {4}, 4, 1},
        {"subwoofer", PQ_SUBWOOFER, kPositionMono, {1}, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device keeps its list of commands across runs, so it is emptied for PassOutputs to
        // see this run alone.
        ClearCommands();
        Open(c.config, c.position);
        ASSERT_EQ(Run(), CSpkrMeasureWizMeasModel::Outcome::Running);
        EXPECT_EQ(PassOutputs(), c.outputs);
        EXPECT_EQ(VisibleLines(), c.lines);
        EXPECT_EQ(sheet->m_Results.rows(), 8192);
        EXPECT_EQ(sheet->m_Results.cols(), static_cast<int>(c.outputs.size()));
        CSpkrMeasureWizResModel results(*sheet);
        ASSERT_TRUE(results.Accept());
        com::ComVariant stored;
        ASSERT_EQ(sheet->m_Stored.back()->get_Data(&stored), S_OK);
        ASSERT_TRUE(V_VT(&stored) & VT_ARRAY);
        EXPECT_EQ(SafeArrayGetDim(V_ARRAY(&stored)), c.dims);
        // Both go before the next Open, the page first because it refers to the sheet.
        page.reset();
        sheet.reset();
    }
}

TEST_F(SpkrMeasureRunTest, AFailedSecondPassKeepsTheWoofersResponseAndStaysOnTheError)
{
    Open(PQ_TRIAMP, kPositionLeft);
    ASSERT_EQ(page->Activate(false), CSpkrMeasureWizMeasModel::Outcome::Running);
    // Waits on the stage without ticking the page, so the woofer's pass is finished but the page
    // has not yet moved on to the tweeter.
    ASSERT_TRUE(
        WaitUntil([&] { return sheet->GetStage() == CMeasurePrcss::kStageFinished; }, 120000));
    // The woofer's set-up has already been sent, so the fault meets the set-up of the second pass.
    m_device->WithModel([](DeviceModel& model) { model.FailCommand("Msetup", 5); });
    // Kept before the first tick, since the next pass brings a result of its own.
    const numrt::Array woofer = sheet->GetResult().response;
    auto outcome = page->Tick();
    while (outcome == CSpkrMeasureWizMeasModel::Outcome::Running &&
           std::chrono::steady_clock::now() < m_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        outcome = page->Tick();
    }
    EXPECT_EQ(outcome, CSpkrMeasureWizMeasModel::Outcome::Failed);
    EXPECT_FALSE(page->Done());
    EXPECT_FALSE(page->TimerRunning());
    EXPECT_TRUE(page->Error());
    EXPECT_GE(page->CurrentStep(), 4);
    EXPECT_LE(page->CurrentStep(), 7);
    EXPECT_LT(page->Progress(), 100);
    // A refused command is reported as a measurement error, not as a lost link.
    EXPECT_EQ(host.Count(kMeasureError), 1);
    EXPECT_EQ(host.Count(kLinkNotDetected), 0);
    EXPECT_GE(host.bar.mutes, 1);
    // The response of the finished pass stays as a single column; the failed pass adds none.
    ASSERT_EQ(sheet->m_Results.cols(), 1);
    ASSERT_EQ(sheet->m_Results.rows(), woofer.rows());
    // Compares about every hundredth sample, 85 of the 8192.
    for (int t = 1; t <= woofer.rows(); t += 97)
        EXPECT_EQ(sheet->m_Results.value(t), woofer.value(t)) << t;
}

TEST_F(SpkrMeasureRunTest, ADeviceLostWhileMeasuringSaysSoAndKeepsTheBarWhereItStopped)
{
    Open(PQ_SINGLEAMP, kPositionLeft);
    ASSERT_EQ(page->Activate(false), CSpkrMeasureWizMeasModel::Outcome::Running);
    // Half way through the device's measurement (its status answers 0, 50, 100) it stops
    // answering; the program's own link poll has not noticed yet.
    auto outcome = CSpkrMeasureWizMeasModel::Outcome::Running;
    while (outcome == CSpkrMeasureWizMeasModel::Outcome::Running &&
           !(sheet->GetStage() == 1 && page->Progress() == 50) &&
           std::chrono::steady_clock::now() < m_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        outcome = page->Tick();
    }
    // Stops here if the loop ended for another reason, because the fault below must strike in the
    // middle of the measurement.
    ASSERT_EQ(page->Progress(), 50);
    DeviceFaults faults;
    // Far more commands than the run will send, so the device stays silent to the end.
    faults.silentCommands = 1 << 20;
    m_device->SetFaults(faults);
    while (outcome == CSpkrMeasureWizMeasModel::Outcome::Running &&
           std::chrono::steady_clock::now() < m_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        outcome = page->Tick();
    }
    EXPECT_EQ(outcome, CSpkrMeasureWizMeasModel::Outcome::Failed);
    EXPECT_TRUE(page->Error());
    EXPECT_EQ(page->CurrentStep(), 1);
    EXPECT_EQ(page->Progress(), 50);
    EXPECT_EQ(host.Count(kLinkNotDetected), 1);
    EXPECT_EQ(host.Count(kMeasureError), 0);
    // The host still counts as connected, so the message about the link must come from the failed
    // pass itself and not from this flag.
    EXPECT_TRUE(host.connected);
}

TEST_F(SpkrMeasureRunTest, AQuietRunWaitsForTheUserWhileTheDeviceMeasures)
{
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "plain");
        // The host outlives both runs, so the notes of the plain run are cleared before the quiet
        // one.
        host.texts.clear();
        host.bar.polling.clear();
        Open(PQ_SINGLEAMP, kPositionLeft);
        ASSERT_EQ(Run(quiet), CSpkrMeasureWizMeasModel::Outcome::Running);
        EXPECT_EQ(sheet->m_bQuiet, quiet ? 1 : 0);
        EXPECT_EQ(sheet->LastRequest().quiet, quiet);
        // How many prompts appear depends on how long the device takes, so the quiet run sets just
        // a lower bound.
        const int prompts = host.Count(kQuietMeasurementPrompt);
        if (quiet) {
            EXPECT_GE(prompts, 1);
            // Every prompt stops and restarts the control panel's polls.
            EXPECT_EQ(host.bar.polling.size(), 2u * static_cast<std::size_t>(prompts));
        } else {
            EXPECT_EQ(prompts, 0);
        }
        EXPECT_EQ(sheet->m_Results.rows(), 8192);
        page.reset();
        sheet.reset();
    }
}

} // namespace
