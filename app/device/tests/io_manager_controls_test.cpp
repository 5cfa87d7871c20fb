// The I/O manager bar's controls against the simulated device: input codes and mode controls,
// gains, mutes, solos, delays and volume, the EQ traffic and profile names, and when the bar
// returns the device to filtering.
#include "IOManagerFixture.h"

#include "ClassTestSupport.h"

#include "device/DeviceJobCounter.h"

#include "com/Bstr.h"

#include <array>
#include <bit>
#include <cstdio>

namespace {

using namespace iomanager;

// A number as the link writes it into a command line.
std::string HexWord(std::uint32_t value)
{
    // The prefix, eight digits and the closing zero take 11 of these characters.
    char text[16];
    std::snprintf(text, sizeof text, "0X%08X", value);
    return text;
}

TEST(IOManagerInputCodes, DecodesModeWordsAndButtonsPerHardware)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        int decoded;
    };
    // The order of the checks matters: 0x131 also holds the bits of Auto, but the microphone bit
    // 0x100 wins. A word that matches no input returns the code passed in, here 4, so the last two
    // rows show that the former input is kept.
    const Case cases[] = {
        {"microphone first", 0x131, 9},
        {"analog 1", 0x11, 0},
        {"analog 2", 0x10, 1},
        {"0x10 with 0x20 is Auto", 0x30, 8},
        {"0x10, 0x1 and 0x20 is Auto", 0x31, 8},
        {"0x20 and 0x4", 0x24, 3},
        {"0x20 alone", 0x20, 5},
        {"0x20 with 0x4 and 0x8", 0x2C, 2},
        {"0x20 with 0x4 and 0x80", 0xA4, 4},
        {"USB", 0xAC, 6},
        {"internal", 0x100000AC, 7},
        {"0x20 with 0x80 only matches nothing", 0xA0, 4 /* unchanged */},
        {"no input bits", 0x0, 4 /* unchanged */},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeInputCode(c.mode, 4), c.decoded);
    }
    // Every code's own bits decode back to it.
    for (int code = 0; code <= 9; ++code) {
        SCOPED_TRACE(code);
        // The code's bits are merged into an empty mode word and decoded again, with the top bit
        // masked out first. The fallback -1 is no code of the loop, so a word that matches nothing
        // fails the comparison.
        const ModeBits bits = InputCodeBits(code);
        EXPECT_EQ(DecodeInputCode(
                      CIOManagerBarModel::MergeMode(0, bits.set, bits.clear) & ~0x80000000u, -1),
                  code);
    }

    struct Button
    {
        int button, hardware, code;
    };
    // The same button means different codes by hardware: "Digital 1" is code 3 on hardware 2 and 8
    // but code 2 on 9. A button the hardware lacks gives kNoInput, as USB does on 8 and the
    // internal input on 12.
    const Button buttons[] = {
        {kButtonDigital1, 2, 3},  {kButtonDigital1, 8, 3},         {kButtonDigital1, 9, 2},
        {kButtonDigital2, 2, 5},  {kButtonDigital2, 9, 3},         {kButtonDigital3, 2, kNoInput},
        {kButtonDigital4, 9, 5},  {kButtonUsb, 8, kNoInput},       {kButtonUsb, 9, 6},
        {kButtonInternal, 13, 7}, {kButtonInternal, 12, kNoInput}, {kButtonMicrophone, 2, 9},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(std::to_string(b.button) + " on hardware " + std::to_string(b.hardware));
        EXPECT_EQ(InputButtonCode(b.button, b.hardware), b.code);
    }
    EXPECT_STREQ(InputCodeText(3), "Digital 1") << "setting texts follow the older numbering";
}

// Adds access to the simulated device's mode word and command log. Tests clear the log before an
// action and then count what arrives, so that traffic from connecting does not mix in.
class IOManagerControlsTest : public IOManagerDevsimTest
{
protected:
    std::uint32_t DeviceMode()
    {
        return m_device->WithModel([](DeviceModel& m) { return m.m_unMode; });
    }
    std::string All()
    {
        // One string of the whole log, used as the message when a count is wrong.
        std::string all;
        for (const auto& line : Commands(""))
            all += line + "|";
        return all;
    }
    void ClearCommands()
    {
        m_device->WithModel([](DeviceModel& m) { m.m_commands.clear(); });
    }
};

TEST(IOManagerStatusIndicators, EachLightsByItsBitAndTheWordIsShownInHex)
{
    struct Case
    {
        std::uint32_t status;
        std::vector<int> lit;
        const char* word;
    };
    // One bit can light two indicators: 0x40000 lights both input clip lights and 0x80000 both
    // output ones. Bit 0 in the last row lights nothing, and the status word is shown lit even for
    // 0.
    const Case cases[] = {
        {0, {kStatusWordText}, "0x00000000"},
        {0x4, {kNoFilterLoaded, kStatusWordText}, "0x00000004"},
        {0x8, {kNoConfiguration, kStatusWordText}, "0x00000008"},
        {0x30, {kStatusWordText, kErrorSaved, kEepromFail}, "0x00000030"},
        {0x40000, {kStatusWordText, kClippedIn1, kClippedIn2}, "0x00040000"},
        {0x80001, {kStatusWordText, kClippedOut1, kClippedOut2}, "0x00080001"},
    };
    // The empty entry is the place of the status word, whose text varies with the case.
    const char* texts[kStatusIndicators] = {"NoFiltLd",    "NoCfg",       "",
                                            "Error Saved", "E2 Fail",     "Clipped In",
                                            "Clipped In",  "Clipped Out", "Clipped Out"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const auto indicators = StatusIndicators(c.status);
        for (int i = 0; i < kStatusIndicators; ++i) {
            const auto& indicator = indicators[static_cast<std::size_t>(i)];
            EXPECT_EQ(indicator.text, i == kStatusWordText ? c.word : texts[i]) << i;
            // Compares in both directions, so an indicator lit without its bit fails too.
            EXPECT_EQ(indicator.lit, std::find(c.lit.begin(), c.lit.end(), i) != c.lit.end()) << i;
        }
    }
}

TEST_F(IOManagerControlsTest, InputButtonsQueueTheirCodePerHardware)
{
    struct Case
    {
        std::uint32_t codeVersion;
        std::uint32_t set, clear; // "Digital 1"
    };
    // The low byte of the code version is the hardware number, here 2 and 9. "Digital 1" is
    // therefore code 3 in the first row and code 2 in the second, which differ in bit 0x8.
    const Case cases[] = {{0x00600802, 0x24, 0x198}, {0x00600809, 0x2C, 0x190}};
    for (const Case& c : cases) {
        SCOPED_TRACE(HexWord(c.codeVersion));
        DeviceModel model(c.codeVersion);
        model.m_unMode = 0x00006411; // analog 1
        Start(model);
        Connected();
        m_bar->PressInputButton(kButtonDigital1);
        // 0x1BC is the union of the set and clear bits in either row. The analog start word has
        // 0x10 among them, so the wait can't succeed before the device has taken the change.
        ASSERT_TRUE(TickUntil([&] { return (DeviceMode() & 0x1BC) == c.set; }));
        EXPECT_EQ(DeviceMode() & c.clear, 0u);
        ASSERT_TRUE(TickUntil([&] { return m_bar->ControlState().inputPressed[kButtonDigital1]; }))
            << "the button follows the mode word read back";
        // Ends this case's device so that the next pass can start another. The framework calls
        // TearDown once more after the last pass, so it has to bear being called twice.
        TearDown();
    }
}

// Hardware 14 has no gain, mute or solo rows; from hardware 9 the digital upsample takes the
// place of the analog options, and older firmware lacks per-output mutes and live delays.
TEST_F(IOManagerControlsTest, RowsAndOptionsFollowTheHardwareAndFirmware)
{
    struct Case
    {
        const char* name;
        std::uint32_t codeVersion;
        bool muteSolo, outMuteSolo, gains, delays, analogOptions, digitalOne;
    };
    // In the version word the low byte is the hardware and the upper part the firmware. The last
    // two rows keep hardware 2 and lower the firmware, so the differences from the first row come
    // from the firmware alone.
    const Case cases[] = {
        {"hardware 2", 0x00600802, true, true, true, true, true, true},
        {"hardware 9", 0x00600809, true, true, true, true, false, true},
        {"hardware 13", 0x0060080D, true, true, true, true, false, true},
        {"hardware 14", 0x0060080E, false, false, false, false, true, false},
        {"no live delays", 0x00590002, true, true, true, false, true, true},
        {"old mute commands", 0x00500002, true, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceModel model(c.codeVersion);
        model.m_unMode = 0x00006411; // analog 1
        Start(model);
        Connected();
        const auto& s = m_bar->ControlState();
        // The options below are meaningful once a mode has been read and the controls are enabled,
        // so the test waits for that first.
        ASSERT_TRUE(TickUntil([&] { return s.groupsEnabled; })) << "controls enabled";
        EXPECT_EQ(s.inMuteSoloEnabled, c.muteSolo);
        EXPECT_EQ(s.muteSoloResetEnabled, c.muteSolo);
        EXPECT_EQ(s.stereoEnabled, c.muteSolo);
        EXPECT_EQ(s.outMuteSoloEnabled, c.outMuteSolo);
        EXPECT_EQ(s.gainSpinsEnabled, c.gains);
        EXPECT_EQ(s.delaySpinsEnabled, c.delays);
        EXPECT_TRUE(s.resetDelaysEnabled);
        EXPECT_TRUE(s.groupsEnabled);
        EXPECT_EQ(s.outGainShown, c.analogOptions);
        EXPECT_EQ(s.analogVolumeShown, c.analogOptions);
        EXPECT_EQ(s.micGainShown, c.analogOptions);
        EXPECT_EQ(s.upsampleShown, !c.analogOptions);
        EXPECT_FALSE(s.upsampleEnabled) << "analog input";
        EXPECT_EQ(s.inputShown[kButtonDigital1], c.digitalOne);

        // The microphone input has no input mute or solo on any hardware.
        m_bar->SetInputSource(kMicrophone);
        EXPECT_FALSE(m_bar->ControlState().inMuteSoloEnabled);
        // A negative mode enables the controls but leaves the delay spins as they were.
        m_bar->EnableControlsFor(0);
        EXPECT_FALSE(m_bar->ControlState().gainSpinsEnabled);
        m_bar->EnableControlsFor(-1);
        EXPECT_TRUE(m_bar->AreControlsEnabled());
        // The delay spins are still off from the call with 0; the negative mode did not touch
        // them.
        EXPECT_FALSE(m_bar->ControlState().delaySpinsEnabled);
        TearDown();
    }
}

// The correction box's microphone is remembered by its identifier and is the one measurements
// use, but only while the microphone is the input.
TEST_F(IOManagerControlsTest, TheChosenMicrophoneIsRememberedAndUsedOnlyAsTheInput)
{
    com::ComPtr<ISpecifications> library = class_test::NewSpecifications();
    // The catalogue is filled before the bar starts, so both microphones can be found from the
    // beginning.
    ASSERT_EQ(library->get_Microphones(m_host.m_microphones.Put()), S_OK);
    com::ComPtr<IMicrophone> first, second;
    ASSERT_EQ(m_host.m_microphones->Add(com::ComBstr(u"SN-1").Get(), first.Put()), S_OK);
    ASSERT_EQ(m_host.m_microphones->Add(com::ComBstr(u"SN-2").Get(), second.Put()), S_OK);
    ASSERT_EQ(second->put_Scale(0.25f), S_OK);
    com::ComBstr secondId;
    ASSERT_EQ(second->get_ID(secondId.Put()), S_OK);
    Start();

    m_bar->SetInputSource(0);
    m_bar->ChooseMicrophone(second.Get());
    // The host keeps the identifier as text, and an empty string means that none is remembered.
    EXPECT_EQ(m_host.m_lastMicrophone, "") << "another input takes no choice";
    EXPECT_FALSE(m_bar->GetSelectedMicrophone());

    m_bar->SetInputSource(kMicrophone);
    m_bar->ChooseMicrophone(second.Get());
    EXPECT_EQ(m_host.m_lastMicrophone, com::Utf8FromBstr(secondId.Get()));
    EXPECT_EQ(m_bar->GetSelectedMicrophone().Get(), second.Get());

    m_bar->SetInputSource(0);
    // Switching the input hides the choice but does not erase it: the lookup of the remembered
    // microphone still finds it.
    EXPECT_FALSE(m_bar->GetSelectedMicrophone()) << "measurements through another input";
    EXPECT_EQ(m_bar->FindRememberedMicrophone().Get(), second.Get());

    // "No mic correction" forgets it; an identifier the catalogue lacks finds nothing.
    m_bar->SetInputSource(kMicrophone);
    m_bar->ChooseMicrophone(nullptr);
    EXPECT_EQ(m_host.m_lastMicrophone, "");
    EXPECT_FALSE(m_bar->GetSelectedMicrophone());
    m_host.m_lastMicrophone = "no such microphone";
    EXPECT_FALSE(m_bar->GetSelectedMicrophone());
}

TEST_F(IOManagerControlsTest, MonoFromTheRightReleasesLeftAndSetsBothBits)
{
    Start(DeviceModel(0x00620202)); // firmware with mono from the right
    Connected();
    m_bar->SetMonoLeft(true);
    // Bit 0x20000 alone is mono from the left, both bits together are mono from the right, and
    // neither is stereo. The mask 0x2020000 covers the pair.
    ASSERT_TRUE(TickUntil(
        [&] { return (DeviceMode() & 0x2020000) == 0x20000 && m_bar->ControlState().monoLeft; }));
    m_bar->SetMonoRight(true);
    // The buttons change with the click itself, before the device has answered; the wait below
    // then checks that the read-back word does not undo it.
    EXPECT_FALSE(m_bar->ControlState().monoLeft);
    EXPECT_TRUE(m_bar->ControlState().monoRight);
    ASSERT_TRUE(TickUntil([&] {
        return (DeviceMode() & 0x2020000) == 0x2020000 && m_bar->ControlState().monoRight;
    }));
    EXPECT_FALSE(m_bar->ControlState().monoLeft) << "the mode word read back agrees";
    m_bar->SetStereo();
    ASSERT_TRUE(TickUntil([&] { return (DeviceMode() & 0x2020000) == 0; }));

    // "L" and then "R" before the next mode read: the last click wins.
    m_bar->SetMonoLeft(true);
    // No tick runs between the two clicks, so the second one can't rely on a mode word that
    // already contains the first.
    m_bar->SetMonoRight(true);
    ASSERT_TRUE(TickUntil([&] { return (DeviceMode() & 0x2020000) == 0x2020000; }));
}

TEST_F(IOManagerControlsTest, AnalogVolumeOnADigitalOutputWarnsOncePerPress)
{
    DeviceModel model;
    // The status bit and the cleared mode bits together make the output selection 2, the state in
    // which an analog volume has a digital signal to warn about.
    model.m_unStatus |= 0x40000000u; // the device outputs digitally
    model.m_unMode &= ~0x18000u;     // "Analog/Digital"
    Start(model);
    Connected();
    ASSERT_TRUE(TickUntil([&] { return m_bar->ControlState().outputSelectionEnabled; }));
    EXPECT_EQ(m_bar->ControlState().outputSelection, 2);
    m_bar->SetAnalogVolumeButton(true);
    EXPECT_EQ(m_host.Count(51529), 1);
    Ticks(20);
    // The warning belongs to the press. Releasing the button adds none, and the next press adds
    // exactly one.
    EXPECT_EQ(m_host.Count(51529), 1) << "polling does not repeat it";
    m_bar->SetAnalogVolumeButton(false);
    EXPECT_EQ(m_host.Count(51529), 1);
    m_bar->SetAnalogVolumeButton(true);
    EXPECT_EQ(m_host.Count(51529), 2);

    m_bar->SelectOutput(0); // analog only: no digital signal to warn about
    m_bar->SetAnalogVolumeButton(true);
    EXPECT_EQ(m_host.Count(51529), 2);
}

TEST_F(IOManagerControlsTest, PartnerLineShows96kHzPressedAndDisabled)
{
    DeviceModel model(0x00600850);
    model.m_unMode |= 0x10; // analog input
    Start(model);
    Connected();
    // Waits until a mode word has been shown; before that the button states say nothing about the
    // device.
    ASSERT_TRUE(TickUntil([&] { return m_bar->ModeShows() > 0; }));
    EXPECT_TRUE(m_bar->ControlState().an96);
    EXPECT_FALSE(m_bar->ControlState().an96Enabled);
}

// Output i shows on meter channel i, on the partner line on the channel of its meter order.
TEST_F(IOManagerControlsTest, ThePartnerLinesOutputsReachTheMeterInItsOrder)
{
    struct Case
    {
        const char* name;
        std::uint32_t version;
        std::array<int, kOutputs> channel;
    };
    // The partner line swaps outputs 2 and 5 and leaves the other four where they are.
    const Case cases[] = {
        {"own device", DeviceModel::kDefaultCodeVersion, {0, 1, 2, 3, 4, 5}},
        {"partner line", 0x00600850, {0, 1, 5, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceModel model(c.version);
        // The odd entries from 5 on are output levels. Each output gets a different one, so that a
        // swapped channel shows as a wrong value.
        for (int i = 0; i < kOutputs; ++i)
            model.m_afLevels[5 + 2 * i] = 1.0e8f * static_cast<float>(i + 1);
        Start(model);
        Connected();
        ASSERT_TRUE(TickUntil([&] { return m_bar->ChannelState().outLevel[0] > 0; }));
        const auto levels = m_bar->ChannelState().outLevel;
        for (int i = 0; i < kOutputs; ++i)
            EXPECT_NEAR(levels[static_cast<std::size_t>(c.channel[static_cast<std::size_t>(i)])],
                        1.0e8 * (i + 1) / CIOManagerBarModel::kLevelFullScale, 1e-6)
                << "output " << i;
        TearDown();
        // The next pass needs a fresh fixture, since TearDown has taken this one apart.
        SetUp();
    }
}

TEST_F(IOManagerControlsTest, GainsOfHeldOutputsAreStoredNotSent)
{
    Start();
    Connected();
    ClearCommands();
    // One click sends a MUTE for each of the six outputs, not just for the one that changed.
    m_bar->ClickOutputMute(2, true);
    m_bar->SetOutputGainDb(2, 6.0);
    // The device answers in real time: wait for what must arrive, then a little more before
    // looking for what must not.
    EXPECT_TRUE(TickUntil([&] { return Commands("MUTE").size() >= 6; })) << All();
    Ticks(3);
    EXPECT_TRUE(Commands("SOVOL").empty()) << "a muted output's gain is only stored";
    EXPECT_EQ(Commands("MUTE").size(), 6u) << All();

    ClearCommands();
    m_bar->ClickOutputMute(2, false);
    // Releasing output 2 sends six commands and the solo another six. The second six carry 0 for
    // output 3 and 1 for the rest.
    m_bar->ClickOutputSolo(3, true);
    EXPECT_TRUE(TickUntil([&] { return Commands("MUTE").size() >= 12; })) << All();
    Ticks(3);
    const auto mutes = Commands("MUTE");
    ASSERT_EQ(mutes.size(), 12u) << "six for each click";
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(mutes[static_cast<std::size_t>(6 + i)],
                  "MUTE " + HexWord(i == 3 ? 0 : 1) + " " + HexWord(static_cast<std::uint32_t>(i)))
            << "solo mutes every other output";
    // Output 0 is silent through the solo and not through its own mute button, and its gain is
    // held back all the same.
    m_bar->SetOutputGainDb(0, -3.0);
    Ticks(3);
    EXPECT_TRUE(Commands("SOVOL").empty());
    m_bar->SetOutputGainDb(3, 0.0);
    ASSERT_TRUE(TickUntil([&] { return Commands("SOVOL").size() == 1; }));
    // The command carries the linear gain as the raw bits of a float, so 0 dB is 1.0f, followed by
    // 0 and the output number.
    EXPECT_EQ(Commands("SOVOL").front(), "SOVOL " + HexWord(std::bit_cast<std::uint32_t>(1.0f)) +
                                             " " + HexWord(0) + " " + HexWord(3));
}

TEST_F(IOManagerControlsTest, DeviceGainsPressMuteAndPolarity)
{
    DeviceModel model;
    // In the level array the even entries from 4 on are the output gains, interleaved with the
    // levels. All start at unity, so that outputs 0 and 1 are the exceptions.
    for (int i = 0; i < 6; ++i)
        model.m_afLevels[4 + 2 * i] = 1.0f;
    model.m_afLevels[4] = 0.0f;  // output 0 muted
    model.m_afLevels[6] = -0.5f; // output 1 inverted
    Start(model);
    Connected();
    // The inverted output can't come from the bar's own defaults, so it serves as the sign that
    // the device's gains have been read.
    ASSERT_TRUE(TickUntil([&] { return m_bar->ChannelState().polarity[1]; }));
    const auto c = m_bar->ChannelState();
    EXPECT_TRUE(c.mute[0]);
    EXPECT_FALSE(c.polarity[0]);
    EXPECT_FALSE(c.mute[1]);
    // A negative gain is shown as its magnitude plus the polarity button: 20 * log10(0.5) is
    // -6.0206 dB. Gain 0 is a mute and has no polarity.
    EXPECT_NEAR(c.gainDb[1], -6.0206, 1e-3);
    EXPECT_FALSE(c.mute[2]);
    EXPECT_FALSE(c.polarity[2]);
}

TEST_F(IOManagerControlsTest, VolumeIsHeldToUnityAndSentOnce)
{
    Start();
    Connected();
    ClearCommands();
    m_bar->SetVolume(1.5f);
    m_bar->SetVolume(1.5f);
    EXPECT_TRUE(TickUntil([&] { return !Commands("SOVOL").empty(); }));
    // A few more ticks give a second command the time to arrive before the count is taken.
    Ticks(5);
    const auto sent = Commands("SOVOL");
    ASSERT_EQ(sent.size(), 1u) << "a repeat sends nothing" << All();
    // 1.5 is cut to 1.0 before sending. With a single word after it the command sets the volume;
    // the form for one output has three.
    EXPECT_EQ(sent[0], "SOVOL " + HexWord(std::bit_cast<std::uint32_t>(1.0f)));
    EXPECT_TRUE(m_bar->IsVolumeChanged());

    m_bar->SetVolume(0.0f);
    // Silence has no finite level in decibels, so the text stops at -100.0 dB.
    EXPECT_EQ(m_bar->GetSettingText(2).rfind("[Vol -100.0 dB]", 0), 0u);
    EXPECT_EQ(m_bar->GetSettingText(7), "Unknown");
}

TEST_F(IOManagerControlsTest, DelaysAreSentInDeviceUnitsAndGroupsFollow)
{
    DeviceModel model;
    Start(model);
    Connected();
    struct Case
    {
        double ms;
        int units;
    };
    // One millisecond is 0.75 units, rounded to the nearest whole: 0.6 ms is 0.45 and becomes 0, 2
    // ms is 1.5 and becomes 2, and 340 ms is exactly 255.
    const Case cases[] = {{0.0, 0}, {0.6, 0}, {2.0, 2}, {10.0, 8}, {100.0, 75}, {340.0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        ClearCommands();
        m_bar->ScrollOutputDelay(4, c.ms, true);
        ASSERT_TRUE(TickUntil([&] { return !Commands("SETDELAY").empty(); }));
        EXPECT_EQ(Commands("SETDELAY").front(), "SETDELAY " + HexWord(0) + " " + HexWord(4) + " " +
                                                    HexWord(static_cast<std::uint32_t>(c.units)));
    }
    ClearCommands();
    // With outputs 0 and 5 in the group, scrolling output 0 sends a second command for output 5. 4
    // ms is 3 units.
    m_bar->ToggleGroup(0);
    m_bar->ToggleGroup(5);
    m_bar->ScrollOutputDelay(0, 4.0, true);
    ASSERT_TRUE(TickUntil([&] { return Commands("SETDELAY").size() == 2; }));
    EXPECT_EQ(Commands("SETDELAY")[1],
              "SETDELAY " + HexWord(0) + " " + HexWord(5) + " " + HexWord(3));
    // The bar keeps the delay in milliseconds as it was set, not the rounded value in device
    // units.
    EXPECT_EQ(m_bar->ChannelState().delayMs[5], 4.0);
}

TEST_F(IOManagerControlsTest, ReturnsToFilteringOnlyWithoutDeviceJobs)
{
    DeviceModel model;
    model.m_bFiltering = false;
    Start(model);
    // The counter is shared by the whole process, so the Decrement below is also needed for later
    // tests to see no job running.
    DeviceJobCounter::Increment();
    Ticks(60);
    EXPECT_TRUE(Commands("BENABLE").empty()) << "a device job keeps filtering off";
    EXPECT_FALSE(Commands("GETSTAT").empty()) << "but the bar goes on polling";
    DeviceJobCounter::Decrement();
    ASSERT_TRUE(TickUntil([&] { return !Commands("BENABLE").empty(); }));
    // This message warns about the microphone input, which the default device does not use, so
    // filtering returns without it.
    EXPECT_EQ(m_host.Count(51471), 0);
    EXPECT_TRUE(TickUntil([&] { return CIOManagerBarModel::IsFilteringOn(); }));
}

TEST_F(IOManagerControlsTest, AHeldDeviceIsNeitherPolledNorReturnedToFiltering)
{
    DeviceModel model;
    model.m_bFiltering = false;
    Start(model);
    // The hold is set before this test runs a tick, so the command log has to stay completely
    // empty.
    m_host.m_held = true;
    Ticks(60);
    EXPECT_TRUE(Commands("").empty());
    m_host.m_held = false;
    ASSERT_TRUE(TickUntil([&] { return !Commands("BENABLE").empty(); }));
}

TEST_F(IOManagerControlsTest, AHeldDeviceThatIsLostShowsNotConnectedWithoutRequests)
{
    Start();
    ASSERT_TRUE(TickUntil([&] { return m_bar->AreControlsEnabled(); }));
    ASSERT_NE(m_bar->StatusText(), "Not Connected");
    m_host.m_held = true;
    Ticks(10);
    EXPECT_NE(m_bar->StatusText(), "Not Connected") << "held is not lost";
    // Empties the log, so that the check at the end covers the ticks after the loss alone.
    m_device->WithModel([](DeviceModel& m) { m.m_commands.clear(); });
    m_host.m_connected = false;
    // A single tick has to be enough: a hold stops the requests, not the check for the connection.
    Tick();
    EXPECT_EQ(m_bar->StatusText(), "Not Connected");
    EXPECT_FALSE(m_bar->AreControlsEnabled());
    // An exact comparison: no flag from the connected time may remain beside this one.
    EXPECT_EQ(m_bar->Flags(), CIOManagerBarModel::kFlagDisconnected);
    Ticks(10);
    EXPECT_TRUE(Commands("").empty());
    // Eleven ticks have passed since the loss, but the reset runs once and not on each of them.
    EXPECT_EQ(m_bar->DisconnectResets(), 1);
}

TEST_F(IOManagerControlsTest, ReturningToFilteringWithTheMicrophoneMutes)
{
    DeviceModel model;
    model.m_bFiltering = false;
    // Bit 0x100 marks the microphone; filtering is off as well, and the two together bring up the
    // warning.
    model.m_unMode = 0x00006510; // microphone
    Start(model);
    ASSERT_TRUE(TickUntil([&] { return m_host.Count(51471) > 0; }));
    EXPECT_EQ(m_host.Count(51471), 1);
    // The device logs the commands as it reads them, which may be after the prompt.
    ASSERT_TRUE(
        TickUntil([&] { return !Commands("BENABLE").empty() && !Commands("MUTE").empty(); }));
    const auto mutes = Commands("MUTE");
    ASSERT_FALSE(mutes.empty());
    // This MUTE has one word and applies to the device as a whole, unlike the form with a flag and
    // an output number. It has to be the first one sent.
    EXPECT_EQ(mutes.front(), "MUTE " + HexWord(1));
    Ticks(20);
    EXPECT_EQ(m_host.Count(51471), 1) << "filtering is back: nothing more to warn about";
}

TEST_F(IOManagerControlsTest, LevelSetupIsUndoneWhenFilteringReturns)
{
    Start();
    Connected();
    const std::uint32_t before = DeviceMode();
    m_bar->BeginLevelSetup();
    EXPECT_EQ(m_bar->GetInputSource(), kMicrophone);
    // The microphone has to have reached the device before the restore, or the comparison below
    // could pass with nothing undone.
    ASSERT_TRUE(TickUntil([&] { return (DeviceMode() & 0x100) != 0; }));
    m_device->WithModel([](DeviceModel& m) { m.m_bFiltering = false; });
    m_bar->RestoreInputSource();
    // 0x737 includes the microphone bit 0x100 and the analog bits; other bits of the mode word are
    // not compared.
    ASSERT_TRUE(TickUntil([&] { return (DeviceMode() & 0x737) == (before & 0x737); }));
}

// Parametric-EQ traffic.
class IOManagerEQTest : public IOManagerControlsTest
{
protected:
    // The second word is a fixed pattern that is easy to recognise when a test looks for the point
    // in the cache or in the device's memory.
    static _PARAMETRICDATAV1 Point(float frequency) { return {frequency, 0x12345678u}; }
    std::vector<std::string> EreadLines()
    {
        std::vector<std::string> lines;
        // Reads the raw line log, where the command is written "Eread". ClearCommands does not
        // empty that log, so callers compare with a count taken beforehand.
        for (const auto& logged : m_device->LineLog())
            if (logged.line.rfind("Eread", 0) == 0)
                lines.push_back(logged.line);
        return lines;
    }
};

TEST_F(IOManagerEQTest, ARingOfFortyTakesTheFortyFirstInTheLastSlot)
{
    Start();
    Connected();
    iomanager::EqCache cache{};
    // Waiting for a valid cache first keeps the initial read from mixing with the writes under
    // test.
    ASSERT_TRUE(TickUntil([&] { return m_bar->CopyEQCache(cache); }));
    ClearCommands();
    // The device answers nothing while the test holds it: the writes pile up.
    m_device->WithModel([&](DeviceModel&) {
        for (int n = 0; n < 41; ++n)
            m_bar->SendEQPoint(n % 4, n % 10, Point(100.0f + static_cast<float>(n)));
        // After 40 writes the index is back at 0. The next one finds the ring full and reuses the
        // slot just before it, so neither the count nor the index moves on.
        EXPECT_EQ(m_bar->EQWritesQueued(), 40);
        EXPECT_EQ(m_bar->EQWriteIndex(), 0) << "the slot written last took the 41st";
        return 0;
    });
    ASSERT_TRUE(TickUntil([&] { return m_bar->EQWritesQueued() == 0; }));
    EXPECT_EQ(m_bar->EQReadIndex(), m_bar->EQWriteIndex());
    ASSERT_TRUE(TickUntil([&] { return Commands("EWRITE").size() == 41; }))
        << "the write that lost its slot still reaches the device";
    m_bar->SendEQPoint(1, 2, Point(1000.0f));
    ASSERT_TRUE(TickUntil([&] { return Commands("EWRITE").size() == 42; }));
    ASSERT_TRUE(TickUntil([&] { return m_bar->EQWritesQueued() == 0; }));
    EXPECT_EQ(m_host.Count(359), 0);
}

TEST_F(IOManagerEQTest, AFailedWriteFlushesTheRingAndReadsTheCacheAgain)
{
    Start();
    Connected();
    iomanager::EqCache cache{};
    ASSERT_TRUE(TickUntil([&] { return m_bar->CopyEQCache(cache); }));
    const auto readsBefore = EreadLines().size();
    m_device->WithModel([](DeviceModel& m) { m.FailCommand("Ewrite", 5); });
    // Three points are queued but one message is expected: the first failure drops the others
    // together with the ring instead of reporting them one by one.
    for (int n = 0; n < 3; ++n)
        m_bar->SendEQPoint(0, n, Point(200.0f));
    ASSERT_TRUE(TickUntil([&] { return m_host.Count(359) > 0; }));
    EXPECT_EQ(m_host.Count(359), 1);
    EXPECT_EQ(m_bar->EQWritesQueued(), 0);
    EXPECT_EQ(m_bar->EQReadIndex(), 0);
    EXPECT_EQ(m_bar->EQWriteIndex(), 0);
    // A whole read of the cache takes nine commands, so at least that many more must be seen after
    // the failure.
    ASSERT_TRUE(TickUntil([&] { return EreadLines().size() >= readsBefore + 9; }));
    ASSERT_TRUE(TickUntil([&] { return m_bar->CopyEQCache(cache); }));
}

TEST_F(IOManagerEQTest, TheCacheIsReadDownwardsAndAgainAfterAWriteDuringIt)
{
    Start();
    Connected();
    // A position of 0 or more means that a read is under way, so the point below goes out in the
    // middle of it.
    ASSERT_TRUE(TickUntil([&] { return m_bar->EQReadPosition() >= 0; }));
    m_bar->SendEQPoint(2, 3, Point(300.0f));
    EXPECT_TRUE(m_bar->IsRereadEQWanted());
    iomanager::EqCache cache{};
    ASSERT_TRUE(TickUntil([&] { return m_bar->CopyEQCache(cache); }));
    const auto lines = Commands("EREAD");
    ASSERT_GT(lines.size(), 9u) << "the read in progress when the point went out is not enough";
    std::vector<std::string> chunks;
    // Eight chunks of ten words start at 78, 68 and so on down to 8. The ninth holds the remaining
    // eight words from 0, which makes 88 in all.
    for (int first = 78; first > 0; first -= 10)
        chunks.push_back("EREAD " + HexWord(static_cast<std::uint32_t>(first)) + " " + HexWord(10));
    chunks.push_back("EREAD " + HexWord(0) + " " + HexWord(8));
    EXPECT_EQ(lines.front(), chunks.front());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 9, lines.end()), chunks)
        << "the valid copy comes from one whole read, from the top down";
    // Each profile takes 20 words and each point two of them, so point 3 of profile 2 starts at
    // word 46. The frequency is stored as the bits of a float.
    EXPECT_EQ(cache[2 * 20 + 3 * 2], std::bit_cast<std::int32_t>(300.0f))
        << "and that read came after the write";
}

TEST_F(IOManagerEQTest, APointSentWithTheCacheValidKeepsTheCacheAsTheDeviceHoldsIt)
{
    Start();
    Connected();
    iomanager::EqCache cache{};
    ASSERT_TRUE(TickUntil([&] { return m_bar->CopyEQCache(cache); }));
    ClearCommands();
    // Profile 1: a cache word that ignores the profile, or counts it wrong, misses these.
    m_bar->SendEQPoint(1, 3, Point(1250.0f));
    ASSERT_TRUE(TickUntil([&] { return m_bar->EQWritesQueued() == 0; }));
    ASSERT_EQ(Commands("EWRITE").size(), 1u);
    EXPECT_FALSE(m_bar->IsRereadEQWanted()) << "the write was folded into the cache";
    ASSERT_TRUE(m_bar->CopyEQCache(cache));
    const std::vector<std::uint32_t> device =
        m_device->WithModel([](DeviceModel& model) { return model.m_eeprom; });
    ASSERT_GE(device.size(), cache.size());
    // Point 3 of profile 1 starts at 1 * 20 + 3 * 2 = 26, with the frequency first and the pattern
    // word after it.
    EXPECT_EQ(static_cast<std::uint32_t>(cache[26]), std::bit_cast<std::uint32_t>(1250.0f));
    EXPECT_EQ(static_cast<std::uint32_t>(cache[27]), 0x12345678u);
    // Comparing the full cache with the device's memory also catches a point that was written to a
    // wrong place in addition to the right one.
    for (std::size_t i = 0; i < cache.size(); ++i)
        EXPECT_EQ(static_cast<std::uint32_t>(cache[i]), device[i]) << "word " << i;
}

TEST_F(IOManagerEQTest, PointsOutsideTheProfilesOrPointsSendNothing)
{
    Start();
    Connected();
    struct Case
    {
        const char* name;
        int profile, point;
        bool sent;
    };
    // Valid profiles are 0 to 3 and valid points 0 to 9. The rows sit on both sides of these
    // limits, and profile -1 stands for no profile chosen.
    const Case cases[] = {
        {"point 9", 0, 9, true},   {"point 10", 0, 10, false}, {"point -1", 0, -1, false},
        {"profile 3", 3, 0, true}, {"profile 4", 4, 0, false}, {"no profile", -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearCommands();
        m_bar->SetCurrentProfile(c.profile);
        m_bar->SetEQPoint(c.point, Point(50.0f));
        if (c.sent) {
            EXPECT_TRUE(TickUntil([&] { return !Commands("EWRITE").empty(); }));
        }
        // These ticks run for accepted points too, so that a write sent twice would be counted.
        Ticks(5);
        EXPECT_EQ(Commands("EWRITE").size(), c.sent ? 1u : 0u);
    }
    m_host.m_connected = false;
    // A valid profile is chosen again, so the missing connection is the one thing left that can
    // stop the write.
    m_bar->SetCurrentProfile(0);
    ClearCommands();
    m_bar->SetEQPoint(0, Point(50.0f));
    Ticks(5);
    EXPECT_TRUE(Commands("EWRITE").empty()) << "nothing without a device";
}

class RecordingPanel final : public IIOManagerPanel
{
public:
    void SetConfigurationName(const CString& name) override { m_name = name; }
    void SetProfileNamesRead(bool read) override { m_read = read; }
    void SetProfileName(int profile, const CString& name) override
    {
        // at() throws for a profile outside 0 to 3, so a wrong index fails the test instead of
        // writing past the array.
        m_names.at(static_cast<std::size_t>(profile)) = name;
    }
    CString m_name;
    bool m_read = false;
    std::array<CString, 4> m_names;
};

TEST_F(IOManagerEQTest, ProfileNamesNameTheConfiguration)
{
    struct Case
    {
        const char* name;
        std::array<const char*, 4> profiles;
        const char* configuration;
    };
    // The configuration has no name of its own: the profile names are joined in order, an empty
    // one adds nothing, and four empty ones give the default text.
    const Case cases[] = {
        {"four empty names", {"", "", "", ""}, "Kwt Configuration"},
        {"names joined", {"Front", "", "Rear", "Sub"}, "FrontRearSub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceModel model;
        for (std::size_t p = 0; p < 4; ++p) {
            const Words words = ValidNameBlock(c.profiles[p]);
            // The words hold the name with its first byte lowest: byte 5, for example, is bits 8
            // to 15 of word 1.
            for (std::size_t b = 0; b < DeviceModel::kBankNameBytes; ++b)
                model.m_bankNames[p][b] = static_cast<BYTE>(words[b / 4] >> (8 * (b % 4)));
        }
        RecordingPanel panel;
        Start(model);
        m_bar->SetPanel(&panel);
        ASSERT_TRUE(TickUntil([&] { return panel.m_read; })) << All();
        EXPECT_EQ(std::string(panel.m_name), c.configuration);
        EXPECT_EQ(std::string(m_bar->ConfigurationName()), c.configuration);
        EXPECT_EQ(std::string(panel.m_names[2]), c.profiles[2]);
        // The bar holds a plain pointer to the panel, which ends with this pass of the loop, so
        // the bar has to go first.
        m_bar.reset();
        TearDown();
    }
}

} // namespace
