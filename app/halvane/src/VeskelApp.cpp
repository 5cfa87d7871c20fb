/*
 * Runs the program's life from start-up through idle work to exit, working on the window,
 * workspace, data model, numeric library and settings store handed in as Parts. InitInstance holds
 * the start-up lock around StartUp, which loads the settings, opens the name library, builds the
 * control panel's project and then creates the main frame. OnIdle later shows that frame and opens
 * the start-up gate. ExitInstance stops the workers first and then takes things down in an order
 * where each step still finds what it reads. The first-copy flag set in StartUp decides whether
 * settings are written at the end.
 */
#include "halvane/VeskelApp.h"

#include "com/Bstr.h"
#include "common/SorvanException.h"
#include "device/EqFirmwareFile.h"
#include "halvane/Messages.h"
#include "link/Link.h"
#include "mfc/Exception.h"
#include "mfc/File.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "shell/ComError.h"
#include "shell/DebugDump.h"
#include "shell/ErrorReport.h"
#include "shell/MessageSink.h"
#include "shell/ThreadRegistry.h"

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Longest program path the version lookup accepts, as the original's buffer did.
constexpr std::size_t kMaxModulePath = 259;

// The error_code overload makes a path that cannot be examined count as missing instead of
// throwing.
bool FolderExists(const std::string& folder)
{
    std::error_code error;
    return fs::is_directory(folder, error);
}

} // namespace

// The settings and the application name are built from m_environment, not from the parameter,
// which has been moved from by then. This relies on m_environment being declared before them in
// the class.
CVeskelApp::CVeskelApp(const Parts& parts, CAppEnvironment environment)
    : m_parts(parts), m_environment(std::move(environment)), m_Settings(m_environment.folders),
      m_Link(parts.links), m_NameLibrary(parts.dataModel),
      m_strApplicationName(
          MakeApplicationName(m_environment.productName, m_environment.versionMajor))
{
}

CVeskelApp::~CVeskelApp()
{
    // The processes' folder goes with the settings it was read from.
    if (m_bDebugLogSet)
        SetMatlabDebugLog(false, "");
}

std::string CVeskelApp::GetWorkspaceFile() const
{
    return GetDataFolder() + "/Workspace.pqw";
}

std::string CVeskelApp::GetFirmwareFolder() const
{
    return m_strBaseFolder + "/Firmware";
}

// An empty path is ignored and an existing folder is left alone: makeCurrent takes effect only for
// a folder that this call has just created.
void CVeskelApp::EnsureFolder(const std::string& folder, bool makeCurrent)
{
    if (folder.empty())
        return;
    std::error_code error;
    if (!FolderExists(folder)) {
        fs::create_directories(folder, error);
        if (makeCurrent && FolderExists(folder))
            fs::current_path(folder, error);
    }
}

void CVeskelApp::LoadLogFolder()
{
    m_strLogFolder = m_Settings.m_strLogDirectory;
    std::error_code error;
    // A folder that cannot be created, or an empty setting, ends with the data folder as log
    // folder.
    if (!FolderExists(m_strLogFolder)) {
        fs::create_directories(m_strLogFolder, error);
        if (FolderExists(m_strLogFolder))
            fs::current_path(m_strLogFolder, error);
        else
            m_strLogFolder = GetDataFolder();
    }
    // The workers' MAT dumps and flash image copies go there, the dumps only when asked for.
    SetMatlabDebugLog(m_Settings.m_bLogMatlabFiles != 0, m_strLogFolder);
    // Tells the destructor that the log setting was made here and has to be cleared.
    m_bDebugLogSet = true;
}

BOOL CVeskelApp::InitInstance()
{
    // The lock spans both the first-copy check and the marking of the main window inside StartUp,
    // so copies started together go through the two steps one after the other.
    m_StartupLock.Lock();
    const BOOL started = StartUp();
    // Every way out releases the start-up lock and ends the splash.
    m_StartupLock.Unlock();
    EndSplash();
    return started;
}

// The flag lets several places ask for the end of the splash: the window is told once for each
// time it was shown.
void CVeskelApp::EndSplash()
{
    if (!m_bSplashShown)
        return;
    m_bSplashShown = false;
    m_parts.window.EndSplash();
}

// Returns FALSE when the name library cannot be used or the main frame cannot be created. A too
// long program path or a document that does not open is reported, and start-up continues.
BOOL CVeskelApp::StartUp()
{
    // The gate stays closed until OnIdle has shown the main window.
    StartupGate().ResetEvent();
    // Has to be asked before this process marks its own window. SaveAppSettings and RecordCleanEnd
    // write nothing when the answer is 0.
    m_bFirstCopy = CStartupLock::NoOtherMainWindow() ? 1 : 0;
    GetThreadRegistry().Open();
    // Start-up makes other folders current: the files asked for are taken from where the
    // program was started.
    std::error_code error;
    const fs::path startFolder = fs::current_path(error);
    // Started in /home/user, "../a.pqw" becomes "/home/a.pqw". If the current folder could not be
    // read, the names stay as given.
    for (std::string& file : m_environment.commandLine.files)
        if (!error && !file.empty() && fs::path(file).is_relative())
            file = (startFolder / file).lexically_normal().string();
    m_parts.window.ShowSplash();
    m_bSplashShown = true;

    const std::string& exe = m_environment.executablePath;
    if (exe.size() > kMaxModulePath) {
        // The splash stays on top: a box under it would never be seen.
        EndSplash();
        AfxMessageBox(kPathTooLong, MB_ICONERROR);
    }
    // The base folder is the one above the program's: "/opt/x/bin/halvane" gives "/opt/x/bin/.."
    // and the help file "/opt/x/bin/../Help/halvane.CHM". ReadFirmwareVersion builds on it, so it
    // is set before that call.
    m_strBaseFolder = fs::path(exe).parent_path().string() + "/..";
    m_strHelpFile = m_strBaseFolder + "/Help/" + fs::path(exe).stem().string() + ".CHM";

    // Comes before OpenNameLibrary, which takes the library's path from the settings.
    LoadAppSettings();
    CLink::AddHardwareSupport(kPartnerIdentity);
    ReadFirmwareVersion();
    m_parts.workspace.CreateTemplates();

    if (!OpenNameLibrary()) {
        EndSplash();
        AfxMessageBox(kNameLibraryUnusable, MB_OK);
        return FALSE;
    }
    BuildControlPanelProject();

    if (!m_parts.window.CreateMainFrame())
        return FALSE;
    // From here on NoOtherMainWindow answers false in other copies. It stays so until ExitInstance
    // removes the mark or the lock object is destroyed.
    m_StartupLock.MarkMainWindow();
    m_parts.workspace.CreateWorkspaceDocument();
    m_parts.workspace.ShowControlPanel();

    if (m_Settings.m_nProfileVersion < kProfileVersion && m_parts.window.HasMainWindow())
        m_parts.window.ResetToolbars();
    m_parts.numeric.Initialize();

    // A file that cannot be opened is reported and the rest of the start-up goes on: the user
    // is told, and the program is there to open another. Files asked for keep the last
    // workspace closed; without one opened, an empty workspace is there instead.
    const bool reopen = m_environment.commandLine.files.empty() && m_Settings.m_bReloadWorkspace &&
                        m_bPreviousExitOK;
    // Opening may report a damaged or missing file.
    if (reopen || !m_environment.commandLine.files.empty())
        EndSplash();
    // Counts only the files asked for. A workspace brought back by ReopenLastWorkspace shows
    // through WorkspaceHasPath instead.
    bool opened = false;
    for (const std::string& file : m_environment.commandLine.files) {
        if (m_parts.workspace.OpenDocumentFile(file))
            opened = true;
        else
            AfxMessageBox("Cannot open \"" + file + "\".", MB_OK | MB_ICONWARNING);
    }
    if (reopen)
        ReopenLastWorkspace();
    if (!opened && !m_parts.workspace.WorkspaceHasPath())
        m_parts.workspace.OpenNewWorkspace();
    return TRUE;
}

// Can replace an earlier project: its configuration is dropped and its events are unadvised before
// the reference goes.
void CVeskelApp::BuildControlPanelProject()
{
    m_spControlPanelConfig = nullptr;
    if (m_spControlPanelProject)
        m_parts.workspace.DataModelEvents().Unadvise(m_spControlPanelProject.Get());
    m_spControlPanelProject = nullptr;
    RunReportingErrors([&] {
        com::ComPtr<IProject> project;
        ThrowIfFailed(m_parts.dataModel.CreateProject(project));
        // Kept before the steps that can still fail, so that ExitInstance finds the project to
        // unadvise and release even when no configuration could be added.
        m_spControlPanelProject = project;
        ThrowIfFailed(m_parts.workspace.DataModelEvents().Advise(project.Get()));
        com::ComPtr<IBoxCfgs> configs;
        ThrowIfFailed(project->get_BoxCfgs(configs.Put()));
        com::ComBstr name;
        name.Attach(com::AllocBstrFromUtf8(kControlPanelName));
        com::ComPtr<IBoxCfg> configuration;
        ThrowIfFailed(configs->Add(name, configuration.Put()));
        m_spControlPanelConfig = configuration;
        m_parts.workspace.CreateControlPanel(configuration.Get());
    });
}

// The count says how long the program has been idle: 2 shows the main window, 100 sends a waiting
// control panel request, and 1000 returns FALSE to end the idle calls. Returning FALSE earlier
// would keep the later steps from being reached.
BOOL CVeskelApp::OnIdle(LONG count)
{
    if (count == 2) {
        if (m_parts.window.HasMainWindow() && !m_parts.window.IsMainWindowVisible()) {
            // The modified flag is held while the window is shown, so that showing it does not
            // count as a change by the user; false begins the hold and true ends it.
            m_parts.workspace.LockModifiedFlag(false);
            m_parts.window.ShowMainWindow();
            m_parts.workspace.LockModifiedFlag(true);
            StartupGate().SetEvent();
        }
        GetThreadRegistry().DropEndedThreads();
        return TRUE;
    }
    if (count == 100) {
        // The request is cleared only once it has been posted; otherwise it is tried again when
        // the count next reaches 100.
        if (m_bPendingControlPanelRequest && m_parts.workspace.PostControlPanelRequest())
            m_bPendingControlPanelRequest = 0;
        return TRUE;
    }
    return count == 1000 ? FALSE : TRUE;
}

// Has two ways out. With all workers ended, everything is released; with one left after
// m_nWorkerWaitMs, the data is saved and the links, the name library, the numeric library and the
// documents are left as they are.
int CVeskelApp::ExitInstance()
{
    // Workers are asked to stop first, so none is left running inside what is released below.
    CThreadRegistry& registry = GetThreadRegistry();
    registry.RequestStopAll();
    m_bWorkersLeftRunning = registry.WaitForThreads(m_nWorkerWaitMs) > 0;
    if (m_bWorkersLeftRunning) {
        // What a worker still running may use stays alive; only the settings and the name
        // library's content are saved.
        SaveAppSettings();
        // Saves without closing, as a worker may still use the library. A read-only library is
        // skipped, and so is one that the workspace's save has already written.
        if (GetNameLibrary() != nullptr && !m_NameLibrary.IsReadOnly() &&
            !m_parts.workspace.NameLibrarySavedWithWorkspace()) {
            com::ComBstr file;
            file.Attach(com::AllocBstrFromUtf8(m_Settings.m_strGlobalTemplate));
            GetNameLibrary()->SaveFileAs(file);
        }
        m_StartupLock.UnmarkMainWindow();
        return 0;
    }
    m_parts.workspace.DeleteControlPanel();
    m_spControlPanelConfig = nullptr;
    if (m_spControlPanelProject)
        m_parts.workspace.DataModelEvents().Unadvise(m_spControlPanelProject.Get());
    m_spControlPanelProject = nullptr;
    // Reads the port, type and cached device info from m_Link, so it runs before the links are
    // released.
    SaveAppSettings();
    m_Link.ReleaseLinks();
    // A COM error while closing is reported here, so that the numeric library and the workspace
    // document are still taken down.
    try {
        CloseNameLibrary();
    } catch (const _com_error&) {
        ReportCurrentException();
    }
    m_parts.numeric.Terminate();
    // Comes after CloseNameLibrary, which still asks the workspace whether it has saved the
    // library.
    m_parts.workspace.DeleteWorkspaceDocument();
    // The mark goes last: a copy started during the exit does not take itself for the first while
    // the settings are still being written.
    m_StartupLock.UnmarkMainWindow();
    return 0;
}

void CVeskelApp::LoadAppSettings()
{
    ISettingsStore& store = m_parts.store;
    EnsureFolder(GetDataFolder(), true);
    EnsureFolder(m_environment.folders.documentsFolder, false);
    m_Settings.m_nProfileVersion = store.GetInt(kSectionBCGSettings, "ProfileVersion", 0);
    // Kept in a member of its own because the stored value is overwritten just below. A store
    // without the value reads as 0, and then StartUp does not reopen the last workspace.
    m_bPreviousExitOK = store.GetInt(kSectionApplication, "LastExitOK", 0);
    m_Settings.m_bLastExitOK = m_bPreviousExitOK;
    // A run that does not reach the end of saving leaves 0 behind.
    store.WriteInt(kSectionApplication, "LastExitOK", 0);
    store.Flush(kSectionApplication);
    m_bRunMarked = true;

    m_Settings.LoadApplication(store);
    std::error_code error;
    if (FolderExists(m_Settings.m_strWorkspacePath))
        fs::current_path(m_Settings.m_strWorkspacePath, error);
    LoadLogFolder();
    m_Settings.LoadLinkValues(store);
    m_Link.CachedInfo() = m_Settings.m_CachedInfo;
    m_Link.SetCommittedPort(m_Settings.m_strCommPort);
    m_Link.SetUsbDevice(m_Settings.m_nUsbVendorId, m_Settings.m_nUsbProductId);
    // A port given on the command line wins over the stored link for this run. SaveAppSettings
    // asks HasLinkOverride again and passes the answer on to SaveApplication.
    if (HasLinkOverride())
        m_Link.SetLinkType(LINK_TYPE_RS232, *m_environment.commandLine.rs232Port, FLOW_HARDWARE);
    else
        m_Link.SetLinkType(m_Settings.m_nPortType, m_Settings.m_strCommPort, FLOW_HARDWARE);

    m_Settings.LoadWorkSpace(store);
    m_Settings.RepairAxes();
}

// Returns 1 only when the batch was stored; 0 means a failed batch or a copy that is not the first
// and so writes nothing.
int CVeskelApp::SaveAppSettings()
{
    if (!m_bFirstCopy)
        return 0;
    ISettingsStore& store = m_parts.store;
    // About a hundred values: saved in one go, with "LastExitOK" among them.
    store.BeginBatch();
    m_Settings.m_CachedInfo = m_Link.GetCachedInfo();
    m_Settings.m_strCommPort = m_Link.GetCommittedPort();
    // Only USB and RS232 are remembered; with another type in use, the setting keeps its earlier
    // value.
    if (m_Link.GetLinkType() == LINK_TYPE_USB || m_Link.GetLinkType() == LINK_TYPE_RS232)
        m_Settings.m_nPortType = m_Link.GetLinkType();
    const bool ownLink = !HasLinkOverride();
    // The first flag is also false while the link is suspended, the second depends on the override
    // alone.
    m_Settings.SaveApplication(store, ownLink && !m_Link.IsSuspended(), ownLink);
    m_Settings.SaveWorkSpace(store);
    store.WriteInt(kSectionApplication, "LastExitOK", 1);
    const bool saved = store.EndBatch();
    store.Flush(kSectionApplication);
    return saved ? 1 : 0;
}

void CVeskelApp::RecordCleanEnd()
{
    // Only over the mark this run left: an end before it keeps the last run's.
    if (!m_bFirstCopy || !m_bRunMarked)
        return;
    m_parts.store.WriteInt(kSectionApplication, "LastExitOK", 1);
    m_parts.store.Flush(kSectionApplication);
}

void CVeskelApp::SetWarningFlag(UINT messageId, int value)
{
    m_parts.store.WriteInt(kSectionWarnings, WarningFlagName(messageId), value);
}

int CVeskelApp::GetWarningFlag(UINT messageId, int fallback)
{
    return m_parts.store.GetInt(kSectionWarnings, WarningFlagName(messageId), fallback);
}

BOOL CVeskelApp::HasWarningFlags()
{
    return m_parts.store.SectionExists(kSectionWarnings) ? TRUE : FALSE;
}

// Afterwards GetWarningFlag answers with the caller's fallback again, as no stored value is left.
void CVeskelApp::ResetWarningFlags()
{
    m_parts.store.DeleteSection(kSectionWarnings);
}

// The events are connected whenever a library object exists, whatever Open returned. During
// start-up there is no main window yet, so the microphone list is refreshed only by later calls.
BOOL CVeskelApp::OpenNameLibrary()
{
    EnsureFolder(GetDataFolder(), true);
    const BOOL opened = m_NameLibrary.Open(m_Settings.m_strGlobalTemplate);
    if (GetNameLibrary() != nullptr)
        m_parts.workspace.DataModelEvents().Advise(GetNameLibrary());
    if (m_parts.window.HasMainWindow())
        m_parts.window.RefreshMicrophones();
    return opened;
}

// The events are disconnected first, while the library object still exists.
BOOL CVeskelApp::CloseNameLibrary()
{
    if (GetNameLibrary() != nullptr)
        m_parts.workspace.DataModelEvents().Unadvise(GetNameLibrary());
    // Written once at the end: not again when the workspace's closing save has just written it.
    return m_NameLibrary.Close(m_Settings.m_strGlobalTemplate,
                               !m_parts.workspace.NameLibrarySavedWithWorkspace());
}

BOOL CVeskelApp::ChangeNameLibrary(const std::string& path)
{
    std::string reopen;
    CWorkspaceHooks& workspace = m_parts.workspace;
    // The events follow whichever library is open afterwards, the old one or the new.
    if (GetNameLibrary() != nullptr)
        workspace.DataModelEvents().Unadvise(GetNameLibrary());
    // The first callback closes an open workspace and hands its answer to Change; the second opens
    // the same workspace again.
    const BOOL changed = m_NameLibrary.Change(
        m_Settings.m_strGlobalTemplate, path,
        [&]() -> BOOL {
            if (!workspace.HasWorkspaceRoot())
                return TRUE;
            // Read before closing. When no workspace was open, or it had no path, this stays empty
            // and nothing is reopened.
            reopen = workspace.WorkspacePath();
            return workspace.CloseWorkspace();
        },
        [&] {
            if (!reopen.empty())
                workspace.ReopenWorkspace(reopen);
        });
    if (GetNameLibrary() != nullptr)
        workspace.DataModelEvents().Advise(GetNameLibrary());
    if (m_parts.window.HasMainWindow())
        m_parts.window.RefreshMicrophones();
    return changed;
}

// Both numbers stay 0 when the file is missing or cannot be read.
void CVeskelApp::ReadFirmwareVersion()
{
    m_nFirmwareMajor = 0;
    m_nFirmwareMinor = 0;
    try {
        // Declared before the archive, so the archive is destroyed first and still has its file
        // then.
        CFile file;
        if (!file.Open(GetFirmwareFolder() + "/eqf.kwt", CFile::modeRead))
            return;
        CArchive archive(&file, CArchive::load, 4096);
        CEqFirmwareFile firmware;
        firmware.Serialize(archive);
        m_nFirmwareMajor = firmware.GetMajorVersion();
        m_nFirmwareMinor = firmware.GetMinorVersion();
    } catch (const CException&) {
        m_nFirmwareMajor = 0;
        m_nFirmwareMinor = 0;
    }
}

// A missing file is passed over without a message; StartUp then opens an empty workspace if none
// has a path.
void CVeskelApp::ReopenLastWorkspace()
{
    EnsureFolder(GetDataFolder(), true);
    std::error_code error;
    if (fs::exists(GetWorkspaceFile(), error))
        m_parts.workspace.OpenDocumentFile(GetWorkspaceFile());
}

IIOManagerBar& CVeskelApp::GetControlPanelBar()
{
    static CNoIOManagerBar missing;
    IIOManagerBar* bar = m_parts.workspace.ControlPanelBar();
    if (bar == nullptr)
        bar = m_pIOManagerBar;
    return bar != nullptr ? *bar : missing;
}

BOOL CVeskelApp::CanMeasure()
{
    IIOManagerBar& bar = GetControlPanelBar();
    return m_parts.workspace.HasActiveProject() && bar.IsBarConnected() && !bar.IsSafeMode();
}

// Calls are counted and have to pair with EndBusyIndicator. After two begins and one end the count
// is 1 and the animation goes on; the second end brings it to 0 and stops it.
void CVeskelApp::BeginBusyIndicator(UINT clip)
{
    if (++m_nBusyCount > 0)
        m_parts.window.SetBusyAnimation(true, clip);
}

void CVeskelApp::EndBusyIndicator()
{
    if (--m_nBusyCount <= 0)
        m_parts.window.SetBusyAnimation(false, 0);
}
