#pragma once

// The application object: builds everything in a fixed order at start-up, opens the start-up
// gate once the main window shows, and tears everything down at exit. It owns the settings, the
// device link, the name library and the control-panel project for the whole run.
#include "halvane/AppServices.h"
#include "halvane/AppSettings.h"
#include "halvane/LinkOwner.h"
#include "halvane/NameLibrary.h"
#include "halvane/SettingsStore.h"
#include "halvane/StartupLock.h"

#include <optional>
#include <string>
#include <vector>

// What the command line asks for.
struct CCommandLineInfo
{
    // Files to open (a workspace or a project).
    std::vector<std::string> files;
    // A serial port for this run only: the link runs over RS-232 on it, and the user's own link
    // settings and cached device description are left as they are at exit.
    std::optional<std::string> rs232Port;
};

// Where the program runs from and what it is.
struct CAppEnvironment
{
    std::string productName = "Halvane";
    int versionMajor = 1;
    int versionMinor = 0;
    int versionRelease = 0;
    int versionBuild = 0;
    std::string executablePath; // the running program
    CAppFolders folders;
    CCommandLineInfo commandLine;
};

inline constexpr char kRegistryKey[] = "Tavo";
inline constexpr DWORD kWorkerWaitMs = 5000;
inline constexpr char kPartnerIdentity[] = "TAVO ZVA";

class CVeskelApp
{
public:
    struct Parts
    {
        ISettingsStore& store;
        ILinkFactory& links;
        IDataModel& dataModel;
        INumericLibrary& numeric;
        IAppWindow& window;
        CWorkspaceHooks& workspace;
    };

    CVeskelApp(const Parts& parts, CAppEnvironment environment);
    ~CVeskelApp();
    CVeskelApp(const CVeskelApp&) = delete;
    CVeskelApp& operator=(const CVeskelApp&) = delete;

    // How long shut-down waits for each worker (5000 ms); tests shorten it. The splash hold
    // after start-up belongs to the window, which keeps painting meanwhile.
    void SetWorkerWait(DWORD workerWaitMs) { m_nWorkerWaitMs = workerWaitMs; }

    BOOL InitInstance();
    int ExitInstance();
    BOOL OnIdle(LONG count);

    // Settings.
    void LoadAppSettings();
    // 0 and nothing written when this is not the first copy; 0 too when the save failed.
    int SaveAppSettings();
    // Only the mark of a clean end, for an end the program takes outside its shut-down (the
    // window system ends the process when its display goes away, start-up included); nothing
    // when not the first copy or before the settings marked the run.
    void RecordCleanEnd();
    void SetWarningFlag(UINT messageId, int value);
    int GetWarningFlag(UINT messageId, int fallback);
    BOOL HasWarningFlags();
    void ResetWarningFlags();

    // Folders.
    const std::string& GetDataFolder() const { return m_environment.folders.dataFolder; }
    std::string GetWorkspaceFile() const;
    std::string GetFirmwareFolder() const;
    const std::string& GetBaseFolder() const { return m_strBaseFolder; }
    const std::string& GetLogFolder() const { return m_strLogFolder; }
    const std::string& GetApplicationName() const { return m_strApplicationName; }

    // The name library.
    BOOL OpenNameLibrary();
    BOOL CloseNameLibrary();
    BOOL ChangeNameLibrary(const std::string& path);
    ISpecifications* GetNameLibrary() const { return m_NameLibrary.Root(); }
    CNameLibrary& NameLibrary() { return m_NameLibrary; }

    void ReadFirmwareVersion();
    void ReopenLastWorkspace();

    // The status bar's busy animation, counted.
    void BeginBusyIndicator(UINT clip);
    void EndBusyIndicator();
    int GetBusyCount() const { return m_nBusyCount; }

    // The control panel's bar; a stand-in that answers "not connected" when the control panel
    // has none, so that the commands needing it are disabled rather than broken.
    IIOManagerBar& GetControlPanelBar();
    // The program's own bar, answered while the control panel gives none; null to forget it.
    void SetIOManagerBar(IIOManagerBar* bar) { m_pIOManagerBar = bar; }
    // A project is active, the control panel has its bar and the device is not in safe mode.
    BOOL CanMeasure();

    CAppSettings& Settings() { return m_Settings; }
    const CAppSettings& Settings() const { return m_Settings; }
    CLinkOwner& Link() { return m_Link; }
    const CLinkOwner& Link() const { return m_Link; }
    int IsFirstCopy() const { return m_bFirstCopy; }
    int GetFirmwareMajor() const { return m_nFirmwareMajor; }
    int GetFirmwareMinor() const { return m_nFirmwareMinor; }
    const CAppEnvironment& Environment() const { return m_environment; }
    IProject* GetControlPanelProject() const { return m_spControlPanelProject.Get(); }
    IBoxCfg* GetControlPanelConfig() const { return m_spControlPanelConfig.Get(); }
    void SetPendingControlPanelRequest() { m_bPendingControlPanelRequest = 1; }
    // Workers that did not stop when asked at exit: the objects they may use were kept alive,
    // and the process must end without running the destructors of static objects.
    bool WorkersLeftRunning() const { return m_bWorkersLeftRunning; }
    // The link of this run was given on the command line.
    bool HasLinkOverride() const { return m_environment.commandLine.rs232Port.has_value(); }

private:
    BOOL StartUp();
    // Ends the splash once; it stays on top, so it goes before any box start-up shows.
    void EndSplash();
    void BuildControlPanelProject();
    void LoadLogFolder();
    void EnsureFolder(const std::string& folder, bool makeCurrent);

    Parts m_parts;
    CAppEnvironment m_environment;
    CAppSettings m_Settings;
    CLinkOwner m_Link;
    CNameLibrary m_NameLibrary;
    CStartupLock m_StartupLock;
    int m_bFirstCopy = 0;
    std::string m_strApplicationName;
    std::string m_strBaseFolder;
    std::string m_strHelpFile;
    std::string m_strLogFolder;
    // The processes were handed the log folder and the diagnostic switch.
    bool m_bDebugLogSet = false;
    int m_nFirmwareMajor = 0;
    int m_nFirmwareMinor = 0;
    int m_bPreviousExitOK = 0;
    // This run has marked itself as running ("LastExitOK" 0).
    bool m_bRunMarked = false;
    int m_bPendingControlPanelRequest = 0;
    IIOManagerBar* m_pIOManagerBar = nullptr;
    int m_nBusyCount = 0;
    bool m_bWorkersLeftRunning = false;
    bool m_bSplashShown = false;
    DWORD m_nWorkerWaitMs = kWorkerWaitMs;
    com::ComPtr<IProject> m_spControlPanelProject;
    com::ComPtr<IBoxCfg> m_spControlPanelConfig;
};
