// The device's fault record: its text, and its read and clear against the simulated device.
#include "device/FaultRecord.h"

#include "LinkFixture.h"

#include "devsim/SimulatedDevice.h"
#include "link/LinkPipe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Splits the text at CR LF and drops the separators, so that tests can address a line by its
// index.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // A helper that returns a value can't use ASSERT, hence the check followed by a break.
        // Going on with npos would wrap start round to 1 and repeat the loop without end.
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(FaultRecordText, ZeroRecordShowsEveryHeadingAndValue)
{
    // These 25 lines come from 14 words: five under PCSTACK, six under CSTACK, and three under
    // OVLSTACK that take two lines each. The numbers below the headings are fixed text and need
    // not match the count of lines that follow.
    const std::vector<std::string> expected = {
        "PCSTACK",    "3",          "0x00000000", "0x00000000", "0x00000000",
        "0x00000000", "0x00000000", "CSTACK",     "6",          "0x00000000",
        "0x00000000", "0x00000000", "0x00000000", "0x00000000", "0x00000000",
        "OVLSTACK",   "3",          "0x00000000", "0x00000000", "0x00000000",
        "0x00000000", "0x00000000", "0x00000000", "CPUA",       "0x00"};
    EXPECT_EQ(Lines(FormatFaultRecord(_E2ASSERT{})), expected);
}

TEST(FaultRecordText, OverlayWordsShowAddressPageAndOnlyTheFirstFlag)
{
    // 0x1F123456 splits into address 0x123456 (the low 24 bits) and page 0x1F (the next five). The
    // bits above them show up solely in the CPUA line, and solely from the first word.
    struct Case
    {
        const char* name;
        DWORD words[3];
        const char* shown[6]; // address and page of each word
        const char* cpua;
    };
    const Case cases[] = {
        {"every bit set",
         {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
         {"0x00ffffff", "0x0000001f", "0x00ffffff", "0x0000001f", "0x00ffffff", "0x0000001f"},
         "0x01"},
        {"only bits 29-31",
         {0xE0000000u, 0xE0000000u, 0xC0000000u},
         {"0x00000000", "0x00000000", "0x00000000", "0x00000000", "0x00000000", "0x00000000"},
         "0x01"},
        {"flag only in a later word",
         {0x1F123456u, 0x20000001u, 0x20000002u},
         {"0x00123456", "0x0000001f", "0x00000001", "0x00000000", "0x00000002", "0x00000000"},
         "0x00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _E2ASSERT record{};
        for (int i = 0; i < 3; ++i)
            record.adwOvlStack[i] = c.words[i];
        const auto lines = Lines(FormatFaultRecord(record));
        ASSERT_EQ(lines.size(), 25u);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(lines[17 + i], c.shown[i]) << "line " << 17 + i;
        EXPECT_EQ(lines[24], c.cpua);
    }
}

class FaultRecordDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsePrivateRuntimeFolder();
        // The timings are set before the link exists, so it runs with the short ones from its
        // start.
        CLink::SetTimings(FastTimings());
        m_pipe = std::make_shared<BytePipe>();
        m_device = std::make_unique<SimulatedDevice>(m_pipe);
        m_device->Start();
        m_link = new CLinkPipe(m_pipe);
        ASSERT_TRUE(WaitForLinkState(*m_link, LS_RUNNING, LI_OK, 5000));
    }
    void TearDown() override
    {
        // The test lets go of its link and waits for the link thread to end before it stops the
        // device, because both work on the same pipe.
        m_link = nullptr;
        EXPECT_TRUE(WaitFor([] { return !CLink::IsLinkThreadRunning(); }));
        m_device->Stop();
    }

    std::shared_ptr<BytePipe> m_pipe;
    std::unique_ptr<SimulatedDevice> m_device;
    TInstancePtr<CLinkPipe> m_link;
};

TEST_F(FaultRecordDeviceTest, ReadsTheRecordAndClearsItOnce)
{
    m_device->WithModel([](DeviceModel& m) {
        // Fourteen words make a whole record; the first is the top line of the PC stack.
        m.m_assert = std::vector<std::uint32_t>(14, 0);
        m.m_assert[0] = 0x1234;
    });
    CAssertInfoModel model(m_link.get());
    model.Read();
    EXPECT_EQ(model.Text().rfind("PCSTACK\r\n3\r\n0x00001234\r\n", 0), 0u) << model.Text();
    ASSERT_TRUE(model.CanClear());
    model.Clear();
    // Clearing is withdrawn at once, before the device has carried it out, which is why the second
    // Clear below sends nothing.
    EXPECT_FALSE(model.CanClear());
    EXPECT_TRUE(WaitFor([&] {
        return m_device->WithModel([](DeviceModel& m) { return m.m_assert.empty(); });
    })) << "the clear reaches the device without the dialog waiting for it";
    model.Clear();
    model.Read(); // waits, so a second clear would have reached the device by now
    const auto lines = m_device->LineLog();
    const auto clears = std::count_if(lines.begin(), lines.end(), [](const auto& logged) {
        return logged.line.rfind("Ewrite", 0) == 0;
    });
    EXPECT_EQ(clears, 1);
}

TEST_F(FaultRecordDeviceTest, AFailedReadSaysSoAndKeepsClearAvailable)
{
    m_device->WithModel([](DeviceModel& m) { m.FailCommand("Eread", 5, 100); });
    CAssertInfoModel model(m_link.get());
    model.Read();
    // Searching backwards from position 0 tests for a prefix. The size check after it demands that
    // some reason follows.
    EXPECT_EQ(model.Text().rfind("Couldn't retrieve Tavo info: ", 0), 0u) << model.Text();
    EXPECT_GT(model.Text().size(), std::string("Couldn't retrieve Tavo info: ").size());
    EXPECT_TRUE(model.CanClear());
}

} // namespace
