// The control panel's windows: the frame with its side bar and tabs, hidden by its close box; its
// composite sub-document and the equaliser's bar with Invert and Autoset; the side bar drawing
// its model; the picture control left blank by a mask of another size.
#include "BoxCfgWindowSupport.h"

#include "DocumentFixture.h"

#include "BoxCfgTestSupport.h"

#include "CaptureSink.h"

#include "device/BoxCfgSubDoc.h"
#include "device/ParaEqPoint.h"
#include "device/RTBCSubDoc.h"
#include "device/ui/AutoSetEQDlg.h"
#include "device/ui/ControlPanelFrame.h"
#include "device/ui/ParaEQDlgBar.h"
#include "device/ui/PictureCtrl.h"
#include "device/ui/SideBar.h"
#include "widgets/ui/LiveControls.h"
#include "widgets/ui/TavoLegendView.h"
#include "pelmo/TypeLibEnums.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include "tesk/ChartCtrl.h"
#include "tesk/ChartParent.h"
#include "tesk/EqPlot.h"
#include "workspace/TavoViewerSubDoc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace boxcfg_window_test;

// Stands in for the device behind both the panel and the side bar. Calls that would change the
// device are recorded in order, and questions are answered from the public fields, which a test
// may change at any time.
class FakeBar final : public IControlPanelBar, public ISideBarIOManager
{
public:
    void SetEQPoint(int point, const _PARAMETRICDATAV1&) override { sent.push_back(point); }
    void HoldPolling(bool hold) override { holds.push_back(hold); }
    // The cache is copied out even when valid is false; the return value alone tells the caller
    // whether to use it.
    bool CopyEQCache(iomanager::EqCache& destination) override
    {
        destination = cache;
        return valid;
    }
    bool IsLinkConnected() override { return connected; }
    bool IsLinkOK() override { return connected; }
    std::uint32_t StatusWord() override { return status; }
    std::uint32_t Status2Word() override { return status2; }
    bool IsSafeMode() override { return safeMode; }
    void RequestMute(bool muted) override { mutes.push_back(muted); }
    void SetVolume(float value) override { volumes.push_back(value); }

    std::vector<int> sent;
    std::vector<bool> holds, mutes;
    std::vector<float> volumes;
    iomanager::EqCache cache{};
    bool valid = false;
    bool connected = true;
    bool safeMode = false;
    std::uint32_t status = 0, status2 = 0;
};

// WithApplication is the first base, so it is constructed before the workspace and before widget
// members such as area. The services refer to other members of this fixture, and doc is declared
// last so that it never outlives them.
class ControlPanelWindowTest : public WithApplication, public doc_test::WorkspaceTest
{
protected:
    ControlPanelWindowTest()
    {
        area.resize(1000, 720);
        area.show();
        services.host = &docHost;
        services.mdiArea = [this] { return &area; };
        EXPECT_TRUE(workspace->OnNewDocument());
        project = workspace->OpenProject(doc_test::SaveProjectFile(folder.Path(), "Demo").string());
        com::ComPtr<IBoxCfgs> boxes;
        EXPECT_EQ(project->GetProject()->get_BoxCfgs(boxes.Put()), S_OK);
        EXPECT_EQ(boxes->Add(com::ComBstr(u"Tavo"), config.Put()), S_OK);
        // Gives the four profiles the same mode and rate, so a test may work on whichever profile
        // it likes; most of the equaliser checks use profile 1.
        for (LONG p = 0; p < 4; ++p) {
            com::ComPtr<IBoxCfgBank> bank;
            EXPECT_EQ(config->get_Bank(p, bank.Put()), S_OK);
            EXPECT_EQ(bank->put_Config(PQ_BM_TRIAMP), S_OK);
            EXPECT_EQ(bank->put_SampleRate(48000), S_OK);
        }
        panelServices.makeBar = [this](QWidget* parent, CKwtSideBar&) {
            auto* tab = new QLabel(QStringLiteral("I/O manager"), parent);
            tab->setAlignment(Qt::AlignCenter);
            // The same fake is passed for both interfaces, so what a test sets in bar is seen by
            // the panel and by its side bar alike.
            return ControlPanelBarParts{tab, nullptr, &bar, &bar, {}, {}};
        };
        panelServices.isLinkConnected = [this] { return bar.connected; };
        panelServices.askDeviceEQAgain = [this] { ++eqAgain; };
        doc = std::make_unique<CBoxCfgSubDoc>(services);
        doc->Model().SetRealTime(true);
        // The factory runs when the frame is created, not here. A test can still change
        // panelServices up to its call of CreateFrame.
        doc->SetFrameFactory(
            [this](CBoxCfgSubDoc& d) { return new CRealTimeBoxCfgFrame(d, panelServices); });
        doc->SetBoxCfg(config.Get(), true);
    }
    ~ControlPanelWindowTest() override
    {
        // The sub-document goes first, since it works on a configuration that belongs to the
        // project which DeleteContents then removes.
        doc.reset();
        workspace->DeleteContents();
    }

    // Gives null until CreateFrame has made a frame, so the tests assert on the result before
    // using it.
    CRealTimeBoxCfgFrame* Frame() { return dynamic_cast<CRealTimeBoxCfgFrame*>(doc->Frame()); }

    QMdiArea area;
    FakeDocHost docHost;
    BoxCfgDocServices services;
    ControlPanelServices panelServices;
    FakeBar bar;
    int eqAgain = 0;
    CProjectDoc* project = nullptr;
    com::ComPtr<IBoxCfg> config;
    std::unique_ptr<CBoxCfgSubDoc> doc;
};

TEST_F(ControlPanelWindowTest, ShowsItsSideBarAndTabsAndClosingOnlyHidesIt)
{
    BoxCfgMatrix points = BoxCfgMatrix::Zeros(3, 3);
    // Each inner list is one equaliser point: frequency, band edge ratio, gain. The matrix wants
    // one point per column, so the loops swap the indexes; the second point's gain of 3 lands in
    // At(2, 1).
    const double columns[3][3] = {{60, 1.3, -6}, {400, 1.6, 3}, {2500, 1.2, -2}};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            points.At(r, c) = columns[c][r];
    ASSERT_TRUE(doc->Model().SetEqualiserData(1, points));
    ASSERT_TRUE(doc->CreateFrame());
    doc->RefreshPlots(1, true);
    // A QPointer turns null when its widget is deleted. That lets the test tell after close()
    // whether the frame was hidden or destroyed.
    QPointer<CRealTimeBoxCfgFrame> frame = Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), kControlPanelTitle);
    QTabWidget* tabs = frame->GetTabWindow();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(CRealTimeBoxCfgFrame::kIOManagerTab), "IO Manager");
    EXPECT_EQ(tabs->tabText(CRealTimeBoxCfgFrame::kConfigurationTab), "Configuration");
    EXPECT_EQ(tabs->currentIndex(), CRealTimeBoxCfgFrame::kIOManagerTab);
    EXPECT_TRUE(frame->SideBar()->isVisible());
    // Profile 1 is the one the side bar shows as pressed when the panel opens, and the one the
    // points above were stored for.
    EXPECT_TRUE(frame->SideBar()->ProfileButton(1)->GetValue());

    // The lamp's text follows from the fake's state when Refresh is called: linked and not in safe
    // mode gives Connected.
    frame->SideBar()->Refresh();
    EXPECT_EQ(frame->SideBar()->Lamp()->text(), "Connected");
    frame->showMaximized();
    tabs->setCurrentIndex(CRealTimeBoxCfgFrame::kEqualizerTab);
    ASSERT_NE(frame->EqualizerView(), nullptr);
    EXPECT_EQ(frame->EqualizerView()->HintText().toStdString(), kRTEqHintPoints);
    // Measurements dropped on the equaliser's legend reach the composite's viewer, as drops on
    // its chart do, not the configuration.
    auto* legend =
        dynamic_cast<CTavoLegendView*>(frame->GetTabLegend(CRealTimeBoxCfgFrame::kEqualizerTab));
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->GetSubDoc(), &frame->Composite());
    SavePicture(*frame, "control-panel-equaliser");

    frame->close();
    // Lets a deletion or other event posted by close() take effect before the frame is looked at
    // again.
    App().processEvents();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(doc->Frame(), frame.data());
    // Showing the panel again goes back to the I/O manager's tab, although the equaliser's tab was
    // current when it was closed. The second call hides it.
    frame->ToggleWindow();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(tabs->currentIndex(), CRealTimeBoxCfgFrame::kIOManagerTab);
    frame->ToggleWindow();
    EXPECT_FALSE(frame->isVisible());
}

// The composite gives the configuration's firmware target and rate, and takes items only
// through its viewer, which it makes once and drops as its frames close.
TEST_F(ControlPanelWindowTest, TheCompositeAsksTheConfigurationThenItsViewer)
{
    // Built directly on the configuration's sub-document, without a panel, so there is no viewer
    // until CreateViewer is called.
    CRTBCSubDoc composite(doc.get());
    EXPECT_EQ(composite.GetConfigDoc(), doc.get());
    EXPECT_EQ(composite.GetViewer(), nullptr);
    // Until the viewer exists there is nothing to pass items to, so both questions are answered
    // with no.
    EXPECT_FALSE(composite.CanAcceptItem(nullptr));
    EXPECT_FALSE(composite.CanPaste());
    EXPECT_FALSE(composite.CreateFrame(true));
    EXPECT_FLOAT_EQ(composite.GetSampleRate(),
                    static_cast<const CSubDocObject&>(*doc).GetSampleRate());
    composite.SetFWTarget(doc->GetFWTarget());
    EXPECT_FLOAT_EQ(composite.GetFWTarget(), doc->GetFWTarget());

    CTavoChartData& eq = doc->ChartData(CBoxCfgSubDoc::kEqualizer);
    std::vector<int> hints;
    CTavoViewerSubDoc* viewer =
        composite.CreateViewer(eq, [&](int hint, void*) { hints.push_back(hint); });
    ASSERT_NE(viewer, nullptr);
    // The second call passes an empty callback and gets the first viewer back. The hint recorded
    // below shows that the first callback is still the one in use.
    EXPECT_EQ(composite.CreateViewer(eq, {}), viewer) << "made once";
    EXPECT_EQ(&viewer->GetChartData(), &eq);
    viewer->UpdateAllViews(static_cast<int>(HINT_EQ_CHANGED), &eq);
    EXPECT_EQ(hints, std::vector<int>{static_cast<int>(HINT_EQ_CHANGED)});
    EXPECT_TRUE(composite.HasCommand(ID_VIEWER_EQ_FITTED)) << "the viewer's commands reach it";

    // Closing drops the viewer and the link to the configuration. From then on the composite
    // answers with fallback values, a rate of 48000 and a firmware target of 0, and not with the
    // configuration's.
    composite.CloseFrame();
    EXPECT_EQ(composite.GetViewer(), nullptr);
    EXPECT_EQ(composite.GetConfigDoc(), nullptr);
    EXPECT_FLOAT_EQ(composite.GetSampleRate(), 48000);
    EXPECT_FLOAT_EQ(composite.GetFWTarget(), 0);
}

// The equaliser's bar shows over its tab only and works on the panel's viewer: Invert negates
// every point and sends them; Autoset refuses measurements of two rates, or no measurement,
// before its dialog, and more than seven bands need the warning's OK.
TEST_F(ControlPanelWindowTest, TheEqualiserBarInvertsThePointsAndAutosetRefusesFirst)
{
    int optionsAsked = 0;
    panelServices.readAutoSetOptions = [] { return AutoSetEQOptions{}; };
    // Plays a user who asks for eight bands, one more than goes through without a warning, and
    // presses OK. The counter shows whether the dialog was reached at all.
    panelServices.askAutoSetOptions = [&](AutoSetEQOptions& options) {
        ++optionsAsked;
        options.bandCount = 8;
        return true;
    };
    std::vector<UINT> warnings;
    panelServices.askWarning = [&](UINT id, const std::string&) {
        warnings.push_back(id);
        // Cancel declines the warning, so Autoset has to stop before it gives the viewer any work.
        return IDCANCEL;
    };
    BoxCfgMatrix points = BoxCfgMatrix::Zeros(3, 3);
    const double columns[3][3] = {{60, 1.3, -6}, {400, 1.6, 3}, {2500, 1.2, -2}};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            points.At(r, c) = columns[c][r];
    ASSERT_TRUE(doc->Model().SetEqualiserData(1, points));
    ASSERT_TRUE(doc->CreateFrame());
    doc->RefreshPlots(1, true);
    CRealTimeBoxCfgFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    CParaEQDlgBar* eqBar = frame->EqualizerBar();
    ASSERT_NE(eqBar, nullptr);
    frame->show();
    QTabWidget* tabs = frame->GetTabWindow();
    // Walks through the tabs with the equaliser's between two others, so the bar is seen both to
    // appear and to go away again.
    const std::pair<int, bool> shown[] = {{CRealTimeBoxCfgFrame::kIOManagerTab, false},
                                          {CRealTimeBoxCfgFrame::kEqualizerTab, true},
                                          {CRealTimeBoxCfgFrame::kConfigurationTab, false}};
    for (const auto& [tab, visible] : shown) {
        SCOPED_TRACE(tab);
        tabs->setCurrentIndex(tab);
        EXPECT_EQ(eqBar->isVisible(), visible);
    }
    tabs->setCurrentIndex(CRealTimeBoxCfgFrame::kEqualizerTab);

    CTavoViewerSubDoc* viewer = frame->Composite().GetViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(eqBar->GetViewer(), viewer);
    EXPECT_EQ(viewer->GetDialogBar(), eqBar);
    CTavoChartData& eq = doc->ChartData(CBoxCfgSubDoc::kEqualizer);
    EXPECT_EQ(&viewer->GetChartData(), &eq);
    EXPECT_TRUE(eqBar->IsEQCommandEnabled());

    // Forgets whatever was sent while the panel was being set up, so that the list below holds the
    // points sent by Invert alone.
    bar.sent.clear();
    ASSERT_TRUE(eqBar->RunCommand(ID_EQ_INVERT));
    BoxCfgMatrix stored;
    ASSERT_TRUE(doc->Model().GetEqualiserArray(1, stored));
    ASSERT_EQ(stored.columns, 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(stored.At(2, c), -columns[c][2], 1e-4) << c;
    EXPECT_EQ(bar.sent, (std::vector<int>{0, 1, 2})) << "every inverted point goes out";

    // Makes a visible plot with the given sample rate and adds it to the equaliser's chart. The
    // cases below then switch the two plots on and off without making new ones.
    auto addPlot = [&](float rate) {
        TInstancePtr<CTavoPlot> plot(new CTavoPlot);
        plot->m_fSampleRate = rate;
        plot->Show(TRUE);
        eq.AddPlot(plot.get());
        return plot;
    };
    TInstancePtr<CTavoPlot> slow = addPlot(44100);
    TInstancePtr<CTavoPlot> fast = addPlot(48000);
    struct Case
    {
        const char* name;
        bool slowShown, fastShown;
        // Null means that no message box may appear.
        const char* message;
        // How often the options dialog is reached: 0 where Autoset refuses beforehand.
        int asked;
        std::vector<UINT> warned;
    };
    const Case cases[] = {
        {"44.1 and 48 kHz", true, true, kAutosetMixedRatesText, 0, {}},
        {"none shown", false, false, kAutosetNoPlotsText, 0, {}},
        {"eight bands declined", true, false, nullptr, 1, {IDS_TOO_MANY_EQ_POINTS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case, so that the box count starts from zero.
        CaptureSink sink;
        optionsAsked = 0;
        warnings.clear();
        // Visibility alone decides what Autoset works on. With both shown the rates 44100 and
        // 48000 clash; with the slow one alone there is a single rate and it goes on to the
        // options.
        slow->Show(c.slowShown ? TRUE : FALSE);
        fast->Show(c.fastShown ? TRUE : FALSE);
        // The command reports true even when Autoset refuses: it was handled, and the refusal
        // shows in the message or the warning.
        ASSERT_TRUE(eqBar->RunCommand(ID_EQ_AUTOSET));
        if (c.message) {
            ASSERT_EQ(sink.boxes.size(), 1u);
            EXPECT_EQ(sink.boxes[0].text, c.message);
        } else {
            EXPECT_TRUE(sink.boxes.empty());
        }
        EXPECT_EQ(optionsAsked, c.asked);
        EXPECT_EQ(warnings, c.warned);
        EXPECT_EQ(viewer->GetWorker(), nullptr) << "the viewer was not asked";
    }
    // The chart holds the reference a new plot starts with.
    for (CTavoPlot* plot : {slow.get(), fast.get()}) {
        // The chart belongs to doc, which lives until the fixture is destroyed, while the two plot
        // pointers end with this test. The plots are therefore taken out of the chart here.
        eq.RemovePlot(plot);
        plot->Release();
    }
}

// The options dialog starts from what it is given; OK keeps it open on a value out of range and
// gives the values, the cut negative, once all are in range.
TEST_F(ControlPanelWindowTest, TheAutosetDialogRefusesAValueOutOfRange)
{
    AutoSetEQOptions remembered;
    CAutoSetEQDlg dialog(remembered);
    EXPECT_EQ(dialog.windowTitle(), kAutoSetEQTitle);
    EXPECT_EQ(dialog.Edit(CAutoSetEQModel::kMaxCut)->text(), "6");
    dialog.show();
    CaptureSink sink;
    // 11 is just past the upper limit of 10. The refusal leaves the dialog open, so the same
    // dialog can be corrected and accepted below.
    dialog.Edit(CAutoSetEQModel::kBands)->setText("11");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "Please enter an integer between 1 and 10.");
    dialog.Edit(CAutoSetEQModel::kBands)->setText("4");
    // The cut is typed as a positive number and handed back negative: 9 becomes -9.
    dialog.Edit(CAutoSetEQModel::kMaxCut)->setText("9");
    dialog.GraphicButton()->setChecked(true);
    dialog.CommonBox()->setChecked(false);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Options().bandCount, 4);
    EXPECT_FLOAT_EQ(dialog.Options().maxCut, -9);
    EXPECT_EQ(dialog.Options().style, 1);
    EXPECT_EQ(dialog.Options().common, 0);
    SavePicture(dialog, "autoset-eq-options");
}

TEST_F(ControlPanelWindowTest, ADeviceEQWaitsForTheDragAndThenLoadsEveryProfile)
{
    ASSERT_TRUE(doc->CreateFrame());
    CRealTimeBoxCfgFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    _PARAMETRICDATAV1 point{};
    ASSERT_TRUE(MakeParaEQPoint(&point, 1000, 2.0f, -6));
    // The cache holds 20 entries per profile, so 1 * 20 is where profile 1 starts and the point
    // becomes its first. The rest stays zero and is not taken for points, which is why one column
    // is expected later.
    std::memcpy(&bar.cache[1 * 20], &point, sizeof point);
    bar.valid = true;

    // The drag mode is a static of CChartCtrl shared by all charts, so it is saved here and put
    // back after the drag.
    const CChartCtrl::ZoomDirection mode = CChartCtrl::GetZoomDir();
    CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_DRAGPLOT;
    ASSERT_TRUE(frame->EqualizerView()->Throttle().OnDragBegin(kChartDragMode));
    EXPECT_EQ(bar.holds, std::vector<bool>{true});
    // While a point is being dragged the device's values are not loaded over it. The frame asks
    // for them again, which is the one call counted in eqAgain.
    EXPECT_EQ(frame->OnDeviceEQ(), DeviceEQArrival::deferred);
    EXPECT_EQ(eqAgain, 1);
    BoxCfgMatrix stored;
    // Either answer will do here: no array for the profile, or an array without points.
    EXPECT_FALSE(doc->Model().GetEqualiserArray(1, stored) && stored.columns > 0);

    // Ending the drag lets polling go on, and the same call that was deferred before now applies
    // the cache.
    frame->EqualizerView()->Throttle().OnDragEnd(kChartDragMode, 0);
    CChartCtrl::m_nZoomDir = mode;
    EXPECT_EQ(bar.holds, (std::vector<bool>{true, false}));
    EXPECT_EQ(frame->OnDeviceEQ(), DeviceEQArrival::applied);
    ASSERT_TRUE(doc->Model().GetEqualiserArray(1, stored));
    ASSERT_EQ(stored.columns, 1);
    EXPECT_NEAR(stored.At(0, 0), 1000, 1);
    // The device's point carries a Q, while the model stores the band edge ratio, so the expected
    // value is converted before the comparison.
    EXPECT_NEAR(stored.At(1, 0), BandEdgeRatioOfQ(2.0), 1e-3);
}

// The panel's profile buttons follow the device's filtering; its Refresh Filters reads the
// filters back, so it waits until the device's EQ came in and the device is ready and filtering.
TEST_F(ControlPanelWindowTest, ProfileButtonsAndRefreshFiltersFollowTheDevice)
{
    ASSERT_TRUE(doc->CreateFrame());
    CRealTimeBoxCfgFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    // Asks the sub-document as a menu or toolbar would before showing a command, so the answer
    // reflects the state at that moment.
    auto enabled = [&](UINT id) {
        CommandUpdate update(id);
        doc->UpdateCommand(update);
        return update.IsEnabled();
    };
    doc->Model().SetProfileCount(4);
    EXPECT_TRUE(enabled(boxcfg_commands::ID_BYPASS + 2));
    // One condition at a time is switched off and then restored, so a failing line points to a
    // single cause.
    docHost.filtering = false;
    EXPECT_FALSE(enabled(boxcfg_commands::ID_BYPASS + 2)) << "the device does not filter";
    docHost.filtering = true;
    docHost.connected = false;
    EXPECT_FALSE(enabled(boxcfg_commands::ID_BYPASS + 2));
    docHost.connected = true;

    EXPECT_FALSE(enabled(boxcfg_commands::ID_REFRESH_FILTERS))
        << "the device's EQ was not read yet";
    bar.valid = true;
    // The cache is all zeros here, so what enables Refresh Filters is that the device's EQ has
    // arrived, not that it contains points.
    EXPECT_EQ(frame->OnDeviceEQ(), DeviceEQArrival::applied);
    EXPECT_TRUE(enabled(boxcfg_commands::ID_REFRESH_FILTERS));
    docHost.ready = false;
    EXPECT_FALSE(enabled(boxcfg_commands::ID_REFRESH_FILTERS));
    docHost.ready = true;
    docHost.filtering = false;
    EXPECT_FALSE(enabled(boxcfg_commands::ID_REFRESH_FILTERS));
}

// Time stands still unless a test moves it, so the throttling does not depend on how fast the test
// runs.
class FakeClock final : public IIOManagerClock
{
public:
    std::uint64_t NowMs() override { return now; }
    std::uint64_t now = 5000;
};

// The chart's own notices during a drag reach the bar throttled, and its end sends the point's
// last place.
TEST_F(ControlPanelWindowTest, ADragThroughTheChartSendsThrottledAndEndsWithTheLastPlace)
{
    FakeClock clock;
    // Set before CreateFrame, because that is when the factory hands panelServices to the new
    // frame.
    panelServices.clock = &clock;
    BoxCfgMatrix points = BoxCfgMatrix::Zeros(3, 1);
    points.At(0, 0) = 500;
    points.At(1, 0) = 1.4;
    points.At(2, 0) = 3;
    ASSERT_TRUE(doc->Model().SetEqualiserData(1, points));
    ASSERT_TRUE(doc->CreateFrame());
    doc->RefreshPlots(1, true);
    CRealTimeBoxCfgFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    CEqPlot* plot = doc->GetEQPlot();
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->GetPointCount(), 1);
    CTavoChartView* view = frame->EqualizerView();
    // Hands the view the record that the chart would send, so a drag can be played without mouse
    // events.
    auto notify = [&](UINT code) {
        NMCHARTPLOT record;
        record.hdr.code = code;
        record.pPlot = plot;
        view->OnChartNotify(CChartView::chartControlId, &record.hdr);
    };

    const CChartCtrl::ZoomDirection mode = CChartCtrl::GetZoomDir();
    CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_DRAGPLOT;
    // The ten moves come at 5020 to 5200 and take the point from 510 to 600. Counted from the
    // first one, 100 ms have passed at 5120 and another 100 only at 5220, after the last move, so
    // one send is expected.
    for (int step = 1; step <= 10; ++step) {
        clock.now += 20;
        plot->GetPoint(0)->SetFrequency(500.0f + 10.0f * static_cast<float>(step));
        notify(CHN_POINTDRAGGING);
    }
    EXPECT_TRUE(frame->EqualizerView()->DragTimer().isActive());
    EXPECT_EQ(bar.holds, std::vector<bool>{true});
    // 200 ms of moves every 20 ms: the one that came after 100 ms went out.
    EXPECT_EQ(bar.sent.size(), 1u);
    // Only 5 ms after the last move, too soon for the throttle. The end of the drag is sent all
    // the same, or the device would be left with an earlier place.
    clock.now += 5;
    notify(CHN_POINTCHANGED);
    CChartCtrl::m_nZoomDir = mode;
    EXPECT_EQ(bar.sent, (std::vector<int>{0, 0}));
    EXPECT_FALSE(frame->EqualizerView()->DragTimer().isActive());
    EXPECT_EQ(bar.holds, (std::vector<bool>{true, false}));
    BoxCfgMatrix stored;
    ASSERT_TRUE(doc->Model().GetEqualiserArray(1, stored));
    // The last move set 500 + 10 * 10, and that is the frequency the model must keep.
    EXPECT_FLOAT_EQ(static_cast<float>(stored.At(0, 0)), 600.0f);
}

TEST_F(ControlPanelWindowTest, AtItsFirstStartThePanelFitsItsArea)
{
    // The I/O manager's controls, larger than the area.
    const QSize controls(1150, 640);
    // Replaces the fixture's small tab before the frame is made. Its minimum of 1150 by 640
    // exceeds the area both ways, so the panel can fit only if it does not grow to its content.
    panelServices.makeBar = [this, controls](QWidget* parent, CKwtSideBar&) {
        auto* tab = new QLabel(QStringLiteral("I/O manager"), parent);
        tab->setMinimumSize(controls);
        return ControlPanelBarParts{tab, nullptr, &bar, &bar, {}, {}};
    };
    // Lower than the panel's own smallest default, as a short screen with its bars leaves.
    area.resize(900, 460);
    App().processEvents();
    ASSERT_TRUE(doc->CreateFrame());
    CRealTimeBoxCfgFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    App().processEvents();
    // Measured against the viewport and not the area itself, since the viewport is the room in
    // which the sub-windows are placed.
    const QRect room = area.viewport()->rect();
    EXPECT_TRUE(room.contains(frame->geometry()))
        << frame->geometry().width() << " x " << frame->geometry().height();
    EXPECT_EQ(frame->size(), room.size()) << "the panel takes the whole area";
    SavePicture(area, "control-panel-first-start");
}

TEST_F(ControlPanelWindowTest, PageKeysMoveTheMasterFaderExceptOnTheEqualiserTab)
{
    ASSERT_TRUE(doc->CreateFrame());
    CRealTimeBoxCfgFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    CTavoFaderCtrl* fader = frame->SideBar()->Fader();
    fader->SetValue(-20);
    QTabWidget* tabs = frame->GetTabWindow();
    auto press = [&](int tab) {
        tabs->setCurrentIndex(tab);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
        // Sent straight to the page, so the test does not depend on which widget has the keyboard
        // focus. sendEvent returns after the event is handled, so the key may live on the stack.
        QCoreApplication::sendEvent(tabs->currentWidget(), &key);
    };
    press(CRealTimeBoxCfgFrame::kIOManagerTab);
    EXPECT_GT(fader->GetValue(), -20);
    const double moved = fader->GetValue();
    press(CRealTimeBoxCfgFrame::kEqualizerTab);
    // An exact comparison is right here, because the fader must not have been touched.
    EXPECT_EQ(fader->GetValue(), moved);
    press(CRealTimeBoxCfgFrame::kConfigurationTab);
    // The key works again on the next tab, so the equaliser's tab did not switch it off for good.
    EXPECT_GT(fader->GetValue(), moved);
}

TEST_F(ControlPanelWindowTest, TheSideBarShowsTheDeviceAndBlinksAMute)
{
    // A side bar on its own, without the panel's frame, so that it changes only through the calls
    // made here.
    CKwtSideBar side;
    side.SetIOManagerBar(&bar);
    side.SetConfiguration(doc.get());
    bar.connected = false;
    side.Refresh();
    side.SetLampText("Not Connected");
    EXPECT_EQ(side.Lamp()->text(), "Not Connected");
    EXPECT_EQ(side.Lamp()->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_FALSE(side.MuteButton()->isEnabled());
    for (int p = 0; p < 4; ++p)
        EXPECT_FALSE(side.ProfileButton(p)->isEnabled()) << p;
    EXPECT_FALSE(side.DownloadButton()->isEnabled());
    // The fader stays usable without a device, unlike the mute, profile and download buttons.
    EXPECT_TRUE(side.Fader()->isEnabled());
    // Sized before the first picture is taken, so that both pictures of the button have the same
    // size and can be compared pixel by pixel.
    side.resize(side.sizeHint());
    const QImage greyed = side.DownloadButton()->grab().toImage();

    bar.connected = true;
    bar.safeMode = true;
    side.Refresh();
    // Safe mode has its own lamp text and colour although the link is up, and the buttons come on
    // with the link.
    EXPECT_EQ(side.Lamp()->text(), "Safe Mode");
    EXPECT_EQ(side.Lamp()->palette().color(QPalette::Window), QColor(255, 128, 0));
    EXPECT_TRUE(side.MuteButton()->isEnabled());
    // A button that cannot be pressed does not look as one that can: neither its face nor the
    // brightest pixel of its caption is the same.
    const QImage live = side.DownloadButton()->grab().toImage();
    ASSERT_EQ(live.size(), greyed.size());
    // Near the lower left corner, 6 pixels in and 7 up from the bottom row, which keeps it off the
    // caption and the border.
    const QPoint face(6, live.height() - 7);
    EXPECT_NE(live.pixelColor(face), greyed.pixelColor(face));
    // Finds the lightest pixel on a scale of 0 to 255, leaving out the upper third and a margin at
    // the other edges so that the button's shading and border do not count.
    const auto brightest = [](const QImage& image) {
        int most = 0;
        for (int y = image.height() / 3; y < image.height() - 4; ++y)
            for (int x = 6; x < image.width() - 6; ++x)
                most = std::max(most, image.pixelColor(x, y).lightness());
        return most;
    };
    // Requires a clear difference in the caption, not just a slightly changed shade.
    EXPECT_GT(brightest(live) - brightest(greyed), 90);

    // The caption names what a press would do, so a muted device shows Unmute. The blinking stops
    // together with the mute.
    side.ShowMute(true, true);
    EXPECT_TRUE(side.BlinkTimer().isActive());
    EXPECT_EQ(side.BlinkTimer().interval(), 800);
    EXPECT_EQ(side.MuteButton()->GetCaption(), "Unmute");
    side.ShowMute(false, false);
    EXPECT_FALSE(side.BlinkTimer().isActive());
    EXPECT_EQ(side.MuteButton()->GetCaption(), "Mute");
}

TEST(PictureCtrlWindow, AMaskOfAnotherSizeLeavesTheControlBlank)
{
    App();
    CPictureCtrl picture;
    picture.resize(120, 60);
    QImage image(60, 20, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    QImage mask(60, 20, QImage::Format_RGB32);
    mask.fill(QColor(255, 255, 255));
    // The mask is white all over, so the whole picture shows and the background appears only
    // outside it.
    ASSERT_TRUE(picture.SetBitmap(image, mask, RGB(200, 200, 200)));
    // Wider than tall: the control's width, centred vertically, the rest in the background.
    const QImage shown = picture.grab().toImage();
    // The 60 by 20 picture is doubled to 120 by 40 and centred in a height of 60, so it covers
    // rows 10 to 49. Row 30 lies inside it and row 5 above it.
    EXPECT_EQ(shown.pixelColor(60, 30), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(60, 5), QColor(200, 200, 200));

    // The mask is one row taller than the picture. The refusal also drops the picture loaded
    // before, so the control does not go on showing the old one.
    EXPECT_FALSE(picture.SetBitmap(image, QImage(60, 21, QImage::Format_RGB32), RGB(1, 2, 3)));
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_TRUE(picture.Picture().isNull());
    // Two empty images agree in size but are still refused.
    EXPECT_FALSE(picture.SetBitmap(QImage(), QImage(), 0));
}

} // namespace
