// A finished speaker design stored as corrections: the set that receives them, new or reused,
// one correction per measurement in its speaker configuration, and what each correction takes
// from the results and the design.
#include "design/DesignCorrections.h"

#include "../../shell/tests/StubCalls.h"
#include "BoxCfgTestSupport.h"

#include "design/DesignPlots.h"
#include "design/DesignSpkrProcess.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/IdFromText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace boxcfg_test;

// Uses EXPECT because gtest's ASSERT macros need a function returning void; the same holds for the
// other helpers here that return a value.
std::string NameOf(_Collectable* item)
{
    com::ComBstr name;
    EXPECT_EQ(item->get_Name(name.Put()), S_OK);
    return com::Utf8FromBstr(name.Get());
}

// The model hands out its ID as text, so it is parsed into a GUID that can be compared with
// others.
GUID IdOfItem(_Collectable* item)
{
    com::ComBstr text;
    EXPECT_EQ(item->get_ID(text.Put()), S_OK);
    GUID id{};
    IdFromText(&id, com::Utf8FromBstr(text.Get()).c_str());
    return id;
}

// The worker's results, one record per speaker.
class FakeResults final : public IDesignSpeakerResults
{
public:
    // The defaults differ from one another, so a value stored in the wrong field shows up. They
    // are also exact in binary, which keeps rounding out of the comparisons.
    struct Speaker
    {
        com::ComPtr<IUnknown> item;
        bool correction = false;
        CMklArray filters;
        float actDelay = 0.5f, gdError = 0.25f, magError = 0.125f, correctionScale = 0.75f;
        float totalScale = 1.5f, scale = 1.25f, alignDelay = 0.0f;
        CMklArray response, display;
        int excluded = 0;
        TInstancePtr<CPelmCube> cube{new CPelmCube};
    };
    std::vector<Speaker> speakers;
    float rate = 48000;

    int GetSpeakerCount() override { return static_cast<int>(speakers.size()); }
    TInstancePtr<CPelmCube> GetSpeakerCube(int i) override { return At(i).cube; }
    com::ComPtr<IUnknown> GetSpeakerItem(int i) override { return At(i).item; }
    bool IsSpeakerCorrection(int i) override { return At(i).correction; }
    float GetSampleRate() override { return rate; }
    CMklArray GetSpeakerCorrection(int i) override { return At(i).filters; }
    float GetSpeakerActDelay(int i) override { return At(i).actDelay; }
    float GetSpeakerActGDError(int i) override { return At(i).gdError; }
    float GetSpeakerActMagError(int i) override { return At(i).magError; }
    float GetSpeakerCorrectionScale(int i) override { return At(i).correctionScale; }
    float GetSpeakerTotalScale(int i) override { return At(i).totalScale; }
    float GetSpeakerScale(int i) override { return At(i).scale; }
    float GetSpeakerAlignDelay(int i) override { return At(i).alignDelay; }
    CMklArray GetSpeakerResponse(int i) override { return At(i).response; }
    CMklArray GetSpeakerDisplay(int i) override { return At(i).display; }
    // Compares IDs rather than pointers. Speakers whose item is empty or has no collectable
    // interface are passed over, the first match wins, and -1 means none. The index counts from 0,
    // unlike the model's collections.
    int FindSpeakerById(const GUID& id) override
    {
        for (std::size_t i = 0; i < speakers.size(); ++i) {
            const auto item = com::QueryAs<_Collectable>(speakers[i].item.Get());
            if (item && IsEqualGUID(IdOfItem(item.Get()), id))
                return static_cast<int>(i);
        }
        return -1;
    }
    // Records the value so that a test can see which speakers were excluded.
    void SetCorrectionExcluded(int i, int excluded) override { At(i).excluded = excluded; }

private:
    // The checked access makes a wrong index throw instead of reading past the list. A negative
    // one becomes a huge size_t and throws as well.
    Speaker& At(int i) { return speakers.at(static_cast<std::size_t>(i)); }
};

// The document's charts and frame: AddItem links into the last set as the document's does.
class FakeHost final : public IDesignCorrectionHost
{
public:
    // Keeps a plain pointer without a reference of its own, so the design has to outlive the host.
    explicit FakeHost(ISpkrEQDesign* design) : m_design(design) {}

    // Counts nesting: a run that pairs its calls ends at 0, and an early exit without EndUpdate
    // leaves the count above it. The chart counter below works the same way.
    void BeginUpdate() override { ++brackets; }
    void EndUpdate() override { --brackets; }
    void DisableCorrectionCharts() override { ++disabled; }
    void EnableCorrectionCharts() override { --disabled; }
    bool HasChart(int slot) override
    {
        return std::find(charts.begin(), charts.end(), slot) != charts.end();
    }
    void CreateCorrectionChart(int slot, ISpkrCorrectionGroup*) override { charts.push_back(slot); }
    void AddItem(ICorrection* correction) override
    {
        com::ComPtr<ISpkrCorrectionGroups> sets;
        ASSERT_EQ(m_design->get_SpkrCorrectionGroups(sets.Put()), S_OK);
        // The collection counts from 1, so the item at index count is the last set. Linking there
        // means a new set must already be in the design when its corrections are added.
        LONG count = 0;
        ASSERT_EQ(sets->get_Count(&count), S_OK);
        com::ComPtr<ISpkrCorrectionGroup> last;
        ASSERT_EQ(sets->get_Item(count, last.Put()), S_OK);
        com::ComPtr<ISpkrCorrectionLinks> links;
        ASSERT_EQ(last->get_SpkrCorrectionLinks(links.Put()), S_OK);
        com::ComPtr<ISpkrCorrectionLink> link;
        ASSERT_EQ(links->Add(correction, link.Put()), S_OK);
        // Reached only after the link was made, because a failed ASSERT returns from the function.
        // The size of this list is thus the number of links made through the host.
        plotted.push_back(correction);
    }
    bool IsFrameOpen() override { return frameOpen; }
    void AddChartTab(int slot) override { tabs.push_back(slot); }
    void ShowChartStep(int slot) override { steps.push_back(slot); }
    void UpdateAllViews(std::uintptr_t hint) override { hints.push_back(hint); }
    void UpdateWorkspaceViews(std::uintptr_t hint, IUnknown*) override
    {
        workspaceHints.push_back(hint);
    }
    bool IsCorrectionPlotted(ICorrection*) override { return true; }
    void RevealCalibrated(ICorrection*) override { ++revealed; }

    int brackets = 0, disabled = 0, revealed = 0;
    bool frameOpen = true;
    // Slot 7 is absent at the start, so the first set has to have its chart created.
    std::vector<int> charts{0, 2, 3, 4};
    std::vector<int> tabs, steps;
    std::vector<std::uintptr_t> hints, workspaceHints;
    std::vector<ICorrection*> plotted;

private:
    ISpkrEQDesign* m_design;
};

// Builds a matrix of four rows stored column by column. The first row of column c holds marker + c
// and the rest is 0, so Filters(90, 2) has 90 at (0, 0) and 91 at (0, 1). A test can tell from one
// element whose data was stored.
CMklArray Filters(double marker, int columns)
{
    std::vector<double> x(static_cast<std::size_t>(4 * columns), 0.0);
    for (int c = 0; c < columns; ++c)
        x[static_cast<std::size_t>(c * 4)] = marker + c;
    return CMklArray(4, columns, x.data(), nullptr);
}

// A bi-amp speaker configuration with two measurements ("Left", "Right") in a bi-amp design.
class DesignCorrections : public BoxCfgFixture
{
protected:
    // Builds two branches that meet in the measurements. The library's model gets a bi-amp
    // configuration, from which the speaker configuration is made; the project's bi-amp crossover
    // gets the design. The order matters: the host needs the design, and AddMeasurement needs both
    // the speaker configuration and the design.
    void SetUp() override
    {
        BoxCfgFixture::SetUp();
        library = NewSpecifications();
        com::ComPtr<IManufacturers> makers;
        ASSERT_EQ(library->get_Manufacturers(makers.Put()), S_OK);
        com::ComPtr<IManufacturer> maker;
        ASSERT_EQ(makers->Add(Text(u"Acme"), maker.Put()), S_OK);
        com::ComPtr<IModels> models;
        ASSERT_EQ(maker->get_Models(models.Put()), S_OK);
        com::ComPtr<IModel> model;
        ASSERT_EQ(models->Add(Text(u"Tower"), model.Put()), S_OK);
        com::ComPtr<IModelConfigs> modelConfigs;
        ASSERT_EQ(model->get_ModelConfigs(modelConfigs.Put()), S_OK);
        com::ComPtr<IConfigs> configs;
        ASSERT_EQ(library->get_Configs(configs.Put()), S_OK);
        com::ComPtr<IConfig> biAmp;
        ASSERT_EQ(configs->get_Item(PQ_BIAMP, biAmp.Put()), S_OK);
        com::ComPtr<IModelConfig> modelConfig;
        ASSERT_EQ(modelConfigs->Add(biAmp.Get(), modelConfig.Put()), S_OK);
        com::ComPtr<ISpeakerEQs> speakers;
        ASSERT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        com::ComPtr<ISpeakerEQ> speaker;
        ASSERT_EQ(speakers->Add(Text(u"Front"), model.Get(), speaker.Put()), S_OK);
        com::ComPtr<ISpkrEQConfigs> speakerConfigs;
        ASSERT_EQ(speaker->get_SpkrEQConfigs(speakerConfigs.Put()), S_OK);
        ASSERT_EQ(speakerConfigs->Add(modelConfig.Get(), speakerConfig.Put()), S_OK);

        com::ComPtr<ICrossoverConfigs> crossovers;
        ASSERT_EQ(project->get_CrossoverConfigs(crossovers.Put()), S_OK);
        com::ComPtr<ICrossoverConfig> crossover;
        ASSERT_EQ(crossovers->get_Item(PQ_BIAMP, crossover.Put()), S_OK);
        com::ComPtr<ISpkrEQDesigns> designs;
        ASSERT_EQ(crossover->get_SpkrEQDesigns(designs.Put()), S_OK);
        ASSERT_EQ(designs->Add(Text(u"Template"), design.Put()), S_OK);
        // The window from 5 to 20 is what the parameter test later shifts by a speaker's align
        // delay.
        ASSERT_EQ(design->put_MeasureStart(5.0f), S_OK);
        ASSERT_EQ(design->put_MeasureEnd(20.0f), S_OK);
        ASSERT_EQ(design->put_MaxDelay(4.5f), S_OK);
        // Whole numbers pass through float unchanged, so the tests can compare the stored matrices
        // for exact equality.
        ASSERT_EQ(design->put_LimitData(FloatMatrix(5, 1, {300, 8, 20, -6, 0})), S_OK);
        ASSERT_EQ(design->put_CrossoverData(FloatMatrix(2, 1, {2000, 96})), S_OK);
        host = std::make_unique<FakeHost>(design.Get());

        // A fatal failure inside this helper ends only the helper, not SetUp; gtest still marks
        // the test as failed.
        AddMeasurement(u"Left");
        AddMeasurement(u"Right");
    }

    // Keeps four places in step: the measurement in the speaker configuration, its link in the
    // design, its record in the results and its entry in measured. Index i therefore means the
    // same measurement in results.speakers and in measured.
    void AddMeasurement(const char16_t* name)
    {
        com::ComPtr<IMeasurements> measurements;
        ASSERT_EQ(speakerConfig->get_Measurements(measurements.Put()), S_OK);
        com::ComPtr<IMeasurement> measurement;
        ASSERT_EQ(measurements->Add(Text(name), nullptr, measurement.Put()), S_OK);
        com::ComPtr<ISpkrMeasureLinks> links;
        ASSERT_EQ(design->get_SpkrMeasureLinks(links.Put()), S_OK);
        com::ComPtr<ISpkrMeasureLink> link;
        ASSERT_EQ(links->Add(measurement.Get(), link.Put()), S_OK);
        FakeResults::Speaker speaker;
        speaker.item = com::QueryAs<IUnknown>(measurement.Get());
        // The marker is taken before the record is added, so Left gets 10, Right 20 and a third
        // measurement 30.
        speaker.filters = Filters(10.0 * (results.speakers.size() + 1), 2);
        results.speakers.push_back(speaker);
        measured.push_back(measurement);
    }

    // Gives a new object on each call. What one run leaves for the next has to live in the design,
    // the state or the host, and the tests with several runs depend on that.
    CDesignCorrections Corrections(int mode = kDesignBiAmp)
    {
        return CDesignCorrections(design.Get(), mode, 48000.0f, state, *host);
    }

    LONG SetCount()
    {
        com::ComPtr<ISpkrCorrectionGroups> sets;
        EXPECT_EQ(design->get_SpkrCorrectionGroups(sets.Put()), S_OK);
        return CountOf(sets.Get());
    }
    // The index counts from 1, as in the model, whereas the vector from CorrectionsIn counts from
    // 0.
    com::ComPtr<ISpkrCorrectionGroup> Set(LONG index)
    {
        com::ComPtr<ISpkrCorrectionGroups> sets;
        EXPECT_EQ(design->get_SpkrCorrectionGroups(sets.Put()), S_OK);
        com::ComPtr<ISpkrCorrectionGroup> set;
        EXPECT_EQ(sets->get_Item(index, set.Put()), S_OK);
        return set;
    }
    // The corrections linked into a set, in link order.
    std::vector<com::ComPtr<ICorrection>> CorrectionsIn(LONG index)
    {
        std::vector<com::ComPtr<ICorrection>> out;
        com::ComPtr<ISpkrCorrectionLinks> links;
        EXPECT_EQ(Set(index)->get_SpkrCorrectionLinks(links.Put()), S_OK);
        for (LONG i = 1; i <= CountOf(links.Get()); ++i) {
            com::ComPtr<ISpkrCorrectionLink> link;
            EXPECT_EQ(links->get_Item(i, link.Put()), S_OK);
            com::ComPtr<ICorrection> c;
            EXPECT_EQ(link->get_Correction(c.Put()), S_OK);
            out.push_back(c);
        }
        return out;
    }
    // Counts the corrections owned by the speaker configuration, linked into a set or not. Next to
    // CorrectionsIn this reveals one that was created but left out of its set.
    LONG CorrectionCount()
    {
        com::ComPtr<ICorrections> corrections;
        EXPECT_EQ(speakerConfig->get_Corrections(corrections.Put()), S_OK);
        return CountOf(corrections.Get());
    }
    // The getter's parameter type picks the overload: a VARIANT getter gives a matrix, a FLOAT
    // getter a number.
    static Matrix Get(ICorrection* c, HRESULT (ICorrection::*get)(VARIANT*))
    {
        com::ComVariant value;
        EXPECT_EQ((c->*get)(&value), S_OK);
        return MatrixOf(value);
    }
    static float Get(ICorrection* c, HRESULT (ICorrection::*get)(FLOAT*))
    {
        // Starts at -1 so that a getter that writes nothing is not mistaken for one that returns
        // 0.
        FLOAT value = -1;
        EXPECT_EQ((c->*get)(&value), S_OK);
        return value;
    }

    com::ComPtr<ISpecifications> library;
    com::ComPtr<ISpkrEQConfig> speakerConfig;
    com::ComPtr<ISpkrEQDesign> design;
    std::vector<com::ComPtr<IMeasurement>> measured;
    FakeResults results;
    // Carried from run to run: a pending name is used up by the run that makes a set, so the state
    // has to be shared with CDesignCorrections rather than copied.
    DesignCorrectionState state;
    // Declared after design on purpose. Members are destroyed in reverse order, so the host goes
    // before the design it points to.
    std::unique_ptr<FakeHost> host;
};

TEST_F(DesignCorrections, TheFirstResultMakesOneSetWithACorrectionPerMeasurement)
{
    Corrections().OnCorrectionsReady(&results);

    ASSERT_EQ(SetCount(), 1);
    EXPECT_EQ(NameOf(Set(1).Get()), "Correction set 1");
    const auto made = CorrectionsIn(1);
    ASSERT_EQ(made.size(), 2u);
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NameOf(made[i].Get()), "Correction Filter " + std::to_string(i + 1));
        com::ComPtr<IMeasurement> of;
        ASSERT_EQ(made[i]->get_Measurement(of.Put()), S_OK);
        LONG same = 0;
        EXPECT_EQ(of->IsSame(measured[i].Get(), &same), S_OK);
        // The markers 10 and 20 show that each correction took its own speaker's filters and that
        // link order follows speaker order.
        EXPECT_EQ(Get(made[i].Get(), &ICorrection::get_Data).At(0, 0), 10.0 * (i + 1));
    }
    EXPECT_EQ(CorrectionCount(), 2);
    // The set's chart is slot 7, made once, with one tab; the bracket closes.
    EXPECT_EQ(std::count(host->charts.begin(), host->charts.end(), 7), 1);
    EXPECT_EQ(host->tabs, std::vector<int>{7});
    // The tab is added once per set, while the step is shown once per correction, here twice.
    EXPECT_EQ(host->steps, (std::vector<int>{7, 7}));
    EXPECT_EQ(host->hints, std::vector<std::uintptr_t>{kHintDesignChanged});
    EXPECT_EQ(host->brackets, 0);
    EXPECT_EQ(host->disabled, 0);
    EXPECT_EQ(host->workspaceHints.size(), 2u);
    EXPECT_TRUE(state.pendingSetName.empty());
}

// The first speaker is flagged as a correction and the second holds a design object instead of a
// measurement. The set is still made, so a set alone does not mean that anything was stored.
TEST_F(DesignCorrections, SpeakersThatAreCorrectionsOrNotMeasurementsGiveNoCorrection)
{
    results.speakers[0].correction = true;
    results.speakers[1].item = com::QueryAs<IUnknown>(design.Get());
    Corrections().OnCorrectionsReady(&results);
    EXPECT_EQ(SetCount(), 1);
    EXPECT_TRUE(CorrectionsIn(1).empty());
    EXPECT_EQ(CorrectionCount(), 0);
}

TEST_F(DesignCorrections, ACorrectionTakesTheResultsAndTheDesignsParameters)
{
    state.crossoverLatency = 96;        // 2 ms at 48 kHz
    const double roles[] = {48, 24, 0}; // samples by driver role: low, high, mid
    state.driverDelays = CMklArray(1, 3, roles, nullptr);
    results.speakers[0].alignDelay = 7.0f; // the window starts 2 ms before the impulse
    Corrections().OnCorrectionsReady(&results);
    const auto c = CorrectionsIn(1).at(0);

    // The crossover latency of 96 samples is 2 ms at 48000 Hz, and the speaker's own delay of 0.5
    // is added to it.
    EXPECT_FLOAT_EQ(Get(c.Get(), &ICorrection::get_ActDelay), 2.0f + 0.5f);
    FLOAT woofer = 0, tweeter = 0;
    ASSERT_EQ(c->get_FiltChanDelayMs(1, &woofer), S_OK);
    ASSERT_EQ(c->get_FiltChanDelayMs(2, &tweeter), S_OK);
    // A channel's delay is its driver's samples in milliseconds plus the same 0.5: 48 samples give
    // 1 + 0.5 and 24 give 0.5 + 0.5.
    EXPECT_FLOAT_EQ(woofer, 1.0f + 0.5f);
    EXPECT_FLOAT_EQ(tweeter, 0.5f + 0.5f);
    // The align delay of 7 moves the window from 5..20 to -2..13, and the negative start becomes
    // 0.
    EXPECT_FLOAT_EQ(Get(c.Get(), &ICorrection::get_MeasureStart), 0.0f);
    EXPECT_FLOAT_EQ(Get(c.Get(), &ICorrection::get_MeasureEnd), 13.0f);
    EXPECT_FLOAT_EQ(Get(c.Get(), &ICorrection::get_ActGDError), 0.25f);
    EXPECT_FLOAT_EQ(Get(c.Get(), &ICorrection::get_ActMagError), 0.125f);
    EXPECT_FLOAT_EQ(Get(c.Get(), &ICorrection::get_CorrectionScale), 0.75f);
    // The total scale of 1.5 goes into MeasureScale and the plain scale of 1.25 into MeasureTweak;
    // exchanging them would fail here.
    EXPECT_FLOAT_EQ(Get(c.Get(), &ICorrection::get_MeasureScale), 1.5f);
    EXPECT_FLOAT_EQ(Get(c.Get(), &ICorrection::get_MeasureTweak), 1.25f);
    EXPECT_FLOAT_EQ(Get(c.Get(), &ICorrection::get_MaxDelay), 4.5f);
    LONG rate = 0;
    ASSERT_EQ(c->get_SampleRate(&rate), S_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(Get(c.Get(), &ICorrection::get_LimitData).values,
              (std::vector<double>{300, 8, 20, -6, 0}));
    EXPECT_EQ(Get(c.Get(), &ICorrection::get_CrossoverData).values,
              (std::vector<double>{2000, 96}));
    // Data2 stays empty after this call; the calibrated results fill it later.
    EXPECT_EQ(Get(c.Get(), &ICorrection::get_Data2).vt, VT_EMPTY);

    // A window that ends before the impulse is clamped too.
    results.speakers[1].alignDelay = 25.0f;
    const auto other = CorrectionsIn(1).at(1);
    // Calls the copying step directly with speaker index 1, counted from 0. A delay of 25 moves
    // the end from 20 to -5, which is stored as 0.
    Corrections().CopyDesignParameters(other.Get(), 1, results);
    EXPECT_FLOAT_EQ(Get(other.Get(), &ICorrection::get_MeasureEnd), 0.0f);
}

// The measured scale of 3 is replaced by 1 in this mode. The driver delays of 480 samples would
// add 10 ms, but the channel delay stays at the speaker's 0.5, so they are not used.
TEST_F(DesignCorrections, ASubwooferStoresUnityCorrectionScaleAndOneChannelDelay)
{
    results.speakers[0].correctionScale = 3.0f;
    state.driverDelays = CMklArray(1, 3, std::vector<double>{480, 480, 480}.data(), nullptr);
    Corrections(kDesignSubwoofer).OnCorrectionsReady(&results);
    const auto c = CorrectionsIn(1).at(0);
    EXPECT_FLOAT_EQ(Get(c.Get(), &ICorrection::get_CorrectionScale), 1.0f);
    FLOAT delay = 0;
    ASSERT_EQ(c->get_FiltChanDelayMs(1, &delay), S_OK);
    EXPECT_FLOAT_EQ(delay, 0.5f);
}

TEST_F(DesignCorrections, ReuseOverwritesTheSameCorrections)
{
    Corrections().OnCorrectionsReady(&results);
    const auto first = CorrectionsIn(1);
    // Plants an old timestamp and a filled Data2, so that the second run must visibly renew the
    // one and empty the other.
    for (const auto& c : first) {
        ASSERT_EQ(c->put_Timestamp(1.0), S_OK);
        ASSERT_EQ(c->put_Data2(FloatMatrix(4, 2, std::vector<float>(8, 1.0f))), S_OK);
    }
    // Cleared so that an empty list afterwards proves that reuse added no tab.
    host->tabs.clear();
    results.speakers[0].filters = Filters(70, 2);

    state.reuseLastSet = TRUE;
    Corrections().OnCorrectionsReady(&results);

    EXPECT_EQ(SetCount(), 1);
    EXPECT_EQ(CorrectionCount(), 2);
    const auto again = CorrectionsIn(1);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_TRUE(host->tabs.empty());
    // Still the two links of the first run; reused corrections are not added to the chart again.
    EXPECT_EQ(host->plotted.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Comparing pointers shows that the objects themselves were kept, not replaced by equal
        // ones.
        EXPECT_EQ(again[i].Get(), first[i].Get());
        DATE stamp = 0;
        ASSERT_EQ(again[i]->get_Timestamp(&stamp), S_OK);
        EXPECT_NE(stamp, 1.0);
        EXPECT_EQ(Get(again[i].Get(), &ICorrection::get_Data2).vt, VT_EMPTY);
    }
    EXPECT_EQ(Get(again[0].Get(), &ICorrection::get_Data).At(0, 0), 70.0);
}

TEST_F(DesignCorrections, ASpeakerWithoutFiltersNeitherGetsNorLosesACorrection)
{
    results.speakers[1].filters = CMklArray();
    Corrections().OnCorrectionsReady(&results);
    ASSERT_EQ(CorrectionsIn(1).size(), 1u);
    EXPECT_EQ(CorrectionCount(), 1) << "no correction made without filters";
    results.speakers[1].filters = Filters(20, 2);
    // The state has its defaults here, and the run still fills set 1 instead of starting another.
    Corrections().OnCorrectionsReady(&results);
    const auto both = CorrectionsIn(1);
    ASSERT_EQ(both.size(), 2u);

    // Taking the filters away again must leave the link and the old data in place, which is why 20
    // is still read below.
    results.speakers[1].filters = CMklArray();
    Corrections().OnCorrectionsReady(&results);
    EXPECT_EQ(CorrectionsIn(1).size(), 2u);
    EXPECT_EQ(Get(both[1].Get(), &ICorrection::get_Data).At(0, 0), 20.0);
}

TEST_F(DesignCorrections, WithoutReuseAPendingNameMakesASecondSetInSlot8)
{
    Corrections().OnCorrectionsReady(&results);
    // Set 1 already holds corrections, so with reuse off the next run has to start a new set.
    state.reuseLastSet = FALSE;
    state.pendingSetName = "Warmer";
    Corrections().OnCorrectionsReady(&results);

    ASSERT_EQ(SetCount(), 2);
    EXPECT_EQ(NameOf(Set(2).Get()), "Warmer");
    EXPECT_TRUE(state.pendingSetName.empty());
    const auto second = CorrectionsIn(2);
    ASSERT_EQ(second.size(), 2u);
    // Filter numbers go on across sets because all four corrections belong to one speaker
    // configuration.
    EXPECT_EQ(NameOf(second[0].Get()), "Correction Filter 3");
    EXPECT_EQ(NameOf(second[1].Get()), "Correction Filter 4");
    EXPECT_EQ(CorrectionCount(), 4);
    EXPECT_EQ(host->tabs, (std::vector<int>{7, 8}));
    EXPECT_EQ(std::count(host->charts.begin(), host->charts.end(), 8), 1);

    // An empty pending name gives the lowest free default.
    Corrections().OnCorrectionsReady(&results);
    // The third set is called 2: "Correction set 1" is taken, and "Warmer" uses up no number.
    EXPECT_EQ(NameOf(Set(3).Get()), "Correction set 2");
}

TEST_F(DesignCorrections, AnEmptyLastSetIsFilledEvenWithoutReuse)
{
    com::ComPtr<ISpkrCorrectionGroups> sets;
    ASSERT_EQ(design->get_SpkrCorrectionGroups(sets.Put()), S_OK);
    com::ComPtr<ISpkrCorrectionGroup> empty;
    ASSERT_EQ(sets->Add(Text(u"Made empty"), empty.Put()), S_OK);
    // With reuse off a second set would be expected, but a last set without corrections is filled
    // first, so the count stays at 1.
    state.reuseLastSet = FALSE;
    Corrections().OnCorrectionsReady(&results);
    EXPECT_EQ(SetCount(), 1);
    EXPECT_EQ(CorrectionsIn(1).size(), 2u);
}

TEST_F(DesignCorrections, AMeasurementAddedLaterGetsANewCorrectionInTheSameSet)
{
    Corrections().OnCorrectionsReady(&results);
    const auto first = CorrectionsIn(1);
    // Adds a third speaker with marker 30 between the runs. The two existing corrections must be
    // matched to their measurements, and only the new one gets a correction made.
    AddMeasurement(u"Centre");
    state.reuseLastSet = TRUE;
    Corrections().OnCorrectionsReady(&results);

    EXPECT_EQ(SetCount(), 1);
    const auto now = CorrectionsIn(1);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].Get(), first[0].Get());
    EXPECT_EQ(now[1].Get(), first[1].Get());
    EXPECT_EQ(NameOf(now[2].Get()), "Correction Filter 3");
    EXPECT_EQ(Get(now[2].Get(), &ICorrection::get_Data).At(0, 0), 30.0);
}

TEST_F(DesignCorrections, ACalibratedResultFillsData2AndExcludesTheCorrection)
{
    Corrections().OnCorrectionsReady(&results);
    const auto c = CorrectionsIn(1).at(0);
    FakeResults::Speaker speaker;
    // This speaker's item is the correction itself, not a measurement. It takes index 2, behind
    // the two measured speakers.
    speaker.item = com::QueryAs<IUnknown>(c.Get());
    speaker.correction = true;
    speaker.display = Filters(5, 12);
    results.speakers.push_back(speaker);
    results.speakers[0].response = Filters(90, 2);
    // A correction speaker without a display block is left alone.
    FakeResults::Speaker blank = speaker;
    blank.display = CMklArray();
    // Gets a cube of its own, since the rest of the record was copied from the speaker above.
    blank.cube = TInstancePtr<CPelmCube>(new CPelmCube);
    results.speakers.push_back(blank);

    Corrections().OnCalibratedReady(&results);

    // The value 91 is 90 + 1 from the response of speaker 0, the measurement this correction was
    // made for. The calibrated data is thus found through the measurement and not read from the
    // correction's own record.
    EXPECT_EQ(Get(c.Get(), &ICorrection::get_Data2).At(0, 1), 91.0);
    // Only the speaker with a display block is excluded, and only one correction is revealed.
    EXPECT_EQ(results.speakers[2].excluded, 1);
    EXPECT_EQ(results.speakers[3].excluded, 0);
    EXPECT_EQ(host->revealed, 1);
    EXPECT_EQ(host->hints.back(), kHintCalibrated);
}

// Here the adapter over the real worker is tested in place of FakeResults, with one cube loaded
// from a measurement and one given its samples directly.
TEST_F(DesignCorrections, TheWorkersSpeakersAreKnownByTheirCubesItemsAndKinds)
{
    StubCalls rindle;
    TInstancePtr<CDesignSpkrProcess> worker(new CDesignSpkrProcess(rindle));
    worker->SetDriverCount(2);
    // The measurement needs data before the cube can load it: eight rows and two columns, as many
    // columns as the driver count.
    ASSERT_EQ(measured[0]->put_Data(FloatMatrix(8, 2, std::vector<float>(16, 0.5f), VT_R8)), S_OK);
    TInstancePtr<CPelmCube> loaded(new CPelmCube);
    loaded->Load(measured[0].Get(), 48000, 1.0, FALSE, 0);
    TInstancePtr<CPelmCube> direct(new CPelmCube);
    direct->SetSource(Filters(1, 2), 48000);
    ASSERT_EQ(worker->AddSpeaker(loaded.get(), kSpeakerMeasurement, 48000, 1.0), 0);
    ASSERT_EQ(worker->AddSpeaker(direct.get(), kSpeakerCorrection, 48000, 1.0), 1);

    CDesignSpkrProcessResults adapter(*worker);
    EXPECT_EQ(adapter.GetSpeakerCount(), 2);
    const auto item = adapter.GetSpeakerItem(0);
    LONG same = 0;
    ASSERT_TRUE(item);
    EXPECT_EQ(measured[0]->IsSame(item.Get(), &same), S_OK);
    // A cube filled through SetSource came from no item, so the adapter returns an empty pointer
    // and callers have to check for that.
    EXPECT_FALSE(adapter.GetSpeakerItem(1));
    EXPECT_FALSE(adapter.IsSpeakerCorrection(0));
    EXPECT_TRUE(adapter.IsSpeakerCorrection(1));
    // Index 2 is past the last speaker and answers false, whereas FakeResults would throw.
    EXPECT_FALSE(adapter.IsSpeakerCorrection(2));
    worker->SetCommand(-2);
}

} // namespace
