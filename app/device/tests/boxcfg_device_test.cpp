// The configuration worker against the simulated device: the exact command trace of a write,
// the image the device holds against the exported one, reading it back, and cancelling the
// transfer.
#include "BoxCfgWorkerSupport.h"

#include "device/BoxCfgLinkWrap.h"
#include "flash16/Flash16.h"
#include "shell/DebugDump.h"

#include "LinkFixture.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace boxcfg_worker_test;

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::vector<BYTE> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint32_t> Words(const std::vector<BYTE>& bytes)
{
    // The division drops a trailing part of a word: 10 bytes give 2 words. The copy keeps the
    // machine's byte order.
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Runs the worker against a simulated device over a BytePipe. A test calls StartDevice once the
// fixture is up, loads the model and runs jobs; the device's command log and program areas then
// show what really arrived.
class DeviceJobTest : public WorkerFixture
{
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        MakeTriAmpStereo(m_config.Get());
        // Directs the debug dumps to the temporary folder, from which the round trip later reads
        // veskel_read.bin and veskel_write.bin.
        SetMatlabDebugLog(false, m_folder.string());
    }

    void TearDown() override
    {
        // Users go before what they use: the worker was given a raw pointer to m_wrap, and the
        // wrap was built on the link. Dropping the link lets its thread end, and that is awaited
        // before the device at the other end of the pipe stops. m_device stays set, so Stop has to
        // bear a second call when TearDown runs again.
        StopWorker();
        m_wrap.reset();
        m_link = nullptr;
        if (m_device) {
            EXPECT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }));
            m_device->Stop();
        }
        SetMatlabDebugLog(false, "");
        WorkerFixture::TearDown();
    }

    void StartDevice(std::uint32_t firmware, std::uint32_t format)
    {
        // The runtime folder and the timings must be in place before CLinkPipe is created, because
        // the link starts connecting from then on without a further call.
        UsePrivateRuntimeFolder();
        CLink::SetTimings(FastTimings());
        m_pipe = std::make_shared<BytePipe>();
        DeviceModel model(firmware);
        model.m_unFComp = format;
        m_device = std::make_unique<SimulatedDevice>(m_pipe, model);
        m_device->SetTimeouts(1000, 400);
        m_device->Start();
        m_link = new CLinkPipe(m_pipe);
        ASSERT_TRUE(WaitForLinkState(*m_link, LS_RUNNING, LI_OK, 5000));
        CLinkWrap wrap(m_link.get());
        // Both descriptions start as the connected device's own; a test may replace m_cached
        // afterwards to make the worker see other firmware.
        m_host.m_info = m_host.m_cached = wrap.GetCachedInfo();
        m_wrap = std::make_unique<CBoxCfgLinkWrap>(m_link.get());
        MakeWorker(m_wrap.get());
        ClearCommands();
    }

    void ClearCommands()
    {
        m_device->WithModel([](DeviceModel& model) { model.m_commands.clear(); });
    }
    std::vector<std::string> Commands()
    {
        // Returns a copy, so the caller keeps a snapshot while the device goes on logging.
        return m_device->WithModel([](DeviceModel& model) { return model.m_commands; });
    }
    std::vector<std::uint32_t> Area(int area)
    {
        return m_device->WithModel([&](DeviceModel& model) { return model.m_programAreas[area]; });
    }

    // Declared before m_folder, which is initialised from it; members are built in declaration
    // order.
    const sorvan::testing::TempFolder m_temp{"boxcfg-device"};
    const std::filesystem::path m_folder = m_temp.Path();
    std::shared_ptr<BytePipe> m_pipe;
    std::unique_ptr<SimulatedDevice> m_device;
    TInstancePtr<CLinkPipe> m_link;
    std::unique_ptr<CBoxCfgLinkWrap> m_wrap;
};

TEST_F(DeviceJobTest, AWriteSendsExactlyTheseCommands)
{
    struct Case
    {
        const char* name;
        std::uint32_t firmware, format;
        std::uint32_t cachedFirmware; // 0: the device's own description
        bool muted;
        bool stopsFiltering, writesEq;
    };
    const Case cases[] = {
        {"own model", kOwnFirmware, 4, 0, false, true, true},
        {"own model, muted", kOwnFirmware, 4, 0, true, true, true},
        {"filtering may stay on", kOwnFirmware, 4, 0x00350802, false, false, false},
        {"partner", kPartnerFirmware, 2, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartDevice(c.firmware, c.format);
        if (c.cachedFirmware)
            m_host.m_cached = Device(c.cachedFirmware, static_cast<int>(c.format));
        m_host.m_io = {c.muted, false, true, false};
        ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));

        // What the device had heard, and the progress, when the results were posted.
        std::vector<std::string> heardAtPost;
        int progressAtPost = -1;
        m_poster.m_onPost = [&](UINT command) {
            if (command == ID_BOXCFG_RESULTS) {
                heardAtPost = Commands();
                progressAtPost = m_worker->GetProgress();
            }
        };
        std::vector<int> progress;
        m_clock.m_onSleep = [&](DWORD ms) {
            // The 100 ms sleep is the one the worker takes while it waits for the transfer, so
            // sampling there follows the progress of the upload.
            if (ms == 100)
                progress.push_back(m_worker->GetProgress());
        };
        RunJob(1);
        // The hooks capture variables of this iteration by reference and have to be gone before it
        // ends.
        m_clock.m_onSleep = nullptr;
        m_poster.m_onPost = nullptr;
        ASSERT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();

        const int used = m_worker->GetFlashBlock()->UsedWords();
        std::vector<std::string> expected = {"Getstat"};
        if (c.stopsFiltering)
            expected.push_back("Benable 0x00000000");
        expected.push_back("Pwrite " + Hex(static_cast<std::uint32_t>(used)) + " 0x00000000");
        const std::vector<std::string> sent = expected;
        if (c.stopsFiltering)
            expected.push_back("Getstat");
        // Ten bands for each of four profiles, addressed in words: a band takes 8 bytes and a
        // profile 80, so profile 1, band 2 is at (80 + 16) / 4 = 24, logged as 0x00000018.
        if (c.writesEq)
            for (int p = 0; p < 4; ++p)
                for (int j = 0; j < 10; ++j)
                    expected.push_back("Ewrite " + Hex(static_cast<std::uint32_t>((p * 80 + j * 8) / 4)) +
                                       " 0x00000000 0x00000000");
        expected.push_back("Save 0x00000000");
        if (c.stopsFiltering) {
            // Filtering comes back on after the save; the muted case differs by bit 0x4000 in the
            // second word.
            expected.push_back("Benable 0x00000001 " + Hex(c.muted ? 0xFFFF5000u : 0xFFFF1000u));
            expected.push_back("Getstat");
        }
        EXPECT_EQ(Commands(), expected);
        // The results are posted once the image is sent, before the write is finished.
        EXPECT_EQ(heardAtPost, sent);
        EXPECT_EQ(progressAtPost, 80);
        // The transfer's share: 20 of 120 before it, then in step with it up to the whole.
        ASSERT_FALSE(progress.empty());
        // In whole numbers 80 * 20 / 120 is 13, the least the first sample may show.
        EXPECT_GE(progress.front(), 80 * 20 / 120);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_LE(progress.back(), 80);
        EXPECT_EQ(Area(0).size(), static_cast<std::size_t>(used));
        // Gives the next case a fresh worker, link and device. The SetUp after the last case is
        // matched by the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(DeviceJobTest, AMeasurementBlocksTheWrite)
{
    StartDevice(kOwnFirmware, 4);
    // Set after the link came up, so the description fetched while connecting does not reflect it.
    // The status query is the one command sent before the job gives up.
    m_device->WithModel([](DeviceModel& model) { model.m_bMeasureSetUp = true; });
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    RunJob(1);
    EXPECT_EQ(m_worker->GetStageNumber(), -1);
    EXPECT_EQ(m_worker->GetErrorText(), "Cannot write filters to box when performing a measurement");
    EXPECT_EQ(Commands(), std::vector<std::string>{"Getstat"});
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_FAILED), 1);
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_RESULTS), 0);
}

// A room equaliser's wide bands (Q below 1) reach the device's equalisers as every other band:
// the table holds their band-edge ratio, above 1 for any Q.
TEST_F(DeviceJobTest, WideEqualiserBandsReachTheDevice)
{
    StartDevice(kOwnFirmware, 4);
    // Solves Q = alpha / (alpha^2 - 1) for the band-edge ratio: Q 0.5 gives 1 + sqrt(2), about
    // 2.414, and 2.414 / 4.828 is 0.5 again.
    const double q = 0.5, alpha = (1 + std::sqrt(1 + 4 * q * q)) / (2 * q);
    // Values run column by column, one column per band: frequency, ratio, gain.
    ASSERT_EQ(BankOf(m_config.Get(), 0)
                  ->put_EqualiserData(boxcfg_test::FloatMatrix(
                      3, 2, {60.0f, static_cast<float>(alpha), -4.0f, 120.0f, 2.0f, 3.0f})),
              S_OK);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get())) << m_worker->GetErrorText();
    EXPECT_NEAR(m_worker->GetProfile(0).eqWidth.value(1), q, 1e-6);
    RunJob(1);
    ASSERT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
    const std::vector<PeakingBand> bands =
        m_device->WithModel([](DeviceModel& model) { return model.ProfileEqualiser(0); });
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_FLOAT_EQ(static_cast<float>(bands[0].hz), 60.0f);
    EXPECT_NEAR(bands[0].alpha, alpha, 2e-3) << "a 16-bit flash float";
    EXPECT_NEAR(bands[0].gainDb, -4.0, 0.01);
    EXPECT_NEAR(bands[1].alpha, 2.0, 2e-3);
    EXPECT_NEAR(bands[1].gainDb, 3.0, 0.01);
    EXPECT_TRUE(
        m_device->WithModel([](DeviceModel& model) { return model.ProfileEqualiser(1).empty(); }));
}

// The level in dB, at 1 kHz, of what one output records through the filters of profile 0 over
// what it records unfiltered, as the device plays the written configuration.
double GainThroughProfileAt1k(DeviceModel& model, std::uint32_t outputMask)
{
    // The sine fits exactly 100 times into the record, so its power falls into one bin and no
    // window is needed.
    const int n = 4800, bin = 100; // 10 Hz apart at 48 kHz
    model.m_signalSamples.assign(n, 0.0f);
    for (int t = 0; t < n; ++t)
        model.m_signalSamples[static_cast<std::size_t>(t)] =
            0.5f * static_cast<float>(std::sin(2 * M_PI * bin * t / n));
    const auto level = [&](std::uint32_t option) {
        model.m_setup = {1, 1, outputMask, static_cast<std::uint32_t>(n), option};
        const std::vector<float> x = model.Recording(n);
        double re = 0, im = 0;
        for (int t = 0; t < n; ++t) {
            re += x[static_cast<std::size_t>(t)] * std::cos(2 * M_PI * bin * t / n);
            im -= x[static_cast<std::size_t>(t)] * std::sin(2 * M_PI * bin * t / n);
        }
        return 10 * std::log10(re * re + im * im);
    };
    // Both levels share the same signal and scaling, which cancel in the difference; the first
    // option plays through the filters, the second without them.
    return level(0x00001000) - level(0xFFFF0000);
}

// After Save All a measurement through the device's filters goes through the written ones on
// the outputs they were designed for: at 1 kHz the left mid-range's band-pass lets through
// what the left tweeter's high-pass holds back.
TEST_F(DeviceJobTest, AMeasurementThroughTheProfilePlaysTheWrittenFilters)
{
    StartDevice(kOwnFirmware, 4);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    RunJob(1);
    ASSERT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
    // The mask has one bit for each output: 0x4 is the third, the left mid-range, and 0x10 the
    // fifth, the left tweeter.
    const auto [mid, tweeter] = m_device->WithModel([](DeviceModel& model) {
        return std::pair{GainThroughProfileAt1k(model, 0x4), GainThroughProfileAt1k(model, 0x10)};
    });
    EXPECT_GT(mid, -6.0) << "tweeter " << tweeter;
    EXPECT_GT(mid - tweeter, 20.0) << "mid " << mid << ", tweeter " << tweeter;
}

class RoundTripTest : public DeviceJobTest, public testing::WithParamInterface<bool>
{
};

TEST_P(RoundTripTest, TheDeviceHoldsTheExportedImageAndGivesItBack)
{
    const bool partner = GetParam();
    StartDevice(partner ? kPartnerFirmware : kOwnFirmware, partner ? 2 : 4);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    RunJob(1);
    ASSERT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
    // Kept from the first write, as the reference for both the export and the read-back.
    const std::vector<std::uint32_t> held = Area(0);

    // The same loaded configuration, exported.
    const std::filesystem::path exported = m_folder / "exported.bin";
    m_worker->SetExportFileName(exported.string());
    RunJob(2);
    ASSERT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
    EXPECT_EQ(m_worker->GetExportFileName(), "");
    EXPECT_EQ(Words(FileBytes(exported)), held);
    const int used = m_worker->GetFlashBlock()->UsedWords();
    ASSERT_EQ(held.size(), static_cast<std::size_t>(used));

    // Keep the filters that were packed: the read replaces the results.
    std::vector<std::vector<double>> packed;
    // Counts through four profiles of six outputs: f = 13 is profile 2, output 1.
    for (int f = 0; f < 24; ++f) {
        const numrt::Array& x = m_worker->GetFilter(f / 6, f % 6, 1);
        packed.emplace_back(x.realData(), x.realData() + x.numel());
    }
    const float scale = m_worker->GetPackingScale();

    ClearCommands();
    RunJob(3);
    ASSERT_EQ(m_worker->GetStageNumber(), -2) << m_worker->GetErrorText();
    const std::vector<std::string> commands = Commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0], "Benable 0x00000000");
    EXPECT_EQ(commands[2], "Load 0x00000000");
    // The requested length is the device's filter flash size, not the used part, so the block read
    // back may be longer than the image and just its first words are compared.
    EXPECT_EQ(commands[4], "Pread " + Hex(static_cast<std::uint32_t>(m_host.m_cached.GetFiltFlashSizeInWords())) +
                               " 0x00000000");
    const CFilterFlashBlock* block = m_worker->GetFlashBlock();
    EXPECT_EQ(block, partner ? static_cast<const CFilterFlashBlock*>(&m_worker->GetZefBlock())
                             : &m_worker->GetKwtBlock());
    ASSERT_GE(block->Length(), used);
    EXPECT_EQ(std::vector<std::uint32_t>(block->Image(), block->Image() + used), held);
    const std::vector<BYTE> read = FileBytes(m_folder / "veskel_read.bin");
    EXPECT_EQ(read, FileBytes(partner ? m_folder / "veskel_write.bin" : exported));

    // Each unpacked filter is the packed one within the flash coefficient and the trimming.
    for (int f = 0; f < 24; ++f) {
        SCOPED_TRACE(f);
        const numrt::Array& final = m_worker->GetFinalFilters(f / 6);
        const auto& want = packed[static_cast<std::size_t>(f)];
        ASSERT_EQ(final.cols(), 6);
        double peak = 0, worst = 0;
        for (double v : want)
            peak = std::max(peak, std::fabs(v));
        double vscale = 1.0;
        if (partner) {
            // Two 16-bit scales share a word, the odd slot in the upper half: slot 5 is in word
            // 268 + 2 = 270, upper 16 bits.
            const int slot = block->GetFilterSlot(f);
            const DWORD w = block->Image()[268 + slot / 2];
            vscale = Flash16ToFloat(slot % 2 ? w >> 16 : w);
        }
        for (int t = 0; t < final.rows(); ++t) {
            const double got = final.value(t + 1, f % 6 + 1) * (partner ? vscale : scale);
            // Rows past the packed length are expected to be zero, because the unpacked matrix may
            // be longer than this filter.
            const double expect = t < static_cast<int>(want.size()) ? want[static_cast<std::size_t>(t)] : 0.0;
            worst = std::max(worst, std::fabs(got - expect));
        }
        // The error is measured against the filter's peak; the floor of 1e-3 keeps a nearly silent
        // filter from demanding an error of zero.
        EXPECT_LE(worst, 2e-3 * std::max(peak, 1e-3)) << "peak " << peak;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, RoundTripTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Partner" : "Own"; });

TEST_F(DeviceJobTest, CancellingTheTransferSendsTheCancelAndEndsQuietly)
{
    StartDevice(kOwnFirmware, 4);
    DeviceFaults slow;
    // Slowing the bytes keeps the transfer going long enough for a 100 ms sleep to find it under
    // way.
    slow.delayByte = 1.0;
    slow.delayMs = 3;
    m_device->SetFaults(slow);
    ASSERT_TRUE(m_worker->LoadFromModel(m_owner.get()));
    std::atomic<bool> cancelled{false};
    m_clock.m_onSleep = [&](DWORD ms) {
        // The exchange lets Cancel through once, although the hook runs at every sleep.
        if (ms == 100 && m_wrap->WaitXmodem() > 0 && !cancelled.exchange(true))
            m_worker->Cancel();
    };
    RunJob(1);
    m_clock.m_onSleep = nullptr;
    ASSERT_TRUE(cancelled.load());
    // The device records the failure independently of the job's return, so it is awaited.
    ASSERT_TRUE(WaitFor([&] { return m_device->FailedTransfers() == 1; }));
    const std::vector<BYTE> received = m_device->ReceivedBytes();
    // 0x18 is the cancel byte of XMODEM, expected at least twice. The search is limited to the
    // last 2000 bytes, or fewer if fewer arrived, since image data may contain the same value.
    EXPECT_GE(std::count(received.end() - std::min<std::ptrdiff_t>(2000, received.size()),
                         received.end(), BYTE{0x18}),
              2);
    EXPECT_EQ(m_worker->GetErrorText(), "");
    EXPECT_NE(m_worker->GetStageNumber(), -1);
    EXPECT_NE(m_worker->GetStageNumber(), -2);
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_FAILED), 0);
    EXPECT_EQ(m_poster.Count(ID_BOXCFG_RESULTS), 0);
    const std::vector<std::string> commands = Commands();
    ASSERT_FALSE(commands.empty());
    // The log ends with the write request: no save and no restart of filtering follow, and nothing
    // of the partial image is kept.
    EXPECT_EQ(commands.back().rfind("Pwrite", 0), 0u);
    EXPECT_TRUE(Area(0).empty());
}

} // namespace
