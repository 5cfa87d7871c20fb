// The measurement viewer with the real data model and its worker on its own thread: items to
// plots, the room rule, rates, late and empty results, and the bar's commands.
#include "ControlsTestSupport.h"
#include "DocumentFixture.h"
#include "ViewerFixture.h"

#include "../../../shell/tests/FakePoster.h"
#include "../../../shell/tests/StubCalls.h"

#include "workspace/PelmTreeObjects.h"
#include "workspace/TavoViewerDlgBarModel.h"
#include "workspace/ui/TavoViewerDlgBar.h"
#include "workspace/ui/TavoViewerFrame.h"
#include "workspace/ui/TreeDrop.h"

#include "widgets/ui/TavoLegendModel.h"
#include "shell/MessageSink.h"
#include "shell/ThreadRegistry.h"
#include "tesk/EqPlot.h"

#include <numrt/Numrt.h>

#include <QClipboard>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace viewer_test;
using numrt::Array;

// Registers itself as the message sink for as long as it lives. Each message is answered with IDOK
// at once, and its text and style are kept at the same index of the two vectors. The destructor
// sets the sink to null, not back to an earlier one, so the lifetimes of two such objects should
// not overlap.
class RecordingSink : public IMessageSink
{
public:
    RecordingSink() { SetMessageSink(this); }
    ~RecordingSink() { SetMessageSink(nullptr); }
    int ShowMessage(const std::string& text, UINT style, UINT) override
    {
        texts.push_back(text);
        styles.push_back(style);
        return IDOK;
    }
    std::vector<std::string> texts;
    std::vector<UINT> styles;
};

class ViewerDocTest : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        App();
        StartupGate().SetEvent();
        GetThreadRegistry().Open();
        // The worker's numeric stages hand the response through, so the faces are those of the
        // loaded response; normalisation reports a scale of 2 for every column.
        calls.handlers["initpreprocess"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0], Array(7.0), Array()};
        };
        calls.handlers["preprocess"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0]};
        };
        // Two rows with one column for each column of the input, all zero.
        calls.handlers["fextents"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{numrt::zeros(2, in[0].cols())};
        };
        // The second result is a row with one scale for each column, here 2 throughout; the tests
        // expect it as the plots' scale.
        calls.handlers["pnorm"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0], numrt::ones(1, in[0].cols()) * 2.0};
        };
        // Four empty arrays stand for a fit that found no bands, whatever number was asked for.
        // The test of the failed equaliser fit relies on this.
        calls.handlers["EqSliders"] = [](const std::vector<Array>&) {
            return std::vector<Array>{Array(), Array(), Array(), Array()};
        };
        // The viewer member is constructed before SetUp runs, so this works only as long as the
        // worker is created later than the viewer. The factory and the project function are static
        // and capture the fixture, which is why TearDown replaces them with empty ones.
        CTavoViewerSubDoc::SetWorkerFactory([this] { return new CTavoViewerProcess(calls); });
        CTavoViewerSubDoc::SetScratchProject([this] { return project.Get(); });
        // One column a measurement: one plot each.
        AddSpeakerAndConfig(u"Left", PQ_SINGLEAMP);
    }
    void TearDown() override
    {
        // The worker's thread finishes its pass with the stand-in calls before they go.
        TInstancePtr<CTavoViewerProcess> worker(viewer ? viewer->GetWorker() : nullptr);
        // The reference taken above keeps the worker readable after the viewer has gone; the loop
        // then gives its thread up to 5 seconds to stop.
        viewer.reset();
        for (int i = 0; worker && i < 1000 && worker->IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        CTavoViewerSubDoc::SetWorkerFactory({});
        CTavoViewerSubDoc::SetScratchProject({});
    }

    // Waits for the worker to post `id` to the viewer, then delivers what it posted as the main
    // window does.
    void Deliver(UINT id)
    {
        // The wait lasts up to about 5 seconds and ends as soon as the wanted command is among the
        // posts.
        const CommandTargetId target = viewer->GetTargetId();
        for (int i = 0; i < 1000; ++i) {
            const std::vector<UINT> posts = poster.PostsTo(target);
            if (std::find(posts.begin(), posts.end(), id) != posts.end())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::vector<UINT> posts = poster.PostsTo(target);
        // A failure here leaves this function only; the calling test carries on with nothing
        // delivered.
        ASSERT_NE(std::find(posts.begin(), posts.end(), id), posts.end()) << id;
        // Cleared before dispatching from the copy, so that a command posted while the handlers
        // run is kept for the next Deliver. All the posts that were read are dispatched, not just
        // the one waited for.
        poster.Clear();
        for (UINT post : posts)
            GetCommandTargetMap().DispatchWorkerCommand(post, target);
    }

    // Gives null when the plot at that index is not a CTavoPlot; tests that want a sum or an
    // equaliser cast for themselves.
    CTavoPlot* PlotAt(int index)
    {
        return dynamic_cast<CTavoPlot*>(viewer->GetChartData().GetPlot(index));
    }
    int PlotCount() { return viewer->GetChartData().GetPlotCount(); }

    // Two measurements of the speaker added and their faces back.
    void AddTwo(LONG secondRate = 48000)
    {
        // Decay(512, 10, 1.0) has the value 1.0 at sample 10 counted from 0, which the tests read
        // back as row 11 because the arrays count from 1.
        first = AddMeasurement(u"One", 48000, {Decay(512, 10, 1.0)});
        second = AddMeasurement(u"Two", secondRate, {Decay(512, 12, 0.5)});
        viewer->AddItem(first.Get(), 0, false);
        viewer->AddItem(second.Get(), 0, false);
        Deliver(ID_VIEWER_SMOOTHED);
    }

    QApplication& app = App(); // before any widget of the fixture
    FakePoster poster;
    StubCalls calls;
    RecordingSink sink;
    // Declared after the poster, the calls and the sink, so that these are in place when the
    // viewer is constructed.
    std::unique_ptr<CTavoViewerSubDoc> viewer = std::make_unique<CTavoViewerSubDoc>();
    com::ComPtr<IMeasurement> first, second;
};

TEST_F(ViewerDocTest, AProjectOrASpeakerDropIsRefusedAndAMeasurementGivesOnePlotPerChannel)
{
    // A refused item leaves no trace: neither a plot nor an entry in the model's item list.
    viewer->AcceptItem(project.Get());
    viewer->AcceptItem(speaker.Get());
    EXPECT_EQ(PlotCount(), 0);
    EXPECT_TRUE(viewer->Model().Items().empty());

    // The middle column is silent: it gives no plot.
    AddSpeakerAndConfig(u"Right", PQ_TRIAMP);
    // Three columns, one for each channel of the tri-amp configuration just added.
    const auto triamp =
        AddMeasurement(u"Sweep", 48000, {Decay(256, 4, 1), Decay(256, 5, 1), Decay(256, 6, 1)});
    const auto silent = AddMeasurement(
        u"Quiet", 48000, {Decay(256, 4, 1), std::vector<double>(256), Decay(256, 6, 1)});
    // A chart view's drop asks the sub-document it shows through its base.
    CSubDocObject& dropTarget = *viewer;
    EXPECT_FALSE(dropTarget.CanAcceptItem(speaker.Get()));
    EXPECT_TRUE(dropTarget.CanAcceptItem(triamp.Get()));
    viewer->AcceptItem(triamp.Get());
    ASSERT_EQ(PlotCount(), 3);
    const char* labels[] = {"Woofer", "Tweeter", "Mid-range"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PlotAt(i)->GetTitle().str(), std::string("Tavo/Arc 5/Right/Sweep/") + labels[i]);
    viewer->AcceptItem(silent.Get());
    ASSERT_EQ(PlotCount(), 5);
    // The silent column is skipped, yet the label still follows the column number: plot 4 comes
    // from the third column of Quiet, so it is Mid-range and not Tweeter.
    EXPECT_EQ(PlotAt(4)->GetTitle().str(), "Tavo/Arc 5/Right/Quiet/Mid-range");
    EXPECT_EQ(viewer->Model().Items().size(), 2u);
    // Each plot takes the colour after the last plot's.
    EXPECT_NE(PlotAt(1)->GetColor(), PlotAt(0)->GetColor());
    EXPECT_EQ(PlotAt(0)->GetPlotStyle() & (kViewerPlotStyle | kViewerPlotStyleExtra),
              kViewerPlotStyle | kViewerPlotStyleExtra);
}

TEST_F(ViewerDocTest, ARoomPositionIsSmoothedFullyHiddenUntilThenAndNormalisedAsOneGroup)
{
    const auto position = AddRoomPosition({Decay(512, 10, 1.0), Decay(512, 20, 0.25)});
    // The smoothing of 0 passed here does not hold for a room position: its plots ask for 1, as
    // checked below.
    viewer->AddItem(com::QueryAs<_Collectable>(position.Get()).Get(), 0, false);
    ASSERT_EQ(PlotCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(PlotAt(i)->m_fSmoothing, 1.0f);
        EXPECT_FALSE(PlotAt(i)->IsVisible());
    }
    // A key other than 0 means that a normalise request is outstanding. Both plots carry the same
    // key because one request scales the group, and the key returns to 0 once the scales have been
    // taken over.
    EXPECT_NE(PlotAt(0)->m_wNormaliseKey, 0);
    EXPECT_EQ(PlotAt(0)->m_wNormaliseKey, PlotAt(1)->m_wNormaliseKey);

    Deliver(ID_VIEWER_SMOOTHED);
    EXPECT_TRUE(PlotAt(0)->IsVisible() && PlotAt(1)->IsVisible());
    // Normalisation comes back as a second, separate command after the smoothing. Deliver fails
    // the test if its command does not come in time, so it is called only once the worker is known
    // to have reached pnorm; until then each turn waits 10 ms.
    for (int i = 0; i < 100 && PlotAt(0)->m_wNormaliseKey != 0; ++i) {
        if (calls.Named("pnorm").empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        Deliver(ID_VIEWER_NORMALISED);
    }
    EXPECT_EQ(PlotAt(0)->m_wNormaliseKey, 0);
    EXPECT_EQ(PlotAt(0)->GetScale(), 2.0f);
    EXPECT_EQ(PlotAt(1)->GetScale(), 2.0f);
    // The group went as its responses were loaded: two columns, the second a quarter high.
    const auto normalised = calls.Named("fextents");
    // One call for the whole group, not one for each plot; separate calls would lose the level
    // between the two positions.
    ASSERT_EQ(normalised.size(), 1u);
    const Array& x = normalised[0].inputs[0];
    ASSERT_EQ(x.cols(), 2);
    EXPECT_DOUBLE_EQ(x.value(11, 1), 1.0);
    EXPECT_DOUBLE_EQ(x.value(21, 2), 0.25);
}

TEST_F(ViewerDocTest, A44kAndA96kItemMakeA96kViewer)
{
    const auto slow = AddMeasurement(u"Slow", 44100, {Decay(256, 4, 1)});
    viewer->AddItem(slow.Get(), 0, false);
    // A 44.1 kHz item does not pull the viewer below 48000, while the 96 kHz item raises it. The
    // plot itself keeps the rate of its measurement, as the last check shows.
    EXPECT_EQ(viewer->GetSampleRate(), 48000.0f);
    const auto fast = AddMeasurement(u"Fast", 96000, {Decay(256, 4, 1)});
    viewer->AddItem(fast.Get(), 0, false);
    EXPECT_EQ(viewer->GetSampleRate(), 96000.0f);
    EXPECT_EQ(PlotAt(0)->m_fSampleRate, 44100.0f);
}

TEST_F(ViewerDocTest, AResultThatArrivesAfterTheWorkerStoppedIsIgnored)
{
    const auto measurement = AddMeasurement(u"Sweep", 48000, {Decay(512, 10, 1)});
    // With smoothing asked for, the plot starts hidden, so its visibility tells whether the result
    // was taken.
    viewer->AddItem(measurement.Get(), 0.5f, false);
    CTavoPlot* plot = PlotAt(0);
    EXPECT_FALSE(plot->IsVisible());
    CTavoViewerProcess* worker = viewer->GetWorker();
    ASSERT_NE(worker, nullptr);
    // Waits until the worker has posted something, so that a finished result exists before the
    // stop; the last check would otherwise have nothing to collect.
    for (int i = 0; i < 1000 && poster.PostsTo(viewer->GetTargetId()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker->Stop(TRUE);
    for (int i = 0; i < 1000 && worker->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(worker->IsRunning());

    // Dispatched directly, since the point is a command that reaches the viewer when its worker no
    // longer runs.
    GetCommandTargetMap().DispatchWorkerCommand(ID_VIEWER_SMOOTHED, viewer->GetTargetId());
    EXPECT_FALSE(plot->IsVisible());
    // The result is still waiting to be collected.
    CMklArray response, faces;
    EXPECT_TRUE(worker->GetSmoothResult(plot->m_wSmoothingKey, &response, &faces));
}

TEST_F(ViewerDocTest, AnEqResultWithNoBandsEmptiesTheEqualiserAndSaysSo)
{
    TInstancePtr<CEqPlot> eq(new CEqPlot);
    eq->AddPoint(1000.0f, 3.0f, 1.4f);
    eq->AddPoint(3000.0f, -2.0f, 1.4f);
    // Added to an empty chart, so it is the first plot, the place where the viewer looks for its
    // equaliser.
    viewer->GetChartData().AddPlot(eq.get());
    ViewerEqRequest request;
    request.response = CMklArray(4.0);
    request.bandCount = 4;
    viewer->RequestEqSliders(request);
    // As with the plots' keys, a value other than 0 marks a request under way.
    EXPECT_NE(viewer->GetEqKey(), 0);
    Deliver(ID_VIEWER_EQ_FITTED);
    EXPECT_EQ(eq->GetPointCount(), 0);
    EXPECT_EQ(sink.texts, (std::vector<std::string>{kAutoEqFailed}));
}

TEST_F(ViewerDocTest, InvertAndResetChangeEveryEqualiserGainAndNothingElse)
{
    struct Case
    {
        const char* name;
        // A pointer to the member function, so that one loop can run either command on a new
        // viewer.
        void (CTavoViewerSubDoc::*command)();
        std::vector<float> gains;
    };
    const Case cases[] = {
        {"invert", &CTavoViewerSubDoc::InvertEqualizer, {-3.0f, 2.0f, 0.0f, -6.5f}},
        {"reset", &CTavoViewerSubDoc::ResetEqualizer, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    const float frequencies[] = {100, 1000, 3000, 8000};
    const float start[] = {3.0f, -2.0f, 0.0f, 6.5f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new viewer for each case puts the equaliser first in its chart and starts it from the
        // same gains.
        viewer = std::make_unique<CTavoViewerSubDoc>();
        TInstancePtr<CEqPlot> eq(new CEqPlot);
        for (int i = 0; i < 4; ++i)
            eq->AddPoint(frequencies[i], start[i], 1.4f);
        viewer->GetChartData().AddPlot(eq.get());
        (viewer.get()->*c.command)();
        ASSERT_EQ(eq->GetPointCount(), 4);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(eq->GetPoint(i)->GetGain(), c.gains[static_cast<std::size_t>(i)]);
            EXPECT_EQ(eq->GetPoint(i)->GetFrequency(), frequencies[i]);
            EXPECT_EQ(eq->GetPoint(i)->GetAlpha(), 1.4f);
        }
    }

    // Only an equaliser that is the chart's first plot is changed.
    AddTwo();
    // Comes after the plots already in the chart, so neither command reaches it and its gain stays
    // at 3.
    TInstancePtr<CEqPlot> eq(new CEqPlot);
    eq->AddPoint(1000.0f, 3.0f, 1.4f);
    viewer->GetChartData().AddPlot(eq.get());
    viewer->InvertEqualizer();
    viewer->ResetEqualizer();
    EXPECT_EQ(eq->GetPoint(0)->GetGain(), 3.0f);
}

TEST_F(ViewerDocTest, TheFactoryOpensAWindowShowingTheItem)
{
    QMdiArea area;
    // The factory gets a function that returns the area, not the area itself.
    CTavoViewerFactory factory([&area] { return &area; });
    const auto measurement = AddMeasurement(u"Sweep", 48000, {Decay(256, 4, 1)});
    const auto position = AddRoomPosition({Decay(256, 4, 1)});
    const struct
    {
        IUnknown* item;
        // The value expected under the kViewerPlotStyleExtra mask: set for the measurement, 0 for
        // the room position.
        DWORD extraStyle;
    } cases[] = {{measurement.Get(), kViewerPlotStyleExtra}, {position.Get(), 0}};
    for (const auto& c : cases) {
        std::unique_ptr<ISubDocument> opened = factory.Create(c.item);
        ASSERT_NE(opened, nullptr);
        auto* frame = dynamic_cast<CTavoViewerFrame*>(opened->Window());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->mdiArea(), &area);
        auto* shown = dynamic_cast<CTavoViewerSubDoc*>(frame->GetSubDoc());
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->GetChartData().GetPlotCount(), 1);
        // Room items opened on their own leave out the extra style bit.
        EXPECT_EQ(shown->GetChartData().GetPlot(0)->GetPlotStyle() & kViewerPlotStyleExtra,
                  c.extraStyle);
        EXPECT_EQ(opened->Title(), shown->GetTitleText());
        // Letting go of the handle leaves the window open; closing the window ends the viewer.
        opened.reset();
        // Closing the window destroys the viewer, so the worker is fetched while shown is still
        // valid; shown and frame must not be used afterwards.
        TInstancePtr<CTavoViewerProcess> worker(shown->GetWorker());
        frame->close();
        QApplication::processEvents();
        // processEvents does not carry out deletions requested with deleteLater from here, so they
        // are sent explicitly; otherwise the closed window could still be listed in the area.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(area.subWindowList().isEmpty());
        for (int i = 0; worker && i < 1000 && worker->IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_F(ViewerDocTest, TheLegendsSmoothingColumnAsksTheViewer)
{
    AddTwo();
    CTavoLegendModel legend(viewer->GetChartData(), *viewer, true);
    // The legend's cell is in percent and the plot's smoothing is a fraction: 20 in row 1 becomes
    // 0.2 for plot 1, and plot 0 stays at 0.
    ASSERT_TRUE(legend.SaveCellData(CTavoLegendModel::Smooth, 1, {"20", 20}));
    EXPECT_FLOAT_EQ(PlotAt(1)->m_fSmoothing, 0.2f);
    EXPECT_EQ(PlotAt(0)->m_fSmoothing, 0.0f);
    // The request already made is changed, not made again, and smoothed at 0.2.
    const std::uint16_t key = PlotAt(1)->m_wSmoothingKey;
    // Looks through the recorded preprocess calls for one whose fourth input is the new smoothing.
    // The comparison is with double(0.2f) because the widened float is about 0.200000003 and not
    // equal to the double 0.2.
    auto smoothedAtTwenty = [&] {
        for (const StubCalls::Record& call : calls.Named("preprocess"))
            if (call.inputs.size() > 3 && call.inputs[3].value(1) == double(0.2f))
                return true;
        return false;
    };
    for (int i = 0; i < 1000 && !smoothedAtTwenty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(smoothedAtTwenty());
    EXPECT_EQ(PlotAt(1)->m_wSmoothingKey, key);
}

// The command the viewer and its view paste with.
constexpr unsigned kPaste = 57637;

// A viewer over a project that the workspace has open, so that what is copied from the project
// can be pasted.
class ViewerPasteTest : public ViewerDocTest
{
protected:
    void SetUp() override
    {
        ViewerDocTest::SetUp();
        // The host's paths and library are filled in before OnNewDocument and OpenProject, which
        // run against this host.
        host.libraryPath = (folder.Path() / "namelib.pqs").string();
        host.defaultWorkspace = (folder.Path() / "Workspace.pqw").string();
        // The speaker models come from the workspace's name library.
        host.library = library;
        ASSERT_TRUE(workspace.OnNewDocument());
        CProjectDoc* opened =
            workspace.OpenProject(doc_test::SaveProjectFile(folder.Path(), "Den").string());
        ASSERT_NE(opened, nullptr);
        // Takes the place of the fixture's own project before anything is added, so that the
        // speaker and the measurement belong to the project open in the workspace.
        project = com::ComPtr<IProject>(opened->GetProject());
        AddSpeakerAndConfig(u"Left", PQ_SINGLEAMP);
        measurement = AddMeasurement(u"Sweep", 48000, {Decay(512, 10, 1.0)});
    }
    void TearDown() override
    {
        // The viewer and its worker go first, while the project they use is still open. The
        // clipboard is emptied so that the next test does not find this one's item there.
        ViewerDocTest::TearDown();
        QApplication::clipboard()->clear();
        workspace.DeleteContents();
    }
    CommandUpdate PasteUpdate(CommandTarget& target)
    {
        CommandUpdate update(kPaste);
        target.UpdateCommand(update);
        return update;
    }

    doc_test::FakeHost host;
    // Constructed with the host before SetUp fills the host in, so the host has to be declared
    // first.
    CWorkspaceDoc workspace{host};
    com::ComPtr<IMeasurement> measurement;
    QMdiArea area;
};

TEST_F(ViewerPasteTest, PasteAddsACopiedMeasurementAndOnlyThroughAVisibleView)
{
    struct Case
    {
        const char* name;
        // A failed assertion inside one of these functions ends that function only, not the test.
        std::function<void()> copy;
        bool accepted;
    };
    const Case cases[] = {
        {"plain text", [] { QApplication::clipboard()->setText("Sweep"); }, false},
        {"a speaker",
         [this] {
             ASSERT_TRUE(CopyItemToClipboard(com::QueryAs<_Collectable>(speaker.Get()).Get()));
         },
         false},
        {"a measurement",
         [this] {
             ASSERT_TRUE(CopyItemToClipboard(com::QueryAs<_Collectable>(measurement.Get()).Get()));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.copy();
        EXPECT_EQ(viewer->CanPaste(), c.accepted);
        EXPECT_EQ(PasteUpdate(*viewer).IsEnabled(), c.accepted);
        // The accepted case is not pasted here. Its measurement stays on the clipboard for the
        // view below, so it has to remain the last case.
        if (!c.accepted) {
            viewer->Paste();
            EXPECT_EQ(PlotCount(), 0);
        }
    }

    // The frame is created but not shown, so the view refuses to paste although the viewer itself
    // would accept what is on the clipboard.
    ASSERT_TRUE(viewer->CreateFrame(false, &area));
    auto* view = dynamic_cast<CTavoViewerChartView*>(viewer->GetFrame()->GetTabPane(0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(PasteUpdate(*view).IsEnabled()) << "a hidden view pastes nothing";
    view->RunCommand(kPaste);
    EXPECT_EQ(PlotCount(), 0);

    // A widget counts as visible only when its parents are too, so both the area and the frame
    // have to be shown.
    area.show();
    viewer->GetFrame()->show();
    QApplication::processEvents();
    ASSERT_TRUE(view->isVisible());
    EXPECT_TRUE(PasteUpdate(*view).IsEnabled());
    ASSERT_TRUE(view->RunCommand(kPaste));
    EXPECT_EQ(PlotCount(), 1) << "one plot for the measurement's one channel";
}

// Joins a bar and the viewer in both directions: the bar's commands act on the viewer, and the
// viewer uses this bar through its override. No frame is needed for the bar's commands to be
// tested.
class ViewerBarTest : public ViewerDocTest
{
protected:
    void SetUp() override
    {
        ViewerDocTest::SetUp();
        bar.SetViewer(viewer.get());
        viewer->SetDialogBarOverride(&bar);
    }
    void TearDown() override
    {
        // The base TearDown deletes the viewer while the bar member still exists, so the viewer
        // lets go of the bar before that.
        viewer->SetDialogBarOverride(nullptr);
        ViewerDocTest::TearDown();
    }
    CTavoViewerDlgBar bar;
};

TEST_F(ViewerBarTest, TheSliderSmoothsTheVisiblePlotsWhenTheDragEnds)
{
    AddTwo();
    const auto third = AddMeasurement(u"Three", 48000, {Decay(512, 14, 0.3)});
    viewer->AddItem(third.Get(), 0, false);
    // Hidden, so it has to keep its smoothing of 0 when the slider is released.
    PlotAt(2)->Show(FALSE);
    QSlider* slider = bar.Slider();
    // The drag is played by hand: pressed, moved to 35, then released. The label follows the
    // movement, but the plots are asked for 0.35 only on release.
    slider->setSliderDown(true);
    slider->setSliderPosition(35);
    EXPECT_EQ(bar.Percent()->text(), "35%");
    EXPECT_EQ(PlotAt(0)->m_fSmoothing, 0.0f) << "nothing is asked while dragging";
    slider->setSliderDown(false);
    EXPECT_FLOAT_EQ(PlotAt(0)->m_fSmoothing, 0.35f);
    EXPECT_FLOAT_EQ(PlotAt(1)->m_fSmoothing, 0.35f);
    EXPECT_EQ(PlotAt(2)->m_fSmoothing, 0.0f);

    const struct
    {
        float a, b;
        int slider;
    } loads[] = {{0.2f, 0.4f, 0}, {0.3f, 0.3f, 30}};
    // The slider shows the smoothing that the visible plots share, so 0.3 and 0.3 give 30, while
    // 0.2 and 0.4 differ and give 0. The hidden third plot takes no part.
    for (const auto& c : loads) {
        PlotAt(0)->m_fSmoothing = c.a;
        PlotAt(1)->m_fSmoothing = c.b;
        bar.LoadControls();
        EXPECT_EQ(slider->value(), c.slider);
        EXPECT_EQ(bar.Percent()->text().toStdString(), std::to_string(c.slider) + "%");
    }
}

TEST_F(ViewerBarTest, OneVisiblePlotMakesTheImpulseSumACopy)
{
    AddTwo();
    EXPECT_EQ(bar.SumImpulseButton()->text(), "Sum - Impulse");
    PlotAt(1)->Show(FALSE);
    // The button's text and state follow the number of visible plots only when the controls are
    // loaded again; one plot leaves no amplitudes to add, so that button is disabled.
    bar.LoadControls();
    EXPECT_EQ(bar.SumImpulseButton()->text(), "Copy");
    EXPECT_FALSE(bar.SumAmplitudeButton()->isEnabled());

    const std::string name = PlotAt(0)->GetTitle().str();
    // A scale of 0 shows the data unscaled; the copy is not divided by it either.
    PlotAt(0)->SetScale(0);
    bar.RunCommand(ID_VIEWER_SUM_IMPULSE);
    ASSERT_EQ(viewer->Model().Items().size(), 3u);
    EXPECT_EQ(com::Utf8FromUtf16(pelm_tree::Name(viewer->Model().Items().back().Get())),
              "Copy of " + name);
    // The copy is an item of its own with its own plot; it is shown without another Deliver, and
    // its source is hidden.
    ASSERT_EQ(PlotCount(), 3);
    EXPECT_FALSE(PlotAt(0)->IsVisible());
    EXPECT_TRUE(PlotAt(2)->IsVisible());
    EXPECT_TRUE(sink.texts.empty());
    const CMklArray copied = PlotAt(2)->GetLiveCube()->GetArray();
    ASSERT_FALSE(copied.IsEmpty());
    // The peak of measurement One, at sample 10 and so in row 11, arrives at its full height.
    EXPECT_DOUBLE_EQ(copied.GetAt(11, 1).re, 1.0);
}

TEST_F(ViewerBarTest, ImpulsesOf48kAnd96kAreNotSummed)
{
    AddTwo(96000);
    bar.RunCommand(ID_VIEWER_SUM_IMPULSE);
    // The refusal comes before anything is changed: one error message, no new item or plot, and
    // both sources still visible.
    EXPECT_EQ(sink.texts, (std::vector<std::string>{kMixedSampleRates}));
    EXPECT_EQ(sink.styles.at(0), MB_OK | MB_ICONERROR);
    EXPECT_EQ(PlotCount(), 2);
    EXPECT_EQ(viewer->Model().Items().size(), 2u);
    EXPECT_TRUE(PlotAt(0)->IsVisible() && PlotAt(1)->IsVisible());
}

TEST_F(ViewerBarTest, RemoveTakesVisibleSumsFirstAndKeepsWhatAHiddenSumAdds)
{
    AddTwo();
    bar.RunCommand(ID_VIEWER_SUM_AMPLITUDE);
    ASSERT_EQ(PlotCount(), 3);
    // The sum is appended after its members and shown, while the plots it adds are hidden.
    auto* sum = dynamic_cast<CSumPlot*>(viewer->GetChartData().GetPlot(2));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->GetTitle().str(), "Sum - Amplitude(" + PlotAt(0)->GetTitle().str() + ", " +
                                         PlotAt(1)->GetTitle().str() + ")");
    EXPECT_TRUE(sum->IsVisible());
    EXPECT_FALSE(PlotAt(0)->IsVisible());

    // A hidden sum keeps the visible plots it adds.
    sum->Show(FALSE);
    // Plot 0 is now visible but belongs to the hidden sum, so the command finds nothing it may
    // remove and all three plots stay.
    PlotAt(0)->Show(TRUE);
    bar.RunCommand(ID_VIEWER_REMOVE);
    EXPECT_EQ(PlotCount(), 3);

    // A visible sum goes first, then the visible plots no sum holds any more.
    sum->Show(TRUE);
    // The visible sum goes, which frees its members; plot 0 is visible and goes too, while plot 1
    // is hidden and stays. Of three plots one is left, and it is now at index 0.
    bar.RunCommand(ID_VIEWER_REMOVE);
    ASSERT_EQ(PlotCount(), 1);
    EXPECT_FALSE(PlotAt(0)->IsVisible());
}

TEST_F(ViewerBarTest, RemovingEveryMeasurementPlotLeavesTheSumsWithoutThem)
{
    AddTwo();
    bar.RunCommand(ID_VIEWER_SUM_AMPLITUDE);
    auto* sum = dynamic_cast<CSumPlot*>(viewer->GetChartData().GetPlot(2));
    ASSERT_NE(sum, nullptr);
    // Removes both measurement plots although the sum has hidden them, unlike the bar's command,
    // which goes by visibility. The sum stays in the chart, so the pointer to it can still be
    // used.
    viewer->RemovePlots();
    ASSERT_EQ(PlotCount(), 1);
    EXPECT_TRUE(sum->GetMembers().empty());
    // Recomputing the sum reads none of the plots that went.
    EXPECT_FALSE(sum->SumAmplitude(2));
}

TEST_F(ViewerBarTest, ResetBringsTheVisiblePlotsBackToScaleOne)
{
    AddTwo();
    bar.RunCommand(ID_VIEWER_NORMALIZE);
    // Waits for the normalisation to reach pnorm, for up to a second, before Deliver waits for the
    // command that follows it.
    for (int i = 0; i < 100 && calls.Named("pnorm").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Deliver(ID_VIEWER_NORMALISED);
    ASSERT_EQ(PlotAt(0)->GetScale(), 2.0f);
    ASSERT_EQ(PlotAt(1)->GetScale(), 2.0f);
    // Hidden before the reset, so it has to keep the scale of 2 that the normalisation gave it.
    PlotAt(1)->Show(FALSE);
    bar.RunCommand(ID_VIEWER_RESET);
    EXPECT_EQ(PlotAt(0)->GetScale(), 1.0f);
    EXPECT_EQ(PlotAt(1)->GetScale(), 2.0f);
}

TEST_F(ViewerBarTest, AllNoneAndInvertShowAndHideEveryPlot)
{
    AddTwo();
    PlotAt(1)->Show(FALSE);
    const struct
    {
        unsigned id;
        bool first, second;
    } steps[] = {{ID_VIEWER_INVERT, false, true},
                 {ID_VIEWER_ALL, true, true},
                 {ID_VIEWER_NONE, false, false}};
    // Each step starts from what the one before left: shown and hidden, inverted to hidden and
    // shown, then both shown, then both hidden.
    for (const auto& s : steps) {
        bar.RunCommand(s.id);
        EXPECT_EQ(PlotAt(0)->IsVisible(), s.first) << s.id;
        EXPECT_EQ(PlotAt(1)->IsVisible(), s.second) << s.id;
    }
}

} // namespace
