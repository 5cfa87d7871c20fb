/*
 * Runs the main window: it registers command handlers, builds the bars around the MDI area, polls
 * the link by timer and carries out an orderly close. CAppCommands holds the application-wide
 * handlers and CMainFrame those that need its bars. Menu, tool bar and status bar actions go
 * through the router, which asks CurrentRoute for the targets, so focus decides who is asked.
 * Closing goes through CloseDocuments, where wizards are cancelled before projects and workspace
 * are saved, and any failure keeps the window open. Placement is restored on the first show and
 * stored on an accepted close.
 */
#include "halvane/ui/MainFrame.h"

#include "halvane/AppHelpers.h"
#include "halvane/DialogServices.h"
#include "halvane/FramePlacement.h"
#include "halvane/Messages.h"
#include "halvane/ui/CommandLook.h"
#include "widgets/ui/ItemDrop.h"
#include "halvane/ui/MainCommands.h"
#include "widgets/ui/TavoChartViewModel.h"
#include "widgets/ui/TavoFrame.h"
#include "widgets/ui/WarningDialog.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"
#include "shell/Thread.h"
#include "workspace/PelmDragDrop.h"
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"
#include "workspace/ui/TreeDrop.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QToolBar>

// Lock order: none here; everything runs on the user-interface thread.

namespace {

// The command's update state from a handler that answers enabled; a handler that throws
// leaves the command disabled.
void SafeEnable(CommandUpdate& update, const std::function<bool()>& enabled)
{
    update.Enable(CMainFrameModel::SafeUpdate(enabled));
}

} // namespace

// The application's commands.

CAppCommands::CAppCommands(CVeskelApp& app, CWorkspaceHooks& workspace)
    : m_app(app), m_workspace(workspace)
{
    AddLinkCommand(ID_LINK_USB, &CLinkOwner::OnLinkUsb);
    AddLinkCommand(ID_LINK_RS232, &CLinkOwner::OnLinkRs232);
    AddLinkCommand(ID_LINK_SUSPEND, &CLinkOwner::OnLinkSuspend);
    AddLinkCommand(ID_LINK_DEBUG_WINDOW, &CLinkOwner::OnLinkDebugWindow);

    OnCommand(ID_OPTIONS, [this] {
        // ShowModal's result is not looked at: the settings are saved after the sheet closes,
        // however it was closed.
        if (m_pOptions != nullptr)
            m_pOptions->ShowModal(m_pMainWindow);
        m_app.SaveAppSettings();
    });
    // The link offer in OnTimerCommsOffer tests for the same sheet before it runs this command.
    OnUpdate(ID_OPTIONS, [this](CommandUpdate& u) { u.Enable(m_pOptions != nullptr); });
    OnCommand(ID_APP_ABOUT, [this] {
        const CAppEnvironment& e = m_app.Environment();
        QMessageBox::about(m_pMainWindow, QStringLiteral("About Halvane"),
                           QStringLiteral("<b>%1</b><br>%2<br>Copyright (c) Tavo")
                               .arg(QString::fromStdString(e.productName),
                                    QString::fromStdString(
                                        FormatVersion("Software ", e.versionMajor, e.versionMinor,
                                                      e.versionRelease, e.versionBuild))));
    });
    OnUpdate(ID_APP_ABOUT, [](CommandUpdate& u) { u.Enable(true); });
    OnCommand(ID_APP_EXIT, [this] {
        // Closing the window instead of quitting sends it a close event, which the frame can
        // refuse when a wizard stays open or a save does not go through.
        if (m_pMainWindow != nullptr)
            m_pMainWindow->close();
    });
    OnUpdate(ID_APP_EXIT, [](CommandUpdate& u) { u.Enable(true); });
    // Both ids mean the same action here, so they share one handler and one condition: a workspace
    // root has to exist.
    for (unsigned id : {ID_FILE_NEW, ID_NEW_PROJECT}) {
        OnCommand(id, [this] { RunReportingErrors([&] { m_workspace.NewProject(); }); });
        OnUpdate(id, [this](CommandUpdate& u) {
            SafeEnable(u, [this] { return m_workspace.HasWorkspaceRoot(); });
        });
    }
    for (unsigned id : {ID_FILE_OPEN, ID_OPEN_PROJECT}) {
        OnCommand(id, [this] {
            RunReportingErrors([&] {
                // A false answer ends the command quietly; the warning belongs to an open that
                // went through.
                if (!m_workspace.OpenProject())
                    return;
                // The string table of this build holds no text for the warning after an
                // open; without one there is nothing to show.
                const std::string text = LoadMessage(IDS_OPEN_PROJECT_WARNING);
                if (text.empty())
                    return;
                CAppWarningFlags flags(m_app);
                CWarningModel warning(IDS_OPEN_PROJECT_WARNING, text, MB_OK, flags);
                // The cast gives null when the main window is unset or is not a QMainWindow.
                CWarningDlg::Ask(warning, qobject_cast<QMainWindow*>(m_pMainWindow));
            });
        });
        OnUpdate(id, [this](CommandUpdate& u) {
            SafeEnable(u, [this] { return m_workspace.HasWorkspaceRoot(); });
        });
    }
    // Inserting a project and installing a microphone are the workspace's own commands; the
    // application passes them on while a window other than the workspace's is active.
    OnCommand(ID_INSERT_PROJECT, [] {
        // The workspace document is looked up when the command runs, not when it is registered,
        // because it may not exist at either moment.
        if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get())
            RunReportingErrors([&] { workspace->OnInsertProject(); });
    });
    OnUpdate(ID_INSERT_PROJECT, [this](CommandUpdate& u) {
        SafeEnable(u, [this] { return m_workspace.WorkspaceDocument() != nullptr; });
    });
    OnCommand(ID_WORKSPACE_INSTALL_MICROPHONE, [] {
        if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get())
            RunReportingErrors([&] { workspace->OnInstallMicrophone(); });
    });
    OnUpdate(ID_WORKSPACE_INSTALL_MICROPHONE, [](CommandUpdate& u) {
        CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
        // A workspace document alone is not enough here; its root has to be there as well.
        u.Enable(workspace && workspace->Root());
    });
    OnCommand(ID_CONFIGURE, [this] {
        RunReportingErrors([&] { m_workspace.Wizards().Launch(WizardKind::BoxCfg); });
    });
    OnUpdate(ID_CONFIGURE, [this](CommandUpdate& u) {
        SafeEnable(u, [this] {
            IIOManagerBar& bar = m_app.GetControlPanelBar();
            // The cheap state tests come first, and the wizard host is asked last. The whole chain
            // sits inside SafeEnable because fetching the bar or the host may throw while those
            // parts are not up.
            return m_workspace.HasActiveProject() && bar.IsBarConnected() && !bar.IsSafeMode() &&
                   m_workspace.Wizards().CanLaunch(WizardKind::BoxCfg);
        });
    });
    // The help pages lie beside the program; a command whose page is missing stays off.
    const std::pair<unsigned, HelpTopic> help[] = {
        {ID_HELP_CONTENTS, HelpTopic::Contents},
        {ID_HELP_QUICK_START, HelpTopic::QuickStart},
        {ID_HELP_TROUBLESHOOTING, HelpTopic::Troubleshooting}};
    // The opener is kept in a member and called through it at each click, so replacing it later
    // also changes the help commands registered below.
    m_openHelp = [](const QUrl& page) { return QDesktopServices::openUrl(page); };
    for (const auto& [id, topic] : help) {
        // The path is worked out once and copied into both handlers, but the update handler looks
        // for the file each time, so a page that appears or vanishes while the program runs
        // switches its command on or off.
        const QString page =
            QString::fromStdString(HelpTopicPath(m_app.Environment().executablePath, topic));
        OnCommand(id, [this, page] {
            if (!m_openHelp(QUrl::fromLocalFile(page)))
                AfxMessageBox("The help could not be shown: no program opens " +
                                  page.toStdString() + ".",
                              MB_ICONWARNING);
        });
        OnUpdate(id, [page](CommandUpdate& u) { u.Enable(QFileInfo::exists(page)); });
    }
}

// Wires one id to a CLinkOwner method given as a member pointer. The link is fetched from the
// application at each call, not stored. The debug window's command has a plain row in the table,
// so it gets no tick, unlike the USB, RS232 and Suspend commands.
void CAppCommands::AddLinkCommand(unsigned id, void (CLinkOwner::*run)())
{
    OnCommand(id, [this, run] { RunReportingErrors([&] { (m_app.Link().*run)(); }); });
    OnUpdate(id, [this, id](CommandUpdate& u) {
        const LinkCommandState state = m_app.Link().GetCommandState(id);
        u.Enable(state.enabled);
        if (id != ID_LINK_DEBUG_WINDOW)
            u.SetCheck(state.checked);
    });
}

// Fills the menu with plain actions instead of going through CommandActions, so each item carries
// its command id as data for ShowFirmwareTargetMenu to read back. Enabled and ticked states are
// taken once, as the menu is filled.
void FillFirmwareTargetMenu(QMenu& menu, const CommandRouter& router)
{
    for (const FirmwareTarget& target : FirmwareTargetTable()) {
        QAction* item = menu.addAction(QString::fromUtf8(target.szMenuText));
        // The active chart frame handles these; without one they are shown disabled.
        item->setData(target.nCommandId);
        const CommandUpdate update = router.Update(target.nCommandId);
        item->setEnabled(update.IsEnabled());
        item->setCheckable(true);
        item->setChecked(update.IsChecked());
    }
}

void CAppCommands::ShowFirmwareTargetMenu(const QPoint& at, QWidget* owner,
                                          const CommandRouter& router)
{
    QMenu menu(owner);
    FillFirmwareTargetMenu(menu, router);
    // exec() blocks until the menu closes and returns null when it is dismissed without a choice;
    // the command then runs with the menu already gone.
    if (QAction* chosen = menu.exec(at))
        router.Run(chosen->data().toUInt());
}

// The Project Explorer bar.

void CMainWorkspaceBar::CreateProjectsView()
{
    // The frame's setup handler needs an existing view, so it runs after the base class has made
    // one, and not at all if that fails or no view is active.
    if (!CWorkspaceBar::CreateProjectsView(CWorkspaceDoc::Get()))
        return;
    if (CProjectsView* view = ActiveProjectsView(); view && m_setup)
        m_setup(*view);
}

// The filled handler runs after the base class has filled the bar, so that the frame measures the
// names now shown when it fits the explorer's width.
void CMainWorkspaceBar::SendInitialUpdate()
{
    CWorkspaceBar::SendInitialUpdate();
    if (m_filled)
        m_filled();
}

// The main frame.

class CChartReadoutPanes final : public IChartStatusPanes
{
public:
    CChartReadoutPanes(CGStatusBar& bar, const CAppSettings& settings)
        : m_bar(bar), m_settings(settings)
    {
    }
    void SetCursorPanes(const std::string& x, const std::string& y) override
    {
        m_bar.SetCursorText(QString::fromStdString(x), QString::fromStdString(y));
    }
    // Read from the live settings at each call, so a change of units takes effect without making
    // the panes again.
    bool IsUnitsFeet() const override { return m_settings.m_nUnits == 1; }

private:
    // Both are borrowed. The status bar and the settings have to outlive this object, which the
    // frame creates after its bars and unregisters in its destructor.
    CGStatusBar& m_bar;
    const CAppSettings& m_settings;
};

// The data-model item a drag onto a chart window names, found in the roots the workspace has
// open; null when it names none of them.
com::ComPtr<IUnknown> DraggedWorkspaceItem(const QMimeData* data)
{
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    if (workspace == nullptr)
        return {};
    // `kept` holds a reference on each root for as long as the raw pointers in `projects` are in
    // use by the drop target.
    std::vector<com::ComPtr<_Root>> kept;
    std::vector<_Root*> projects;
    for (int index = 0; index < workspace->GetProjectCount(); ++index) {
        const CDocument* document = workspace->GetProjectDoc(index);
        // A project document without a loaded project still adds a null entry, so that positions
        // in `projects` keep matching the workspace's project indexes: with the second of three
        // missing, the third stays at index 2.
        kept.push_back(document != nullptr && document->GetProject() != nullptr
                           ? com::QueryAs<_Root>(document->GetProject())
                           : com::ComPtr<_Root>());
        projects.push_back(kept.back().Get());
    }
    CPelmDropTarget target;
    if (!target.OnDragEnter(PelmBlockOf(data), workspace->Root(), projects))
        return {};
    return target.GetDragItem();
}

// The order of the steps matters. Commands and their looks come before the actions, the actions
// before the bars that are filled from them, and the bars before the chart panes and explorer
// handlers, which use the status bar and the explorer. The timers start last, because their
// handlers touch all of these.
CMainFrame::CMainFrame(CVeskelApp& app, CWorkspaceHooks& workspace, CAppCommands& appCommands,
                       const ProgramCommands& commands)
    : m_app(app), m_workspace(workspace), m_appCommands(appCommands), m_model(app)
{
    setObjectName("MainFrame");
    setWindowTitle(QString::fromStdString(MakeFrameTitle(kFrameTitle, "")));
    // Worker notifications are addressed to this target id and so find the frame; the destructor
    // takes the registration away again.
    GetCommandTargetMap().AddCommandTarget(kMainWindowTarget, this);
    // The route is asked for through a function, so it reflects the focus and active window at
    // that moment instead of those at start-up.
    m_router.SetRouteProvider([this] { return CurrentRoute(); });
    std::vector<float> targets;
    for (const FirmwareTarget& target : FirmwareTargetTable())
        targets.push_back(target.fVersion);
    CTavoFrame::SetFirmwareTargets(std::move(targets));
    AddFrameCommands();
    // Looks are added to a copy, since the caller's table is const.
    CommandTable table = commands.table;
    AddCommandLooks(table);
    m_pActions = std::make_unique<CommandActions>(table, m_router);
    ApplyCommandIcons(table, *m_pActions);
    CreateBars(commands);
    m_pChartPanes = std::make_unique<CChartReadoutPanes>(*m_pStatusBar, m_app.Settings());
    SetChartStatusPanes(m_pChartPanes.get());
    SetDragItemResolver(&DraggedWorkspaceItem);
    m_workspace.SetProjectExplorer(m_pProjectExplorer);
    // The setup is applied to a projects view when the bar makes one, so the handlers below belong
    // to that view and may capture it by reference.
    m_pProjectExplorer->SetViewSetup([this](CProjectsView& view) {
        view.SetMenuChooser(&ItemPopupMenu);
        view.SetHighlightOption([this] { return m_app.Settings().m_bAutoHigh != 0; });
        view.SetPopupHandler([this, &view](unsigned menuId, IUnknown*, const QPoint& at) {
            QMenu menu(&view);
            m_pActions->FillMenu(&menu, ExplorerItemMenu(menuId));
            // The menu's commands go to the view while it is open, whatever has the focus.
            m_pMenuView = &view;
            m_pActions->UpdateMenu(&menu);
            menu.exec(at);
            m_pMenuView = nullptr;
        });
        // New names, or names shown by opening a branch, may need a wider explorer.
        const auto fit = [this] { QTimer::singleShot(0, this, [this] { FitExplorer(); }); };
        // The zero-delay timer lets the signal's other receivers finish first, so the names are
        // measured after the view has taken in the change.
        QObject::connect(&view, &QTreeView::expanded, this, fit);
        if (QAbstractItemModel* model = view.model())
            QObject::connect(model, &QAbstractItemModel::rowsInserted, this, fit);
    });
    m_pProjectExplorer->SetFilledHandler([this] { FitExplorer(); });
    m_pActions->StartIdleUpdates(250);
    // The ids are kept because timerEvent tells the timers apart by them and stopping a timer
    // needs its id.
    m_nPollTimer = startTimer(kLinkPollMs);
    m_nOfferTimer = startTimer(kCommsOfferMs);
    m_nIdleTimer = startTimer(kIdleTimerMs);
}

CMainFrame::~CMainFrame()
{
    // After this no worker notification reaches the frame.
    GetCommandTargetMap().RemoveAllCommandTargets();
    // The panes are withdrawn only if they are still this frame's, so panes registered since by
    // someone else stay in place.
    if (GetChartStatusPanes() == m_pChartPanes.get())
        SetChartStatusPanes(nullptr);
    // The resolver, the explorer and the debug window are registered with parts that are not the
    // frame's own, so those links are cut before the members go.
    SetDragItemResolver({});
    m_workspace.SetProjectExplorer(nullptr);
    m_app.Link().SetDebugWindow(nullptr);
}

// Decides which targets see a command, and is asked again whenever the router needs a route. An
// explorer view that has the focus, or has its popup open, wins over the active MDI window.
// Otherwise the active child leads, and with no child the route still holds the workspace
// document, the frame and the application commands.
CommandRoute CMainFrame::CurrentRoute()
{
    // The focused explorer tab leads, before the workspace document.
    if (m_pProjectExplorer != nullptr)
        if (CProjectsView* view = m_pProjectExplorer->ActiveProjectsView();
            view != nullptr && (view->hasFocus() || view == m_pMenuView)) {
            // The route is built without a child, so an active chart window does not receive
            // commands meant for the explorer; the view is then put in its place.
            CommandRoute route =
                MakeCommandRoute(nullptr, m_workspace.WorkspaceDocument(), this, &m_appCommands);
            route.view = view;
            return route;
        }

    const IChildRoute* child = nullptr;
    if (m_pMdiArea != nullptr)
        if (QMdiSubWindow* active = m_pMdiArea->activeSubWindow()) {
            // A chart frame is the sub-window itself; other children are its widget.
            child = dynamic_cast<const IChildRoute*>(active);
            if (child == nullptr)
                child = dynamic_cast<const IChildRoute*>(active->widget());
        }
    return MakeCommandRoute(child, m_workspace.WorkspaceDocument(), this, &m_appCommands);
}

// Builds menus and tool bars from the given definitions, then the MDI area, the explorer dock and
// the status bar. It needs m_pActions, which fills the menus and bars.
void CMainFrame::CreateBars(const ProgramCommands& commands)
{
    for (const MenuDefinition& definition : commands.menus) {
        QMenu* menu = menuBar()->addMenu(definition.title);
        m_pActions->FillMenu(menu, definition.ids);
        // The window list is rebuilt just before the menu shows, so windows opened, closed or
        // renamed since are listed correctly.
        if (definition.title == QLatin1String(kWindowMenuTitle))
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillWindowList(*menu); });
    }
    for (const ToolBarDefinition& definition : commands.toolBars) {
        QToolBar* bar = addToolBar(definition.title);
        // saveState and restoreState find bars and docks by object name. Renaming one makes
        // layouts stored earlier pass it over.
        bar->setObjectName(QString::fromStdString(definition.name));
        m_pActions->FillToolBar(bar, definition.ids);
        // "Wizards" shows its labels beside the icons, the other bars icons only.
        bar->setToolButtonStyle(definition.name == "Wizards" ? Qt::ToolButtonTextBesideIcon
                                                             : Qt::ToolButtonIconOnly);
        m_toolBars.push_back(bar);
        // The names, not the translated titles, pick out the bars the frame needs later. A
        // definition that is missing leaves its member unset, and the toggle command for it checks
        // for that.
        if (definition.name == "Standard")
            m_pStandard = bar;
        else if (definition.name == "ChartTools")
            m_pChartTools = bar;
        else if (definition.name == "Wizards")
            m_pWizards = bar;
    }

    m_pMdiArea = new QMdiArea(this);
    m_pMdiArea->setObjectName("MdiArea");
    // A window larger than the area scrolls within it: without scroll bars the area would ask
    // the frame for the largest window's minimum width, and the explorer's edge could not move.
    m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_pMdiArea);

    m_pProjectExplorer = new CMainWorkspaceBar(
        QString::fromStdString(LoadMessage(IDS_TITLE_PROJECT_EXPLORER)), this);
    // The dock needs a fixed object name for the same reason as the tool bars: the stored layout
    // refers to it.
    m_pProjectExplorer->setObjectName("ProjectExplorer");
    m_pProjectExplorer->resize(kExplorerWidth, kExplorerWidth);
    addDockWidget(Qt::LeftDockWidgetArea, m_pProjectExplorer);

    m_pStatusBar = new CGStatusBar(this);
    setStatusBar(m_pStatusBar);
    m_pStatusBar->SetFirmwareTarget(
        QString::fromStdString(CLinkOwner::FirmwareTargetText(m_app.Settings().m_fFWTarget)));
    // These callbacks go through the router, so a double click on the pane runs the same handler
    // as the menu command.
    m_pStatusBar->LinkPane()->onDoubleClick = [this] { m_router.Run(ID_LINK_DEBUG_WINDOW); };
    m_pStatusBar->LinkPane()->onContextMenu = [this](const QPoint& at) { ShowLinkMenu(at); };
    m_pStatusBar->onFirmwareTargetMenu = [this](const QPoint& at) {
        m_appCommands.ShowFirmwareTargetMenu(at, this, m_router);
    };
}

void CMainFrame::ShowLinkMenu(const QPoint& at)
{
    QMenu menu(this);
    m_pActions->FillMenu(&menu, LinkPopupMenu());
    // States are refreshed here because this menu is built anew for each opening and is about to
    // be shown.
    m_pActions->UpdateMenu(&menu);
    menu.exec(at);
}

// Finds a bar by its visible title, the first match winning; null when no bar has that title.
QToolBar* CMainFrame::ToolBar(const QString& title) const
{
    for (QToolBar* bar : m_toolBars)
        if (bar->windowTitle() == title)
            return bar;
    return nullptr;
}

// Registers the commands that need the frame's own bars or state. It runs before CreateBars, so
// handlers must read the bar members when they are called and not copy them here.
void CMainFrame::AddFrameCommands()
{
    // Takes a function returning the bar instead of the bar itself, because the pointers are not
    // set yet at registration. A bar that is still null makes the command disabled and unticked,
    // and running it does nothing.
    const auto toggle = [this](unsigned id, std::function<QWidget*()> bar) {
        OnCommand(id, [bar] {
            if (QWidget* w = bar())
                w->setVisible(!w->isVisible());
        });
        OnUpdate(id, [bar](CommandUpdate& u) {
            QWidget* w = bar();
            u.Enable(w != nullptr);
            u.SetCheck(w != nullptr && w->isVisible());
        });
    };
    // The workers' busy and idle notifications, posted to the frame's target id.
    OnCommand(ID_WORKER_BUSY, [this] { m_model.OnWorkerBusy(); });
    OnCommand(ID_WORKER_IDLE, [this] { m_model.OnWorkerIdle(); });
    AddWindowCommands();
    toggle(ID_VIEW_CHART_TOOLBAR, [this] { return m_pChartTools; });
    toggle(ID_VIEW_WIZARDS_TOOLBAR, [this] { return m_pWizards; });
    OnCommand(ID_VIEW_PROJECT_EXPLORER,
              [this] { m_pProjectExplorer->setVisible(!m_pProjectExplorer->isVisible()); });
    OnUpdate(ID_VIEW_PROJECT_EXPLORER, [this](CommandUpdate& u) {
        // Hardware version 14 turns the command off and clears its tick. This does not hide the
        // explorer itself; it only takes away the means to toggle it.
        const bool hidden = m_app.Link().GetCachedInfo().GetHardwareVersion() == 14;
        u.Enable(!hidden);
        u.SetCheck(!hidden && m_pProjectExplorer->isVisible());
    });
    OnCommand(ID_CONTROL_PANEL, [this] { m_workspace.ShowControlPanel(); });
    OnUpdate(ID_CONTROL_PANEL, [this](CommandUpdate& u) {
        u.Enable(m_workspace.HasControlPanel());
        u.SetCheck(false);
    });
    OnCommand(ID_MUTE_OUTPUTS, [this] {
        RunReportingErrors([&] {
            IIOManagerBar& bar = m_app.GetControlPanelBar();
            // The new state is the opposite of what the bar reports at this moment, so no separate
            // mute flag has to be kept in step.
            bar.Mute(!bar.IsMuted());
        });
    });
    OnUpdate(ID_MUTE_OUTPUTS, [this](CommandUpdate& u) {
        // Muting needs the control panel's bar as well as the device.
        SafeEnable(u, [this] {
            return m_app.GetControlPanelBar().IsBarConnected() &&
                   m_app.Link().IsLinkConnected() != 0;
        });
        // The tick is read under a guard of its own, so a failure while reading it does not
        // disturb the enabled state set just above.
        u.SetCheck(CMainFrameModel::SafeUpdate(
            [this] { return m_app.GetControlPanelBar().IsMuted() != 0; }));
    });
    // The wizards and the fault dialog come with their subsystems, through the entry points.
    const auto connectedAndIdle = [this] {
        // Shared by fault information and firmware upgrade: the link and the control panel's bar
        // have to be connected, and no measurement may be set up. Fault information asks in
        // addition that the bar holds assert information.
        IIOManagerBar& bar = m_app.GetControlPanelBar();
        return m_app.Link().IsLinkConnected() && bar.IsBarConnected() && !bar.IsMeasureSetUp();
    };
    AddWizardCommand(ID_FAULT_INFORMATION, WizardKind::FaultInformation, [this, connectedAndIdle] {
        return connectedAndIdle() && m_app.GetControlPanelBar().HasAssertInfo();
    });
    // One condition for speaker, room and import commands, so they follow the application's answer
    // together.
    const auto canMeasure = [this] { return m_app.CanMeasure() != 0; };
    AddWizardCommand(ID_MEASURE_ROOM, WizardKind::Room, canMeasure);
    AddWizardCommand(ID_IMPORT_MEASUREMENT, WizardKind::Import, canMeasure);
    AddWizardCommand(ID_FIRMWARE_UPGRADE, WizardKind::Upgrade, connectedAndIdle);
    // "MeasureMode" 1 runs the full measurement wizard, any other the one-page one.
    const auto measureKind = [this] {
        return m_app.Settings().m_nMeasureMode == 1 ? WizardKind::SpkrMeasure
                                                    : WizardKind::SpkrMeasureSimple;
    };
    // Not registered through AddWizardCommand, which fixes the wizard kind at registration. Here
    // the kind depends on a setting and is looked up for each run and each update, so a changed
    // mode counts at once.
    OnCommand(ID_MEASURE_SPEAKERS, [this, measureKind] {
        RunReportingErrors([&] { m_workspace.Wizards().Launch(measureKind()); });
    });
    OnUpdate(ID_MEASURE_SPEAKERS, [this, canMeasure, measureKind](CommandUpdate& u) {
        SafeEnable(u,
                   [&] { return canMeasure() && m_workspace.Wizards().CanLaunch(measureKind()); });
    });
}

void CMainFrame::AddWindowCommands()
{
    // Shared by Cascade and Tile, which have nothing to arrange while no window is visible.
    const auto anyOpen = [this](CommandUpdate& u) { u.Enable(!OpenWindows().isEmpty()); };
    OnCommand(ID_WINDOW_CASCADE, [this] { m_pMdiArea->cascadeSubWindows(); });
    OnUpdate(ID_WINDOW_CASCADE, anyOpen);
    OnCommand(ID_WINDOW_TILE_HORZ, [this] { m_pMdiArea->tileSubWindows(); });
    OnUpdate(ID_WINDOW_TILE_HORZ, anyOpen);
    // The area itself keeps minimised windows side by side along its bottom; the command is
    // there while some window is minimised, as the platform's frames offer it.
    OnCommand(ID_WINDOW_ARRANGE, [] {});
    OnUpdate(ID_WINDOW_ARRANGE, [this](CommandUpdate& u) {
        const QList<QMdiSubWindow*> open = OpenWindows();
        // With no open windows any_of gives false, so the command is off then too.
        u.Enable(std::any_of(open.begin(), open.end(),
                             [](const QMdiSubWindow* window) { return window->isMinimized(); }));
    });
}

// Creation order keeps a window's number in the menu steady while the user switches between
// windows. Hidden sub-windows are left out, and before the area exists the list is empty.
QList<QMdiSubWindow*> CMainFrame::OpenWindows() const
{
    QList<QMdiSubWindow*> open;
    if (m_pMdiArea != nullptr)
        for (QMdiSubWindow* window : m_pMdiArea->subWindowList(QMdiArea::CreationOrder))
            if (!window->isHidden())
                open.push_back(window);
    return open;
}

void CMainFrame::FillWindowList(QMenu& menu)
{
    // The items added last time are taken out first, or the list would grow with each opening.
    // Only those recorded in m_windowList go; the menu's fixed commands stay.
    for (QAction* item : m_windowList) {
        menu.removeAction(item);
        item->deleteLater();
    }
    m_windowList.clear();
    const QList<QMdiSubWindow*> open = OpenWindows();
    // Returning before the separator is added keeps a stray line from the end of the menu.
    if (open.isEmpty())
        return;
    std::vector<QString> titles;
    for (const QMdiSubWindow* window : open)
        titles.push_back(window->windowTitle());
    // indexOf gives -1 when no window is active, and WindowListItems then ticks nothing.
    const int active = static_cast<int>(open.indexOf(m_pMdiArea->activeSubWindow()));
    // The separator is recorded with the items so that the next opening removes it as well.
    m_windowList.push_back(menu.addSeparator());
    const std::vector<WindowListItem> items = WindowListItems(titles, active);
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* item = menu.addAction(items[i].text);
        item->setCheckable(true);
        item->setChecked(items[i].checked);
        // The item can outlive its window, as it stays in the menu until the next opening;
        // QPointer turns null when the window is destroyed. `items` may be shorter than `open`,
        // but its indexes match from the start.
        QPointer<QMdiSubWindow> window = open[static_cast<qsizetype>(i)];
        connect(item, &QAction::triggered, this, [this, window] {
            if (window == nullptr)
                return;
            // A minimised window is brought back first, so that choosing it shows its contents and
            // not just an active title bar.
            if (window->isMinimized())
                window->showNormal();
            m_pMdiArea->setActiveSubWindow(window);
        });
        m_windowList.push_back(item);
    }
}

// Works out the width at which the longest name in the active view fits, within limits. Take a bar
// 260 wide with a viewport of 240, names needing 300 and a hidden scroll bar of 16: 300 + 20 + 16
// asks for 336. In a frame 900 wide the limit is 300, unless kExplorerWidth is larger.
int CMainFrame::ExplorerFitWidth() const
{
    int width = kExplorerWidth;
    if (CProjectsView* view = m_pProjectExplorer->ActiveProjectsView()) {
        // The bar's own frame and tabs around the names, and room for a vertical scroll bar
        // that more names would bring.
        const int chrome = std::max(0, m_pProjectExplorer->width() - view->viewport()->width());
        // A visible scroll bar has already narrowed the viewport and is thus part of `chrome`;
        // adding it again would count it twice.
        const int scroll = view->verticalScrollBar()->isVisible()
                               ? 0
                               : view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, so it is
        // called through the base class.
        const QAbstractItemView& names = *view;
        width = std::max(width, names.sizeHintForColumn(0) + chrome + scroll);
    }
    // A third of the frame is the ceiling, but the result does not fall below kExplorerWidth, even
    // in a narrow frame.
    return std::min(width, std::max(kExplorerWidth, this->width() / 3));
}

// Widens the explorer and does not narrow it, so collapsing a branch leaves the width alone. It
// does nothing once the user's own width holds, while the frame is hidden, or while the explorer
// floats outside the dock layout.
void CMainFrame::FitExplorer()
{
    if (!m_bExplorerAutoFit || !isVisible() || m_pProjectExplorer->isFloating())
        return;
    const int width = ExplorerFitWidth();
    if (width > m_pProjectExplorer->width())
        resizeDocks({m_pProjectExplorer}, {width}, Qt::Horizontal);
}

bool CMainFrame::event(QEvent* event)
{
    // A press on the frame itself, between its bars, starts moving an edge: the width the user
    // gives the explorer holds from then on.
    if (event->type() == QEvent::MouseButtonPress &&
        childAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr)
        m_bExplorerAutoFit = false;
    // The press is passed on, since the base class does the actual dragging of the edge.
    return QMainWindow::event(event);
}

// Registers a wizard whose kind is fixed. The command is on when `allowed` agrees and the host can
// launch that kind; `allowed` is tested first, so the host is not asked when it fails.
void CMainFrame::AddWizardCommand(unsigned id, WizardKind kind, std::function<bool()> allowed)
{
    OnCommand(id,
              [this, kind] { RunReportingErrors([&] { m_workspace.Wizards().Launch(kind); }); });
    OnUpdate(id, [this, kind, allowed = std::move(allowed)](CommandUpdate& u) {
        SafeEnable(u, [&] { return allowed() && m_workspace.Wizards().CanLaunch(kind); });
    });
}

void CMainFrame::UpdateTitle(const QString& projectName)
{
    setWindowTitle(QString::fromStdString(MakeFrameTitle(kFrameTitle, projectName.toStdString())));
}

// Any running timer is stopped before a new one starts, so resuming twice does not leave two polls
// going. An id of 0 means no timer; Qt gives none that id, so it cannot match in timerEvent.
void CMainFrame::SuspendLinkPoll(bool suspend)
{
    if (m_nPollTimer != 0)
        killTimer(m_nPollTimer);
    m_nPollTimer = suspend ? 0 : startTimer(kLinkPollMs);
}

// Does three things per tick: follows the firmware-target setting, shows a new connection state
// when the model reports one, and refreshes the reason the link is down. The last part runs even
// if the model has nothing to report.
void CMainFrame::OnTimerLinkPoll()
{
    // The firmware-target pane follows the setting; it is display only.
    const QString target =
        QString::fromStdString(CLinkOwner::FirmwareTargetText(m_app.Settings().m_fFWTarget));
    if (m_pStatusBar->Pane(2)->text() != target)
        m_pStatusBar->SetFirmwareTarget(target);
    RunReportingErrors([&] {
        if (m_model.OnLinkPollTimer()) {
            const BOOL connected = m_app.Link().IsLinkConnected();
            m_pStatusBar->SetLinkState(connected);
            qInfo("%s", connected ? kLinkOkTip : kNoLinkTip);
        }
        // Why the link is down, as soon as the link knows.
        const LinkReport report = DescribeLink(m_app.Link().GetCondition());
        // The prompt is logged only when SetLinkReport answers true and there is text, which keeps
        // a report without a prompt out of the log.
        if (m_pStatusBar->SetLinkReport(report) && !report.prompt.empty())
            qInfo("%s", report.prompt.c_str());
        m_pStatusBar->RestoreLinkPrompt();
    });
}

void CMainFrame::OnTimerCommsOffer()
{
    bool offer = false;
    // The model answers false while it is too early to decide, and the timer goes on ticking; a
    // true answer ends the wait, and `offer` then says whether to ask.
    if (!m_model.OnCommsOfferTimer(offer))
        return;
    // Stopped before the question opens: a modal dialog keeps the event loop running, and another
    // tick could ask a second time.
    killTimer(m_nOfferTimer);
    m_nOfferTimer = 0;
    // The offer opens the options sheet; without one there is nothing to offer.
    if (offer && m_appCommands.OptionsSheet() != nullptr) {
        CAppWarningFlags flags(m_app);
        CWarningModel model = MakeCommsOffer(flags);
        // Switched off means not offered, whatever was answered then: the link indicator
        // still says why the link is down.
        if (!model.IsSwitchedOff() && CWarningDlg::Ask(model, this) == IDYES)
            m_router.Run(ID_OPTIONS);
    }
}

// The frame's own timers are handled by id and the rest go to the base class. The idle timer's
// tick is absorbed here without further work.
void CMainFrame::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nPollTimer)
        OnTimerLinkPoll();
    else if (event->timerId() == m_nOfferTimer)
        OnTimerCommsOffer();
    else if (event->timerId() != m_nIdleTimer)
        QMainWindow::timerEvent(event);
}

namespace {

CRect ToCRect(const QRect& r)
{
    // The right and bottom edges of a CRect lie one past the last pixel, while QRect::right() is
    // the last pixel itself. For left 100 and width 800, QRect::right() gives 899 but the CRect
    // needs 900, so the edges are computed from the width and height.
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

} // namespace

void CMainFrame::RestorePlacement()
{
    const CAppSettings& settings = m_app.Settings();
    // Without a stored placement the window keeps its default geometry and layout, and the
    // explorer goes on fitting itself.
    if (!settings.m_bHasMainPlacement)
        return;
    std::vector<CRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(ToCRect(screen->availableGeometry()));
    // The stored rectangle is checked against the screens present now, less their task bars and
    // the like; with no result the geometry is left as it is.
    if (const std::optional<CRect> place =
            PlaceOnScreens(settings.m_MainPlacement.rcNormalPosition, screens))
        setGeometry(place->left, place->top, place->Width(), place->Height());
    const std::vector<BYTE>& layout = settings.m_MainBarLayout;
    // A remembered layout keeps the explorer's width the user left.
    if (!layout.empty() && restoreState(QByteArray(reinterpret_cast<const char*>(layout.data()),
                                                   static_cast<qsizetype>(layout.size())),
                                        kBarLayoutVersion))
        m_bExplorerAutoFit = false;
    // Maximising comes after setGeometry, so the remembered rectangle becomes the size the window
    // returns to when it is restored.
    if (OpensMaximized(settings.m_MainPlacement))
        setWindowState(windowState() | Qt::WindowMaximized);
}

// Writes position and bar layout into the settings, for RestorePlacement to read. A maximised
// window stores its normal rectangle plus the maximised state, so that both survive; if Qt has no
// valid normal geometry, the current one is used.
void CMainFrame::KeepPlacement()
{
    CAppSettings& settings = m_app.Settings();
    const QRect normal =
        isMaximized() && normalGeometry().isValid() ? normalGeometry() : geometry();
    settings.m_MainPlacement = MakeFramePlacement(ToCRect(normal), isMaximized());
    settings.m_bHasMainPlacement = true;
    // Written with the same version constant that restoreState checks; changing the constant makes
    // older layouts be refused.
    const QByteArray layout = saveState(kBarLayoutVersion);
    settings.m_MainBarLayout.assign(layout.begin(), layout.end());
}

void CMainFrame::showEvent(QShowEvent* event)
{
    // The first showing takes the remembered place: the window is not yet on the screen.
    if (!m_bPlacementRestored) {
        // Show events also come later, for instance after minimising. Setting the flag before
        // restoring keeps any show event caused by the restore from starting it again.
        m_bPlacementRestored = true;
        RestorePlacement();
        // Once laid out, the explorer takes the width of its names.
        QTimer::singleShot(0, this, [this] { FitExplorer(); });
    }
    QMainWindow::showEvent(event);
}

// Returns true once wizards are closed and everything is saved; false means the window has to stay
// open. The order is wizards, then projects, then workspace, and a step that fails stops the ones
// after it.
bool CMainFrame::CloseDocuments()
{
    m_app.Settings().m_bEmptyWorkspace = 1;
    // Noted before the steps below, because saving the projects may alter these flags. They are
    // asked again afterwards, so a change made along the way also leads to a workspace save.
    const bool modified = m_workspace.HasWorkspaceRoot() &&
                          (m_workspace.IsWorkspaceModified() || m_workspace.ProjectListChanged());
    // Every open wizard goes first, with or without a workspace: none may outlive the frame.
    // They close through the event loop once cancelled.
    const bool gone = m_workspace.Wizards().CancelAndWait(
        [] {
            // Wizards close through the event loop, so this wait has to keep it turning: up to 20
            // ms of events, then a 2 ms sleep so that an idle wait does not take up the processor.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        },
        m_wizardCloseWait);
    if (!gone) {
        AfxMessageBox("A wizard did not close; the program keeps running.", MB_ICONWARNING);
        return false;
    }
    if (!m_workspace.SaveProjects())
        return false;
    if (modified || m_workspace.IsWorkspaceModified() || m_workspace.ProjectListChanged()) {
        if (!m_workspace.SaveWorkspace())
            return false;
    }
    // Set from the real state once all saves are done: a workspace with a path counts as not
    // empty.
    m_app.Settings().m_bEmptyWorkspace = m_workspace.WorkspaceHasPath() ? 0 : 1;
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open with its timers still running, so the program
    // carries on as before.
    if (!CloseDocuments()) {
        event->ignore();
        return;
    }
    // Looping over pointers lets the member ids themselves be set to 0, so they no longer name a
    // stopped timer.
    for (int* timer : {&m_nPollTimer, &m_nIdleTimer}) {
        if (*timer != 0)
            killTimer(*timer);
        *timer = 0;
    }
    // Taken only when the close goes ahead, while the window still has its final geometry and bar
    // layout.
    KeepPlacement();
    event->accept();
    // The run ends with the main window, whatever other window is still up.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void CMainFrame::changeEvent(QEvent* event)
{
    // When the system's palette changes, the stored default colours are filled in again, but for
    // each of the two groups only if its own setting says it follows the system. Colours the user
    // chose are thus left alone.
    if (event->type() == QEvent::ApplicationPaletteChange) {
        CAppSettings& settings = m_app.Settings();
        if ((settings.m_BoxCfgColors.m_nFlags & kBoxCfgFollowSystem) != 0)
            FillBoxCfgDefaultColors(settings.m_BoxCfgColors);
        if (settings.m_bSyncWithSystemColors)
            FillPlotDefaultColors(settings.m_PlotSettings[4]);
    }
    QMainWindow::changeEvent(event);
}
