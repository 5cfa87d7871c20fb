// Measurement passes against the simulated device: the exact command lines of each kind of
// pass, failures and their log lines, cancel in each state, the option word, and passes in
// sequence.
#include "MeasureFixture.h"

#include "flash16/Flash16.h"
#include "measure/DeviceBusy.h"
#include "shell/WorkerProgress.h"

#include <numrt/Ops.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// Runs measurement passes on their worker thread against a simulated device and compares the
// command lines it recorded with expected ones, put together from an opening part and a measuring
// part. A test fills a request, builds a process from it, then either runs it to its end or starts
// it and steps in by cancelling, injecting a fault or holding a transfer. Stage, last error,
// result and log are then checked. Recorded commands and log lines pile up within a test, so tests
// with several passes clear the commands or expect the sum.
constexpr int kNoise16k = 1911; // built-in white noise, 16384 samples at 48 kHz
// An identity without the filtered bit 0x20, which every built-in id of these lengths has.
constexpr int kPlainId = 0x101;

std::string Hex(std::uint32_t value)
{
    // The prefix and eight digits take ten characters plus the terminator. The digits are lower
    // case, as in the recorded lines.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

using Lines = std::vector<std::string>;

// Adds to the measurement fixture the builders for expected command lists and the means to slow
// transfers or wait for a given command.
class MeasureProcessTest : public MeasureFixture
{
protected:
    // The lines of a pass from its device read to the measurement set-up, for a signal of n
    // samples sent as floats with the id.
    static Lines Opening(const std::string& signalLine)
    {
        // These six lines come before any signal, so a signal line lands at index 6.
        Lines lines = {"Info", "Getlev 0x20000000", "Getstat", "Benable 0x00000000",
                       "Mdis", "Getmtype"};
        // An empty text means no signal line here: the device already holds the signal, or the
        // caller has other lines to put before it.
        if (!signalLine.empty())
            lines.push_back(signalLine);
        return lines;
    }

    static Lines Measuring(int n, std::uint32_t outputs, std::uint32_t option)
    {
        // The length appears twice, in the set-up and in the read: as many samples are recorded as
        // are played. 16384 gives 0x00004000.
        const std::string length = Hex(static_cast<std::uint32_t>(n));
        return {"Msetup 0x00000001 0x00000001 " + Hex(outputs) + " " + length + " " + Hex(option),
                "Mrun",
                "Mstatus",
                "Mstatus",
                "Mstatus",
                "Mconfid 0x00000001",
                "Mread 0x00000001 " + length,
                "Mdis"};
    }

    static Lines Joined(Lines a, const Lines& b)
    {
        // The first list is a copy of the caller's, so it can be extended and the same parts used
        // again.
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    void SlowTransfers(DWORD ms)
    {
        // The whole fault set is replaced, so faults set earlier are dropped. The delay lasts
        // until a default DeviceFaults is set.
        DeviceFaults faults;
        faults.delayByte = 1.0;
        faults.delayMs = ms;
        m_device->SetFaults(faults);
    }

    bool WaitForCommand(const std::string& prefix, int timeoutMs = 20000)
    {
        // Matches from the start of a line and looks through everything recorded so far. A line
        // left from an earlier pass satisfies it at once, so commands must be cleared before
        // waiting in a second pass.
        return WaitUntil(
            [&] {
                const Lines lines = Commands();
                return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                    return line.rfind(prefix, 0) == 0;
                });
            },
            timeoutMs);
    }
};

TEST_F(MeasureProcessTest, APlainPassSendsTheSignalMeasuresReadsAndClears)
{
    auto process = MakeProcess(kNoise16k);
    EXPECT_EQ(Run(*process), CMeasurePrcss::kStageFinished);
    // 16384 samples are 0x4000 and the id 1911 is 0x777. The full list is compared, so an extra or
    // a missing poll fails the test as well.
    EXPECT_EQ(Commands(), Joined(Opening("Mwrite 0x00004000 0x00000001 0x00000777"),
                                 Measuring(16384, 1, 0xFFFF0200)));
    EXPECT_EQ(process->GetLastError(), 0);
    EXPECT_EQ(process->GetProgress(4), 100);
    EXPECT_EQ(process->GetProgress(CMeasurePrcss::kCurrentStage), 100);
    // A progress display that knows only the worker base reads the pass's own stage.
    const WorkerProgressReading reading = CWorkerProgressReader(*process).Read();
    EXPECT_EQ(reading.stage, CMeasurePrcss::kStageFinished);
    EXPECT_EQ(reading.stageCount, 6);
    EXPECT_EQ(reading.percent, 100);
    EXPECT_EQ(process->GetErrorText(), "");
    const MeasureResult& result = process->GetResult();
    EXPECT_EQ(result.response.rows(), 8192);
    // Level 16 of the device is 0.17.
    EXPECT_NEAR(result.volumeDb, 20 * std::log10(0.17f), 1e-4);
    EXPECT_NEAR(result.delayMs, 4.0851, 1e-4);
    EXPECT_GT(result.reflectionMs, result.delayMs);
    EXPECT_GE(result.snr, 40.0f);
    EXPECT_EQ(result.signalId, kNoise16k); // no filter: the id stays as it was
    EXPECT_EQ(Log(), "");
}

TEST_F(MeasureProcessTest, ASignalTheDeviceHoldsIsNotSentAgain)
{
    // The plain id is needed here: 1911 is 0x777, which contains the filtered bit 0x20.
    auto first = MakeProcess(kNoise16k, kPlainId);
    ASSERT_EQ(Run(*first), CMeasurePrcss::kStageFinished);
    ClearCommands();
    MeasureRequest request = MakeRequest(kNoise16k, kPlainId);
    // Permits the pass to rely on what the device holds; the opening expected below then has no
    // signal line.
    request.forceSignal = false;
    auto again = MakeProcess(request);
    EXPECT_EQ(Run(*again), CMeasurePrcss::kStageFinished);
    EXPECT_EQ(Commands(), Joined(Opening(""), Measuring(16384, 1, 0xFFFF0200)));
}

TEST_F(MeasureProcessTest, AFilteredSignalIsAlwaysSentAgain)
{
    // Through the profile the device does not filter: the process filters the signal itself.
    MeasureRequest request = MakeRequest(kNoise16k, kPlainId);
    request.useProfile = true;
    request.profile = 2;
    request.applyFilter = true;
    // Two coefficients, so each output sample is half the current input plus a quarter of the
    // previous one.
    request.measFilter = numrt::column({0.5, 0.25});
    request.forceSignal = false;
    auto first = MakeProcess(request);
    ASSERT_EQ(Run(*first), CMeasurePrcss::kStageFinished);
    // 0x101 with the filtered bit set is 0x121, the id seen again in the signal line below.
    EXPECT_EQ(first->GetResult().signalId, kPlainId | 0x20);
    EXPECT_EQ(first->GetRequest().signal, m_signal) << "the request keeps the unfiltered signal";
    ClearCommands();
    auto again = MakeProcess(request);
    EXPECT_EQ(Run(*again), CMeasurePrcss::kStageFinished);
    // The signal goes out again although the request does not force it. The option word 0x1202 is
    // 0x1000 for the profile, 0x200 for the default option and 2 for the profile number.
    EXPECT_EQ(Commands(), Joined(Opening("Mwrite 0x00004000 0x00000001 0x00000121"),
                                 Measuring(16384, 1, 0x1202)));
    // What the device holds is the signal through the filter, at the output's level 4.
    const std::vector<float> held =
        m_device->WithModel([](DeviceModel& model) { return model.m_signalSamples; });
    ASSERT_EQ(held.size(), m_signal.size());
    // Starts at 1 because the expected value needs the sample before. The step of 1001 takes a
    // sparse selection. The factor 0.05 is level 4, as 0.01 * (4 + 1).
    for (std::size_t t = 1; t < held.size(); t += 1001)
        EXPECT_NEAR(held[t], 0.05f * (0.5f * m_signal[t] + 0.25f * m_signal[t - 1]), 1e-6);
}

TEST_F(MeasureProcessTest, AFilteredSignalIsScaledByTheLevelOfItsFirstOutput)
{
    // The device's 17 levels differ (0.01 (i + 1)): output i plays at level 4 + 2 i.
    const struct
    {
        std::uint32_t mask;
        int level;
    } cases[] = {{1, 4}, {2, 6}, {4, 8}, {0x20, 14}, {0x0C, 8}};
    // Copied out once, so that the expected factors come from the device's own table and not from
    // constants repeated here. The mask 0x20 is output 5, level 4 + 2 * 5 = 14; 0x0C has outputs 2
    // and 3, and the lower one decides, giving level 8.
    const std::vector<float> levels = m_device->WithModel([](DeviceModel& model) {
        return std::vector<float>(std::begin(model.m_afLevels), std::end(model.m_afLevels));
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        MeasureRequest request = MakeRequest(kNoise16k, kPlainId);
        request.useProfile = true;
        request.profile = 2;
        request.applyFilter = true;
        request.measFilter = numrt::column({0.5, 0.25});
        request.outputMask = c.mask;
        auto process = MakeProcess(request);
        // The log is printed on failure because the stage alone does not tell which command went
        // wrong.
        ASSERT_EQ(Run(*process), CMeasurePrcss::kStageFinished) << Log();
        const std::vector<float> held =
            m_device->WithModel([](DeviceModel& model) { return model.m_signalSamples; });
        ASSERT_EQ(held.size(), m_signal.size());
        const float level = levels[static_cast<std::size_t>(c.level)];
        for (std::size_t t = 1; t < held.size(); t += 1001)
            ASSERT_NEAR(held[t], level * (0.5f * m_signal[t] + 0.25f * m_signal[t - 1]), 1e-6) << t;
    }
}

TEST_F(MeasureProcessTest, BoxFilteringSendsTheHighPassAsAMeasurementImage)
{
    MeasureRequest request = MakeRequest(kNoise16k);
    request.highPass = true;
    request.highPassFreq = 100.0f;
    // Bit 2, so output 2: the same index is used for the image filters further down.
    request.outputMask = 4;
    auto process = MakeProcess(request);
    EXPECT_EQ(Run(*process), CMeasurePrcss::kStageFinished);
    const std::vector<std::uint32_t> area =
        m_device->WithModel([](DeviceModel& model) { return model.m_programAreas[0]; });
    // Header words, the 48 filter entries and the packed pairs.
    const int header = 298; // layout 4: the simulated device reports format 5
    // Must hold before the fixed offsets below are read; a shorter image would be indexed past its
    // end.
    ASSERT_GT(area.size(), static_cast<std::size_t>(header + 48));
    EXPECT_EQ(area[0], 4u);
    EXPECT_EQ(area[2], 4u << 16);
    // The low half of each filter entry counts coefficients, and two of them share a word. An
    // entry with 1000 there adds 500 words, and the image must end exactly after the last pair.
    std::uint32_t pairs = 0;
    for (int slot = 0; slot < 48; ++slot)
        pairs += (area[static_cast<std::size_t>(header + slot)] & 0xFFFF) / 2;
    EXPECT_EQ(area.size(), header + 48 + pairs);
    // The image travels before the signal, so the opening is built without a signal line and both
    // transfers are added by hand.
    const Lines want =
        Joined(Joined(Opening(""),
                      {"Pwrite " + Hex(static_cast<std::uint32_t>(area.size())) + " 0x00000000",
                       "Mwrite 0x00004000 0x00000001 0x00000777"}),
               Measuring(16384, 4, 0x2200));
    EXPECT_EQ(Commands(), want);
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/MeasureBlock.bin"));
    // The file holds the same image at four bytes a word.
    EXPECT_EQ(std::filesystem::file_size(m_folder + "/MeasureBlock.bin"), 4 * area.size());
    // The device plays the high-pass from the image on output L2.
    const std::vector<float> filter =
        m_device->WithModel([](DeviceModel& model) { return model.m_imageFilters[2]; });
    EXPECT_GT(filter.size(), 1000u);
    EXPECT_EQ(process->GetResult().signalId, kNoise16k);
}

TEST_F(MeasureProcessTest, ACompressedSignalTravelsAsFlash16PairsWithItsScale)
{
    MeasureRequest request = MakeRequest(kNoise16k);
    request.compressedSignal = true;
    auto process = MakeProcess(request);
    EXPECT_EQ(Run(*process), CMeasurePrcss::kStageFinished);
    const Lines lines = Commands();
    // Guards the read of index 6, the place of the signal line after the six opening lines.
    ASSERT_GE(lines.size(), 7u);
    const std::string mwrite = lines[6];
    // 0x2000 is 8192 words for 16384 samples, two to a word. The last argument differs with the
    // signal, so just its prefix is compared.
    ASSERT_EQ(mwrite.rfind("Mwrite 0x00002000 0x00000003 0x00000777 0x", 0), 0u) << mwrite;
    const float scale = std::bit_cast<float>(
        static_cast<std::uint32_t>(std::stoul(mwrite.substr(40, 8), nullptr, 16)));
    EXPECT_GT(scale, 0.0f);
    // The recorded signal line is put into the expected list, which leaves the rest of the
    // sequence to be checked exactly.
    EXPECT_EQ(lines, Joined(Opening(mwrite), Measuring(16384, 1, 0xFFFF0200)));
    const std::vector<float> held =
        m_device->WithModel([](DeviceModel& model) { return model.m_signalSamples; });
    ASSERT_EQ(held.size(), m_signal.size());
    // Each sample is checked here, with a tolerance relative to its size because the short floats
    // lose precision in proportion; the small constant covers values near zero.
    for (std::size_t t = 0; t < held.size(); ++t)
        ASSERT_NEAR(held[t], m_signal[t], std::fabs(m_signal[t]) / 1024 + 1e-6f) << t;
}

TEST_F(MeasureProcessTest, ALevelRunPlaysUntilCancelledAndNeverReads)
{
    MeasureRequest request = MakeRequest(kNoise16k);
    request.levelRun = true;
    auto process = MakeProcess(request);
    process->Start();
    // Waiting for the run command makes sure that the cancel meets a playing device and not a pass
    // still being set up.
    ASSERT_TRUE(WaitForCommand("Mrun"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Still in the measuring stage after the pause: a level run does not end by itself.
    EXPECT_EQ(process->GetStage(), 1);
    process->Cancel();
    ASSERT_TRUE(WaitUntil([&] { return !process->IsRunning(); }));
    EXPECT_EQ(process->GetStage(), CMeasurePrcss::kStageFinished);
    // The first set-up argument is 0x7fffffff where a normal pass has 1. No status poll,
    // confidence request or read follows; the cancel and the clearing end the pass.
    EXPECT_EQ(Commands(), Joined(Opening("Mwrite 0x00004000 0x00000001 0x00000777"),
                                 {"Msetup 0x7fffffff 0x00000001 0x00000001 0x00004000 0xffff0200",
                                  "Mrun", "Cancel", "Mdis"}));
    EXPECT_EQ(process->GetLastError(), 0);
}

TEST_F(MeasureProcessTest, AFailedSetUpEndsAtStage5WithOneLogLineAndStillClears)
{
    // The device's error 5 reaches the process as -5, in the last error as well as in the log
    // line.
    m_device->WithModel([](DeviceModel& model) { model.FailCommand("Msetup", 5); });
    auto process = MakeProcess(kNoise16k);
    EXPECT_EQ(Run(*process), CMeasurePrcss::kStageFailed);
    EXPECT_EQ(process->GetLastError(), -5);
    EXPECT_EQ(Log(), "Error in measure MEASURE_SETUP: -5\n");
    EXPECT_EQ(process->GetErrorText(), "Error in measure MEASURE_SETUP: -5\n");
    const Lines lines = Commands();
    ASSERT_FALSE(lines.empty());
    // Clearing comes last even though the run was never started.
    EXPECT_EQ(lines.back(), "Mdis");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Mrun"), 0);
    // The log is appended to, never truncated.
    auto second = MakeProcess(kNoise16k);
    // The first failure was used up by the pass before, so this one gets through the set-up and
    // fails at the run, with a code of its own to tell the two lines apart.
    m_device->WithModel([](DeviceModel& model) { model.FailCommand("Mrun", 9); });
    EXPECT_EQ(Run(*second), CMeasurePrcss::kStageFailed);
    EXPECT_EQ(Log(), "Error in measure MEASURE_SETUP: -5\nError in measure MEASURE_RUN: -9\n");
}

TEST_F(MeasureProcessTest, ADeviceThatFallsSilentWhileMeasuringFailsThePassWithTheLinkLost)
{
    // A device that refuses the status poll is still there; one that stops answering is not.
    for (const bool silent : {false, true}) {
        // The refused case has to come first: the silence set in the other one is not lifted
        // inside the loop.
        SCOPED_TRACE(silent ? "silent" : "refused");
        // With a step of 0 the measurement makes no progress, so the process is still polling when
        // the fault arrives.
        m_device->WithModel([](DeviceModel& model) { model.m_nMeasureStep = 0; });
        auto process = MakeProcess(kNoise16k);
        process->Start();
        ASSERT_TRUE(WaitForCommand("Mstatus"));
        if (silent) {
            DeviceFaults faults;
            // About a million commands, more than the pass can send, so no retry gets an answer.
            faults.silentCommands = 1 << 20;
            m_device->SetFaults(faults);
        } else {
            m_device->WithModel([](DeviceModel& model) { model.FailCommand("Mstatus", 5); });
        }
        // Both conditions are needed, because the stage may be set shortly before the thread ends.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return process->GetStage() == CMeasurePrcss::kStageFailed && !process->IsRunning();
            },
            60000));
        EXPECT_EQ(process->IsLinkLost(), silent);
        EXPECT_LT(process->GetLastError(), 0);
        // Otherwise the next round's wait for a status poll would be met by this round's lines.
        ClearCommands();
    }
}

TEST_F(MeasureProcessTest, AnAnalysisOutOfBoundsFailsThePassWithItsLogLine)
{
    struct Case
    {
        int micDelay, measureLen;
        const char* log;
    };
    // In the second case 16384 - 16000 leaves 384 samples, and the reported length is 500 less,
    // -116. In the third the order is the measuring length plus 2000, so 15383 gives 17383, above
    // 16384.
    const Case cases[] = {
        {-1, 8192,
         "Error in measure deconvolve: microphone delay -1 outside the 16384 samples recorded\n"},
        {16000, 8192,
         "Error in measure deconvolve: no room for a response (length -116 of 16384 "
         "samples)\n"},
        {0, 15383,
         "Error in measure deconvolve: system order 17383 exceeds the 16384 correlation "
         "samples\n"},
    };
    std::string log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        ClearCommands();
        // Set on the shared services before each pass, since every case needs its own length.
        m_services->measureLen = c.measureLen;
        MeasureRequest request = MakeRequest(kNoise16k);
        request.micDelay = c.micDelay;
        auto process = MakeProcess(request);
        EXPECT_EQ(Run(*process), CMeasurePrcss::kStageFailed);
        // The analysis reports -1, not a negated device code: the device did its part and the
        // recording was refused afterwards.
        EXPECT_EQ(process->GetLastError(), -1);
        EXPECT_TRUE(process->GetResult().response.isEmpty());
        EXPECT_EQ(process->GetResult().snr, 0.0f) << "not the device's confidence figure";
        // The log file is appended to by every pass, so the expected text grows along with it.
        log += c.log;
        EXPECT_EQ(Log(), log);
        EXPECT_EQ(Commands().back(), "Mdis");
    }
}

TEST_F(MeasureProcessTest, InfoFailingOnceIsAskedAgainHalfASecondLater)
{
    // Without a count the command fails a single time, so the second attempt succeeds.
    m_device->WithModel([](DeviceModel& model) { model.FailCommand("Info", 5); });
    auto process = MakeProcess(kNoise16k);
    EXPECT_EQ(Run(*process), CMeasurePrcss::kStageFinished);
    EXPECT_EQ(process->GetLastError(), 0);
    const Lines lines = Commands();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Info");
    // After the failed line the pass is an ordinary one from its own Info onwards: nothing is
    // skipped or sent twice.
    EXPECT_EQ(Lines(lines.begin() + 1, lines.end()),
              Joined(Opening("Mwrite 0x00004000 0x00000001 0x00000777"),
                     Measuring(16384, 1, 0xFFFF0200)));
    const auto log = m_device->LineLog();
    // The line log carries arrival times, which the plain command list does not.
    std::vector<std::chrono::steady_clock::time_point> infos;
    for (const auto& entry : log)
        if (entry.line == "Info")
            infos.push_back(entry.at);
    ASSERT_GE(infos.size(), 2u);
    // The last two entries are compared, so earlier Info lines do not matter. The limit is 20 ms
    // below the half second to leave room for timer tolerance.
    EXPECT_GE(infos[infos.size() - 1] - infos[infos.size() - 2], std::chrono::milliseconds(480));
    // A failure overcome by the retry leaves no trace in the log.
    EXPECT_EQ(Log(), "");
}

TEST_F(MeasureProcessTest, LevelsFailingTwiceFailThePassAndLeaveTheVolumeAtZero)
{
    // The third argument makes the command fail twice, once for the first attempt and once for its
    // repetition.
    m_device->WithModel([](DeviceModel& model) { model.FailCommand("Getlev", 5, 2); });
    auto process = MakeProcess(kNoise16k);
    EXPECT_EQ(Run(*process), CMeasurePrcss::kStageFailed);
    EXPECT_EQ(process->GetResult().volumeDb, 0.0f);
    EXPECT_EQ(process->GetLastError(), -5);
    EXPECT_EQ(Log(), "Measurement Error in GetInfo: -5\n");
    // The repetition starts over from Info and does not just ask for the levels again. After the
    // second failure nothing but the clearing follows.
    EXPECT_EQ(Commands(),
              (Lines{"Info", "Getlev 0x20000000", "Info", "Getlev 0x20000000", "Mdis"}));
}

TEST_F(MeasureProcessTest, CancelWhileSendingTheSignalCancelsTheTransfer)
{
    auto process = MakeProcess(kNoise16k);
    process->Start();
    ASSERT_TRUE(WaitForCommand("Mwrite"));
    // Slowed only after the signal line has been seen, so the opening runs at full speed and the
    // transfer is still under way when the cancel comes.
    SlowTransfers(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    process->Cancel();
    ASSERT_TRUE(WaitUntil([&] { return !process->IsRunning(); }));
    // Full speed again, so that the clearing and the end of the broken transfer are not held up by
    // the delay.
    m_device->SetFaults(DeviceFaults());
    EXPECT_EQ(process->GetStage(), CMeasurePrcss::kStageFinished);
    ASSERT_TRUE(WaitForLastCommand("Mdis"));
    const Lines lines = Commands();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Mrun"), 0);
    // The measurement's Cancel command is not sent, as no measurement was running; the transfer
    // itself is broken off instead.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Cancel"), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Mdis");
    // The link ended the transfer: the device never completed it.
    EXPECT_TRUE(WaitUntil([&] { return m_device->FailedTransfers() == 1; }, 10000));
    EXPECT_EQ(m_device->CompletedTransfers(), 0);
}

TEST_F(MeasureProcessTest, CancelWhileMeasuringSendsTheMeasurementCancel)
{
    // Without progress the device never reports the end, which leaves the pass polling until the
    // cancel.
    m_device->WithModel([](DeviceModel& model) { model.m_nMeasureStep = 0; });
    auto process = MakeProcess(kNoise16k);
    process->Start();
    ASSERT_TRUE(WaitForCommand("Mstatus"));
    EXPECT_EQ(process->GetStage(), 1);
    process->Cancel();
    ASSERT_TRUE(WaitUntil([&] { return !process->IsRunning(); }));
    EXPECT_EQ(process->GetStage(), CMeasurePrcss::kStageFinished);
    ASSERT_TRUE(WaitForLastCommand("Mdis"));
    Lines lines = Commands();
    ASSERT_GE(lines.size(), 2u);
    // The measurement's own cancel goes out before the clearing. The count below shows that no
    // recording was fetched.
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"Cancel", "Mdis"}));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Mread", 0) == 0; }),
              0);
}

TEST_F(MeasureProcessTest, CancelWhileReadingBackCancelsTheTransferAndEndsThePass)
{
    auto process = MakeProcess(kNoise16k);
    process->Start(0);
    ASSERT_TRUE(WaitForCommand("Mread"));
    // The device sends a block in about a second and sees the cancel at its end.
    SlowTransfers(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Taken before the cancel, so the signal's own transfer is counted in. The same number at the
    // end shows that the read never completed.
    const int completed = m_device->CompletedTransfers();
    process->Cancel();
    ASSERT_TRUE(WaitUntil([&] { return !process->IsRunning(); }));
    m_device->SetFaults(DeviceFaults());
    EXPECT_EQ(process->GetStage(), CMeasurePrcss::kStageFinished);
    ASSERT_TRUE(WaitForLastCommand("Mdis"));
    const Lines lines = Commands();
    ASSERT_GE(lines.size(), 2u);
    // The read is followed directly by the clearing: the measurement was already over, so it needs
    // no Cancel command.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Mread", 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "Mdis");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Cancel"), 0);
    // The recording never arrived and was never analysed.
    EXPECT_TRUE(process->GetResult().response.isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return m_device->FailedTransfers() == 1; }, 10000));
    EXPECT_EQ(m_device->CompletedTransfers(), completed);
}

TEST_F(MeasureProcessTest, CancelWhileSendingTheImageSendsNoCommand)
{
    MeasureRequest request = MakeRequest(kNoise16k);
    request.highPass = true;
    request.highPassFreq = 100.0f;
    auto process = MakeProcess(request);
    // The device keeps the image's first block waiting for its acknowledgement, so that the
    // transfer cannot end before the cancel.
    DeviceFaults hold;
    // A held acknowledgement stops the transfer for certain, where a mere delay would leave the
    // outcome to timing.
    hold.holdAcks = true;
    m_device->SetFaults(hold);
    process->Start();
    // Waits for the hold itself and not for the command line, which is recorded before any block
    // arrives.
    ASSERT_TRUE(WaitUntil([&] { return m_device->HoldingAck(); }));
    ASSERT_EQ(Commands().back().rfind("Pwrite", 0), 0u) << "the transfer held is the image's";
    process->Cancel();
    // The pass sees the cancel while the image is still on its way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Released after the cancel, so that the image can run to its end; while it was held the pass
    // could not finish.
    m_device->SetFaults(DeviceFaults());
    ASSERT_TRUE(WaitUntil([&] { return !process->IsRunning(); }, 60000));
    EXPECT_EQ(process->GetStage(), CMeasurePrcss::kStageFinished);
    ASSERT_TRUE(WaitForLastCommand("Mdis"));
    const Lines lines = Commands();
    ASSERT_GE(lines.size(), 2u);
    // The image command is the last before the clearing, so neither the signal nor a set-up went
    // out after the cancel.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Pwrite", 0), 0u);
    EXPECT_EQ(lines.back(), "Mdis");
    // The image transfer was left to finish.
    EXPECT_TRUE(WaitUntil([&] { return m_device->CompletedTransfers() == 1; }, 10000));
    EXPECT_EQ(m_device->FailedTransfers(), 0);
}

TEST_F(MeasureProcessTest, TheQuietGateHoldsThePollsAndEndsOnCancelAndOnShutDown)
{
    for (const bool shutDown : {false, true}) {
        SCOPED_TRACE(shutDown);
        // Each round waits for its own run command, so the lines of the round before must go.
        ClearCommands();
        MeasureRequest request = MakeRequest(kNoise16k);
        request.quiet = true;
        auto process = MakeProcess(request);
        process->Start();
        ASSERT_TRUE(WaitForCommand("Mrun"));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        Lines lines = Commands();
        EXPECT_EQ(lines.back(), "Mrun"); // no traffic while the gate is closed
        // Two ways out of the closed gate: the event shared by all passes, or the cancel of this
        // one. Both must end in the same three lines.
        if (shutDown)
            MeasureShutdownEvent().SetEvent();
        else
            process->Cancel();
        ASSERT_TRUE(WaitUntil([&] { return !process->IsRunning(); }, 5000));
        // The shut-down event stays set until it is reset and would end the next pass as well. It
        // is reset after the thread has stopped, so that the thread cannot miss it.
        MeasureShutdownEvent().ResetEvent();
        EXPECT_EQ(process->GetStage(), CMeasurePrcss::kStageFinished);
        lines = Commands();
        EXPECT_EQ(Lines(lines.end() - 3, lines.end()), (Lines{"Mrun", "Cancel", "Mdis"}));
    }
    // Opened, the gate lets the polls run.
    ClearCommands();
    MeasureRequest request = MakeRequest(kNoise16k);
    request.quiet = true;
    auto process = MakeProcess(request);
    // Set before the start: the opening is remembered until the pass reaches the gate.
    process->m_QuietEvent.SetEvent();
    EXPECT_EQ(Run(*process), CMeasurePrcss::kStageFinished);
}

TEST_F(MeasureProcessTest, TheOptionWordFollowsProfileFilteringAndOptions)
{
    struct Case
    {
        const char* name;
        int useProfile, profile, para, option100, option200, highPass;
        std::uint32_t outputs, word;
    };
    // Low bits: 0x80 for para, 0x100 and 0x200 for the two options. With neither profile nor box
    // filtering the upper half is 0xFFFF. Box filtering clears it and adds 0x2000. A profile pass
    // adds 0x1000 and the profile number, so 0x1000 + 0x200 + 0x80 + 3 is 0x1283; the high-pass
    // asked for in that case adds nothing.
    const Case cases[] = {
        {"nothing filters", 0, 0, 0, 0, 1, 0, 1, 0xFFFF0200},
        {"all option bits", 0, 0, 1, 1, 0, 0, 1, 0xFFFF0180},
        {"box filtering", 0, 0, 0, 0, 1, 1, 2, 0x00002200},
        {"profile pass", 1, 3, 1, 0, 1, 1, 1, 0x00001283},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearCommands();
        // A failed run ends the pass right after the set-up.
        m_device->WithModel([](DeviceModel& model) { model.FailCommand("Mrun", 5); });
        MeasureRequest request = MakeRequest(kNoise16k);
        request.useProfile = c.useProfile != 0;
        request.profile = c.profile;
        request.paraMeasure = c.para != 0;
        request.option100 = c.option100 != 0;
        request.option200 = c.option200 != 0;
        request.highPass = c.highPass != 0;
        request.highPassFreq = 80.0f;
        request.outputMask = c.outputs;
        auto process = MakeProcess(request);
        EXPECT_EQ(Run(*process), CMeasurePrcss::kStageFailed);
        EXPECT_EQ(static_cast<std::uint32_t>(process->MeasureOptionWord()), c.word);
        const Lines lines = Commands();
        const auto setup = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("Msetup", 0) == 0;
        });
        ASSERT_NE(setup, lines.end());
        // The option word is the last argument, ten characters long with its prefix.
        EXPECT_EQ(setup->substr(setup->size() - 10), Hex(c.word));
    }
}

TEST_F(MeasureProcessTest, TheStageComesLastSoItsReaderSeesEveryResult)
{
    // A reader that polls only the stage, as the sheet does, while the thread may still run.
    {
        // The scope destroys this process before the failing one is set up.
        auto process = MakeProcess(kNoise16k);
        process->Start();
        ASSERT_TRUE(
            WaitUntil([&] { return process->GetStage() >= CMeasurePrcss::kStageFinished; }));
        // Read without waiting for the thread to stop: whatever is checked here must have been
        // stored before the stage was.
        EXPECT_EQ(process->GetStage(), CMeasurePrcss::kStageFinished);
        EXPECT_EQ(process->GetLastError(), 0);
        EXPECT_EQ(process->GetProgress(4), 100);
        EXPECT_EQ(process->GetResult().response.rows(), 8192);
        EXPECT_NEAR(process->GetResult().delayMs, 4.0851, 1e-4);
        // Even the clearing has gone out before the stage says finished.
        EXPECT_EQ(Commands().back(), "Mdis");
        // The thread may still be on its way out, so it is waited for before the process is
        // destroyed at the end of the scope.
        ASSERT_TRUE(WaitUntil([&] { return !process->IsRunning(); }));
    }
    ClearCommands();
    m_device->WithModel([](DeviceModel& model) { model.FailCommand("Msetup", 5); });
    auto process = MakeProcess(kNoise16k);
    process->Start();
    // The comparison also ends on failure, because the failed stage is numbered above the finished
    // one.
    ASSERT_TRUE(WaitUntil([&] { return process->GetStage() >= CMeasurePrcss::kStageFinished; }));
    EXPECT_EQ(process->GetStage(), CMeasurePrcss::kStageFailed);
    EXPECT_EQ(process->GetLastError(), -5);
    EXPECT_EQ(Log(), "Error in measure MEASURE_SETUP: -5\n");
    EXPECT_EQ(Commands().back(), "Mdis");
    ASSERT_TRUE(WaitUntil([&] { return !process->IsRunning(); }));
}

TEST_F(MeasureProcessTest, TwoProcessesRunStrictlyInSequenceAndHoldTheDeviceBusy)
{
    const long before = DeviceBusyCount();
    EXPECT_EQ(before, 0); // every earlier pass has ended and gone
    {
        auto first = MakeProcess(kNoise16k);
        auto second = MakeProcess(kNoise16k);
        // The device counts as busy from the construction of a process, before either has been
        // started.
        EXPECT_EQ(DeviceBusyCount(), before + 2);
        first->Start();
        second->Start();
        ASSERT_TRUE(WaitUntil([&] { return !first->IsRunning() && !second->IsRunning(); }, 60000));
        EXPECT_EQ(first->GetStage(), CMeasurePrcss::kStageFinished);
        EXPECT_EQ(second->GetStage(), CMeasurePrcss::kStageFinished);
        // The count has not dropped although both threads have ended; it falls when the processes
        // are destroyed.
        EXPECT_EQ(DeviceBusyCount(), before + 2);
        const Lines one = Joined(Opening("Mwrite 0x00004000 0x00000001 0x00000777"),
                                 Measuring(16384, 1, 0xFFFF0200));
        // Both passes send identical lines, so the check holds whichever ran first, while any
        // mixing of the two would break it.
        EXPECT_EQ(Commands(), Joined(one, one)); // never interleaved
    }
    EXPECT_EQ(DeviceBusyCount(), before);
}

} // namespace
