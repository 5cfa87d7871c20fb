#pragma once

// What start-up and shut-down reach outside the application object. The program gives the real
// data model, numerical library and windows; tests give fakes that log each call.
#include "com/Unknown.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "win/WinTypes.h"

#include <string>

// The data model's two creatable roots.
class IDataModel
{
public:
    virtual HRESULT CreateSpecifications(com::ComPtr<ISpecifications>& out) = 0;
    virtual HRESULT CreateProject(com::ComPtr<IProject>& out) = 0;

protected:
    ~IDataModel() = default;
};

// Created by class id and run, as every client of the data model does.
class CPelmoDataModel final : public IDataModel
{
public:
    HRESULT CreateSpecifications(com::ComPtr<ISpecifications>& out) override;
    HRESULT CreateProject(com::ComPtr<IProject>& out) override;
};

class INumericLibrary
{
public:
    virtual void Initialize() = 0;
    virtual void Terminate() = 0;

protected:
    ~INumericLibrary() = default;
};

class CRindleLibrary final : public INumericLibrary
{
public:
    void Initialize() override;
    void Terminate() override;
};

// The program's window side: splash screen, main frame and its bars.
class IAppWindow
{
public:
    virtual void ShowSplash() = 0;
    virtual void EndSplash() = 0;
    // Creates and loads the main frame; FALSE when it cannot be made.
    virtual BOOL CreateMainFrame() = 0;
    virtual bool HasMainWindow() const = 0;
    virtual bool IsMainWindowVisible() const = 0;
    virtual void ShowMainWindow() = 0;
    // Puts every tool bar back to its built-in layout.
    virtual void ResetToolbars() = 0;
    // The control panel's microphone list, after the name library changed.
    virtual void RefreshMicrophones() = 0;
    // The status bar's busy animation.
    virtual void SetBusyAnimation(bool running, UINT clip) = 0;

protected:
    ~IAppWindow() = default;
};

// The control panel's I/O manager bar.
class IIOManagerBar
{
public:
    virtual BOOL IsMuted() = 0;
    virtual void Mute(int on) = 0;
    virtual BOOL HasAssertInfo() = 0;
    virtual BOOL IsMeasureSetUp() = 0;
    virtual BOOL IsSafeMode() = 0;

protected:
    ~IIOManagerBar() = default;
};

// The workspace and project templates, the workspace document and the control-panel
// sub-document. Each does nothing here; those subsystems fill them in.
class CWorkspaceHooks
{
public:
    virtual ~CWorkspaceHooks() = default;

    virtual void CreateTemplates() {}
    // Attaches the configuration to a new control-panel sub-document.
    virtual void CreateControlPanel(IBoxCfg* /*configuration*/) {}
    virtual void CreateWorkspaceDocument() {}
    virtual void ShowControlPanel() {}
    // Opens a workspace or project file; FALSE when it cannot.
    virtual BOOL OpenDocumentFile(const std::string& /*path*/) { return FALSE; }
    virtual bool WorkspaceHasPath() const { return false; }
    virtual void OpenNewWorkspace() {}
    virtual void LockModifiedFlag(bool /*end*/) {}
    virtual void DeleteControlPanel() {}
    virtual void DeleteWorkspaceDocument() {}
    virtual bool HasWorkspaceRoot() const { return false; }
    // Lets the workspace ask to save its changes and close; FALSE when the user cancels.
    virtual BOOL CloseWorkspace() { return TRUE; }
    virtual void ReopenWorkspace(const std::string& /*path*/) {}
    virtual std::string WorkspacePath() const { return {}; }
    virtual bool HasControlPanel() const { return false; }
    // The control panel's bar, null while the control panel has no frame.
    virtual IIOManagerBar* ControlPanelBar() { return nullptr; }
    // A project is active in the workspace and has its data-model object.
    virtual bool HasActiveProject() const { return false; }
    // Hands a pending request to the control-panel frame; FALSE when it has no window yet.
    virtual BOOL PostControlPanelRequest() { return FALSE; }
};
