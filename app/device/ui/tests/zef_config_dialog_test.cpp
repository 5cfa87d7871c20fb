// The partner tweaks dialog on screen: only the profile's choices, the text, the point count and
// the lock are editable, OK writes back what it showed, and a picture of it.
#include "device/ui/ZefConfig.h"

#include "tesk/NumSpinCtrl.h"

#include "DeviceUiTestSupport.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// Fills the dialog's tweaks with known values, shows it, and checks which controls are enabled,
// what they display and what OK stores. The values go in through a reference before show(), and a
// copy taken at that point is the yardstick for the comparison after accept(). Switching the
// channel away and back checks that each channel shows its own filter choice.
TEST(ZefConfigDialog, OnlyTheProfilesChoicesAndTheConfigurationsSettingsAreEditable)
{
    App();
    CZefConfig dialog;
    ZvATweaks& t = dialog.Tweaks();
    // Different periods give neighbouring entries different values, so a shifted or mixed-up
    // write-back would show. Entry 10, for example, gets delay 10, level -3.5, no invert and mute
    // on.
    for (int e = 0; e < ZvATweaks::kEntries; ++e) {
        t.ZvA_DelayTweak[e] = e % 12;
        t.ZvA_LevelTweak[e] = static_cast<float>(e % 9) - 4.5f;
        t.ZvA_Invert[e] = e % 3 == 0;
        t.ZvA_Mute[e] = e % 5 == 0;
    }
    t.ZvA_DelayTweak[0] = 3;
    t.ZvA_FIR[0] = 2;
    t.ZvA_IIRLeft[0] = 1;
    t.ZvA_IIRRight[0] = 3;
    t.ZvA_UserParametric = 6;
    t.ZvA_CustomText = "Main hall\nevening";
    t.ZvA_LockEQ = 1;
    // Has to be a copy: `t` refers to the dialog's own data, so comparing against it after OK
    // would prove nothing.
    const ZvATweaks read = t;
    dialog.show();
    QApplication::processEvents();

    for (QWidget* editable : std::initializer_list<QWidget*>{
             dialog.Channel(), dialog.Fir(), dialog.IirLeft(), dialog.IirRight(),
             dialog.CustomText(), dialog.UserParametric(), dialog.LockEQ()})
        EXPECT_TRUE(editable->isEnabled());
    for (int row = 0; row < kZefRows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(dialog.Level(row)->isEnabled());
        EXPECT_FALSE(dialog.Delay(row)->isEnabled());
        EXPECT_FALSE(dialog.Invert(row)->isEnabled());
        EXPECT_FALSE(dialog.Mute(row)->isEnabled());
    }
    // The box shows a converted figure, not the stored 3; the comparison after OK checks that the
    // stored value survives this.
    EXPECT_EQ(dialog.Delay(0)->text().toStdString(), "3.9");
    EXPECT_EQ(dialog.Fir()->currentIndex(), 2);
    EXPECT_EQ(dialog.CustomText()->toPlainText().toStdString(), "Main hall\nevening");
    EXPECT_TRUE(dialog.grab().toImage().save(ScreenshotFile("partner-output")));

    dialog.Channel()->setCurrentIndex(4);
    EXPECT_EQ(dialog.Fir()->currentIndex(), 0);
    dialog.Channel()->setCurrentIndex(0);
    EXPECT_EQ(dialog.Fir()->currentIndex(), 2);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Compares the whole array, including entries that were never on screen.
    EXPECT_EQ(std::memcmp(dialog.Tweaks().ZvA_DelayTweak, read.ZvA_DelayTweak,
                          sizeof read.ZvA_DelayTweak),
              0);
    EXPECT_EQ(std::memcmp(dialog.Tweaks().ZvA_LevelTweak, read.ZvA_LevelTweak,
                          sizeof read.ZvA_LevelTweak),
              0);
    EXPECT_EQ(dialog.Tweaks().ZvA_IIRRight[0], 3);
    EXPECT_EQ(dialog.Tweaks().ZvA_CustomText, read.ZvA_CustomText);
    EXPECT_EQ(dialog.Tweaks().ZvA_UserParametric, 6);
}

} // namespace
