// The progress dialog as the user sees it: rendered offscreen at each stage of a write, after a
// failure and at the end of an export.
#include "device/ui/BoxCfgProgressDlg.h"

#include "BoxCfgWorkerSupport.h"
#include "DeviceUiTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>

namespace {

using namespace boxcfg_worker_test;

// Shows the progress dialog while a worker runs a write or an export on its own thread, against a
// fake link and a fake clock. The tests load the model into the worker, choose a job, hand the
// worker to the dialog and start it, then call Poll by hand to bring the display up to date. Hooks
// on the clock's sleep tell a test where the worker is and can hold it there. Waiting for the job
// to end before a hook is removed keeps the two threads apart.
class DialogTest : public WorkerFixture
{
protected:
    void SetUp() override
    {
        App();
        WorkerFixture::SetUp();
        MakeTriAmpStereo(m_config.Get());
        MakeWorker(&m_link);
        std::filesystem::create_directories(SORVAN_TEST_OUTPUT_DIR);
    }

    void Shoot(QWidget& dialog, const std::string& name)
    {
        App().processEvents();
        const std::string path = std::string(SORVAN_TEST_OUTPUT_DIR) + "/" + name + ".png";
        EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path)));
    }

    // Depends on the step labels being the first labels found in the dialog, in step order.
    static QString StepText(QWidget& dialog, int step)
    {
        return dialog.findChildren<QLabel*>().at(step)->text();
    }

    FakeLink m_link;
};

TEST_F(DialogTest, AWriteShownStageByStage)
{
    // The worker waits at each report until the picture is taken.
    std::mutex mutex;
    std::condition_variable changed;
    int reached = 0, released = 0, transferPolls = 0;
    // Runs on the worker's thread. Sleeps of 200 ms mark the stage reports and those of 100 ms the
    // polls of the transfer, of which just the third is held; other sleeps pass straight through.
    // That makes six stops, one for each picture.
    m_clock.m_onSleep = [&](DWORD ms) {
        if (ms == 100 && ++transferPolls != 3)
            return;
        if (ms != 200 && ms != 100)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        ++reached;
        changed.notify_all();
        // Holds the worker until the test has released this stop; the wait frees the mutex, so the
        // test can take it meanwhile.
        changed.wait(lock, [&] { return released >= reached; });
    };
    m_link.m_step = 20;
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    m_worker->SetJob(1);
    CBoxCfgProgressDlg dialog(nullptr, &m_clock);
    dialog.SetWorker(m_worker.get());
    dialog.show();
    dialog.Start();
    const char* names[] = {"write-0-initializing", "write-1-combining", "write-2-compressing",
                           "write-3-saving",       "write-3-transfer",  "write-4-complete"};
    for (int shot = 0; shot < 6; ++shot) {
        {
            // The lock is dropped before Poll and the picture, while the worker stays held in its
            // hook and the stage cannot move on.
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(
                changed.wait_for(lock, std::chrono::seconds(120), [&] { return reached > shot; }));
        }
        dialog.Poll();
        // Stops 3 and 4 both fall in the saving step, so from the transfer on the step is one
        // behind the picture: shot 4 shows step 3, and shot 5 step 4.
        const int display = shot < 4 ? shot : shot - 1;
        EXPECT_EQ(dialog.Progress().GetCurrentStep(), display) << names[shot];
        Shoot(dialog, names[shot]);
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = reached;
        }
        changed.notify_all();
    }
    ASSERT_TRUE(WaitUntil([&] { return m_worker->IsJobDone() && !m_worker->IsJobRunning(); }));
    // The hook refers to locals of this test, so it must go before they do, and only after the
    // worker has finished calling it.
    m_clock.m_onSleep = nullptr;
    dialog.Poll();
    EXPECT_TRUE(dialog.Progress().IsCompleted());
    const auto buttons = dialog.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons[0]->isVisible());  // OK
    EXPECT_FALSE(buttons[1]->isVisible()); // Cancel
    EXPECT_TRUE(StepText(dialog, 4).endsWith("Configuration complete"));
    Shoot(dialog, "write-5-done");
}

TEST_F(DialogTest, AFailedWriteShowsItsStageInError)
{
    m_link.m_bLinkOK = 0;
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    m_worker->SetJob(1);
    CBoxCfgProgressDlg dialog(nullptr, &m_clock);
    dialog.SetWorker(m_worker.get());
    // Ticks close-when-done, so that staying open after the failure is a real exception and not
    // the default.
    dialog.findChild<QCheckBox*>()->setChecked(true);
    dialog.show();
    dialog.Start();
    // Polling belongs inside the condition: without it the dialog would not learn that the worker
    // has failed.
    ASSERT_TRUE(WaitUntil([&] {
        dialog.Poll();
        return !dialog.Progress().IsPolling();
    }));
    EXPECT_TRUE(StepText(dialog, 0).endsWith("Initializing (Error)"));
    // Gives a pending close the time to fire, which the next Poll would then carry out.
    m_clock.Advance(5000);
    dialog.Poll();
    EXPECT_TRUE(dialog.isVisible()); // never closes itself after a failure
    Shoot(dialog, "write-failed");
}

TEST_F(DialogTest, AnExportWithoutNameEndsComplete)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    m_worker->SetJob(2);
    CBoxCfgProgressDlg dialog(nullptr, &m_clock);
    dialog.SetWorker(m_worker.get());
    dialog.show();
    dialog.Start();
    ASSERT_TRUE(WaitUntil([&] {
        dialog.Poll();
        return !dialog.Progress().IsPolling();
    }));
    // An export has just two steps, so step 1 is its last, where a write ends on step 4; the
    // labels beyond it stay empty and hidden.
    EXPECT_EQ(dialog.Progress().GetCurrentStep(), 1);
    EXPECT_TRUE(StepText(dialog, 1).endsWith("Configuration complete"));
    EXPECT_TRUE(StepText(dialog, 2).isEmpty());
    EXPECT_FALSE(dialog.findChildren<QLabel*>().at(2)->isVisible());
    EXPECT_EQ(dialog.windowTitle(), "Tavo Configuration");
    Shoot(dialog, "export-complete");
}

TEST_F(DialogTest, CloseWhenDoneClosesTheWindowASecondAfterSuccess)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    m_worker->SetJob(2);
    CBoxCfgProgressDlg dialog(nullptr, &m_clock);
    dialog.SetWorker(m_worker.get());
    dialog.findChild<QCheckBox*>()->setChecked(true);
    dialog.show();
    dialog.Start();
    ASSERT_TRUE(WaitUntil([&] {
        dialog.Poll();
        return dialog.Progress().IsCompleted();
    }));
    EXPECT_TRUE(dialog.isVisible());
    // The delay is measured on the fake clock, so the window stays open until the clock is moved;
    // exactly the delay and one Poll are enough.
    m_clock.Advance(CBoxCfgProgress::kCloseDelayMs);
    dialog.Poll();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(DialogTest, DestroyingTheDialogCancelsTheTransfer)
{
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    m_link.m_step = 1;
    // Set on the worker's thread and read on the test's, hence atomic.
    std::atomic<bool> inTransfer{false};
    m_clock.m_onSleep = [&](DWORD ms) {
        if (ms == 100)
            inTransfer = true;
    };
    m_worker->SetJob(1);
    {
        CBoxCfgProgressDlg dialog(nullptr, &m_clock);
        dialog.SetWorker(m_worker.get());
        dialog.show();
        dialog.Start();
        // The dialog must be destroyed in the middle of the transfer; before it there would be
        // nothing to cancel.
        ASSERT_TRUE(WaitUntil([&] { return inTransfer.load(); }));
    }
    // The worker outlives the dialog and winds down on its own thread, so the link's calls are
    // read only after it has ended.
    ASSERT_TRUE(WaitUntil([&] { return m_worker->IsJobDone() && !m_worker->IsJobRunning(); }));
    m_clock.m_onSleep = nullptr;
    EXPECT_EQ(m_link.Calls().back(), "cancel");
}

} // namespace
