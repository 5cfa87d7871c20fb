#pragma once

// The program's own workspace hooks: the object the workspace, project and sub-document
// classes fill. It keeps the sub-document factories of every kind and the two document
// templates, and gives the workspace documents what they need of the program (the name
// library, the Project Explorer bar, the main window's title, the file prompt).
#include "halvane/AppServices.h"
#include "halvane/ControlPanelHooks.h"
#include "shell/SubDocument.h"
#include "workspace/DocTemplates.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVeskelApp;

class CProgramWorkspace final : public CWorkspaceHooks, private IWorkspaceHost
{
public:
    using TitleSink = std::function<void(const std::string& projectTitle)>;
    // The file dialog: the filter chosen (counting from 1) and the path, or 0 when cancelled.
    using FileDialog = std::function<int(std::string& name, const std::string& folder, UINT titleId,
                                         DWORD flags, UINT kinds)>;
    // The open dialog for several files: the files chosen in order, none when cancelled.
    using FilesDialog = std::function<std::vector<std::string>(const OpenFilesPrompt& prompt)>;
    // The do-not-ask warning dialog: its answer.
    using WarningPrompt = std::function<int(UINT id, const std::string& text, UINT style)>;

    CProgramWorkspace();
    ~CProgramWorkspace() override;

    CSubDocumentFactories& Factories() { return m_subDocuments; }
    void SetApp(CVeskelApp* app) { m_pApp = app; }
    void SetTitleSink(TitleSink sink) { m_titleSink = std::move(sink); }
    void SetFileDialog(FileDialog dialog) { m_fileDialog = std::move(dialog); }
    void SetFilesDialog(FilesDialog dialog) { m_filesDialog = std::move(dialog); }
    void SetWarningPrompt(WarningPrompt prompt) { m_warningPrompt = std::move(prompt); }
    CWspDocTemplate* WorkspaceTemplate() const { return m_pWorkspaces.get(); }
    CPrjDocTemplate* ProjectTemplate() const { return m_pProjects.get(); }
    CWorkspaceDoc* Workspace() const;

    // The application's file prompt: the kind chosen (1 workspace, 2 project) or 0.
    int DoPromptFileName(std::string& name, const std::string& folder, UINT titleId, DWORD flags,
                         UINT kinds);
    void NewProject() override;
    bool OpenProject() override;

    CDocument* WorkspaceDocument() override;
    bool IsWorkspaceModified() const override;
    bool ProjectListChanged() const override;
    BOOL SaveProjects() override;
    BOOL SaveWorkspace() override;
    bool NameLibrarySavedWithWorkspace() const override { return m_bLibrarySavedWithWorkspace; }
    void CreateTemplates() override;
    void CreateWorkspaceDocument() override {}
    BOOL OpenDocumentFile(const std::string& path) override;
    bool WorkspaceHasPath() const override;
    void OpenNewWorkspace() override;
    void LockModifiedFlag(bool end) override;
    void DeleteWorkspaceDocument() override;
    bool HasWorkspaceRoot() const override;
    BOOL CloseWorkspace() override;
    void ReopenWorkspace(const std::string& path) override;
    std::string WorkspacePath() const override;
    bool HasActiveProject() const override;

    // The control panel: its window comes from the factory the window side sets.
    CControlPanelHost& ControlPanel() { return m_controlPanel; }
    void CreateControlPanel(IBoxCfg* configuration) override;
    void ShowControlPanel() override;
    void DeleteControlPanel() override;
    bool HasControlPanel() const override { return m_controlPanel.Exists(); }
    IIOManagerBar* ControlPanelBar() override { return m_controlPanel.Bar(); }
    BOOL PostControlPanelRequest() override { return m_controlPanel.PostRequest() ? TRUE : FALSE; }

private:
    ISpecifications* NameLibrary() override;
    std::string NameLibraryPath() const override;
    bool CreateProjectsView() override;
    void SendInitialUpdate() override;
    void RemoveAllTabs() override;
    void UpdateTitle(const std::string& projectTitle) override;
    bool CanMeasure() override;
    std::string DefaultWorkspaceFile() const override;
    void AddToRecentFiles(const std::string&) override {}
    LONG Units() const override;
    HRESULT CreateProject(com::ComPtr<IProject>& out) override;
    CDataModelEvents* DataModelEvents() override { return &CWorkspaceHooks::DataModelEvents(); }
    int PromptFileName(std::string& name, UINT titleId, DWORD flags, UINT kinds) override;
    CWizardEntryPoints* Wizards() override { return &CWorkspaceHooks::Wizards(); }
    CSubDocumentFactories* SubDocuments() override { return &m_subDocuments; }
    std::vector<std::string> PromptOpenFiles(const OpenFilesPrompt& prompt) override;
    std::string DefaultProjectFolder() const override;
    void RememberMicrophone(const std::string& id) override;
    bool DeviceUnfitForCorrections() override;
    int AskWarning(UINT id, const std::string& text, UINT style) override;

    CSubDocumentFactories m_subDocuments;
    CVeskelApp* m_pApp = nullptr;
    TitleSink m_titleSink;
    FileDialog m_fileDialog;
    FilesDialog m_filesDialog;
    WarningPrompt m_warningPrompt;
    std::unique_ptr<CWspDocTemplate> m_pWorkspaces;
    bool m_bLibrarySavedWithWorkspace = false;
    std::unique_ptr<CPrjDocTemplate> m_pProjects;
    CControlPanelHost m_controlPanel;
};
