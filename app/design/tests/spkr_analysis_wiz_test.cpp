// The calibration wizard without windows: the defaults taken from a crossover estimate, the
// estimate's own rules, the template it creates per configuration, the limit bands, the proposed
// name, the tree filters and the pages it passes over.
#include "DesignModelFixture.h"

#include "../../shell/tests/StubCalls.h"

#include "design/SpkrAnalysisWizModel.h"

#include "com/SafeArray.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"

#include <numrt/Numrt.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace design_test;

// Gives a matrix of one row and as many columns as there are values, the form in which the tests
// hand an estimate to the model.
CMklArray Values(const std::vector<double>& v)
{
    return CMklArray(1, static_cast<int>(v.size()), v.data(), nullptr);
}

// Stands in for message boxes: it registers itself on construction, records each text and returns
// `answer` at once, so no test waits for a user. The destructor unregisters it, since the sink is
// held as a plain pointer. Unregistering sets null and does not restore an earlier sink, so two of
// these must not be nested.
class Boxes : public IMessageSink
{
public:
    Boxes() { SetMessageSink(this); }
    ~Boxes() { SetMessageSink(nullptr); }
    int ShowMessage(const std::string& text, UINT, UINT) override
    {
        texts.push_back(text);
        return answer;
    }
    std::vector<std::string> texts;
    int answer = IDOK;
};

// Joins the wizard model to a project built by the base fixture. Prepare makes a speaker of one
// configuration with two measurements, and Create runs the template creation and keeps what it
// reports in `type` and `suspensions`. The model lives for the whole test, so values set for one
// case are still there in the next unless a call replaces them.
class SpkrAnalysisWizTest : public DesignModelFixture
{
protected:
    // A speaker configuration of `configId` with two measurements (windows 3..9 and 4..12 ms).
    void Prepare(LONG configId, const char16_t* speakerName = u"Front")
    {
        m_nConfigId = configId;
        if (configId == PQ_SUBWOOFER)
            AddSubwoofer(speakerName);
        else
            AddSpeakerAndConfig(speakerName, configId);
        wiz.m_nConfig = configId;
        first = AddMeasurement(u"Left");
        second = AddMeasurement(u"Right", 1);
        first->put_MeasureStart(3);
        first->put_MeasureEnd(9);
        // This window is stored with its start after its end. The templates' end of 12 ms comes
        // out only if the two are put in order first; taken as stored, the latest end would be 9.
        // The subwoofer's end of 104 depends on it too: the latest start is 4 after ordering, not
        // 12.
        second->put_MeasureStart(12);
        second->put_MeasureEnd(4);
    }
    // The library's models have no subwoofer configuration: "Arc 5" gets one.
    void AddSubwoofer(const char16_t* name)
    {
        // Adds the configuration to the model first, then walks from the project down to the
        // measurements. It fills the fixture members that Prepare and the tests use afterwards. A
        // failed ASSERT returns from this helper only, so the calling test goes on with the
        // remaining members unset.
        com::ComPtr<IConfig> sub;
        ASSERT_EQ(configs->get_Item(PQ_SUBWOOFER, sub.Put()), S_OK);
        com::ComPtr<IModelConfig> subConfig;
        ASSERT_EQ(modelConfigs->Add(sub.Get(), subConfig.Put()), S_OK);
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        ASSERT_EQ(speakers->Add(com::ComBstr(name), model.Get(), speaker.Put()), S_OK);
        ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
        ASSERT_EQ(speakerConfigs->Add(subConfig.Get(), config.Put()), S_OK);
        ASSERT_EQ(config->get_Measurements(measurements.Put()), S_OK);
    }
    com::ComPtr<IExperiment> AddExperiment(const char16_t* name)
    {
        com::ComPtr<IExperiments> experiments;
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns one.
        EXPECT_EQ(project->get_Experiments(experiments.Put()), S_OK);
        com::ComPtr<IExperiment> experiment;
        EXPECT_EQ(experiments->Add(com::ComBstr(name), experiment.Put()), S_OK);
        return experiment;
    }
    // Takes different interfaces in one list, since each converts to IUnknown, so a test can mix
    // measurements and links to them.
    static std::vector<com::ComPtr<IUnknown>> Items(std::initializer_list<IUnknown*> items)
    {
        std::vector<com::ComPtr<IUnknown>> out;
        for (IUnknown* item : items)
            out.emplace_back(item);
        return out;
    }
    // Creates a template from the checked items; the result is null if creation fails. The list of
    // suspensions starts empty on each call, so it shows the resume flags of this call alone:
    // false, then true, for a successful one.
    com::ComPtr<ISpkrEQDesign> Create(const std::vector<com::ComPtr<IUnknown>>& checked,
                                      const std::string& name = "T")
    {
        suspensions.clear();
        return wiz.CreateCalibrationTemplate(
            project.Get(), checked, name, [this](bool resume) { suspensions.push_back(resume); },
            &type);
    }
    // Flattens a table in storage order, where the first dimension runs fastest. For a limit table
    // of 5 rows, entry k of band j is at 5 * j + k. A table of one dimension counts as a single
    // column.
    static std::vector<float> Floats(const VARIANT& table)
    {
        std::vector<float> out;
        const Shape shape = ShapeOf(table);
        const std::size_t n = static_cast<std::size_t>(shape.count[0]) *
                              static_cast<std::size_t>(shape.dims > 1 ? shape.count[1] : 1);
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(FloatAt(table, i));
        return out;
    }

    CSpkrAnalysisWizModel wiz;
    com::ComPtr<IMeasurement> first, second;
    std::vector<bool> suspensions;
    int type = -1;
    Boxes boxes;
};

// An estimate replaces the defaults only if it has as many frequencies as the configuration has
// crossovers and they lie in range: 2000 to 4000 Hz for bi-amp, and for tri-amp a lower one up to
// 1500 and an upper one from 2000. One frequency out of range rejects the whole estimate, its
// slope included. The cases sit right at these limits.
TEST_F(SpkrAnalysisWizTest, DefaultsTakeAnEstimateOnlyInsideTheWindows)
{
    struct Case
    {
        const char* name;
        int config;
        std::vector<double> freqs, slopes;
        // The order differs from the estimate's: `upper` comes before `lower` here, while freqs
        // lists the lower crossover first. Frequencies are cut to tens, 3999.9 to 3990 and 412 to
        // 410. Slopes are cut to a multiple of 6, 77 to 72, and then held between 48 and 300, so
        // 40 becomes 48 and 350 becomes 300.
        int bands, xover, slope, upper, lower;
    };
    const Case cases[] = {
        {"single-amp", PQ_SINGLEAMP, {}, {}, 1, 2000, 96, 2000, 500},
        {"subwoofer", PQ_SUBWOOFER, {}, {}, 1, 2000, 96, 2000, 500},
        {"bi-amp 1999 Hz", PQ_BIAMP, {1999}, {60}, 2, 2000, 96, 2000, 500},
        {"bi-amp 2000.0 Hz", PQ_BIAMP, {2000.0}, {61}, 2, 2000, 60, 2000, 500},
        {"bi-amp 4000 Hz, truncated", PQ_BIAMP, {3999.9}, {77}, 2, 3990, 72, 2000, 500},
        {"bi-amp above 4000 Hz", PQ_BIAMP, {4001}, {60}, 2, 2000, 96, 2000, 500},
        {"bi-amp slope 40", PQ_BIAMP, {2500}, {40}, 2, 2500, 48, 2000, 500},
        {"bi-amp slope 350", PQ_BIAMP, {2500}, {350}, 2, 2500, 300, 2000, 500},
        {"bi-amp two estimates", PQ_BIAMP, {2500, 3000}, {60, 60}, 2, 2000, 96, 2000, 500},
        {"tri-amp", PQ_TRIAMP, {412, 3015}, {54, 71}, 3, 2000, 54, 3010, 410},
        {"tri-amp lower above 1500", PQ_TRIAMP, {1501, 3000}, {60, 60}, 3, 2000, 96, 2000, 500},
        {"tri-amp upper below 2000", PQ_TRIAMP, {400, 1999}, {60, 60}, 3, 2000, 96, 2000, 500},
        {"tri-amp out of order", PQ_TRIAMP, {3000, 400}, {60, 60}, 3, 2000, 96, 2000, 500},
        {"tri-amp slopes 40 and 350", PQ_TRIAMP, {400, 3000}, {40, 350}, 3, 2000, 48, 3000, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so an accepted estimate cannot pass for the defaults of the
        // next case.
        CSpkrAnalysisWizModel model;
        model.m_nConfig = c.config;
        if (!c.freqs.empty()) {
            model.m_XoverFreqs = Values(c.freqs);
            model.m_XoverSlopes = Values(c.slopes);
        }
        model.ApplyCalibrationDefaults(false);
        EXPECT_EQ(model.m_nSampleRate, 48000);
        EXPECT_EQ(model.m_nBoostCutBands, c.bands);
        EXPECT_EQ(model.m_nXoverFreq, c.xover);
        EXPECT_EQ(model.m_nXoverSlope, c.slope);
        EXPECT_EQ(model.m_nUpperXover, c.upper);
        EXPECT_EQ(model.m_nLowerXover, c.lower);
    }
    // A configuration the model does not know keeps its band count, here the 5 set before, while
    // the sample rate still follows the flag: true gives 96000, false 48000.
    CSpkrAnalysisWizModel unknown;
    unknown.m_nConfig = 7;
    unknown.m_nBoostCutBands = 5;
    unknown.ApplyCalibrationDefaults(true);
    EXPECT_EQ(unknown.m_nSampleRate, 96000);
    EXPECT_EQ(unknown.m_nBoostCutBands, 5);
}

// Both Q values have to be above 1.3: 1.31 is enough, 1.3 itself is not, in either position. A
// rejected estimate still supplies the frequency range, so 47 Hz becomes the low limit of 50 in
// all three cases.
TEST_F(SpkrAnalysisWizTest, TheEstimateGathersTheCheckedMeasurementsAndNeedsSharpCrossovers)
{
    Prepare(PQ_TRIAMP);
    struct Case
    {
        const char* name;
        std::vector<double> q;
        bool taken;
    };
    const Case cases[] = {
        {"sharp", {1.31, 4.0}, true},
        {"one Q of 1.3", {1.3, 4.0}, false},
        {"the other Q of 1.3", {4.0, 1.3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StubCalls calls;
        // Returns four rows in the order the model reads them: frequencies, slopes, Q values and
        // the frequency range. The lambda refers to c, which is fine because `calls` ends with the
        // same iteration.
        calls.handlers["estimatexover"] = [&](const std::vector<numrt::Array>&) {
            return std::vector<numrt::Array>{numrt::row({412, 3015}), numrt::row({54, 71}),
                                             numrt::row({c.q[0], c.q[1]}), numrt::row({47, 20000})};
        };
        // A link to the first measurement stands for it.
        com::ComPtr<IExperiments> experiments;
        ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
        com::ComPtr<IExperiment> experiment;
        ASSERT_EQ(experiments->Add(com::ComBstr(u"Run"), experiment.Put()), S_OK);
        com::ComPtr<IExpMeasureLinks> links;
        ASSERT_EQ(experiment->get_ExpMeasureLinks(links.Put()), S_OK);
        com::ComPtr<IExpMeasureLink> link;
        ASSERT_EQ(links->Add(first.Get(), link.Put()), S_OK);

        // One link and one measurement give two responses of three drivers, hence the 6 columns
        // checked below, and two sample rates.
        EXPECT_EQ(wiz.EstimateCrossover(Items({link.Get(), second.Get()}), calls), 1);
        const auto records = calls.Named("estimatexover");
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].inputs[0].rows(), triamp::kSamples);
        EXPECT_EQ(records[0].inputs[0].cols(), 6);
        EXPECT_EQ(records[0].inputs[1].value(1), 2.0);
        EXPECT_EQ(records[0].inputs[2].numel(), 2);
        EXPECT_EQ(records[0].inputs[2].value(2), 48000.0);
        // The sharp case comes first and fills the shared model, so a length of 0 in the later
        // cases shows that the old estimate was thrown away and not just left unused.
        EXPECT_EQ(wiz.m_XoverFreqs.Length(), c.taken ? 2 : 0);
        // 47 Hz rounds to 50 Hz; the band's top for a speaker is 20 kHz.
        EXPECT_EQ(wiz.m_fLowFreq, 50.0f);
        EXPECT_EQ(wiz.m_fHighFreq, 20000.0f);
        wiz.ApplyCalibrationDefaults(true);
        EXPECT_EQ(wiz.m_nLowerXover, c.taken ? 410 : 500);
        EXPECT_EQ(wiz.m_nUpperXover, c.taken ? 3010 : 2000);
    }
    // Rejecting a crossover for its Q is silent; a message is shown when the estimate itself
    // fails.
    EXPECT_TRUE(boxes.texts.empty());

    // Single-amp and subwoofer run no estimate.
    for (int config : {PQ_SINGLEAMP, PQ_SUBWOOFER}) {
        SCOPED_TRACE(config);
        StubCalls calls;
        wiz.m_nConfig = config;
        wiz.EstimateCrossover(Items({first.Get()}), calls);
        EXPECT_TRUE(calls.records.empty());
        // The upper frequency is set even though no estimate runs, 500 Hz for a subwoofer and 20
        // kHz otherwise. The limit bands of a template end there.
        EXPECT_EQ(wiz.m_fHighFreq, config == PQ_SUBWOOFER ? 500.0f : 20000.0f);
    }
}

// The library's exception does not reach the caller: the user gets one message, the estimate stays
// empty and the default crossover holds. EstimateCrossover returns 1 here as it does after a good
// estimate, so its result does not tell the two apart.
TEST_F(SpkrAnalysisWizTest, AFailedEstimateIsReportedAndTheDefaultsStand)
{
    Prepare(PQ_BIAMP);
    StubCalls calls;
    calls.handlers["estimatexover"] =
        [](const std::vector<numrt::Array>&) -> std::vector<numrt::Array> {
        throw numrt::Error("estimatexover: no crossover");
    };
    EXPECT_EQ(wiz.EstimateCrossover(Items({first.Get()}), calls), 1);
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(wiz.m_XoverFreqs.Length(), 0);
    wiz.ApplyCalibrationDefaults(true);
    EXPECT_EQ(wiz.m_nXoverFreq, 2000);
    EXPECT_EQ(wiz.m_nXoverSlope, 96);
}

// The rounding step grows with the frequency, and halves go up. Below 100 the step is 10, so 44
// gives 40 and 45 gives 50. At 149 and 950 it is 100, giving 100 and 1000. At 1249 and 1250 it is
// 500, giving 1000 and 1500. Above 15000 the value is returned as it is.
TEST_F(SpkrAnalysisWizTest, RoundsTheLowestFrequencyByItsDecade)
{
    const std::pair<float, float> cases[] = {{44, 40},     {45, 50},       {99, 100},
                                             {149, 100},   {950, 1000},    {1249, 1000},
                                             {1250, 1500}, {14999, 15000}, {15001, 15001}};
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(CSpkrAnalysisWizModel::RoundLowestFrequency(in), out);
    }
}

// From 20 to 20000 Hz is a ratio of 1000, so each of two bands covers a ratio of 31.62. The middle
// lies a factor of 5.6234, the root of that, from either edge: 20 * 5.6234 is 112.47. The first
// band ends at 632.46, and 632.46 * 5.6234 gives 3556.6 for the second.
TEST_F(SpkrAnalysisWizTest, TheLimitBandsAreEqualOnALogScale)
{
    const std::vector<CalibrationBand> bands = CSpkrAnalysisWizModel::LimitBands(20, 20000, 2);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_NEAR(bands[0].x, 112.47, 0.005);
    EXPECT_NEAR(bands[1].x, 3556.6, 0.05);
    EXPECT_NEAR(bands[0].w, 5.6234, 0.00005);
    EXPECT_NEAR(bands[1].w, 5.6234, 0.00005);
    // The bands meet and span the range.
    EXPECT_NEAR(bands[0].x / bands[0].w, 20, 1e-9);
    EXPECT_NEAR(bands[0].x * bands[0].w, bands[1].x / bands[1].w, 1e-9);
    EXPECT_NEAR(bands[1].x * bands[1].w, 20000, 1e-6);
}

// Goes through the wizard's steps in order for each configuration: estimate, defaults, creation.
// The stored template is then read back through its interface, so the checks cover what was saved
// and not what the model holds.
TEST_F(SpkrAnalysisWizTest, CreatesTheTemplateOfEachConfiguration)
{
    struct Case
    {
        const char16_t* name;
        LONG config;
        int type, bands;
        float end, low, high;
        // Pairs of frequency and slope as the table stores them, the upper crossover before the
        // lower. An empty list means that no table is stored at all.
        std::vector<float> crossovers;
    };
    // The window runs from 3 ms to the latest end, 12 ms (100 ms past the latest start for a
    // subwoofer); the limits start at 1000 / 12 Hz, or 20 Hz for a subwoofer.
    const Case cases[] = {
        {u"single-amp", PQ_SINGLEAMP, 0, 1, 12, 1000.0f / 12, 20000, {}},
        {u"bi-amp", PQ_BIAMP, 1, 2, 12, 1000.0f / 12, 20000, {2000, 96}},
        {u"tri-amp", PQ_TRIAMP, 2, 3, 12, 1000.0f / 12, 20000, {2000, 96, 500, 96}},
        {u"subwoofer", PQ_SUBWOOFER, 3, 1, 104, 20, 500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(com::Utf8FromUtf16(c.name));
        Prepare(c.config, c.name);
        // Nothing is checked, so the crossover defaults stay, but the call still sets the
        // frequency range. Without it the subwoofer case would not get its upper limit of 500 Hz,
        // as the model is shared by the cases.
        wiz.EstimateCrossover({}, GetRindleCalls());
        wiz.ApplyCalibrationDefaults(true);
        // The first measurement checked twice is linked once.
        const auto design = Create(Items({first.Get(), second.Get(), first.Get()}), "Mine");
        ASSERT_TRUE(design);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(NameOf(design.Get()), u"Mine");
        // The callback is called with false before the work and with true after it, once each.
        EXPECT_EQ(suspensions, (std::vector<bool>{false, true}));
        com::ComPtr<ISpkrMeasureLinks> links;
        ASSERT_EQ(design->get_SpkrMeasureLinks(links.Put()), S_OK);
        LONG count = 0;
        links->get_Count(&count);
        EXPECT_EQ(count, 2);
        float start = 0, end = 0, smooth = 0, delay = 0, gd = 0, mag = 0;
        LONG rate = 0;
        design->get_MeasureStart(&start);
        design->get_MeasureEnd(&end);
        design->get_MeasSmooth(&smooth);
        design->get_SampleRate(&rate);
        design->get_MaxDelay(&delay);
        design->get_GDTol(&gd);
        design->get_MagTol(&mag);
        EXPECT_EQ(start, 3.0f);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(smooth, 1.0f);
        EXPECT_EQ(rate, 96000);
        EXPECT_EQ(delay, 3.0f);
        EXPECT_EQ(gd, 0.5f);
        EXPECT_EQ(mag, 0.2f);

        com::ComVariant limits, crossovers;
        ASSERT_EQ(design->get_LimitData(&limits), S_OK);
        ASSERT_EQ(ShapeOf(limits).count[0], 5);
        const std::vector<float> points = Floats(limits);
        ASSERT_EQ(points.size(), static_cast<std::size_t>(5 * c.bands));
        const float x0 = points[0], w0 = points[1];
        // The last band starts at offset 5 * (bands - 1), which is 10 for tri-amp.
        const float xn = points[5 * (c.bands - 1)], wn = points[5 * (c.bands - 1) + 1];
        // The tolerance is relative because the table is read as floats: at 20000 Hz it allows 0.2
        // Hz, at 20 Hz just 0.0002.
        EXPECT_NEAR(x0 / w0, c.low, c.low * 1e-5);
        EXPECT_NEAR(xn * wn, c.high, c.high * 1e-5);
        for (int j = 0; j < c.bands; ++j) {
            // The cut limit is stored as a positive number and the boost limit as a negative one,
            // the reverse of how the finish page shows them.
            EXPECT_EQ(points[5 * j + 2], 20.0f);
            EXPECT_EQ(points[5 * j + 3], -6.0f);
            EXPECT_EQ(points[5 * j + 4], 0.0f);
        }
        ASSERT_EQ(design->get_CrossoverData(&crossovers), S_OK);
        if (c.crossovers.empty()) {
            // Without crossovers the property holds no array, so reading a shape from it would be
            // wrong.
            EXPECT_FALSE(V_VT(&crossovers) & VT_ARRAY);
        } else {
            EXPECT_EQ(ShapeOf(crossovers).count[0], 2);
            EXPECT_EQ(Floats(crossovers), c.crossovers);
            LONG method = -1;
            design->get_CrossoverMethod(&method);
            EXPECT_EQ(method, PQ_LINEAR_PHASE);
        }
    }
}

// With nothing checked the window starts at 0 and ends at 50 ms, or at 100 ms for a subwoofer.
TEST_F(SpkrAnalysisWizTest, WithoutMeasurementsTheWindowIsFiftyOrAHundredMilliseconds)
{
    for (LONG config : {PQ_BIAMP, PQ_SUBWOOFER}) {
        SCOPED_TRACE(config);
        wiz.m_nConfig = config;
        wiz.ApplyCalibrationDefaults(true);
        // An empty name takes the collection's next default name.
        const auto design = Create({}, "");
        ASSERT_TRUE(design);
        // The number is 1 in both rounds because each configuration has its own collection of
        // templates and counts names for itself.
        EXPECT_EQ(NameOf(design.Get()), u"New Template 1");
        float start = -1, end = -1;
        design->get_MeasureStart(&start);
        design->get_MeasureEnd(&end);
        EXPECT_EQ(start, 0.0f);
        EXPECT_EQ(end, config == PQ_SUBWOOFER ? 100.0f : 50.0f);
    }
}

// The question comes before anything is suspended, so a cancel leaves no suspension to undo.
TEST_F(SpkrAnalysisWizTest, AnUnknownConfigurationAsksAndCancelFails)
{
    wiz.m_nConfig = 9;
    boxes.answer = IDCANCEL;
    EXPECT_FALSE(Create({}));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kSpkrAnalysisTypeNotImplemented});
    EXPECT_TRUE(suspensions.empty());
    // OK goes on as single-amp, but configuration 9 has no templates collection.
    boxes.answer = IDOK;
    EXPECT_FALSE(Create({}));
    // The type was already set to single-amp, 0, when creation failed, so a caller has to test the
    // returned design and not the type.
    EXPECT_EQ(type, 0);
}

// Checks the finish page against the stored template, so that a changed default cannot show one
// value and save another. ApplyCalibrationDefaults is not called here; the list shows the values a
// new model starts with.
TEST_F(SpkrAnalysisWizTest, TheFinishPageListsWhatTheTemplateStores)
{
    wiz.m_nConfig = PQ_TRIAMP;
    const auto rows = wiz.FillParameterList(true);
    std::vector<std::string> lines;
    for (const auto& row : rows)
        lines.push_back(row.label + ": " + row.value);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Sample Rate: 96000 Hz", "Configuration: Tri-Amp",
                         "Crossover frequency 1: 2000 Hz", "Crossover frequency 2: 500 Hz",
                         "Crossover slope: 96 dB/Octave", "Crossover type: Linear phase",
                         "Smoothing amount: 100 %", "Number of boost/cut bands: 3",
                         "Default boost limit: 6", "Default cut limit: -20",
                         "Group Delay tolerance: 0.5 ms", "Magnitude tolerance: 0.2 dB"}));
    // The two limit rows are the stored table's limits, the cut as the negative gain it allows.
    Prepare(PQ_TRIAMP);
    const auto design = Create({});
    ASSERT_TRUE(design);
    com::ComVariant limits;
    design->get_LimitData(&limits);
    // Entry 3 of a band is the boost limit and entry 2 the cut limit, both with the opposite sign:
    // -6 is shown as 6, and 20 as -20. Rows 8 and 9 are the boost and cut lines of the list above,
    // so a row inserted before them moves these indexes.
    EXPECT_EQ(-FloatAt(limits, 3), std::stof(rows[8].value));
    EXPECT_EQ(-FloatAt(limits, 2), std::stof(rows[9].value));

    // Tri-amp has 12 rows. Bi-amp lacks the second crossover frequency, which leaves 11, and
    // single-amp also lacks the first, the slope and the type, which leaves 8. An unset
    // configuration, 0, has 7.
    const std::pair<int, std::size_t> counts[] = {{PQ_SINGLEAMP, 8}, {PQ_BIAMP, 11}, {0, 7}};
    for (const auto& [config, size] : counts) {
        SCOPED_TRACE(config);
        wiz.m_nConfig = config;
        EXPECT_EQ(wiz.FillParameterList(false).size(), size);
    }
}

// The name gets shorter as the measurements have less in common. One shared experiment gives the
// full model configuration and the experiment's name; two experiments of one model give the
// manufacturer and the model.
TEST_F(SpkrAnalysisWizTest, ProposesANameFromWhatTheMeasurementsShare)
{
    Prepare(PQ_TRIAMP);
    com::ComPtr<IExperiments> experiments;
    ASSERT_EQ(project->get_Experiments(experiments.Put()), S_OK);
    com::ComPtr<IExperiment> run, other;
    ASSERT_EQ(experiments->Add(com::ComBstr(u"Run"), run.Put()), S_OK);
    ASSERT_EQ(experiments->Add(com::ComBstr(u"Other"), other.Put()), S_OK);
    ASSERT_EQ(run->put_ModelConfig(modelConfig[PQ_TRIAMP].Get()), S_OK);
    com::ComPtr<IMeasurement> a, b, c;
    ASSERT_EQ(measurements->Add(com::ComBstr(u"A"), run.Get(), a.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"B"), run.Get(), b.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"C"), other.Get(), c.Put()), S_OK);
    com::ComBstr full;
    modelConfig[PQ_TRIAMP]->get_FQName(full.Put());
    std::string prefix = com::Utf8FromBstr(full.Get());
    // The proposal has underscores where the qualified name has slashes, so the expected text is
    // converted in the same way.
    std::replace(prefix.begin(), prefix.end(), '/', '_');
    ASSERT_EQ(prefix.find('/'), std::string::npos);

    EXPECT_EQ(wiz.BuildDefaultTemplateName(project.Get(), Items({a.Get(), b.Get()})),
              prefix + "_Run Template 1");
    // A template of that name takes the next number.
    com::ComPtr<ISpkrEQDesign> taken;
    auto designs = CSpkrAnalysisWizModel::TemplatesOf(project.Get(), PQ_TRIAMP);
    // This name is given with slashes, yet the next proposal has the number 2. A template whose
    // name differs just in slash or underscore therefore counts as taken.
    ASSERT_EQ(designs->Add(com::ComBstr(u"Tavo/Arc 5/Tri amp/Run Template 1"), taken.Put()), S_OK);
    EXPECT_EQ(wiz.BuildDefaultTemplateName(project.Get(), Items({a.Get(), b.Get()})),
              prefix + "_Run Template 2");
    // Two experiments of one model: the manufacturer and the model.
    EXPECT_EQ(wiz.BuildDefaultTemplateName(project.Get(), Items({a.Get(), c.Get()})),
              "Tavo_Arc 5 Template 1");
    // No measurement: the collection's default name.
    EXPECT_EQ(wiz.BuildDefaultTemplateName(project.Get(), {}), "New Template 1");
}

// Here the speakers differ in model as well, so just the manufacturer is left as common ground.
// The second check goes back to one model with two experiments and gets the model name again.
TEST_F(SpkrAnalysisWizTest, TwoModelsOfOneManufacturerProposeTheManufacturer)
{
    AddSpeakerAndConfig(u"Front", PQ_BIAMP);
    wiz.m_nConfig = PQ_BIAMP;
    const auto e1 = AddExperiment(u"E1"), e2 = AddExperiment(u"E2");
    com::ComPtr<IMeasurement> a, b;
    ASSERT_EQ(measurements->Add(com::ComBstr(u"A"), e1.Get(), a.Put()), S_OK);
    ASSERT_EQ(measurements->Add(com::ComBstr(u"B"), e2.Get(), b.Put()), S_OK);
    // A speaker of the other model.
    com::ComPtr<ISpeakerEQ> arc7;
    ASSERT_EQ(speakers->Add(com::ComBstr(u"Back"), otherModel.Get(), arc7.Put()), S_OK);
    com::ComPtr<ISpkrEQConfigs> configs7;
    ASSERT_EQ(arc7->get_SpkrEQConfigs(configs7.Put()), S_OK);
    com::ComPtr<ISpkrEQConfig> config7;
    ASSERT_EQ(configs7->Add(otherBiamp.Get(), config7.Put()), S_OK);
    com::ComPtr<IMeasurements> measurements7;
    ASSERT_EQ(config7->get_Measurements(measurements7.Put()), S_OK);
    com::ComPtr<IMeasurement> back;
    ASSERT_EQ(measurements7->Add(com::ComBstr(u"C"), e2.Get(), back.Put()), S_OK);

    EXPECT_EQ(wiz.BuildDefaultTemplateName(project.Get(), Items({a.Get(), back.Get()})),
              "Tavo Template 1");
    EXPECT_EQ(wiz.BuildDefaultTemplateName(project.Get(), Items({a.Get(), b.Get()})),
              "Tavo_Arc 5 Template 1");
    // A measurement without an experiment fails the proposal.
    com::ComPtr<IMeasurement> orphan;
    ASSERT_EQ(measurements->Add(com::ComBstr(u"D"), nullptr, orphan.Put()), S_OK);
    // An empty string means that no name could be proposed. With nothing checked at all the result
    // is the collection's default name instead.
    EXPECT_EQ(wiz.BuildDefaultTemplateName(project.Get(), Items({a.Get(), orphan.Get()})), "");
}

// The template tree's filter is static and looks at the item alone. The measurement tree's filter
// also depends on the model's configuration: with bi-amp chosen, the bi-amp configuration gives 4
// and the tri-amp one 0, although both are objects of the same kind.
TEST_F(SpkrAnalysisWizTest, TheTreeFiltersFollowTheirTables)
{
    Prepare(PQ_BIAMP);
    wiz.m_nConfig = PQ_BIAMP;
    com::ComPtr<ISpkrEQDesigns> designs =
        CSpkrAnalysisWizModel::TemplatesOf(project.Get(), PQ_BIAMP);
    com::ComPtr<ISpkrEQDesign> made;
    ASSERT_EQ(designs->Add(com::ComBstr(u"T"), made.Put()), S_OK);
    com::ComPtr<ICrossoverConfigs> crossovers;
    project->get_CrossoverConfigs(crossovers.Put());
    com::ComPtr<ICrossoverConfig> crossover;
    crossovers->get_Item(PQ_BIAMP, crossover.Put());
    com::ComPtr<IExperiments> experiments;
    project->get_Experiments(experiments.Put());
    com::ComPtr<IRoomEQs> rooms;
    project->get_Rooms(rooms.Put());
    // A speaker configuration of another kind.
    com::ComPtr<ISpkrEQConfig> triamp;
    ASSERT_EQ(speakerConfigs->Add(modelConfig[PQ_TRIAMP].Get(), triamp.Put()), S_OK);

    struct Case
    {
        const char* name;
        // A plain pointer; the objects are kept alive by the smart pointers above and in the
        // fixture. The filters receive an IUnknown and have to find out the kind of object from
        // it.
        IUnknown* item;
        BYTE templates, measurementsTree;
    };
    const Case cases[] = {
        {"root", project.Get(), 4, 4},
        {"speakers", speakers.Get(), 0, 5},
        {"speaker", speaker.Get(), 15, 13},
        {"speaker configurations", speakerConfigs.Get(), 15, 4},
        {"configuration of the kind", config.Get(), 15, 4},
        {"configuration of another kind", triamp.Get(), 15, 0},
        {"measurements", measurements.Get(), 15, 4},
        {"measurement", first.Get(), 15, 11},
        {"experiments", experiments.Get(), 0, 5},
        {"rooms", rooms.Get(), 0, 0},
        {"crossover configurations", crossovers.Get(), 4, 0},
        {"crossover configuration", crossover.Get(), 5, 0},
        {"templates", designs.Get(), 4, 0},
        {"template", made.Get(), 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSpkrAnalysisWizModel::FilterTemplates(c.item), c.templates);
        EXPECT_EQ(wiz.FilterMeasurements(c.item), c.measurementsTree);
    }
}

// Items chosen before the wizard starts can answer its questions, and the pages that ask them are
// then passed over in both directions. Without such items the full sequence applies, and nullopt
// marks its two ends.
TEST_F(SpkrAnalysisWizTest, PresetItemsPassOverTheChoicePagesTheyAnswer)
{
    using W = CSpkrAnalysisWizModel;
    Prepare(PQ_BIAMP);
    W empty;
    EXPECT_EQ(empty.NextPage(-1, W::kPageProject), W::kPageOldNew);
    EXPECT_EQ(empty.NextPage(-1, W::kPageMeas), W::kPageWarning);
    EXPECT_EQ(empty.NextPage(-1, W::kPageFinish), std::nullopt);
    EXPECT_EQ(empty.PrevPage(-1, W::kPageProject), std::nullopt);

    W agreed;
    agreed.SetPresetItems({first.Get(), second.Get()});
    // Has to follow SetPresetItems, as it derives the configuration from those items. It is agreed
    // on if they share one, here bi-amp.
    agreed.TakePresetConfiguration();
    EXPECT_TRUE(agreed.m_bConfigAgreed);
    EXPECT_EQ(agreed.m_nConfig, PQ_BIAMP);
    EXPECT_EQ(agreed.NextPage(-1, W::kPageProject), W::kPageMeas);
    EXPECT_EQ(agreed.PrevPage(-1, W::kPageMeas), W::kPageProject);
    // With several measurements the page after the measurements is the name page; in the empty
    // wizard above it is the warning page.
    agreed.m_bSeveralMeasurements = true;
    EXPECT_EQ(agreed.NextPage(-1, W::kPageMeas), W::kPageName);
    EXPECT_EQ(agreed.PrevPage(W::kPageName, W::kPageFinish), W::kPageMeas);

    // Measurements of two configurations leave the choice to the configuration page.
    com::ComPtr<ISpkrEQConfig> triamp;
    ASSERT_EQ(speakerConfigs->Add(modelConfig[PQ_TRIAMP].Get(), triamp.Put()), S_OK);
    com::ComPtr<IMeasurements> triMeasurements;
    triamp->get_Measurements(triMeasurements.Put());
    com::ComPtr<IMeasurement> tri;
    ASSERT_EQ(triMeasurements->Add(com::ComBstr(u"Tri"), nullptr, tri.Put()), S_OK);
    W mixed;
    mixed.SetPresetItems({first.Get(), tri.Get()});
    mixed.TakePresetConfiguration();
    EXPECT_FALSE(mixed.m_bConfigAgreed);
    // The configuration stays 0, so the wizard must ask for it: the next page is the configuration
    // page, though the choice between old and new is still passed over.
    EXPECT_EQ(mixed.m_nConfig, 0);
    EXPECT_EQ(mixed.NextPage(-1, W::kPageProject), W::kPageCfg);
}

// Returns the index of the entry to delete, or -1 to keep the list. The entry is found by its
// whole text without regard to case: "TRI AMP" matches, "Tri amp 2" does not. For model version 2
// nothing is removed.
TEST_F(SpkrAnalysisWizTest, TheConfigurationListDropsTriAmpForModelVersionOne)
{
    const std::vector<std::string> entries = {"Single amp", "Bi amp", "TRI AMP", "Subwoofer"};
    EXPECT_EQ(CSpkrAnalysisWizModel::TriAmpEntryToRemove(entries, 1), 2);
    EXPECT_EQ(CSpkrAnalysisWizModel::TriAmpEntryToRemove(entries, 2), -1);
    EXPECT_EQ(CSpkrAnalysisWizModel::TriAmpEntryToRemove({"Tri amp 2"}, 1), -1);
    // Each entry is the active configuration, the number of list entries and the expected index.
    // Configurations count from 1 and list indexes from 0, so 2 gives 1, while an unset 0 falls
    // back to the first entry. In a list of three, configuration 4 would need index 3, so the
    // result is -1 for no selection.
    const std::tuple<int, int, int> selections[] = {
        {0, 4, 0}, {1, 4, 0}, {2, 4, 1}, {4, 4, 3}, {4, 3, -1}};
    for (const auto& [active, count, selected] : selections) {
        SCOPED_TRACE(active);
        EXPECT_EQ(CSpkrAnalysisWizModel::ConfigSelection(active, count), selected);
    }
}

} // namespace
