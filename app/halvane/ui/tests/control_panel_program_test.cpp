// The program's control panel: made and shown at start-up in the main window's MDI area, hidden
// by its close box, shown again by its command, and opened where it was when the program last
// ended.
#include "CaptureSink.h"
#include "GuiTestSupport.h"

#include "device/ui/ControlPanelFrame.h"
#include "halvane/AppHelpers.h"
#include "halvane/Messages.h"
#include "halvane/ui/ControlPanelWindow.h"
#include "halvane/ui/ProgramCommands.h"
#include "measure/DeviceBusy.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QPointer>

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
        CRegistrySettingsStore(kRegistryKey, "Halvane V1")
            .WriteInt(kSectionWarnings, WarningFlagName(IDS_FIRST_RUN_COMMS), 1);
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
    // The first run opens it where the settings' default puts it.
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 970, 630));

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

} // namespace
