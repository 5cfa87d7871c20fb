// Whole visits of the room wizard's measuring page against the simulated device, driven tick by
// tick without windows: one pass per selected record through the measured profile, the step
// lines and their confidence texts, and a failing second record.
#include "MeasureFixture.h"
#include "RoomWizFixture.h"

#include "devsim/DeviceModel.h"
#include "shell/BoxMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One fixture serves all the tests. Open builds the wizard sheet and the page on top of it from a
// list of records, Run ticks the page until it offers Next, fails or runs out of time, and Passes
// reads back from the device's command log what was really set up. Results are therefore checked
// at several ends: the page's lines and buttons, the sheet's channels, the fake host's bar and
// texts, and the device. Open has to come before any use of sheet or page, and a running process
// has to end before the sheet is replaced or destroyed.
constexpr int kSignal = 1897;

class RoomMeasureRunTest : public MeasureFixture
{
protected:
    // Every mode slot is set to tri-amp before a sheet is opened, so whichever one the sheet
    // reads, the records are the six drivers of a three-way pair. A fatal failure here makes the
    // test framework skip the test body, but TearDown still runs.
    void SetUp() override
    {
        MeasureFixture::SetUp();
        int count = 0;
        m_pSignal = LoadTestSignal(kSignal, &count);
        ASSERT_NE(m_pSignal, nullptr);
        m_nSignalLength = count;
        for (int p = 0; p < 4; ++p)
            room.SetMode(p, PQ_BM_TRIAMP);
    }
    void TearDown() override
    {
        // The sheet is null when SetUp failed or the test ended before Open.
        if (sheet) {
            sheet->ResetProcess();
            // The process ends in its own time after the reset, so the sheet must stay alive until
            // it has stopped.
            WaitUntil([&] { return !sheet->IsProcessRunning(); });
        }
        // The page was built on *sheet, so it goes first, and the base fixture is taken down last.
        page.reset();
        sheet.reset();
        MeasureFixture::TearDown();
    }

    // A per-output run of profile 2 measuring the given records.
    void Open(const std::vector<int>& records)
    {
        sheet = std::make_unique<CRoomWizModel>(host, &room.doc, false);
        sheet->m_pProject = room.project;
        RoomWizParams params;
        params.roomName = "Studio";
        params.concurrent = false;
        params.signalId = kSignal;
        params.signal = m_pSignal;
        params.signalLength = m_nSignalLength;
        params.profile = 2;
        ASSERT_TRUE(sheet->AcceptParams(params));
        // Each record gets an entry, ticked or not. For {0, 3, 4} that is true for 0, 3 and 4 and
        // false for the others.
        std::vector<std::pair<int, bool>> ticks;
        for (int i = 0; i < kRoomChannels; ++i)
            ticks.emplace_back(i, std::find(records.begin(), records.end(), i) != records.end());
        ASSERT_TRUE(sheet->TakeChannelTicks(ticks));
        page = std::make_unique<CRoomWizMeasModel>(*sheet);
    }

    // Success comes back as Running with NextEnabled() true. Running alone can also mean that the
    // deadline passed, so a caller has to check both.
    CRoomWizMeasModel::Outcome Run()
    {
        page->Activate();
        auto outcome = CRoomWizMeasModel::Outcome::Running;
        while (outcome == CRoomWizMeasModel::Outcome::Running && !page->NextEnabled() &&
               std::chrono::steady_clock::now() < m_deadline) {
            outcome = page->Tick();
            // The pass advances by itself between ticks, so the pause only limits how often the
            // page looks at it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return outcome;
    }

    // The output mask and option word of every pass's set-up, in order.
    std::vector<std::pair<unsigned, unsigned>> Passes()
    {
        std::vector<std::pair<unsigned, unsigned>> passes;
        for (const std::string& line : Commands()) {
            // Only lines that begin with the keyword count, one for each set-up sent to the
            // device.
            if (line.rfind("Msetup", 0) != 0)
                continue;
            std::istringstream words(line);
            std::string keyword, averages, inputs, mask, length, option;
            words >> keyword >> averages >> inputs >> mask >> length >> option;
            // Base 16 accepts the 0x prefix, so "0x00000010" gives 16. A line with too few words
            // would leave an empty string, on which stoul throws.
            passes.push_back({static_cast<unsigned>(std::stoul(mask, nullptr, 16)),
                              static_cast<unsigned>(std::stoul(option, nullptr, 16))});
        }
        return passes;
    }

    int VisibleLines() const
    {
        int n = 0;
        for (int step = 0; step < page->StepCount(); ++step)
            n += page->Line(step).visible;
        return n;
    }

    // The sheet is built on host and room, so these are declared before it. Members are destroyed
    // in reverse order, which keeps both alive longer than sheet and page.
    FakeHost host;
    RoomWizData room;
    std::unique_ptr<CRoomWizModel> sheet;
    std::unique_ptr<CRoomWizMeasModel> page;
    const float* m_pSignal = nullptr;
    int m_nSignalLength = 0;
    // The clock starts when the fixture is constructed, which happens anew for each test. The
    // eight minutes are thus shared by all the runs and loops of one test.
    const std::chrono::steady_clock::time_point m_deadline =
        std::chrono::steady_clock::now() + std::chrono::minutes(8);
};

TEST_F(RoomMeasureRunTest, ThreeRecordsMakeThreeProfilePassesAndTwelveLines)
{
    Open({0, 3, 4});
    ASSERT_EQ(Run(), CRoomWizMeasModel::Outcome::Running);
    ASSERT_TRUE(page->NextEnabled());
    const auto passes = Passes();
    ASSERT_EQ(passes.size(), 3u);
    // The mask is 1 shifted left by the record's index: records 0, 3 and 4 give 1, 8 and 16.
    const unsigned masks[] = {1, 8, 16};
    for (std::size_t p = 0; p < passes.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(passes[p].first, masks[p]);
        // Through the device's profile 2, not its own filtering.
        EXPECT_EQ(passes[p].second & 0xF000u, 0x1000u);
        EXPECT_EQ(passes[p].second & 0xFu, 2u);
    }
    EXPECT_EQ(VisibleLines(), 12);
    for (int line = 0; line < 12; ++line) {
        SCOPED_TRACE(line);
        const bool done = page->Line(line).text.rfind("Measurement done. Confidence", 0) == 0;
        EXPECT_EQ(done, line % 4 == 3);
    }
    EXPECT_EQ(page->Line(1).text, "Measuring L1 (Left Woofer)");
    EXPECT_EQ(page->RecordsDone(), 3);
    for (int record : {0, 3, 4}) {
        SCOPED_TRACE(record);
        EXPECT_FALSE(sheet->m_Channels[static_cast<std::size_t>(record)].response.isEmpty());
    }
    EXPECT_TRUE(sheet->m_Channels[1].response.isEmpty());
    // One column for each measured record, not for each channel.
    EXPECT_EQ(sheet->ResultsMatrix().cols(), 3);
    page->Leave();
    EXPECT_EQ(host.bar.enables.back(), 1);
    EXPECT_TRUE(host.bar.faders.empty()) << "without the level page the fader keeps its value";
}

TEST_F(RoomMeasureRunTest, TheLevelPagePlaysOnTheFirstRecordAndItsRadiosOnlyNameTheOutputs)
{
    // Starting at record 3 rather than 0 shows that the mask follows the first ticked record and
    // not simply the first channel.
    Open({3, 4});
    // Set beforehand so that the reset in Activate can be seen.
    sheet->m_bApplyFilter = 1;
    CRoomWizLevModel level(*sheet);
    level.Activate();
    EXPECT_EQ(sheet->m_bApplyFilter, 0) << "the level is set without the correction";
    EXPECT_EQ(sheet->m_nOutputMask, sheet->m_Channels[3].nChannelMask) << "the first record";
    EXPECT_FALSE(level.DriversEnabled());
    for (int output = 0; output < 6; ++output) {
        SCOPED_TRACE(output);
        const auto& radio = level.Radios()[static_cast<std::size_t>(output)];
        EXPECT_TRUE(radio.shown);
        EXPECT_FALSE(radio.enabled);
        EXPECT_FALSE(radio.checked);
    }
    level.DriverClicked(1);
    EXPECT_FALSE(level.Radios()[1].checked) << "a click changes nothing";
    EXPECT_EQ(host.bar.faders, std::vector<float>{0.0f});
    EXPECT_EQ(host.bar.levelSetups, 1);
    EXPECT_EQ(host.bar.enables.back(), 0);
    EXPECT_EQ(level.Buttons(), static_cast<unsigned>(PSWIZB_BACK));
    EXPECT_EQ(level.Line(0).text, "Initialising Tavo");
    EXPECT_EQ(level.Line(1).text, "Playing test signal");
    EXPECT_TRUE(level.TimerRunning());
    while (!level.Playing() && std::chrono::steady_clock::now() < m_deadline) {
        ASSERT_EQ(level.Tick(), CSpkrMeasureWizLevModel::Outcome::Running);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(level.Playing());
    EXPECT_EQ(level.Buttons(), static_cast<unsigned>(PSWIZB_BACK | PSWIZB_NEXT));
    EXPECT_EQ(level.Instruction(), kLevelPlaying);
    EXPECT_EQ(host.panelShown, 1);

    // Run, then back from the measuring page: neither the fader nor the level set-up again.
    level.Next();
    // Leaving and activating again on the same sheet must not add to the counts of fader resets
    // and level set-ups, so both are compared with their values from the first visit.
    level.Leave();
    level.Activate();
    EXPECT_EQ(host.bar.faders.size(), 1u) << "the fader is reset once per wizard";
    EXPECT_EQ(host.bar.levelSetups, 1);
    level.Back();
    EXPECT_EQ(host.bar.enables.back(), 1);
}

TEST_F(RoomMeasureRunTest, EachLevelRadioNamesItsOutputOnlyWhenTheModeHasThatDriver)
{
    Open({0});
    // This hides the fixture's member of the same name: below, room is the sheet, and its mode is
    // changed directly without touching the project.
    CRoomWizModel& room = *sheet;
    CRoomWizLevModel level(room);
    const struct
    {
        // Labels are indexed by output, and an empty one means that the mode has no driver there.
        // In the mono mode output 1 is blank because there is a single subwoofer.
        int mode;
        std::array<const char*, 6> labels;
    } cases[] = {
        {PQ_BM_TRIAMP, {"Woofer", "Woofer", "Mid-range", "Mid-range", "Tweeter", "Tweeter"}},
        {PQ_BM_BIAMPSTEREO, {"Subwoofer", "Subwoofer", "Woofer", "Woofer", "Tweeter", "Tweeter"}},
        {PQ_BM_FULLRANGESTEREO, {"Subwoofer", "Subwoofer", "FullRange", "FullRange", "", ""}},
        {PQ_BM_FULLRANGEMONO, {"Subwoofer", "", "FullRange", "FullRange", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        room.m_nBoxMode = c.mode;
        // The mode is written first and the page activated again for each case, as the labels are
        // expected to match the mode at activation.
        level.Activate();
        for (std::size_t output = 0; output < 6; ++output) {
            SCOPED_TRACE(output);
            EXPECT_EQ(level.Radios()[output].label, c.labels[output]);
        }
    }
    room.m_nBoxMode = PQ_BM_FULLRANGEMONO;
    level.Activate();
    EXPECT_EQ(level.Radios()[5].label, "") << "a mode without every driver leaves some blank";
    level.Leave();
}

TEST_F(RoomMeasureRunTest, NextIsOfferedOnlyAfterTheLastRecordAndSixRecordsUse24Lines)
{
    Open({0, 1, 2, 3, 4, 5});
    page->Activate();
    EXPECT_EQ(VisibleLines(), 24);
    // Six records at four lines fill indexes 0 to 23, so index 24 is the first that must stay
    // hidden.
    EXPECT_FALSE(page->Line(24).visible);
    EXPECT_TRUE(page->BackEnabled());
    int lastDone = 0;
    while (!page->NextEnabled() && std::chrono::steady_clock::now() < m_deadline) {
        ASSERT_EQ(page->Tick(), CRoomWizMeasModel::Outcome::Running);
        // Next is checked at each change of the count, so offering it after any record before the
        // sixth fails here.
        if (page->RecordsDone() != lastDone) {
            lastDone = page->RecordsDone();
            SCOPED_TRACE(lastDone);
            EXPECT_EQ(page->NextEnabled(), lastDone == 6);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(page->RecordsDone(), 6);
    EXPECT_EQ(Passes().size(), 6u);
    EXPECT_LE(page->CurrentStep(), 25);
}

// A pass that fails because the device went says so, rather than the general error.
TEST_F(RoomMeasureRunTest, AFailedPassSaysWhetherTheDeviceIsGone)
{
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "gone");
        // The same command fails in both rounds and only this flag differs, so the choice of
        // message must come from the host's connection state.
        host.connected = connected;
        host.texts.clear();
        Open({0});
        m_device->WithModel([](DeviceModel& model) { model.FailCommand("Msetup", 5); });
        EXPECT_EQ(Run(), CRoomWizMeasModel::Outcome::Failed);
        EXPECT_EQ(host.Count(kLinkNotDetected), connected ? 0 : 1);
        EXPECT_EQ(host.Count(kMeasureError), connected ? 1 : 0);
        sheet->ResetProcess();
        // The next round's Open replaces the sheet, so its process must have ended by then.
        ASSERT_TRUE(WaitUntil([&] { return !sheet->IsProcessRunning(); }));
    }
}

TEST_F(RoomMeasureRunTest, AFailedSecondRecordKeepsTheFirstAndAllowsOnlyBack)
{
    Open({0, 1, 5});
    page->Activate();
    // The first tick starts the first record's pass; its end is stored by the next tick, which
    // also sets up the second record's pass: that one fails.
    ASSERT_EQ(page->Tick(), CRoomWizMeasModel::Outcome::Running);
    // Waiting without a tick leaves the finished result in the sheet, where it can be copied
    // before the page stores it and moves on.
    ASSERT_TRUE(
        WaitUntil([&] { return sheet->GetStage() == CMeasurePrcss::kStageFinished; }, 120000));
    const numrt::Array first = sheet->GetResult().response;
    ASSERT_FALSE(first.isEmpty());
    // The failure has to be armed here: earlier it would hit the first record's set-up, and after
    // the next tick it could miss the second's.
    m_device->WithModel([](DeviceModel& model) { model.FailCommand("Msetup", 5); });
    auto outcome = CRoomWizMeasModel::Outcome::Running;
    while (outcome == CRoomWizMeasModel::Outcome::Running &&
           std::chrono::steady_clock::now() < m_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        outcome = page->Tick();
    }
    EXPECT_EQ(outcome, CRoomWizMeasModel::Outcome::Failed);
    EXPECT_TRUE(page->Error());
    EXPECT_TRUE(page->BackEnabled());
    EXPECT_FALSE(page->NextEnabled());
    EXPECT_FALSE(page->TimerRunning());
    EXPECT_GE(page->CurrentStep(), 4);
    EXPECT_LE(page->CurrentStep(), 7);
    EXPECT_EQ(page->Progress(), 100);
    EXPECT_GE(host.bar.mutes, 1);
    EXPECT_EQ(host.Count(kMeasureError), 1);
    EXPECT_EQ(page->RecordsDone(), 1);
    ASSERT_EQ(sheet->m_Channels[0].response.rows(), first.rows());
    // Values are numbered from 1, hence the inclusive end. A stride of 97 compares samples 1, 98,
    // 195 and so on, enough to notice a replaced response.
    for (int t = 1; t <= first.rows(); t += 97)
        EXPECT_EQ(sheet->m_Channels[0].response.value(t), first.value(t)) << t;
    // The failed record must not leave a partial response behind.
    EXPECT_TRUE(sheet->m_Channels[1].response.isEmpty());
}

} // namespace
