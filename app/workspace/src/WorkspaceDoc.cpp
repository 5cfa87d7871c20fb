/*
 * Keeps an ordered list of open projects, one of them active, beside the root of a name library,
 * and tells the views of changes through hints. A load runs from OnOpenDocument, through Serialize
 * or a result read beforehand, into LoadContents, which opens the stored projects and picks the
 * active one. Two counters hold back side effects: m_nModifiedLock makes SetModifiedFlag do
 * nothing, and m_nEventsSuspended silences the data model callbacks, so each increment needs its
 * matching decrement.
 */
#include "workspace/WorkspaceDoc.h"

#include "workspace/DragBlock.h"
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceFile.h"

#include "com/Bstr.h"
#include "mfc/Archive.h"
#include "mfc/File.h"
#include "pelmo/TypeLibEnums.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"
#include "shell/WizardEntryPoints.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

CWorkspaceDoc* g_pWorkspace = nullptr;
// Viewer numbers are never reused during a run.
int g_nNextViewer = 0;

bool IsSameObject(_Root* root, IUnknown* other)
{
    LONG same = 0;
    return root && other && SUCCEEDED(root->IsSame(other, &same)) && same != 0;
}

std::string Replace(std::string text, const std::string& marker, const std::string& value)
{
    const auto at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
    return text;
}

// Holds the modified-flag lock for one scope.
class ModifiedLock
{
public:
    explicit ModifiedLock(CWorkspaceDoc& workspace) : m_workspace(workspace)
    {
        m_workspace.LockModifiedFlag(false);
    }
    ~ModifiedLock() { m_workspace.LockModifiedFlag(true); }
    // A copy would give the lock back twice and leave the count too low.
    ModifiedLock(const ModifiedLock&) = delete;
    ModifiedLock& operator=(const ModifiedLock&) = delete;

private:
    CWorkspaceDoc& m_workspace;
};

} // namespace

CWorkspaceDoc::CWorkspaceDoc(IWorkspaceHost& host) : m_host(host)
{
    g_pWorkspace = this;
    RegisterCommands();
}

// Unsubscribes before the documents go, so that deleting them cannot call back into this object
// through the sink. The raw document pointers in m_projects are owned here.
CWorkspaceDoc::~CWorkspaceDoc()
{
    m_openedViewers.clear();
    DetachEvents();
    for (auto& record : m_projects)
        delete record->document;
    m_projects.clear();
    // A later workspace may have taken the global over, and its pointer must survive.
    if (g_pWorkspace == this)
        g_pWorkspace = nullptr;
}

CWorkspaceDoc* CWorkspaceDoc::Get()
{
    return g_pWorkspace;
}

// Makes the library the workspace's root, subscribes to its events and announces it to the views.
// OnNewDocument and LoadContents both call it, so an earlier subscription is dropped first.
void CWorkspaceDoc::AttachRoot(ISpecifications* library, const std::string& recordName)
{
    DetachEvents();
    m_spRoot = com::QueryAs<_Root>(library);
    if (CDataModelEvents* events = m_host.DataModelEvents()) {
        events->Advise(m_spRoot.Get());
        events->Subscribe(this);
        m_bAdvised = true;
    }
    // The record lives on this stack frame, so a view must copy what it wants to keep from the
    // hint.
    CProjectData record;
    record.root = m_spRoot;
    record.name = recordName;
    record.document = this;
    UpdateAllViews(nullptr, HINT_WORKSPACE_ROOT, &record);
}

void CWorkspaceDoc::DetachEvents()
{
    if (!m_bAdvised)
        return;
    // The sink is shared: the library stays advised for the program's other listeners.
    if (CDataModelEvents* events = m_host.DataModelEvents())
        events->Unsubscribe(this);
    m_bAdvised = false;
}

bool CWorkspaceDoc::IsOwnRoot(IUnknown* root) const
{
    return IsSameObject(m_spRoot.Get(), root);
}

BOOL CWorkspaceDoc::OnNewDocument()
{
    try {
        CFileDocument::OnNewDocument();
        ISpecifications* library = m_host.NameLibrary();
        if (!library)
            return FALSE;
        if (!m_host.CreateProjectsView())
            return FALSE;
        m_host.SendInitialUpdate();
        AttachRoot(library, kGlobalsName);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL CWorkspaceDoc::OnOpenDocument(const std::string& path)
{
    // Taken out of the member at once, so that an early return cannot leave it for the next open.
    std::optional<WorkspaceFileRead> prepared = std::exchange(m_prepared, std::nullopt);
    if (!m_host.NameLibrary())
        return FALSE;
    if (!m_host.CreateProjectsView())
        return FALSE;
    CFile file;
    if (!prepared) {
        CFileException error;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
            std::string text = error.GetErrorMessage();
            AfxMessageBox(text.empty() ? kFailedToOpenDocument : text, MB_ICONWARNING);
            return FALSE;
        }
    }
    SetPathName(path, false);
    DeleteContents();
    SetModifiedFlag(true);
    bool loaded = false;
    try {
        if (prepared) {
            LoadContents(*prepared);
        } else {
            CArchive ar(&file, CArchive::load, 4096);
            ar.m_strFileName = path;
            Serialize(ar);
            ar.Close();
        }
        loaded = true;
    } catch (...) {
        if (!prepared)
            file.Abort();
    }
    // LoadContents has released its lock by now, even when it threw, so this call takes effect.
    SetModifiedFlag(false);
    if (loaded) {
        SetTitle(FileNameOfPath(path));
        m_host.SendInitialUpdate();
        return TRUE;
    }
    DeleteContents();
    AfxMessageBox(Replace(kWorkspaceInvalid, "%1", FileNameOfPath(path)), MB_ICONWARNING);
    m_host.RemoveAllTabs();
    return FALSE;
}

// Opens a workspace from a result of ReadWorkspaceFile without reading the file again. m_prepared
// carries the result into OnOpenDocument, whose signature has no place for it.
BOOL CWorkspaceDoc::OpenReadDocument(const std::string& path, WorkspaceFileRead read)
{
    m_prepared = std::move(read);
    const BOOL opened = OnOpenDocument(path);
    m_prepared.reset();
    return opened;
}

// Reads the file without changing the open workspace, so a caller can learn that it is unreadable
// before giving anything up. When nullopt comes back, the user has already seen a message.
std::optional<WorkspaceFileRead> CWorkspaceDoc::ReadWorkspaceFile(const std::string& path)
{
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        std::string text = error.GetErrorMessage();
        AfxMessageBox(text.empty() ? kFailedToOpenDocument : text, MB_ICONWARNING);
        return std::nullopt;
    }
    try {
        CArchive ar(&file, CArchive::load, 4096);
        ar.m_strFileName = path;
        WorkspaceFileRead read = LoadWorkspaceFile(ar, path);
        ar.Close();
        return read;
    } catch (...) {
        file.Abort();
    }
    AfxMessageBox(Replace(kWorkspaceInvalid, "%1", FileNameOfPath(path)), MB_ICONWARNING);
    return std::nullopt;
}

// The archive's file name comes before the document path as the base for relative project paths.
// In a save to a new place the document still has its old path here, because OnSaveDocument sets
// the new one only after writing.
void CWorkspaceDoc::Serialize(CArchive& ar)
{
    ModifiedLock lock(*this);
    if (ar.IsStoring()) {
        // The name library is saved once, by OnSaveDocument after the file.
        WorkspaceFileContents contents;
        contents.untitledCounter = m_nUntitledCounter;
        contents.activeIndex = m_nActive;
        for (const auto& record : m_projects)
            contents.projects.push_back({record->path, record->document->GetTitle()});
        StoreWorkspaceFile(ar, ar.m_strFileName.empty() ? GetPathName() : ar.m_strFileName,
                           contents);
        return;
    }
    const std::string workspacePath = ar.m_strFileName.empty() ? GetPathName() : ar.m_strFileName;
    // The header comes first so that a refused file touches nothing.
    LoadContents(LoadWorkspaceFile(ar, workspacePath));
}

// Opens the records in file order, then activates a project. A project that fails to open is left
// out and the rest still load, but a missing or unusable name library throws, which OnOpenDocument
// reports as an invalid workspace.
void CWorkspaceDoc::LoadContents(const WorkspaceFileRead& read)
{
    ModifiedLock lock(*this);
    // Model events raised while projects open must not reach the views or mark the workspace
    // modified. The count is restored on both ways out.
    ++m_nEventsSuspended;
    try {
        ISpecifications* library = m_host.NameLibrary();
        if (!library)
            throw CArchiveException(CArchiveException::badSchema, m_host.NameLibraryPath());
        try {
            AttachRoot(library, GetTitle());
        } catch (...) {
            throw CArchiveException(CArchiveException::badSchema, m_host.NameLibraryPath());
        }
        m_nUntitledCounter = read.untitledCounter;
        for (const WorkspaceRecord& stored : read.records) {
            try {
                // A record the codec did not find still goes to the project, whose message
                // names the path as stored here.
                auto document = std::make_unique<CProjectDoc>(m_host);
                if (document->OnOpenDocument(stored.path)) {
                    // The workspace deletes the documents in its list, so the pointer is let go
                    // after a successful open. After a failed one it destroys the document here.
                    CProjectDoc* opened = document.release();
                    opened->SetPathName(stored.path, false);
                    opened->SetTitle(stored.name);
                }
            } catch (...) {
                ReportCurrentException();
            }
        }
        std::vector<bool> holds;
        for (const auto& record : m_projects)
            holds.push_back(record->document->GetProject() != nullptr);
        const int active = ChooseActiveProject(read.activeIndex, holds);
        if (active >= 0)
            SetActiveProject(active);
    } catch (...) {
        --m_nEventsSuspended;
        throw;
    }
    --m_nEventsSuspended;
}

// With reportFailure the user can retry until the save succeeds or they give up; otherwise there
// is one silent attempt. Without a root nothing is saved.
bool CWorkspaceDoc::SaveNameLibrary(bool reportFailure)
{
    if (!m_spRoot)
        return false;
    for (;;) {
        const HRESULT hr =
            m_spRoot->SaveFileAs(com::ComBstr(com::Utf16FromUtf8(m_host.NameLibraryPath())));
        if (SUCCEEDED(hr))
            return true;
        if (!reportFailure)
            return false;
        const std::string text = Replace(kNameLibrarySaveFailed, "%s", m_host.NameLibraryPath()) +
                                 "\n" + SystemReasonOf(hr) + ".";
        if (AfxMessageBox(text, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
            return false;
    }
}

// The result speaks for the workspace file alone: when only the name library fails to save, this
// returns TRUE and m_bNameLibrarySaved stays false.
BOOL CWorkspaceDoc::OnSaveDocument(const std::string& requested)
{
    const std::string path = requested.empty() ? m_host.DefaultWorkspaceFile() : requested;
    m_bNameLibrarySaved = false;
    try {
        CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
        CArchive ar(&file, CArchive::store, 4096);
        ar.m_strFileName = path;
        Serialize(ar);
        // Closed here rather than by the destructors, so that an error in the last flush reaches
        // the handlers below.
        ar.Close();
        file.Close();
    } catch (const CException& e) {
        AfxMessageBox(e.GetErrorMessage(), MB_ICONWARNING);
        return FALSE;
    } catch (...) {
        ReportCurrentException();
        return FALSE;
    }
    m_bProjectListChanged = false;
    SetPathName(path, false);
    SetModifiedFlag(false);
    UpdateAllViews(nullptr, HINT_WORKSPACE_TITLE);
    m_bNameLibrarySaved = SaveNameLibrary(true);
    return TRUE;
}

// Empties the workspace of its root, projects and opened viewers. Events are detached first, and
// the local reference keeps the old root alive while the views handle the hint.
void CWorkspaceDoc::DeleteContents()
{
    RunReportingErrors([&] {
        com::ComPtr<_Root> old = m_spRoot;
        DetachEvents();
        m_spRoot = nullptr;
        CInterface hint{old.Get()};
        UpdateAllViews(nullptr, HINT_WORKSPACE_DELETED, &hint);
        // Counting down keeps the remaining indexes valid as entries are erased: three projects go
        // as 2, 1, 0.
        for (int index = GetProjectCount() - 1; index >= 0; --index)
            RemoveProject(index);
        m_nActive = -1;
        SetModifiedFlag(false);
    });
    for (auto& viewer : m_openedViewers)
        viewer->Close();
    m_openedViewers.clear();
}

// The closing hint goes out while the root is still attached, before DeleteContents clears it. The
// lock keeps the steps between from changing the modified flag.
void CWorkspaceDoc::OnCloseDocument()
{
    LockModifiedFlag(false);
    CInterface hint{m_spRoot.Get()};
    UpdateAllViews(nullptr, HINT_WORKSPACE_CLOSING, &hint);
    m_host.RemoveAllTabs();
    DeleteContents();
    LockModifiedFlag(true);
}

void CWorkspaceDoc::SetTitle(const std::string& title)
{
    CFileDocument::SetTitle(title);
    UpdateAllViews(nullptr, HINT_WORKSPACE_TITLE);
}

void CWorkspaceDoc::SetPathName(const std::string& path, bool)
{
    CFileDocument::SetPathName(path, false);
}

// While locked, clearing is ignored as well as setting, so code that must clear the flag has to do
// it outside the lock.
void CWorkspaceDoc::SetModifiedFlag(bool modified)
{
    if (m_nModifiedLock > 0)
        return;
    CFileDocument::SetModifiedFlag(modified);
}

// Takes ownership of the document, appends it and makes it active, so the returned index is the
// last one: the third project gets 2. A document without a project is listed with an empty root.
int CWorkspaceDoc::AddProject(CProjectDoc* document)
{
    auto record = std::make_unique<CProjectData>();
    if (document->GetProject())
        record->root = com::QueryAs<_Root>(document->GetProject());
    record->name = document->GetTitle();
    record->path = document->GetPathName();
    record->document = document;
    m_projects.push_back(std::move(record));
    UpdateAllViews(nullptr, HINT_PROJECT_ADDED, document);
    SetActiveProject(GetProjectCount() - 1);
    if (m_spRoot && document->GetProject()) {
        if (auto library = com::QueryAs<ISpecifications>(m_spRoot.Get()))
            document->GetProject()->put_Specifications(library.Get());
    }
    SetModifiedFlag(true);
    return m_nActive;
}

// Closes, deletes and unlists one project, then repairs the active index; an index out of range is
// ignored. With three projects and 2 active, removing 2 activates min(2, 1) = 1, while removing 0
// only moves the active index to 1.
void CWorkspaceDoc::RemoveProject(int index)
{
    if (index < 0 || index >= GetProjectCount())
        return;
    ++m_nEventsSuspended;
    CFileDocument* document = m_projects[index]->document;
    document->OnCloseDocument();
    delete document;
    m_projects.erase(m_projects.begin() + index);
    --m_nEventsSuspended;
    if (m_nActive == index) {
        if (m_projects.empty()) {
            m_nActive = -1;
            m_host.UpdateTitle({});
        } else {
            SetActiveProject(std::min(index, GetProjectCount() - 1));
        }
    } else if (m_nActive > index) {
        --m_nActive;
    }
    SetModifiedFlag(true);
}

// Returns null when the path is already listed, ignoring case, or when the open fails. The
// returned document belongs to the workspace, so the caller must not delete it.
CProjectDoc* CWorkspaceDoc::OpenProject(const std::string& path)
{
    for (const auto& record : m_projects) {
        if (SamePathIgnoringCase(record->path, path)) {
            AfxMessageBox("The file " + path + " is already included.", MB_OK);
            return nullptr;
        }
    }
    auto document = std::make_unique<CProjectDoc>(m_host);
    if (!document->OnOpenDocument(path))
        return nullptr;
    CProjectDoc* opened = document.release();
    opened->SetPathName(path, false);
    SetModifiedFlag(true);
    m_bProjectListChanged = true;
    return opened;
}

// An index outside the list blanks the host's title and leaves m_nActive as it is. A valid one
// also marks the workspace modified, since the active index is stored in its file.
void CWorkspaceDoc::SetActiveProject(int index)
{
    if (index < 0 || index >= GetProjectCount()) {
        m_host.UpdateTitle({});
        return;
    }
    SetModifiedFlag(true);
    m_nActive = index;
    CFileDocument* document = m_projects[index]->document;
    UpdateAllViews(nullptr, HINT_ACTIVE_PROJECT, document);
    m_host.UpdateTitle(document->GetTitle() + (m_host.CanMeasure() ? "" : " (error)"));
}

CProjectDoc* CWorkspaceDoc::GetProjectDoc(int index) const
{
    return static_cast<CProjectDoc*>(m_projects[index]->document);
}

CProjectDoc* CWorkspaceDoc::GetActiveProjectDoc() const
{
    if (m_nActive < 0 || m_nActive >= GetProjectCount())
        return nullptr;
    return GetProjectDoc(m_nActive);
}

// Matches on the document itself or on an equal project ID, so another document holding the same
// project also finds the entry. The ID call must return exactly S_OK; other success codes do not
// count.
int CWorkspaceDoc::GetProjectIndex(const CProjectDoc* document) const
{
    IProject* project = document ? document->GetProject() : nullptr;
    for (int index = 0; index < GetProjectCount(); ++index) {
        const CProjectData& record = *m_projects[index];
        if (record.document == document)
            return index;
        LONG same = 0;
        if (record.root && project && record.root->IsSameID(project, &same) == S_OK && same)
            return index;
    }
    return -1;
}

CProjectDoc* CWorkspaceDoc::FindProjectDoc(com::ComPtr<_Root> root) const
{
    for (const auto& record : m_projects) {
        if (!record->document || !record->document->GetProject() || !root)
            continue;
        LONG same = 0;
        if (FAILED(root->IsSame(record->document->GetProject(), &same)))
            return nullptr;
        if (same)
            return static_cast<CProjectDoc*>(record->document);
    }
    return nullptr;
}

// Empty roots stay in the vector, so that a position in it is also an index into m_projects. The
// leading :: is needed because the member hides the free function.
int CWorkspaceDoc::FindProjectIndexById(const GUID& id) const
{
    std::vector<_Root*> roots;
    for (const auto& record : m_projects)
        roots.push_back(record->root.Get());
    return ::FindProjectIndexById(id, roots);
}

// When asking, the first refusal stops the run. Without asking, a failed save is reported and the
// others are still tried. The modified flags are cleared in a second pass, reached only when
// nothing failed.
BOOL CWorkspaceDoc::SaveProjects(bool ask)
{
    bool failed = false;
    for (int index = 0; index < GetProjectCount(); ++index) {
        CProjectDoc* document = GetProjectDoc(index);
        if (!document->GetProject() || !document->IsModified())
            continue;
        if (ask) {
            if (!document->PromptToSave())
                return FALSE;
        } else if (!document->OnSaveDocument(document->GetPathName())) {
            // Said, and the project stays modified: what it holds is not on disk.
            document->ReportSaveFailure(document->GetPathName());
            failed = true;
        }
    }
    if (failed)
        return FALSE;
    for (int index = 0; index < GetProjectCount(); ++index)
        GetProjectDoc(index)->SetModifiedFlag(false);
    return TRUE;
}

bool CWorkspaceDoc::OnCloseWorkspace()
{
    SaveModified();
    for (int index = 0; index < GetProjectCount(); ++index) {
        CProjectDoc* document = GetProjectDoc(index);
        if (document->GetProject() && document->IsModified() && !document->PromptToSave())
            return false;
        document->SetModifiedFlag(false);
    }
    // The base version is called because the override would send the views a title hint.
    CFileDocument::SetTitle({});
    m_host.UpdateTitle({});
    m_host.RemoveAllTabs();
    DeleteContents();
    CFileDocument::SetPathName({}, false);
    return true;
}

// The argument reads backwards: false takes a lock, true gives it back, and the new count is
// returned. Locks nest: when Serialize calls LoadContents the count goes 0, 1, 2, 1, 0, and
// SetModifiedFlag works again only at 0.
int CWorkspaceDoc::LockModifiedFlag(bool unlock)
{
    return unlock ? --m_nModifiedLock : ++m_nModifiedLock;
}

void CWorkspaceDoc::AddWizardRef(bool release)
{
    ::AddWizardRef(release);
}

bool CWorkspaceDoc::CanCloseProject() const
{
    CWizardEntryPoints* wizards = m_host.Wizards();
    return GetWizardRefCount() == 0 && !(wizards && wizards->AnyOpen());
}

int CWorkspaceDoc::AddViewer(CTavoViewerSubDoc* viewer)
{
    const int number = g_nNextViewer++;
    m_viewers[number] = viewer;
    return number;
}

void CWorkspaceDoc::RemoveViewer(int number)
{
    m_viewers.erase(number);
}

// The argument n is a position in the map, not a viewer number: if only viewer 3 is left, n = 0
// returns 3. The caller must keep n below the number of entries.
int CWorkspaceDoc::GetViewer(int n, CTavoViewerSubDoc** viewer) const
{
    auto it = m_viewers.begin();
    std::advance(it, n);
    *viewer = it->second;
    return it->first;
}

bool CWorkspaceDoc::HasViewer(const CTavoViewerSubDoc* viewer) const
{
    return std::any_of(m_viewers.begin(), m_viewers.end(),
                       [&](const auto& entry) { return entry.second == viewer; });
}

// The workspace's own commands win, and others go to the active project if there is one.
// RunCommand and UpdateCommand keep the same order, so one document answers for a command
// throughout.
bool CWorkspaceDoc::HasCommand(unsigned id) const
{
    if (CFileDocument::HasCommand(id))
        return true;
    CProjectDoc* active = GetActiveProjectDoc();
    return active && active->HasCommand(id);
}

bool CWorkspaceDoc::RunCommand(unsigned id)
{
    if (CFileDocument::RunCommand(id))
        return true;
    CProjectDoc* active = GetActiveProjectDoc();
    return active && active->RunCommand(id);
}

bool CWorkspaceDoc::UpdateCommand(CommandUpdate& update)
{
    if (CFileDocument::UpdateCommand(update))
        return true;
    CProjectDoc* active = GetActiveProjectDoc();
    return active && active->UpdateCommand(update);
}

// Events from other roots, and those raised during a load or a removal, are dropped.
void CWorkspaceDoc::OnCollectionChanged(IUnknown* root, IUnknown* collection, LONG)
{
    if (m_nEventsSuspended != 0 || !IsOwnRoot(root))
        return;
    CInterface hint{collection};
    UpdateAllViews(nullptr, HINT_COLLECTION_CHANGED, &hint);
    SetModifiedFlag(true);
}

// Turns a model event into a view hint. A failed delete is sent as a creation, which takes back
// the deleting hint sent before it; types without a case of their own use the general change hint.
void CWorkspaceDoc::OnItemChanged(IUnknown* root, IUnknown* item, LONG type)
{
    if (m_nEventsSuspended != 0 || !IsOwnRoot(root))
        return;
    std::uintptr_t hint = HINT_ITEM_CHANGED;
    if (type == PQ_EV_CREATE || type == PQ_EV_FAIL_DELETE)
        hint = HINT_ITEM_CREATED;
    else if (type == PQ_EV_BEFORE_DELETE)
        hint = HINT_ITEM_DELETING;
    CInterface object{item};
    UpdateAllViews(nullptr, hint, &object);
    SetModifiedFlag(true);
    // A renamed model or manufacturer shows in the speaker configurations that use it.
    if (type != PQ_EV_DEFAULT && type != PQ_EV_DATA_CHANGE && type != PQ_EV_BEFORE_DELETE &&
        type != PQ_EV_FAIL_DELETE)
        RefreshSpeakerConfigs(item);
}
