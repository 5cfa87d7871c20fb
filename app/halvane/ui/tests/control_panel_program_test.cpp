// The program's control panel: made and shown at start-up in the main window's MDI area, hidden
// by its close box, shown again by its command, and opened where it was when the program last
// ended.
#include "CaptureSink.h"
#include "GuiTestSupport.h"

#include "com/Bstr.h"
#include "device/ui/ControlPanelFrame.h"
#include "device/ui/IOManagerBar.h"
#include "device/ui/ParaEQDlgBar.h"
#include "device/ui/SideBar.h"
#include "halvane/AppHelpers.h"
#include "halvane/Messages.h"
#include "halvane/ui/ControlPanelWindow.h"
#include "widgets/ui/LiveControls.h"
#include "halvane/ui/ProgramCommands.h"
#include "halvane/ui/SpkrMeasureProgramHost.h"
#include "link/LinkDebug.h"
#include "link/LinkMsg.h"
#include "measure/DeviceBusy.h"
#include "measure/SpkrMeasureWizModel.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/MatrixConvert.h"
#include "shell/ThreadRegistry.h"
#include "tesk/ChartCtrl.h"
#include "tesk/ChartView.h"
#include "tesk/ChartWidget.h"
#include "tesk/EqPlot.h"
#include "tesk/TPreviewView.h"
#include "workspace/TavoViewerSubDoc.h"
#include "workspace/ui/PelmComboBox.h"
#include <numrt/Numrt.h>
#include <testing/ChildProcess.h>
#include <testing/WaitFor.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <QMdiArea>
#include <QPointer>
#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <utility>

using namespace gui_test;

namespace {

namespace fs = std::filesystem;

class ControlPanelProgramTest : public ::testing::Test
{
protected:
    void SetUp() override { Application(); }
    void TearDown() override
    {
        if (m_program) {
            m_program->Stop();
            m_program.reset();
        }
        // The program works in its documents folder, which goes with the test's settings.
        fs::current_path(m_workingFolder);
    }

    CProgram& Start()
    {
        CRegistrySettingsStore user(kRegistryKey, "Halvane V1");
        user.WriteInt(kSectionWarnings, WarningFlagName(IDS_FIRST_RUN_COMMS), 1);
        if (!m_port.empty()) {
            user.WriteInt(kSectionApplication, "PortType", 2);
            user.WriteString(kSectionApplication, "CommPort", m_port);
        }
        CAppEnvironment environment;
        environment.executablePath = (m_private.Folder().Path() / "bin" / "halvane").string();
        environment.folders = m_private.Folders();
        fs::create_directories(environment.folders.documentsFolder);
        m_program = std::make_unique<CProgram>(std::move(environment));
        m_program->Window().SetSplashHold(0);
        m_program->App().SetWorkerWait(300);
        EXPECT_TRUE(m_program->Start());
        QCoreApplication::processEvents();
        return *m_program;
    }
    void Stop()
    {
        m_program->Stop();
        m_program.reset();
    }
    CRealTimeBoxCfgFrame* Panel()
    {
        auto* window =
            dynamic_cast<CControlPanelWindow*>(m_program->Workspace().ControlPanel().Window());
        return window ? window->Frame() : nullptr;
    }

    fs::path m_workingFolder = fs::current_path();
    app_test::PrivateSettings m_private;
    CaptureSink m_sink;
    std::unique_ptr<CProgram> m_program;
    std::string m_port;
};

// The same program against the simulated device on a pseudo-terminal, with the link's sent
// lines of the types looked for collected.
class ControlPanelDeviceTest : public ControlPanelProgramTest
{
protected:
    void SetUp() override
    {
        ControlPanelProgramTest::SetUp();
        m_port = m_private.Folder().File("port");
        ASSERT_TRUE(m_devsim.Start(
            {sorvan::testing::ChildProcess::Program("devsim"), "--pty", "--link", m_port}, true));
        SetLinkDebugSink([this](int type, const std::string& text, LinkDebugColour) {
            if ((type == MSG_SOVOL || type == MSG_EWRITE || type == MSG_MUTE) &&
                text.rfind("<TX>", 0) == 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_sent.emplace_back(type, text);
            }
        });
    }
    void TearDown() override
    {
        SetLinkDebugSink({});
        ControlPanelProgramTest::TearDown();
    }
    std::vector<std::pair<int, std::string>> Sent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    void ClearSent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.clear();
    }
    template <class Condition> bool Until(Condition condition, int ms = 30000)
    {
        return app_test::WaitForCondition(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return condition();
            },
            ms);
    }

    sorvan::testing::ChildProcess m_devsim;
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_sent;
};

TEST_F(ControlPanelProgramTest, ClosingHidesThePanelAndTheNextRunOpensItWhereItWas)
{
    CProgram& program = Start();
    CMainFrame& frame = *program.MainFrame();
    frame.show();
    ASSERT_TRUE(program.Workspace().HasControlPanel());
    QPointer<CRealTimeBoxCfgFrame> panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->mdiArea(), frame.MdiArea());
    EXPECT_EQ(panel->windowTitle(), kControlPanelTitle);
    EXPECT_TRUE(panel->isVisible());
    // The first run opens it where the settings' default puts it, inside the window area.
    const QSize room = frame.MdiArea()->viewport()->size();
    EXPECT_EQ(panel->geometry(),
              QRect(0, 0, std::min(970, room.width()), std::min(630, room.height())));

    panel->close();
    QCoreApplication::processEvents();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    frame.Actions().UpdateAll();
    EXPECT_TRUE(frame.Actions().Action(ID_CONTROL_PANEL)->isEnabled());
    EXPECT_TRUE(frame.Router().Run(ID_CONTROL_PANEL));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(Panel(), panel.data()) << "shown again, not made anew";

    panel->setGeometry(QRect(30, 20, 700, 500));
    Stop();
    EXPECT_EQ(panel, nullptr);

    Start();
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Panel()->geometry(), QRect(30, 20, 700, 500));
}

// A first start's panel: the settings' default place (970 x 630 at the area's corner) where the
// area holds it, and fitted inside the area of a smaller main window, as a first start's
// 1100 x 720 gives, rather than cut off at its edges. Pictured as
// screenshots/control-panel-first-start-<width>x<height>.png.
TEST_F(ControlPanelProgramTest, AFirstStartsPanelLiesInsideTheWindowArea)
{
    // The larger window first: what its run keeps is the default place again.
    for (const QSize size : {QSize(1600, 1000), QSize(1100, 720)}) {
        SCOPED_TRACE(size.width());
        CProgram& program = Start();
        CMainFrame& frame = *program.MainFrame();
        frame.resize(size);
        frame.show();
        QCoreApplication::processEvents();
        CRealTimeBoxCfgFrame* panel = Panel();
        ASSERT_NE(panel, nullptr);
        const QRect area(QPoint(0, 0), frame.MdiArea()->viewport()->size());
        if (area.width() >= 970 && area.height() >= 630)
            EXPECT_EQ(panel->geometry(), QRect(0, 0, 970, 630));
        else
            EXPECT_EQ(panel->geometry(),
                      QRect(0, 0, std::min(970, area.width()), std::min(630, area.height())));
        EXPECT_TRUE(area.contains(panel->geometry()))
            << panel->width() << "x" << panel->height() << " in " << area.width() << "x"
            << area.height();
        EXPECT_TRUE(frame.grab().save(ScreenshotFile("control-panel-first-start-" +
                                                     std::to_string(size.width()) + "x" +
                                                     std::to_string(size.height()))));
        Stop();
    }
}

// The chart window's print commands are the File menu's, on while a chart is the active view:
// Print Preview shows the panel's equaliser chart and Ctrl+P asks for the printer.
TEST_F(ControlPanelProgramTest, TheFileMenuPrintsTheActiveChartWindow)
{
    CProgram& program = Start();
    CMainFrame& frame = *program.MainFrame();
    frame.show();
    QPointer<CRealTimeBoxCfgFrame> panel = Panel();
    ASSERT_NE(panel, nullptr);
    panel->close();
    QCoreApplication::processEvents();
    for (unsigned id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW}) {
        QAction* item = MenuItem(frame, "File", id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_FALSE(item->isEnabled()) << "no chart window is active: " << id;
    }
    QAction* quick = ToolBarButton(frame, "Standard", ID_FILE_PRINT_DIRECT);
    ASSERT_NE(quick, nullptr);
    frame.Actions().UpdateAll();
    EXPECT_FALSE(quick->isEnabled());

    QAction* show = MenuItem(frame, "Kwt", ID_CONTROL_PANEL);
    ASSERT_NE(show, nullptr);
    show->trigger();
    ASSERT_TRUE(panel->isVisible());
    panel->GetTabWindow()->setCurrentIndex(CRealTimeBoxCfgFrame::kEqualizerTab);
    panel->resize(900, 560);
    QCoreApplication::processEvents();
    QAction* preview = MenuItem(frame, "File", ID_FILE_PRINT_PREVIEW);
    ASSERT_TRUE(preview->isEnabled());
    EXPECT_TRUE(MenuItem(frame, "File", ID_FILE_PRINT)->isEnabled());
    frame.Actions().UpdateAll();
    EXPECT_TRUE(quick->isEnabled());
    preview->trigger();
    CTavoChartView* view = panel->EqualizerView();
    CTPreviewView* shown = view->GetPreview();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown->grab().save(ScreenshotFile("print-preview-chart")));
    shown->close();
    QCoreApplication::processEvents();

    // Ctrl+P opens the print dialog; cancelled, nothing is printed.
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    EXPECT_EQ(frame.Actions().Action(ID_FILE_PRINT)->shortcut(), QKeySequence(QKeySequence::Print));
    QString asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            asked = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        }
    });
    answer.start(20);
    QTest::keySequence(&frame, QKeySequence::Print);
    answer.stop();
    EXPECT_EQ(asked, "QPrintDialog");
    EXPECT_TRUE(view->GetPrintedPages().empty());
}

// The Chart Tools bar's Add Point button puts the panel's equaliser chart in add-point mode, and
// the next click on the chart adds a point there, which becomes the profile's.
TEST_F(ControlPanelProgramTest, TheAddPointButtonAddsAnEqualiserPointWhereTheUserClicks)
{
    CProgram& program = Start();
    CMainFrame& frame = *program.MainFrame();
    frame.show();
    CRealTimeBoxCfgFrame* panel = Panel();
    ASSERT_NE(panel, nullptr);
    panel->GetTabWindow()->setCurrentIndex(CRealTimeBoxCfgFrame::kEqualizerTab);
    panel->resize(900, 560);
    QCoreApplication::processEvents();
    CRTParaEQChartView* view = panel->EqualizerView();
    ASSERT_NE(view, nullptr);
    CEqPlot* plot = view->GetConfigDoc().GetEQPlot();
    ASSERT_NE(plot, nullptr);
    const int before = plot->GetPointCount();
    ASSERT_LT(before, 7) << "no warning comes first";

    QAction* button = ToolBarButton(frame, "Chart Tools", ID_CHART_ADDPOINT);
    ASSERT_NE(button, nullptr);
    frame.Actions().UpdateAll();
    ASSERT_TRUE(button->isEnabled());
    QWidget* tool = frame.ToolBar("Chart Tools")->widgetForAction(button);
    ASSERT_NE(tool, nullptr);
    QTest::mouseClick(tool, Qt::LeftButton);
    ASSERT_EQ(CChartCtrl::GetZoomDir(), CChartCtrl::ZOOM_ADDPOINT);

    CChartCtrl* chart = view->GetChartCtrl();
    QWidget* surface = view->GetChartWidget();
    surface->repaint();
    const CRect& area = chart->GetPlotRect();
    ASSERT_GT(area.Width(), 0);
    const QPoint at(area.left + area.Width() / 3, area.top + area.Height() / 2);
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(plot->GetPointCount(), before + 1);
    EXPECT_FLOAT_EQ(plot->GetPoint(before)->GetFrequency(), chart->LPtoXDP(at.x()));
    CBoxCfgSubDoc& doc =
        dynamic_cast<CControlPanelWindow*>(program.Workspace().ControlPanel().Window())->Document();
    EXPECT_TRUE(app_test::WaitForCondition(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            BoxCfgMatrix stored;
            return doc.Model().GetEqualiserArray(doc.GetCurrentProfile(), stored) &&
                   stored.columns == before + 1;
        },
        5000))
        << "the new point is the profile's";
    if (CChartCtrl::GetZoomDir() == CChartCtrl::ZOOM_ADDPOINT)
        CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_NONE;
}

// Without a device the panel's filter chart says that none was found and how its filters come.
TEST_F(ControlPanelProgramTest, TheFiltersChartSaysNoDeviceWasFound)
{
    CProgram& program = Start();
    program.MainFrame()->show();
    CRealTimeBoxCfgFrame* panel = Panel();
    ASSERT_NE(panel, nullptr);
    panel->GetTabWindow()->setCurrentIndex(CRealTimeBoxCfgFrame::kFiltersTab);
    panel->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_NE(panel->GetFiltersView(), nullptr);
    EXPECT_EQ(panel->GetFiltersView()->HintText().toStdString(), kRTFiltersHintNoDevice);
    EXPECT_TRUE(panel->grab().save(ScreenshotFile("control-panel-filters-disconnected")));
}

// A measurement holds the device: the panel keeps the bar's polling held until it lets go, also
// after a drag of an equaliser point ends.
TEST_F(ControlPanelProgramTest, AMeasurementHoldingTheDeviceKeepsThePollingHeld)
{
    Start();
    ASSERT_NE(Panel(), nullptr);
    CRTParaEQThrottle& throttle = Panel()->EqualizerView()->Throttle();
    EXPECT_FALSE(throttle.IsHoldingPolling());
    {
        CDeviceBusy measuring;
        throttle.UpdatePollingHold();
        EXPECT_TRUE(throttle.IsHoldingPolling());
        ASSERT_TRUE(throttle.OnDragBegin(kChartDragMode));
        throttle.OnDragEnd(kChartDragMode, 0);
        EXPECT_TRUE(throttle.IsHoldingPolling());
    }
    // The panel's own check lets go once the count is back at 0.
    EXPECT_TRUE(app_test::WaitForCondition(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return !throttle.IsHoldingPolling();
        },
        5000));
}

// The bar's toggle and Escape act on the panel that shows the bar, not on the bar's tab page.
TEST_F(ControlPanelProgramTest, TheBarsToggleAndEscapeActOnThePanelThatShowsIt)
{
    CProgram& program = Start();
    program.MainFrame()->show();
    CRealTimeBoxCfgFrame* panel = Panel();
    ASSERT_NE(panel, nullptr);
    CIOManagerBar* bar = program.IOManagerBar();
    ASSERT_NE(bar, nullptr);
    QTabWidget* tabs = panel->GetTabWindow();
    ASSERT_EQ(tabs->widget(CRealTimeBoxCfgFrame::kIOManagerTab), bar);
    IIOManagerBar& shared = program.App().GetControlPanelBar();
    ASSERT_EQ(&shared, static_cast<IIOManagerBar*>(bar));

    tabs->setCurrentIndex(CRealTimeBoxCfgFrame::kConfigurationTab);
    EXPECT_FALSE(shared.IsWindowShown()) << "another tab is shown";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &escape);
    EXPECT_TRUE(panel->isVisible()) << "Escape hides only a panel that shows the bar";

    shared.ToggleWindow();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(tabs->currentIndex(), CRealTimeBoxCfgFrame::kIOManagerTab);
    EXPECT_TRUE(bar->isVisible()) << "the tab page itself stays shown";
    EXPECT_TRUE(shared.IsWindowShown());
    shared.ToggleWindow();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(shared.IsWindowShown());
    shared.ToggleWindow();
    ASSERT_TRUE(panel->isVisible());
    QCoreApplication::sendEvent(bar, &escape);
    EXPECT_FALSE(panel->isVisible());

    // The panel goes; the bar stays the program's, back in the main window and hidden.
    QPointer<CIOManagerBar> kept = bar;
    program.Workspace().DeleteControlPanel();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->parentWidget(), program.MainFrame());
    EXPECT_FALSE(kept->isVisible());
    EXPECT_EQ(&program.App().GetControlPanelBar(), static_cast<IIOManagerBar*>(bar));
    bar->ToggleWindow();
    EXPECT_TRUE(bar->isVisible()) << "without the panel the bar toggles its own dock";
}

// The microphone chosen in the bar's correction box, with the microphone as the input, is the
// one the speaker measurement takes its correction from; through another input none is.
TEST_F(ControlPanelProgramTest, AMeasurementThroughTheMicrophoneTakesTheBarsMicrophone)
{
    CProgram& program = Start();
    CIOManagerBar* bar = program.IOManagerBar();
    ASSERT_NE(bar, nullptr);
    com::ComPtr<IMicrophones> microphones;
    ASSERT_EQ(program.App().GetNameLibrary()->get_Microphones(microphones.Put()), S_OK);
    com::ComPtr<IMicrophone> microphone;
    ASSERT_EQ(microphones->Add(com::ComBstr(u"SN-77").Get(), microphone.Put()), S_OK);
    ASSERT_EQ(microphone->put_Scale(0.5f), S_OK);
    ASSERT_EQ(microphone->put_Delay(12), S_OK);
    ASSERT_EQ(microphone->put_SampleRate(96000), S_OK);
    {
        COleSafeArray response;
        MatlabToSafeArray(numrt::column({0.5, 0.25, 0.125}), response);
        ASSERT_EQ(microphone->put_Data(response), S_OK);
    }
    com::ComBstr id;
    ASSERT_EQ(microphone->get_ID(id.Put()), S_OK);
    bar->RefreshMicrophones();

    // The user picks the microphone input, then the microphone in the box.
    bar->Model().SetInputSource(iomanager::kMicrophone);
    bar->Refresh();
    CPelmComboBox* box = bar->CorrectionBox();
    const int entry = box->findText(QStringLiteral("SN-77"));
    ASSERT_GE(entry, 0);
    EXPECT_EQ(box->itemText(box->count() - 1).toStdString(), kNoMicCorrection);
    emit box->activated(entry);
    EXPECT_EQ(program.App().Settings().m_strLastMicrophoneSN, com::Utf8FromBstr(id.Get()));

    CSpkrMeasureProgramHost host(program.App(), [&program] { return program.MainFrame(); });
    EXPECT_EQ(host.GetSelectedMicrophone().Get(), microphone.Get());
    // Threads wait at the gate until the main window shows, which no idle pass does here.
    StartupGate().SetEvent();
    GetThreadRegistry().DropEndedThreads();
    const std::size_t threads = GetThreadRegistry().GetCount();
    {
        CSpkrMeasureWizModel wiz(host);
        wiz.StartMeasurement(0);
        const MeasureRequest& request = wiz.LastRequest();
        EXPECT_FLOAT_EQ(request.micScale, 0.5f);
        EXPECT_EQ(request.micDelay, 12);
        EXPECT_EQ(request.micSampleRate, 96000);
        ASSERT_EQ(request.micData.rows(), 3);
        EXPECT_DOUBLE_EQ(request.micData.value(2), 0.25);

        bar->Model().SetInputSource(0);
        EXPECT_FALSE(host.GetSelectedMicrophone()) << "measured through another input";
        wiz.StartMeasurement(0);
        EXPECT_EQ(wiz.LastRequest().micData.rows(), 1);
        // No device answers: the pass is cancelled and must end before the program does.
        wiz.ResetProcess();
    }
    EXPECT_TRUE(sorvan::testing::WaitFor(
        [threads] {
            QCoreApplication::processEvents();
            GetThreadRegistry().DropEndedThreads();
            return GetThreadRegistry().GetCount() <= threads;
        },
        20000));
}

// The panel's first tab is the program's one bar: it connects, the side bar says so, the fader
// sets the device's volume and an equaliser point dragged on the panel reaches the device.
TEST_F(ControlPanelDeviceTest, TheIOManagerTabIsTheProgramsBarAndCarriesThePanelsTraffic)
{
    CProgram& program = Start();
    program.MainFrame()->show();
    CRealTimeBoxCfgFrame* panel = Panel();
    ASSERT_NE(panel, nullptr);
    CIOManagerBar* bar = program.IOManagerBar();
    ASSERT_NE(bar, nullptr);
    QTabWidget* tabs = panel->GetTabWindow();
    EXPECT_EQ(tabs->widget(CRealTimeBoxCfgFrame::kIOManagerTab), bar);
    EXPECT_EQ(tabs->tabText(CRealTimeBoxCfgFrame::kIOManagerTab), QStringLiteral("IO Manager"));
    EXPECT_EQ(panel->Bar().bar, static_cast<IIOManagerBar*>(bar));
    EXPECT_EQ(&program.App().GetControlPanelBar(), static_cast<IIOManagerBar*>(bar));
    int bars = 0;
    for (QDockWidget* dock : program.MainFrame()->findChildren<QDockWidget*>())
        bars += dynamic_cast<CIOManagerBar*>(dock) != nullptr ? 1 : 0;
    EXPECT_EQ(bars, 1);

    CKwtSideBar& side = *panel->SideBar();
    ASSERT_TRUE(Until([&] {
        return side.Lamp()->text() == QStringLiteral("Connected") && bar->Model().IsModeKnown() &&
               bar->Model().IsEQCacheValid();
    })) << side.Lamp()->text().toStdString();
    EXPECT_EQ(side.Model().LampColour(), kLampGreen);
    EXPECT_TRUE(side.Model().AreButtonsEnabled());

    // The master fader moved by its key: the device is asked for the new volume.
    ClearSent();
    tabs->setCurrentIndex(CRealTimeBoxCfgFrame::kIOManagerTab);
    const double before = side.Fader()->GetValue();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QCoreApplication::sendEvent(side.Fader(), &key);
    ASSERT_NE(side.Fader()->GetValue(), before);
    auto sent = [&](int type) {
        for (const auto& line : Sent())
            if (line.first == type)
                return true;
        return false;
    };
    EXPECT_TRUE(Until([&] { return sent(MSG_SOVOL); })) << "no volume sent";
    EXPECT_FLOAT_EQ(bar->Model().ShownVolume(), static_cast<float>(side.Fader()->GetValue()));

    // The mute button asks the device through the bar's link and shows the request at once.
    ClearSent();
    const bool mutedBefore = bar->IsMuted() != FALSE;
    QTest::mouseClick(side.MuteButton(), Qt::LeftButton);
    EXPECT_EQ(side.Model().ShownMute(), mutedBefore ? 0 : 1);
    EXPECT_TRUE(Until([&] { return sent(MSG_MUTE); })) << "no mute sent";

    // A profile button selects that profile in the device, whose status then reports it.
    QTest::mouseClick(side.ProfileButton(2), Qt::LeftButton);
    EXPECT_TRUE(Until([&] { return bar->Model().CurrentProfile() == 2; }));
    EXPECT_TRUE(side.ProfileButton(2)->GetValue());

    // One point of the current profile dragged: its last place goes out through the bar's ring.
    auto* window = dynamic_cast<CControlPanelWindow*>(program.Workspace().ControlPanel().Window());
    CBoxCfgSubDoc& doc = window->Document();
    const int profile = doc.GetCurrentProfile();
    ASSERT_EQ(bar->Model().CurrentProfile(), profile);
    BoxCfgMatrix points = BoxCfgMatrix::Zeros(3, 1);
    points.At(0, 0) = 500;
    points.At(1, 0) = 1.4;
    points.At(2, 0) = 3;
    ASSERT_TRUE(doc.Model().SetEqualiserData(profile, points));
    doc.RefreshPlots(profile, true);
    CEqPlot* plot = doc.GetEQPlot();
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->GetPointCount(), 1);
    CTavoChartView* view = panel->EqualizerView();
    auto notify = [&](UINT code) {
        NMCHARTPLOT record;
        record.hdr.code = code;
        record.pPlot = plot;
        view->OnChartNotify(CChartView::chartControlId, &record.hdr);
    };
    ClearSent();
    const CChartCtrl::ZoomDirection mode = CChartCtrl::GetZoomDir();
    CChartCtrl::m_nZoomDir = CChartCtrl::ZOOM_DRAGPLOT;
    plot->GetPoint(0)->SetFrequency(640.0f);
    notify(CHN_POINTDRAGGING);
    notify(CHN_POINTCHANGED);
    CChartCtrl::m_nZoomDir = mode;
    ASSERT_TRUE(Until([&] { return sent(MSG_EWRITE); })) << "no point sent";
    EXPECT_GE(bar->Model().EQWriteIndex(), 0);
    // The device's EQ read back holds the new place of that point.
    iomanager::EqCache cache{};
    ASSERT_TRUE(Until([&] {
        return !bar->Model().IsRereadEQWanted() && bar->Model().CopyEQCache(cache) &&
               std::bit_cast<float>(cache[static_cast<std::size_t>(profile * 20)]) == 640.0f;
    }));
    panel->showMaximized();
    tabs->setCurrentIndex(CRealTimeBoxCfgFrame::kIOManagerTab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->grab().save(ScreenshotFile("control-panel-io-manager")));

    // A measurement laid into the equaliser through the panel's viewer, under the equaliser's bar.
    CTavoViewerSubDoc* viewer = window->Viewer();
    ASSERT_NE(viewer, nullptr);
    IProject* scratch = program.App().GetControlPanelProject();
    ASSERT_NE(scratch, nullptr);
    com::ComPtr<IData> items;
    ASSERT_EQ(scratch->get_Data(items.Put()), S_OK);
    com::ComPtr<IDatum> datum;
    ASSERT_EQ(items->Add(com::ComBstr(u"Room").Get(), datum.Put()), S_OK);
    std::vector<double> impulse(2048, 0.0);
    for (std::size_t n = 20; n < impulse.size(); ++n)
        impulse[n] = 0.8 * std::pow(0.97, static_cast<double>(n - 20)) *
                     std::cos(0.05 * static_cast<double>(n - 20));
    {
        COleSafeArray values;
        MatlabToSafeArray(numrt::column(impulse), values);
        ASSERT_EQ(datum->put_Data(values), S_OK);
    }
    ASSERT_EQ(datum->put_SampleRate(48000), S_OK);
    const int plotsBefore = doc.ChartData(CBoxCfgSubDoc::kEqualizer).GetPlotCount();
    // The viewer's worker waits at the gate until the main window shows, which no idle pass does
    // here.
    StartupGate().SetEvent();
    viewer->AddItem(com::QueryAs<_Collectable>(datum.Get()).Get(), 0, false);
    EXPECT_EQ(doc.ChartData(CBoxCfgSubDoc::kEqualizer).GetPlotCount(), plotsBefore + 1);
    ASSERT_NE(viewer->GetWorker(), nullptr);
    EXPECT_TRUE(Until([&] { return !viewer->GetWorker()->IsBusy(); }));
    tabs->setCurrentIndex(CRealTimeBoxCfgFrame::kEqualizerTab);
    EXPECT_TRUE(panel->EqualizerBar()->isVisible());
    EXPECT_TRUE(panel->EqualizerBar()->IsEQCommandEnabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->grab().save(ScreenshotFile("control-panel")));
}

// With the device the filter chart asks for the side bar's Download.
TEST_F(ControlPanelDeviceTest, TheFiltersChartAsksForDownload)
{
    CProgram& program = Start();
    program.MainFrame()->show();
    CRealTimeBoxCfgFrame* panel = Panel();
    ASSERT_NE(panel, nullptr);
    CIOManagerBar* bar = program.IOManagerBar();
    ASSERT_NE(bar, nullptr);
    CKwtSideBar& side = *panel->SideBar();
    ASSERT_TRUE(Until([&] {
        return side.Lamp()->text() == QStringLiteral("Connected") && bar->Model().IsModeKnown();
    })) << side.Lamp()->text().toStdString();
    panel->GetTabWindow()->setCurrentIndex(CRealTimeBoxCfgFrame::kFiltersTab);
    panel->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_NE(panel->GetFiltersView(), nullptr);
    EXPECT_EQ(panel->GetFiltersView()->HintText().toStdString(), kRTFiltersHintConnected);
    EXPECT_TRUE(panel->grab().save(ScreenshotFile("control-panel-filters-connected")));

    // The button the hint names is there and on.
    EXPECT_TRUE(side.DownloadButton()->isEnabled());
}

} // namespace
