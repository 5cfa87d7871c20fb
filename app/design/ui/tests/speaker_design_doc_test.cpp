// The speaker design document over a real project: which plots a measurement gets in which
// chart, drops it refuses or ignores, the rates and levels its worker is given, the data-model
// events that never reload it, its crossover read-outs, and the plots and tabs that follow the
// design's collections.
#include "DesignUiFixture.h"

#include "tesk/LimitPlot.h"

#include <QPointer>

// LeakSanitizer looks this hook up by its exact name at start-up, hence the C linkage. The
// returned text is a suppression list: a leak whose stack passes through libfontconfig.so is not
// reported. In a build without the sanitizer it is an ordinary function that nothing calls.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so";
}

namespace {

using namespace design_rules;

class SpeakerDesignDocTest : public DesignUiFixture
{
};

TEST_F(SpeakerDesignDocTest, ATriAmpMeasurementGoesToEachChartItsColumns)
{
    CDesignSpkr& d = Open(PQ_TRIAMP);
    auto left = AddMeasurement(u"Left");
    d.AddItem(left.Get());
    EXPECT_EQ(ItemPlots(kAnechoic), 3);
    EXPECT_EQ(ItemPlots(kSmoothed), 3);
    EXPECT_EQ(ItemPlots(kCrossovers), 4);
    EXPECT_EQ(ItemPlots(kLimits), 1);
    ASSERT_EQ(d.ExtraPlots().size(), 1u);
    const std::string desired = d.ExtraPlots()[0]->GetTitle().GetString();
    EXPECT_TRUE(desired.ends_with("/Desired Response")) << desired;
    EXPECT_EQ(d.ExtraPlots()[0]->GetParentData(), d.GetChart(kLimits));
    EXPECT_FALSE(IsItemUnlinked(design.Get(), left.Get())) << "the drop links the measurement";

    // The first plotted measurement starts the worker with it.
    ASSERT_NE(d.GetWorker(), nullptr);
    // The worker's speaker count follows the measurements dropped, not the plots: one measurement
    // gives 3 anechoic plots here but counts as one speaker.
    EXPECT_EQ(d.GetWorker()->GetSpeakerCount(), 1);

    // Dropping it again changes nothing; a collection adds what it does not hold yet.
    d.AcceptItem(left.Get());
    EXPECT_EQ(ItemPlots(kAnechoic), 3);
    EXPECT_EQ(d.ExtraPlots().size(), 1u);
    AddMeasurement(u"Right", 1);
    // The collection holds both Left and Right, and Left is already plotted, so only Right adds to
    // the totals: 3 + 3 anechoic plots and 1 + 1 limit plots. Counting Left twice would give 9 and
    // 3.
    d.AcceptItem(measurements.Get());
    EXPECT_EQ(ItemPlots(kAnechoic), 6);
    EXPECT_EQ(ItemPlots(kLimits), 2);
    EXPECT_EQ(d.ExtraPlots().size(), 2u);
    EXPECT_EQ(d.GetWorker()->GetSpeakerCount(), 2);
}

TEST_F(SpeakerDesignDocTest, ASingleAmpDesignHasNoCrossoverChart)
{
    CDesignSpkr& d = Open(PQ_SINGLEAMP);
    d.AddItem(AddMeasurement(u"Mono").Get());
    // ItemPlots gives -1 when the chart does not exist, which is different from 0 for a chart that
    // is there but holds no item plots.
    EXPECT_EQ(ItemPlots(kCrossovers), -1);
    EXPECT_EQ(ItemPlots(kAnechoic), 1);
    EXPECT_EQ(ItemPlots(kSmoothed), 1);
    EXPECT_EQ(ItemPlots(kLimits), 1);
}

TEST_F(SpeakerDesignDocTest, DropsOfAnotherConfigurationAreRefused)
{
    CDesignSpkr& d = Open(PQ_TRIAMP);
    auto mine = AddMeasurement(u"Left");
    com::ComPtr<ISpkrEQConfig> biamp;
    // The foreign measurement has to come from a bi-amp configuration's own collection. It sits
    // among the same speaker configurations as the tri-amp one, so the configuration is what sets
    // it apart.
    ASSERT_EQ(speakerConfigs->Add(modelConfig[PQ_BIAMP].Get(), biamp.Put()), S_OK);
    com::ComPtr<IMeasurements> other;
    ASSERT_EQ(biamp->get_Measurements(other.Put()), S_OK);
    com::ComPtr<IMeasurement> foreign;
    ASSERT_EQ(other->Add(com::ComBstr(u"Bi"), nullptr, foreign.Put()), S_OK);
    EXPECT_TRUE(d.CanAcceptItem(mine.Get()));
    EXPECT_FALSE(d.CanAcceptItem(foreign.Get()));
    EXPECT_FALSE(d.CanAcceptItem(other.Get()));
}

TEST_F(SpeakerDesignDocTest, TheWorkerGetsAKnownRate)
{
    CDesignSpkr& d = Open(PQ_TRIAMP);
    // The first through the hand-over, the others added to the running worker.
    const std::pair<LONG, float> rates[] = {
        {32000, 48000}, {96000, 96000}, {22050, 48000}, {44100, 44100}};
    int speaker = 0;
    for (auto [rate, expected] : rates) {
        SCOPED_TRACE(rate);
        d.AddItem(AddMeasurement(u"M", 0, rate).Get());
        ASSERT_NE(d.GetWorker(), nullptr);
        // Each pass adds one measurement, so the running index addresses the speaker just added:
        // 32000 is checked on speaker 0 as 48000, 44100 on speaker 3 unchanged.
        EXPECT_EQ(d.GetWorker()->GetSpeakerSampleRate(speaker++), expected);
    }
}

TEST_F(SpeakerDesignDocTest, EachChartAsksTheWorkerForItsLevel)
{
    CDesignSpkr& d = Open(PQ_TRIAMP);
    d.SetProcessLevel(kLimits); // without a worker nothing happens
    d.AddItem(AddMeasurement(u"Left").Get());
    CDesignSpkrProcess* worker = d.GetWorker();
    ASSERT_NE(worker, nullptr);
    // Pairs of chart slot and expected level. The levels run 4, 5, 1, 3, so the requests go down
    // as well as up; a worker that only ever raised its level would fail at the anechoic chart.
    const std::pair<int, int> levels[] = {{kLimits, 4}, {7, 5}, {kAnechoic, 1}, {kCrossovers, 3}};
    for (auto [slot, level] : levels) {
        d.SetProcessLevel(slot);
        EXPECT_EQ(worker->GetLevel(), level) << slot;
    }
    d.StartCalculation();
    // The last chart request left the level at 3, so the 6 can only come from StartCalculation.
    EXPECT_EQ(worker->GetLevel(), 6);
}

TEST_F(SpeakerDesignDocTest, TheWindowIsDrawnToAtMost170Ms)
{
    // The document is built by hand instead of through Open, so that the measurement end is
    // already 200 in the design when the document is constructed.
    MakeDesign(PQ_TRIAMP);
    ASSERT_EQ(design->put_MeasureEnd(200), S_OK);
    doc = std::make_unique<CDesignSpkr>(design.Get());
    ASSERT_TRUE(doc->CreatePlots(kTriAmp));
    doc->AddItem(AddMeasurement(u"Left").Get());
    doc->Refresh();
    // The window is expected as the first plot of the anechoic chart. The cast yields null if
    // another kind of plot takes that place, and the assertion then stops the test before the
    // pointer is used.
    auto* window = dynamic_cast<CLimitPlot*>(doc->GetChart(kAnechoic)->GetPlot(0));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetPointCount(), 1);
    EXPECT_EQ(window->GetPoint(0)->GetLowerX(), 0.0f);
    EXPECT_EQ(window->GetPoint(0)->GetUpperX(), 170.0f);
}

// The crossover step bar's read-outs follow the plot's points in plot order.
TEST_F(SpeakerDesignDocTest, TheCrossoverReadoutsShowThePlotsPoints)
{
    Open(PQ_TRIAMP).Refresh();
    const std::pair<UINT, const char*> readouts[] = {{IDC_XOVER_FREQ_2, "2000"},
                                                     {IDC_XOVER_SLOPE_2, "96"},
                                                     {IDC_XOVER_FREQ_1, "500"},
                                                     {IDC_XOVER_SLOPE_1, "48"}};
    for (auto [control, text] : readouts) {
        SCOPED_TRACE(control);
        // A fresh update object for each control keeps the text of one read-out from passing for
        // the next.
        CommandUpdate update(control);
        ASSERT_TRUE(doc->UpdateCommand(update));
        ASSERT_TRUE(update.GetText().has_value());
        EXPECT_EQ(update.GetText()->toStdString(), text);
        EXPECT_TRUE(update.IsEnabled());
    }
}

TEST_F(SpeakerDesignDocTest, SomeEventsNeverReload)
{
    CDesignSpkr& d = Open(PQ_TRIAMP);
    com::ComPtr<ISpkrMeasureLinks> links;
    ASSERT_EQ(design->get_SpkrMeasureLinks(links.Put()), S_OK);
    IUnknown* root = project.Get();
    struct Case
    {
        bool collection;
        LONG type;
        bool reloads;
    };
    // Both routes include one event that does reload, creation for collections and a name change
    // for items. Without them the expected zeros would also hold if a handler did nothing at all.
    const Case cases[] = {
        {true, PQ_EV_DATA_CHANGE, false},    {true, PQ_EV_BEFORE_REMOVEALL, false},
        {true, PQ_EV_DEFAULT, false},        {true, PQ_EV_CREATE, true},
        {false, PQ_EV_DEFAULT, false},       {false, PQ_EV_DATA_CHANGE, false},
        {false, PQ_EV_BEFORE_DELETE, false}, {false, PQ_EV_FAIL_DELETE, false},
        {false, PQ_EV_NAME_CHANGE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.collection << " " << c.type);
        // The reload count keeps growing over the loop, so each case compares the difference, not
        // the total.
        const int before = d.ReloadCount();
        if (c.collection)
            d.OnCollectionChanged(root, links.Get(), c.type);
        else
            d.OnItemChanged(root, design.Get(), c.type);
        EXPECT_EQ(d.ReloadCount() - before, c.reloads ? 1 : 0);
    }
    // Another project's events are not the design's.
    const int before = d.ReloadCount();
    // Item and event type are the same as in the last case, which did reload; only the root
    // differs, so the root alone must stop this one.
    auto other = class_test::NewProject();
    d.OnItemChanged(other.Get(), design.Get(), PQ_EV_NAME_CHANGE);
    EXPECT_EQ(d.ReloadCount(), before);
}

// A design whose reload asks to reload again.
class ReentrantDesign : public CDesignSpkr
{
public:
    using CDesignSpkr::CDesignSpkr;
    // Calls back into Refresh while the outer Refresh is still running. If the nested call loaded
    // again, the two would recurse without end.
    bool LoadFromModel() override
    {
        // Counted before the nested call, so that a second load would show up in the total.
        ++loads;
        Refresh();
        return false;
    }
    int loads = 0;
};

TEST_F(SpeakerDesignDocTest, ARefreshInsideAReloadReturnsAtOnce)
{
    MakeDesign(PQ_TRIAMP);
    ReentrantDesign d(design.Get());
    d.Refresh();
    EXPECT_EQ(d.loads, 1);
    // The depth must be back at 0 even though the load returned false; a leftover count would make
    // later refreshes look nested.
    EXPECT_EQ(d.GetUpdateDepth(), 0);
}

// Starts with one linked measurement, its correction and a group holding that correction. The
// tests change links in the model and then call Refresh themselves to bring the document into
// line.
class DesignSyncTest : public DesignUiFixture
{
protected:
    void SetUp() override
    {
        // The order matters: the base set-up comes before Open, the correction is made for the
        // measurement, and the group link needs both the group and the correction.
        DesignUiFixture::SetUp();
        Open(PQ_TRIAMP);
        left = AddMeasurement(u"Left");
        Link(left.Get());
        correction = AddCorrection(u"Left corr", left.Get());
        group = AddGroup(u"Set 1");
        LinkCorrection(group.Get(), correction.Get());
    }
    // Gives 0 when the document has no frame, so a test expecting 0 first asserts that CreateFrame
    // succeeded.
    int TabsOfKind(int kind) const
    {
        int tabs = 0;
        CDesignFrame* frame = DesignFrameOf(*doc);
        for (int t = 0; frame && t < frame->TabCount(); ++t)
            tabs += frame->TabChart(t)->GetKind() == kind ? 1 : 0;
        return tabs;
    }
    com::ComPtr<IMeasurement> left;
    com::ComPtr<ICorrection> correction;
    com::ComPtr<ISpkrCorrectionGroup> group;
};

TEST_F(DesignSyncTest, PlotsAndTabsFollowTheLinks)
{
    doc->Refresh();
    EXPECT_EQ(ItemPlots(kAnechoic), 3);
    EXPECT_EQ(ItemPlots(7), 4) << "three drivers and the calibrated response";
    ASSERT_TRUE(doc->CreateFrame(false));
    EXPECT_EQ(TabsOfKind(7), 1);

    // A second measurement link adds its plots.
    auto right = AddMeasurement(u"Right", 1);
    Link(right.Get());
    doc->Refresh();
    EXPECT_EQ(ItemPlots(kAnechoic), 6);

    // Removing the first link takes its plots and its correction's, and the group's tab.
    Unlink(left.Get());
    doc->Refresh();
    EXPECT_EQ(ItemPlots(kAnechoic), 3);
    EXPECT_EQ(TabsOfKind(7), 0);
    EXPECT_EQ(doc->GetChart(7), nullptr);
}

TEST_F(DesignSyncTest, AGroupsChartThatGoesTakesItsTabFromAClosedFrameToo)
{
    doc->Refresh();
    ASSERT_TRUE(doc->CreateFrame(false));
    // A QPointer turns null when its object is destroyed, which lets the test tell a closed frame
    // from a deleted one.
    QPointer<CDesignFrame> closed = DesignFrameOf(*doc);
    closed->close();
    // The second frame is created while the first still awaits deletion, so a chart that goes must
    // be taken out of both.
    ASSERT_TRUE(doc->CreateFrame(false));
    ASSERT_EQ(TabsOfKind(7), 1);

    Unlink(left.Get());
    doc->Refresh();
    EXPECT_EQ(doc->GetChart(7), nullptr);
    ASSERT_NE(closed, nullptr) << "the closed frame's deletion is still pending";
    EXPECT_EQ(closed->TabCount(), 4);
    // No event loop runs here, so the pending deletion has to be delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closed, nullptr);
}

TEST_F(DesignSyncTest, AStaleGroupGetsNoTab)
{
    // The group's correction belongs to a measurement the design does not link.
    Unlink(left.Get());
    doc->Refresh();
    EXPECT_EQ(ItemPlots(kAnechoic), 0);
    ASSERT_TRUE(doc->CreateFrame(false));
    // Refreshed once more with the frame open, so that neither creating the frame nor
    // synchronising it may add the tab.
    doc->Refresh();
    EXPECT_EQ(TabsOfKind(7), 0);
}

TEST_F(DesignSyncTest, TheLastCorrectionOfAGroupTakesItsTabOnlyWhileTheFrameIsOpen)
{
    doc->Refresh();
    ASSERT_EQ(ItemPlots(7), 4);
    // Closed frame: the chart stays until a synchronisation with the frame open.
    ASSERT_EQ(LinksOf(group.Get())->Remove(1), S_OK);
    doc->Refresh();
    ASSERT_NE(doc->GetChart(7), nullptr);
    // The result is 0 and not -1: the chart has lost its plots but still exists.
    EXPECT_EQ(ItemPlots(7), 0);

    LinkCorrection(group.Get(), correction.Get());
    doc->Refresh();
    ASSERT_TRUE(doc->CreateFrame(false));
    EXPECT_EQ(TabsOfKind(7), 1);
    // The same removal as before, now with a frame open, so this time the chart goes along with
    // its tab.
    ASSERT_EQ(LinksOf(group.Get())->Remove(1), S_OK);
    doc->Refresh();
    EXPECT_EQ(TabsOfKind(7), 0);
    EXPECT_EQ(doc->GetChart(7), nullptr);
}

} // namespace
