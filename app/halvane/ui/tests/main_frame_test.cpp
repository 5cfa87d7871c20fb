// The main window headless: its commands and their states, bars and titles, the status bar,
// the workers' busy notifications, closing, and the splash on the user-interface thread.
#include "GuiTestSupport.h"

#include "device/ui/IOManagerBar.h"
#include "halvane/AppHelpers.h"
#include "halvane/LinkOwner.h"
#include "halvane/Messages.h"
#include "halvane/ui/MainCommands.h"
#include "halvane/ui/ProgramCommands.h"
#include "halvane/ui/Splash.h"
#include "shell/Thread.h"
#include "widgets/ui/TavoChartViewModel.h"
#include "workspace/ui/ProjectsView.h"

#include <QDockWidget>
#include <QFontMetricsF>
#include <QMdiArea>
#include <QMenuBar>
#include <QThread>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

// Font configuration keeps a cache it never frees; it is not ours to mend.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so";
}

using namespace gui_test;
using app_test::WaitForCondition;

namespace {

QString Plain(QString text)
{
    return text.remove('&');
}

TEST(MainCommands, EveryMenuAndBarNamesARowOfTheTable)
{
    // The chart tool bar carries the chart views' rows too.
    const CommandTable table = AllProgramCommands().table;
    std::vector<std::vector<unsigned>> lists = {StandardToolBar(), ChartToolsToolBar(),
                                                WizardsToolBar(), LinkPopupMenu()};
    for (const MenuDefinition& menu : MainMenus())
        lists.push_back(menu.ids);
    for (const auto& ids : lists)
        for (unsigned id : ids) {
            SCOPED_TRACE(id);
            EXPECT_TRUE(id == 0 || table.Contains(id));
        }
    // The link menu of the status bar, as its texts are given.
    const char* texts[] = {"Configuration", "Show Link Debug Window", "USB", "RS232", "Suspend"};
    const std::vector<unsigned> link = LinkPopupMenu();
    ASSERT_EQ(link, (std::vector<unsigned>{35150, 35163, 35268, 35269, 35262}));
    for (std::size_t i = 0; i < link.size(); ++i)
        EXPECT_EQ(Plain(table.Find(link[i])->text), texts[i]);
    const CommandTable main = MainCommandTable();
    for (unsigned id : {35268u, 35269u, 35262u, 35157u, 35008u, 35181u, 35148u})
        EXPECT_EQ(main.Find(id)->kind, CommandKind::Check) << id;
}

TEST(MainCommands, TheWindowListNumbersTheOpenWindowsAndTicksTheActiveOne)
{
    const struct
    {
        std::vector<QString> titles;
        int active;
        std::vector<QString> texts;
        int checked; // -1: none
    } cases[] = {
        {{}, -1, {}, -1},
        {{"Viewer (0)", "Tavo Control Panel"}, 1, {"&1 Viewer (0)", "&2 Tavo Control Panel"}, 1},
        // No window active: none ticked; a '&' of a title is shown as it is.
        {{"Bass & Treble"}, -1, {"&1 Bass && Treble"}, -1},
        // Nine at most, as the menu has letters for.
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
         9,
         {"&1 a", "&2 b", "&3 c", "&4 d", "&5 e", "&6 f", "&7 g", "&8 h", "&9 i"},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titles.size());
        const std::vector<WindowListItem> items = WindowListItems(c.titles, c.active);
        ASSERT_EQ(items.size(), c.texts.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].text, c.texts[i]);
            EXPECT_EQ(items[i].checked, static_cast<int>(i) == c.checked) << i;
        }
    }
    // The menu sits before Help with the platform's commands and texts.
    const std::vector<MenuDefinition> menus = MainMenus();
    ASSERT_GE(menus.size(), 2u);
    EXPECT_EQ(menus[menus.size() - 2].title, "&Window");
    EXPECT_EQ(menus[menus.size() - 2].ids, (std::vector<unsigned>{57650, 57651, 57649}));
}

class MainFrameTest : public WindowFixture
{
protected:
    CommandUpdate Update(unsigned id) { return Frame().Router().Update(id); }
};

TEST_F(MainFrameTest, BarsTitleAndStatusBarAsBuilt)
{
    StartApp();
    CMainFrame& frame = Frame();
    EXPECT_EQ(frame.windowTitle(), "Halvane - No Project");
    frame.UpdateTitle("Studio A");
    EXPECT_EQ(frame.windowTitle(), "Halvane - Studio A");
    ASSERT_NE(frame.ToolBar("Standard"), nullptr);
    ASSERT_NE(frame.ToolBar("Chart Tools"), nullptr);
    ASSERT_NE(frame.ToolBar("Wizards"), nullptr);
    EXPECT_EQ(frame.ProjectExplorer()->windowTitle(), "Project Explorer");
    EXPECT_NE(frame.MdiArea(), nullptr);
    QStringList menus;
    for (QAction* action : frame.menuBar()->actions())
        menus << Plain(action->text());
    EXPECT_EQ(menus,
              (QStringList{"File", "View", "Kwt", "Measure", "Link", "Chart", "Window", "Help"}));

    CGStatusBar& bar = *frame.StatusBarWidget();
    EXPECT_EQ(bar.Pane(1)->text(), "Firmware Target:");
    EXPECT_EQ(bar.Pane(2)->text(), "Auto"); // "FWTarget" 0
    EXPECT_EQ(bar.Pane(3)->text(), "X:");
    EXPECT_EQ(bar.Pane(5)->text(), "Y:");
    EXPECT_EQ(bar.Pane(4)->text(), "");
    EXPECT_EQ(bar.LinkPane()->toolTip(), "No Tavo Link");
    bar.SetLinkState(TRUE);
    EXPECT_EQ(bar.LinkPane()->toolTip(), "Tavo Link OK");
    EXPECT_TRUE(frame.IsLinkPollRunning());

    // The firmware-target pane follows the setting at the next poll.
    m_app->Settings().m_fFWTarget = 60;
    EXPECT_TRUE(WaitForCondition([&] {
        QCoreApplication::processEvents();
        return bar.Pane(2)->text() == "v60.x +";
    }));
}

// Every command of the program's table is one a user can reach where it applies: in the main
// window's menus or tool bars, by its shortcut, in an explorer item's menu, the status bar's link
// menu or a chart's context menu. The commands the windows carry out are rows of the table.
TEST_F(MainFrameTest, EveryCommandOfTheTableIsReachable)
{
    StartApp();
    CMainFrame& frame = Frame();
    std::set<unsigned> reached;
    std::function<void(const QMenu*)> walkMenu = [&](const QMenu* menu) {
        for (QAction* item : menu->actions())
            if (item->menu() != nullptr)
                walkMenu(item->menu());
            else
                reached.insert(CommandActions::CommandId(item));
    };
    for (QAction* entry : frame.menuBar()->actions())
        if (entry->menu() != nullptr)
            walkMenu(entry->menu());
    for (QToolBar* bar : frame.findChildren<QToolBar*>())
        for (QAction* item : bar->actions())
            reached.insert(CommandActions::CommandId(item));
    for (QAction* action : frame.Actions().Actions())
        if (!action->shortcut().isEmpty())
            reached.insert(CommandActions::CommandId(action));
    for (unsigned menu : {kProjectMenu, 1261u, 1220u, 1225u, 1255u, 1227u})
        for (unsigned id : ExplorerItemMenu(menu))
            reached.insert(id);
    for (unsigned id : LinkPopupMenu())
        reached.insert(id);
    std::function<void(const std::vector<ChartMenuItem>&)> walkChart =
        [&](const std::vector<ChartMenuItem>& items) {
            for (const ChartMenuItem& item : items) {
                reached.insert(item.id);
                walkChart(item.items);
            }
        };
    for (int hit : {1, 2, 3, 13})
        walkChart(ChartContextMenu(hit).items);

    const CommandTable table = AllProgramCommands().table;
    // "Add to Active Calibration Template" is never on and does nothing: no place shows it.
    const std::set<unsigned> idle = {35129};
    for (const CommandInfo& row : table.Rows())
        EXPECT_TRUE(reached.count(row.id) != 0 || idle.count(row.id) != 0)
            << row.id << " \"" << row.text.toStdString() << "\" cannot be reached";

    // What the main frame, the application, the workspace, the projects and the chart views
    // carry out; the chart view's own rows are in its context menus.
    const struct
    {
        const char* window;
        std::vector<unsigned> ids;
    } handled[] = {
        {"main frame",
         {35157, 35008, 35181, 35162, 35148, 35147, 35118, 35149, 35238, 35249, 57649, 57650,
          57651}},
        {"application", {57600, 35254, 57601, 35253, 35075, 35150, 57664, 57606, 35145}},
        {"workspace", {35075, 35076, 35186, 35189, 35190}},
        {"project", {36003, 36004, 36005, 36010, 35122, 35250, 35251, 35252, 35255}},
        {"chart view",
         {35161, 35310, 35160, 35168, 35159, 35044, 35045, 35106, 35231, 57607, 57608, 57609, 35244,
          53314, 57653}},
    };
    for (const auto& [window, ids] : handled)
        for (unsigned id : ids) {
            SCOPED_TRACE(window);
            EXPECT_TRUE(reached.count(id) != 0) << id << " cannot be reached";
        }
    // Rows that no window carries out stay out of the table, and out of the bars.
    for (unsigned id : {36006u, 36007u}) {
        EXPECT_FALSE(table.Contains(id)) << id;
        EXPECT_EQ(reached.count(id), 0u) << id;
    }
}

// The Help menu opens the program's own pages, which lie beside it; a missing page leaves its
// command off.
TEST_F(MainFrameTest, TheHelpMenuOpensThePagesBesideTheProgram)
{
    StartApp();
    CMainFrame& frame = Frame();
    std::vector<QUrl> opened;
    m_commands->SetHelpOpener([&](const QUrl& page) {
        opened.push_back(page);
        return true;
    });
    QAction* quickStart = MenuItem(frame, "Help", ID_HELP_QUICK_START);
    ASSERT_NE(quickStart, nullptr);
    EXPECT_FALSE(quickStart->isEnabled()) << "no pages beside this program";

    namespace fs = std::filesystem;
    const fs::path program(m_app->Environment().executablePath);
    const fs::path page = program.parent_path() / "help" / "Misc" / "Quick_Start.htm";
    fs::create_directories(page.parent_path());
    std::ofstream(page) << "<html></html>";
    quickStart = MenuItem(frame, "Help", ID_HELP_QUICK_START);
    ASSERT_TRUE(quickStart->isEnabled());
    EXPECT_FALSE(MenuItem(frame, "Help", ID_HELP_CONTENTS)->isEnabled());
    quickStart->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(page.string())));

    // The build puts the pages beside the program, and every link of the contents leads to one.
    const fs::path help = fs::path(SORVAN_BIN_DIR) / "help";
    for (HelpTopic topic : {HelpTopic::Contents, HelpTopic::QuickStart, HelpTopic::Troubleshooting})
        EXPECT_TRUE(
            fs::exists(HelpTopicPath((fs::path(SORVAN_BIN_DIR) / "halvane").string(), topic)));
    std::ifstream contents(help / "index.htm");
    const std::string text((std::istreambuf_iterator<char>(contents)), {});
    int links = 0;
    for (std::size_t at = text.find("href=\""); at != std::string::npos;
         at = text.find("href=\"", at + 1)) {
        const std::size_t start = at + 6;
        const std::string target = text.substr(start, text.find('"', start) - start);
        EXPECT_TRUE(fs::exists(help / target)) << target;
        ++links;
    }
    EXPECT_GE(links, 7);
}

TEST_F(MainFrameTest, CommandStatesAndHandlersThatNeedAMissingControlPanel)
{
    CVeskelApp& app = StartApp();
    // No control panel and no device: the handlers that need them answer disabled; the
    // program's own I/O manager bar answers for the control panel's.
    for (unsigned id : {ID_MUTE_OUTPUTS, ID_FAULT_INFORMATION, ID_MEASURE_SPEAKERS, ID_MEASURE_ROOM,
                        ID_IMPORT_MEASUREMENT, ID_FIRMWARE_UPGRADE, ID_CONFIGURE}) {
        SCOPED_TRACE(id);
        CommandUpdate update(id);
        EXPECT_NO_THROW(update = Update(id));
        EXPECT_FALSE(update.IsEnabled());
    }
    ASSERT_NE(m_qtWindow->IOManagerBar(), nullptr) << "the program makes its bar at start";
    EXPECT_EQ(&app.GetControlPanelBar(), static_cast<IIOManagerBar*>(m_qtWindow->IOManagerBar()));
    EXPECT_TRUE(app.GetControlPanelBar().IsBarConnected());
    EXPECT_FALSE(app.GetControlPanelBar().IsSafeMode());
    EXPECT_NO_THROW(Frame().Router().Run(ID_MUTE_OUTPUTS));
    EXPECT_TRUE(Update(ID_OPTIONS).IsEnabled()); // the options sheet is installed
    EXPECT_TRUE(Update(ID_APP_ABOUT).IsEnabled());

    // The link commands follow the shared link.
    ASSERT_TRUE(WaitForCondition([&] {
        app.Link().PollLink();
        return app.Link().IsLinkConnected() != 0;
    }));
    EXPECT_TRUE(Update(ID_LINK_USB).IsChecked());
    EXPECT_FALSE(Update(ID_LINK_RS232).IsChecked());
    EXPECT_TRUE(Update(ID_LINK_SUSPEND).IsEnabled());
    EXPECT_TRUE(Frame().Router().Run(ID_LINK_SUSPEND));
    EXPECT_TRUE(Update(ID_LINK_SUSPEND).IsChecked());
    EXPECT_FALSE(Update(ID_LINK_USB).IsEnabled());
    QAction* suspend = Frame().Actions().Action(ID_LINK_SUSPEND);
    Frame().Actions().UpdateAll();
    EXPECT_TRUE(suspend->isChecked());

    // Tool bars and the Project Explorer show and hide.
    EXPECT_TRUE(Update(ID_VIEW_CHART_TOOLBAR).IsChecked());
    Frame().Router().Run(ID_VIEW_CHART_TOOLBAR);
    EXPECT_FALSE(Update(ID_VIEW_CHART_TOOLBAR).IsChecked());
    EXPECT_TRUE(Update(ID_VIEW_PROJECT_EXPLORER).IsEnabled());
    // Hardware version 14 has no Project Explorer.
    app.Link().CachedInfo().m_unCodeVersion =
        (app.Link().CachedInfo().m_unCodeVersion & ~0xFFu) | 14;
    if (app.Link().GetCachedInfo().GetHardwareVersion() == 14) {
        EXPECT_FALSE(Update(ID_VIEW_PROJECT_EXPLORER).IsEnabled());
        EXPECT_FALSE(Update(ID_VIEW_PROJECT_EXPLORER).IsChecked());
    }
}

TEST_F(MainFrameTest, BusyWorkersRunTheAnimationUntilTheLastIsIdle)
{
    StartApp();
    CCommandTargetMap& targets = GetCommandTargetMap();
    const CStatusBarModel& bar = Frame().StatusBarWidget()->Model();
    targets.DispatchWorkerCommand(ID_WORKER_BUSY, kMainWindowTarget);
    targets.DispatchWorkerCommand(ID_WORKER_BUSY, kMainWindowTarget);
    EXPECT_TRUE(bar.IsAnimating());
    targets.DispatchWorkerCommand(ID_WORKER_IDLE, kMainWindowTarget);
    EXPECT_TRUE(bar.IsAnimating());
    targets.DispatchWorkerCommand(ID_WORKER_IDLE, kMainWindowTarget);
    EXPECT_FALSE(bar.IsAnimating());

    // Posted from a worker thread, delivered on this one.
    CQtWorkerPoster poster;
    std::thread worker([&] { poster.PostToMainWnd(ID_WORKER_BUSY, kMainWindowTarget); });
    worker.join();
    EXPECT_FALSE(bar.IsAnimating());
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.IsAnimating());
    // Once the frame is gone nothing reaches it.
    m_qtWindow->DestroyMainFrame();
    EXPECT_FALSE(targets.IsRegistered(kMainWindowTarget));
}

TEST_F(MainFrameTest, ClosingStopsThePollAndRecordsAnEmptyWorkspace)
{
    CVeskelApp& app = StartApp();
    app.Settings().m_bEmptyWorkspace = 0;
    EXPECT_TRUE(Frame().close());
    EXPECT_FALSE(Frame().IsLinkPollRunning());
    EXPECT_EQ(app.Settings().m_bEmptyWorkspace, 1);
}

TEST_F(MainFrameTest, TheMainWindowAsAUserSeesIt)
{
    CVeskelApp& app = StartApp();
    ASSERT_TRUE(WaitForCondition([&] {
        if (Frame().Model().OnLinkPollTimer())
            Frame().StatusBarWidget()->SetLinkState(app.Link().IsLinkConnected());
        return app.Link().IsLinkConnected() != 0;
    }));
    Frame().resize(1000, 640);
    Frame().Actions().UpdateAll();
    QCoreApplication::processEvents();
    const QImage picture = Frame().grab().toImage();
    EXPECT_EQ(picture.width(), 1000);
    EXPECT_TRUE(picture.save(QString::fromStdString(PictureFile("main-frame-canned-link.png"))));
}

// Each prompt of a link that is down reads whole in the message pane of a 1000-pixel main
// window, beside the read-outs, as the text lays out at 1x and at 2x: the pane cannot wrap, and
// what passes the panes is cut off. Where the advice after the reason has no room, it is left to
// the indicator's tool tip.
TEST_F(MainFrameTest, EveryLinkDownPromptFitsTheMessagePaneOfASmallWindow)
{
    StartApp();
    CMainFrame& frame = Frame();
    frame.resize(1000, 640);
    frame.show();
    QCoreApplication::processEvents();
    CGStatusBar& bar = *frame.StatusBarWidget();
    const int room = bar.MessageRoom();
    // The room the panes leave; a bar that gives none would pass the rest vacuously.
    ASSERT_GT(room, 400);
    const auto down = [](auto change) { return app_test::SerialLinkCondition(change); };
    const LinkCondition conditions[] = {
        down([](LinkCondition& c) { c.suspended = true; }),
        down([](LinkCondition& c) {
            c.portProblem = "Cannot open /dev/ttyUSB0: No such file or directory.";
        }),
        down([](LinkCondition& c) {
            c.portProblem = "Cannot open /dev/ttyUSB0: Permission denied.";
        }),
        down(
            [](LinkCondition& c) { c.portProblem = "/dev/ttyUSB0 is in use by another program."; }),
        down([](LinkCondition& c) { c.portProblem = "Another program is opening the port."; }),
        down([](LinkCondition& c) { c.linkState = LS_RECOVERY; }),
        down([](LinkCondition& c) {
            c.linkType = LINK_TYPE_USB;
            c.portProblem = "The USB device 1a2b:00c4 cannot be opened: its interface is in use.";
        }),
        down([](LinkCondition& c) {
            c.linkType = LINK_TYPE_USB;
            c.usbVendorId = 0x1A2B;
            c.usbProductId = 0x00C4;
            c.linkState = LS_RECOVERY;
        }),
    };
    QFont twice = bar.font();
    twice.setPointSizeF(twice.pointSizeF() * 2);
    for (const LinkCondition& condition : conditions) {
        const LinkReport report = DescribeLink(condition);
        SCOPED_TRACE(report.prompt);
        ASSERT_TRUE(bar.SetLinkReport(report));
        const QString shown = bar.currentMessage();
        // The whole prompt, or all but its advice (which the tool tip gives): never cut short.
        const QString full = QString::fromStdString(report.prompt);
        EXPECT_TRUE(shown == full || shown + kLinkDownPromptAdvice == full) << shown.toStdString();
        EXPECT_LE(QFontMetricsF(bar.font()).horizontalAdvance(shown), room);
        EXPECT_LE(QFontMetricsF(twice).horizontalAdvance(shown) / 2, room);
    }
}

TEST(Splash, BlendsOnlyOnItsFirstPaintAndRunsOnTheUserInterfaceThread)
{
    Application();
    QImage screen(2, 1, QImage::Format_RGB32);
    screen.setPixel(0, 0, qRgb(200, 100, 0));
    screen.setPixel(1, 0, qRgb(200, 100, 0));
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.fill(qRgb(0, 255, 50));
    QImage mask(2, 1, QImage::Format_RGB32);
    mask.setPixel(0, 0, qRgb(9, 9, 0));   // transparent: only the blue byte counts
    mask.setPixel(1, 0, qRgb(0, 0, 128)); // half
    const QImage blended = BlendOverScreen(screen, picture, mask);
    EXPECT_EQ(blended.pixel(0, 0), qRgb(200, 100, 0));
    EXPECT_EQ(blended.pixel(1, 0),
              qRgb((200 * 127 + 0 * 128) / 255, (100 * 127 + 255 * 128) / 255, (50 * 128) / 255));

    CSplashWindow splash("v1.00");
    EXPECT_EQ(splash.thread(), QThread::currentThread());
    EXPECT_FALSE(splash.HasPaintedOnce());
    const QImage first = splash.Render();
    EXPECT_TRUE(splash.HasPaintedOnce());
    const QImage later = splash.Render();
    // The corner is see-through on the first paint only.
    EXPECT_EQ(later.pixel(0, 0), SplashPicture().pixel(0, 0));
    EXPECT_TRUE(later.save(QString::fromStdString(PictureFile("splash.png"))));
    EXPECT_EQ(later.size(), QSize(320, 240));
    (void)first;
}

} // namespace
