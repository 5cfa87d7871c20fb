/*
 * Runs small CThread workers through the life of a worker: start, wake by command or cancel,
 * progress, queued results, stop and last release. FakePoster collects what the workers post, so a
 * test can compare the messages and their order. The StageHelper tests call RunStage directly and
 * check how an exception becomes a text and a failed result, and the CommandMachine tests step
 * through the command state without starting a thread. The last group covers the numerical lock,
 * which counts entries per thread and which a worker may need in its destructor.
 */
#include "FakePoster.h"

#include "arraymath/MklException.h"
#include "common/InstancePtr.h"
#include "mfc/Exception.h"
#include "shell/NumericLock.h"
#include "shell/Thread.h"
#include "shell/ThreadRegistry.h"
#include "shell/WorkerProgress.h"

#include <gtest/gtest.h>
#include <numrt/Error.h>
#include <testing/WaitFor.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Posts = std::vector<std::pair<UINT, CommandTargetId>>;
// Results go to this target, while the busy and idle messages go to kMainWindowTarget; the two ids
// let a test tell them apart.
constexpr CommandTargetId kOwner = 77;

// A worker as the processes write them: wait for a command, run a stage, queue a result.
class EchoWorker : public CThread
{
public:
    EchoWorker() : CThread("echo") {}
    // The count is static because the object is gone by the time a test looks at it.
    ~EchoWorker() override { ++destroyed; }

    std::atomic<int> errors{0};
    std::atomic<bool> throwInRun{false};
    static inline std::atomic<int> destroyed{0};

protected:
    void Run() override
    {
        // Thrown before the loop, so the worker ends without having taken a command.
        if (throwInRun)
            throw std::runtime_error("broken");
        while (!IsStopped()) {
            // A wait that ends without a wake goes back to the stop check, so an idle worker still
            // notices Stop.
            if (!WaitForWake(100))
                continue;
            // Taking the command and clearing it is one call: SetCommand answers the previous
            // value, so a command set in between is not lost.
            const UINT command = SetCommand(0);
            // Cancel wakes the worker too, so a wake can come without a command. The pass is
            // skipped and the cancel stays set for the next command.
            if (command == 0)
                continue;
            SetBusy(TRUE);
            SetProgress(1, 50);
            // Command 5 gives 105; under a cancel the result is 900 whatever the command was. It
            // is queued here and leaves with PostNotifies, which is why it arrives after the idle
            // message.
            AddNotify(IsCancelled() ? 900 : command + 100);
            SetBusy(FALSE);
            PostNotifies(kOwner);
        }
    }
    void OnError(std::exception_ptr) override { ++errors; }
};

// Workers change state on their own threads, so the tests poll instead of looking once. False
// means that the condition did not hold within the time limit.
template <class Condition> bool WaitUntil(Condition condition)
{
    return sorvan::testing::WaitFor(condition, 5000, 10);
}

// Puts the process-wide state that workers depend on into a known condition before a test: the
// progress pause, the startup gate and the thread registry.
class ThreadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // SetProgress holds up its caller for this pause, so a small value keeps the tests quick.
        CThread::SetProgressPause(1);
        // A started worker does nothing until this gate is set, and one test closes it, so it is
        // opened anew for each test.
        StartupGate().SetEvent();
        // A registry that has waited for its threads stays closed and takes no records until it is
        // opened again.
        GetThreadRegistry().Open();
    }
    // The pause is shared by all workers; without this, the value of one test would reach whatever
    // runs after it.
    void TearDown() override { CThread::SetProgressPause(200); }

    // The fixture is built anew for each test, so the list of posts starts empty and the counts
    // below are exact.
    FakePoster poster;
};

TEST_F(ThreadTest, CommandsWakeTheWorkerAndResultsArriveInOrder)
{
    TInstancePtr<EchoWorker> worker(new EchoWorker);
    ASSERT_TRUE(worker->Start());
    EXPECT_FALSE(worker->Start()) << "a running worker starts nothing";
    EXPECT_TRUE(worker->IsRunning());
    EXPECT_EQ(worker->GetRefCount(), 2) << "owner and running thread";

    // The answer is the command that was there before, 0 for a fresh worker.
    EXPECT_EQ(worker->SetCommand(5), 0u);
    // One pass makes three posts: busy, idle and the result. Waiting for the third also means that
    // the progress checked below has been stored.
    ASSERT_TRUE(WaitUntil([&] { return poster.Posts().size() == 3; }));
    EXPECT_EQ(poster.Posts(), (Posts{{ID_WORKER_BUSY, kMainWindowTarget},
                                     {ID_WORKER_IDLE, kMainWindowTarget},
                                     {105, kOwner}}));
    EXPECT_EQ(worker->GetStage(), 1);
    EXPECT_EQ(worker->GetProgress(), 50);

    // The cancel has to come before the command: set the other way round, the worker could finish
    // the pass for 6 first and post 106.
    worker->Cancel();
    worker->SetCommand(6);
    ASSERT_TRUE(WaitUntil([&] { return poster.Posts().size() == 6; }));
    EXPECT_EQ(poster.Posts().back(), std::make_pair(900u, kOwner)) << "cancel seen before the pass";

    worker->Stop(FALSE);
    ASSERT_TRUE(WaitUntil([&] { return !worker->IsRunning(); }));
    // The thread may give up its reference a little after IsRunning turns false, so the count gets
    // a wait of its own.
    ASSERT_TRUE(WaitUntil([&] { return worker->GetRefCount() == 1; }));
    EXPECT_EQ(worker->errors, 0);
}

TEST_F(ThreadTest, AWorkerWaitsForTheStartupGate)
{
    // Closed again after SetUp opened it, and before Start, so that the new thread finds it shut.
    StartupGate().ResetEvent();
    TInstancePtr<EchoWorker> worker(new EchoWorker);
    ASSERT_TRUE(worker->Start());
    worker->SetCommand(1);
    // Time enough for a worker that ignored the gate to post something.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(poster.Posts().empty()) << "nothing before the main window is shown";
    StartupGate().SetEvent();
    // The command given while the gate was closed is kept: its three posts come once the gate
    // opens.
    EXPECT_TRUE(WaitUntil([&] { return poster.Posts().size() == 3; }));
    worker->Stop(FALSE);
    ASSERT_TRUE(WaitUntil([&] { return !worker->IsRunning(); }));
}

TEST_F(ThreadTest, AnExceptionInRunBecomesOnErrorAndTheWorkerEndsCleanly)
{
    TInstancePtr<EchoWorker> worker(new EchoWorker);
    // Set before Start because Run reads it just once, on entry.
    worker->throwInRun = true;
    ASSERT_TRUE(worker->Start());
    ASSERT_TRUE(WaitUntil([&] { return !worker->IsRunning(); }));
    // Read without a wait: OnError must have run before IsRunning turns false.
    EXPECT_EQ(worker->errors, 1);
    ASSERT_TRUE(WaitUntil([&] { return worker->GetRefCount() == 1; }));
    // Otherwise the second run would throw as well and end before Stop is called.
    worker->throwInRun = false;
    EXPECT_TRUE(worker->Start()) << "an ended worker can be started again";
    worker->Stop(TRUE);
    ASSERT_TRUE(WaitUntil([&] { return !worker->IsRunning(); }));
}

TEST_F(ThreadTest, TheRunningThreadKeepsAnUnownedWorkerAliveUntilItEnds)
{
    // The counter is shared by all tests that make an EchoWorker, so the test looks for a rise of
    // one and not for a fixed number.
    const int before = EchoWorker::destroyed;
    {
        TInstancePtr<EchoWorker> worker(new EchoWorker);
        ASSERT_TRUE(worker->Start());
        // The owner lets go at the end of this block, perhaps while the thread still runs.
        // Whichever of the two releases last destroys the worker, and the count must rise once.
        worker->Stop(FALSE);
    }
    EXPECT_TRUE(WaitUntil([&] { return EchoWorker::destroyed == before + 1; }));
}

TEST_F(ThreadTest, BusyPostsOnlyOnChangesAndNullTargetEmptiesTheList)
{
    // This worker is not started: the test calls its methods itself, so the posts need no waiting.
    TInstancePtr<EchoWorker> worker(new EchoWorker);
    worker->SetBusy(TRUE);
    worker->SetBusy(TRUE);
    EXPECT_TRUE(worker->IsBusy());
    // Cancel hides the busy state without ending it. The SetBusy(FALSE) below is therefore still a
    // change and posts the idle message.
    worker->Cancel();
    EXPECT_FALSE(worker->IsBusy()) << "a cancelled worker is not busy";
    worker->SetBusy(FALSE);
    worker->AddNotify(1);
    worker->AddNotify(2);
    // Posting to no target throws the queued 1 and 2 away, so the call after it finds an empty
    // list and the two state messages remain the only posts.
    worker->PostNotifies(kNoTarget);
    worker->PostNotifies(kOwner);
    EXPECT_EQ(poster.Posts(),
              (Posts{{ID_WORKER_BUSY, kMainWindowTarget}, {ID_WORKER_IDLE, kMainWindowTarget}}));
    // The base has no stage names and numbers them instead; a negative stage is shown as 0.
    EXPECT_EQ(worker->GetStageText(3), "State 3");
    EXPECT_EQ(worker->GetStageText(-100), "State 0");
    EXPECT_EQ(worker->GetStageCount(), 0);
}

// The process's anonymous resident memory in KiB; -1 where the kernel does not say.
long AnonymousKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    // Goes through the file word by word, so values and units pass as keys too and simply do not
    // match. If the file or the entry is missing, the loop runs out and -1 is returned.
    while (status >> key) {
        long value = 0;
        if (key == "RssAnon:" && status >> value)
            return value;
    }
    return -1;
}

TEST_F(ThreadTest, AWorkerGoingIdleHandsTheFreedHeapBack)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // GCC tells of a sanitizer by macros, Clang by __has_feature. That test is nested because a
    // preprocessor without __has_feature could not parse the call.
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to find late uses";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to find late uses";
#endif
#endif
    TInstancePtr<EchoWorker> worker(new EchoWorker);
    // Going idle later has to be a change from busy, as SetBusy does nothing when the state stays
    // the same.
    worker->SetBusy(TRUE);
    // 64 MiB in 64 KiB blocks, every sixteenth kept: the holes between them stay mapped.
    constexpr std::size_t kBlock = 64 << 10;
    std::vector<char*> blocks(1024);
    for (char*& block : blocks) {
        block = static_cast<char*>(std::malloc(kBlock));
        ASSERT_NE(block, nullptr);
        // Writing to the block makes its pages resident; untouched memory would not show up in
        // RssAnon.
        std::memset(block, 1, kBlock);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (i % 16 != 15) {
            // Indexes 15, 31, 47 and so on stay: 64 blocks or 4 MiB are kept, and 960 blocks or 60
            // MiB are freed.
            std::free(blocks[i]);
            blocks[i] = nullptr;
        }
    // Measured after the frees, so memory that the allocator gave back by itself does not count
    // for the worker.
    const long held = AnonymousKiB();
    if (held < 0)
        GTEST_SKIP() << "no RssAnon in /proc/self/status";
    worker->SetBusy(FALSE);
    // RssAnon is in KiB, so 32 * 1024 is 32 MiB: a little over half of the 60 MiB freed must go
    // back. The margin leaves room for other changes in the process.
    EXPECT_LT(AnonymousKiB(), held - 32 * 1024);
    // The freed entries were set to null, and freeing null does nothing, so the loop can cover
    // them all.
    for (char* block : blocks)
        std::free(block);
}

TEST_F(ThreadTest, ProgressPausesOutsideTheSharedLock)
{
    // Long enough to tell a wait for the lock from an ordinary delay.
    CThread::SetProgressPause(400);
    TInstancePtr<EchoWorker> slow(new EchoWorker);
    TInstancePtr<EchoWorker> other(new EchoWorker);
    std::thread reporter([&] { slow->SetProgress(2, 10); });
    // Lets the reporter get into its pause, of which about 350 ms are then left.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    other->AddNotify(1); // takes the same lock
    // The new value can be read while the reporter is still pausing, so it is stored before the
    // pause.
    EXPECT_EQ(slow->GetProgress(), 10);
    const auto waited = std::chrono::steady_clock::now() - start;
    reporter.join();
    // With the lock held during the pause, the two calls would take about 350 ms; without it they
    // take next to nothing. 200 ms lies between the two.
    EXPECT_LT(waited, std::chrono::milliseconds(200));
}

// A worker as the design workers write it: a cancelled pass ends by clearing the cancel; it
// keeps its own stage numbering and its own error text.
class ClearingWorker : public CThread
{
public:
    ClearingWorker() : CThread("clearing") {}

    std::atomic<int> cancelledPasses{0}, passes{0};
    std::atomic<bool> busyInPass{false};

    // Differs from the stored number on purpose, 2 becoming 20, so a reader that goes past the
    // override is noticed.
    int GetStage() const override { return GetStageNumber() * 10; }
    std::string GetStageText(int stage) override { return "shown " + std::to_string(stage); }
    int GetStageCount() override { return 7; }
    void Fail(const std::string& text) { SetErrorText(text); }

protected:
    void Run() override
    {
        while (!IsStopped()) {
            // The second check keeps a wake that comes with a stop from running one more pass.
            if (!WaitForWake(100) || IsStopped())
                continue;
            SetBusy(TRUE);
            // IsBusy is false under a cancel even after SetBusy(TRUE), so this holds false for a
            // cancelled pass and true for the one after it.
            busyInPass = IsBusy() != FALSE;
            StoreProgress(2, 40);
            if (IsCancelled())
                ++cancelledPasses;
            // Comes after the cancel has been counted and before the pass ends, so the next
            // request starts without it.
            ClearCancel();
            SetBusy(FALSE);
            // Raised last: a test that sees the new count can rely on everything else the pass has
            // stored.
            ++passes;
        }
    }
    void OnError(std::exception_ptr) override {}
};

TEST_F(ThreadTest, ACancelledWorkerRunsItsNextRequestWithTheCancelCleared)
{
    TInstancePtr<ClearingWorker> worker(new ClearingWorker);
    ASSERT_TRUE(worker->Start());
    // No command is set: the cancel alone wakes the worker for its first pass.
    worker->Cancel();
    ASSERT_TRUE(WaitUntil([&] { return worker->passes == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return worker->IsCancelled() == 0; }))
        << "the cancelled pass cleared the cancel";
    worker->SetCommand(1);
    ASSERT_TRUE(WaitUntil([&] { return worker->passes == 2; }));
    EXPECT_EQ(worker->cancelledPasses, 1) << "only the cancelled pass saw the cancel";
    EXPECT_TRUE(worker->busyInPass) << "a worker whose cancel was cleared is busy again";
    worker->Stop(FALSE);
    ASSERT_TRUE(WaitUntil([&] { return !worker->IsRunning(); }));
}

TEST_F(ThreadTest, TheProgressReaderReadsTheWorkersOwnStageThroughTheBase)
{
    TInstancePtr<ClearingWorker> worker(new ClearingWorker);
    ASSERT_TRUE(worker->Start());
    worker->SetCommand(1);
    ASSERT_TRUE(WaitUntil([&] { return worker->passes == 1; }));
    // Reading through a base reference shows that the reader gets the overrides by virtual calls.
    CThread& base = *worker;
    // The stage from GetStage is also what the text is made from: stored 2, stage 20, text "shown
    // 20".
    const WorkerProgressReading reading = CWorkerProgressReader(base).Read();
    EXPECT_EQ(reading.stage, 20) << "the worker's own numbering, not the stored number";
    EXPECT_EQ(worker->GetStageNumber(), 2);
    EXPECT_EQ(reading.text, "shown 20");
    EXPECT_EQ(reading.stageCount, 7);
    EXPECT_EQ(reading.percent, 40);
    worker->Stop(FALSE);
    ASSERT_TRUE(WaitUntil([&] { return !worker->IsRunning(); }));
}

TEST_F(ThreadTest, ErrorTextAndOwnerLiveInTheBase)
{
    TInstancePtr<ClearingWorker> worker(new ClearingWorker);
    EXPECT_EQ(worker->GetErrorText(), "");
    worker->Fail("first");
    EXPECT_EQ(worker->GetErrorText(), "first");
    // Without an owner the message is dropped, not kept for later: the final list holds a single
    // 3, from the call made after SetOwner.
    worker->PostToOwner(3);
    EXPECT_TRUE(poster.Posts().empty()) << "no owner, no post";
    worker->SetOwner(kOwner);
    worker->PostToOwner(3);
    worker->AddNotify(4);
    // Called without a target, it sends the queue to the owner.
    worker->PostNotifies();
    EXPECT_EQ(poster.Posts(), (Posts{{3, kOwner}, {4, kOwner}}));
}

// Runs stages with the base's own error path.
class KeepingWorker : public CThread
{
public:
    KeepingWorker() : CThread("keeping") {}

protected:
    void Run() override {}
    void OnError(std::exception_ptr) override {}
};

// Records what the worker's error path is told.
class ReportingWorker : public CThread
{
public:
    ReportingWorker() : CThread("reporting") {}

    std::vector<std::string> reported;

protected:
    void Run() override {}
    void OnError(std::exception_ptr) override {}
    // Takes the place of the base's handling, so all texts are kept here in order, repeated ones
    // included.
    void ReportError(const std::string& text) override { reported.push_back(text); }
};

TEST(StageHelper, AnExceptionLeavingAStageIsReportedWithItsTextAndTheStageFails)
{
    const struct Case
    {
        const char* name;
        std::function<void()> fail;
        // The format takes the exception's text after any positions, so position 3 with "short"
        // gives "Error in Stage(3) - short". A position of -1 is printed as it is. The unknown
        // text is used word for word for kinds that have no format or that .known leaves out.
        StageError error;
        std::string text;
    } cases[] = {
        {"run-time error", [] { numrt::error("bad window"); },
         StageError{"Error in Stage() - %s\n", "Unknown"}, "Error in Stage() - bad window\n"},
        {"array-library error", [] { throw CMklException(MklUserError, "no memory"); },
         StageError{"Error in Stage() - %s\n", "Unknown"}, "Error in Stage() - no memory\n"},
        {"with the position", [] { numrt::error("short"); },
         StageError{"Error in Stage(%d) - %s\n", "Unknown", 3}, "Error in Stage(3) - short\n"},
        {"other kind", [] { throw std::runtime_error("not ours"); },
         StageError{"Error in Stage() - %s\n", "Unknown exception in Stage()"},
         "Unknown exception in Stage()"},
        {"with two positions", [] { numrt::error("short"); },
         StageError{"Stage(bank %d, chan %d): %s\n", "Unknown", 2, -1},
         "Stage(bank 2, chan -1): short\n"},
        {"array-library error in its own format",
         [] { throw CMklException(MklUserError, "no memory"); },
         StageError{
             .format = "Run time: %s\n", .unknown = "Unknown", .arrayFormat = "Arrays: %s\n"},
         "Arrays: no memory\n"},
        {"run-time errors only named", [] { throw CMklException(MklUserError, "no memory"); },
         StageError{.format = "Run time: %s\n", .unknown = "Unknown", .known = kRunTimeError},
         "Unknown"},
        {"file error", [] { throw CArchiveException(CArchiveException::endOfFile); },
         StageError{"Error in Stage() - %s\n", "Could not save"}, "Could not save"},
        {"no format: every kind as unknown", [] { numrt::error("bad window"); },
         StageError{nullptr, "Exception in Stage\n"}, "Exception in Stage\n"},
    };
    // Three bodies run for each case because RunStage answers in the body's own type: BOOL gives
    // FALSE, bool gives false, and a body without a result just ends.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInstancePtr<ReportingWorker> worker(new ReportingWorker);
        const BOOL result = worker->RunStage(c.error, [&]() -> BOOL {
            c.fail();
            return TRUE;
        });
        EXPECT_EQ(result, FALSE);
        const bool flag = worker->RunStage(c.error, [&] {
            c.fail();
            return true;
        });
        EXPECT_FALSE(flag);
        int reached = 0;
        worker->RunStage(c.error, [&] {
            c.fail();
            ++reached;
        });
        // The exception leaves the body at once, so the line after the failing call does not run.
        EXPECT_EQ(reached, 0);
        // One report for each of the three runs, all with the same text.
        EXPECT_EQ(worker->reported, (std::vector<std::string>(3, c.text)));
    }
}

TEST(StageHelper, AKindTheStageDoesNotCatchLeavesItAndATextlessStageDropsItsError)
{
    TInstancePtr<ReportingWorker> worker(new ReportingWorker);
    // .caught decides which kinds stay inside the stage, .known which of them are named in the
    // text. An array-library error is outside this .caught and goes on to the caller.
    const StageError runTimeOnly{.format = "%s", .unknown = nullptr, .caught = kRunTimeError};
    EXPECT_THROW(
        worker->RunStage(runTimeOnly, [] { throw CMklException(MklUserError, "no memory"); }),
        CMklException);
    EXPECT_TRUE(worker->reported.empty());
    // With neither text the error is still caught and the stage still answers false, but nothing
    // is reported.
    const StageError quiet{.format = nullptr, .unknown = nullptr, .caught = kRunTimeError};
    EXPECT_FALSE(worker->RunStage(quiet, [] {
        numrt::error("no harm");
        return true;
    }));
    EXPECT_TRUE(worker->reported.empty());
}

TEST(StageHelper, AnErrorMadeAtTheFailureNamesWhereTheStageWas)
{
    TInstancePtr<ReportingWorker> worker(new ReportingWorker);
    // Declared outside the body so that they keep their values when the exception ends the loops.
    int bank = 0, chan = 0;
    // A function instead of a ready StageError: it is called at the failure and reads bank and
    // chan then. A value built before the run would name bank 0, chan 0.
    const auto error = [&] {
        return StageError{.format = "Stage(bank %d, chan %d): %s\n",
                          .unknown = "Unknown",
                          .position = bank,
                          .second = chan};
    };
    const BOOL result = worker->RunStage(error, [&]() -> BOOL {
        // The run stops at bank 2, chan 3, and these are the numbers the report must show.
        for (bank = 0; bank < 4; ++bank)
            for (chan = 0; chan < 6; ++chan)
                if (bank == 2 && chan == 3)
                    numrt::error("too long");
        return TRUE;
    });
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(worker->reported, std::vector<std::string>{"Stage(bank 2, chan 3): too long\n"});
}

TEST(StageHelper, AStageThatSucceedsAnswersItsOwnResultAndReportsNothing)
{
    TInstancePtr<ReportingWorker> worker(new ReportingWorker);
    const StageError error{"%s", "Unknown"};
    // The result keeps the type and value of the body, here an int.
    EXPECT_EQ(worker->RunStage(error, [] { return 7; }), 7);
    EXPECT_TRUE(worker->reported.empty());
}

TEST(StageHelper, TheBaseKeepsTheFirstErrorUntilItIsCleared)
{
    TInstancePtr<KeepingWorker> worker(new KeepingWorker);
    const StageError error{"Error in Stage() - %s\n", "Unknown"};
    worker->RunStage(error, [] { numrt::error("first"); });
    // A text is already stored, so this one is dropped and the cause of the trouble is not covered
    // by what follows from it.
    worker->RunStage(error, [] { numrt::error("second"); });
    EXPECT_EQ(worker->GetErrorText(), "Error in Stage() - first\n");
}

// Commands with the 0x10 bit are requests that run to their end, as a design worker names them.
class RequestWorker : public CThread
{
public:
    RequestWorker() : CThread("requests") {}

    using CThread::EndRunToEnd;
    using CThread::IdleCommand;
    using CThread::SetStage;

protected:
    void Run() override {}
    void OnError(std::exception_ptr) override {}
    // By this bit 0x11 and 0x12 are requests, while 1, 2 and 3 are plain commands that a request
    // can interrupt.
    bool IsRunToEnd(int command) const override { return (command & 0x10) != 0; }
};

TEST(CommandMachine, ARequestRunsToItsEndAndThenTheCommandBeforeItResumes)
{
    // What a step does to the worker: the first three letters-and-words map to SetCommand,
    // EndRunToEnd and Cancel, the last to IdleCommand.
    enum Op { Set, End, Cancel, Idle };
    struct Step
    {
        Op op;
        int value;
        // Compared for Set and End alone; the other steps carry a 0 that is not looked at.
        int answer; // SetCommand's previous command, EndRunToEnd's result
        // The command and the pending state are those after the step. Setting 2 while 0x11 is
        // pending answers 0x11 and leaves it in place; 2 shows up when 0x11 ends.
        int command;
        bool pending;
    };
    const struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // The plain command to go back to once all steps are done. It outlives a failed stage:
        // Idle sets the command to 0, yet 1 is still there to resume.
        int resume;
    } cases[] = {
        {"served, then the command before it",
         {{Set, 1, 0, 1, false}, {Set, 0x11, 1, 0x11, true}, {End, 0x11, TRUE, 1, false}},
         1},
        {"a command set meanwhile waits for the end",
         {{Set, 1, 0, 1, false},
          {Set, 0x11, 1, 0x11, true},
          {Set, 2, 0x11, 0x11, true},
          {End, 0x11, TRUE, 2, false}},
         2},
        {"a second request replaces the first, the way back stays",
         {{Set, 1, 0, 1, false},
          {Set, 0x11, 1, 0x11, true},
          {Set, 0x12, 0x11, 0x12, true},
          {End, 0x11, FALSE, 0x12, true},
          {End, 0x12, TRUE, 1, false}},
         1},
        {"cancel drops the request for the command before it",
         {{Set, 2, 0, 2, false},
          {Set, 0x11, 2, 0x11, true},
          {Cancel, 0, 0, 2, false},
          {End, 0x11, FALSE, 2, false},
          {Set, 0x12, 2, 0x12, true}},
         2},
        {"cancel leaves a plain command", {{Set, 3, 0, 3, false}, {Cancel, 0, 0, 3, false}}, 3},
        {"a failed stage idles the worker",
         {{Set, 1, 0, 1, false}, {Set, 0x11, 1, 0x11, true}, {Idle, 0, 0, 0, false}},
         1},
        {"stop is final",
         {{Set, 0x11, 0, 0x11, true},
          {Set, kStopCommand, 0x11, kStopCommand, false},
          {Set, 1, kStopCommand, kStopCommand, false},
          {Set, 0x12, kStopCommand, kStopCommand, false},
          {Cancel, 0, 0, kStopCommand, false},
          {End, 0x11, FALSE, kStopCommand, false},
          {Idle, 0, 0, kStopCommand, false}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh worker for each case, with no thread started, so the command changes by the
        // steps alone.
        TInstancePtr<RequestWorker> worker(new RequestWorker);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            switch (step.op) {
            case Set:
                EXPECT_EQ(worker->SetCommand(step.value), step.answer);
                break;
            case End:
                // Answers FALSE when the value is no longer the pending request. After 0x12 has
                // replaced 0x11, ending 0x11 changes nothing, and ending 0x12 brings back command
                // 1.
                EXPECT_EQ(worker->EndRunToEnd(step.value), step.answer);
                break;
            case Cancel:
                worker->Cancel();
                worker->ClearCancel(); // the worker took it
                break;
            case Idle:
                worker->IdleCommand();
                break;
            }
            EXPECT_EQ(worker->GetCommand(), step.command);
            EXPECT_EQ(worker->IsRunToEndPending() != FALSE, step.pending);
        }
        EXPECT_EQ(worker->GetCommandToResume(), c.resume);
    }
}

TEST(CommandMachine, ARequestStartsAtStageZero)
{
    TInstancePtr<RequestWorker> worker(new RequestWorker);
    // A stage left over from earlier work, which the first request must reset.
    worker->SetStage(5);
    worker->SetCommand(0x11);
    EXPECT_EQ(worker->GetStageNumber(), 0);
    worker->SetStage(1);
    worker->SetCommand(0x12);
    EXPECT_EQ(worker->GetStageNumber(), 1) << "a replacing request goes on from where it is";
    // A plain command given while a request is pending waits its turn, so it does not touch the
    // stage either.
    worker->SetCommand(3);
    EXPECT_EQ(worker->GetStageNumber(), 1);
}

// Destroyed under the numerical lock, as every worker that holds run-time arrays is.
class NumericWorker : public CThread
{
public:
    // The flag is optional: the worker that only does state work in the test passes none.
    explicit NumericWorker(std::atomic<bool>* destroying = nullptr)
        : CThread("numeric"), m_destroying(destroying)
    {
    }
    ~NumericWorker() override
    {
        // Raised before the lock is asked for, so the test learns that the destructor has begun
        // even though it cannot go on.
        if (m_destroying)
            *m_destroying = true;
        CNumericLockScope numeric;
    }

protected:
    void Run() override {}
    void OnError(std::exception_ptr) override {}

private:
    std::atomic<bool>* m_destroying;
};

TEST_F(ThreadTest, ALastReleaseWaitingForTheNumericLockBlocksNoOtherWorker)
{
    // A running worker takes the numerical lock, then the state lock (busy, notifications); a
    // worker released meanwhile waits in its destructor for the numerical lock and must not
    // hold the state lock while it waits.
    std::atomic<bool> destroying{false};
    auto* released = new NumericWorker(&destroying);
    // A plain pointer with one counted reference, so the Release on the other thread is the last
    // one and runs the destructor there.
    released->AddRef();
    TInstancePtr<NumericWorker> running(new NumericWorker);
    CMatlabContext context;
    // The test thread holds the numerical lock, which keeps the destructor waiting until LeaveAll.
    context.Enter();
    std::thread releaser([&] { released->Release(); });
    ASSERT_TRUE(WaitUntil([&] { return destroying.load(); }));
    // Runs on a thread of its own so that the test can give up waiting if the state lock is
    // blocked.
    auto stateWork = std::async(std::launch::async, [&] {
        running->SetBusy(TRUE);
        running->AddNotify(1);
        running->SetBusy(FALSE);
    });
    // The outcome is kept and checked at the end, since the lock has to be freed and the threads
    // finished first.
    const bool done = stateWork.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    // Must come before the join: the releaser cannot end while its destructor waits for this lock.
    context.LeaveAll();
    releaser.join();
    stateWork.wait();
    EXPECT_TRUE(done) << "the state lock was held by a destructor waiting for the numeric lock";
}

TEST(NumericLock, ReenteredThreeLevelsAndFreedByTheHolder)
{
    // An owner of 0 means that nobody holds the lock.
    EXPECT_EQ(GetNumericLockOwner(), 0u);
    {
        CMatlabContext holder;
        holder.Enter();
        holder.Enter();
        {
            CNumericLockScope nested; // a converter inside the calculation
            // Two entries by the holder and one by the scope: the depth belongs to the lock and
            // counts them together.
            EXPECT_EQ(GetNumericLockDepth(), 3);
        }
        holder.Enter();
        // The holder counts its own entries, 2 + 1 = 3; the scope has already left and does not
        // appear here.
        EXPECT_EQ(holder.GetEnterCount(), 3);
        EXPECT_EQ(GetNumericLockOwner(), GetCurrentThreadId());
        holder.Leave();
        EXPECT_EQ(GetNumericLockOwner(), GetCurrentThreadId());
        // Destroyed while entered twice: it leaves twice.
    }
    // One Leave and the two made by the destructor balance the holder's three entries.
    EXPECT_EQ(GetNumericLockDepth(), 0);
    EXPECT_EQ(GetNumericLockOwner(), 0u);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        CMatlabContext c;
        c.Enter();
        entered = true;
    });
    other.join();
    EXPECT_TRUE(entered) << "the lock is free for other threads";
    EXPECT_EQ(GetNumericLockOwner(), 0u);
}

TEST(NumericLock, AnotherThreadWaitsWhileItIsHeld)
{
    CMatlabContext holder;
    holder.Enter();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        CMatlabContext c;
        c.Enter();
        entered = true;
        EXPECT_NE(GetNumericLockOwner(), 0u);
    });
    // Gives the other thread time to reach Enter, where it has to stay.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    // Freed by hand, because the holder's destructor would run after the join, and the join waits
    // for the thread that needs the lock.
    holder.LeaveAll();
    other.join();
    EXPECT_TRUE(entered);
}

// A worker's own holder is entered by its thread and by the user-interface thread (a setter
// that converts arrays): every entry and leave counts, so the holder ends counted as free.
TEST(NumericLock, OneHolderOnTwoThreadsCountsEveryEntryAndLeave)
{
    CMatlabContext shared;
    const auto work = [&] {
        // Each round is balanced, so two threads make 8000 entries and 8000 leaves. A single lost
        // update of the count would leave it off zero.
        for (int i = 0; i < 2000; ++i) {
            shared.Enter();
            shared.Enter();
            shared.Leave();
            shared.Leave();
        }
    };
    std::thread other(work);
    // The same work on the test thread, so that both use the one holder at the same time.
    work();
    other.join();
    EXPECT_EQ(shared.GetEnterCount(), 0);
    EXPECT_EQ(GetNumericLockOwner(), 0u);
}

} // namespace
