#pragma once

// One open project file (".pqd"): the data-model project it owns, its place in the workspace,
// the project's change events turned into update hints, the view state kept in the project's
// WorkspaceData, and the commands that act on one project (save, save as, close, the wizards).
#include "workspace/FileDocument.h"

#include "com/Unknown.h"
#include "pelmo/classes/RootInterfaces.h"
#include "shell/DataModelEvents.h"
#include "shell/SubDocument.h"
#include "workspace/ViewStateBlock.h"

#include <memory>
#include <string>
#include <vector>

class CArchive;
class IWorkspaceHost;

// The project's commands (the program's command table names them too).
namespace project_commands {
inline constexpr UINT ID_LAUNCH_SETUP = 36003;
inline constexpr UINT ID_LAUNCH_SPKRMEASUREWIZ = 36004;
inline constexpr UINT ID_LAUNCH_CALIBRATE = 36005;
inline constexpr UINT ID_LAUNCH_SAVE_CALIBRATION_PROFILE = 36008;
inline constexpr UINT ID_LAUNCH_CONTROL_PANEL = 36009;
inline constexpr UINT ID_LAUNCH_ROOMMEASUREWIZ = 36010;
inline constexpr UINT ID_LAUNCH_TWEAK = 36011;
inline constexpr UINT ID_LAUNCH_TWEAKVERIFY = 36012;
inline constexpr UINT ID_PROJECT_CALIBRATE = 35122;
inline constexpr UINT ID_PROJECT_VIEWER = 35250;
inline constexpr UINT ID_PROJECT_SAVE = 35251;
inline constexpr UINT ID_PROJECT_SAVE_AS = 35252;
inline constexpr UINT ID_PROJECT_CLOSE = 35255;
} // namespace project_commands

inline constexpr char kProjectExtension[] = ".pqd";
inline constexpr char kProjectInternalError[] =
    "%s will not be opened due to an internal error in PELMO.DLL";
inline constexpr char kProjectFileMissing[] = "The file %s does not exist";
inline constexpr char kProjectLoadFailed[] = "Windows faile to load file %s";
inline constexpr char kProjectShareViolation[] =
    "The file %s cannot be opened due to a share or lock violation.";
inline constexpr char kProjectInvalid[] = "%1 is not a valid project file."; // string 336
inline constexpr char kProjectOldStorage[] =
    "Windows OLE Storage DLL is incompatible with %d file version";
inline constexpr char kProjectMissingNotLoaded[] =
    "The project file does not exist and will not be loaded";
// A project whose file lost part of what it holds: it opens with the rest, and no save may
// replace the file with that rest.
inline constexpr char kProjectDamaged[] =
    "The project file \"%s\" is damaged: part of %s cannot be read (%s).\nThe rest is "
    "opened. Saving the project is refused, so that its file keeps what could not be read.";
inline constexpr char kProjectDamagedSave[] =
    "part of the project cannot be read from its file (%s)";
inline constexpr UINT IDS_EMPTY_TEMPLATE_NAME = 421;
inline constexpr char kEmptyTemplateName[] = "Empty";
inline constexpr char kNewBoxName[] = "New Box";

// The message shown when a project file cannot be opened, by the failure of OpenFile and the
// project's version support (read after the failure); `exists` whether the file is there.
struct ProjectOpenMessage
{
    std::string text;
    UINT style = 0;
};
ProjectOpenMessage ProjectOpenFailureMessage(HRESULT failure, const std::string& fileName,
                                             bool exists, LONG versionSupport);

// The title a design window shows: "%s - %s Calibration Template", with "%s: " and the
// project's title before it when the workspace holds two projects or more. Types 0 to 4.
std::string DesignWindowTitle(int projectCount, const std::string& projectTitle,
                              const std::string& templateName, int designType);

// The name a never-saved project is offered: the title cut before its first of "#%;:/\" and
// the project extension appended.
std::string DefaultProjectFileName(const std::string& title);

// What a design or configuration sub-document offers the project's view state besides its
// own block: whether it has a window, where that window is, and making it again.
class IViewStateWindow
{
public:
    virtual bool HasWindow() const = 0;
    virtual ViewStateWindow WindowState() const = 0;
    // Makes the window hidden, applies the placement and the layout (the layout again, or
    // at the frame's next layout pass when maximised or minimised) and makes it the active
    // child; false when the window cannot be made.
    virtual bool RestoreWindow(const ViewStateWindow& window) = 0;

protected:
    ~IViewStateWindow() = default;
};

// Design types: 0 single-amp, 1 bi-amp, 2 tri-amp, 3 subwoofer speaker, 4 room.
inline constexpr int kRoomDesignType = 4;

class CProjectDoc : public CFileDocument, private IDataModelListener
{
public:
    explicit CProjectDoc(IWorkspaceHost& host);
    ~CProjectDoc() override;
    CProjectDoc(const CProjectDoc&) = delete;
    CProjectDoc& operator=(const CProjectDoc&) = delete;

    IProject* GetProject() const override { return m_spProject.Get(); }
    const std::string& GetName() const { return m_strName; }

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(const std::string& path) override;
    BOOL OnSaveDocument(const std::string& path) override;
    void OnCloseDocument() override;
    void SetTitle(const std::string& title) override;
    void SetPathName(const std::string& path, bool addToRecentFiles = true) override;
    void SetModifiedFlag(bool modified = true) override;

    // The view-state block (storing or loading).
    void Serialize(CArchive& ar);

    void DeleteContents() override;

    // The open design and configuration sub-documents, made by the program's factories.
    // AddDesign returns the index (then the current design) or -1 when none was made. Without
    // an item a speaker design gets a new, unnamed template of its crossover configuration;
    // with `show` its window is made.
    int AddDesign(int type, bool show, IUnknown* item);
    int AddDesign(int type, IUnknown* item) { return AddDesign(type, false, item); }
    // The design of the item, made and refreshed when there is none; its window made, or
    // brought to the top.
    void OpenDesign(IUnknown* item);
    int FindDesign(IUnknown* item) const;
    void CloseDesign(int index);
    int GetDesignCount() const { return static_cast<int>(m_designs.size()); }
    ISubDocument* GetDesign(int index) const { return m_designs[index].document.get(); }
    int GetDesignType(int index) const { return m_designs[index].type; }
    int GetCurrentDesign() const { return m_nCurrentDesign; }
    // Without an item a configuration named "New Box" is added to the project first.
    int AddBoxCfg(IUnknown* item);
    int FindBoxCfg(IUnknown* item) const;
    // The configuration's window, made (with its sub-document when there is none) or brought
    // to the top.
    void OpenBoxCfg(IUnknown* item);
    void CloseBoxCfg(int index);
    int GetBoxCfgCount() const { return static_cast<int>(m_boxCfgs.size()); }
    ISubDocument* GetBoxCfg(int index) const { return m_boxCfgs[index].document.get(); }

    // Every design window's caption, and every configuration window's own.
    void UpdateFrameCounts();
    // Hint 297 to the workspace's views for an item that shows a changed one.
    void NotifyItemChanged(IUnknown* item);

    int SuspendEvents(bool resume);
    bool AreEventsEnabled() const { return m_nEventsSuspended <= 0; }
    int LockModifiedFlag(bool unlock);

    // Saving, with the name prompt for a project that has no file yet.
    virtual BOOL FileSaveAs();
    virtual BOOL FileSave();
    BOOL DoSave(const std::string& path, bool replace);
    BOOL DoFileSave() override;
    BOOL SaveWithPrompt() { return DoSave({}, true); }
    void OnFileSave();
    void OnFileSaveAs();
    // The box for the last OnSaveDocument that failed: the file and the system's reason.
    void ReportSaveFailure(const std::string& path) const;
    void OnCloseProject();

private:
    void RegisterCommands();
    void OnCollectionChanged(IUnknown* root, IUnknown* collection, LONG type) override;
    void OnItemChanged(IUnknown* root, IUnknown* item, LONG type) override;
    void OnRootChanged(IUnknown*) override {}
    bool IsOwnRoot(IUnknown* root) const;
    bool CreateDataModelProject();
    void ConnectEvents();
    void DisconnectEvents();
    void ReadViewState();
    // Reads the whole tree once, so that a damaged file is said at once.
    void CheckReadable(const std::string& fileName);
    void SendToAllViews(std::uintptr_t hint, const void* object);
    void CloseStaleSubDocuments(IUnknown* collection);

    IWorkspaceHost& m_host;
    com::ComPtr<IProject> m_spProject;
    struct SaveFailure
    {
        HRESULT hr = S_OK;
        std::u16string description;
        // What the project holds cannot all be read from its file: the save failed for that,
        // not for the disk.
        bool unreadable = false;
    } m_saveFailure;
    bool m_bAdvised = false;
    int m_nEventsSuspended = 0;
    int m_nModifiedLock = 0;
    std::string m_strName;
    struct SubDocument
    {
        std::unique_ptr<ISubDocument> document;
        int type = 0;
        com::ComPtr<IUnknown> item; // what it shows
    };
    std::vector<SubDocument> m_designs;
    std::vector<SubDocument> m_boxCfgs;
    int m_nCurrentDesign = -1;
    friend class CProjectViewState;
};
