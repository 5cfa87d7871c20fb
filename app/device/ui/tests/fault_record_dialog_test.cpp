// The fault-record dialog over the simulated device.
#include "device/ui/FaultRecordDlg.h"

#include "DeviceUiTestSupport.h"
#include "LinkFixture.h"

#include "devsim/SimulatedDevice.h"
#include "link/LinkPipe.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the fault-record dialog over an in-memory pipe to a simulated device: an assert record
// placed in the device must appear as text, and the Clear button must empty it there and stay
// disabled. The link lives in an inner scope, so its thread has ended before the device stops
// answering.
TEST(FaultRecordDialogTest, ShowsTheRecordAndClearMemoryDisablesItself)
{
    App();
    UsePrivateRuntimeFolder();
    CLink::SetTimings(FastTimings());
    auto pipe = std::make_shared<BytePipe>();
    SimulatedDevice device(pipe);
    device.WithModel([](DeviceModel& m) {
        m.m_assert = {0x00001a2c, 0x00000f10, 0x0, 0x0, 0x0,        0x00000b04, 0x00000c38,
                      0x0,        0x0,        0x0, 0x0, 0x00123400, 0x0,        0x0};
    });
    device.Start();
    {
        TInstancePtr<CLinkPipe> link = new CLinkPipe(pipe);
        ASSERT_TRUE(WaitForLinkState(*link, LS_RUNNING, LI_OK, 5000));
        CAssertInfoDlg dialog(link.get());
        dialog.show();
        EXPECT_TRUE(dialog.RecordText().startsWith(QStringLiteral("PCSTACK\n3\n0x00001a2c\n")))
            << dialog.RecordText().toStdString();
        EXPECT_TRUE(dialog.RecordText().contains(QStringLiteral("CPUA\n0x")));
        EXPECT_TRUE(SaveScreenshot(dialog, "fault-record"));
        ASSERT_TRUE(dialog.ClearButton()->isEnabled());
        dialog.ClearButton()->click();
        EXPECT_FALSE(dialog.ClearButton()->isEnabled());
        // Qt ignores click() on a disabled button, so a second press must leave the state as it
        // is.
        dialog.ClearButton()->click();
        EXPECT_FALSE(dialog.ClearButton()->isEnabled());
        // The clear request crosses the link, so the device's record empties some time after the
        // click returns.
        EXPECT_TRUE(WaitFor(
            [&] { return device.WithModel([](DeviceModel& m) { return m.m_assert.empty(); }); }));
    }
    EXPECT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }));
    device.Stop();
}

} // namespace
