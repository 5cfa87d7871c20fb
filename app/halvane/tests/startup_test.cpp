// Start-up and shut-down against fakes: their order as a call log, "LastExitOK", the start-up
// lock across processes and the first copy, the name library that cannot be read, the failing
// start-ups, idle processing and a safe shut-down while a worker runs.
#include "AppTestSupport.h"
#include "CaptureSink.h"
#include <testing/ChildProcess.h>

#include "com/Bstr.h"
#include "halvane/Messages.h"
#include "halvane/StartupLock.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "shell/ThreadRegistry.h"

#include "storage/Storage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace app_test;

namespace {

using sorvan::testing::ChildProcess;

// Each test prepares the fakes and the settings store, makes an app with MakeApp, runs
// InitInstance, sometimes OnIdle, then ExitInstance, and checks what was recorded. The fakes write
// into one shared log, m_log, so the order of calls across window, settings, link, workspace and
// numeric library can be compared as plain text. TakeLog empties that log between phases; message
// boxes go to a sink that has to be in place before the step that may show them. Where a test
// needs a second run, the store and data folder carry state from the first, as they do between
// real runs.
const std::vector<std::string> kStartupOrder = {
    "window: splash",      "settings: LastExitOK 0",        "settings: flush Application",
    "link: create 1",      "workspace: templates",          "data model: specifications",
    "data model: project", "workspace: control panel",      "window: main frame",
    "workspace: document", "workspace: show control panel", "window: reset toolbars",
    "numeric: initialize", "workspace: new workspace",      "window: end splash",
};

// The settings are saved and flushed before the link is released. That makes the first part of the
// order valid on its own: when a worker refuses to stop, shut-down logs only the three settings
// entries.
const std::vector<std::string> kShutdownOrder = {
    "workspace: delete control panel",
    "settings: save",
    "settings: LastExitOK 1",
    "settings: flush Application",
    "link: released",
    "numeric: terminate (name library on disk)",
    "workspace: delete document",
};

class StartupTest : public AppFixture
{
protected:
    // Moves the entries out and leaves m_log empty, so each call returns just what was logged
    // since the one before. The vector object itself stays, which keeps a LoggedSink's reference
    // to it valid.
    std::vector<std::string> TakeLog() { return std::exchange(m_log, {}); }
};

TEST_F(StartupTest, StartUpAndShutDownRunInTheirOrder)
{
    CVeskelApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(TakeLog(), kStartupOrder);
    EXPECT_EQ(app.IsFirstCopy(), 1);
    EXPECT_EQ(app.GetApplicationName(), "Halvane V1");
    ASSERT_TRUE(app.GetControlPanelConfig() != nullptr);

    // The start-up gate opens when the main window first shows.
    EXPECT_EQ(StartupGate().Wait(0), WAIT_TIMEOUT);
    // The first idle pass shows the window, with the modified flag held around the call so that
    // showing does not count as an edit of the workspace.
    EXPECT_TRUE(app.OnIdle(2));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"workspace: modified flag held", "window: show",
                                                   "workspace: modified flag free"}));
    // A wait of 0 only polls the gate: it timed out before the idle pass and succeeds now, without
    // blocking the test.
    EXPECT_EQ(StartupGate().Wait(0), WAIT_OBJECT_0);
    // The same idle count again logs nothing, because the window is shown once and not on each
    // pass.
    EXPECT_TRUE(app.OnIdle(2));
    EXPECT_TRUE(TakeLog().empty());
    // The result turns from true to false somewhere above 100 and no later than 1000; the test
    // fixes only these two points.
    EXPECT_TRUE(app.OnIdle(100));
    EXPECT_FALSE(app.OnIdle(1000));

    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(TakeLog(), kShutdownOrder);
    EXPECT_FALSE(app.WorkersLeftRunning());
}

TEST_F(StartupTest, LastExitOKIsZeroWhileRunningAndOneAfterACleanExit)
{
    CVeskelApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance());
    // The default of -1 is neither of the two legal values, so a missing entry fails the check
    // instead of passing as 0 or 1.
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "LastExitOK", -1), 0);
    app.ExitInstance();
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "LastExitOK", -1), 1);
    EXPECT_EQ(m_store.GetInt(kSectionBCGSettings, "ProfileVersion", -1), 5);
}

TEST_F(StartupTest, TheLastWorkspaceIsReopenedOnlyAfterACleanExit)
{
    // Start-up has not run yet, so the data folder has to be made here before a file can be put in
    // it.
    fs::create_directories(m_private.Folders().dataFolder);
    std::ofstream(m_private.Folders().dataFolder + "/Workspace.pqw") << "x";
    for (const int lastExitOK : {0, 1}) {
        SCOPED_TRACE(lastExitOK);
        // Has to be set before InitInstance, which decides from the previous run's value and then
        // writes its own 0. With 0 the file stays closed, with 1 it is opened.
        m_store.WriteInt(kSectionApplication, "LastExitOK", lastExitOK);
        CVeskelApp& app = MakeApp();
        ASSERT_TRUE(app.InitInstance());
        const std::vector<std::string> log = TakeLog();
        const bool reopened =
            std::find(log.begin(), log.end(), "workspace: open Workspace.pqw") != log.end();
        EXPECT_EQ(reopened, lastExitOK == 1);
        app.ExitInstance();
        // Destroys the finished app so that the next pass starts from the store and the folder
        // alone.
        m_app.reset();
    }
}

TEST_F(StartupTest, ACommandLineFileIsOpenedInsteadOfTheLastWorkspace)
{
    CAppEnvironment environment = Environment();
    environment.commandLine.files = {"/somewhere/Speakers.pqp"};
    m_store.WriteInt(kSectionApplication, "LastExitOK", 1);
    CVeskelApp& app = MakeApp(environment);
    ASSERT_TRUE(app.InitInstance());
    const std::vector<std::string> log = TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "workspace: open Speakers.pqp"), log.end());
    // An opened file takes the place of the empty workspace that a plain start creates.
    EXPECT_EQ(std::find(log.begin(), log.end(), "workspace: new workspace"), log.end());
    app.ExitInstance();

    // One that cannot be opened is reported and the program starts without it.
    m_workspace.canOpen = false;
    // Created only now, so it collects the boxes of the second start and none from the first.
    CaptureSink sink;
    CVeskelApp& failing = MakeApp(environment);
    // Drops what the first app logged while exiting; the searches below must find entries of the
    // failing start only.
    m_log.clear();
    EXPECT_TRUE(failing.InitInstance());
    // ASSERT rather than EXPECT, because the next line reads the first box and must not run on an
    // empty list.
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("Speakers.pqp"), std::string::npos) << sink.boxes[0].text;
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "workspace: new workspace"), m_log.end());
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "window: main frame"), m_log.end());
    failing.ExitInstance();
}

// Every box goes into the call log, so that its place among the start-up steps shows.
class LoggedSink final : public IMessageSink
{
public:
    // Registers itself for the whole process. The destructor sets no sink at all instead of
    // restoring an earlier one, so two sinks must not overlap in time.
    explicit LoggedSink(std::vector<std::string>& log) : m_log(log) { SetMessageSink(this); }
    ~LoggedSink() { SetMessageSink(nullptr); }
    // A copy would clear the registration when destroyed, while the first object was still in use.
    LoggedSink(const LoggedSink&) = delete;
    LoggedSink& operator=(const LoggedSink&) = delete;
    // Answers at once with IDOK, so the code under test carries on as if the user had closed the
    // box.
    int ShowMessage(const std::string& text, UINT, UINT) override
    {
        m_log.push_back("box: " + text);
        return IDOK;
    }

private:
    // Refers to the fixture's own log, not a copy, so boxes fall between the fakes' entries in
    // true order. The log must outlive the sink.
    std::vector<std::string>& m_log;
};

TEST_F(StartupTest, ACommandLineFileIsTakenFromTheFolderTheProgramStartedIn)
{
    const fs::path start = m_private.Folder().Path() / "start";
    fs::create_directories(start);
    // The current folder belongs to the process, so it is set before the environment and the app
    // are made.
    fs::current_path(start);
    CAppEnvironment environment = Environment();
    // A bare name, a path that climbs out of the folder and an absolute path: the first two
    // resolve against "start", the second ending beside it in "elsewhere", and the third stays as
    // it is.
    environment.commandLine.files = {"good.pqd", "../elsewhere/Other.pqd", "/abs/Third.pqd"};
    CVeskelApp& app = MakeApp(environment);
    ASSERT_TRUE(app.InitInstance());
    // Start-up made its data folder current before opening anything.
    EXPECT_NE(fs::current_path(), start);
    EXPECT_EQ(m_workspace.openedPaths,
              (std::vector<std::string>{
                  (start / "good.pqd").string(),
                  (m_private.Folder().Path() / "elsewhere/Other.pqd").lexically_normal().string(),
                  "/abs/Third.pqd"}));
    app.ExitInstance();
}

TEST_F(StartupTest, FilesThatCannotBeOpenedAreReportedOnceTheSplashHasGone)
{
    CAppEnvironment environment = Environment();
    environment.commandLine.files = {"/somewhere/Damaged.pqd", "/somewhere/Missing.pqd"};
    m_workspace.canOpen = false;
    LoggedSink sink(m_log);
    CVeskelApp& app = MakeApp(environment);
    ASSERT_TRUE(app.InitInstance());
    const auto splashEnd = std::find(m_log.begin(), m_log.end(), "window: end splash");
    ASSERT_NE(splashEnd, m_log.end());
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "window: end splash"), 1);
    int boxes = 0;
    for (auto line = m_log.begin(); line != m_log.end(); ++line) {
        // rfind with position 0 can match only at the very beginning, so this is a prefix test
        // that skips entries other than boxes.
        if (line->rfind("box: ", 0) != 0)
            continue;
        ++boxes;
        // Compares positions in the log: with the splash ending at index 14, a box must be at 15
        // or later.
        EXPECT_GT(line - m_log.begin(), splashEnd - m_log.begin()) << *line;
    }
    // One box for each file; without this count the loop would also pass if no box had been
    // logged.
    EXPECT_EQ(boxes, 2);
    app.ExitInstance();
}

TEST_F(StartupTest, FailuresThatEndTheStartUp)
{
    {
        LoggedSink sink(m_log);
        m_dataModel.failSpecifications = true;
        EXPECT_FALSE(MakeApp().InitInstance());
        // The splash ends before the box, and only once.
        ASSERT_GE(m_log.size(), 2u);
        // The size check above comes first because size() is unsigned and size() - 2 would wrap
        // round on a shorter log.
        EXPECT_EQ(m_log[m_log.size() - 2], "window: end splash");
        EXPECT_EQ(m_log.back(), "box: Unable to access PELMO.DLL resources, please contact Tavo");
        EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "window: end splash"), 1);
    }
    m_app.reset();

    // Specifications load before the main frame is created, so this failure must be switched off
    // for the second one to be reached.
    m_dataModel.failSpecifications = false;
    m_window.canCreate = false;
    EXPECT_FALSE(MakeApp().InitInstance());
    // The log still holds the first failure, but that ended with a box, so a last entry of
    // "window: end splash" can only come from this run.
    EXPECT_EQ(m_log.back(), "window: end splash");
    m_app.reset();
    // The start-up lock was released on every way out.
    CStartupLock lock;
    EXPECT_TRUE(lock.Lock());
}

TEST_F(StartupTest, AControlPanelProjectThatCannotBeBuiltIsReportedAndStartUpGoesOn)
{
    CaptureSink sink;
    // Unlike missing specifications, a failed project does not end the start-up; it leaves the
    // configuration null and skips the control panel.
    m_dataModel.failProject = true;
    CVeskelApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(app.GetControlPanelConfig(), nullptr);
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::find(log.begin(), log.end(), "workspace: control panel"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "window: main frame"), log.end());
    app.ExitInstance();
}

TEST_F(StartupTest, ANameLibraryThatCannotBeReadIsKeptAndANewOneIsUsedBesideIt)
{
    CaptureSink sink;
    fs::create_directories(m_private.Folders().dataFolder);
    const std::string damaged = NameLibraryPath();
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // start-up tries to open the file.
    std::ofstream(damaged) << "not a name library";
    CVeskelApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance());
    ASSERT_EQ(sink.boxes.size(), 1u);
    const std::string beside = m_private.Folders().dataFolder + "/NAMELIB-1.MDX";
    EXPECT_EQ(sink.boxes[0].text,
              "The name library \"" + damaged +
                  "\" could not be opened. It is left unchanged, and a new, empty name library "
                  "is kept in \"" +
                  beside + "\" instead.");
    // The setting now names the new library, which is how the next run finds it and stays silent.
    EXPECT_EQ(app.Settings().m_strGlobalTemplate, beside);
    EXPECT_NE(app.GetNameLibrary(), nullptr);
    app.ExitInstance();

    std::ifstream in(damaged);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "not a name library");
    EXPECT_TRUE(fs::exists(beside));
    // The next run opens the new library without a word.
    m_app.reset();
    sink.boxes.clear();
    CVeskelApp& next = MakeApp();
    ASSERT_TRUE(next.InitInstance());
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_EQ(next.Settings().m_strGlobalTemplate, beside);
    next.ExitInstance();
}

// Another copy holding the name library (as it does while it shuts down) makes it busy, not
// unreadable: it is waited for, or read without being saved, and never replaced by a new one.
TEST_F(StartupTest, ABusyNameLibraryIsWaitedForOrReadNeverReplaced)
{
    {
        // A complete first run leaves a valid library on disk for the cases below to hold busy.
        CVeskelApp& first = MakeApp();
        ASSERT_TRUE(first.InitInstance());
        first.ExitInstance();
        m_app.reset();
    }
    const std::string library = NameLibraryPath();
    ASSERT_TRUE(fs::exists(library));
    const std::string beside = m_private.Folders().dataFolder + "/NAMELIB-1.MDX";

    const struct
    {
        const char* name;
        int releaseAfterMs; // -1: held all the time
        // Both the expected outcome and the choice of waiting time below.
        bool readOnly;
    } cases[] = {
        {"released while waiting", 300, false},
        {"held all the time", -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureSink sink;
        const auto written = fs::last_write_time(library);
        // The other copy: the library open for writing, others denied writing.
        IStorage* held = nullptr;
        ASSERT_EQ(StgOpenStorage(library.c_str(), nullptr, 0x10022, nullptr, 0, &held), S_OK);
        std::thread release;
        // InitInstance blocks this thread while it waits, so the release has to come from another
        // one.
        if (c.releaseAfterMs >= 0)
            release = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseAfterMs));
                held->Release();
            });
        CVeskelApp& app = MakeApp();
        // Set before InitInstance, which opens the library. A release after 300 ms fits well
        // within 10000 ms; when the library is never released, 200 ms keeps the test short before
        // it falls back to reading.
        app.NameLibrary().SetBusyWait(c.readOnly ? 200 : 10000);
        ASSERT_TRUE(app.InitInstance());
        if (release.joinable())
            release.join();
        // The streamed text is evaluated only when the check fails, and then there is a first box
        // to read.
        EXPECT_TRUE(sink.boxes.empty()) << sink.boxes[0].text;
        EXPECT_EQ(app.Settings().m_strGlobalTemplate, library);
        EXPECT_NE(app.GetNameLibrary(), nullptr);
        EXPECT_EQ(app.NameLibrary().IsReadOnly(), c.readOnly);
        app.ExitInstance();
        m_app.reset();
        // Released only after the app has exited, so the library was busy during shut-down too.
        if (c.releaseAfterMs < 0) {
            held->Release();
            EXPECT_EQ(fs::last_write_time(library), written) << "a library read is not saved";
        }
        EXPECT_FALSE(fs::exists(beside));
        EXPECT_TRUE(sink.boxes.empty());
    }
}

TEST_F(StartupTest, ChangingTheNameLibraryCarriesTheMicrophonesAcross)
{
    CVeskelApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance());
    com::ComPtr<IMicrophones> microphones;
    ASSERT_EQ(app.GetNameLibrary()->get_Microphones(microphones.Put()), S_OK);
    com::ComPtr<IMicrophone> added;
    com::ComBstr serial;
    serial.Attach(com::AllocBstrFromUtf8("MIC-7"));
    ASSERT_EQ(microphones->Add(serial, added.Put()), S_OK);
    ASSERT_EQ(added->put_Delay(12), S_OK);

    const std::string other = m_private.Folders().dataFolder + "/Other.mdx";
    ASSERT_TRUE(app.ChangeNameLibrary(other));
    EXPECT_EQ(app.Settings().m_strGlobalTemplate, other);
    // Asked for again, since the earlier collection came from the library in use before the
    // change.
    com::ComPtr<IMicrophones> moved;
    ASSERT_EQ(app.GetNameLibrary()->get_Microphones(moved.Put()), S_OK);
    LONG count = 0;
    ASSERT_EQ(moved->get_Count(&count), S_OK);
    ASSERT_EQ(count, 1);
    com::ComPtr<IMicrophone> first;
    // Items count from 1, not 0.
    ASSERT_EQ(moved->get_Item(1, first.Put()), S_OK);
    LONG delay = 0;
    EXPECT_EQ(first->get_Delay(&delay), S_OK);
    EXPECT_EQ(delay, 12);
    app.ExitInstance();
    // The change leaves the former library on disk beside the new one.
    EXPECT_TRUE(fs::exists(NameLibraryPath()));
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(StartupTest, WarningFlagsAreRemovedAllAtOnce)
{
    CVeskelApp& app = MakeApp();
    EXPECT_FALSE(app.HasWarningFlags());
    app.SetWarningFlag(51474, 1);
    app.SetWarningFlag(51481, 2);
    EXPECT_EQ(app.GetWarningFlag(51481, 0), 2);
    // The stored name is "DontShow" followed by the warning's number.
    EXPECT_EQ(m_store.GetInt(kSectionWarnings, "DontShow51474", 0), 1);
    EXPECT_TRUE(app.HasWarningFlags());
    app.ResetWarningFlags();
    EXPECT_FALSE(app.HasWarningFlags());
    EXPECT_EQ(app.GetWarningFlag(51474, 0), 0);
}

TEST_F(StartupTest, TheBusyAnimationRunsWhileAnyBeginIsOpen)
{
    CVeskelApp& app = MakeApp();
    app.BeginBusyIndicator(109);
    app.BeginBusyIndicator(109);
    app.EndBusyIndicator();
    // Two begins and one end leave 1, so the animation still runs; the next end brings the count
    // to 0.
    EXPECT_EQ(app.GetBusyCount(), 1);
    app.EndBusyIndicator();
    // Each begin starts the animation; only the end that reaches 0 stops it.
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"window: busy 109", "window: busy 109", "window: idle"}));
}

// A worker that stops when asked, and one that does not.
class Worker final : public CThread
{
public:
    explicit Worker(bool honoursStop) : CThread("test worker"), m_bHonoursStop(honoursStop) {}
    // Ends the loop whatever the stop request says. Atomic, as the test sets it while the worker
    // reads it.
    std::atomic<bool> release{false};
    std::atomic<bool> ran{false};

protected:
    void Run() override
    {
        ran = true;
        // A worker that honours the stop leaves on IsStopped() or release; the other leaves on
        // release alone. The wait is bounded, so release is noticed even when nothing wakes the
        // thread.
        while (!release && !(m_bHonoursStop && IsStopped()))
            WaitForWake(10);
    }
    void OnError(std::exception_ptr) override {}

private:
    bool m_bHonoursStop;
};

TEST_F(StartupTest, ShutDownAsksRunningWorkersToStopBeforeReleasingAnything)
{
    CVeskelApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance());
    TInstancePtr<Worker> worker(new Worker(true));
    ASSERT_TRUE(worker->Start());
    // The first idle pass opens the start-up gate, so the test waits for the worker to run only
    // after it.
    app.OnIdle(2);
    ASSERT_TRUE(WaitForCondition([&] { return worker->ran.load(); }));
    // Drops the start-up and idle entries, leaving the shut-down to be compared alone.
    TakeLog();
    app.ExitInstance();
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_FALSE(app.WorkersLeftRunning());
    EXPECT_EQ(TakeLog(), kShutdownOrder);
}

TEST_F(StartupTest, AWorkerThatDoesNotStopKeepsWhatItMayUseAlive)
{
    CVeskelApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance());
    TInstancePtr<Worker> worker(new Worker(false));
    ASSERT_TRUE(worker->Start());
    app.OnIdle(2);
    ASSERT_TRUE(WaitForCondition([&] { return worker->ran.load(); }));
    TakeLog();
    app.ExitInstance();
    EXPECT_TRUE(app.WorkersLeftRunning());
    // Settings and the name library's content are saved; nothing is released.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"settings: save", "settings: LastExitOK 1",
                                                   "settings: flush Application"}));
    EXPECT_TRUE(fs::exists(NameLibraryPath()));
    EXPECT_TRUE(app.Link().GetLink());
    // The worker ignores stop requests, so this is its only way out.
    worker->release = true;
    ASSERT_TRUE(WaitForCondition([&] { return !worker->IsRunning(); }));
    // ExitInstance kept the link alive for the worker, so the test releases it, and only once the
    // worker has ended.
    app.Link().ReleaseLinks();
}

// The other copy of these tests: holds the main-window mark, and the start-up lock for a while,
// as a running first copy would. Runs only when started by the tests below.
TEST(StartupHelperProcess, HoldsTheLocksOfAnotherCopy)
{
    // The variable both marks this process as the helper and carries the path of the file to
    // write; in an ordinary run it is unset and the test is skipped.
    const char* ready = std::getenv("HALVANE_TEST_HELPER_READY");
    if (ready == nullptr)
        GTEST_SKIP() << "only as the helper process of the start-up lock tests";
    CStartupLock lock;
    ASSERT_TRUE(lock.Lock());
    lock.MarkMainWindow();
    // Written after the lock and the mark are in place, so a parent that sees the file can rely on
    // both.
    std::ofstream(ready) << "ready";
    Sleep(3000);
    lock.Unlock();
    // Keeps the mark after the lock is free; the process goes on until the parent kills it.
    for (;;)
        Sleep(1000);
}

TEST_F(StartupTest, ASecondCopyWaitsForTheFirstAndNeverSaves)
{
    const std::string ready = m_private.Folder().File("helper-ready");
    // The child inherits the variable at its start, and it is removed right after so that this
    // process does not keep it.
    setenv("HALVANE_TEST_HELPER_READY", ready.c_str(), 1);
    ChildProcess first;
    const bool started = first.Start(
        {"/proc/self/exe", "--gtest_filter=StartupHelperProcess.HoldsTheLocksOfAnotherCopy"});
    unsetenv("HALVANE_TEST_HELPER_READY");
    ASSERT_TRUE(started);
    ASSERT_TRUE(WaitForCondition([&] { return fs::exists(ready); }, 20000));

    m_store.WriteInt(kSectionApplication, "Units", 1);
    CVeskelApp& app = MakeApp();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(app.InitInstance());
    const auto waited = std::chrono::steady_clock::now() - start;
    // The helper holds the lock for 3000 ms after writing its file. Asking for 1000 leaves up to
    // 2000 for noticing the file and making the app.
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_EQ(app.IsFirstCopy(), 0);

    // Differs from the stored 1, so a save by this second copy would show up as 0 in the store.
    app.Settings().m_nUnits = 0;
    TakeLog();
    app.ExitInstance();
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::find(log.begin(), log.end(), "settings: save"), log.end());
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "Units", -1), 1);
    EXPECT_EQ(m_store.GetInt(kSectionApplication, "LastExitOK", -1), 0);
    // A direct request to save is refused as well, not just the one made at exit.
    EXPECT_EQ(app.SaveAppSettings(), 0);
    first.Kill();
}

} // namespace
