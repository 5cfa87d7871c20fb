// The wizard sheet, the warning dialog, the options sheet, the progress dialog and the link
// debug window, headless, with pictures of each for a reader to look at.
#include <testing/ChildProcess.h>
#include <testing/WaitFor.h>
#include "GuiTestSupport.h"
#include "LinkFixture.h"

#include "halvane/DialogServices.h"
#include "halvane/ui/LinkDebugWindow.h"
#include "halvane/ui/OptionsSheet.h"
#include "widgets/ui/WarningDialog.h"
#include "link/LinkRS232.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace gui_test;

namespace {

using sorvan::testing::ChildProcess;

// Pending events are run first so that layout and painting have caught up before the widget is
// grabbed. A picture that cannot be written fails the test, but the test goes on.
void Save(QWidget& widget, const std::string& name)
{
    QApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(PictureFile(name))));
}

// Runs the Qt event loop between checks of the condition, up to 20 ms a round. A plain wait would
// block this thread, and the windows living on it would get no events, so nothing they show could
// change.
template <class Condition> bool ProcessUntil(Condition condition, int timeoutMs)
{
    return sorvan::testing::WaitFor(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        timeoutMs, 10);
}

class WarningDialogTest : public WindowFixture
{
};

TEST_F(WarningDialogTest, ASwitchedOffMessageGoesToTheStatusBarWithTheUsersAnswer)
{
    CVeskelApp& app = StartApp();
    // The flags object works on the application above, so an answer stored through a dialog can be
    // read back from app.
    CAppWarningFlags flags(app);
    ASSERT_TRUE(flags.IsFirstCopy());
    {
        CWarningModel question(4242, "Delete the old\nmeasurements?", MB_YESNO | MB_ICONQUESTION,
                               flags);
        // Ask blocks until the dialog is closed, so the user's part is queued beforehand. The zero
        // timer fires once the dialog's own event loop runs, when the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* warning = static_cast<CWarningDlg*>(dialog);
            warning->CheckBox()->setChecked(true);
            EXPECT_EQ(warning->AcceptButton()->text(), "&Yes");
            Save(*warning, "warning-dialog.png");
            warning->CancelButton()->click();
        });
        // On a Yes/No question the cancel button counts as No, so the result is IDNO and not
        // IDCANCEL.
        EXPECT_EQ(CWarningDlg::Ask(question, &Frame()), IDNO);
    }
    EXPECT_EQ(app.GetWarningFlag(4242, 0), IDNO);
    CWarningModel again(4242, "Delete the old\nmeasurements?", MB_YESNO, flags);
    // No timer is queued this time: the stored answer must come back without a dialog, because
    // nothing here would close one. The line break in the message becomes a space in the status
    // bar.
    EXPECT_EQ(CWarningDlg::Ask(again, &Frame()), IDNO);
    EXPECT_EQ(Frame().statusBar()->currentMessage(), "Delete the old measurements?");
    // Without a main window nothing shows and the default answers.
    CWarningModel unseen(4343, "Unseen", MB_YESNO, flags);
    EXPECT_EQ(CWarningDlg::Ask(unseen, nullptr), IDYES);
}

TEST_F(WarningDialogTest, CancelAndASecondCopyStoreNothing)
{
    CVeskelApp& app = StartApp();
    CAppWarningFlags flags(app);
    {
        CWarningModel message(4444, "Saved.", MB_OKCANCEL, flags);
        QTimer::singleShot(0, [&] {
            auto* warning = static_cast<CWarningDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(warning, nullptr);
            warning->CheckBox()->setChecked(true);
            // Rejecting the dialog must win over the ticked box: the answer is IDCANCEL and it is
            // not remembered.
            warning->reject();
        });
        EXPECT_EQ(CWarningDlg::Ask(message, &Frame(), {}), IDCANCEL);
    }
    // The second argument comes back when no flag is stored. No button has the value -5, so seeing
    // it proves that nothing was written for 4444.
    EXPECT_EQ(app.GetWarningFlag(4444, -5), -5);
    // An application that is not the first running copy.
    CVeskelApp second(
        CVeskelApp::Parts{m_store, m_links, m_dataModel, m_numeric, m_late, m_workspace},
        Environment());
    // The rest only means something if this application really counts as a later copy, hence the
    // assertion.
    ASSERT_EQ(second.IsFirstCopy(), 0);
    CAppWarningFlags secondFlags(second);
    CWarningModel message(4444, "Saved.", MB_OK, secondFlags);
    QTimer::singleShot(0, [&] {
        auto* warning = static_cast<CWarningDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(warning, nullptr);
        warning->CheckBox()->setChecked(true);
        warning->AcceptButton()->click();
    });
    EXPECT_EQ(CWarningDlg::Ask(message, &Frame(), {}), IDOK);
    // The box was ticked and the message accepted with OK, yet the flag is still unset, because a
    // later copy does not store answers.
    EXPECT_EQ(app.GetWarningFlag(4444, -5), -5);
}

TEST(OptionsSheetTest, ApplyReconnectsOnlyOnAPortOrTypeChange)
{
    Application();
    app_test::TempFolder folder;
    app_test::TempFolder dev;
    app_test::TempFolder sys;
    // Three device names are created while the sys folder stays empty. The page then lists two
    // ports, the ttyUSB ones; ttyS0 is left out.
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyS0"})
        std::ofstream(dev.Path() / name).put('\n');
    CAppSettings settings;
    settings.m_strWorkspacePath = folder.Path().string();
    settings.m_strGlobalTemplate = folder.File("Names.mdx");
    settings.m_nPortType = LINK_TYPE_RS232;
    settings.m_strCommPort = dev.File("ttyUSB0");
    CountingActions actions(true);
    CConfigPageModel model(settings, actions, CLinkRS232::GetSerialDevices(dev.Path(), sys.Path()));
    COptionsSheet sheet(model);
    std::string shown;
    // Errors are caught in a string here, so the test can compare the text after a refused Apply.
    sheet.showError = [&](const std::string& text) { shown = text; };
    sheet.show();
    CConfigPropPg& page = *sheet.ConfigPage();
    ASSERT_EQ(page.PortName()->count(), 2);
    EXPECT_EQ(page.PortName()->currentText().toStdString(), dev.File("ttyUSB0"));
    Save(sheet, "options-configuration.png");

    EXPECT_TRUE(sheet.Apply()) << shown;
    EXPECT_TRUE(actions.links.empty());
    page.PortName()->setCurrentIndex(1);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is emitted by hand.
    emit page.PortName()->activated(1);
    EXPECT_TRUE(sheet.Apply());
    EXPECT_TRUE(sheet.Apply());
    page.Usb()->click();
    EXPECT_FALSE(page.PortName()->isEnabled());
    EXPECT_TRUE(sheet.Apply());
    // Four calls to Apply gave two reconnects: one for the move to ttyUSB1 and one for the switch
    // to USB, whose entry has no port. The first call and the repeated one changed nothing and
    // added no entry.
    EXPECT_EQ(actions.links, (std::vector<std::string>{"2:" + dev.File("ttyUSB1"), "1:"}));
    Save(sheet, "options-configuration-usb.png");

    // This folder was never created, so Apply must refuse it and report the missing directory.
    page.ProjectLocation()->setText(QString::fromStdString(folder.File("gone")));
    EXPECT_FALSE(sheet.Apply());
    EXPECT_EQ(shown, kDirectoryMissing);
}

class LinkDebugWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        UsePrivateRuntimeFolder();
        // Must be set before a test body creates its settings store, so that the configuration
        // lands in the private folder.
        setenv("XDG_CONFIG_HOME", m_settings.Folder().File("config").c_str(), 1);
    }
    // These are static members of CLink and outlive the test, so they are put back for whichever
    // test runs next.
    void TearDown() override
    {
        CLink::ms_strPortName.clear();
        CLink::ms_bUseHWFlowCtrl = 1;
    }
    app_test::PrivateSettings m_settings;
};

TEST_F(LinkDebugWindowTest, ShowsTheTrafficOfADevsimSession)
{
    app_test::TempFolder folder;
    const std::string port = folder.File("port");
    ChildProcess devsim;
    ASSERT_TRUE(devsim.Start({ChildProcess::Program("devsim"), "--pty", "--link", port}, true));
    sLinkTimings timings = FastTimings();
    timings.nReplyTimeoutMs = 0;
    timings.nPortLockMs = 2000;
    CLink::SetTimings(timings);
    CRegistrySettingsStore store(kRegistryKey, kLinkDebugApplication);
    CDeviceLinkFactory factory;
    {
        CLinkDebugWindow window(store, nullptr);
        EXPECT_EQ(window.Open(), 1);
        EXPECT_EQ(window.Open(), 0);
        // Declared after the window, so it is destroyed first and never holds a pointer to a dead
        // window.
        CLinkOwner owner(factory);
        owner.SetDebugWindow(&window);
        owner.SetLinkType(LINK_TYPE_RS232, port, FLOW_HARDWARE);
        const auto text = [&] {
            // The dialog can be absent, and an empty text then simply fails the searches below.
            return window.Dialog() != nullptr ? window.Dialog()->Text()->toPlainText().toStdString()
                                              : std::string();
        };
        // Setting the link type closes the debug window, as the last test checks through the
        // application, so it is opened again before the traffic starts.
        window.Open();
        ASSERT_TRUE(ProcessUntil(
            [&] {
                // The owner is polled on every round, as the connection is expected to come up
                // while this loop runs.
                owner.PollLink();
                return owner.IsLinkConnected() && text().find("<RX>") != std::string::npos;
            },
            30000))
            << text();
        EXPECT_NE(text().find("LINK_INIT"), std::string::npos) << text();
        EXPECT_NE(text().find("LINK_RECOVERY"), std::string::npos) << text();
        EXPECT_NE(text().find("<TX>Info"), std::string::npos) << text();
        Save(*window.Dialog(), "link-debug.png");

        // Stop freezes the log with one marker line.
        window.Dialog()->StopButton()->click();
        const std::string stopped = text();
        EXPECT_NE(stopped.find("LINK DEBUG STOPPED"), std::string::npos);
        owner.PollLink();
        // The condition never holds, so events run for the full 300 ms and any late line has time
        // to appear. The result is of no interest.
        ProcessUntil([] { return false; }, 300);
        EXPECT_EQ(text(), stopped);
        window.Dialog()->StopButton()->click();
        // The filter choice is kept in the settings: unticking the box here is read back as
        // ShowInfoMsgs 0 after the window is gone.
        window.Dialog()->FilterBox(LDF_INFO)->setChecked(false);
        owner.SetDebugWindow(nullptr);
        owner.ReleaseLinks();
    }
    EXPECT_FALSE(HasLinkDebugSink());
    EXPECT_EQ(store.GetInt(kLinkDebugSection, "ShowInfoMsgs", 1), 0);
    store.WriteInt(kLinkDebugSection, "ShowInfoMsgs", 1);
    // The link thread may outlive its owner for a moment. Waiting for its end keeps TearDown from
    // changing the CLink statics while it still runs.
    EXPECT_TRUE(app_test::WaitForCondition([] { return !CLink::IsLinkThreadRunning(); }, 15000));
}

TEST_F(LinkDebugWindowTest, TheLinkThreadNeverWaitsForTheWindow)
{
    CRegistrySettingsStore store(kRegistryKey, kLinkDebugApplication);
    CLinkDebugWindow window(store, nullptr);
    window.Open();
    // The window's thread is busy here: the poster must finish without it.
    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int i = 0; i < 5000; ++i)
            PostLinkDebugLine(MSG_INFO, "<RX>line\t" + std::to_string(i) + "\r\n",
                              kLinkDebugRxColour);
        done = true;
    });
    // Uses the plain wait and not ProcessUntil: if posting a line needed this thread to handle
    // events, the poster could not finish.
    EXPECT_TRUE(sorvan::testing::WaitFor([&] { return done.load(); }, 20000, 5));
    poster.join();
    // The lines are only queued so far, since no event has been handled on this thread since the
    // poster started.
    EXPECT_TRUE(window.Dialog()->Text()->toPlainText().isEmpty());
    // Once events run, the last of the 5000 lines, number 4999, must arrive. Its tab is shown as a
    // backslash and a j, and its CR LF as a single line break.
    ASSERT_TRUE(ProcessUntil(
        [&] { return window.Dialog()->Text()->toPlainText().contains("<RX>line\\j4999\n"); },
        20000));
    window.CloseDebugWindow();
    EXPECT_FALSE(HasLinkDebugSink());
}

} // namespace

namespace {

class ProgramDialogsTest : public WindowFixture
{
};

TEST_F(ProgramDialogsTest, TheLinkDebugCommandOpensOneWindow)
{
    CVeskelApp& app = StartApp();
    const auto debugWindows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (dynamic_cast<CLinkDebugDlg*>(widget) != nullptr && widget->isVisible())
                ++count;
        return count;
    };
    EXPECT_EQ(debugWindows(), 0);
    app.Link().OnLinkDebugWindow();
    app.Link().OnLinkDebugWindow();
    EXPECT_EQ(debugWindows(), 1);
    EXPECT_TRUE(HasLinkDebugSink());
    // A new link type closes it.
    app.Link().SetLinkType(LINK_TYPE_RS232, "/dev/null", FLOW_HARDWARE);
    EXPECT_EQ(debugWindows(), 0);
    EXPECT_FALSE(HasLinkDebugSink());
}

} // namespace
