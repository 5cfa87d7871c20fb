#pragma once

// The program as a whole: the real parts of the application object, the window side, message
// boxes and worker posts on the user-interface thread, and the run from start-up to shut-down.
#include "halvane/AppServices.h"
#include "halvane/VeskelApp.h"
#include "shell/MessageSink.h"
#include "shell/WorkerNotify.h"

#include <QStringList>

#include <memory>
#include <optional>

class CAppCommands;
class CMainFrame;
class CSplashWindow;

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
    CMainFrame* MainFrame() const { return m_pFrame.get(); }
    void DestroyMainFrame();
    CSplashWindow* Splash() const { return m_pSplash.get(); }

    void ShowSplash() override;
    // Ends the splash two seconds later, without holding up the program.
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
    std::unique_ptr<CSplashWindow> m_pSplash;
    std::unique_ptr<CMainFrame> m_pFrame;
};

// The command line: files to open, and "--rs232 PORT" for a link of this run only. Nothing
// when the arguments are wrong (the parser has said why).
std::optional<CCommandLineInfo> ParseCommandLine(const QStringList& arguments);
// The data and documents folders ("Tavo" in the user's data and documents locations).
CAppFolders StandardFolders();

// Runs the program inside an existing QApplication; the exit code.
int RunHalvane(const QStringList& arguments);
