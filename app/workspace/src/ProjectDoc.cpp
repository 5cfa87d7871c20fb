/*
 * Ties one project of the data model to a document: creating, opening, saving and closing its
 * file, and the design and configuration sub-documents open on its items. Opening loads the file,
 * restores the sub-documents from a block stored in the project, and only then connects to change
 * events; saving writes that block back before the file. Change events mark the document modified,
 * go out as hints to the document's and the workspace's views, and close sub-documents whose item
 * is gone. Closing runs the other way: events are cut first, then sub-documents are closed, then
 * the file. Two counters, one for events and one for the modified flag, cover stretches where
 * changes come from the program itself.
 */
#include "workspace/ProjectDoc.h"

#include "workspace/WorkspaceDoc.h"

#include "com/Bstr.h"
#include "com/EnumVariant.h"
#include "com/Guid.h"
#include "com/SafeArray.h"
#include "mfc/Archive.h"
#include "mfc/File.h"
#include "pelmo/TreeRead.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"
#include "win/WinError.h"
#include "workspace/DragBlock.h"
#include "workspace/PelmTreeObjects.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>

using namespace project_commands;

namespace {

constexpr char kQuote = '"';
// The file prompt's kinds and the dialog flags of the save prompt.
constexpr UINT kPromptProjectKind = 2;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr UINT AFX_IDS_SAVEFILE = 0xF000;
constexpr UINT AFX_IDS_SAVEFILECOPY = 0xF001;

// Fills one marker only: the first %s, or the first %1 if there is no %s. Text without a marker
// comes back unchanged, so "Cannot open %1" with "a.x" gives "Cannot open a.x".
std::string Fill(std::string text, const std::string& value)
{
    for (const char* marker : {"%s", "%1"}) {
        const auto at = text.find(marker);
        if (at != std::string::npos) {
            text.replace(at, 2, value);
            break;
        }
    }
    return text;
}

// Compares by the root's own IsSame, so own must be a root object; a null on either side gives
// false.
bool IsSameObject(IUnknown* own, IUnknown* other)
{
    auto root = com::QueryAs<_Root>(own);
    LONG same = 0;
    return root && other && SUCCEEDED(root->IsSame(other, &same)) && same != 0;
}

std::vector<BYTE> BytesOfVariant(const VARIANT& value)
{
    if (!(V_VT(&value) & VT_ARRAY) || !V_ARRAY(&value))
        return {};
    SAFEARRAY* array = V_ARRAY(&value);
    LONG lower = 0;
    LONG upper = -1;
    // Only arrays with one-byte elements are accepted, since the bounds are used as a byte count
    // below. An empty array has its upper bound below the lower one and gives an empty vector.
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)) || upper < lower ||
        SafeArrayGetElemsize(array) != 1)
        return {};
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
        return {};
    const auto* bytes = static_cast<const BYTE*>(data);
    // Both bounds are inclusive: 0 and 9 make ten bytes. The copy is made while the array is
    // locked, because the pointer is not valid after SafeArrayUnaccessData.
    std::vector<BYTE> result(bytes, bytes + (static_cast<std::size_t>(upper - lower) + 1));
    SafeArrayUnaccessData(array);
    return result;
}

// The design type of a calibration template: its crossover configuration's ConfigID minus 1;
// -1 for an unknown configuration.
int SpeakerTypeOf(IUnknown* item)
{
    com::ComPtr<ISpkrEQDesigns> designs;
    com::ComPtr<ICrossoverConfig> crossover;
    LONG config = 0;
    // The configuration is two parents up: from the design to its collection, and from there to
    // the crossover. ConfigID 3 gives 2, which DesignWindowTitle labels Triamp, while 0 or 5 gives
    // -1.
    auto design = com::QueryAs<ISpkrEQDesign>(item);
    if (design && SUCCEEDED(design->get_Parent(designs.Put())) && designs &&
        SUCCEEDED(designs->get_Parent(crossover.Put())) && crossover &&
        SUCCEEDED(crossover->get_ConfigID(&config)) && config >= 1 && config <= 4)
        return config - 1;
    return -1;
}

// The first sub-document that shows the item, or -1.
template <class List> int FindShowing(const List& list, IUnknown* item)
{
    if (!item)
        return -1;
    const GUID id = BlockIdOfItem(item);
    for (std::size_t index = 0; index < list.size(); ++index) {
        const auto& entry = list[index];
        // An entry that holds its item is compared by the data model's own test; one without falls
        // back to the identifier its document reports.
        if (entry.item ? pelm_tree::IsSame(entry.item.Get(), item) : entry.document->ItemId() == id)
            return static_cast<int>(index);
    }
    return -1;
}

} // namespace

// Picks the text from the storage error code first. Codes not in the switch are explained by the
// file itself: an existing file refused with STG_E_FILEALREADYEXISTS is reported as invalid, and
// whatever is left is called incompatible or corrupted depending on versionSupport.
ProjectOpenMessage ProjectOpenFailureMessage(HRESULT failure, const std::string& fileName,
                                             bool exists, LONG versionSupport)
{
    switch (failure) {
    case STG_E_INVALIDFUNCTION:
    case STG_E_INVALIDPOINTER:
    case STG_E_INVALIDNAME:
    case STG_E_INVALIDFLAG:
        return {Fill(kProjectInternalError, fileName), MB_OK};
    case STG_E_FILENOTFOUND:
    case STG_E_PATHNOTFOUND:
        return {Fill(kProjectFileMissing, fileName), MB_OK};
    case STG_E_TOOMANYOPENFILES:
    case STG_E_INSUFFICIENTMEMORY:
        return {Fill(kProjectLoadFailed, fileName), MB_OK};
    case STG_E_ACCESSDENIED:
    case STG_E_SHAREVIOLATION:
    case STG_E_LOCKVIOLATION:
        return {Fill(kProjectShareViolation, fileName), MB_OK};
    case STG_E_OLDFORMAT:
    case STG_E_OLDDLL: {
        // The version the storage layer writes.
        std::string text = kProjectOldStorage;
        // The text must contain %d; without it find gives npos and replace throws out_of_range.
        text.replace(text.find("%d"), 2, "3");
        return {text, MB_OK};
    }
    default:
        break;
    }
    if (failure == STG_E_FILEALREADYEXISTS && exists)
        return {Fill(kProjectInvalid, fileName), MB_OK};
    const std::string quoted = kQuote + fileName + kQuote;
    if (versionSupport == PQ_VER_INCOMPATIBLE)
        return {"The project file " + quoted + " was created with an incompatible version.",
                MB_ICONWARNING};
    return {"The project file " + quoted + " is corrupted.", MB_ICONWARNING};
}

// The project's name is put in front only when two or more projects are open. With two projects,
// title "Hall", template "Left" and type 1 the result is "Hall: Left - Biamp Calibration
// Template"; a type outside 0 to 4 leaves the type blank.
std::string DesignWindowTitle(int projectCount, const std::string& projectTitle,
                              const std::string& templateName, int designType)
{
    static const char* const kTypes[] = {"SingleAmp", "Biamp", "Triamp", "Subwoofer", "Room"};
    const std::string type = designType >= 0 && designType < 5 ? kTypes[designType] : "";
    const std::string title = templateName + " - " + type + " Calibration Template";
    return projectCount < 2 ? title : projectTitle + ": " + title;
}

std::string DefaultProjectFileName(const std::string& title)
{
    // Cuts the title at the first of these characters, so "Hall: A" becomes "Hall" plus the
    // extension. Without one of them find_first_of gives npos and the whole title is used.
    return title.substr(0, title.find_first_of("#%;:/\\")) + kProjectExtension;
}

CProjectDoc::CProjectDoc(IWorkspaceHost& host) : m_host(host)
{
    RegisterCommands();
}

CProjectDoc::~CProjectDoc()
{
    // The event object keeps a pointer to this document, so it must be unsubscribed before the
    // document is gone.
    DisconnectEvents();
}

void CProjectDoc::RegisterCommands()
{
    // Binds a command to a wizard. The wizards are asked of the host each time the command runs or
    // updates, so they may be absent when this is registered and appear later. needsMeasure adds
    // the host's CanMeasure to the conditions for enabling.
    auto launch = [this](UINT id, WizardKind kind, bool needsMeasure) {
        OnCommand(id, [this, kind] {
            if (CWizardEntryPoints* wizards = m_host.Wizards())
                wizards->Launch(kind);
        });
        OnUpdate(id, [this, kind, needsMeasure](CommandUpdate& update) {
            CWizardEntryPoints* wizards = m_host.Wizards();
            update.Enable(wizards && (!needsMeasure || m_host.CanMeasure()) &&
                          wizards->CanLaunch(kind));
        });
    };
    launch(ID_LAUNCH_SETUP, WizardKind::BoxCfg, false);
    launch(ID_LAUNCH_SPKRMEASUREWIZ, WizardKind::SpkrMeasure, false);
    launch(ID_LAUNCH_CALIBRATE, WizardKind::SpkrAnalysis, false);
    launch(ID_LAUNCH_ROOMMEASUREWIZ, WizardKind::Room, true);
    launch(ID_PROJECT_CALIBRATE, WizardKind::SpkrAnalysis, true);
    launch(ID_PROJECT_VIEWER, WizardKind::Viewer, true);
    // These commands get an empty handler and are always disabled.
    for (UINT never : {ID_LAUNCH_CONTROL_PANEL, ID_LAUNCH_TWEAK, ID_LAUNCH_TWEAKVERIFY}) {
        OnCommand(never, [] {});
        OnUpdate(never, [](CommandUpdate& update) { update.Enable(false); });
    }
    OnCommand(ID_PROJECT_SAVE, [this] { OnFileSave(); });
    OnUpdate(ID_PROJECT_SAVE, [this](CommandUpdate& update) { update.Enable(IsModified()); });
    OnCommand(ID_PROJECT_SAVE_AS, [this] { OnFileSaveAs(); });
    OnUpdate(ID_PROJECT_SAVE_AS, [](CommandUpdate& update) { update.Enable(true); });
    OnCommand(ID_PROJECT_CLOSE, [this] { OnCloseProject(); });
    // Whether a project may be closed is the workspace's decision, so without a workspace the
    // command stays disabled.
    OnUpdate(ID_PROJECT_CLOSE, [](CommandUpdate& update) {
        CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
        update.Enable(workspace && workspace->CanCloseProject());
    });
}

bool CProjectDoc::CreateDataModelProject()
{
    // The member is cleared first and set only after every step has succeeded, so a half-prepared
    // project is never left in it. A failed put_ call throws, and the callers catch that.
    m_spProject = nullptr;
    com::ComPtr<IProject> project;
    if (FAILED(m_host.CreateProject(project)) || !project)
        return false;
    auto root = com::QueryAs<_Root>(project.Get());
    if (!root)
        return false;
    // Access is set on the still empty project, which in OnOpenDocument means before OpenFile is
    // called.
    ThrowIfFailed(root->put_AccessMode(PQ_SHARE_READWRITE));
    ThrowIfFailed(project->put_Units(m_host.Units()));
    m_spProject = project;
    return true;
}

void CProjectDoc::ConnectEvents()
{
    CDataModelEvents* events = m_host.DataModelEvents();
    // m_bAdvised makes a second call harmless. There must be a project already, because its
    // pointer is what gets advised.
    if (!events || m_bAdvised || !m_spProject)
        return;
    events->Advise(m_spProject.Get());
    events->Subscribe(this);
    m_bAdvised = true;
}

void CProjectDoc::DisconnectEvents()
{
    // Must run while m_spProject is still set, since Unadvise needs the same project that
    // ConnectEvents advised. Without a connection it does nothing.
    if (!m_bAdvised)
        return;
    if (CDataModelEvents* events = m_host.DataModelEvents()) {
        events->Unsubscribe(this);
        if (m_spProject)
            events->Unadvise(m_spProject.Get());
    }
    m_bAdvised = false;
}

BOOL CProjectDoc::OnNewDocument()
{
    try {
        SetModifiedFlag(false);
        if (!CreateDataModelProject())
            return FALSE;
        m_strName = GetTitle();
        CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
        // GetProjectIndex gives a negative number for a document the workspace does not list yet,
        // so it is not added twice.
        if (workspace && workspace->GetProjectIndex(this) < 0)
            workspace->AddProject(this);
        // Connecting last keeps the set-up steps above from coming back as change events and
        // marking a new project modified.
        ConnectEvents();
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL CProjectDoc::OnOpenDocument(const std::string& path)
{
    try {
        SetModifiedFlag(false);
        if (!CreateDataModelProject())
            return FALSE;
        SetPathName(path, false);
        const std::string fileName = FileNameOfPath(path);
        auto root = com::QueryAs<_Root>(m_spProject.Get());
        const HRESULT opened = root->OpenFile(com::ComBstr(com::Utf16FromUtf8(path)));
        // Preset in case the query fails: the failure message then speaks of a corrupted file
        // instead of an incompatible one, and the question about a newer version is not asked.
        LONG support = PQ_VER_RW_COMPATIBLE;
        if (FAILED(opened)) {
            // The version is asked before the project is let go, because the failed root is the
            // one that knows it.
            root->get_VersionSupport(&support);
            m_spProject = nullptr;
            const ProjectOpenMessage message =
                ProjectOpenFailureMessage(opened, fileName, FileExists(path), support);
            AfxMessageBox(message.text, message.style);
            return FALSE;
        }
        if (SUCCEEDED(root->get_VersionSupport(&support)) && support == PQ_VER_R_COMPATIBLE) {
            // The brackets matter: kQuote is a char, and adding it directly to the string literal
            // would move a pointer instead of joining text.
            const std::string question =
                "The project file " + (kQuote + fileName + kQuote) +
                " was created with a more recent version of Halvane\nDo you wish to continue to "
                "load this project?";
            if (AfxMessageBox(question, MB_YESNO | MB_ICONWARNING) != IDYES) {
                // Declining closes the file again and drops the project, so the document is not
                // left holding a file the user did not want.
                root->CloseFile();
                m_spProject = nullptr;
                return FALSE;
            }
        }
        // This comes before ConnectEvents, so sub-documents made here cannot raise events that
        // reach this document.
        ReadViewState();
        CheckReadable(fileName);
        CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
        const int other = workspace ? workspace->GetProjectIndex(this) : -1;
        // The check comes after loading, when the project can be compared with those already
        // listed. A document that is already included is closed again and the open fails.
        if (other < 0) {
            if (workspace)
                workspace->AddProject(this);
            m_host.AddToRecentFiles(path);
            ConnectEvents();
            return TRUE;
        }
        const std::string otherName = FileNameOfPath(workspace->GetProjectData(other)->path);
        AfxMessageBox("A copy of the project " + fileName + " is already included." + otherName +
                          ".  It will not be loaded.",
                      MB_OK);
        root->CloseFile();
        m_spProject = nullptr;
        return FALSE;
    } catch (const _com_error& error) {
        // A missing file gets its own message with a help button; other COM errors go to the
        // general report. Both paths go on to drop the project and return FALSE.
        if (error.Error() == STG_E_FILENOTFOUND || error.Error() == STG_E_PATHNOTFOUND)
            AfxMessageBox(kProjectMissingNotLoaded, MB_ICONWARNING | MB_HELP);
        else
            ReportComError(error, 0);
    } catch (...) {
    }
    m_spProject = nullptr;
    return FALSE;
}

namespace {

struct Unreadable
{
    std::string owner;
    HRESULT hr = S_OK;
    std::u16string description;
};

// GetErrorInfo hands over the thread's current error object and clears it, so this has to run
// straight after the failing call, before another COM call replaces the description.
Unreadable UnreadableNow(const std::string& owner, HRESULT hr)
{
    Unreadable found{owner, hr, {}};
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        found.description = _com_error(hr, info).Description();
        info->Release();
    }
    return found;
}

// The first object of the project that cannot be read, as the data model's own walk of the
// whole tree finds it (which loads every object and makes nothing a save would add).
std::optional<Unreadable> FindUnreadable(_Root* root)
{
    std::optional<std::u16string> owner;
    const HRESULT hr = ReadWholeTree(root, &owner);
    if (SUCCEEDED(hr))
        return std::nullopt;
    // No owner means the failure belongs to no particular item and is put down to the project; an
    // owner with an empty name is called unnamed; otherwise the name is quoted.
    const std::string named = !owner           ? std::string("the project")
                              : owner->empty() ? std::string("an unnamed item")
                                               : kQuote + com::Utf8FromUtf16(*owner) + kQuote;
    return UnreadableNow(named, hr);
}

// The reason a data-model failure gives, without the run-time error number.
std::string ReasonOf(const Unreadable& found)
{
    return SystemReasonOf(found.hr, found.description);
}

} // namespace

// Only warns: the project stays open whatever is found, and the caller goes on to list it. The
// message names the file, the owner of the first unreadable object and the reason.
void CProjectDoc::CheckReadable(const std::string& fileName)
{
    auto root = com::QueryAs<_Root>(m_spProject.Get());
    if (!root)
        return;
    const std::optional<Unreadable> found = FindUnreadable(root.Get());
    if (!found)
        return;
    std::string text = kProjectDamaged;
    // Each turn fills the first %s it finds, so the list must keep the order in which the text
    // names its values.
    for (const std::string& value : {fileName, found->owner, ReasonOf(*found)})
        text.replace(text.find("%s"), 2, value);
    AfxMessageBox(text, MB_ICONWARNING);
}

void CProjectDoc::ReadViewState()
{
    RunReportingErrors([&] {
        com::ComVariant data;
        ThrowIfFailed(m_spProject->get_WorkspaceData(&data));
        const std::vector<BYTE> bytes = BytesOfVariant(data);
        // A project without a stored block opens with no sub-documents.
        if (bytes.empty())
            return;
        // The file reads from the vector's memory, so bytes must outlive both memory and ar; the
        // order of declaration sees to that.
        CMemFile memory(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&memory, CArchive::load, 4096);
        Serialize(ar);
    });
}

// Reads a block back into the project: each entry's item is looked up by its identifier and
// its sub-document made by the program's factory for its kind.
class CProjectViewState final : public IViewStateRestorer
{
public:
    explicit CProjectViewState(CProjectDoc& project) : m_project(project) {}

    // Looks the item up and leaves it in m_item, where the Restore call for the same entry picks
    // it up. KindOf therefore has to come first for each entry. An identifier that cannot be
    // loaded gives other, and m_item is cleared beforehand so that the previous entry's item
    // cannot be reused.
    ViewStateItemKind KindOf(const GUID& id) override
    {
        m_item = nullptr;
        auto root = com::QueryAs<_Root>(m_project.m_spProject.Get());
        // A GUID in braces takes 38 characters and a terminator, so 64 is ample; StringFromGUID2
        // returns 0 if the buffer is too small.
        OLECHAR text[64] = {};
        if (!root || StringFromGUID2(id, text, 64) == 0)
            return ViewStateItemKind::other;
        com::ComVariant loaded;
        if (FAILED(root->Load(com::ComBstr(text), &loaded)))
            return ViewStateItemKind::other;
        // The loaded object may arrive as either pointer type, and a null pointer in the variant
        // counts as not found.
        if (V_VT(&loaded) == VT_DISPATCH && V_DISPATCH(&loaded))
            m_item = V_DISPATCH(&loaded);
        else if (V_VT(&loaded) == VT_UNKNOWN && V_UNKNOWN(&loaded))
            m_item = V_UNKNOWN(&loaded);
        if (!m_item)
            return ViewStateItemKind::other;
        if (com::QueryAs<ISpkrEQDesign>(m_item.Get()))
            return ViewStateItemKind::speakerDesign;
        if (com::QueryAs<IBoxCfg>(m_item.Get()))
            return ViewStateItemKind::configuration;
        return ViewStateItemKind::other; // room designs are not reopened
    }

    void RestoreDesign(const GUID&, CArchive& ar) override
    {
        // The document reads its state before it joins the list, so one that throws while reading
        // is not added. m_pLast stays valid after the move, because moving a unique_ptr does not
        // move the document it owns.
        m_pLast = Make(SubDocumentKind::SpeakerDesign);
        m_pLast->Serialize(ar);
        const int type = SpeakerTypeOf(m_item.Get());
        // An unknown configuration is listed as type 0 instead of -1. Each restored design becomes
        // the current one in turn.
        m_project.m_designs.push_back({std::move(m_made), type < 0 ? 0 : type, m_item});
        m_project.m_nCurrentDesign = m_project.GetDesignCount() - 1;
    }

    void RestoreConfiguration(const GUID&, CArchive& ar) override
    {
        m_pLast = Make(SubDocumentKind::BoxCfg);
        m_pLast->Serialize(ar);
        m_project.m_boxCfgs.push_back({std::move(m_made), 0, m_item});
    }

    void RestoreWindow(ViewStateItemKind, const ViewStateWindow& window) override
    {
        // A window that cannot be made leaves the sub-document open without one.
        if (auto* windowed = dynamic_cast<IViewStateWindow*>(m_pLast))
            windowed->RestoreWindow(window);
    }

private:
    // Creates the sub-document for the item KindOf found and owns it in m_made until the caller
    // moves it into a list. Failing to create one throws, as the entry's state could then not be
    // read from the archive; Serialize passes the exception on.
    ISubDocument* Make(SubDocumentKind kind)
    {
        CSubDocumentFactories* factories = m_project.m_host.SubDocuments();
        m_made = factories ? factories->Create(kind, m_item.Get()) : nullptr;
        if (!m_made)
            throw CArchiveException(CArchiveException::badClass);
        return m_made.get();
    }

    CProjectDoc& m_project;
    com::ComPtr<IUnknown> m_item;
    std::unique_ptr<ISubDocument> m_made;
    ISubDocument* m_pLast = nullptr;
};

namespace {

// Describes one sub-document for storing. The entry keeps a reference to the document through its
// callback, so it may be used only while the document is in its list.
ViewStateEntry EntryOf(ISubDocument& document)
{
    ViewStateEntry entry;
    auto* windowed = dynamic_cast<IViewStateWindow*>(&document);
    // A document with IViewStateWindow answers for its own window; for others the presence of a
    // window is enough, and no window state is recorded.
    entry.hasWindow = windowed ? windowed->HasWindow() : document.Window() != nullptr;
    entry.item = document.ItemId();
    entry.serializeState = [&document](CArchive& ar) { document.Serialize(ar); };
    if (windowed && entry.hasWindow)
        entry.window = windowed->WindowState();
    return entry;
}

} // namespace

void CProjectDoc::Serialize(CArchive& ar)
{
    // Reading or writing the view state is no edit, so calls to SetModifiedFlag are ignored for
    // its duration. The lock is a counter, which is why both the normal and the throwing path must
    // release it exactly once.
    LockModifiedFlag(false);
    try {
        if (ar.IsStoring()) {
            std::vector<ViewStateEntry> designs;
            std::vector<ViewStateEntry> configurations;
            for (const SubDocument& design : m_designs)
                designs.push_back(EntryOf(*design.document));
            for (const SubDocument& configuration : m_boxCfgs)
                configurations.push_back(EntryOf(*configuration.document));
            StoreViewState(ar, m_nCurrentDesign, designs, configurations);
        } else {
            CProjectViewState restorer(*this);
            LoadViewState(ar, restorer);
        }
    } catch (...) {
        LockModifiedFlag(true);
        throw;
    }
    LockModifiedFlag(true);
}

void CProjectDoc::DeleteContents()
{
    // Closes from the end, so removing an entry does not shift those still to be closed.
    for (int index = GetDesignCount() - 1; index >= 0; --index)
        CloseDesign(index);
    for (int index = GetBoxCfgCount() - 1; index >= 0; --index)
        CloseBoxCfg(index);
    m_nCurrentDesign = -1;
}

int CProjectDoc::AddDesign(int type, bool show, IUnknown* item)
{
    // Without an item a new template is made, which is possible only for speaker types; a room
    // design can be opened only on an existing item.
    if (!item && (type < 0 || type >= kRoomDesignType))
        return -1;
    SuspendEvents(false);
    try {
        com::ComPtr<IUnknown> shown(item);
        if (!shown) {
            // A new template with an empty name in the crossover configuration of the type.
            com::ComPtr<ICrossoverConfigs> crossovers;
            com::ComPtr<ICrossoverConfig> crossover;
            com::ComPtr<ISpkrEQDesigns> designs;
            com::ComPtr<ISpkrEQDesign> design;
            ThrowIfFailed(m_spProject->get_CrossoverConfigs(crossovers.Put()));
            // The collection counts from 1, as ConfigID does, so type 1 asks for item 2. This is
            // the reverse of SpeakerTypeOf.
            ThrowIfFailed(crossovers->get_Item(type + 1, crossover.Put()));
            ThrowIfFailed(crossover->get_SpkrEQDesigns(designs.Put()));
            ThrowIfFailed(designs->Add(com::ComBstr(u""), design.Put()));
            shown = com::ComPtr<IUnknown>(design.Get());
            SetModifiedFlag(true);
        }
        CSubDocumentFactories* factories = m_host.SubDocuments();
        auto made =
            factories ? factories->Create(type == kRoomDesignType ? SubDocumentKind::RoomDesign
                                                                  : SubDocumentKind::SpeakerDesign,
                                          shown.Get())
                      : nullptr;
        SuspendEvents(true);
        if (!made)
            return -1;
        m_designs.push_back({std::move(made), type, shown});
        m_nCurrentDesign = GetDesignCount() - 1;
        if (show)
            m_designs.back().document->CreateFrame(true);
        return m_nCurrentDesign;
    } catch (...) {
        SuspendEvents(true);
        return -1;
    }
}

int CProjectDoc::FindDesign(IUnknown* item) const
{
    return FindShowing(m_designs, item);
}

// Shows the design already open on the item, or adds one. The type comes from the item itself, and
// an item that is neither a speaker nor a room design, or whose crossover configuration is
// unknown, is ignored.
void CProjectDoc::OpenDesign(IUnknown* item)
{
    RunReportingErrors([&] {
        int index = FindDesign(item);
        if (index < 0) {
            int type = -1;
            if (pelm_tree::Answers<ISpkrEQDesign>(item))
                type = SpeakerTypeOf(item);
            else if (pelm_tree::Answers<IRoomEQ>(item))
                type = kRoomDesignType;
            if (type < 0)
                return;
            // The frame is not asked for here, because the code below creates it for new designs
            // and for open ones without a window alike.
            index = AddDesign(type, false, item);
            if (index < 0)
                return;
            GetDesign(index)->Refresh();
        }
        ISubDocument* design = GetDesign(index);
        // A design can be open without a window, for instance when RestoreWindow could not make
        // one. It then gets a frame and is refreshed so that the new frame has its contents.
        if (design->Window()) {
            design->ActivateFrame();
        } else if (design->CreateFrame(true)) {
            design->Refresh();
        }
    });
}

void CProjectDoc::CloseDesign(int index)
{
    if (index < 0 || index >= GetDesignCount())
        return;
    // Close comes before erase, because erasing destroys the document.
    m_designs[index].document->Close();
    m_designs.erase(m_designs.begin() + index);
    // Keeps the current index inside the list. With three designs and the last one current,
    // closing one leaves two and the index moves from 2 to 1; closing the only design gives -1.
    if (m_nCurrentDesign > GetDesignCount() - 1)
        m_nCurrentDesign = GetDesignCount() - 1;
    SetModifiedFlag(true);
}

int CProjectDoc::AddBoxCfg(IUnknown* item)
{
    SuspendEvents(false);
    try {
        com::ComPtr<IUnknown> shown(item);
        // A call without an item adds a new configuration to the project; with one, the
        // sub-document is made for that item.
        if (!shown) {
            com::ComPtr<IBoxCfgs> boxes;
            com::ComPtr<IBoxCfg> box;
            ThrowIfFailed(m_spProject->get_BoxCfgs(boxes.Put()));
            ThrowIfFailed(boxes->Add(com::ComBstr(u"New Box"), box.Put()));
            shown = com::ComPtr<IUnknown>(box.Get());
        }
        CSubDocumentFactories* factories = m_host.SubDocuments();
        auto made = factories ? factories->Create(SubDocumentKind::BoxCfg, shown.Get()) : nullptr;
        SuspendEvents(true);
        if (!made)
            return -1;
        m_boxCfgs.push_back({std::move(made), 0, shown});
        SetModifiedFlag(true);
        return GetBoxCfgCount() - 1;
    } catch (...) {
        SuspendEvents(true);
        return -1;
    }
}

int CProjectDoc::FindBoxCfg(IUnknown* item) const
{
    return FindShowing(m_boxCfgs, item);
}

void CProjectDoc::OpenBoxCfg(IUnknown* item)
{
    RunReportingErrors([&] {
        int index = FindBoxCfg(item);
        if (index < 0)
            index = AddBoxCfg(item);
        if (index < 0)
            return;
        ISubDocument* configuration = GetBoxCfg(index);
        if (configuration->Window())
            configuration->ActivateFrame();
        else
            configuration->CreateFrame(true);
    });
}

void CProjectDoc::CloseBoxCfg(int index)
{
    if (index < 0 || index >= GetBoxCfgCount())
        return;
    m_boxCfgs[index].document->Close();
    m_boxCfgs.erase(m_boxCfgs.begin() + index);
    SetModifiedFlag(true);
}

// Rewrites the titles of open windows, since a design's title depends on the number of projects as
// well as on the project and template names. SetTitle calls it for that reason. Designs without a
// window are skipped.
void CProjectDoc::UpdateFrameCounts()
{
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    // Without a workspace the count is taken as 1, which leaves the project's name out of the
    // titles.
    const int projects = workspace ? workspace->GetProjectCount() : 1;
    for (const SubDocument& design : m_designs) {
        if (!design.document->Window())
            continue;
        std::string name;
        if (auto item = com::QueryAs<_Collectable>(design.item.Get())) {
            com::ComBstr text;
            name = SUCCEEDED(item->get_Name(text.Put())) ? com::Utf8FromBstr(text.Get())
                                                         : kEmptyTemplateName;
        }
        design.document->UpdateFrameTitle(
            DesignWindowTitle(projects, GetTitle(), name, design.type));
    }
    for (const SubDocument& configuration : m_boxCfgs)
        if (configuration.document->Window())
            configuration.document->UpdateFrameTitle({});
}

// Writes the view state into the project, then the project to the path. Name, path and modified
// flag change only after SaveFileAs has succeeded, so a failed save leaves the document as it was.
// The outcome is kept in m_saveFailure for ReportSaveFailure.
BOOL CProjectDoc::OnSaveDocument(const std::string& path)
{
    // Preset to a general failure, so that a return or exception that sets nothing more exact
    // still leaves something to report.
    m_saveFailure = {E_FAIL, {}, false};
    try {
        if (!m_spProject)
            return FALSE;
        std::vector<BYTE> block;
        RunReportingErrors([&] {
            CMemFile memory(1024);
            CArchive ar(&memory, CArchive::store, 4096);
            Serialize(ar);
            // Close writes out what the archive still buffers; without it the detached block could
            // lack its end.
            ar.Close();
            block = memory.Detach();
        });
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(block.size()));
        if (!array) {
            m_saveFailure.hr = E_OUTOFMEMORY;
            return FALSE;
        }
        if (!block.empty()) {
            void* data = nullptr;
            SafeArrayAccessData(array, &data);
            std::copy(block.begin(), block.end(), static_cast<BYTE*>(data));
            SafeArrayUnaccessData(array);
        }
        com::ComVariant value;
        V_VT(&value) = VT_ARRAY | VT_UI1;
        // From here the variant owns the array and frees it, also when one of the calls below
        // throws.
        V_ARRAY(&value) = array;
        ThrowIfFailed(m_spProject->put_WorkspaceData(value));
        auto root = com::QueryAs<_Root>(m_spProject.Get());
        ThrowIfFailed(root->SaveFileAs(com::ComBstr(com::Utf16FromUtf8(path))));
        if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get()) {
            const int index = workspace->GetProjectIndex(this);
            if (index >= 0) {
                workspace->GetProjectData(index)->path = path;
                workspace->GetProjectData(index)->name = GetTitle();
            }
        }
        m_strName = GetTitle();
        SetPathName(path, false);
        // Cleared after the save, because change events raised while the project was being written
        // would mark the document modified again.
        SetModifiedFlag(false);
        m_saveFailure = {S_OK, {}, false};
        return TRUE;
    } catch (const _com_error& error) {
        m_saveFailure = {error.Error(), error.Description(), false};
        // A save reads whatever is not in memory from the old file first; whether that is what
        // failed is asked of the tree, not guessed from the code (a short read of a damaged
        // stream and a failing disk give the same one).
        if (auto root = com::QueryAs<_Root>(m_spProject.Get()))
            m_saveFailure.unreadable = FAILED(ReadWholeTree(root.Get(), nullptr));
        return FALSE;
    } catch (...) {
        return FALSE;
    }
}

// Meaningful only right after OnSaveDocument returned FALSE, since it reads what that call
// recorded. When the tree turned out to be unreadable, the reason is wrapped in the text about a
// damaged project.
void CProjectDoc::ReportSaveFailure(const std::string& path) const
{
    std::string reason = SystemReasonOf(m_saveFailure.hr, m_saveFailure.description);
    if (m_saveFailure.unreadable) {
        std::string damaged = kProjectDamagedSave;
        // kProjectDamagedSave must contain a %s, or replace throws out_of_range.
        reason = damaged.replace(damaged.find("%s"), 2, reason);
    }
    AfxMessageBox(SaveFailedText(path, reason), MB_ICONWARNING);
}

void CProjectDoc::OnCloseDocument()
{
    LockModifiedFlag(false);
    RunReportingErrors([&] {
        // Events are cut first, so that nothing done while closing comes back as a change to this
        // document.
        DisconnectEvents();
        if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get()) {
            // The views hear of the closing while the project is still loaded and can let go of
            // its objects; only then is the workspace's root cleared.
            workspace->UpdateAllViews(nullptr, HINT_PROJECT_CLOSING, this);
            const int index = workspace->GetProjectIndex(this);
            if (index >= 0)
                workspace->GetProjectData(index)->root = nullptr;
        }
    });
    LockModifiedFlag(true);
    // SetModifiedFlag does nothing while the lock is held, so the lock has to be released before
    // this.
    SetModifiedFlag(false);
    // The sub-documents hold items of the project, so they go before the file is closed and the
    // project released.
    DeleteContents();
    RunReportingErrors([&] {
        if (m_spProject) {
            if (auto root = com::QueryAs<_Root>(m_spProject.Get()))
                root->CloseFile();
        }
        m_spProject = nullptr;
    });
}

void CProjectDoc::SetTitle(const std::string& title)
{
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    const int index = workspace ? workspace->GetProjectIndex(this) : -1;
    // A listed project is shown without its file extension; the document's own title below keeps
    // it. A document the workspace does not list keeps the full title as its name.
    if (index >= 0) {
        std::string name = title;
        // sizeof counts the terminating zero, hence the minus 1. A title no longer than the
        // extension is left whole, so the name cannot become empty.
        const std::size_t extension = sizeof(kProjectExtension) - 1;
        if (name.size() > extension) {
            std::string tail = name.substr(name.size() - extension);
            // The title's ending is put in lower case before it is compared, so its letter case
            // does not matter. The cast to unsigned char is needed because tolower is undefined
            // for negative values.
            for (char& c : tail)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (tail == kProjectExtension)
                name.resize(name.size() - extension);
        }
        m_strName = name;
        workspace->GetProjectData(index)->name = name;
    } else {
        m_strName = title;
    }
    CFileDocument::SetTitle(title);
    if (workspace)
        workspace->UpdateAllViews(nullptr, HINT_PROJECT_TITLE, this);
    UpdateFrameCounts();
}

// The second argument is ignored: the base class gets false whatever the caller passes.
void CProjectDoc::SetPathName(const std::string& path, bool)
{
    CFileDocument::SetPathName(path, false);
}

void CProjectDoc::SetModifiedFlag(bool modified)
{
    // The lock blocks clearing as well as setting, so callers that must change the flag have to
    // release the lock first.
    if (m_nModifiedLock > 0)
        return;
    CFileDocument::SetModifiedFlag(modified);
}

// The argument means resume: false adds a suspension and true takes one away. Calls nest, and the
// new depth is returned.
int CProjectDoc::SuspendEvents(bool resume)
{
    return resume ? --m_nEventsSuspended : ++m_nEventsSuspended;
}

// As with SuspendEvents, false locks and true unlocks, and the result is the new depth.
int CProjectDoc::LockModifiedFlag(bool unlock)
{
    return unlock ? --m_nModifiedLock : ++m_nModifiedLock;
}

BOOL CProjectDoc::FileSaveAs()
{
    return DoSave({}, true);
}

BOOL CProjectDoc::FileSave()
{
    return DoFileSave();
}

// An empty path means that the user is asked. The prompt starts from the present path, or from a
// name made of the title when there is none and replace is set. The host writes the chosen name
// into name and returns 0 when the user cancels, which ends the save without a message.
BOOL CProjectDoc::DoSave(const std::string& path, bool replace)
{
    std::string name = path;
    if (name.empty()) {
        name = GetPathName();
        if (name.empty() && replace)
            name = DefaultProjectFileName(GetTitle());
        if (m_host.PromptFileName(name, replace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY,
                                  OFN_HIDEREADONLY | OFN_NOVALIDATE | OFN_PATHMUSTEXIST,
                                  kPromptProjectKind) == 0)
            return FALSE;
    }
    // A failed save must not take away a file that was there before the command; the data
    // model replaces a file only once the new one is complete.
    const bool existedBefore = FileExists(name);
    if (OnSaveDocument(name)) {
        if (replace)
            SetPathName(name, false);
        return TRUE;
    }
    ReportSaveFailure(name);
    // Only a file the user has just named, and that did not exist before, is removed after a
    // failure. The error_code overload keeps a failing removal from throwing.
    if (path.empty() && !existedBefore) {
        std::error_code ignored;
        std::filesystem::remove(name, ignored);
    }
    return FALSE;
}

BOOL CProjectDoc::DoFileSave()
{
    const std::string& path = GetPathName();
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A path that cannot be examined, a missing file and a file without owner write permission are
    // treated alike: DoSave gets an empty path and asks for a name.
    const bool readOnly = error || !std::filesystem::exists(status) ||
                          (status.permissions() & std::filesystem::perms::owner_write) ==
                              std::filesystem::perms::none;
    return DoSave(readOnly ? std::string() : path, true);
}

void CProjectDoc::OnFileSave()
{
    // Saves straight to the known path without a prompt; a document without a path goes through
    // FileSaveAs, which asks for one. The project becomes the active one whether or not the save
    // succeeded.
    if (!GetPathName().empty()) {
        if (!OnSaveDocument(GetPathName()))
            ReportSaveFailure(GetPathName());
    } else
        FileSaveAs();
    if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get())
        workspace->SetActiveProject(workspace->GetProjectIndex(this));
}

void CProjectDoc::OnFileSaveAs()
{
    FileSaveAs();
    if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get())
        workspace->SetActiveProject(workspace->GetProjectIndex(this));
}

void CProjectDoc::OnCloseProject()
{
    // Cancelling the prompt leaves the project open. After RemoveProject no member may be touched,
    // since the document no longer exists.
    if (!PromptToSave())
        return;
    if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get())
        workspace->RemoveProject(workspace->GetProjectIndex(this)); // deletes this document
}

bool CProjectDoc::IsOwnRoot(IUnknown* root) const
{
    return IsSameObject(m_spProject.Get(), root);
}

// Sends to the document's own views, then to the workspace's. The hint object is a local of the
// caller, so a view may read it only during the call and must not keep its address.
void CProjectDoc::SendToAllViews(std::uintptr_t hint, const void* object)
{
    UpdateAllViews(nullptr, hint, object);
    if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get())
        workspace->UpdateAllViews(nullptr, hint, object);
}

void CProjectDoc::OnCollectionChanged(IUnknown* root, IUnknown* collection, LONG type)
{
    // Events can come from other projects too, so those with a different root are ignored.
    if (!IsOwnRoot(root))
        return;
    SetModifiedFlag(true);
    // These two types mark the document modified but send no hint and close nothing.
    if (type == PQ_EV_DEFAULT || type == PQ_EV_DATA_CHANGE)
        return;
    CInterface hint{collection};
    SendToAllViews(
        type == PQ_EV_BEFORE_REMOVEALL ? HINT_COLLECTION_EMPTYING : HINT_COLLECTION_CHANGED, &hint);
    // An exception must not travel back into the data model that raised the event, so it ends
    // here.
    try {
        CloseStaleSubDocuments(collection);
    } catch (...) {
    }
}

namespace {

// Whether the collection still holds the item of the identifier.
bool StillHolds(_Collection* collection, const GUID& id)
{
    OLECHAR text[64] = {};
    if (StringFromGUID2(id, text, 64) == 0)
        return false;
    com::ComVariant found;
    // Only S_OK counts as found; FindID may succeed with another code, and that means the item is
    // not held.
    return collection->FindID(com::ComBstr(text), FALSE, &found) == S_OK;
}

} // namespace

// Closes a sub-document whose item has left the collection. At most one is closed in a call, and
// the loop ends there because the removal has shifted the indexes behind it.
void CProjectDoc::CloseStaleSubDocuments(IUnknown* collection)
{
    if (auto designs = com::QueryAs<ISpkrEQDesigns>(collection)) {
        com::ComPtr<ICrossoverConfig> crossover;
        LONG config = 0;
        ThrowIfFailed(designs->get_Parent(crossover.Put()));
        ThrowIfFailed(crossover->get_ConfigID(&config));
        auto members = com::QueryAs<_Collection>(collection);
        for (int index = 0; index < GetDesignCount(); ++index) {
            // A design collection belongs to one crossover configuration, so ConfigID 2 concerns
            // type 1 only. Designs of other types live in other collections and would wrongly
            // appear to be missing from this one.
            if (m_designs[index].type != config - 1)
                continue;
            if (!StillHolds(members.Get(), m_designs[index].document->ItemId())) {
                CloseDesign(index);
                return;
            }
        }
    } else if (auto boxes = com::QueryAs<IBoxCfgs>(collection)) {
        auto members = com::QueryAs<_Collection>(collection);
        for (int index = 0; index < GetBoxCfgCount(); ++index) {
            if (!StillHolds(members.Get(), m_boxCfgs[index].document->ItemId())) {
                CloseBoxCfg(index);
                return;
            }
        }
    }
}

void CProjectDoc::OnItemChanged(IUnknown* root, IUnknown* item, LONG type)
{
    if (!IsOwnRoot(root))
        return;
    SetModifiedFlag(true);
    if (type == PQ_EV_DEFAULT || type == PQ_EV_DATA_CHANGE)
        return;
    std::uintptr_t hint = HINT_ITEM_CHANGED;
    // A failed delete is announced like a creation, because views were told HINT_ITEM_DELETING
    // before the attempt and may already have dropped the item.
    if (type == PQ_EV_CREATE || type == PQ_EV_FAIL_DELETE)
        hint = HINT_ITEM_CREATED;
    else if (type == PQ_EV_BEFORE_DELETE)
        hint = HINT_ITEM_DELETING;
    CInterface object{item};
    SendToAllViews(hint, &object);
    // Only plain changes go on to the links, and not while events are suspended.
    if (hint != HINT_ITEM_CHANGED || !AreEventsEnabled())
        return;
    auto collectable = com::QueryAs<_Collectable>(item);
    LONG link = 0;
    // S_FALSE is the answer of an item that is not a link. Links stop here, as do items for which
    // the query fails.
    if (!collectable || collectable->get_IsLink(&link) != S_FALSE)
        return;
    if (pelm_tree::Answers<IMeasurement>(item) || pelm_tree::Answers<ICorrection>(item) ||
        pelm_tree::Answers<IRoomMeasurement>(item) || pelm_tree::Answers<IRoomCorrection>(item) ||
        pelm_tree::Answers<ISpeakerEQ>(item)) {
        // The links that show the item are refreshed with it.
        ForEachCollectionItem(
            item,
            [](_Collectable* visited, void* context) {
                // The lambda captures nothing, so the document reaches it through the context
                // pointer.
                static_cast<CProjectDoc*>(context)->NotifyItemChanged(visited);
                return 0;
            },
            nullptr, this);
    }
}

// Tells only the workspace's views, and does not mark the document modified; OnItemChanged has
// already done that for the change behind it.
void CProjectDoc::NotifyItemChanged(IUnknown* item)
{
    if (CWorkspaceDoc* workspace = CWorkspaceDoc::Get()) {
        CInterface hint{item};
        workspace->UpdateAllViews(nullptr, HINT_ITEM_CHANGED, &hint);
    }
}
