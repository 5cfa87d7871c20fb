#pragma once

// What start-up and shut-down reach outside the application object. The program gives the real
// data model, numerical library and windows; tests give fakes that log each call.
#include "com/Unknown.h"
#include "device/IOManagerBar.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "shell/DataModelEvents.h"
#include "shell/Document.h"
#include "shell/WizardEntryPoints.h"
#include "win/WinTypes.h"

#include <memory>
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

// The Project Explorer bar as the workspace drives it.
class IProjectExplorerBar
{
public:
    // Makes the tab that shows the workspace's projects.
    virtual void CreateProjectsView() = 0;
    virtual void RemoveAllTabs() = 0;
    // Lets every tab fill itself from the open workspace.
    virtual void SendInitialUpdate() = 0;

protected:
    ~IProjectExplorerBar() = default;
};

// The workspace and project templates, the workspace document and the control-panel
// sub-document. Each does nothing here; those subsystems fill them in. The wizards' entry
// points, the list of open documents and the data model's event sink are kept here for every
// window to reach.
class CWorkspaceHooks
{
public:
    virtual ~CWorkspaceHooks() = default;

    CWizardEntryPoints& Wizards() { return m_wizards; }
    CDocumentList& Documents() { return m_documents; }
    // The one sink of the data model's change events; the application advises it on the roots
    // it keeps open, the workspace on its projects.
    CDataModelEvents& DataModelEvents() { return m_events; }
    // The workspace document asks for the commands while no child window is active.
    virtual CDocument* WorkspaceDocument() { return nullptr; }
    // The main frame's Project Explorer bar, null until the frame is made.
    void SetProjectExplorer(IProjectExplorerBar* bar) { m_pProjectExplorer = bar; }
    IProjectExplorerBar* ProjectExplorer() const { return m_pProjectExplorer; }

    // Closing: whether the workspace or its list of projects changed since it was saved, a
    // save of every modified open project (FALSE when the user cancels), and a save of the
    // workspace to its path (FALSE when it failed; the failure is reported).
    virtual bool IsWorkspaceModified() const { return false; }
    virtual bool ProjectListChanged() const { return false; }
    virtual BOOL SaveProjects() { return TRUE; }
    virtual BOOL SaveWorkspace() { return TRUE; }
    // The workspace's save as the program closes saved the name library too, so the end of
    // the run need not save it again.
    virtual bool NameLibrarySavedWithWorkspace() const { return false; }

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
    // File New and New Project: a new project in a fresh workspace, when a workspace is open.
    virtual void NewProject() {}
    // File Open and Open Project: asks for a workspace or project file and opens it; false
    // when nothing was opened.
    virtual bool OpenProject() { return false; }

private:
    CWizardEntryPoints m_wizards;
    CDocumentList m_documents;
    CDataModelEvents m_events;
    IProjectExplorerBar* m_pProjectExplorer = nullptr;
};
