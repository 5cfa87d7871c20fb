// The logic of the wizard, warning and progress windows, without windows.
#include "widgets/ProgressModel.h"
#include "widgets/WarningModel.h"
#include "widgets/WizardModel.h"

#include "FakeWarningFlags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace {

// An index of -1 moves from the active page, and any other index takes its place: index 0 with
// page 2 active still leads to 1. Zero pages, and index 5 of 3 pages, give no move in either
// direction.
TEST(WizardNavigationTest, MovesOnePageAndNeverPastEitherEnd)
{
    struct Case
    {
        int index, active, count;
        std::optional<int> next, prev;
    };
    for (const Case& c :
         {Case{-1, 0, 3, 1, std::nullopt}, Case{-1, 1, 3, 2, 0}, Case{-1, 2, 3, std::nullopt, 1},
          Case{0, 2, 3, 1, std::nullopt}, Case{-1, 0, 1, std::nullopt, std::nullopt},
          Case{-1, 0, 0, std::nullopt, std::nullopt}, Case{5, 0, 3, std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(::testing::Message() << c.index << " " << c.active << " " << c.count);
        EXPECT_EQ(CWizardNavigation::NextPage(c.index, c.active, c.count), c.next);
        EXPECT_EQ(CWizardNavigation::PrevPage(c.index, c.active, c.count), c.prev);
    }
}

TEST(WizardNavigationTest, WarningPageButtons)
{
    // A page that is both first and last counts as first.
    EXPECT_EQ(WarningPageButtons(true, true), PSWIZB_NEXT);
    EXPECT_EQ(WarningPageButtons(false, true), PSWIZB_FINISH);
    EXPECT_EQ(WarningPageButtons(false, false), PSWIZB_BACK | PSWIZB_NEXT);
}

using FakeFlags = FakeWarningFlags;

// The first model stores the answer under ID 77, and a second model with the same ID reads it from
// the shared flags. A declined question must come back as IDNO, not merely as switched off.
TEST(WarningModelTest, ASwitchedOffQuestionAnswersAsTheUserDid)
{
    struct Case
    {
        WarningClose how;
        int result;
        int remembered;
    };
    for (const Case& c :
         {Case{WarningClose::Accept, IDYES, IDYES}, Case{WarningClose::Decline, IDNO, IDNO}}) {
        SCOPED_TRACE(c.result);
        FakeFlags flags;
        CWarningModel asked(77, "Keep it?", MB_YESNO | MB_ICONQUESTION, flags);
        EXPECT_FALSE(asked.IsSwitchedOff());
        EXPECT_EQ(asked.CheckBoxText(), "Do not ask me next time");
        EXPECT_EQ(asked.Close(c.how, true), c.result);
        CWarningModel again(77, "Keep it?", MB_YESNO | MB_ICONQUESTION, flags);
        EXPECT_TRUE(again.IsSwitchedOff());
        EXPECT_EQ(again.RememberedAnswer(), c.remembered);
    }
}

// The box is ticked in the first three closes, yet none may write. The write counter is checked as
// well as the results, since a stray write would not show in the return value.
TEST(WarningModelTest, CancelNeverStoresAndASecondCopyNeverStores)
{
    FakeFlags flags;
    CWarningModel cancelled(5, "Sure?", MB_OKCANCEL, flags);
    EXPECT_EQ(cancelled.Close(WarningClose::Cancel, true), IDCANCEL);
    CWarningModel closed(6, "Keep?", MB_YESNO, flags);
    EXPECT_EQ(closed.Close(WarningClose::Cancel, true), IDNO);
    EXPECT_EQ(flags.writes, 0);

    // Accept would normally store the flag, so only the second copy can be the reason for the
    // missing write.
    flags.firstCopy = false;
    CWarningModel second(5, "Sure?", MB_OKCANCEL, flags);
    EXPECT_EQ(second.Close(WarningClose::Accept, true), IDOK);
    EXPECT_EQ(flags.writes, 0);

    flags.firstCopy = true;
    flags.values[5] = 1;
    CWarningModel turnedOn(5, "Sure?", MB_OKCANCEL, flags);
    EXPECT_TRUE(turnedOn.IsSwitchedOff());
    // Closing with the box cleared stores 0 over the earlier 1, which switches the message on
    // again.
    EXPECT_EQ(turnedOn.Close(WarningClose::Accept, false), IDOK);
    EXPECT_EQ(flags.values[5], 0);
}

TEST(WarningModelTest, TextsIconsAndDefaults)
{
    FakeFlags flags;
    // Set before the model is made, because the constructor is what reads the flag.
    flags.values[9] = 1;
    // Made without flags or an ID, so it has no check box and cannot be switched off. With no icon
    // bits in its type it gets the exclamation icon.
    const CWarningModel plain("Just\ntext", MB_OK);
    EXPECT_FALSE(plain.HasCheckBox());
    EXPECT_FALSE(plain.IsSwitchedOff());
    EXPECT_FALSE(plain.HasCancel());
    EXPECT_EQ(plain.Icon(), WarningIcon::Exclamation);
    const CWarningModel off(9, "Two\nlines", MB_OK | MB_ICONASTERISK, flags);
    EXPECT_TRUE(off.IsSwitchedOff());
    EXPECT_EQ(off.RememberedAnswer(), IDOK);
    EXPECT_EQ(off.StatusText(), "Two lines");
    EXPECT_EQ(off.Icon(), WarningIcon::Information);
    EXPECT_EQ(off.CheckBoxText(), "Do not show this message again");
    // A value stored before answers were kept still answers with the default.
    flags.values[10] = 1;
    EXPECT_EQ(CWarningModel(10, "Q", MB_YESNO, flags).RememberedAnswer(), IDYES);
    EXPECT_EQ(CWarningModel(11, "Q", MB_YESNO | MB_ICONHAND, flags).Icon(), WarningIcon::Hand);
}

// With step 2 current, the steps before it are done and those after it pending. A text for step 7
// of 5 is dropped, the error shows on step 2 alone, and an emptied text hides its line.
TEST(ProgressTest, StepMarksTextsAndBold)
{
    CProgress progress(5);
    for (int i = 0; i < 5; ++i)
        progress.SetStepText(i, "Step " + std::to_string(i));
    progress.SetStepText(7, "ignored");
    progress.SetCurrentStep(2);
    const StepMark expected[] = {StepMark::Done, StepMark::Done, StepMark::Running,
                                 StepMark::Pending, StepMark::Pending};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const StepLine line = progress.Line(i);
        EXPECT_TRUE(line.visible);
        EXPECT_EQ(line.mark, expected[i]);
        EXPECT_EQ(line.bold, i == 2);
        EXPECT_EQ(line.text, "Step " + std::to_string(i));
    }
    progress.SetError(true);
    EXPECT_EQ(progress.Line(2).mark, StepMark::Failed);
    EXPECT_EQ(progress.Line(2).text, "Step 2 (Error)");
    progress.SetStepText(4, "");
    EXPECT_FALSE(progress.Line(4).visible);
    EXPECT_FALSE(progress.Line(-1).visible);
    progress.ClearStepTexts();
    EXPECT_FALSE(progress.Line(0).visible);
    // A count above the limit is cut down to it.
    EXPECT_EQ(CProgress(40).StepCount(), kMaxProgressSteps);
}

} // namespace

#include "widgets/LiveControlModels.h"

namespace {

// Levels go in as amplitudes and are read back as bar fractions: 0.001 is -60 dB and gives an
// empty bar, -30 dB gives half. NaN must end up as 0 and 1.5 as 1.
TEST(LiveControlModelsTest, MeterChannelsLevelsClipsAndScaleOffset)
{
    CTavoMeterModel meter;
    meter.SetLabel(1, "R");
    ASSERT_EQ(meter.GetChannelCount(), 2) << "a channel named is a channel added";
    meter.SetLevel(0, 1.5);
    meter.SetLevel(1, std::nan(""));
    EXPECT_EQ(meter.GetChannel(0).level, 1.0);
    EXPECT_EQ(meter.GetChannel(1).level, 0.0);
    EXPECT_EQ(meter.BarFraction(0), 1.0);
    meter.SetLevel(0, 0.001); // -60 dB, the floor
    EXPECT_NEAR(meter.BarFraction(0), 0.0, 1e-9);
    meter.SetLevel(0, std::pow(10.0, -30.0 / 20));
    EXPECT_NEAR(meter.BarFraction(0), 0.5, 1e-9);
    // Naming channel 5 when there are two adds 2 to 5, six in all.
    meter.SetClip(5, 1);
    EXPECT_EQ(meter.GetChannelCount(), 6);
    EXPECT_TRUE(meter.GetChannel(5).clip);
    meter.SetClip(5, 0);
    EXPECT_FALSE(meter.GetChannel(5).clip);
    meter.SetDbOffset(45);
    // The offset is added to the printed marks only, so 0 reads "45" and -48 reads "-3".
    EXPECT_EQ(meter.ScaleLabels().front(), "45");
    EXPECT_EQ(meter.ScaleLabels().back(), "-3");
}

// Follows one fader through a chain of changes, so each check depends on the value left by the
// step before it.
TEST(LiveControlModelsTest, FaderTravelStepsAndText)
{
    CTavoFaderModel fader;
    EXPECT_EQ(fader.Travel(), 1.0);
    EXPECT_FALSE(fader.MoveToTravel(1.0)) << "no change";
    ASSERT_TRUE(fader.MoveToTravel(0.5));
    EXPECT_NEAR(20 * std::log10(fader.GetValue()), -30, 1e-9);
    EXPECT_EQ(fader.ValueText(), "-30.0 dB");
    // Changes the text only, from -30 to 3.0 dB; the value checks below still count from -30.
    fader.SetDbOffset(33);
    EXPECT_EQ(fader.ValueText(), "3.0 dB");
    fader.SetStep(0.5);
    // Two steps of 0.5 dB lead from -30 to -29.
    ASSERT_TRUE(fader.StepBy(2));
    EXPECT_NEAR(20 * std::log10(fader.GetValue()), -29, 1e-9);
    // A hundred steps would reach +21 dB; the amplitude is held at 1.
    ASSERT_TRUE(fader.StepBy(100));
    EXPECT_EQ(fader.GetValue(), 1.0) << "never past full scale";
    ASSERT_TRUE(fader.MoveToTravel(0));
    EXPECT_EQ(fader.GetValue(), 0.0);
    EXPECT_EQ(fader.ValueText(), "-inf");
    // Silence counts as one step below the floor, -60.5 dB, so a single step up arrives at exactly
    // -60.
    ASSERT_TRUE(fader.StepBy(1));
    EXPECT_NEAR(20 * std::log10(fader.GetValue()), -60, 1e-9) << "up from silence: the floor";
    fader.SetValue(7);
    EXPECT_EQ(fader.GetValue(), 1.0);
}

TEST(LiveControlModelsTest, ButtonClickChangesOver)
{
    CTavoButtonModel button;
    EXPECT_FALSE(button.GetValue());
    button.Click();
    EXPECT_TRUE(button.GetValue());
    button.SetValue(false);
    EXPECT_FALSE(button.GetValue());
}

} // namespace
