// The main frame over the wizards' entry points and the workspace: wizard commands follow what
// is registered, closing cancels the open wizards and waits for them before the projects and the
// workspace are saved, and commands reach the active child window first.
#include "GuiTestSupport.h"

#include "CaptureSink.h"
#include "device/ui/BoxCfgWiz.h"
#include "halvane/ui/ProgramCommands.h"
#include "widgets/ui/WarningDialog.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>

using namespace gui_test;
using app_test::WaitForCondition;

namespace {

// Drives the main frame's commands and its closing against fakes: a bar with a safe mode switch,
// wizards that log their launch, cancel and closing, and a child window with command targets of
// its own. The fixture hands its bar to the workspace, then each test starts the app and runs
// commands through the frame's router. The wizards write to the log that also receives the
// workspace's saves, so the order between the two can be compared. Registered entries point back
// at their fakes, so a fake has to be unregistered before it leaves scope.
class FakeBar final : public IIOManagerBar
{
public:
    BOOL IsMuted() override { return FALSE; }
    void Mute(int) override {}
    BOOL HasAssertInfo() override { return TRUE; }
    BOOL IsMeasureSetUp() override { return FALSE; }
    BOOL IsSafeMode() override { return safeMode ? TRUE : FALSE; }
    // Read afresh at each IsSafeMode call, so a test can switch it after StartApp and see the next
    // command update change.
    bool safeMode = false;
};

// A modeless wizard: open once launched, gone a while after it is cancelled (as a sheet that
// closes through the event loop).
class FakeWizard
{
public:
    FakeWizard(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name)), m_log(log)
    {
    }
    // The four callables go by position: launch, can launch, cancel, is open. They capture this,
    // so the fake must neither move nor die while the entry is registered.
    WizardEntry Entry()
    {
        return {[this] {
                    m_log.push_back(m_name + ": launch");
                    open = true;
                },
                [this] { return canLaunch; },
                [this] {
                    m_log.push_back(m_name + ": cancel");
                    if (closesWhenCancelled)
                        QTimer::singleShot(150, [this] {
                            // Runs from the event loop 150 ms after the cancel, so whoever waits
                            // for the wizard has to keep events going; the fake must still exist
                            // by then.
                            open = false;
                            m_log.push_back(m_name + ": closed");
                        });
                },
                [this] { return open; }};
    }
    bool canLaunch = true;
    bool open = false;
    // When false, a cancel is only logged and open stays true, which makes a waiting close run
    // into its time limit.
    bool closesWhenCancelled = true;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

class WizardCommandsTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The workspace gets the address of the fixture's bar, so later changes to m_bar count
        // without setting it again.
        m_workspace.bar = &m_bar;
        m_workspace.activeProject = true;
    }
    bool Enabled(unsigned id) { return Frame().Router().Update(id).IsEnabled(); }
    // The wizards' and the saves' entries of the log from `from` on.
    std::vector<std::string> Since(std::size_t from) const
    {
        std::vector<std::string> entries;
        for (std::size_t i = from; i < m_log.size(); ++i) {
            const std::string& e = m_log[i];
            // Launches and other workspace entries are dropped so that the comparison covers only
            // the closing order. The rfind with position 0 is a starts-with test, while the wizard
            // marks may follow any name.
            if (e.find(": cancel") != std::string::npos ||
                e.find(": closed") != std::string::npos || e.rfind("workspace: save", 0) == 0)
                entries.push_back(e);
        }
        return entries;
    }

    FakeBar m_bar;
};

TEST_F(WizardCommandsTest, ARegisteredWizardsCommandFollowsItsCanLaunch)
{
    StartApp();
    struct Case
    {
        unsigned id;
        WizardKind kind;
    };
    const Case cases[] = {
        {ID_MEASURE_SPEAKERS, WizardKind::SpkrMeasure}, // "MeasureMode" 1
        {ID_MEASURE_ROOM, WizardKind::Room},
        {ID_IMPORT_MEASUREMENT, WizardKind::Import},
        {ID_CONFIGURE, WizardKind::BoxCfg},
    };
    // The program's own configuration wizard makes way for a fake here.
    m_workspace.Wizards().Unregister(WizardKind::BoxCfg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_FALSE(Enabled(c.id)); // nothing registered
        FakeWizard wizard("wizard", m_log);
        m_workspace.Wizards().Register(c.kind, wizard.Entry());
        EXPECT_TRUE(Enabled(c.id));
        wizard.canLaunch = false;
        EXPECT_FALSE(Enabled(c.id));
        // Run applies the same condition as Update: a command that is off returns false and never
        // reaches the launch callable.
        EXPECT_FALSE(Frame().Router().Run(c.id));
        EXPECT_FALSE(wizard.open);
        wizard.canLaunch = true;
        // Safe mode keeps every one of them off.
        m_bar.safeMode = true;
        EXPECT_FALSE(Enabled(c.id));
        m_bar.safeMode = false;
        EXPECT_TRUE(Frame().Router().Run(c.id));
        EXPECT_TRUE(wizard.open);
        // The fake is still open here; taking its entry out keeps it from affecting the next case
        // and drops the callables before the fake is destroyed at the end of this pass.
        m_workspace.Wizards().Unregister(c.kind);
        EXPECT_FALSE(Enabled(c.id));
    }
    // The one-page measurement stands in when "MeasureMode" is not 1.
    FakeWizard full("full", m_log);
    FakeWizard simple("simple", m_log);
    // Both kinds are registered, so only the setting can decide which one the command launches.
    m_workspace.Wizards().Register(WizardKind::SpkrMeasure, full.Entry());
    m_workspace.Wizards().Register(WizardKind::SpkrMeasureSimple, simple.Entry());
    m_app->Settings().m_nMeasureMode = 0;
    EXPECT_TRUE(Frame().Router().Run(ID_MEASURE_SPEAKERS));
    EXPECT_TRUE(simple.open);
    EXPECT_FALSE(full.open);
    m_workspace.Wizards().Unregister(WizardKind::SpkrMeasure);
    m_workspace.Wizards().Unregister(WizardKind::SpkrMeasureSimple);
}

TEST_F(WizardCommandsTest, ConfigureOpensTheConfigurationWizardWhileTheBarAllowsIt)
{
    StartApp();
    ASSERT_TRUE(m_workspace.Wizards().IsRegistered(WizardKind::BoxCfg));
    EXPECT_TRUE(Enabled(ID_CONFIGURE));
    m_bar.safeMode = true;
    EXPECT_FALSE(Enabled(ID_CONFIGURE));
    m_bar.safeMode = false;

    // No device has answered yet: the warning comes first, and No opens nothing.
    const auto answer = [](bool yes) {
        // Queued before the command runs, because Run blocks in the modal warning; the zero timer
        // then fires inside the dialog's own event loop.
        QTimer::singleShot(0, [yes] {
            auto* dialog = dynamic_cast<CWarningDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            (yes ? dialog->AcceptButton() : dialog->CancelButton())->click();
        });
    };
    answer(false);
    // Run reports that the command was handled, not that a wizard opened, so it is true for the
    // answer No as well.
    EXPECT_TRUE(Frame().Router().Run(ID_CONFIGURE));
    EXPECT_FALSE(IsBoxCfgWizardOpen());
    answer(true);
    EXPECT_TRUE(Frame().Router().Run(ID_CONFIGURE));
    ASSERT_TRUE(IsBoxCfgWizardOpen());
    EXPECT_EQ(CBoxCfgWiz::Open()->parentWidget(), &Frame());
    EXPECT_FALSE(Enabled(ID_CONFIGURE)) << "one wizard at a time";

    CloseBoxCfgWizard();
    // The wizard goes through deferred deletion, which processEvents alone need not deliver here,
    // so those events are sent explicitly. Ten rounds at most: a wizard that stays fails the check
    // below instead of hanging the test.
    for (int i = 0; i < 10 && IsBoxCfgWizardOpen(); ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(IsBoxCfgWizardOpen());
    EXPECT_TRUE(Enabled(ID_CONFIGURE));
}

TEST_F(WizardCommandsTest, ClosingCancelsTheOpenWizardsAndWaitsBeforeSaving)
{
    StartApp();
    m_workspace.hasRoot = true;
    m_workspace.modified = true;
    FakeWizard room("room", m_log);
    FakeWizard viewer("viewer", m_log);
    m_workspace.Wizards().Register(WizardKind::Room, room.Entry());
    // Registered but never launched: the expected log has no "viewer: cancel", so closing must
    // cancel only wizards that are open.
    m_workspace.Wizards().Register(WizardKind::Viewer, viewer.Entry());
    m_workspace.Wizards().Launch(WizardKind::Room);
    // Taken after the launch, so the list starts with what the close itself causes.
    const std::size_t from = m_log.size();
    EXPECT_TRUE(Frame().close());
    EXPECT_FALSE(room.open);
    // The order matters: "room: closed" comes 150 ms after the cancel, and both saves must still
    // follow it.
    EXPECT_EQ(Since(from),
              (std::vector<std::string>{"room: cancel", "room: closed", "workspace: save projects",
                                        "workspace: save workspace"}));
    m_workspace.Wizards().Unregister(WizardKind::Room);
    m_workspace.Wizards().Unregister(WizardKind::Viewer);
}

TEST_F(WizardCommandsTest, ClosingStopsWhenTheUserCancelsOrAWizardStaysOpen)
{
    StartApp();
    m_workspace.hasRoot = true;
    // The save question cancelled: the program keeps running with its poll.
    m_workspace.saveProjects = false;
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(Frame().IsLinkPollRunning());
    m_workspace.saveProjects = true;

    // A wizard that never goes: after the wait the close is refused, and nothing is saved.
    CaptureSink sink;
    FakeWizard stuck("stuck", m_log);
    stuck.closesWhenCancelled = false;
    // The fake takes the place of the configuration wizard that StartApp registered under this
    // kind.
    m_workspace.Wizards().Register(WizardKind::BoxCfg, stuck.Entry());
    m_workspace.Wizards().Launch(WizardKind::BoxCfg);
    // Shortens the wait for a wizard that will never close, and has to be set before close() is
    // called.
    Frame().SetWizardCloseWait(std::chrono::milliseconds(100));
    const std::size_t from = m_log.size();
    EXPECT_FALSE(Frame().close());
    EXPECT_EQ(Since(from), (std::vector<std::string>{"stuck: cancel"}));
    EXPECT_EQ(sink.boxes.size(), 1u);
    // A refused close must leave the program fully working, so the link poll has to be running
    // again or still.
    EXPECT_TRUE(Frame().IsLinkPollRunning());
    // No timer will clear this flag; with it reset and the entry gone, the last close finds
    // nothing open and succeeds.
    stuck.open = false;
    m_workspace.Wizards().Unregister(WizardKind::BoxCfg);
    EXPECT_TRUE(Frame().close());
}

// A child window of the main frame with a view and a document of its own.
class FakeChildWindow final : public QWidget, public IChildRoute
{
public:
    CommandTarget* ActiveView() const override { return view; }
    CommandTarget* ActiveDocument() const override { return document; }
    // The child offers no frame target, so routing has to cope with null and go on to the next
    // target.
    CommandTarget* ChildFrame() const override { return nullptr; }
    CommandTarget* view = nullptr;
    CommandTarget* document = nullptr;
};

// Each target writes its own name to ran, which shows who handled a command. Save Project has a
// handler only in the view; Save Project As has one in both the child's document and the
// workspace's, so its result shows which is asked first.
TEST_F(WizardCommandsTest, TheActiveChildWindowIsAskedBeforeTheMainFrame)
{
    StartApp();
    std::string ran;
    CommandTarget view;
    CDocument document;
    CDocument workspaceDocument;
    view.OnCommand(ID_FILE_SAVE_PROJECT, [&] { ran = "view"; });
    document.OnCommand(ID_FILE_SAVE_PROJECT_AS, [&] { ran = "document"; });
    workspaceDocument.OnCommand(ID_FILE_SAVE_PROJECT_AS, [&] { ran = "workspace"; });
    m_workspace.document = &workspaceDocument;
    // Without a child the workspace document is asked; the project's save is nobody's.
    EXPECT_FALSE(Enabled(ID_FILE_SAVE_PROJECT));
    EXPECT_TRUE(Frame().Router().Run(ID_FILE_SAVE_PROJECT_AS));
    EXPECT_EQ(ran, "workspace");

    auto* child = new FakeChildWindow;
    child->view = &view;
    child->document = &document;
    QMdiSubWindow* window = Frame().MdiArea()->addSubWindow(child);
    window->show();
    Frame().MdiArea()->setActiveSubWindow(window);
    // The route depends on the active subwindow, so the test stops here if activation failed.
    ASSERT_EQ(Frame().MdiArea()->activeSubWindow(), window);
    EXPECT_TRUE(Frame().Router().Run(ID_FILE_SAVE_PROJECT));
    EXPECT_EQ(ran, "view");
    EXPECT_TRUE(Frame().Router().Run(ID_FILE_SAVE_PROJECT_AS));
    EXPECT_EQ(ran, "document");
    // Deletes the child with its window while view and document still exist, since the child holds
    // plain pointers to them. The workspace's pointer is cleared next for the same reason.
    delete window;
    m_workspace.document = nullptr;
}

} // namespace

namespace {

TEST_F(WizardCommandsTest, TheWorkspaceDrivesTheProjectExplorerThroughItsBar)
{
    StartApp();
    IProjectExplorerBar* bar = m_workspace.ProjectExplorer();
    ASSERT_EQ(bar, Frame().ProjectExplorer());
    bar->CreateProjectsView();
    bar->SendInitialUpdate();
    EXPECT_EQ(Frame().ProjectExplorer()->Tabs()->count(), 1);
    EXPECT_EQ(Frame().ProjectExplorer()->Tabs()->tabText(0), "Projects");
    bar->RemoveAllTabs();
    EXPECT_EQ(Frame().ProjectExplorer()->Tabs()->count(), 0);
    m_qtWindow->DestroyMainFrame();
    // The explorer bar goes with the main frame, so the workspace must answer null from here on;
    // the local bar pointer may no longer be used.
    EXPECT_EQ(m_workspace.ProjectExplorer(), nullptr);
}

} // namespace
