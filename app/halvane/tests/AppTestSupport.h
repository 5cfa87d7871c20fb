/*
 * Runs a real CVeskelApp over fakes that write to one shared list, so a test can check the order
 * of calls across the window, workspace, link, data model and settings. AppFixture owns the list,
 * the fakes and the application, and MakeApp connects them. Public flags on the fakes choose
 * failures and answers, and have to be set before the application reaches that step. TearDown
 * destroys the application, leaves its folders and waits for the link thread, so that one test
 * does not run into the next.
 */
#pragma once

// Small helpers of the program's tests: a private settings and data folder, a store that logs
// what is written, and fakes of the parts that start-up reaches.
#include "halvane/AppServices.h"
#include "halvane/LinkOwner.h"
#include "halvane/SettingsStore.h"
#include "halvane/VeskelApp.h"

#include <gtest/gtest.h>
#include <testing/TempFolder.h>
#include <testing/WaitFor.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace app_test {

namespace fs = std::filesystem;

// A folder of the test's own; the settings and run-time folders point into it.
using sorvan::testing::TempFolder;

// The named mutexes of start-up live in the run-time folder: each test process gets its own,
// so that tests running side by side are not each other's "other copy".
inline void UsePrivateRuntimeFolderOnce()
{
    // A function-local static: made at the first call and kept until the process ends, so all
    // tests of one process share it.
    static const TempFolder folder("halvane-run", {"XDG_RUNTIME_DIR"});
}

// The settings of a test live in its own XDG folders.
class PrivateSettings
{
public:
    PrivateSettings()
    {
        UsePrivateRuntimeFolderOnce();
        fs::create_directories(m_folder.Path() / "config");
        fs::create_directories(m_folder.Path() / "data");
        fs::create_directories(m_folder.Path() / "documents");
        // Changes the environment of the whole process, so the object built last decides where
        // settings go. It has to exist before a settings store that should use its folder.
        setenv("XDG_CONFIG_HOME", (m_folder.Path() / "config").c_str(), 1);
    }
    CAppFolders Folders() const
    {
        // The constructor makes only the parent folders. The "Tavo" folders are missing at first,
        // so a start-up under test has to create them itself.
        return {(m_folder.Path() / "data" / "Tavo").string(),
                (m_folder.Path() / "documents" / "Tavo").string()};
    }
    const TempFolder& Folder() const { return m_folder; }

private:
    TempFolder m_folder;
};

// The registry store, with every call logged in order.
class LoggingStore final : public ISettingsStore
{
public:
    // Only flushes and writes of LastExitOK and RunOnce leave a line in the log; reads and other
    // values go through silently. BeginBatch and EndBatch are not passed on to m_store.
    explicit LoggingStore(std::vector<std::string>& log, const std::string& application = "Test V1")
        : m_log(log), m_store(kRegistryKey, application)
    {
    }
    int GetInt(const std::string& s, const std::string& n, int f) override
    {
        return m_store.GetInt(s, n, f);
    }
    void WriteInt(const std::string& s, const std::string& n, int v) override
    {
        // These two values are enough to follow a run: LastExitOK shows the mark being set and
        // cleared, and RunOnce stands for a save of the settings.
        if (n == "LastExitOK")
            m_log.push_back("settings: LastExitOK " + std::to_string(v));
        else if (n == "RunOnce")
            m_log.push_back("settings: save");
        m_store.WriteInt(s, n, v);
    }
    std::string GetString(const std::string& s, const std::string& n, const std::string& f) override
    {
        return m_store.GetString(s, n, f);
    }
    void WriteString(const std::string& s, const std::string& n, const std::string& v) override
    {
        m_store.WriteString(s, n, v);
    }
    BOOL GetBinary(const std::string& s, const std::string& n, std::vector<BYTE>& d) override
    {
        return m_store.GetBinary(s, n, d);
    }
    void WriteBinary(const std::string& s, const std::string& n,
                     const std::vector<BYTE>& d) override
    {
        m_store.WriteBinary(s, n, d);
    }
    void DeleteSection(const std::string& s) override { m_store.DeleteSection(s); }
    bool SectionExists(const std::string& s) override { return m_store.SectionExists(s); }
    void Flush(const std::string& s) override
    {
        m_log.push_back("settings: flush " + s);
        m_store.Flush(s);
    }
    // For preparing or checking stored values without leaving lines in the log.
    CRegistrySettingsStore& Store() { return m_store; }

private:
    // Held by reference, as in the other fakes: the list has to outlive each object that writes to
    // it.
    std::vector<std::string>& m_log;
    CRegistrySettingsStore m_store;
};

// A serial link on /dev/ttyUSB0, as `change` leaves it.
template <class Change> LinkCondition SerialLinkCondition(Change change)
{
    // The change is applied last, so it can replace any of these values, the port and type
    // included.
    LinkCondition c;
    c.hasLink = true;
    c.linkType = LINK_TYPE_RS232;
    c.port = "/dev/ttyUSB0";
    change(c);
    return c;
}

} // namespace app_test

#include "link/LinkTest.h"
#include "shell/Thread.h"

namespace app_test {

// Canned-reply links that log their creation and their end.
class LoggedLinks final : public ILinkFactory
{
public:
    explicit LoggedLinks(std::vector<std::string>& log) : m_log(log) {}
    class Link final : public CLinkTest
    {
    public:
        explicit Link(std::vector<std::string>& log) : m_log(log) {}
        // Logged from the destructor, so the line marks the real end of the link and not just a
        // request to release it.
        ~Link() override { m_log.push_back("link: released"); }

    private:
        std::vector<std::string>& m_log;
    };
    TInstancePtr<CLink> CreateLink(int type) override
    {
        // The type is only logged: whichever is asked for, the caller gets a test link and no
        // hardware is touched.
        m_log.push_back("link: create " + std::to_string(type));
        return TInstancePtr<CLink>(new Link(m_log));
    }

private:
    std::vector<std::string>& m_log;
};

// Gives out real objects, so code under test works on a true project; the two flags make a
// creation fail instead. An attempt is logged before its flag is looked at, so a failed one shows
// as well.
class LoggedDataModel final : public IDataModel
{
public:
    explicit LoggedDataModel(std::vector<std::string>& log) : m_log(log) {}
    HRESULT CreateSpecifications(com::ComPtr<ISpecifications>& out) override
    {
        m_log.push_back("data model: specifications");
        if (failSpecifications)
            return E_FAIL;
        return m_real.CreateSpecifications(out);
    }
    HRESULT CreateProject(com::ComPtr<IProject>& out) override
    {
        m_log.push_back("data model: project");
        // A different code from the one for specifications, so a test can tell the two failures
        // apart.
        if (failProject)
            return E_OUTOFMEMORY;
        return m_real.CreateProject(out);
    }
    bool failSpecifications = false;
    bool failProject = false;

private:
    std::vector<std::string>& m_log;
    CPelmoDataModel m_real;
};

class LoggedNumeric final : public INumericLibrary
{
public:
    explicit LoggedNumeric(std::vector<std::string>& log) : m_log(log) {}
    void Initialize() override { m_log.push_back("numeric: initialize"); }
    void Terminate() override
    {
        // Looks at the disk at the moment of the call: the addition to the line proves that the
        // name library was written before the numeric library was shut down. An empty path gives
        // the plain line.
        std::error_code error;
        m_log.push_back(std::string("numeric: terminate") +
                        (fs::exists(nameLibrary, error) ? " (name library on disk)" : ""));
    }
    std::string nameLibrary;

private:
    std::vector<std::string>& m_log;
};

class LoggedWindow final : public IAppWindow
{
public:
    explicit LoggedWindow(std::vector<std::string>& log) : m_log(log) {}
    void ShowSplash() override { m_log.push_back("window: splash"); }
    void EndSplash() override { m_log.push_back("window: end splash"); }
    BOOL CreateMainFrame() override
    {
        m_log.push_back("window: main frame");
        // HasMainWindow answers from this, so after a refused frame the application finds no main
        // window.
        m_bFrame = canCreate;
        return canCreate ? TRUE : FALSE;
    }
    bool HasMainWindow() const override { return m_bFrame; }
    bool IsMainWindowVisible() const override { return m_bVisible; }
    void ShowMainWindow() override
    {
        m_log.push_back("window: show");
        // Makes IsMainWindowVisible true, so OnIdle shows the window once even when its count
        // comes to 2 again.
        m_bVisible = true;
    }
    void ResetToolbars() override { m_log.push_back("window: reset toolbars"); }
    void RefreshMicrophones() override { m_log.push_back("window: microphones"); }
    void SetBusyAnimation(bool running, UINT clip) override
    {
        m_log.push_back(running ? "window: busy " + std::to_string(clip) : "window: idle");
    }
    bool canCreate = true;

private:
    std::vector<std::string>& m_log;
    bool m_bFrame = false;
    bool m_bVisible = false;
};

class LoggedWorkspace final : public CWorkspaceHooks
{
public:
    explicit LoggedWorkspace(std::vector<std::string>& log) : m_log(log) {}
    void CreateTemplates() override { m_log.push_back("workspace: templates"); }
    void CreateControlPanel(IBoxCfg* configuration) override
    {
        m_log.push_back(configuration != nullptr
                            ? "workspace: control panel"
                            : "workspace: control panel without configuration");
    }
    void CreateWorkspaceDocument() override { m_log.push_back("workspace: document"); }
    void ShowControlPanel() override { m_log.push_back("workspace: show control panel"); }
    BOOL OpenDocumentFile(const std::string& path) override
    {
        // Only the file name is logged, since the temporary folder differs from run to run; the
        // full path goes to openedPaths. Both happen even when canOpen makes the call fail.
        m_log.push_back("workspace: open " + fs::path(path).filename().string());
        openedPaths.push_back(path);
        return canOpen ? TRUE : FALSE;
    }
    void OpenNewWorkspace() override { m_log.push_back("workspace: new workspace"); }
    void LockModifiedFlag(bool end) override
    {
        // The argument tells the end of the hold: false starts it and true frees the flag again.
        m_log.push_back(end ? "workspace: modified flag free" : "workspace: modified flag held");
    }
    void DeleteControlPanel() override { m_log.push_back("workspace: delete control panel"); }
    void DeleteWorkspaceDocument() override { m_log.push_back("workspace: delete document"); }
    bool HasWorkspaceRoot() const override { return hasRoot; }
    bool HasActiveProject() const override { return activeProject; }
    IIOManagerBar* ControlPanelBar() override { return bar; }
    CDocument* WorkspaceDocument() override { return document; }
    bool IsWorkspaceModified() const override { return modified; }
    BOOL SaveProjects() override
    {
        m_log.push_back("workspace: save projects");
        return saveProjects ? TRUE : FALSE;
    }
    BOOL SaveWorkspace() override
    {
        m_log.push_back("workspace: save workspace");
        return TRUE;
    }
    std::vector<std::string> openedPaths;
    // The answers the application gets. The defaults describe a workspace that opens and saves
    // without trouble but has no root, no active project and no bar.
    bool canOpen = true;
    bool hasRoot = false;
    bool activeProject = false;
    bool modified = false;
    bool saveProjects = true;
    IIOManagerBar* bar = nullptr;
    CDocument* document = nullptr;

private:
    std::vector<std::string>& m_log;
};

// Everything start-up reaches, logged into one list, and the application over it.
class AppFixture : public ::testing::Test
{
protected:
    // The working folder is noted before an application exists, because start-up changes it.
    AppFixture() : m_store(m_log, "Halvane V1"), m_workingFolder(fs::current_path()) {}
    void TearDown() override
    {
        // Goes first, as the application may still use its folders and the fakes while it is
        // destroyed.
        m_app.reset();
        // The application makes its folders current; they go with the test.
        fs::current_path(m_workingFolder);
        // The link thread may outlive the application for a while. The test fails if it still runs
        // after 15 seconds.
        EXPECT_TRUE(
            sorvan::testing::WaitFor([] { return !CLink::IsLinkThreadRunning(); }, 15000, 5));
    }
    CAppEnvironment Environment()
    {
        CAppEnvironment environment;
        // The bin folder is not created. The application looks for firmware and help files through
        // "bin/..", so a test that needs them has to create it too.
        environment.executablePath = (m_private.Folder().Path() / "bin" / "halvane").string();
        environment.folders = m_private.Folders();
        return environment;
    }
    CVeskelApp& MakeApp(CAppEnvironment environment)
    {
        // On a second call the new application is built before the old one is destroyed, and both
        // use the same fakes and log.
        m_app = std::make_unique<CVeskelApp>(
            CVeskelApp::Parts{m_store, m_links, m_dataModel, m_numeric, m_window, m_workspace},
            std::move(environment));
        // Keeps the tests short when a worker does not stop: ExitInstance gives up waiting sooner
        // and takes its other way out.
        m_app->SetWorkerWait(300);
        m_numeric.nameLibrary = m_app->Settings().m_strGlobalTemplate;
        return *m_app;
    }
    CVeskelApp& MakeApp() { return MakeApp(Environment()); }
    std::string NameLibraryPath() const { return m_private.Folders().dataFolder + "/NAMELIB.MDX"; }

    // The order of these members matters. The private folders come before the store that is to use
    // them, and the list before the fakes that refer to it. The application comes after the fakes,
    // so it is destroyed ahead of them.
    PrivateSettings m_private;
    std::vector<std::string> m_log;
    LoggingStore m_store;
    LoggedLinks m_links{m_log};
    LoggedDataModel m_dataModel{m_log};
    LoggedNumeric m_numeric{m_log};
    LoggedWindow m_window{m_log};
    LoggedWorkspace m_workspace{m_log};
    std::unique_ptr<CVeskelApp> m_app;
    fs::path m_workingFolder;
};

} // namespace app_test

namespace app_test {

// Checks the condition every 5 ms and tells whether it was met in time, so the caller has to test
// the result.
template <class Condition> bool WaitForCondition(Condition condition, int timeoutMs = 10000)
{
    return sorvan::testing::WaitFor(condition, timeoutMs, 5);
}

} // namespace app_test
