// The I/O manager bar's engine: its reply decoders, the mode merge, and the poll cycle against
// the simulated device on a virtual 100 ms clock.
#include "device/BoxCfgBankName.h"
#include "device/IOManagerBarModel.h"
#include "device/IOManagerReplies.h"
#include "device/SideBarModel.h"

#include "IOManagerFixture.h"

#include "devsim/SimulatedDevice.h"
#include "link/LinkPipe.h"
#include "mfc/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Words = std::vector<std::uint32_t>;

// Table-driven check of the five decoders. Each case fills the output with a marker value,
// decodes, and then expects one of two outcomes: the reply was accepted and the marker is gone, or
// it was refused and the output is exactly as before. A decoder may therefore not write part of
// its output before it has checked the whole reply.
TEST(IOManagerReplies, RefusesRepliesThatAreShortLongOrGarbled)
{
    // Replies are plain 32-bit words, so float levels go into the table as their bit patterns.
    const std::uint32_t nan = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
    enum Kind { Word, Levels, Delays, Chunk, Fault };
    struct Case
    {
        const char* name;
        Kind kind;
        Words words;
        // Read by the Chunk cases alone; the other kinds leave both at 0.
        int first, count; // the EEPROM chunk asked for
        bool accepted;
    };
    Words nanLevels = Repeat(17, one);
    // The bad value sits in the last of the 17 levels, so a decoder that stored values as it went
    // would already have replaced sixteen markers and fail the untouched check.
    nanLevels[16] = nan;
    Words wideDelay = Repeat(6, 10);
    // One past the largest accepted delay, 255, and again in the last place, so that the five good
    // delays before it must not be stored either.
    wideDelay[5] = 256;
    // The chunk rows pin down the end of the cache: 78 + 10 = 88 is accepted and 79 + 10 = 89 is
    // refused. The reply must also hold exactly the number of words asked for, hence nine words
    // for a chunk of ten are refused.
    const Case cases[] = {
        {"one word", Word, {0x41}, 0, 0, true},
        {"no word", Word, {}, 0, 0, false},
        {"two words", Word, {1, 2}, 0, 0, false},
        {"17 levels", Levels, Repeat(17, one), 0, 0, true},
        {"16 levels", Levels, Repeat(16, one), 0, 0, false},
        {"18 levels", Levels, Repeat(18, one), 0, 0, false},
        {"a NaN level", Levels, nanLevels, 0, 0, false},
        {"six delays", Delays, Repeat(6, 255), 0, 0, true},
        {"five delays", Delays, Repeat(5, 1), 0, 0, false},
        {"a delay past 340 ms", Delays, wideDelay, 0, 0, false},
        {"a chunk of ten", Chunk, Repeat(10, 7), 78, 10, true},
        {"the last chunk", Chunk, Repeat(8, 7), 0, 8, true},
        {"a short chunk", Chunk, Repeat(9, 7), 78, 10, false},
        {"a chunk past the cache", Chunk, Repeat(10, 7), 79, 10, false},
        {"a chunk before the cache", Chunk, Repeat(10, 7), -1, 10, false},
        {"a fault record", Fault, Repeat(14, 3), 0, 0, true},
        {"a short fault record", Fault, Repeat(13, 3), 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        bool untouched = true;
        switch (c.kind) {
        case Word: {
            // A marker that differs from 0x41, the one word accepted below, so a successful decode
            // is bound to change it.
            std::uint32_t value = 0xDEAD;
            ok = iomanager::DecodeWord(c.words, value);
            untouched = value == 0xDEAD;
            break;
        }
        case Levels: {
            iomanager::LevelBlock levels{};
            // No level in the table is -2, so a marker that survives means nothing was written
            // there.
            levels.fill(-2.0f);
            ok = iomanager::DecodeLevels(c.words, levels);
            untouched =
                std::all_of(levels.begin(), levels.end(), [](float v) { return v == -2.0f; });
            break;
        }
        case Delays: {
            iomanager::DelayRow row{};
            row.fill(-1);
            ok = iomanager::DecodeDelays(c.words, row);
            untouched = std::all_of(row.begin(), row.end(), [](int v) { return v == -1; });
            break;
        }
        case Chunk: {
            iomanager::EqCache cache{};
            // This shows whether anything was stored, not where. The position of each word is
            // checked by the test that reads the whole EQ area back.
            cache.fill(-1);
            ok = iomanager::DecodeEqChunk(c.words, c.first, c.count, cache);
            untouched = std::all_of(cache.begin(), cache.end(), [](int v) { return v == -1; });
            break;
        }
        case Fault: {
            _E2ASSERT record{};
            ok = iomanager::DecodeFaultRecord(c.words, record);
            // The record starts zeroed and the accepted reply is made of 3s, so a non-zero first
            // stack entry shows that the decode reached the record.
            untouched = record.adwPCStack[0] == 0;
            break;
        }
        }
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(untouched, !c.accepted);
    }
}

TEST(IOManagerReplies, ProfileNameBlocks)
{
    CString name("unchanged");
    // The intact block has to decode first; otherwise the refusals below could come from a bad
    // helper block and not from the change made to it.
    ASSERT_TRUE(iomanager::DecodeProfileName(ValidNameBlock("Front"), name));
    EXPECT_EQ(name.str(), "Front");

    struct Case
    {
        const char* name;
        Words words;
    };
    Words shortBlock = ValidNameBlock("Front");
    // Takes the valid block from 64 words down to 63, leaving the name itself intact.
    shortBlock.pop_back();
    const Case refused[] = {
        {"63 words", shortBlock},
        {"no words", {}},
        {"all ones", Repeat(64, 0xFFFFFFFFu)},
        {"a name longer than the block",
         [] {
             Words w = ValidNameBlock("Front");
             // Only the first two words change; the rest is still the block accepted above.
             w[0] = 0xFFFFFFFFu;
             w[1] = 0xFFFFFFFFu;
             return w;
         }()},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        CString kept("unchanged");
        EXPECT_FALSE(iomanager::DecodeProfileName(c.words, kept));
        EXPECT_EQ(kept.str(), "unchanged");
    }
}

TEST(IOManagerMerge, MergesQueuedBits)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode, set, clear, merged;
    };
    // Bit 0x200 is off in the first mode, so clearing first and setting afterwards would wrongly
    // leave it on. The top bit depends on 0x100 in the merged result: 0x4110 with 0x100 cleared
    // gives 0x4010, and the top bit is then added to make 0x80004010. While 0x100 stays on, the
    // top bit is left as it was.
    const Case cases[] = {
        {"set and clear of one bit cancel", 0x80004110u, 0x200, 0x200, 0x80004110u},
        {"set", 0x80004110u, 0x400, 0, 0x80004510u},
        {"clear", 0x80004510u, 0, 0x400, 0x80004110u},
        {"no microphone carries the top bit", 0x00004010u, 0x1, 0, 0x80004011u},
        {"microphone keeps the top bit as it is", 0x00004110u, 0x400, 0, 0x00004510u},
        {"clearing the microphone adds the top bit", 0x00004110u, 0, 0x100, 0x80004010u},
        {"without the microphone the top bit stays", 0x00004010u, 0, 0x80000000u, 0x80004010u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CIOManagerBarModel::MergeMode(c.mode, c.set, c.clear), c.merged);
    }
}

TEST_F(IOManagerDevsimTest, ConnectsThroughStatusAndModeToControls)
{
    // Set before Start so that the bar's first ticks find no device.
    m_host.m_connected = false;
    Start();
    Ticks(10);
    EXPECT_EQ(m_bar->StatusText(), "Not Connected");
    EXPECT_EQ(m_bar->Flags(), CIOManagerBarModel::kFlagDisconnected);
    EXPECT_EQ(m_bar->DisconnectResets(), 1) << "the reset happens once, not every tick";
    EXPECT_FALSE(m_bar->AreControlsEnabled());
    EXPECT_TRUE(Commands("").empty());

    m_host.m_connected = true;
    int statusAt = -1, modeAt = -1, controlsAt = -1;
    // Notes the first tick at which each stage is seen. The limit of 2000 ticks turns a connection
    // that never completes into a failure at the assertion below, not an endless loop.
    for (int t = 0; t < 2000 && controlsAt < 0; ++t) {
        Tick();
        if (statusAt < 0 && m_bar->IsStatusKnown())
            statusAt = t;
        if (modeAt < 0 && m_bar->IsModeKnown())
            modeAt = t;
        if (controlsAt < 0 && m_bar->AreControlsEnabled())
            controlsAt = t;
    }
    ASSERT_GE(controlsAt, 0);
    // Equality is allowed because two stages may be reached within the same tick.
    EXPECT_LE(statusAt, modeAt);
    EXPECT_LE(modeAt, controlsAt);
    EXPECT_EQ(m_bar->StatusText(), "Filtering");
    EXPECT_EQ(m_bar->ModeText(), "0x00006472");
    EXPECT_TRUE(CIOManagerBarModel::IsFilteringOn());
    // Index 16 is the last of the 17 levels, so a positive value there shows that a level block
    // has been decoded and stored. It may come some ticks after the controls, hence the wait.
    EXPECT_TRUE(TickUntil([&] { return CIOManagerBarModel::Levels()[16] > 0.0f; }));

    m_host.m_connected = false;
    // A single tick has to be enough to notice the loss.
    Tick();
    EXPECT_EQ(m_bar->StatusText(), "Not Connected");
    EXPECT_FALSE(m_bar->AreControlsEnabled());
    // One reset from the disconnected start and one from this loss; the connection in between adds
    // none.
    EXPECT_EQ(m_bar->DisconnectResets(), 2);
}

TEST_F(IOManagerDevsimTest, SafeModeIsAReconnectionWithoutModeOrLevelReads)
{
    Start();
    Connected();
    // Taken as a baseline, since the count depends on how the connection came up.
    const int resets = m_bar->DisconnectResets();
    m_device->WithModel([](DeviceModel& m) {
        m.m_unStatus |= 0x40;
        m.m_bFiltering = false;
    });
    ASSERT_TRUE(TickUntil([&] { return m_bar->StatusText() == "'Safemode'"; }));
    EXPECT_EQ(m_bar->DisconnectResets(), resets + 1);
    EXPECT_TRUE(CIOManagerBarModel::IsSafeMode());
    EXPECT_FALSE(CIOManagerBarModel::IsReady());
    EXPECT_TRUE(TickUntil([&] { return !m_bar->AreControlsEnabled() && m_bar->Flags() == 0x2; }))
        << "the device information is shown and the controls stay off";

    // Empties the command log so that the checks below see only the next 30 ticks, not the mode
    // and level reads of the normal connection.
    m_device->WithModel([](DeviceModel& m) { m.m_commands.clear(); });
    Ticks(30);
    // Status polling has to go on; without this check, a bar that had stopped polling altogether
    // would pass the two that follow.
    EXPECT_FALSE(Commands("GETSTAT").empty());
    EXPECT_TRUE(Commands("GETMODE").empty());
    EXPECT_TRUE(Commands("GETLEV").empty());
    // Still one reset after many more status reads, so entering safe mode counts once and staying
    // in it does not.
    EXPECT_EQ(m_bar->DisconnectResets(), resets + 1);
}

TEST_F(IOManagerDevsimTest, TroubleReturningToFilteringIsReportedOncePerRun)
{
    DeviceModel model;
    model.m_bFiltering = false;
    model.m_bStuckOutOfFiltering = true;
    Start(model);
    // Waiting for three attempts gives the bar repeated chances to report the trouble, which makes
    // the count of one meaningful.
    ASSERT_TRUE(TickUntil([&] { return Commands("BENABLE").size() >= 3; }));
    EXPECT_EQ(m_host.Count(307), 1);
    EXPECT_EQ(m_bar->StatusText(), "Idle");

    // A new bar in the same run stays quiet.
    m_bar = std::make_unique<CIOManagerBarModel>(m_link.get(), m_clock, m_host);
    m_bar->Initialise();
    // The three or more attempts already logged would satisfy the wait below at once; after
    // clearing, only the new bar's attempts count.
    m_device->WithModel([](DeviceModel& m) { m.m_commands.clear(); });
    ASSERT_TRUE(TickUntil([&] { return Commands("BENABLE").size() >= 2; }));
    // The host and its message list are the same as before, so 1 is still the first bar's report.
    // The memory of having reported must outlive the bar object.
    EXPECT_EQ(m_host.Count(307), 1);
}

TEST_F(IOManagerDevsimTest, TheMuteIndicationFollowsTheDevice)
{
    Start();
    Connected();
    EXPECT_FALSE(CIOManagerBarModel::IsMuted());

    m_bar->MuteAll();
    // The indication is taken from what the bar reads back, so it may lag the command by some
    // ticks.
    ASSERT_TRUE(TickUntil([] { return CIOManagerBarModel::IsMuted(); }));
    EXPECT_EQ(Commands("MUTE").size(), 1u) << "one mute of all outputs";
    m_bar->Mute(false);
    ASSERT_TRUE(TickUntil([] { return !CIOManagerBarModel::IsMuted(); }));

    // Muted at the device itself (its front panel), the bar shows it too.
    m_device->WithModel([](DeviceModel& m) { m.m_bMuted = true; });
    EXPECT_TRUE(TickUntil([] { return CIOManagerBarModel::IsMuted(); }));
    EXPECT_TRUE(CIOManagerBarModel::StatusWord() & kStatusOutputsMuted);
}

TEST_F(IOManagerDevsimTest, FirmwarePromptAtMostOncePerBar)
{
    struct Case
    {
        const char* name;
        int fileMajor, fileMinor;
        int prompts;
    };
    // The simulated device runs firmware 60.8.
    const Case cases[] = {
        {"older device", 61, 0, 1},  {"older minor", 60, 9, 1},     {"same version", 60, 8, 0},
        {"newer device", 59, 99, 0}, {"no firmware file", 0, 0, 0},
    };
    DeviceModel model(0x00600802);
    Start(model);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.m_messages.clear();
        m_host.m_fileMajor = c.fileMajor;
        m_host.m_fileMinor = c.fileMinor;
        // A fresh bar for each case, because the limit of one prompt is kept per bar.
        m_bar = std::make_unique<CIOManagerBarModel>(m_link.get(), m_clock, m_host);
        m_bar->Initialise();
        // Two connections on the same bar: a prompt repeated at the second one would make the
        // count 2.
        for (int round = 0; round < 2; ++round) {
            m_host.m_connected = true;
            // The controls may come on a tick before the device information (and its prompt) is
            // shown: the connection lasts until both have happened.
            ASSERT_TRUE(TickUntil([&] {
                return m_bar->AreControlsEnabled() &&
                       (m_bar->Flags() & CIOManagerBarModel::kFlagDeviceInfo) == 0;
            }));
            m_host.m_connected = false;
            // The bar must see the loss before the next round; otherwise the controls would still
            // be on and the second wait would pass without a reconnection.
            Tick();
        }
        EXPECT_EQ(m_host.Count(51476), c.prompts);
    }
    // An upgrade under way has silenced the bar: the restarted device is not offered it again.
    m_host.m_messages.clear();
    // The minor is still 0 from the last case, so the file is 61.0, which did prompt in the first
    // case. Only the mark set below keeps the bar quiet.
    m_host.m_fileMajor = 61;
    m_bar = std::make_unique<CIOManagerBarModel>(m_link.get(), m_clock, m_host);
    m_bar->Initialise();
    // Has to come before the connection, since the prompt is raised while connecting.
    m_bar->MarkFirmwarePromptShown();
    m_host.m_connected = true;
    // The version text appears once the device information has been read, the point after which a
    // prompt could have been raised.
    ASSERT_TRUE(TickUntil([&] { return !m_bar->VersionText().empty(); }));
    EXPECT_EQ(m_host.Count(51476), 0);
}

TEST_F(IOManagerDevsimTest, QueuedModeChangesReachTheDeviceMerged)
{
    DeviceModel model;
    model.m_unMode = 0x00000472; // without the bit the bar keeps on
    Start(model);
    // The streamed lambda runs only if the assertion fails; it then lists the logged commands, the
    // mode and the flags.
    ASSERT_TRUE(TickUntil([&] { return !Commands("SETMODE").empty(); })) << [&] {
        std::string all;
        for (const auto& l : Commands(""))
            all += l + "|";
        return all + m_bar->ModeText() + " " + std::to_string(m_bar->Flags());
    }();
    // 0x472 gains 0x4000, the bit the bar keeps on, and the top bit as well, because 0x100 is off:
    // 0x80004472.
    EXPECT_EQ(Commands("SETMODE").front(), "SETMODE 0X80004472");
    // The mode has to be read back and the SetMode finished before the next step, which expects no
    // command of its own.
    ASSERT_TRUE(TickUntil([&] {
        return m_bar->IsModeKnown() && !m_bar->IsSetModeInFlight() &&
               m_bar->ModeText() == "0x80004472";
    }));

    // Set and cleared before the next read: nothing to send.
    m_device->WithModel([](DeviceModel& m) { m.m_commands.clear(); });
    m_bar->EnableFrontPanel(false);
    m_bar->EnableFrontPanel(true);
    Ticks(20);
    EXPECT_TRUE(Commands("SETMODE").empty());
    // Both queues must be empty too, so that the cancelled change cannot go out with a later one.
    EXPECT_EQ(m_bar->PendingSet() | m_bar->PendingClear(), 0u);

    // A change queued while a SetMode is in flight waits for it and goes in a SetMode of its own.
    m_bar->EnableLEDFade(true);
    // The second change must be queued inside this window; queued earlier, it would be merged into
    // the same SetMode.
    ASSERT_TRUE(TickUntil([&] { return m_bar->IsSetModeInFlight(); }));
    m_bar->EnableSeparateInputVolume(true);
    ASSERT_TRUE(TickUntil([&] { return Commands("SETMODE").size() >= 2; }));
    const auto sent = Commands("SETMODE");
    EXPECT_EQ(sent[0], "SETMODE 0X84004472");
    // The second command builds on the result of the first: 0x84004472 plus 0x08000000 is
    // 0x8C004472. Built on the older mode it would be 0x88004472 and would undo the LED fade
    // change.
    EXPECT_EQ(sent[1], "SETMODE 0X8C004472");
    EXPECT_TRUE(TickUntil([&] {
        return CIOManagerBarModel::IsSeparateInputVolume() &&
               !CIOManagerBarModel::IsLEDFadeDisabled();
    }));
}

TEST_F(IOManagerDevsimTest, ReadsTheEQAreaAndTheDelaysBack)
{
    DeviceModel model;
    for (std::size_t i = 0; i < 88 && i < model.m_eeprom.size(); ++i)
        model.m_eeprom[i] = 0x1000u + static_cast<std::uint32_t>(i);
    // Covers both ends of the accepted range, 0 and 255.
    const std::int32_t delays[6] = {0, 1, 2, 30, 200, 255};
    std::copy(std::begin(delays), std::end(delays), model.m_anDelays);
    Start(model);
    // The first chunk's reply is garbled: the read starts over from the top.
    m_device->SetFaults([] {
        DeviceFaults faults;
        faults.invalidReplies = 1;
        faults.invalidFor = "Eread";
        return faults;
    }());
    iomanager::EqCache cache{};
    // The copy is refused until the cache is complete, so the first success can be compared in
    // full.
    ASSERT_TRUE(TickUntil([&] { return m_bar->CopyEQCache(cache); }));
    for (std::size_t i = 0; i < cache.size(); ++i)
        ASSERT_EQ(static_cast<std::uint32_t>(cache[i]), 0x1000u + i) << "word " << i;
    const auto lines = m_device->LineLog();
    const auto reads = std::count_if(lines.begin(), lines.end(), [](const auto& logged) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        return logged.line.rfind("Eread", 0) == 0;
    });
    // The 88 words take eight chunks of ten and a last one of eight, nine in all; the garbled
    // first read makes ten.
    EXPECT_EQ(reads, 10) << "one garbled chunk, then nine chunks from the top";
    ASSERT_TRUE(TickUntil([&] { return !m_bar->IsRereadDelaysWanted(); }));
    // The simulated device was given one row of delays, so the four profiles are expected to read
    // back alike.
    for (int p = 0; p < 4; ++p)
        EXPECT_TRUE(
            std::equal(std::begin(delays), std::end(delays), CIOManagerBarModel::Delays(p).begin()))
            << "profile " << p;

    m_host.m_connected = false;
    Tick();
    EXPECT_FALSE(m_bar->CopyEQCache(cache)) << "losing the device drops the cache at once";
}

TEST_F(IOManagerDevsimTest, RefusedDelaysAreReadAgainAndNeverStored)
{
    DeviceModel model;
    model.m_anDelays[2] = 300; // past the longest delay the device can hold
    Start(model);
    Connected();
    // Eight requests for four profiles mean that refused rows are asked for again.
    ASSERT_TRUE(TickUntil([&] { return Commands("GETDELAY").size() >= 8; }));
    EXPECT_TRUE(m_bar->IsRereadDelaysWanted());
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(CIOManagerBarModel::Delays(p)[2], 0) << "profile " << p;
}

TEST_F(IOManagerDevsimTest, SafeModeNeverReadsTheEQArea)
{
    DeviceModel model;
    model.m_unStatus |= 0x40;
    model.m_bFiltering = false;
    Start(model);
    ASSERT_TRUE(TickUntil([&] { return m_bar->StatusText() == "'Safemode'"; }));
    Ticks(40);
    // The log has not been cleared since Start, so this covers the whole connection and not just
    // the last 40 ticks.
    EXPECT_TRUE(Commands("EREAD").empty());
    EXPECT_FALSE(m_bar->IsEQCacheValid());
}

} // namespace
