/*
 * Connects the workspace and project documents with the application, the project explorer bar, the
 * control panel and the dialogs. CreateTemplates has to run before a document can be opened; the
 * open workspace is then reached through Workspace(), which gives null if there is none. The
 * application, the bar, the title sink and the dialogs may be absent, and the methods that use
 * them then do nothing or return a fallback. Opening a file picks its template by name, while
 * saving and closing are passed on to the workspace document.
 */
#include "halvane/ProgramWorkspace.h"

#include "halvane/AppHelpers.h"
#include "halvane/VeskelApp.h"
#include "shell/MessageSink.h"

namespace {

constexpr UINT AFX_IDS_OPENFILE = 61440;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

} // namespace

CProgramWorkspace::CProgramWorkspace() = default;

CProgramWorkspace::~CProgramWorkspace()
{
    // The application and the main frame are gone by now.
    m_pApp = nullptr;
    // Cleared, like the explorer bar below, before the document goes: a call to UpdateTitle or
    // RemoveAllTabs during the closing then finds no target and does nothing.
    m_titleSink = nullptr;
    m_controlPanel.SetPlacement(nullptr);
    m_controlPanel.Delete();
    SetProjectExplorer(nullptr);
    DeleteWorkspaceDocument();
}

void CProgramWorkspace::CreateControlPanel(IBoxCfg* configuration)
{
    // Passes the address of the placement inside the settings, not a copy, so it is good only
    // while the application lives. The destructor therefore sets it to null before deleting the
    // panel.
    m_controlPanel.SetPlacement(m_pApp ? &m_pApp->Settings().m_IOManagerPlacement : nullptr);
    m_controlPanel.Create(configuration);
}

void CProgramWorkspace::ShowControlPanel()
{
    m_controlPanel.Show();
}

void CProgramWorkspace::DeleteControlPanel()
{
    m_controlPanel.Delete();
}

CWorkspaceDoc* CProgramWorkspace::Workspace() const
{
    return m_pWorkspaces ? m_pWorkspaces->Document() : nullptr;
}

void CProgramWorkspace::CreateTemplates()
{
    if (m_pWorkspaces)
        return;
    IWorkspaceHost& host = *this;
    // The project template is built with a reference to the workspace template, so that one comes
    // first. Both are made together, and OpenProject and OpenDocumentFile test just one pointer
    // and rely on the other being set too.
    m_pWorkspaces = std::make_unique<CWspDocTemplate>(host);
    m_pProjects = std::make_unique<CPrjDocTemplate>(host, *m_pWorkspaces);
}

int CProgramWorkspace::DoPromptFileName(std::string& name, const std::string& folder, UINT titleId,
                                        DWORD flags, UINT kinds)
{
    if (!m_fileDialog)
        return 0;
    // The dialog works on a copy, so name stays as it was when the result is 0.
    std::string chosen = name;
    const int filter = m_fileDialog(chosen, folder, titleId, flags, kinds);
    const int kind = PromptResult(kinds, filter, filter > 0);
    if (kind != 0)
        name = chosen;
    return kind;
}

void CProgramWorkspace::NewProject()
{
    // Does nothing unless a workspace with a root is open.
    if (HasWorkspaceRoot() && m_pProjects)
        m_pProjects->OpenDocumentFile({});
}

bool CProgramWorkspace::OpenProject()
{
    if (!m_pProjects)
        return false;
    std::string name;
    const std::string folder = m_pApp ? m_pApp->Settings().m_strWorkspacePath : std::string();
    const int kind =
        DoPromptFileName(name, folder, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         kPromptWorkspace | kPromptProject | kPromptOpen);
    if (kind == 0)
        return false;
    // The file's extension picks its template, whichever filter was shown; a file of neither
    // kind opens as a project.
    if (m_pWorkspaces->MatchDocType(name))
        return m_pWorkspaces->OpenDocumentFile(name) != nullptr;
    return m_pProjects->OpenDocumentFile(name) != nullptr;
}

CDocument* CProgramWorkspace::WorkspaceDocument()
{
    return Workspace();
}

bool CProgramWorkspace::IsWorkspaceModified() const
{
    return Workspace() && Workspace()->IsModified();
}

bool CProgramWorkspace::ProjectListChanged() const
{
    return Workspace() && Workspace()->ProjectListChanged();
}

// With no workspace there is nothing to save, which counts as success.
BOOL CProgramWorkspace::SaveProjects()
{
    return Workspace() ? Workspace()->SaveProjects(true) : TRUE;
}

BOOL CProgramWorkspace::SaveWorkspace()
{
    // Cleared first so that a failed save, or a call with no workspace, doesn't leave the answer
    // of an earlier save behind.
    m_bLibrarySavedWithWorkspace = false;
    CWorkspaceDoc* workspace = Workspace();
    if (!workspace)
        return TRUE;
    const BOOL saved = workspace->OnSaveDocument(workspace->GetPathName());
    m_bLibrarySavedWithWorkspace = saved && workspace->NameLibrarySaved();
    return saved;
}

// Unlike in OpenProject, a file that matches neither template is refused. The workspace template
// is asked first, so it wins a name that both would accept.
BOOL CProgramWorkspace::OpenDocumentFile(const std::string& path)
{
    if (!m_pWorkspaces)
        return FALSE;
    if (m_pWorkspaces->MatchDocType(path))
        return m_pWorkspaces->OpenDocumentFile(path) != nullptr;
    if (m_pProjects->MatchDocType(path))
        return m_pProjects->OpenDocumentFile(path) != nullptr;
    return FALSE;
}

bool CProgramWorkspace::WorkspaceHasPath() const
{
    return Workspace() && !Workspace()->GetPathName().empty();
}

void CProgramWorkspace::OpenNewWorkspace()
{
    if (m_pWorkspaces)
        m_pWorkspaces->OpenDocumentFile({});
}

void CProgramWorkspace::LockModifiedFlag(bool end)
{
    if (CWorkspaceDoc* workspace = Workspace())
        workspace->LockModifiedFlag(end);
}

void CProgramWorkspace::DeleteWorkspaceDocument()
{
    if (m_pWorkspaces)
        m_pWorkspaces->CloseAllDocuments(true);
}

bool CProgramWorkspace::HasWorkspaceRoot() const
{
    return Workspace() && Workspace()->Root();
}

// TRUE lets the caller go on, also when nothing is open. CNameLibrary::Change reads the result of
// its closeWorkspace callback the same way.
BOOL CProgramWorkspace::CloseWorkspace()
{
    return Workspace() ? Workspace()->OnCloseWorkspace() : TRUE;
}

void CProgramWorkspace::ReopenWorkspace(const std::string& path)
{
    if (m_pWorkspaces)
        m_pWorkspaces->OpenDocumentFile(path);
}

std::string CProgramWorkspace::WorkspacePath() const
{
    return Workspace() ? Workspace()->GetPathName() : std::string();
}

// Takes an open workspace, an active project document in it and a project in that document; if one
// is lacking, the answer is false.
bool CProgramWorkspace::HasActiveProject() const
{
    CWorkspaceDoc* workspace = Workspace();
    CProjectDoc* active = workspace ? workspace->GetActiveProjectDoc() : nullptr;
    return active && active->GetProject();
}

ISpecifications* CProgramWorkspace::NameLibrary()
{
    return m_pApp ? m_pApp->GetNameLibrary() : nullptr;
}

std::string CProgramWorkspace::NameLibraryPath() const
{
    return m_pApp ? m_pApp->Settings().m_strGlobalTemplate : std::string();
}

bool CProgramWorkspace::CreateProjectsView()
{
    IProjectExplorerBar* bar = ProjectExplorer();
    if (!bar)
        return false;
    // The old tabs go first, so a repeated call doesn't put a second view beside the first.
    bar->RemoveAllTabs();
    bar->CreateProjectsView();
    return true;
}

void CProgramWorkspace::SendInitialUpdate()
{
    if (IProjectExplorerBar* bar = ProjectExplorer())
        bar->SendInitialUpdate();
}

void CProgramWorkspace::RemoveAllTabs()
{
    if (IProjectExplorerBar* bar = ProjectExplorer())
        bar->RemoveAllTabs();
}

void CProgramWorkspace::UpdateTitle(const std::string& projectTitle)
{
    if (m_titleSink)
        m_titleSink(projectTitle);
}

bool CProgramWorkspace::CanMeasure()
{
    return m_pApp && m_pApp->CanMeasure();
}

std::string CProgramWorkspace::DefaultWorkspaceFile() const
{
    return m_pApp ? m_pApp->GetWorkspaceFile() : std::string();
}

LONG CProgramWorkspace::Units() const
{
    return m_pApp ? m_pApp->Settings().m_nUnits : 0;
}

HRESULT CProgramWorkspace::CreateProject(com::ComPtr<IProject>& out)
{
    // The model lives only for this call; the project reaches the caller through out.
    CPelmoDataModel model;
    return model.CreateProject(out);
}

int CProgramWorkspace::PromptFileName(std::string& name, UINT titleId, DWORD flags, UINT kinds)
{
    const std::string folder = m_pApp ? m_pApp->Settings().m_strWorkspacePath : std::string();
    return DoPromptFileName(name, folder, titleId, flags, kinds);
}

std::vector<std::string> CProgramWorkspace::PromptOpenFiles(const OpenFilesPrompt& prompt)
{
    return m_filesDialog ? m_filesDialog(prompt) : std::vector<std::string>();
}

std::string CProgramWorkspace::DefaultProjectFolder() const
{
    return m_pApp ? m_pApp->Settings().m_strWorkspacePath : std::string();
}

void CProgramWorkspace::RememberMicrophone(const std::string& id)
{
    if (m_pApp)
        m_pApp->Settings().m_strLastMicrophoneSN = id;
}

// Doubt counts as unfit: no application gives true, as does a device that was never found or a
// control panel in safe mode.
bool CProgramWorkspace::DeviceUnfitForCorrections()
{
    if (!m_pApp)
        return true;
    return !m_pApp->Link().WasDeviceEverFound() || m_pApp->GetControlPanelBar().IsSafeMode();
}

// Only the installed prompt receives id; the message box gets just the text and the style.
int CProgramWorkspace::AskWarning(UINT id, const std::string& text, UINT style)
{
    // Without a dialog the question is put as a plain message box.
    return m_warningPrompt ? m_warningPrompt(id, text, style) : AfxMessageBox(text, style);
}
