// The progress dialog's controller, driven without a window.
#include "device/BoxCfgProgress.h"

#include "BoxCfgWorkerSupport.h"

#include "common/SorvanException.h"

#include <gtest/gtest.h>

namespace {

using namespace boxcfg_worker_test;

// Polling is done by calling OnTimer by hand, and time comes from the fixture's clock, so no
// window or real timer takes part. The two counters record which callback the controller chose at
// the end of a job.
class ProgressTest : public WorkerFixture
{
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        MakeTriAmpStereo(m_config.Get());
        MakeWorker(&m_link);
        m_progress = std::make_unique<CBoxCfgProgress>(&m_clock);
        m_progress->m_onRereadEq = [this] { ++m_rereads; };
        m_progress->m_onResetDeviceState = [this] { ++m_resets; };
    }
    // The controller goes first because it was handed a plain pointer to the worker, which the
    // base fixture looks after.
    void TearDown() override
    {
        m_progress.reset();
        WorkerFixture::TearDown();
    }
    // The dialog opens on a job and polls it until polling stops.
    void Open(UINT job)
    {
        // The order matters: the model is loaded and the job chosen before Init, which starts the
        // worker's thread.
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
        m_worker->SetJob(job);
        m_progress->SetWorker(m_worker.get());
        m_progress->Init();
        ASSERT_TRUE(m_worker->IsRunning());
        ASSERT_TRUE(WaitUntil([&] {
            m_progress->OnTimer();
            return !m_progress->IsPolling();
        }));
    }

    FakeLink m_link;
    std::unique_ptr<CBoxCfgProgress> m_progress;
    int m_rereads = 0;
    int m_resets = 0;
};

TEST_F(ProgressTest, WithoutAWorkerTheDialogCannotOpen)
{
    try {
        m_progress->Init();
        FAIL() << "no exception";
    } catch (const CSorvanException& e) {
        EXPECT_EQ(e.GetCode(), CSorvanException::kMissingObject);
    }
}

// Steps count from 0, so the second of two stages is step 1. Success resets the device state and
// does not reread the equaliser; a failed job does the opposite.
TEST_F(ProgressTest, AnExportWithoutNameEndsAtTheSecondOfTwoStages)
{
    Open(2);
    EXPECT_EQ(m_progress->GetStepCount(), 2);
    EXPECT_EQ(m_progress->GetCurrentStep(), 1);
    EXPECT_EQ(m_progress->GetStepText(1), "Configuration complete");
    EXPECT_EQ(m_progress->GetProgressPosition(), 100);
    EXPECT_TRUE(m_progress->IsCompleted());
    EXPECT_FALSE(m_progress->HasError());
    EXPECT_TRUE(m_progress->IsOkShown());
    EXPECT_FALSE(m_progress->IsCancelShown());
    EXPECT_EQ(m_progress->GetStepState(0), CBoxCfgProgress::StepState::Done);
    EXPECT_EQ(m_resets, 1);
    EXPECT_EQ(m_rereads, 0);
    EXPECT_FALSE(m_progress->NeedsTimer());
}

TEST_F(ProgressTest, CloseWhenDoneClosesASecondAfterSuccessOnly)
{
    m_progress->SetCloseWhenDone(true);
    Open(1);
    ASSERT_TRUE(m_progress->IsCompleted());
    EXPECT_EQ(m_progress->GetCurrentStep(), 4);
    // The OK button stays hidden since the dialog will close by itself, and the timer is kept
    // alive for that.
    EXPECT_FALSE(m_progress->IsOkShown());
    EXPECT_TRUE(m_progress->NeedsTimer());
    // One millisecond short of the delay must not close the dialog, and reaching it exactly must.
    m_clock.Advance(CBoxCfgProgress::kCloseDelayMs - 1);
    m_progress->OnTimer();
    EXPECT_FALSE(m_progress->WantsClose());
    m_clock.Advance(1);
    m_progress->OnTimer();
    EXPECT_TRUE(m_progress->WantsClose());
}

TEST_F(ProgressTest, AFailedJobMarksItsStageAndNeverCloses)
{
    m_progress->SetCloseWhenDone(true);
    // With the link down, job 1 fails in its first stage, so the later stages stay pending.
    m_link.m_bLinkOK = 0;
    Open(1);
    EXPECT_TRUE(m_progress->HasError());
    EXPECT_FALSE(m_progress->IsCompleted());
    EXPECT_EQ(m_progress->GetCurrentStep(), 0);
    EXPECT_EQ(m_progress->GetStepState(0), CBoxCfgProgress::StepState::Failed);
    EXPECT_EQ(m_progress->GetStepLine(0), "Initializing (Error)");
    EXPECT_EQ(m_progress->GetStepState(1), CBoxCfgProgress::StepState::Pending);
    EXPECT_TRUE(m_progress->IsCancelShown());
    EXPECT_EQ(m_rereads, 1);
    EXPECT_EQ(m_resets, 0);
    // Ten times the delay passes to show that an error keeps the dialog open even though closing
    // was requested.
    m_clock.Advance(10 * CBoxCfgProgress::kCloseDelayMs);
    m_progress->OnTimer();
    EXPECT_FALSE(m_progress->WantsClose());
    EXPECT_FALSE(m_progress->NeedsTimer());
}

TEST_F(ProgressTest, DestroyingTheDialogDuringATransferCancelsIt)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    m_link.m_step = 1;
    std::atomic<bool> inTransfer{false};
    // The sleep of 100 ms serves as the sign that the transfer is under way. The flag is atomic
    // because the hook can run on the worker's thread.
    m_clock.m_onSleep = [&](DWORD ms) {
        if (ms == 100)
            inTransfer = true;
    };
    m_worker->SetJob(1);
    m_progress->SetWorker(m_worker.get());
    m_progress->Init();
    ASSERT_TRUE(WaitUntil([&] { return inTransfer.load(); }));
    m_progress.reset(); // the window goes
    // The worker outlives the controller, so the test waits for its job to end before it reads the
    // calls and drops the hook, which refers to a local flag.
    ASSERT_TRUE(WaitUntil([&] { return m_worker->IsJobDone() && !m_worker->IsJobRunning(); }));
    m_clock.m_onSleep = nullptr;
    EXPECT_EQ(m_link.Calls().back(), "cancel");
    // A cancelled job is neither a failure nor a success: nothing is posted as failed, and the
    // stage is not -2.
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_FAILED), 0);
    EXPECT_NE(m_worker->GetStageNumber(), -2);
}

} // namespace
