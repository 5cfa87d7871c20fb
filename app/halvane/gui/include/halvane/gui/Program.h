#pragma once

// The program as a whole: the real parts of the application object, the window side, message
// boxes and worker posts on the user-interface thread, and the run from start-up to shut-down.
#include "halvane/AppServices.h"
#include "halvane/VeskelApp.h"
#include "shell/MessageSink.h"
#include "shell/WorkerNotify.h"

#include <QPointer>
#include <QWidget>
#include <QStringList>

#include <memory>
#include <optional>

class CAppCommands;
class CMainFrame;
class CSplashWindow;
class CProgramDialogs;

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
    void RefreshMicrophones() override {}
    void SetBusyAnimation(bool running, UINT clip) override;

private:
    CAppCommands& m_commands;
    CWorkspaceHooks& m_workspace;
    CVeskelApp* m_pApp = nullptr;
    int m_nSplashHoldMs = 2000;
    std::unique_ptr<CSplashWindow> m_pSplash;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::unique_ptr<CProgramDialogs> m_pDialogs;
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
