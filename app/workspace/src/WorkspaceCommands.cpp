/*
 * Carries out the workspace's commands: saving, inserting projects, installing microphones, and
 * opening, viewing, deleting or calibrating single items. RegisterCommands binds the menu
 * commands, while the item commands receive a COM object and, where they need its project
 * document, find it through the object's root. The Can methods tell whether a command applies, and
 * deletion and calibration ask them again before acting. Several item commands run inside
 * RunReportingErrors, but opening a box configuration and refreshing speaker configurations
 * swallow their errors.
 */
#include "workspace/WorkspaceDoc.h"

#include "workspace/PelmTreeObjects.h"
#include "workspace/ProjectDoc.h"

#include "com/Bstr.h"
#include "com/Dispatch.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"
#include "shell/ComError.h"
#include "shell/ErrorReport.h"
#include "shell/IdFromText.h"
#include "shell/MessageSink.h"
#include "workspace/DragBlock.h"
#include "workspace/Microphone.h"

#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

using pelm_tree::Answers;
using pelm_tree::HasMember;

namespace {

// The prompt kind of a workspace file, and the framework's save prompt.
constexpr UINT kPromptWorkspaceKind = 1;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr UINT AFX_IDS_SAVEFILE = 0xF000;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// The folder the microphone dialog opens in, kept for the run.
std::string& MicrophoneFolder()
{
    // Empty until the microphone command first runs and fills it with the default project folder.
    static std::string folder;
    return folder;
}

// The target of a link, else the object itself.
com::ComPtr<IUnknown> FollowLink(IUnknown* object)
{
    auto item = com::QueryAs<_Collectable>(object);
    LONG link = 0;
    if (item && SUCCEEDED(item->get_IsLink(&link)) && link) {
        // Both variant types can be read through punkVal, since the members share storage and
        // IDispatch derives from IUnknown.
        com::ComVariant target;
        if (SUCCEEDED(item->get_LinkDispatch(&target)) &&
            (target.vt == VT_DISPATCH || target.vt == VT_UNKNOWN) && target.punkVal)
            return com::ComPtr<IUnknown>(target.punkVal);
    }
    return com::ComPtr<IUnknown>(object);
}

// Whether one of the sub-documents shows the object with a window.
template <class Count, class At> bool ShownWithWindow(IUnknown* object, Count count, At at)
{
    // Items are matched by block id, not by pointer. A sub-document that exists without a window
    // does not count as shown, so its item can still be opened.
    const GUID id = BlockIdOfItem(object);
    for (int index = 0; index < count(); ++index)
        if (ISubDocument* document = at(index);
            document && document->ItemId() == id && document->Window() != nullptr)
            return true;
    return false;
}

} // namespace

// The default answer is yes, so a host that does not override this lets the command that asked go
// ahead.
int IWorkspaceHost::AskWarning(UINT, const std::string&, UINT)
{
    return IDYES;
}

// The handlers capture this and must not outlive the document. Save depends on there being
// something to save, while the other commands need only a loaded root.
void CWorkspaceDoc::RegisterCommands()
{
    OnCommand(ID_WORKSPACE_CLOSE, [this] { OnCloseWorkspace(); });
    OnUpdate(ID_WORKSPACE_CLOSE, [this](CommandUpdate& u) { u.Enable(m_spRoot != nullptr); });
    OnCommand(ID_WORKSPACE_SAVE, [this] { OnFileSave(); });
    OnUpdate(ID_WORKSPACE_SAVE, [this](CommandUpdate& u) { u.Enable(CanSave()); });
    OnCommand(ID_WORKSPACE_SAVE_AS, [this] { OnFileSaveAs(); });
    OnUpdate(ID_WORKSPACE_SAVE_AS, [this](CommandUpdate& u) { u.Enable(m_spRoot != nullptr); });
    OnCommand(ID_WORKSPACE_INSERT_PROJECT, [this] { OnInsertProject(); });
    OnUpdate(ID_WORKSPACE_INSERT_PROJECT,
             [this](CommandUpdate& u) { u.Enable(m_spRoot != nullptr); });
    OnCommand(ID_WORKSPACE_INSTALL_MICROPHONE, [this] { OnInstallMicrophone(); });
    OnUpdate(ID_WORKSPACE_INSTALL_MICROPHONE,
             [this](CommandUpdate& u) { u.Enable(m_spRoot != nullptr); });
}

void CWorkspaceDoc::OnInsertProject()
{
    OpenFilesPrompt prompt;
    prompt.title = kInsertProjectTitle;
    prompt.defaultExtension = "pqd";
    prompt.filter = kProjectFilesFilter;
    prompt.folder = m_host.DefaultProjectFolder();
    prompt.flags =
        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    // An empty answer from the prompt opens nothing.
    InsertProjects(m_host.PromptOpenFiles(prompt));
}

BOOL CWorkspaceDoc::OnInstallMicrophone()
{
    std::string& folder = MicrophoneFolder();
    if (folder.empty())
        folder = m_host.DefaultProjectFolder();
    OpenFilesPrompt prompt;
    prompt.defaultExtension = kMicrophoneExtension;
    prompt.filter = kMicrophoneFilesFilter;
    prompt.folder = folder;
    prompt.flags = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    const std::vector<std::string> files = m_host.PromptOpenFiles(prompt);
    std::string remembered;
    // The folder is updated after this call from the first chosen file, whether or not the
    // installation succeeded.
    const BOOL installed = InstallMicrophoneFiles(
        com::QueryAs<ISpecifications>(m_spRoot.Get()).Get(), files, &remembered);
    if (!remembered.empty())
        m_host.RememberMicrophone(remembered);
    // A cancelled dialog leaves the folder where it was.
    if (!files.empty())
        folder = MicrophoneFolderOf(files.front());
    return installed;
}

void CWorkspaceDoc::InsertProjects(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        OpenProject(path);
}

// A changed project list is enough on its own; otherwise one modified project document enables
// saving.
bool CWorkspaceDoc::CanSave() const
{
    if (m_bProjectListChanged)
        return true;
    for (int index = 0; index < GetProjectCount(); ++index)
        if (CProjectDoc* document = GetProjectDoc(index); document && document->IsModified())
            return true;
    return false;
}

void CWorkspaceDoc::OnFileSave()
{
    const std::string path = GetPathName();
    if (path.empty()) {
        // Without a path there is nowhere to save yet. OnFileSaveAs saves the projects and clears
        // the list flag itself, so nothing is left to do here.
        OnFileSaveAs();
        return;
    }
    OnSaveDocument(path);
    SaveProjects(true);
    m_bProjectListChanged = false;
}

void CWorkspaceDoc::OnFileSaveAs()
{
    std::string name = GetPathName().empty() ? m_host.DefaultWorkspaceFile() : GetPathName();
    if (m_host.PromptFileName(name, AFX_IDS_SAVEFILE, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                              kPromptWorkspaceKind) == 0)
        return;
    // The path and title change only after the workspace has been written, so a failed save leaves
    // the document under its old name and the projects unsaved.
    if (!OnSaveDocument(name))
        return;
    SetPathName(name);
    SetTitle(FileNameOfPath(name));
    SaveProjects(true);
    m_bProjectListChanged = false;
}

// Null when the object has no root or no open project document belongs to that root; callers must
// check.
CProjectDoc* CWorkspaceDoc::ProjectOf(IUnknown* object) const
{
    com::ComPtr<_Root> root = pelm_tree::RootOf(object);
    return root ? FindProjectDoc(root) : nullptr;
}

// Gives the design's index in the project, or -1 if none has the object's block id. The index
// holds only until the project's list of designs changes.
int CWorkspaceDoc::FindDesign(const CProjectDoc& project, IUnknown* object)
{
    const GUID id = BlockIdOfItem(object);
    for (int index = 0; index < project.GetDesignCount(); ++index)
        if (ISubDocument* design = project.GetDesign(index); design && design->ItemId() == id)
            return index;
    return -1;
}

// Needs an open project document and refuses a design that already has a window. The two lambdas
// let ShownWithWindow walk designs here and box configurations in CanOpenBoxCfgItem.
bool CWorkspaceDoc::CanOpenTemplateItem(IUnknown* object) const
{
    if (!Answers<ISpkrEQDesign>(object))
        return false;
    CProjectDoc* project = ProjectOf(object);
    return project && !ShownWithWindow(
                          object, [&] { return project->GetDesignCount(); },
                          [&](int index) { return project->GetDesign(index); });
}

bool CWorkspaceDoc::CanOpenBoxCfgItem(IUnknown* object) const
{
    if (!Answers<IBoxCfg>(object))
        return false;
    CProjectDoc* project = ProjectOf(object);
    return project && !ShownWithWindow(
                          object, [&] { return project->GetBoxCfgCount(); },
                          [&](int index) { return project->GetBoxCfg(index); });
}

// A link is judged by its target, the same object that OnViewItem later shows. For a box
// configuration bank the data-valid flag alone decides, and a failed read counts as not valid.
// Other targets must be collectable and have one of the two display-data members.
bool CWorkspaceDoc::CanViewItem(IUnknown* object) const
{
    if (!object)
        return false;
    com::ComPtr<IUnknown> target = FollowLink(object);
    if (auto bank = com::QueryAs<IBoxCfgBank>(target.Get())) {
        LONG valid = 0;
        return SUCCEEDED(bank->get_DataValid(&valid)) && valid;
    }
    if (!Answers<_Collectable>(target.Get()))
        return false;
    return HasMember(target.Get(), PQ_DISPDATA) || HasMember(target.Get(), PQ_DISPDATA2);
}

bool CWorkspaceDoc::CanDeleteItem(IUnknown* object) const
{
    return Answers<_Collectable>(object) && !Answers<IBoxCfgBank>(object) &&
           !Answers<IBoxCfgSpkr>(object);
}

// The parent collection removes by position, so the item's place has to be found first. A return
// inside the lambda ends the command quietly, while a failed call that is checked with
// ThrowIfFailed leaves it by an exception.
void CWorkspaceDoc::OnDeleteItem(IUnknown* object)
{
    if (!CanDeleteItem(object))
        return;
    RunReportingErrors([&] {
        auto item = com::QueryAs<_Collectable>(object);
        com::ComPtr<_Collection> parent;
        ThrowIfFailed(item->get_ParentBase(parent.Put()));
        if (!parent)
            return;
        if (Answers<IRoomEQ>(object) || Answers<ISpkrEQDesign>(object)) {
            CProjectDoc* project = ProjectOf(object);
            // Without an open project document, a room or a design is not deleted.
            if (!project)
                return;
            // The template's window goes before the template does.
            if (const int design = FindDesign(*project, object); design >= 0)
                project->CloseDesign(design);
        }
        const auto members = pelm_tree::Members(parent.Get());
        for (size_t index = 0; index < members.size(); ++index) {
            LONG same = 0;
            if (SUCCEEDED(item->IsSame(members[index].Get(), &same)) && same) {
                // Members are counted from 0 here but the collection counts from 1, so the third
                // member, at index 2, is removed as 3. The loop must stop after this, as later
                // positions have shifted.
                ThrowIfFailed(parent->Remove(static_cast<LONG>(index + 1)));
                return;
            }
        }
    });
}

void CWorkspaceDoc::OnOpenTemplateItem(IUnknown* object)
{
    if (!object)
        return;
    RunReportingErrors([&] {
        // The question is asked only when the device is unfit, and only an answer of no stops the
        // opening.
        if (m_host.DeviceUnfitForCorrections() &&
            m_host.AskWarning(IDS_CONNECT_BEFORE_CALCULATING, kConnectBeforeCalculating,
                              MB_YESNO) == IDNO)
            return;
        if (CProjectDoc* project = ProjectOf(object))
            project->OpenDesign(object);
    });
}

void CWorkspaceDoc::OnOpenBoxCfgItem(IUnknown* object)
{
    if (Answers<IBoxCfg>(object))
        OpenBoxCfgOfItem(object);
}

void CWorkspaceDoc::OpenBoxCfgOfItem(IUnknown* object)
{
    CProjectDoc* project = ProjectOf(object);
    if (!project)
        return;
    // Opening the window writes nothing the user changed.
    project->LockModifiedFlag(false);
    // Nothing may escape this block, because the flag lock taken above has to be switched back
    // below on every path.
    try {
        project->OpenBoxCfg(object);
    } catch (...) {
        // Data-model errors end the command silently.
    }
    project->LockModifiedFlag(true);
}

void CWorkspaceDoc::OnViewItem(IUnknown* object)
{
    if (!object)
        return;
    RunReportingErrors([&] {
        const com::ComPtr<IUnknown> target = FollowLink(object);
        CSubDocumentFactories* factories = m_host.SubDocuments();
        std::unique_ptr<ISubDocument> viewer =
            factories ? factories->Create(SubDocumentKind::Viewer, target.Get()) : nullptr;
        if (!viewer)
            return;
        // Null for a viewer that takes no items; its frame is still created, but nothing is added
        // to it.
        auto* items = dynamic_cast<IItemViewer*>(viewer.get());
        // Room positions and room measurements get their plot style before the frame exists and
        // before the item is added.
        if (items &&
            (Answers<IRoomPosition>(target.Get()) || Answers<IRoomMeasurement>(target.Get())))
            items->SetPlotStyle(false);
        // The move below empties the unique pointer, so a plain one is kept for the remaining
        // steps. From then on m_openedViewers owns the viewer.
        ISubDocument* shown = viewer.get();
        m_openedViewers.push_back(std::move(viewer));
        // The item is added only once the frame and its window exist.
        if (shown->CreateFrame(true) && shown->Window() && items)
            items->AddItem(target.Get(), 0.0f, false);
    });
}

// True only for a real change: a measurement at 48000 gives false for 48000 and true for 44100. An
// object that is no measurement, or whose rate can't be read, gives false.
bool CWorkspaceDoc::CanSetSampleRate(IUnknown* object, LONG rate)
{
    auto measurement = com::QueryAs<IMeasurement>(object);
    LONG current = 0;
    return measurement && SUCCEEDED(measurement->get_SampleRate(&current)) && current != rate;
}

void CWorkspaceDoc::SetSampleRate(IUnknown* object, LONG rate)
{
    auto measurement = com::QueryAs<IMeasurement>(object);
    if (!measurement)
        return;
    // A refused rate is reported as any data-model error is.
    RunReportingErrors([&] { ThrowIfFailed(measurement->put_SampleRate(rate)); });
}

bool CWorkspaceDoc::CanCalibrateRoom(IUnknown* object)
{
    return Answers<IRoomEQ>(object);
}

// Calibration starts by having the project add a design of the room type for this object. Nothing
// happens if no open project document holds the room.
void CWorkspaceDoc::CalibrateRoom(IUnknown* object)
{
    if (!CanCalibrateRoom(object))
        return;
    RunReportingErrors([&] {
        if (CProjectDoc* project = ProjectOf(object))
            project->AddDesign(kRoomDesignType, true, object);
    });
}

// After a model or manufacturer changes, tells the views about each configuration of the speakers
// that use it, in every open project. Other kinds of object return at once. An error stops the
// walk, but the projects handled before it keep their updates.
void CWorkspaceDoc::RefreshSpeakerConfigs(IUnknown* changed)
{
    auto model = com::QueryAs<IModel>(changed);
    auto manufacturer = com::QueryAs<IManufacturer>(changed);
    if (!model && !manufacturer)
        return;
    try {
        for (int index = 0; index < GetProjectCount(); ++index) {
            CProjectDoc* document = GetProjectDoc(index);
            IProject* project = document ? document->GetProject() : nullptr;
            if (!project)
                continue;
            com::ComPtr<ISpeakerEQs> speakers;
            ThrowIfFailed(project->get_SpeakerEQs(speakers.Put()));
            LONG count = 0;
            ThrowIfFailed(speakers->get_Count(&count));
            // The collection counts from 1, so a count of 3 visits 1, 2 and 3.
            for (LONG at = 1; at <= count; ++at) {
                com::ComPtr<ISpeakerEQ> speaker;
                ThrowIfFailed(speakers->get_Item(at, speaker.Put()));
                com::ComPtr<IModel> speakerModel;
                ThrowIfFailed(speaker->get_Model(speakerModel.Put()));
                bool shows = false;
                if (model && speakerModel)
                    shows = pelm_tree::IsSame(model.Get(), speakerModel.Get());
                // A speaker has no direct path to its maker: the model's parent is the collection
                // of models, and the parent of that is the manufacturer. A gap in this chain means
                // no match.
                if (manufacturer && speakerModel) {
                    com::ComPtr<IModels> models;
                    com::ComPtr<IManufacturer> maker;
                    ThrowIfFailed(speakerModel->get_Parent(models.Put()));
                    if (models)
                        ThrowIfFailed(models->get_Parent(maker.Put()));
                    shows = maker && pelm_tree::IsSame(manufacturer.Get(), maker.Get());
                }
                if (!shows)
                    continue;
                com::ComPtr<ISpkrEQConfigs> configs;
                ThrowIfFailed(speaker->get_SpkrEQConfigs(configs.Put()));
                for (const com::ComPtr<IUnknown>& config : pelm_tree::Members(configs.Get())) {
                    // The hint lives on the stack for this one call, so a view must not keep its
                    // address.
                    CInterface hint{config.Get()};
                    UpdateAllViews(nullptr, HINT_ITEM_CHANGED, &hint);
                }
                // Marks the project once per matching speaker, even if that speaker has no
                // configurations.
                document->SetModifiedFlag(true);
            }
        }
    } catch (...) {
        // A data-model error ends the walk silently.
    }
}
