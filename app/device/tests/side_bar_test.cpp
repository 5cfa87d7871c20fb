// The control panel's side bar without its window: the lamp, the usable controls, the mute
// button's caption and blink; and the picture control's blend and placement.
#include "device/PictureCtrlModel.h"
#include "device/SideBarModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SideBarModel, LampTextColourAndUsableControlsFollowTheDevice)
{
    struct Case
    {
        const char* name;
        SideBarState state;
        const char* text;
        COLORREF colour;
    };
    const Case cases[] = {
        {"plain", {true, 0, false, 1, false}, "Connected", kLampGreen},
        {"safe mode", {true, 0, true, 1, false}, "Safe Mode", kLampOrange},
        {"input clip in safe mode",
         {true, kStatusInputClip, true, 1, false},
         "Input Clip",
         kLampRed},
        {"output clip", {true, kStatusOutputClip, false, 1, false}, "Output Clip", kLampRed},
        {"both clips",
         {true, kStatusInputClip | kStatusOutputClip, false, 1, false},
         "Input Clip",
         kLampRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKwtSideBarModel bar;
        bar.Refresh(c.state);
        EXPECT_EQ(bar.LampText(), c.text);
        EXPECT_EQ(bar.LampColour(), c.colour);
        EXPECT_TRUE(bar.AreButtonsEnabled());
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(bar.IsProfilePressed(p), p == 1) << p;
    }

    // The device lost: the bar refreshes, then says so itself.
    CKwtSideBarModel bar;
    bar.Refresh({true, 0, false, 2, true});
    EXPECT_TRUE(bar.IsDownloadPressed());
    bar.Refresh({false, 0, false, 2, false});
    bar.SetLampText("Not Connected");
    EXPECT_EQ(bar.LampText(), "Not Connected");
    EXPECT_EQ(bar.LampColour(), kLampRed);
    EXPECT_FALSE(bar.AreButtonsEnabled());
    EXPECT_TRUE(bar.IsFaderEnabled());
    EXPECT_FALSE(bar.IsDownloadPressed());

    // Without the control-panel configuration no profile is pressed.
    bar.Refresh({true, 0, false, std::nullopt, true});
    for (int p = 0; p < 4; ++p)
        EXPECT_FALSE(bar.IsProfilePressed(p)) << p;
    EXPECT_FALSE(bar.IsDownloadPressed());
}

TEST(SideBarModel, AMuteFromTheDeviceBlinksUntilItIsReleased)
{
    CKwtSideBarModel bar;
    EXPECT_EQ(bar.ShownMute(), -1);
    bar.ShowMute(true, true);
    EXPECT_EQ(bar.MuteCaption(), "Unmute");
    EXPECT_TRUE(bar.MuteValue());
    ASSERT_TRUE(bar.IsBlinkTimerRunning());
    EXPECT_EQ(CKwtSideBarModel::kBlinkPeriodMs, 800);
    std::vector<bool> values;
    for (int tick = 0; tick < 4; ++tick) {
        bar.OnBlinkTimer();
        values.push_back(bar.MuteValue());
    }
    EXPECT_EQ(values, (std::vector<bool>{true, false, true, false}));

    // Only the blink bit changing while still muted neither stops nor restarts the blinking.
    bar.ShowMute(true, false);
    EXPECT_TRUE(bar.IsBlinkTimerRunning());

    // The click while the outputs are muted asks for unmuting and shows "Mute" at once.
    EXPECT_EQ(bar.OnMuteClicked(true, kStatusOutputsMuted, kStatus2MuteBlinks),
              std::optional<bool>(false));
    EXPECT_EQ(bar.MuteCaption(), "Mute");
    EXPECT_FALSE(bar.MuteValue());
    EXPECT_FALSE(bar.IsBlinkTimerRunning());
    bar.ShowMute(false, true);
    EXPECT_FALSE(bar.IsBlinkTimerRunning());

    // A mute the user asked for without the device's blink bit does not blink.
    EXPECT_EQ(bar.OnMuteClicked(true, 0, 0), std::optional<bool>(true));
    EXPECT_EQ(bar.MuteCaption(), "Unmute");
    EXPECT_FALSE(bar.IsBlinkTimerRunning());
    // Without a usable bar nothing is asked and nothing changes.
    EXPECT_EQ(bar.OnMuteClicked(false, 0, 0), std::nullopt);
    EXPECT_EQ(bar.ShownMute(), 1);
}

TEST(PictureCtrlModel, BlendsEachChannelThroughItsMaskOntoTheBackground)
{
    // Words: blue low byte, then green, then red.
    const PictureBits image{2, 2, {0x00FF8040, 0x00102030, 0x00FFFFFF, 0x00000000}};
    const PictureBits mask{2, 2, {0x00FFFFFF, 0x00808080, 0x00000000, 0x00FF00FF}};
    const COLORREF background = RGB(10, 200, 100); // red 10, green 200, blue 100
    PictureBits out;
    ASSERT_TRUE(BlendPicture(image, mask, background, out));
    auto blend = [](int a, int m, int b) {
        return static_cast<std::uint32_t>(std::lround(a * m / 255.0) +
                                          std::lround(b * (255.0 - m) / 255.0));
    };
    auto word = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return (r << 16) | (g << 8) | b;
    };
    const std::vector<std::uint32_t> expected = {
        0x00FF8040u, // mask full: image
        word(blend(0x10, 128, 10), blend(0x20, 128, 200), blend(0x30, 128, 100)), // half
        word(10, 200, 100), // mask empty: background
        word(0, 200, 0),    // per-channel mask
    };
    EXPECT_EQ(out.pixels, expected);
    EXPECT_EQ(out.pixels[1], word(13, 116, 74));
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 2);
}

TEST(PictureCtrlModel, AMaskOfAnotherSizeLeavesThePictureBlank)
{
    const PictureBits image{2, 2, {1, 2, 3, 4}};
    PictureBits out{1, 1, {7}};
    for (const PictureBits& mask :
         {PictureBits{2, 1, {0, 0, 0, 0}}, PictureBits{1, 2, {0, 0, 0, 0}},
          PictureBits{4, 1, {0, 0, 0, 0}}, PictureBits{2, 2, {0, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << mask.width << "x" << mask.height);
        EXPECT_FALSE(BlendPicture(image, mask, 0, out));
        EXPECT_EQ(out.pixels, std::vector<std::uint32_t>{7});
    }
}

TEST(PictureCtrlModel, APictureFitsItsControlCentredKeepingItsAspect)
{
    struct Case
    {
        int w, h, W, H;
        PictureRect rect;
    };
    const Case cases[] = {
        {300, 300, 600, 200, {0, 100, 300, 100}}, // wider: control's width, centred vertically
        {300, 300, 100, 200, {75, 0, 150, 300}},  // taller: centred horizontally
        {269, 106, 269, 106, {0, 0, 269, 106}},
        {101, 50, 600, 200, {0, 8, 101, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.W << "x" << c.H);
        EXPECT_EQ(FitPicture(c.w, c.h, c.W, c.H), std::optional<PictureRect>(c.rect));
    }
    EXPECT_EQ(FitPicture(100, 100, 0, 5), std::nullopt);
    EXPECT_EQ(FitPicture(100, 100, 5, 0), std::nullopt);
}

} // namespace
