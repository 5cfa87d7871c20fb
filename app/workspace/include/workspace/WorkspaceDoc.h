#pragma once

// The workspace: the one document of the run that holds the open projects, which of them is
// active, and the name library as its data-model root. It reads and writes the ".pqw" file,
// tells its views (the projects view) every change through update hints, routes the commands
// it does not know to the active project, and keeps the open measurement viewers.
#include "workspace/FileDocument.h"
#include "workspace/OpenFilesPrompt.h"
#include "workspace/WorkspaceFile.h"

#include "com/Unknown.h"
#include "pelmo/classes/RootInterfaces.h"
#include "shell/DataModelEvents.h"
#include "shell/SubDocument.h"
#include "shell/WizardEntryPoints.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CArchive;
class CProjectDoc;
class CTavoViewerSubDoc;

// The update hints of the workspace and project documents; the numbers are the views' contract.
inline constexpr std::uintptr_t HINT_PROJECT_ADDED = 259;
inline constexpr std::uintptr_t HINT_WORKSPACE_DELETED = 260;
inline constexpr std::uintptr_t HINT_WORKSPACE_ROOT = 261;
inline constexpr std::uintptr_t HINT_ACTIVE_PROJECT = 262;
inline constexpr std::uintptr_t HINT_PROJECT_CLOSING = 263;
inline constexpr std::uintptr_t HINT_WORKSPACE_CLOSING = 264;
inline constexpr std::uintptr_t HINT_PROJECT_TITLE = 265;
inline constexpr std::uintptr_t HINT_WORKSPACE_TITLE = 268;
inline constexpr std::uintptr_t HINT_COLLECTION_CHANGED = 296;
inline constexpr std::uintptr_t HINT_ITEM_CHANGED = 297;
inline constexpr std::uintptr_t HINT_ITEM_CREATED = 304;
inline constexpr std::uintptr_t HINT_ITEM_DELETING = 305;
inline constexpr std::uintptr_t HINT_COLLECTION_EMPTYING = 306;

// The workspace's own commands and the explorer's item commands it decides and carries out.
inline constexpr UINT ID_WORKSPACE_INSERT_PROJECT = 35075;
inline constexpr UINT ID_WORKSPACE_INSTALL_MICROPHONE = 35076;
inline constexpr UINT ID_WORKSPACE_CLOSE = 35186;
inline constexpr UINT ID_WORKSPACE_SAVE = 35189;
inline constexpr UINT ID_WORKSPACE_SAVE_AS = 35190;
inline constexpr UINT ID_ITEM_ADD_TO_TEMPLATE = 35129;
inline constexpr UINT ID_ITEM_OPEN_TEMPLATE = 35066;
inline constexpr UINT ID_ITEM_OPEN_BOXCFG = 35005;
inline constexpr UINT ID_ITEM_VIEW = 35164;
inline constexpr UINT ID_ITEM_DELETE = 35062;
// The projects view's own item commands.
inline constexpr UINT ID_ITEM_RENAME = 35107;
inline constexpr UINT ID_ITEM_REMOVE_PROJECT = 35108;
inline constexpr UINT ID_ITEM_SET_ACTIVE_PROJECT = 35110;
inline constexpr UINT ID_ITEM_CALIBRATE_ROOM = 35245;
inline constexpr UINT ID_ITEM_SAMPLERATE_96K = 35290;
inline constexpr UINT ID_ITEM_SAMPLERATE_48K = 35291;

inline constexpr char kGlobalsName[] = "GLOBALS";
inline constexpr char kWorkspaceInvalid[] = "%1 is not a valid workspace file.";
inline constexpr char kNameLibrarySaveFailed[] = "Failed to save namelib file %s";
inline constexpr char kFailedToOpenDocument[] = "Failed to open document.";
inline constexpr char kInsertProjectTitle[] = "Insert Project into Workspace";
inline constexpr char kProjectFilesFilter[] = "Project Files (*.pqd)|*.pqd|All files (*.*)|*.*||";
inline constexpr char kMicrophoneFilesFilter[] = // string 516
    "Microphone Files (*.mic)|*.mic|All Files (*.*)|*.*||";
inline constexpr char kMicrophoneExtension[] = ".mic"; // string 518
inline constexpr UINT IDS_CONNECT_BEFORE_CALCULATING = 51484;
inline constexpr char kConnectBeforeCalculating[] =
    "To calculate optimum correction filters it is recommended that you connect to a Tavo before "
    "calculating any corrections. Are you sure you want to continue?";

// The workspace's record of one project.
struct CProjectData
{
    com::ComPtr<_Root> root; // the project's root; null once the project is closed
    std::string name;
    std::string path;
    // The project document; for the transient record of the root the workspace itself.
    CFileDocument* document = nullptr;
};

// The hint object that names one data-model object; it holds no reference.
struct CInterface
{
    IUnknown* object = nullptr;
};

// What the workspace and its projects need from the program around them.
class IWorkspaceHost
{
public:
    // The name library; null when the program has none.
    virtual ISpecifications* NameLibrary() = 0;
    virtual std::string NameLibraryPath() const = 0;
    // The Project Explorer bar: its projects view (false when it cannot be made), the first
    // fill of its tabs, their removal.
    virtual bool CreateProjectsView() = 0;
    virtual void SendInitialUpdate() = 0;
    virtual void RemoveAllTabs() = 0;
    // The main window's title for the active project; empty for none.
    virtual void UpdateTitle(const std::string& projectTitle) = 0;
    virtual bool CanMeasure() = 0;
    // "Workspace.pqw" in the application data folder.
    virtual std::string DefaultWorkspaceFile() const = 0;
    virtual void AddToRecentFiles(const std::string& path) = 0;
    // The units setting new projects take.
    virtual LONG Units() const = 0;
    virtual HRESULT CreateProject(com::ComPtr<IProject>& out) = 0;
    // The data model's one event sink; null when the program has none.
    virtual CDataModelEvents* DataModelEvents() = 0;
    // The file prompt: the kind chosen (1 workspace, 2 project) or 0 when cancelled; the name
    // in and out.
    virtual int PromptFileName(std::string& name, UINT titleId, DWORD flags, UINT kinds) = 0;
    // The wizards' entry points; null when the program has none.
    virtual CWizardEntryPoints* Wizards() = 0;
    // The sub-document factories of every kind; null when the program has none.
    virtual CSubDocumentFactories* SubDocuments() = 0;
    // An open dialog for several files: the files chosen in order, none when cancelled.
    virtual std::vector<std::string> PromptOpenFiles(const OpenFilesPrompt&) { return {}; }
    // The default project location ("WorkspacePath").
    virtual std::string DefaultProjectFolder() const { return {}; }
    // A newly installed microphone becomes the selected one (its ID text).
    virtual void RememberMicrophone(const std::string& /*id*/) {}
    // Whether no device was connected during this run, or the device runs its safe-mode
    // firmware: then calculating corrections is warned about first.
    virtual bool DeviceUnfitForCorrections() { return false; }
    // The do-not-ask warning dialog: the answer (IDYES or IDNO); a warning switched off answers
    // as the user did when switching it off.
    virtual int AskWarning(UINT id, const std::string& text, UINT style);

protected:
    ~IWorkspaceHost() = default;
};

class CWorkspaceDoc : public CFileDocument, private IDataModelListener
{
public:
    explicit CWorkspaceDoc(IWorkspaceHost& host);
    ~CWorkspaceDoc() override;
    CWorkspaceDoc(const CWorkspaceDoc&) = delete;
    CWorkspaceDoc& operator=(const CWorkspaceDoc&) = delete;

    // The workspace of the run, null while there is none.
    static CWorkspaceDoc* Get();

    IWorkspaceHost& Host() const { return m_host; }
    _Root* Root() const { return m_spRoot.Get(); }

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(const std::string& path) override;
    // The file read as a workspace file; when it is not one, the user is told why (the open
    // failure, or "not a valid workspace file") and nothing else happens.
    static std::optional<WorkspaceFileRead> ReadWorkspaceFile(const std::string& path);
    // OnOpenDocument with the file that ReadWorkspaceFile has read, which is not read again.
    BOOL OpenReadDocument(const std::string& path, WorkspaceFileRead read);
    BOOL OnSaveDocument(const std::string& path) override;
    // The last OnSaveDocument saved the name library too.
    bool NameLibrarySaved() const { return m_bNameLibrarySaved; }
    void OnCloseDocument() override;
    void DeleteContents() override;
    void SetTitle(const std::string& title) override;
    void SetPathName(const std::string& path, bool addToRecentFiles = true) override;
    void SetModifiedFlag(bool modified = true) override;

    // Throws CArchiveException (and the exceptions of the data model) on a bad file.
    void Serialize(CArchive& ar);

    int AddProject(CProjectDoc* document);
    void RemoveProject(int index);
    CProjectDoc* OpenProject(const std::string& path);
    void SetActiveProject(int index);
    int GetActiveIndex() const { return m_nActive; }
    int GetProjectCount() const { return static_cast<int>(m_projects.size()); }
    CProjectDoc* GetProjectDoc(int index) const;
    CProjectDoc* GetActiveProjectDoc() const;
    CProjectData* GetProjectData(int index) const { return m_projects[index].get(); }
    int GetProjectIndex(const CProjectDoc* document) const;
    // The reference given is released on return.
    CProjectDoc* FindProjectDoc(com::ComPtr<_Root> root) const;
    int FindProjectIndexById(const GUID& id) const;
    BOOL SaveProjects(bool ask);
    // Asks about every modified project, then empties the workspace; false (and nothing
    // closed) when the user cancels one.
    bool OnCloseWorkspace();

    int LockModifiedFlag(bool unlock);
    void AddWizardRef(bool release);
    bool CanCloseProject() const;
    LONG GetUntitledCounter() const { return m_nUntitledCounter; }
    void SetUntitledCounter(LONG counter) { m_nUntitledCounter = counter; }
    bool ProjectListChanged() const { return m_bProjectListChanged; }
    void SetProjectListChanged(bool changed) { m_bProjectListChanged = changed; }

    int AddViewer(CTavoViewerSubDoc* viewer);
    void RemoveViewer(int number);
    int GetViewerCount() const { return static_cast<int>(m_viewers.size()); }
    int GetViewer(int n, CTavoViewerSubDoc** viewer) const;
    bool HasViewer(const CTavoViewerSubDoc* viewer) const;

    // Insert Project: every file in the order given; one already open is refused with its
    // message and the others still open.
    void InsertProjects(const std::vector<std::string>& paths);
    void OnInsertProject();
    // TRUE when at least one microphone was installed.
    BOOL OnInstallMicrophone();
    // Save: the workspace, then every modified project unless its prompt is cancelled.
    bool CanSave() const;
    void OnFileSave();
    void OnFileSaveAs();

    // The explorer's item commands for the caret item's object (null for none). The update
    // side answers false on a data-model error.
    bool CanOpenTemplateItem(IUnknown* object) const;
    bool CanOpenBoxCfgItem(IUnknown* object) const;
    bool CanViewItem(IUnknown* object) const;
    bool CanDeleteItem(IUnknown* object) const;
    // Removes the object from its collection without asking; a room EQ or a calibration
    // template of a project not open stays, and an open window of it is closed first.
    void OnDeleteItem(IUnknown* object);
    // The design sub-document that shows the object, or -1.
    static int FindDesign(const CProjectDoc& project, IUnknown* object);
    // Open on a calibration template: the device warning first, then the project's design.
    void OnOpenTemplateItem(IUnknown* object);
    // Open on a configuration: its window opened or brought to the top.
    void OnOpenBoxCfgItem(IUnknown* object);
    void OpenBoxCfgOfItem(IUnknown* object);
    // View: a new viewer shows the object (a link's target).
    void OnViewItem(IUnknown* object);
    // The explorer's sample-rate commands on a measurement.
    static bool CanSetSampleRate(IUnknown* object, LONG rate);
    void SetSampleRate(IUnknown* object, LONG rate);
    // Calibrate Room: a room design for the room EQ, shown.
    static bool CanCalibrateRoom(IUnknown* object);
    void CalibrateRoom(IUnknown* object);
    // The project document that holds the object, or null.
    CProjectDoc* ProjectOf(IUnknown* object) const;

    // Commands it does not handle go to the active project.
    bool HasCommand(unsigned id) const override;
    bool RunCommand(unsigned id) override;
    bool UpdateCommand(CommandUpdate& update) override;

private:
    void OnCollectionChanged(IUnknown* root, IUnknown* collection, LONG type) override;
    void OnItemChanged(IUnknown* root, IUnknown* item, LONG type) override;
    void OnRootChanged(IUnknown*) override {}
    void AttachRoot(ISpecifications* library, const std::string& recordName);
    void DetachEvents();
    bool IsOwnRoot(IUnknown* root) const;
    // Whether the library reached its file (the user may give up after a failure).
    bool SaveNameLibrary(bool reportFailure);
    // What Serialize loads once the file is read: the library, the projects, the active one.
    void LoadContents(const WorkspaceFileRead& read);
    void RegisterCommands();
    void RefreshSpeakerConfigs(IUnknown* changed);

    IWorkspaceHost& m_host;
    com::ComPtr<_Root> m_spRoot;
    bool m_bAdvised = false;
    bool m_bProjectListChanged = false;
    bool m_bNameLibrarySaved = false;
    // A file read before OnOpenDocument, for it to use.
    std::optional<WorkspaceFileRead> m_prepared;
    LONG m_nUntitledCounter = 0;
    int m_nActive = -1;
    std::vector<std::unique_ptr<CProjectData>> m_projects;
    std::map<int, CTavoViewerSubDoc*> m_viewers;
    // The viewers View opened; they live until the workspace's contents go.
    std::vector<std::unique_ptr<ISubDocument>> m_openedViewers;
    int m_nModifiedLock = 0;
    int m_nEventsSuspended = 0;
};
