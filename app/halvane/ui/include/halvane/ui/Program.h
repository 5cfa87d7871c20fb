#pragma once

// The program as a whole: the real parts of the application object, the window side, message
// boxes and worker posts on the user-interface thread, and the run from start-up to shut-down.
#include "halvane/AppServices.h"
#include "halvane/DialogServices.h"
#include "halvane/LinkOwner.h"
#include "halvane/ProgramWorkspace.h"
#include "halvane/SettingsStore.h"
#include "halvane/VeskelApp.h"
#include "shell/MessageSink.h"
#include "shell/WorkerNotify.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CAppCommands;
class CBoxCfgProgramHost;
class CBoxCfgSubDocFactory;
class ISpkrMeasureHost;
class CIOManagerBar;
class CKwtSideBar;
struct ControlPanelBarParts;
class CIOManagerProgramHost;
class CDesignRoomFactory;
class CDesignSpkrFactory;
class CMainFrame;
class CSplashWindow;
class CProgramDialogs;
class CTavoViewerFactory;

// Message boxes as Qt dialogs over the main window.
class CQtMessageSink final : public IMessageSink
{
public:
    int ShowMessage(const std::string& text, UINT style, UINT helpContext) override;
};

// Worker posts become queued calls to the user-interface thread.
class CQtWorkerPoster final : public IWorkerPoster
{
public:
    BOOL PostToMainWnd(UINT command, CommandTargetId target) override;
};

class CQtAppWindow final : public IAppWindow
{
public:
    CQtAppWindow(CAppCommands& commands, CWorkspaceHooks& workspace);
    ~CQtAppWindow();

    void SetApp(CVeskelApp& app) { m_pApp = &app; }
    // How long the splash stays once started (2000 ms); tests shorten it.
    void SetSplashHold(int milliseconds) { m_nSplashHoldMs = milliseconds; }
    CMainFrame* MainFrame() const { return m_pFrame.get(); }
    CProgramDialogs* Dialogs() const { return m_pDialogs.get(); }
    // The program's one I/O manager bar, made with the frame; the control panel takes it as its
    // first tab. Null without a frame.
    CIOManagerBar* IOManagerBar() const { return m_pIOManagerBar; }
    // The control panel shows the one bar as its first tab; the bar comes back to the main
    // window when the panel goes.
    ControlPanelBarParts LendIOManagerBar(QWidget* tabs, CKwtSideBar& sideBar);
    void DestroyMainFrame();
    CSplashWindow* Splash() const { return m_pSplash.get(); }

    void ShowSplash() override;
    // Once started, ends the splash two seconds later (it keeps painting meanwhile); at once
    // when start-up failed.
    void EndSplash() override;
    BOOL CreateMainFrame() override;
    bool HasMainWindow() const override;
    bool IsMainWindowVisible() const override;
    void ShowMainWindow() override;
    void ResetToolbars() override;
    void RefreshMicrophones() override
    {
        if (m_refreshMicrophones)
            m_refreshMicrophones();
    }
    void SetMicrophoneRefresh(std::function<void()> refresh)
    {
        m_refreshMicrophones = std::move(refresh);
    }
    void SetBusyAnimation(bool running, UINT clip) override;

private:
    // The wizards the frame launches through the entry points.
    void RegisterWizards();
    void UnregisterWizards();
    void CreateIOManagerBar();

    CAppCommands& m_commands;
    CWorkspaceHooks& m_workspace;
    CVeskelApp* m_pApp = nullptr;
    std::unique_ptr<CAppWarningFlags> m_pWarningFlags;
    int m_nSplashHoldMs = 2000;
    std::unique_ptr<CSplashWindow> m_pSplash;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::unique_ptr<CProgramDialogs> m_pDialogs;
    std::unique_ptr<CIOManagerProgramHost> m_pIOManagerHost;
    CIOManagerBar* m_pIOManagerBar = nullptr; // owned by the frame
    std::function<void()> m_refreshMicrophones;
};

// The application needs its window side at construction, and the window side needs the
// application's commands: this stands in until the real one is made.
class CLateAppWindow final : public IAppWindow
{
public:
    void SetWindow(IAppWindow* window) { m_pWindow = window; }
    void ShowSplash() override { m_pWindow->ShowSplash(); }
    void EndSplash() override { m_pWindow->EndSplash(); }
    BOOL CreateMainFrame() override { return m_pWindow->CreateMainFrame(); }
    bool HasMainWindow() const override { return m_pWindow->HasMainWindow(); }
    bool IsMainWindowVisible() const override { return m_pWindow->IsMainWindowVisible(); }
    void ShowMainWindow() override { m_pWindow->ShowMainWindow(); }
    void ResetToolbars() override { m_pWindow->ResetToolbars(); }
    void RefreshMicrophones() override { m_pWindow->RefreshMicrophones(); }
    void SetBusyAnimation(bool on, UINT clip) override { m_pWindow->SetBusyAnimation(on, clip); }

private:
    IAppWindow* m_pWindow = nullptr;
};

// The whole program for one run: the application object with its real parts (settings store,
// link factory, data model, numerical library, workspace), the application's commands and the
// window side. Built inside an existing QApplication; while it exists its message boxes and
// worker posts are the program's. Destroying it after Start ends the run in order.
class CProgram
{
public:
    explicit CProgram(CAppEnvironment environment);
    ~CProgram();
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;

    // Start-up; false when the program cannot run (it has said why).
    bool Start();
    // Shut-down once the event loop has ended: the main frame goes, then the application's own
    // end (workers, settings, link, name library). Runs once; the destructor runs it too.
    void Stop();

    CVeskelApp& App() { return *m_pApp; }
    CAppCommands& Commands() { return *m_pCommands; }
    CQtAppWindow& Window() { return *m_pWindow; }
    CMainFrame* MainFrame() const { return m_pWindow->MainFrame(); }
    CIOManagerBar* IOManagerBar() const { return m_pWindow->IOManagerBar(); }
    CProgramWorkspace& Workspace() { return m_workspace; }
    CRegistrySettingsStore& Store() { return m_store; }
    // Workers that did not stop at exit: the process must end without destructors.
    bool WorkersLeftRunning() const { return m_bWorkersLeftRunning; }

private:
    // The firmware upgrade command opens its wizard through the entry-point table.
    void RegisterUpgradeWizard();
    // The speaker measurement commands open their wizard through it too.
    void RegisterMeasureWizard();
    // And the room measurement commands theirs.
    void RegisterRoomWizard();
    void RegisterCalibrationWizard();
    // And the import of measurements made elsewhere.
    void RegisterImportWizard();
    void RegisterBoxCfgWindows();
    void RegisterDesignWindows();
    // The correction wizard a speaker design's step bar opens.
    void RegisterCorrectionWizard();
    // The device and measurement wizards a speaker design's step bar asks about.
    void RegisterDesignStepWizards();

    CQtMessageSink m_sink;
    CQtWorkerPoster m_poster;
    CRegistrySettingsStore m_store;
    CDeviceLinkFactory m_links;
    CPelmoDataModel m_dataModel;
    CRindleLibrary m_numeric;
    CProgramWorkspace m_workspace;
    CLateAppWindow m_late;
    std::unique_ptr<CVeskelApp> m_pApp;
    std::unique_ptr<CAppCommands> m_pCommands;
    std::unique_ptr<CQtAppWindow> m_pWindow;
    // The configuration windows' services and factory.
    std::unique_ptr<CBoxCfgProgramHost> m_pBoxCfgHost;
    std::unique_ptr<CBoxCfgSubDocFactory> m_pBoxCfgFactory;
    std::unique_ptr<ISpkrMeasureHost> m_pMeasureHost;
    std::unique_ptr<CDesignSpkrFactory> m_pDesignFactory;
    std::unique_ptr<CDesignRoomFactory> m_pRoomDesignFactory;
    bool m_bStarted = false;
    bool m_bStopped = false;
    bool m_bWorkersLeftRunning = false;
    // The explorer's View opens viewers through it.
    std::unique_ptr<CTavoViewerFactory> m_pViewers;
};

// The command line: files to open, and "--rs232 PORT" for a link of this run only. Nothing
// when the arguments are wrong (the parser has said why).
std::optional<CCommandLineInfo> ParseCommandLine(const QStringList& arguments);
// The data and documents folders ("Tavo" in the user's data and documents locations).
CAppFolders StandardFolders();

// The program's name and version for Qt.
void SetProgramIdentity();
// True when the arguments ask for the help or the version: that text is printed without a
// display (PrintCommandLineText), before any window system is reached.
bool AsksOnlyForText(const QStringList& arguments);
int PrintCommandLineText(int argc, char** argv);

// Runs the program inside an existing QApplication; the exit code.
int RunHalvane(const QStringList& arguments);
