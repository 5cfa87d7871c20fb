// Loading a configuration into the worker and writing the results back.
#include "BoxCfgWorkerSupport.h"

#include "shell/BoxMode.h"

#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace boxcfg_worker_test;
using boxcfg_test::FloatMatrix;
using boxcfg_test::MatrixOf;

// Array positions start at 1 here, so value(1) is the first sample. The length test stands first
// and short-circuits, which means an empty array is rejected before value(1) is read.
bool IsImpulse(const numrt::Array& x)
{
    if (x.numel() != 32 || x.value(1) != 1.0)
        return false;
    for (int i = 2; i <= 32; ++i)
        if (x.value(i) != 0.0)
            return false;
    return true;
}

// The loop is bounded by the array's own length and 32 is checked last, so a shorter array is
// never read past its end. An empty array skips the loop and still fails on its length; without
// that check it would pass as silence.
bool IsSilence(const numrt::Array& x)
{
    for (int i = 1; i <= x.numel(); ++i)
        if (x.value(i) != 0.0)
            return false;
    return x.numel() == 32;
}

class LoadTest : public WorkerFixture
{
protected:
    // The base fixture is set up before the worker is made. The link is a member of the fixture,
    // so a test can still change its behaviour after the worker has been given its address.
    void SetUp() override
    {
        WorkerFixture::SetUp();
        MakeWorker(&m_link);
    }
    // Speakers count from 0, as in the slot functions, while OutputOf takes one more: Speaker(0,
    // 3), the right speaker, asks for output 4. The profile is passed on unchanged.
    com::ComPtr<IBoxCfgSpkr> Speaker(int profile, int speaker)
    {
        return OutputOf(BankOf(m_config.Get(), profile).Get(), speaker + 1);
    }
    // Puts the same mode into banks 0 to 3. A failing ASSERT leaves this helper but not the
    // calling test, which would then go on with some banks still in their old mode.
    void SetMode(LONG mode)
    {
        for (LONG p = 0; p < 4; ++p)
            ASSERT_EQ(BankOf(m_config.Get(), p)->put_Config(mode), S_OK);
    }

    FakeLink m_link;
};

// Correction mode is switched on but no correction is assigned. What an output gets then depends
// on the kind of speaker: a single-amp speaker or a subwoofer passes its signal through as an
// impulse, while the drivers of a bi-amp or tri-amp speaker are silenced.
TEST_F(LoadTest, ACorrectionOutputWithoutCorrectionIsBypassOrSilence)
{
    struct Case
    {
        const char* name;
        LONG mode;
        // This array and the next are indexed by speaker, not by output slot; index 0 is the left
        // speaker and 3 the right one. The middle two have kind 0 in the tri-amp case, where the
        // six slots belong to the outer speakers.
        LONG speakerKind[4];
        bool impulse[4];
        int outputs; // a single-amp speaker has one driver
    };
    // The output counts add up the drivers of each speaker: 1+1+1+1 = 4, 2+1+1+2 = 6 and 3+3 = 6.
    const Case cases[] = {
        {"single-amp and subwoofers", PQ_BM_FULLRANGESTEREO,
         {PQ_SINGLEAMP, PQ_SUBWOOFER, PQ_SUBWOOFER, PQ_SINGLEAMP}, {true, true, true, true}, 4},
        {"bi-amp", PQ_BM_BIAMPSTEREO, {PQ_BIAMP, PQ_SUBWOOFER, PQ_SUBWOOFER, PQ_BIAMP},
         {false, true, true, false}, 6},
        {"tri-amp", PQ_BM_TRIAMP, {PQ_TRIAMP, 0, 0, PQ_TRIAMP}, {false, false, false, false}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMode(c.mode);
        for (int s = 0; s < 4; ++s) {
            auto spk = Speaker(0, s);
            ASSERT_EQ(spk->put_ConfigID(c.speakerKind[s]), S_OK);
            ASSERT_EQ(spk->put_Mode(PQ_FM_CORRECTION), S_OK);
        }
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        int loaded = 0;
        for (int n = 0; n < 6; ++n) {
            const int speaker = GetSlotSpeaker(c.mode, n);
            const int role = GetSlotDriverRole(c.mode, n);
            // A slot that has no driver in this mode is passed over. In the first case two of the
            // six slots drop out here, leaving the expected 4.
            if (role == -1 || GetDriverSlot(c.mode, speaker, role) == -1)
                continue;
            ++loaded;
            SCOPED_TRACE(n);
            const numrt::Array& f = m_worker->GetProfile(0).outputs[static_cast<std::size_t>(n)].speaker;
            EXPECT_TRUE(c.impulse[speaker] ? IsImpulse(f) : IsSilence(f));
        }
        // Without this count the test would also pass if the slot functions skipped every output
        // and no filter was compared.
        EXPECT_EQ(loaded, c.outputs);
    }
}

// One speaker gets three different treatments, to show which setting wins. The tweak of a single
// driver overrides the speaker's disabled mode for bypass, and it also decides whether delay and
// inversion survive: bypass keeps the delay and drops the inversion, off drops both, and a driver
// without a tweak keeps its inversion.
TEST_F(LoadTest, TweaksBypassOrSilenceAnOutput)
{
    MakeTriAmpStereo(m_config.Get());
    auto left = Speaker(0, 0);
    ASSERT_EQ(left->put_Mode(PQ_FM_DISABLE), S_OK);
    // At 48000 samples per second, 2 ms is 2 * 48000 / 1000 = 96 samples, the value expected of
    // userDelay below.
    ASSERT_EQ(left->put_DelayMs(2.0f), S_OK);
    for (SHORT d = 1; d <= 3; ++d)
        ASSERT_EQ(left->put_FilterInvert(d, 1), S_OK);
    ASSERT_EQ(left->put_FilterTweak(1, PQ_TWEAK_BYPASS), S_OK); // the woofer
    ASSERT_EQ(left->put_FilterTweak(2, PQ_TWEAK_OFF), S_OK);    // the mid-range
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    const auto& outputs = m_worker->GetProfile(0).outputs;
    int bypassed = 0, off = 0;
    for (int n = 0; n < 6; ++n) {
        if (GetSlotSpeaker(PQ_BM_TRIAMP, n) != 0)
            continue;
        const auto& out = outputs[static_cast<std::size_t>(n)];
        // GetSlotBand counts from 0 and the filter numbers used above count from 1, so one is
        // added to compare with the driver that was tweaked.
        const int band = GetSlotBand(PQ_BM_TRIAMP, n) + 1;
        SCOPED_TRACE(band);
        if (band == 1) {
            ++bypassed;
            EXPECT_EQ(out.tweak, PQ_TWEAK_BYPASS);
            EXPECT_TRUE(IsImpulse(out.speaker)); // whatever the speaker's mode
            EXPECT_EQ(out.userDelay, 96);
            EXPECT_EQ(out.invert, 0);
        } else if (band == 2) {
            ++off;
            EXPECT_EQ(out.tweak, PQ_TWEAK_OFF);
            EXPECT_TRUE(IsSilence(out.speaker));
            EXPECT_EQ(out.userDelay, 0);
            EXPECT_EQ(out.invert, 0);
        } else {
            EXPECT_TRUE(IsSilence(out.speaker)); // a disabled speaker
            EXPECT_EQ(out.invert, 1);
        }
    }
    // Both counters must be exactly 1, which proves that each tweaked band was met in one slot and
    // that its branch really ran.
    EXPECT_EQ(bypassed, 1);
    EXPECT_EQ(off, 1);
}

// The entries come in pairs that share frequency, method and slope. The outer pairs carry method 3
// with slope 12, the inner ones method 1 with slope 24. The frequency 3000 therefore appears four
// times: entries 4 and 5 belong to the inner kind, 6 and 7 to the outer.
TEST_F(LoadTest, ATriAmpSideWithThreeDriversGivesEightEntries)
{
    MakeTriAmpStereo(m_config.Get());
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const auto& s = m_worker->GetProfile(0).sides[static_cast<std::size_t>(side)];
        EXPECT_EQ(s.frequency, (std::vector<double>{20, 20, 300, 300, 3000, 3000, 3000, 3000}));
        EXPECT_EQ(s.method, (std::vector<double>{3, 3, 1, 1, 1, 1, 3, 3}));
        EXPECT_EQ(s.slope, (std::vector<double>{12, 12, 24, 24, 24, 24, 12, 12}));
        // The size is asserted, not just expected, because the next line indexes the vector. Entry
        // 2 is the first one at 300, and its Q is 1 / sqrt(2).
        ASSERT_EQ(s.q.size(), 8u);
        EXPECT_NEAR(s.q[2], 0.70710678, 1e-6);
    }
}

// The equaliser lock freezes what the worker holds, not what the model holds. The bank is
// rewritten while locked, and the loads must go on returning the points of the last unlocked load,
// or none if there was no such load.
TEST_F(LoadTest, TheLockedPartnerEqKeepsTheLastUnlockedPoints)
{
    MakeTriAmpStereo(m_config.Get());
    m_host.m_info = m_host.m_cached = Device(kPartnerFirmware, 2);
    auto bank = BankOf(m_config.Get(), 0);
    // Locked from the start: no points were ever loaded.
    ASSERT_EQ(m_config->put_ZvA_LockEQ(1), S_OK);
    // The values are stored column by column, three to a point: frequency, band-edge ratio, gain.
    // This makes two points, 100 with ratio 2 and gain -3, and 1000 with ratio 3 and gain 4.
    ASSERT_EQ(bank->put_EqualiserData(FloatMatrix(3, 2, {100, 2, -3, 1000, 3, 4})), S_OK);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    EXPECT_TRUE(m_worker->GetProfile(0).eqFrequency.isEmpty());

    ASSERT_EQ(m_config->put_ZvA_LockEQ(0), S_OK);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    const auto& p = m_worker->GetProfile(0);
    ASSERT_EQ(p.eqFrequency.numel(), 2);
    EXPECT_EQ(p.eqFrequency.value(2), 1000.0);
    EXPECT_EQ(p.eqGain.value(1), -3.0);
    EXPECT_NEAR(p.eqWidth.value(1), 2.0 / 3.0, 1e-6); // 2 / (2^2 - 1)

    ASSERT_EQ(m_config->put_ZvA_LockEQ(1), S_OK);
    ASSERT_EQ(bank->put_EqualiserData(FloatMatrix(3, 1, {50, 5, 1.5f})), S_OK);
    // Loading twice shows that a locked load leaves the kept points intact for the next one. The
    // new single point at 50 must not show up in either.
    for (int load = 0; load < 2; ++load) {
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        EXPECT_EQ(m_worker->GetProfile(0).eqFrequency.numel(), 2);
        EXPECT_EQ(m_worker->GetProfile(0).eqFrequency.value(1), 100.0);
    }
    // The own model reloads every time.
    m_host.m_info = m_host.m_cached = Device(kOwnFirmware, 4);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    EXPECT_EQ(m_worker->GetProfile(0).eqFrequency.numel(), 1);
}

// The third value of a point is its band-edge ratio; one that gives no positive width stops the
// load with a message instead of reaching the device as a Q.
TEST_F(LoadTest, AnEqualiserPointWithoutAPositiveWidthRefusesTheLoad)
{
    MakeTriAmpStereo(m_config.Get());
    auto bank = BankOf(m_config.Get(), 0);
    // With the width a / (a^2 - 1), a ratio of 1 divides by zero, 0.5 gives -0.67, 0 gives zero
    // and -2 gives -0.67. A NaN fails every ordered comparison, so a check written as "width <= 0"
    // would let it through.
    for (const float alpha : {1.0f, 0.5f, 0.0f, -2.0f, std::nanf("")}) {
        SCOPED_TRACE(alpha);
        // The sink collects messages across loads, so it is emptied to let each ratio be matched
        // against exactly one message.
        m_sink.m_texts.clear();
        ASSERT_EQ(bank->put_EqualiserData(FloatMatrix(3, 2, {100, 2, -3, 1000, alpha, 4})), S_OK);
        EXPECT_FALSE(m_worker->LoadFromModel(m_owner.get()));
        EXPECT_EQ(m_worker->GetErrorText(), "Invalid equaliser width found in profile 0");
        EXPECT_EQ(m_sink.m_texts,
                  std::vector<std::string>{"Invalid equaliser width found in profile 0"});
    }
    // A ratio just above 1 is still valid: 1.01 / (1.0201 - 1) is about 50, a very large but
    // positive width.
    ASSERT_EQ(bank->put_EqualiserData(FloatMatrix(3, 2, {100, 2, -3, 1000, 1.01f, 4})), S_OK);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get())) << m_worker->GetErrorText();
    EXPECT_GT(m_worker->GetProfile(0).eqWidth.value(2), 0.0);
}

TEST_F(LoadTest, ABusyWorkerRefusesTheLoad)
{
    MakeTriAmpStereo(m_config.Get());
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    m_link.m_step = 1;
    std::atomic<bool> tried{false};
    std::atomic<int> refused{-1};
    // The hook picks out sleeps of 100 ms, and the exchange lets the first of them alone take the
    // sample. What it stores is whether the job counts as running at that moment; the refused load
    // itself is tried further down.
    m_clock.m_onSleep = [&](DWORD ms) {
        if (ms == 100 && !tried.exchange(true))
            refused = m_worker->IsJobRunning() ? 1 : 0;
    };
    m_worker->SetJob(1);
    m_worker->StartThread();
    ASSERT_TRUE(WaitUntil([&] { return tried.load(); }));
    EXPECT_EQ(refused.load(), 1);
    // On this thread while the transfer runs.
    EXPECT_FALSE(m_worker->LoadFromModel(m_owner.get()));
    // The transfer must have ended before the test leaves, because the hook holds references to
    // local variables of this test.
    ASSERT_TRUE(WaitUntil([&] { return m_worker->IsJobDone() && !m_worker->IsJobRunning(); }));
    m_clock.m_onSleep = nullptr;
}

// Runs job 2 after a load and checks what lands in the model: a filter matrix with one column per
// output, the sample rate, and one delay per speaker in milliseconds.
TEST_F(LoadTest, WriteBackStoresFiltersRatesAndTheFirstNonZeroDelays)
{
    MakeTriAmpStereo(m_config.Get());
    // The right speaker has no crossover and no delay; the left one a user delay.
    auto right = Speaker(0, 3);
    for (SHORT d = 1; d <= 3; ++d)
        ASSERT_EQ(right->put_FilterEnable(d, 0), S_OK);
    // A delay of 9 is planted in every speaker first. The zeros expected below can then come only
    // from the write-back, not from a value that was never touched.
    for (int s = 0; s < 4; ++s)
        ASSERT_EQ(Speaker(0, s)->put_LastCalcedDelay(9.0f), S_OK);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    RunJob(2);
    // Stage -2 marks a job that finished successfully. The results are not worth comparing
    // otherwise, so the test stops here with the worker's error text.
    ASSERT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
    m_worker->WriteBackResults(m_config.Get());

    auto bank = BankOf(m_config.Get(), 0);
    com::ComVariant data;
    ASSERT_EQ(bank->get_Data(&data), S_OK);
    const auto matrix = MatrixOf(data);
    EXPECT_EQ(matrix.columns, 6u);
    EXPECT_EQ(matrix.rows, static_cast<ULONG>(m_worker->GetFinalFilters(0).rows()));
    LONG rate = 0;
    ASSERT_EQ(bank->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 48000);

    const auto& profile = m_worker->GetProfile(0);
    FLOAT delay = -1;
    ASSERT_EQ(Speaker(0, 0)->get_LastCalcedDelay(&delay), S_OK);
    const auto& first = profile.outputs[0]; // L1 is the left woofer
    // The two delays are added in samples and the sum is cut to whole samples before it becomes
    // milliseconds. A sum of 96.7, for example, gives 96 * 1000 / 48000 = 2 ms.
    EXPECT_FLOAT_EQ(delay, static_cast<float>(std::trunc(first.userDelay + first.accumulatedDelay) *
                                              1000.0 / 48000));
    EXPECT_GE(delay, 0.5f); // the user delay and the crossover's
    for (int s : {1, 2, 3}) {
        SCOPED_TRACE(s);
        ASSERT_EQ(Speaker(0, s)->get_LastCalcedDelay(&delay), S_OK);
        EXPECT_EQ(delay, 0.0f);
    }
    // No control panel was given to the host in this test, so there is nothing to refresh.
    EXPECT_EQ(m_host.m_refreshed, 0);
}

// The results go to the configuration passed in and also to that of the open control panel, which
// is refreshed once. Bank 2 is read to show that the copy reaches past the first profile.
TEST_F(LoadTest, WriteBackCopiesIntoTheControlPanel)
{
    MakeTriAmpStereo(m_config.Get());
    auto panelConfig = AddConfig(u"Control panel");
    TestOwner panel(panelConfig.Get());
    m_host.m_panel = &panel;
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    RunJob(2);
    m_worker->WriteBackResults(m_config.Get());
    EXPECT_EQ(m_host.m_refreshed, 1);
    com::ComVariant data;
    ASSERT_EQ(BankOf(panelConfig.Get(), 2)->get_Data(&data), S_OK);
    EXPECT_EQ(MatrixOf(data).columns, 6u);
    // Results written to the control panel itself take the rate the device runs at.
    m_host.m_cached = Device(kOwnFirmware, 4);
    m_host.m_io.is96kHz = true;
    m_worker->WriteBackResults(panelConfig.Get());
    LONG rate = 0;
    ASSERT_EQ(BankOf(panelConfig.Get(), 1)->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 96000);
}

// Corrections of a bi-amp speaker of the project, which outputs can take.
class CorrectionLoadTest : public LoadTest
{
protected:
    // The objects are built in order of dependence: the speaker needs the model, and its
    // configuration needs the model's configuration. Corrections hang off the end of that chain,
    // so an earlier failure leaves m_corrections empty.
    void SetUp() override
    {
        LoadTest::SetUp();
        m_library = boxcfg_test::NewSpecifications();
        com::ComPtr<IManufacturers> makers;
        ASSERT_EQ(m_library->get_Manufacturers(makers.Put()), S_OK);
        com::ComPtr<IManufacturer> maker;
        ASSERT_EQ(makers->Add(boxcfg_test::Text(u"Maker"), maker.Put()), S_OK);
        com::ComPtr<IModels> models;
        ASSERT_EQ(maker->get_Models(models.Put()), S_OK);
        ASSERT_EQ(models->Add(boxcfg_test::Text(u"Model"), m_model.Put()), S_OK);
        com::ComPtr<IModelConfigs> modelConfigs;
        ASSERT_EQ(m_model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        com::ComPtr<IConfigs> configs;
        ASSERT_EQ(m_library->get_Configs(configs.Put()), S_OK);
        com::ComPtr<IConfig> biAmp;
        ASSERT_EQ(configs->get_Item(2, biAmp.Put()), S_OK);
        ASSERT_EQ(modelConfigs->Add(biAmp.Get(), m_modelConfig.Put()), S_OK);
        com::ComPtr<ISpeakerEQs> speakers;
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        ASSERT_EQ(speakers->Add(boxcfg_test::Text(u"Main"), m_model.Get(), m_speaker.Put()), S_OK);
        com::ComPtr<ISpkrEQConfigs> speakerConfigs;
        ASSERT_EQ(m_speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
        ASSERT_EQ(speakerConfigs->Add(m_modelConfig.Get(), m_speakerConfig.Put()), S_OK);
        ASSERT_EQ(m_speakerConfig->get_Corrections(m_corrections.Put()), S_OK);
    }

    // A correction of two filter columns: 0.5 then a ramp, and an impulse at sample 3.
    com::ComPtr<ICorrection> AddCorrection(LONG rate, float delayMs)
    {
        // This helper returns a value, so it has to use EXPECT; the ASSERT macros work only in
        // functions returning void.
        com::ComPtr<ICorrection> correction;
        EXPECT_EQ(m_corrections->Add(com::ComBstr(u"Room"), nullptr, correction.Put()), S_OK);
        EXPECT_EQ(correction->put_SampleRate(rate), S_OK);
        EXPECT_EQ(correction->put_ActDelay(delayMs), S_OK);
        // The matrix is filled column by column, 40 samples each. Indexes 0 to 39 are the first
        // filter, falling as 0.5, 0.25, 0.167 and so on; index 40 + 2 is the third sample of the
        // second.
        std::vector<float> values(2 * 40, 0.0f);
        for (int i = 0; i < 40; ++i)
            values[static_cast<std::size_t>(i)] = 0.5f / static_cast<float>(i + 1);
        values[40 + 2] = 1.0f;
        EXPECT_EQ(correction->put_Data(FloatMatrix(40, 2, values)), S_OK);
        return correction;
    }

    com::ComPtr<ISpecifications> m_library;
    com::ComPtr<IModel> m_model;
    com::ComPtr<IModelConfig> m_modelConfig;
    com::ComPtr<ISpeakerEQ> m_speaker;
    com::ComPtr<ISpkrEQConfig> m_speakerConfig;
    com::ComPtr<ICorrections> m_corrections;
};

TEST_F(CorrectionLoadTest, ACorrectedOutputTakesItsDriversColumnRateAndDelay)
{
    SetMode(PQ_BM_BIAMPSTEREO);
    auto correction = AddCorrection(48000, 2.0f);
    auto left = Speaker(0, 0);
    ASSERT_EQ(left->put_ConfigID(PQ_BIAMP), S_OK);
    ASSERT_EQ(left->put_Mode(PQ_FM_CORRECTION), S_OK);
    ASSERT_EQ(left->put_Correction(correction.Get()), S_OK);
    com::ComPtr<_Root> root;
    ASSERT_EQ(m_config->get_RootBase(root.Put()), S_OK);
    // The array type is set to single precision before the load, so that a load which switched it
    // and did not restore it would be noticed at the end.
    ASSERT_TRUE(SUCCEEDED(root->put_SafeArrayType(PQ_R4)));
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get())) << (m_sink.m_texts.empty() ? "" : m_sink.m_texts[0]);
    int checked = 0;
    for (int n = 0; n < 6; ++n) {
        if (GetSlotSpeaker(PQ_BM_BIAMPSTEREO, n) != 0)
            continue;
        const int role = GetSlotDriverRole(PQ_BM_BIAMPSTEREO, n);
        SCOPED_TRACE(role);
        const auto& out = m_worker->GetProfile(0).outputs[static_cast<std::size_t>(n)];
        EXPECT_EQ(out.filterRate, 48000);
        // The correction's own delay of 2 ms becomes 96 samples at 48000.
        EXPECT_EQ(out.correctionDelay, 96);
        // The filter keeps the correction's full 40 samples, unlike the 32 of the built-in impulse
        // and silence.
        ASSERT_EQ(out.speaker.numel(), 40);
        // Column role + 1 of the correction: the low driver the ramp, the high one the impulse.
        if (role == 0) {
            EXPECT_FLOAT_EQ(static_cast<float>(out.speaker.value(1)), 0.5f);
        } else {
            EXPECT_EQ(out.speaker.value(3), 1.0);
            EXPECT_EQ(out.speaker.value(1), 0.0);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 2);
    // The load read the arrays as doubles and left the root's array type as it was.
    LONG type = 0;
    ASSERT_EQ(root->get_SafeArrayType(&type), S_OK);
    EXPECT_EQ(type, PQ_R4);
}

// One output with a correction at 44100 is enough to refuse the whole load. The failure shows in
// three places that must agree: stage -1, the error text and the message sink.
TEST_F(CorrectionLoadTest, ACorrectionAtAnotherRateRefusesTheLoad)
{
    SetMode(PQ_BM_BIAMPSTEREO);
    auto correction = AddCorrection(44100, 0.0f);
    auto left = Speaker(0, 0);
    ASSERT_EQ(left->put_ConfigID(PQ_BIAMP), S_OK);
    ASSERT_EQ(left->put_Mode(PQ_FM_CORRECTION), S_OK);
    ASSERT_EQ(left->put_Correction(correction.Get()), S_OK);
    EXPECT_FALSE(m_worker->LoadFromModel(m_owner.get()));
    // The text is compared as a whole, so it has to match the worker's message letter for letter.
    const std::string text =
        "Samplerate of corection filter does not match sample rate of Tavo Configuration";
    EXPECT_EQ(m_worker->GetStageNumber(), -1);
    EXPECT_EQ(m_worker->GetErrorText(), text);
    EXPECT_EQ(m_sink.m_texts, std::vector<std::string>{text});
    EXPECT_TRUE(m_poster.Posts().empty()); // the load runs on the owner's thread: no post
}

} // namespace
