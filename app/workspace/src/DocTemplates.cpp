/*
 * Creates, opens and closes the workspace document and the project documents that live in it. The
 * workspace template owns at most one document; the project template borrows that document, so a
 * project is opened only after the old workspace has been closed and a new untitled one made.
 * Closing may be cancelled by the user, and the open paths detect this by looking for a root that
 * is still there. A null result means that nothing was opened.
 */
#include "workspace/DocTemplates.h"

#include "shell/MessageSink.h"

#include <algorithm>
#include <cctype>

std::string NewProjectTitle(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    // strftime returns 0 when the text doesn't fit, which gives an empty title rather than an
    // unterminated one.
    const std::size_t length = std::strftime(text, sizeof text, "%A %B %d %Y %H%M%S", &local);
    return std::string(text, length);
}

bool MatchesExtension(const std::string& path, const char* extension)
{
    const std::string wanted(extension);
    // Without this test, path.end() minus the extension's length would point before the start of a
    // short path.
    if (path.size() < wanted.size())
        return false;
    return std::equal(wanted.begin(), wanted.end(), path.end() - wanted.size(), [](char a, char b) {
        // tolower is undefined for negative values, so bytes above 127 must be made unsigned
        // first.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

CWspDocTemplate::~CWspDocTemplate()
{
    if (m_pDocument) {
        m_pDocument->OnCloseDocument();
        m_pDocument.reset();
    }
}

// When ending, the document is closed and destroyed. Otherwise only its workspace is closed and
// the object stays for reuse, so callers must check Root() afterwards to learn whether the close
// went through.
void CWspDocTemplate::CloseAllDocuments(bool ending)
{
    if (!m_pDocument)
        return;
    if (ending) {
        m_pDocument->OnCloseDocument();
        m_pDocument.reset();
        return;
    }
    m_pDocument->OnCloseWorkspace();
}

CWorkspaceDoc* CWspDocTemplate::OpenDocumentFile(const std::string& path)
{
    // A file that is no workspace is refused while the open workspace is still whole; one that
    // is, is read here once.
    std::optional<WorkspaceFileRead> read;
    if (!path.empty() && !(read = CWorkspaceDoc::ReadWorkspaceFile(path)))
        return nullptr;
    CloseAllDocuments(false);
    if (m_pDocument && m_pDocument->Root())
        return nullptr; // the user kept the old workspace
    if (!m_pDocument) {
        m_pDocument = std::make_unique<CWorkspaceDoc>(m_host);
        if (m_attach)
            m_attach(*m_pDocument);
    }
    // Dereferencing read is valid here because a non-empty path without a result has already
    // returned above.
    const BOOL opened = path.empty() ? m_pDocument->OnNewDocument()
                                     : m_pDocument->OpenReadDocument(path, std::move(*read));
    // A half-opened document is emptied and dropped, so the next call builds and attaches a new
    // one.
    if (!opened || !m_pDocument->Root()) {
        m_pDocument->DeleteContents();
        m_pDocument.reset();
        return nullptr;
    }
    return m_pDocument.get();
}

bool CWspDocTemplate::MatchDocType(const std::string& path) const
{
    return MatchesExtension(path, kWorkspaceExtension);
}

CProjectDoc* CPrjDocTemplate::OpenDocumentFile(const std::string& path)
{
    m_workspaces.CloseAllDocuments(false);
    if (CWorkspaceDoc* old = m_workspaces.Document(); old && old->Root())
        return nullptr; // a save prompt was cancelled
    CWorkspaceDoc* workspace = m_workspaces.OpenDocumentFile({});
    if (!workspace)
        return nullptr;
    auto document = std::make_unique<CProjectDoc>(m_host);
    if (path.empty()) {
        document->SetTitle(NewProjectTitle(m_clock()));
        if (!document->OnNewDocument())
            return nullptr;
        CProjectDoc* created = document.release(); // the workspace holds it now
        created->SetModifiedFlag(true);
        // The workspace already owns the new project, so a refused save must take it out by index;
        // deleting it here would leave the workspace with a dangling entry.
        if (!created->SaveWithPrompt()) {
            workspace->RemoveProject(workspace->GetProjectIndex(created));
            return nullptr;
        }
        return created;
    }
    if (!FileExists(path))
        return nullptr;
    for (int index = 0; index < workspace->GetProjectCount(); ++index) {
        const std::string& other = workspace->GetProjectData(index)->path;
        if (SamePathIgnoringCase(other, path)) {
            AfxMessageBox(kProjectAlreadyLoaded, MB_ICONWARNING);
            return nullptr;
        }
    }
    if (!document->OnOpenDocument(path))
        return nullptr;
    CProjectDoc* opened = document.release();
    opened->SetPathName(path, false);
    return opened;
}

void CPrjDocTemplate::SetDefaultTitle(CProjectDoc& document) const
{
    CWorkspaceDoc* workspace = m_workspaces.Document();
    if (!workspace) {
        document.SetTitle("Untitled");
        return;
    }
    // The counter is raised before use: a counter at 4 becomes 5, and the title ends in 5.
    workspace->SetUntitledCounter(workspace->GetUntitledCounter() + 1);
    document.SetTitle(kProjectDocumentName + std::to_string(workspace->GetUntitledCounter()));
}

bool CPrjDocTemplate::MatchDocType(const std::string& path) const
{
    return MatchesExtension(path, kProjectExtension);
}
