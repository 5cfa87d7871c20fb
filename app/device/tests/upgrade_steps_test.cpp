// The firmware upgrade: the file the device needs, what is offered for it, and the step machine
// against the simulated device.
#include "device/UpgradeSteps.h"

#include "LinkFixture.h"

#include "mfc/Archive.h"
#include "mfc/File.h"

#include <gtest/gtest.h>
#include <testing/TempFolder.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Packed decimal as the file keeps it: 62.3 is 0x6203.
DWORD FileVersion(int major, int minor)
{
    // Each decimal digit takes one hex digit: 62.5 becomes 0x6205 and 200.1 becomes 0x20001. The
    // hundreds go in unmasked above the tens, and a minor number must stay below 100 or its tens
    // digit leaves its four bits.
    return static_cast<DWORD>((major / 100) << 16 | (major / 10 % 10) << 12 | (major % 10) << 8 |
                              (minor / 10) << 4 | (minor % 10));
}

// Builds a valid file in memory, with a length and checksum that match the image. The result loads
// without complaint once written out, so a test that wants a damaged file has to change the bytes
// afterwards.
CEqFirmwareFile Firmware(int major, int minor, std::vector<BYTE> image = {1, 2, 3, 4})
{
    CEqFirmwareFile file;
    file.m_dwVersion = FileVersion(major, minor);
    file.m_data = std::move(image);
    // The length comes from the member because the parameter has just been moved from and its size
    // can no longer be relied on.
    file.m_dwLength = static_cast<DWORD>(file.m_data.size());
    // Taken once the image is in place, since the checksum has to match these very bytes when the
    // file is loaded again.
    file.m_dwCheckSum = file.GetChecksum();
    file.m_bValid = TRUE;
    return file;
}

// Takes its own copy so that a temporary can be passed in and still be serialized through a
// non-const object.
void WriteFile(const fs::path& path, CEqFirmwareFile file)
{
    CFile out(path.string(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&out, CArchive::store);
    file.Serialize(ar);
    // The archive buffers what is stored and hands the rest to the file when it closes, so it has
    // to close before the file does.
    ar.Close();
    out.Close();
}

TEST(UpgradeFileTest, TheHardwareChoosesTheFileName)
{
    // The names do not follow the order of the hardware numbers: 13 and 15 share one file while
    // 14, between them, shares another with 9.
    const std::pair<int, const char*> cases[] = {{13, "eqf3.kwt"}, {15, "eqf3.kwt"},
                                                 {8, "eqf.kwt"},   {2, "eqf.kwt"},
                                                 {14, "eqf2.kwt"}, {9, "eqf2.kwt"}};
    for (const auto& [hardware, name] : cases) {
        SCOPED_TRACE(hardware);
        EXPECT_EQ(UpgradeFileName(hardware), name);
    }
}

TEST(UpgradeFileTest, TheFirstFolderHoldingTheFileWins)
{
    const sorvan::testing::TempFolder temp("upgrade-file");
    const fs::path firmware = temp.Path() / "firmware", current = temp.Path() / "current";
    fs::create_directories(firmware);
    fs::create_directories(current);
    WriteFile(current / "eqf.kwt", Firmware(62, 1));
    // The empty folder name and the firmware folder, which exists but holds no such file, are both
    // passed over before the third entry matches.
    EXPECT_EQ(FindUpgradeFile({"", firmware.string(), current.string()}, "eqf.kwt"),
              (current / "eqf.kwt").string());
    // Both folders now hold the name. The minor versions differ, 3 here against 1 in the other
    // folder, so the loaded version tells which copy was read.
    WriteFile(firmware / "eqf.kwt", Firmware(62, 3));
    const std::string found = FindUpgradeFile({firmware.string(), current.string()}, "eqf.kwt");
    EXPECT_EQ(found, (firmware / "eqf.kwt").string());
    CEqFirmwareFile loaded;
    ASSERT_TRUE(LoadUpgradeFile(found, loaded));
    EXPECT_EQ(loaded.GetMinorVersion(), 3);
    EXPECT_EQ(FindUpgradeFile({firmware.string()}, "eqf3.kwt"), "");

    // A damaged file loads as not valid.
    std::ofstream(current / "bad.kwt", std::ios::binary) << "not a firmware file";
    // The object still holds the valid file loaded above, so the next check shows that a failed
    // load clears the valid flag and does not leave the old one standing.
    EXPECT_FALSE(LoadUpgradeFile((current / "bad.kwt").string(), loaded));
    EXPECT_FALSE(loaded.m_bValid);
    EXPECT_FALSE(LoadUpgradeFile((current / "missing.kwt").string(), loaded));
}

TEST(UpgradeFileTest, AFileThatDoesNotLoadSaysWhatIsWrongWithIt)
{
    const sorvan::testing::TempFolder temp("upgrade-problem");
    const fs::path good = temp.Path() / "good.kwt";
    WriteFile(good, Firmware(62, 5, std::vector<BYTE>(64, 7)));
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Everything but the 64 image bytes takes 23 bytes. The cases below rely on it: offset 40
    // falls inside the image, where 9 replaces a 7, and 19 bytes plus four zeros make a file of 23
    // bytes with no image.
    ASSERT_EQ(bytes.size(), 23u + 64u);
    const struct
    {
        const char* name;
        std::string content; // none: no file at all
        const char* problem;
    } cases[] = {
        {"a good file", bytes, ""},
        {"no file", {}, "it could not be opened"},
        {"another kind of file", "not a firmware file at all", "it is damaged: it ends too soon"},
        {"another magic", std::string(bytes).replace(1, 4, "ABCD"),
         "it is damaged: it does not begin as a Tavo firmware file does"},
        {"cut short", bytes.substr(0, bytes.size() - 10), "it is damaged: it ends too soon"},
        {"a changed image byte", std::string(bytes).replace(40, 1, "\x09"),
         "it is damaged: its checksum does not match its firmware image"},
        {"no image", std::string(bytes.substr(0, 19)) + std::string(4, '\0'),
         "it is damaged: it holds no firmware image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = temp.Path() / "eqf.kwt";
        // The cases share one path, so the file of the case before must go; otherwise the one
        // without content would load the good file written just before it.
        fs::remove(path);
        if (!c.content.empty())
            std::ofstream(path, std::ios::binary) << c.content;
        CEqFirmwareFile loaded;
        // Starts as text that no case expects, so a good file passes only if the loader itself
        // empties the problem.
        std::string problem = "unset";
        // An empty expected problem stands for success, so the same table field gives both the
        // return value and the message.
        EXPECT_EQ(LoadUpgradeFile(path.string(), loaded, &problem), *c.problem == 0);
        EXPECT_EQ(problem, c.problem);
    }
    EXPECT_EQ(UnusableUpgradeFileHint("/f/eqf.kwt", "it could not be opened"),
              "Tavo Calibration found the firmware upgrade file /f/eqf.kwt, but it could not be "
              "opened.  Please choose another upgrade file with the Change button, or contact "
              "Tavo to obtain a new one.");
}

TEST(UpgradeFileTest, TheOfferFollowsTheVersionsAndTheHardwareLine)
{
    struct Case
    {
        const char* name;
        UpgradeDevice device;
        int fileMajor, fileMinor;
        UpgradeButtons buttons;
        const char* label;
        const char* hintStart;
    };
    // The device fields are major, minor, hardware and safe mode. An equal version is still
    // offered as an upgrade. Safe mode replaces the label, so 62.4 to 62.3 reads "Safe Mode" and
    // not "Downgrade", but it does not lift the refusal of a file from the other hardware line.
    const Case cases[] = {
        {"same version",
         {62, 3, 8, false},
         62,
         3,
         UpgradeButtons::Next,
         "Upgrade",
         "This will upgrade the Tavo firmware from v62.3 to v62.3."},
        {"newer file",
         {62, 3, 8, false},
         63,
         0,
         UpgradeButtons::Next,
         "Upgrade",
         "This will upgrade the Tavo firmware from v62.3 to v63.0."},
        {"older file",
         {62, 4, 8, false},
         62,
         3,
         UpgradeButtons::Next,
         "Downgrade",
         "WARNING: The connected Tavo is already up to date.  It is running firmware v62.4, "
         "whilst the upgrade file contains firmware v62.3."},
        {"old hardware, new line",
         {62, 3, 8, false},
         200,
         1,
         UpgradeButtons::None,
         "",
         "Incompatable Hardware and Firmware combination. Attempting to upgrade the Tavo "
         "firmware from v62.3 to v200.1."},
        {"new hardware, old line",
         {201, 0, 13, false},
         62,
         3,
         UpgradeButtons::None,
         "",
         "Incompatable Hardware and Firmware combination."},
        {"safe mode, other line refused",
         {62, 3, 8, true},
         200,
         1,
         UpgradeButtons::None,
         "",
         "Incompatable Hardware and Firmware combination."},
        {"safe mode, own line",
         {62, 4, 8, true},
         62,
         3,
         UpgradeButtons::Next,
         "Safe Mode",
         "WARNING! System running in Safe Mode. Attempting to upgrade the Tavo firmware from "
         "v62.4 to v62.3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CEqFirmwareFile file = Firmware(c.fileMajor, c.fileMinor);
        const UpgradeOffer offer = EvaluateUpgrade(c.device, &file);
        EXPECT_EQ(offer.buttons, c.buttons);
        EXPECT_EQ(offer.nextLabel, c.label);
        // Searching backwards from position 0 can match only at the very start, so this compares a
        // prefix and leaves the rest of the hint open. The text is printed on failure.
        EXPECT_EQ(offer.hint.rfind(c.hintStart, 0), 0u) << offer.hint;
    }
    // Without a file the load failure is what the hint reports, even though the device is in safe
    // mode.
    const UpgradeOffer none = EvaluateUpgrade({62, 3, 8, true}, nullptr);
    EXPECT_EQ(none.hint, "The Tavo firmware file that you have selected failed to load.");
    EXPECT_EQ(none.buttons, UpgradeButtons::None);
}

// Records what the step machine asks of its timer and never fires. The tests call Tick themselves,
// so they do not wait out the real period.
class FakeTimer final : public IUpgradeTimer
{
public:
    void Start(int periodMs) override
    {
        m_period = periodMs;
        m_running = true;
    }
    void Stop() override { m_running = false; }
    int m_period = 0;
    bool m_running = false;
};

// The new firmware's code version: 62.05 on hardware 8. The device reports the first word of
// the saved image as its version after the restart.
constexpr std::uint32_t kNewCode = 0x00620508;

// The bytes step by 7 modulo 256, so the pattern repeats only after 256 bytes and shifted or
// swapped data shows up in a comparison. The first four are then overwritten with the code
// version, so an image needs at least 4 bytes.
std::vector<BYTE> Image(std::size_t bytes)
{
    std::vector<BYTE> image(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        image[i] = static_cast<BYTE>(i * 7 + 3);
    std::memcpy(image.data(), &kNewCode, 4);
    return image;
}

class UpgradeStepsTest : public LinkFixture
{
protected:
    // The simulated device starts at 62.03 on hardware 8, below the 62.05 in the image, so the
    // version read after the restart shows whether the new image runs.
    std::uint32_t Firmware() const override { return 0x00620308; }

    void Start(std::size_t imageBytes = 4096)
    {
        // The leading colons are needed: inside this class the plain name finds the member
        // override that returns the device's code.
        m_file = ::Firmware(62, 5, Image(imageBytes));
        // The services read and count through the fixture, so a test sets m_filtering before
        // calling this. Called again, it replaces the previous machine.
        m_steps = std::make_unique<CUpgradeSteps>(
            CLinkWrap(m_link.get()), m_file, m_timer,
            CUpgradeSteps::Services{[this] { return m_filtering; }, [this] { ++m_prompted; }});
        m_steps->onError = [this](const std::string& text) { m_errors.push_back(text); };
        m_steps->onStepChanged = [this](int, int to) { m_stepsSeen.push_back(to); };
        // Emptied before activation, so that the first entry in the log belongs to the upgrade and
        // not to the connection made earlier.
        m_device->WithModel([](DeviceModel& model) { model.m_commands.clear(); });
        m_steps->Activate();
    }

    void TearDown() override
    {
        // The machine was built on a raw pointer to the link, so it goes before the base fixture
        // takes its own things down.
        m_steps.reset();
        LinkFixture::TearDown();
    }

    // Ticks as the page's timer would until the machine ends or `until` holds.
    bool Run(const std::function<bool()>& until = {}, int limitMs = 30000)
    {
        // True means only that the machine stopped or the condition held; an error ends the wait
        // just as success does, so callers check HasError afterwards. The short sleep gives the
        // link and the device time to work between ticks.
        return WaitFor(
            [&] {
                m_steps->Tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return m_steps->HasError() || m_steps->CanFinish() || (until && until());
            },
            limitMs);
    }

    std::vector<std::string> Commands()
    {
        // The lambda returns the log by value, so the caller gets a copy that later commands do
        // not change.
        return m_device->WithModel([](DeviceModel& model) { return model.m_commands; });
    }

    CEqFirmwareFile m_file;
    FakeTimer m_timer;
    std::unique_ptr<CUpgradeSteps> m_steps;
    bool m_filtering = true;
    int m_prompted = 0;
    std::vector<std::string> m_errors;
    std::vector<int> m_stepsSeen;
};

TEST_F(UpgradeStepsTest, SendsSavesRestartsAndWaitsForTheNewFirmware)
{
    Start();
    EXPECT_TRUE(m_timer.m_running);
    EXPECT_EQ(m_timer.m_period, 500);
    ASSERT_TRUE(Run());
    ASSERT_FALSE(m_steps->HasError());
    EXPECT_TRUE(m_errors.empty());
    EXPECT_EQ(m_stepsSeen, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(m_steps->Progress(), 100);
    EXPECT_FALSE(m_timer.m_running);
    EXPECT_GE(m_prompted, 1);
    EXPECT_GE(m_steps->TestAttempts(), 1);

    const std::vector<std::string> lines = Commands();
    ASSERT_GE(lines.size(), 4u);
    // Filtering off, the image as words into area 1, saved, and the restart.
    EXPECT_EQ(lines[0], "Benable 0x00000000");
    // The size is given in words: 4096 bytes are 1024 words, or 0x400, followed by the area
    // number.
    EXPECT_EQ(lines[1], "Pwrite 0x00000400 0x00000001");
    EXPECT_EQ(lines[2], "Save 0x00000001");
    EXPECT_EQ(lines[3], "Reset");

    std::vector<std::uint32_t> expected(4096 / 4);
    std::memcpy(expected.data(), m_file.m_data.data(), 4096);
    m_device->WithModel([&](DeviceModel& model) {
        EXPECT_EQ(model.m_programAreas[1], expected);
        EXPECT_EQ(model.m_savedAreas[1], expected);
    });
    // The cached info is read only after the link is running again, so that it describes the
    // restarted device. The image's first word, 0x00620508, then reads as 62 and 5.
    ASSERT_TRUE(WaitRunning());
    const CBoxInfo info = CLinkWrap(m_link.get()).GetCachedInfo();
    EXPECT_EQ(info.GetMajorFirmwareVersion(), 62);
    EXPECT_EQ(info.GetMinorFirmwareVersion(), 5);
}

TEST_F(UpgradeStepsTest, FilteringAlreadyOffStillSendsTheRequestAndMovesOn)
{
    m_filtering = false;
    Start();
    // A single tick is enough to leave the first step, because the service already reports
    // filtering as off; the request still has to appear in the log.
    m_steps->Tick();
    EXPECT_EQ(m_steps->CurrentStep(), CUpgradeSteps::Transferring);
    EXPECT_EQ(m_steps->Progress(), 100);
    ASSERT_TRUE(Run());
    EXPECT_FALSE(m_steps->HasError());
    EXPECT_EQ(Commands().at(0), "Benable 0x00000000");
}

TEST_F(UpgradeStepsTest, ARefusedRequestStopsAtItsStep)
{
    const std::pair<const char*, CUpgradeSteps::Step> cases[] = {
        {"BENABLE", CUpgradeSteps::Initializing},
        {"PWRITE", CUpgradeSteps::Transferring},
        {"SAVE", CUpgradeSteps::Saving},
    };
    for (const auto& [keyword, step] : cases) {
        SCOPED_TRACE(keyword);
        // One fixture serves all three rounds, so old errors are dropped and the check below can
        // ask for exactly one. Later rounds also need the earlier request accepted again, as the
        // transfer is reached only past the first step.
        m_errors.clear();
        Start();
        m_device->WithModel([&](DeviceModel& model) { model.FailCommand(keyword, 8); });
        ASSERT_TRUE(Run());
        EXPECT_TRUE(m_steps->HasError());
        EXPECT_EQ(m_steps->CurrentStep(), step);
        EXPECT_EQ(m_errors, (std::vector<std::string>{CUpgradeSteps::ErrorText()}));
        EXPECT_FALSE(m_timer.m_running);
        EXPECT_EQ(m_device->Resets(), 0);
    }
}

TEST_F(UpgradeStepsTest, AResetThatAnswersIsAnError)
{
    // A reset is expected to go unanswered. A reply fails the restart step at once, before a
    // single test of the new firmware is made.
    m_device->WithModel([](DeviceModel& model) { model.m_bResetAnswers = true; });
    Start();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(m_steps->HasError());
    EXPECT_EQ(m_steps->CurrentStep(), CUpgradeSteps::Restarting);
    EXPECT_EQ(m_steps->TestAttempts(), 0);
    EXPECT_EQ(m_errors.size(), 1u);
}

TEST_F(UpgradeStepsTest, ADeviceThatNeverComesBackFailsAfterTwentyTests)
{
    sLinkTimings timings = FastTimings();
    // Each test of the silent device has to time out, so a short reply timeout keeps the whole
    // series within the longer limit given to Run below.
    timings.nReplyTimeoutMs = 60;
    CLink::SetTimings(timings);
    m_device->SetTimeouts(1000, 600000);
    Start();
    ASSERT_TRUE(Run({}, 120000));
    EXPECT_TRUE(m_steps->HasError());
    EXPECT_EQ(m_steps->CurrentStep(), CUpgradeSteps::Restarting);
    // The count ends one past the limit, because the machine gives up on the attempt that exceeds
    // it.
    EXPECT_EQ(m_steps->TestAttempts(), CUpgradeSteps::kMaxTestAttempts + 1);
    // The machine goes first, so nothing is still testing the device when its timeouts are put
    // back.
    m_steps.reset();
    m_device->SetTimeouts(1000, 0);
}

TEST_F(UpgradeStepsTest, CancelDuringTheTransferCancelsIt)
{
    // Large enough that the transfer is still under way when the polling sees it; the default 4096
    // bytes could be through between two ticks.
    Start(256 * 1024);
    // Cancelled once the blocks are on their way.
    ASSERT_TRUE(Run([&] {
        // The step alone is not enough, since it begins before data moves. The link must be in its
        // transfer state with some bytes done, so the cancel hits a transfer already partly made.
        const sLinkInfo info = Info();
        return m_steps->CurrentStep() == CUpgradeSteps::Transferring && info.nState == LS_XMODEM &&
               info.nXmdmBytesDone > 0;
    }));
    m_steps->Cancel();
    EXPECT_FALSE(m_timer.m_running);
    // The device notices the cancel in its own time, so its count of failed transfers is waited
    // for and not read at once. After that, no save may have been sent for the partial image.
    ASSERT_TRUE(WaitFor([&] { return m_device->FailedTransfers() == 1; }, 10000));
    EXPECT_EQ(m_device->CompletedTransfers(), 0);
    for (const std::string& line : Commands())
        EXPECT_NE(line.rfind("Save", 0), 0u) << line;
}

} // namespace
