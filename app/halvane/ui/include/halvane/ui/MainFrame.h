#pragma once

// The program's main window: menus and tool bars made from the command table, the MDI area,
// the Project Explorer bar, the status bar, the three timers, orderly closing, and the receiver
// of the workers' busy and idle notifications.
#include "halvane/MainFrameModel.h"
#include "halvane/VeskelApp.h"
#include "halvane/ui/ProgramCommands.h"
#include "halvane/ui/StatusBar.h"
#include "mfc/window/CommandActions.h"
#include "mfc/command/CommandRouter.h"
#include "mfc/command/CommandTarget.h"
#include "shell/WorkerNotify.h"
#include "workspace/ui/ProjectsView.h"
#include "workspace/ui/WorkspaceBar.h"

#include <QDockWidget>
#include <QMainWindow>

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QMdiArea;
class QMdiSubWindow;
class QTabWidget;
class QMenu;
class QToolBar;

// The options sheet, shown by the application's Configuration command.
class IOptionsSheet
{
public:
    virtual void ShowModal(QWidget* owner) = 0;

protected:
    ~IOptionsSheet() = default;
};

// The application's own commands: projects, options, about, help and the link commands.
class CAppCommands : public CommandTarget
{
public:
    CAppCommands(CVeskelApp& app, CWorkspaceHooks& workspace);

    void SetOptionsSheet(IOptionsSheet* sheet) { m_pOptions = sheet; }
    IOptionsSheet* OptionsSheet() const { return m_pOptions; }
    void SetMainWindow(QWidget* window) { m_pMainWindow = window; }
    // Opens a help page (a local file URL); by default in the desktop's browser. False when
    // nothing could show it.
    using HelpOpener = std::function<bool(const QUrl&)>;
    void SetHelpOpener(HelpOpener opener) { m_openHelp = std::move(opener); }
    // The firmware-target menu at a point, one item per target record; the chosen one runs
    // through the router (the active chart frame).
    void ShowFirmwareTargetMenu(const QPoint& at, QWidget* owner, const CommandRouter& router);

private:
    void AddLinkCommand(unsigned id, void (CLinkOwner::*run)());

    CVeskelApp& m_app;
    CWorkspaceHooks& m_workspace;
    IOptionsSheet* m_pOptions = nullptr;
    QWidget* m_pMainWindow = nullptr;
    HelpOpener m_openHelp;
};

// The firmware-target items, enabled and checked as the route answers them.
void FillFirmwareTargetMenu(QMenu& menu, const CommandRouter& router);

// The Project Explorer bar as the workspace drives it: its projects view joins the workspace
// of the run.
class CMainWorkspaceBar final : public CWorkspaceBar, public IProjectExplorerBar
{
public:
    using CWorkspaceBar::CWorkspaceBar;
    void CreateProjectsView() override;
    void RemoveAllTabs() override { CWorkspaceBar::RemoveAllTabs(); }
    void SendInitialUpdate() override;
    // What a new projects view is given: its menus.
    void SetViewSetup(std::function<void(CProjectsView&)> setup) { m_setup = std::move(setup); }
    // Told when the views have filled themselves from the workspace.
    void SetFilledHandler(std::function<void()> filled) { m_filled = std::move(filled); }

private:
    std::function<void(CProjectsView&)> m_setup;
    std::function<void()> m_filled;
};

// How long closing waits for the open wizards to go once cancelled.
inline constexpr std::chrono::milliseconds kWizardCloseWait{10000};

class CMainFrame : public QMainWindow, public CommandTarget
{
public:
    // `commands` is every subsystem's table, assembled before the frame is made.
    CMainFrame(CVeskelApp& app, CWorkspaceHooks& workspace, CAppCommands& appCommands,
               const ProgramCommands& commands = AllProgramCommands());
    ~CMainFrame() override;

    void UpdateTitle(const QString& projectName);
    void SuspendLinkPoll(bool suspend);

    CGStatusBar* StatusBarWidget() const { return m_pStatusBar; }
    CommandActions& Actions() const { return *m_pActions; }
    const CommandRouter& Router() const { return m_router; }
    QToolBar* ToolBar(const QString& title) const;
    CMainWorkspaceBar* ProjectExplorer() const { return m_pProjectExplorer; }
    const std::vector<QToolBar*>& ToolBars() const { return m_toolBars; }
    QMdiArea* MdiArea() const { return m_pMdiArea; }
    CMainFrameModel& Model() { return m_model; }
    bool IsLinkPollRunning() const { return m_nPollTimer != 0; }
    // How long closing waits for cancelled wizards (kWizardCloseWait); tests shorten it.
    void SetWizardCloseWait(std::chrono::milliseconds wait) { m_wizardCloseWait = wait; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // The desktop's colours changed: the schemes that follow them are filled again.
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The remembered size, place and bar layout, on the first showing; kept again at closing.
    void RestorePlacement();
    void KeepPlacement();

    void CreateBars(const ProgramCommands& commands);
    void AddFrameCommands();
    void AddWindowCommands();
    // The Window menu's list of the open windows, made again each time the menu shows.
    void FillWindowList(QMenu& menu);
    // The visible child windows in the order they were opened.
    QList<QMdiSubWindow*> OpenWindows() const;
    // The Project Explorer's width that shows its names: never less than the bar is made, nor
    // more than a third of the window.
    int ExplorerFitWidth() const;
    // Widens the explorer to its names while its width is still the program's choice.
    void FitExplorer();
    void AddWizardCommand(unsigned id, WizardKind kind, std::function<bool()> allowed);
    // The steps of closing that may refuse: wizards, projects and the workspace.
    bool CloseDocuments();
    // The route of a command: the active child window, else the workspace document.
    CommandRoute CurrentRoute();
    void OnTimerLinkPoll();
    void OnTimerCommsOffer();
    void ShowLinkMenu(const QPoint& at);

    CVeskelApp& m_app;
    CWorkspaceHooks& m_workspace;
    CAppCommands& m_appCommands;
    CMainFrameModel m_model;
    CommandRouter m_router;
    std::unique_ptr<CommandActions> m_pActions;
    CGStatusBar* m_pStatusBar = nullptr;
    QMdiArea* m_pMdiArea = nullptr;
    CMainWorkspaceBar* m_pProjectExplorer = nullptr;
    CProjectsView* m_pMenuView = nullptr; // whose popup menu is open
    std::vector<QToolBar*> m_toolBars;
    QToolBar* m_pStandard = nullptr;
    QToolBar* m_pChartTools = nullptr;
    QToolBar* m_pWizards = nullptr;
    std::chrono::milliseconds m_wizardCloseWait = kWizardCloseWait;
    int m_nPollTimer = 0;
    int m_nOfferTimer = 0;
    int m_nIdleTimer = 0;
    bool m_bPlacementRestored = false;
    // The explorer follows its names until the user moves its edge or a remembered layout holds.
    bool m_bExplorerAutoFit = true;
    std::vector<QAction*> m_windowList;
    // The chart views' read-outs go to the status bar.
    std::unique_ptr<class CChartReadoutPanes> m_pChartPanes;
};

// The Project Explorer's width and height as the bar is made.
inline constexpr int kExplorerWidth = 200;

// The version of the bars' layout record; a record of another version is not applied.
inline constexpr int kBarLayoutVersion = 1;

// The window title's program part.
inline constexpr char kFrameTitle[] = "Halvane";
