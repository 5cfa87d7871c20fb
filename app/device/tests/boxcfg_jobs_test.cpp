// The configuration worker's job machine: stages, texts, posts, queueing, cancelling and the
// device check.
#include "BoxCfgWorkerSupport.h"

#include "shell/WorkerProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

using namespace boxcfg_worker_test;

// Runs the worker against a fake link, clock and poster. The clock's hook is called at the
// worker's pauses, and the length of a pause tells where the worker is: 200 ms at a stage report,
// 100 ms at a poll of the transfer. Tests look at the worker or interfere with it from there, and
// afterwards check the link's calls, the posts and the final stage number, which is -2 for a
// finished job and -1 for a failed one.
class JobTest : public WorkerFixture
{
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        // The configuration is filled before the worker is made, so every test starts from a
        // complete tri-amp stereo set.
        MakeTriAmpStereo(m_config.Get());
        MakeWorker(&m_link);
    }

    FakeLink m_link;
};

TEST_F(JobTest, EachJobShowsItsStagesAndTextsInOrder)
{
    struct Case
    {
        UINT job;
        int count;
        std::vector<std::string> texts;
    };
    // The position of a text is its stage number, so job 1 saves in stage 3 and ends in stage 4.
    const Case cases[] = {
        {1,
         5,
         {"Initializing", "Creating the combined filter sets", "Compressing the filters",
          "Saving filters to the Tavo", "Configuration complete"}},
        {2, 2, {"Creating the combined filter sets", "Configuration complete"}},
        {3,
         3,
         {"Loading filters from the Tavo", "Decompressing the filters", "Filter read complete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        // What a progress display holding only the base would see at each report: the
        // display stage and its text.
        const CWorkerProgressReader reader(*m_worker);
        std::vector<int> stages;
        std::vector<std::string> shown;
        m_clock.m_onSleep = [&](DWORD ms) {
            // Only the pauses of 200 ms belong to stage reports; polls and other waits are passed
            // over.
            if (ms != 200)
                return;
            const WorkerProgressReading reading = reader.Read();
            // A stage seen again at the next report is noted once, so the list holds the changes
            // of stage only.
            if (stages.empty() || stages.back() != reading.stage) {
                stages.push_back(reading.stage);
                shown.push_back(reading.text);
                EXPECT_EQ(reading.stageCount, c.count);
            }
        };
        RunJob(c.job);
        // The hook refers to variables of this loop pass, so it is removed before they go out of
        // scope.
        m_clock.m_onSleep = nullptr;
        // GetStageNumber gives the outcome, -2 for finished, while GetStage gives the stage to
        // display, which stays at the last one.
        EXPECT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
        // The final stage appears once the job has finished.
        if (stages.empty() || stages.back() != m_worker->GetStage()) {
            stages.push_back(m_worker->GetStage());
            // The value -100 is no stage of its own; it asks for the text of the stage now
            // displayed.
            shown.push_back(m_worker->GetStageText(-100));
        }
        EXPECT_EQ(m_worker->GetStageCount(), c.count);
        std::vector<int> expected;
        for (int i = 0; i < c.count; ++i)
            expected.push_back(i);
        // Comparing with 0, 1, 2 and so on up to the count shows that no stage is skipped,
        // repeated or shown out of order.
        EXPECT_EQ(stages, expected);
        EXPECT_EQ(shown, c.texts);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(m_worker->GetStageText(i), c.texts[static_cast<std::size_t>(i)]);
        // The index just past the last stage gives an empty text, whereas -1 gives the error text
        // whichever job is set.
        EXPECT_EQ(m_worker->GetStageText(c.count), "");
        EXPECT_EQ(m_worker->GetStageText(-1), "An error occured whilst writing to the Tavo");
        EXPECT_EQ(m_worker->GetProgress(), 100);
    }
}

TEST_F(JobTest, OtherJobNumbersAreIgnoredAndLeaveTheCounterAlone)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    const long before = DeviceJobCounter::Get();
    long highest = before;
    // Keeps the highest count seen at any pause, since a job that had started and ended between
    // two looks would leave the counter as it was.
    m_clock.m_onSleep = [&](DWORD) { highest = std::max(highest, DeviceJobCounter::Get()); };
    m_worker->SetJob(7);
    // An ignored job does not come to an end that could be waited for, so the thread is started
    // directly and the test waits for pauses instead.
    m_worker->StartThread();
    // A few passes of the loop go by: each begins with a pause.
    ASSERT_TRUE(WaitUntil([&] { return m_clock.Sleeps().size() >= 2; }));
    m_clock.m_onSleep = nullptr;
    EXPECT_EQ(highest, before);
    EXPECT_EQ(m_worker->GetStageCount(), 0);
    EXPECT_EQ(m_worker->GetStageText(0), "");
    EXPECT_EQ(m_worker->GetStage(), 0);
    EXPECT_TRUE(m_link.Calls().empty());
    EXPECT_TRUE(m_poster.Posts().empty());
}

TEST_F(JobTest, AJobSetWhileAnotherRunsIsQueuedBehindIt)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    std::atomic<int> running{0}, most{0};
    std::atomic<bool> queued{false};
    m_link.m_step = 10; // the transfer takes several polls
    m_clock.m_onSleep = [&](DWORD ms) {
        // The exchange lets only the first poll set the read; later polls find the flag already
        // true.
        if (ms == 100 && !queued.exchange(true)) {
            // The write is in its transfer: the owner sets a read.
            EXPECT_EQ(m_worker->SetJob(3), 1u);
            EXPECT_EQ(m_worker->GetJob(), 1u);
        }
        const int now = DeviceJobCounter::Get();
        most = std::max(most.load(), now);
        running = now;
    };
    m_worker->SetJob(1);
    m_worker->StartThread();
    ASSERT_TRUE(WaitUntil([&] { return queued.load(); }));
    ASSERT_TRUE(WaitUntil([&] {
        // All three conditions are needed: without the job number, the end of the write could be
        // taken for the end of the read.
        return m_worker->GetJob() == 3u && m_worker->IsJobDone() && !m_worker->IsJobRunning();
    }));
    m_clock.m_onSleep = nullptr;
    EXPECT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
    // The read began only after the write's last call: never two jobs at once.
    const std::vector<std::string> calls = m_link.Calls();
    const auto save = std::find(calls.begin(), calls.end(), "Save 0");
    const auto load = std::find(calls.begin(), calls.end(), "Load 0");
    ASSERT_NE(save, calls.end());
    ASSERT_NE(load, calls.end());
    // Both iterators point into the same list of calls, so the smaller one is the earlier call.
    EXPECT_LT(save, load);
    EXPECT_EQ(*(load - 1), "Getstat"); // the write's closing status, then the read's first call
    // Each of the two jobs posts its own results, so queueing the read does not swallow the
    // message of the write.
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_RESULTS), 2);
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_FAILED), 0);
    // One job holds the counter once, a read twice around its transfer.
    EXPECT_LE(most.load(), 2);
}

TEST_F(JobTest, AWakeUpAfterAFinishedJobDoesNothing)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    RunJob(2);
    ASSERT_EQ(m_poster.Count(ID_BOXCFG_RESULTS), 1);
    const std::size_t sleeps = m_clock.Sleeps().size();
    m_worker->Cancel(); // wakes the thread
    // Waits for at least two further pauses. As each pass of the loop begins with one, a whole
    // pass has then gone by since the wake-up, and a repeated job would have had its chance to
    // post.
    ASSERT_TRUE(WaitUntil([&] { return m_clock.Sleeps().size() > sleeps + 1; }));
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_RESULTS), 1);
    EXPECT_EQ(m_worker->GetStageNumber(), -2);
}

TEST_F(JobTest, CheckDeviceRefusesWhatTheWorkerCannotWrite)
{
    struct Case
    {
        const char* name;
        int linkOK;
        unsigned config;
        std::uint32_t firmware;
        float rate;
        const char* text;
    };
    // Each row spoils one thing. The three config values differ from the accepted 0x00364100 in a
    // single field, and the last row joins a rate of 96000 with a firmware that does not offer it.
    const Case cases[] = {
        {"no link", 0, 0x00364100, kOwnFirmware, 48000, "No connection to the Tavo"},
        {"bank name size", 1, 0x00364080, kOwnFirmware, 48000, "Invalid Profile name size"},
        {"five profiles", 1, 0x00365100, kOwnFirmware, 48000, "Invalid number of profiles"},
        {"eight outputs", 1, 0x00384100, kOwnFirmware, 48000, "Invalid number of output channels"},
        {"96 kHz", 1, 0x00364100, 0x00590602, 96000, "96kHz filtering not supported on this Tavo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_link.m_bLinkOK = c.linkOK;
        // Both records are set alike, so the check meets the same device whichever of them it
        // asks.
        m_host.m_info = m_host.m_cached = Device(c.firmware, 4, c.config);
        m_owner->m_rate = c.rate;
        // The poster keeps counting over all cases, so one more failure than before is expected
        // and not a fixed number.
        const std::size_t failures = static_cast<std::size_t>(m_poster.Count(ID_BOXCFG_FAILED));
        // Loading comes after the rate is set, as the worker takes its settings from the owner at
        // this point.
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        RunJob(1);
        EXPECT_EQ(m_worker->GetStageNumber(), -1);
        EXPECT_EQ(m_worker->GetStage(), -1);
        EXPECT_EQ(m_worker->GetErrorText(), c.text);
        EXPECT_EQ(static_cast<std::size_t>(m_poster.Count(ID_BOXCFG_FAILED)), failures + 1);
        // The refusal comes before the first command, so nothing on the device has been touched.
        EXPECT_TRUE(m_link.Calls().empty());
    }
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_RESULTS), 0);
    // Job 2 does not check the device.
    m_link.m_bLinkOK = 0;
    m_host.m_info = m_host.m_cached = Device(kOwnFirmware, 4);
    m_owner->m_rate = 48000;
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    RunJob(2);
    EXPECT_EQ(m_worker->GetStageNumber(), -2);
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_RESULTS), 1);
}

// The library itself, with the names of the calls that reach it.
class RecordingCalls : public IRindleCalls
{
public:
    std::vector<numrt::Array> Call(const std::string& name, int nargout,
                                   const std::vector<numrt::Array>& inputs) override
    {
        {
            // The lock covers the list alone and is released before the library call, so Names
            // does not have to wait for a long computation.
            std::lock_guard lock(m_mutex);
            m_names.push_back(name);
        }
        // Passes the call on to the real library, so the job works with true results and can run
        // to its end.
        return GetRindleCalls().Call(name, nargout, inputs);
    }
    std::vector<std::string> Names()
    {
        // Returns a copy made under the lock, because the worker's thread may add a name
        // meanwhile.
        std::lock_guard lock(m_mutex);
        return m_names;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_names;
};

TEST_F(JobTest, TheJobsNumericalWorkGoesThroughTheWorkersInterface)
{
    RecordingCalls calls;
    // Replaces the worker made in SetUp by one that calls the library through the recorder.
    MakeWorker(&m_link, &calls);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    RunJob(2);
    ASSERT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
    // The worker uses the recorder, which is local to this test, so the thread has to end before
    // the recorder does. The list of names is then final too.
    StopWorker();
    const std::vector<std::string> names = calls.Names();
    for (const char* name : {"Xoverdesign", "combinefilter"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST_F(JobTest, CancellingDuringTheTransferEndsWithoutErrorOrFinish)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    // Steps of 5 stretch the transfer over many polls, so it is still under way when the first of
    // them cancels.
    m_link.m_step = 5;
    std::atomic<bool> cancelled{false};
    m_clock.m_onSleep = [&](DWORD ms) {
        if (ms == 100 && !cancelled.exchange(true))
            m_worker->Cancel();
    };
    RunJob(1);
    m_clock.m_onSleep = nullptr;
    const std::vector<std::string> calls = m_link.Calls();
    ASSERT_FALSE(calls.empty());
    // The cancel must reach the device as well, and nothing may be sent after it.
    EXPECT_EQ(calls.back(), "cancel");
    // A cancelled job counts neither as finished nor as failed, and so posts neither message.
    EXPECT_NE(m_worker->GetStageNumber(), -2);
    EXPECT_NE(m_worker->GetStageNumber(), -1);
    EXPECT_EQ(m_worker->GetErrorText(), "");
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_FAILED), 0);
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_RESULTS), 0);
    EXPECT_EQ(m_worker->IsCancelled(), 0) << "the cancel ends with the cancelled job";
    EXPECT_TRUE(m_worker->IsRunning()) << "the same thread runs the next job";
    // The next job runs as usual, busy while it runs.
    std::vector<BOOL> busy;
    // Looks at the busy state only at stage reports, when the job is certainly in progress.
    m_clock.m_onSleep = [&](DWORD ms) {
        if (ms == 200)
            busy.push_back(m_worker->IsBusy());
    };
    RunJob(2);
    m_clock.m_onSleep = nullptr;
    EXPECT_EQ(m_worker->GetStageNumber(), -2);
    ASSERT_FALSE(busy.empty());
    EXPECT_EQ(busy.front(), TRUE) << "a cleared cancel no longer hides the busy state";
}

TEST_F(JobTest, CancellingEitherTransferCancelsItWithoutErrorOrResults)
{
    const struct
    {
        UINT job;
        const char* transfer;
    } cases[] = {{1, "Pwrite"}, {3, "Pread"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        // The worker still at hand uses another link, so it is stopped before a new one is made. A
        // fresh link per case keeps the calls of the two transfers apart.
        StopWorker();
        FakeLink link;
        // The counts are taken before the job, since the poster is shared by both cases.
        const int failed = m_poster.Count(ID_BOXCFG_FAILED);
        const int results = m_poster.Count(ID_BOXCFG_RESULTS);
        MakeWorker(&link);
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        link.m_step = 5;
        std::atomic<bool> cancelled{false};
        m_clock.m_onSleep = [&](DWORD ms) {
            if (ms == 100 && !cancelled.exchange(true))
                m_worker->Cancel();
        };
        RunJob(c.job);
        m_clock.m_onSleep = nullptr;
        const std::vector<std::string> calls = link.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.back(), "cancel");
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the call before the cancel begins with the transfer's name.
        EXPECT_EQ(calls[calls.size() - 2].rfind(c.transfer, 0), 0u) << calls[calls.size() - 2];
        EXPECT_TRUE(cancelled.load());
        EXPECT_EQ(m_worker->GetErrorText(), "");
        EXPECT_NE(m_worker->GetStageNumber(), -1);
        EXPECT_NE(m_worker->GetStageNumber(), -2);
        EXPECT_EQ(m_poster.Count(ID_BOXCFG_FAILED), failed);
        EXPECT_EQ(m_poster.Count(ID_BOXCFG_RESULTS), results);
        // The link lives only as long as this loop pass, so the worker must have let go of it by
        // then.
        StopWorker();
    }
}

TEST_F(JobTest, AWriteCancelledWhileItsImageIsBuiltSendsNoImage)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    // Cancelled as the stage that builds the image is reported, before its first step.
    std::atomic<bool> cancelled{false};
    m_clock.m_onSleep = [&](DWORD ms) {
        // Stage 3 of job 1 is the saving stage. Its report comes before the image is built, so the
        // cancel is already set when the building starts.
        if (ms == 200 && m_worker->GetStageNumber() == 3 && !cancelled.exchange(true))
            m_worker->Cancel();
    };
    RunJob(1);
    m_clock.m_onSleep = nullptr;
    EXPECT_TRUE(cancelled.load());
    EXPECT_EQ(m_worker->GetErrorText(), "");
    // Calls made earlier in the job are allowed; only those that begin with one of these two names
    // would show that the image was still sent.
    for (const std::string& call : m_link.Calls()) {
        EXPECT_NE(call.rfind("Pwrite", 0), 0u) << call;
        EXPECT_NE(call.rfind("Benable", 0), 0u) << call;
    }
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_FAILED), 0);
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_RESULTS), 0);
}

TEST_F(JobTest, QueuedJobsRunInTheOrderTheyWereQueued)
{
    // Both orders are tried because a queue sorted by job number would pass one of them by chance.
    for (const std::vector<UINT>& queued : {std::vector<UINT>{3, 2}, std::vector<UINT>{2, 3}}) {
        SCOPED_TRACE(testing::Message() << queued[0] << " then " << queued[1]);
        StopWorker();
        FakeLink link;
        const int failed = m_poster.Count(ID_BOXCFG_FAILED);
        MakeWorker(&link);
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        link.m_step = 10; // the write's transfer takes several polls
        std::atomic<bool> set{false};
        m_clock.m_onSleep = [&](DWORD ms) {
            // Both jobs are set within one pause, so they wait together behind the running write.
            if (ms == 100 && !set.exchange(true))
                for (UINT job : queued)
                    m_worker->SetJob(job);
        };
        std::mutex mutex;
        std::vector<UINT> finished;
        // GetJob still names the finished job while its results are posted, which makes the list a
        // record of the order of completion.
        m_poster.m_onPost = [&](UINT command) {
            if (command == ID_BOXCFG_RESULTS) {
                std::lock_guard lock(mutex);
                finished.push_back(m_worker->GetJob());
            }
        };
        m_worker->SetJob(1);
        m_worker->StartThread();
        ASSERT_TRUE(WaitUntil([&] {
            // The list is filled from the post hook while this thread reads its size, hence the
            // lock on both sides.
            std::lock_guard lock(mutex);
            return finished.size() == 3 && m_worker->IsJobDone() && !m_worker->IsJobRunning();
        }));
        m_clock.m_onSleep = nullptr;
        m_poster.m_onPost = nullptr;
        EXPECT_EQ(finished, (std::vector<UINT>{1, queued[0], queued[1]}));
        EXPECT_EQ(m_poster.Count(ID_BOXCFG_FAILED), failed) << m_worker->GetErrorText();
        StopWorker();
    }
}

TEST_F(JobTest, EveryPauseGoesThroughTheClock)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    RunJob(1);
    ASSERT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
    // Five reports of 200 ms, 5 ms before the post, 250 ms twice after saving.
    std::uint64_t reports = 0, finishing = 0;
    for (DWORD s : m_clock.Sleeps()) {
        // A comparison adds 1 when it holds and 0 otherwise, so this counts the pauses of that
        // length.
        reports += s == 200;
        finishing += s == 250;
    }
    EXPECT_EQ(reports, 5u);
    EXPECT_EQ(finishing, 2u);
    // The fixed pauses add up to 5 * 200 + 5 + 2 * 250 = 1505 ms. The polls of the transfer come
    // on top, so this is a lower bound.
    EXPECT_GE(m_clock.Asked(), 1505u);
}

TEST_F(JobTest, TheTransferMovesTheProgressFromTwentyToOneHundredTwentyOf120)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    m_link.m_step = 10;
    std::vector<int> seen;
    // Stays at -1 if no results are posted, which the last check would then report.
    int atPost = -1;
    m_clock.m_onSleep = [&](DWORD ms) {
        if (ms == 100)
            seen.push_back(m_worker->GetProgress());
    };
    m_poster.m_onPost = [&](UINT command) {
        if (command == ID_BOXCFG_RESULTS)
            atPost = m_worker->GetProgress();
    };
    RunJob(1);
    m_clock.m_onSleep = nullptr;
    m_poster.m_onPost = nullptr;
    std::vector<int> expected;
    // The ten polls see 0 to 90 percent. In whole numbers the first gives 80 * 20 / 120 = 13, the
    // second 80 * 30 / 120 = 20 and the last 80 * 110 / 120 = 73; a complete transfer gives 80,
    // the value expected at the post.
    for (int percent = 0; percent < 100; percent += 10)
        expected.push_back(80 * (percent + 20) / 120);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(atPost, 80);
}

TEST_F(JobTest, TheFirstWordOfTheReadImageChoosesItsBuilder)
{
    const struct
    {
        int word0;
        bool partner;
    } cases[] = {{2, false}, {3, false}, {4, false}, {5, false}, {0x1001, true}, {0x1002, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word0);
        // Apart from its first word the image is all zeros, so nothing else in it can steer the
        // choice.
        std::vector<int> image(49152, 0);
        image[0] = c.word0;
        m_link.m_area = image;
        RunJob(3);
        // Compares addresses, so it must be the very block the worker owns. The cast gives both
        // branches the common base type, which the conditional needs because the two blocks are of
        // different classes.
        EXPECT_EQ(m_worker->GetFlashBlock(),
                  c.partner ? static_cast<const CFilterFlashBlock*>(&m_worker->GetZefBlock())
                            : &m_worker->GetKwtBlock());
        EXPECT_EQ(m_worker->GetFlashBlock()->Version(), c.word0);
    }
}

} // namespace
