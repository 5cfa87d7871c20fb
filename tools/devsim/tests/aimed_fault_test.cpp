// The faults aimed at one transfer, met by a plain XMODEM-CRC peer of the test's own on the
// device's byte pipe.
#include "devsim/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

constexpr BYTE STX = 0x02;
constexpr BYTE EOT = 0x04;
constexpr BYTE ACK = 0x06;
constexpr BYTE NAK = 0x15;
constexpr BYTE CAN = 0x18;

std::uint16_t Crc16(const BYTE* data, std::size_t size)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// 600 words: three long blocks, the last part padding.
std::vector<std::uint32_t> Words()
{
    std::vector<std::uint32_t> words(600);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1);
    return words;
}

class AimedFaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_device.SetTimeouts(2000, 0);
        m_device.Start();
    }
    void TearDown() override { m_device.Stop(); }

    void SendLine(const std::string& line)
    {
        const std::string text = line + "\n";
        m_pipe->toDevice.Write(reinterpret_cast<const BYTE*>(text.data()), text.size());
    }
    void SendBytes(const std::vector<BYTE>& bytes)
    {
        m_pipe->toDevice.Write(bytes.data(), bytes.size());
    }
    bool Read(BYTE* byte, DWORD ms) { return m_pipe->toLink.Read(byte, ms) == ByteChannel::kByte; }
    // Everything the device sends until `text` has come, or until it has been quiet for `ms`.
    std::string ReadUntil(const std::string& text, DWORD ms = 2000)
    {
        std::string got;
        BYTE byte = 0;
        while (got.find(text) == std::string::npos && Read(&byte, ms))
            got.push_back(static_cast<char>(byte));
        return got;
    }

    // Writes `words` into program area 2 as a sender that sends a block again on anything but
    // its ACK, or on no answer within 300 ms, and after ten tries of a block cancels. The
    // device's answer to each block sent, in order: 'A' ACK, 'N' NAK, '?' any other byte,
    // '-' none.
    std::string WriteArea(const std::vector<std::uint32_t>& words)
    {
        char command[64];
        std::snprintf(command, sizeof command, "Pwrite 0x%08zx 0x00000002 ", words.size());
        SendLine(command);
        EXPECT_NE(ReadUntil("C").find("OK"), std::string::npos);
        std::vector<BYTE> payload(words.size() * 4);
        std::memcpy(payload.data(), words.data(), payload.size());
        std::string answers;
        const std::size_t blocks = (payload.size() + 1023) / 1024;
        for (std::size_t index = 0, tries = 0; index < blocks;) {
            if (tries == 10) {
                SendBytes({CAN, CAN});
                return answers;
            }
            std::vector<BYTE> block{STX, static_cast<BYTE>(index + 1),
                                    static_cast<BYTE>(254 - index)};
            for (std::size_t i = 0; i < 1024; ++i) {
                const std::size_t at = index * 1024 + i;
                block.push_back(at < payload.size() ? payload[at] : 0x1A);
            }
            const std::uint16_t crc = Crc16(block.data() + 3, 1024);
            block.push_back(static_cast<BYTE>(crc >> 8));
            block.push_back(static_cast<BYTE>(crc & 0xFF));
            SendBytes(block);
            ++tries;
            BYTE answer = 0;
            if (!Read(&answer, 300)) {
                answers += '-';
                continue;
            }
            answers += answer == ACK ? 'A' : answer == NAK ? 'N' : '?';
            if (answer == ACK) {
                ++index;
                tries = 0;
            }
        }
        SendBytes({EOT});
        BYTE answer = 0;
        EXPECT_TRUE(Read(&answer, 2000) && answer == ACK) << "end of transfer";
        return answers;
    }

    std::vector<std::uint32_t> Area(int area)
    {
        return m_device.WithModel(
            [area](DeviceModel& model) { return model.m_programAreas[area]; });
    }

    std::shared_ptr<BytePipe> m_pipe = std::make_shared<BytePipe>();
    SimulatedDevice m_device{m_pipe};
};

// Each fault strikes its block of the aimed transfer only, as often as it is asked to, and a
// sender that tries again still delivers the data whole: a refused block is not kept, a block
// sent again for a lost or garbled acknowledgement is kept once.
TEST_F(AimedFaultTest, StrikesTheChosenBlockOfTheAimedWriteOnly)
{
    const struct
    {
        const char* name;
        const char* aimAt;
        int block;
        int garble, garbleAck, loseAck;
        const char* answers;
        int struck;
    } cases[] = {
        {"garbled three times", "Pwrite", 2, 3, 0, 0, "ANNNAA", 3},
        {"acknowledgement garbled twice", "Pwrite", 2, 0, 2, 0, "A??AA", 2},
        {"acknowledgement lost", "Pwrite", 3, 0, 0, 1, "AA-A", 1},
        {"each of them once", "Pwrite", 1, 1, 1, 1, "N-?AAA", 3},
        {"aimed at another command", "Bwrite", 1, 5, 5, 5, "AAA", 0},
        {"aimed past the last block", "Pwrite", 4, 5, 5, 5, "AAA", 0},
    };
    const std::vector<std::uint32_t> words = Words();
    std::size_t logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceFaults faults;
        faults.aimAt = c.aimAt;
        faults.aimBlock = c.block;
        faults.aimGarbleBlock = c.garble;
        faults.aimGarbleAck = c.garbleAck;
        faults.aimLoseAck = c.loseAck;
        m_device.SetFaults(faults);
        m_device.WithModel([](DeviceModel& model) { model.m_programAreas[2].clear(); });
        EXPECT_EQ(WriteArea(words), c.answers);
        EXPECT_EQ(Area(2), words);
        const std::vector<std::string> log = m_device.AimedFaultLog();
        ASSERT_EQ(log.size(), logged + static_cast<std::size_t>(c.struck));
        for (std::size_t i = logged; i < log.size(); ++i)
            EXPECT_EQ(log[i].rfind("block " + std::to_string(c.block) +
                                       " of \"Pwrite 0x00000258 "
                                       "0x00000002 \": ",
                                   0),
                      0u)
                << log[i];
        logged = log.size();
        // The fault is spent: the next write goes through clean.
        EXPECT_EQ(WriteArea(words), "AAA");
        EXPECT_EQ(m_device.AimedFaultLog().size(), logged);
    }
}

// The aim is on the first transfer of the command that reaches the aimed block: a shorter one
// before it is spared, and so is one the device refuses. Once struck, the aim is spent.
TEST_F(AimedFaultTest, TheAimIsOnTheFirstTransferThatReachesTheBlock)
{
    DeviceFaults faults;
    faults.aimAt = "Pwrite";
    faults.aimBlock = 2;
    faults.aimGarbleBlock = 1;
    m_device.SetFaults(faults);
    const std::vector<std::uint32_t> words = Words();
    EXPECT_EQ(WriteArea(std::vector<std::uint32_t>(words.begin(), words.begin() + 100)), "A");
    SendLine("Pwrite 0x01000000 0x00000002 "); // more than the device holds
    EXPECT_NE(ReadUntil("FAIL=0x").find("FAIL"), std::string::npos);
    ReadUntil("\r\n");
    EXPECT_EQ(WriteArea(words), "ANAA");
    EXPECT_EQ(m_device.AimedFaultLog().size(), 1u);

    // More than the sender tries: it gives up, and the faults left strike no other transfer.
    faults.aimGarbleBlock = 20;
    m_device.SetFaults(faults);
    EXPECT_EQ(WriteArea(words), "ANNNNNNNNNN");
    EXPECT_EQ(WriteArea(words), "AAA");
    EXPECT_EQ(m_device.AimedFaultLog().size(), 11u);
}

// Sending, the aimed block goes out with a bit flipped, its CRC that of the true data; the
// receiver's NAK brings it again whole.
TEST_F(AimedFaultTest, ASentBlockIsGarbledAsOftenAsAsked)
{
    const std::vector<std::uint32_t> words = Words();
    m_device.WithModel([&](DeviceModel& model) { model.m_programAreas[1] = words; });
    DeviceFaults faults;
    faults.aimAt = "Pread";
    faults.aimBlock = 2;
    faults.aimGarbleBlock = 2;
    m_device.SetFaults(faults);
    SendLine("Pread 0x00000258 0x00000001 ");
    EXPECT_NE(ReadUntil("\r\nOK\r\n").find("OK"), std::string::npos);
    SendBytes({'C'});
    std::vector<BYTE> received;
    int refused = 0;
    for (int tries = 0; tries < 20; ++tries) {
        BYTE head = 0;
        ASSERT_TRUE(Read(&head, 2000));
        if (head == EOT) {
            SendBytes({ACK});
            break;
        }
        ASSERT_EQ(head, STX);
        std::vector<BYTE> block(1024 + 4);
        for (BYTE& byte : block)
            ASSERT_TRUE(Read(&byte, 2000));
        const std::uint16_t crc = static_cast<std::uint16_t>(block[1026] << 8 | block[1027]);
        if (crc != Crc16(block.data() + 2, 1024)) {
            EXPECT_EQ(block[0], 2) << "only the aimed block";
            ++refused;
            SendBytes({NAK});
            continue;
        }
        received.insert(received.end(), block.begin() + 2, block.begin() + 1026);
        SendBytes({ACK});
    }
    EXPECT_EQ(refused, 2);
    ASSERT_GE(received.size(), words.size() * 4);
    EXPECT_EQ(std::memcmp(received.data(), words.data(), words.size() * 4), 0);
    EXPECT_EQ(m_device.AimedFaultLog().size(), 2u);
}

// The byte faults wait for the aimed fault: every byte garbled from its first strike on, none
// before.
TEST_F(AimedFaultTest, ByteFaultsStartWithTheAimedFault)
{
    DeviceFaults faults;
    faults.corruptByte = 1.0;
    faults.faultsFromAim = true;
    faults.aimAt = "Pwrite";
    faults.aimGarbleBlock = 1;
    m_device.SetFaults(faults);
    SendLine("Setmode 0x00000011 ");
    EXPECT_EQ(ReadUntil("OK\r\n"), "\r\nOK\r\n");
    SendLine("Pwrite 0x00000010 0x00000002 ");
    EXPECT_EQ(ReadUntil("C"), "\r\nOK\r\nC");
    std::vector<BYTE> block{STX, 1, 254};
    block.resize(3 + 1024 + 2, 0);
    SendBytes(block);
    BYTE answer = 0;
    ASSERT_TRUE(Read(&answer, 2000));
    EXPECT_NE(answer, NAK) << "the refusal itself goes out garbled";
    EXPECT_NE(answer, ACK);
    SendBytes({CAN, CAN});
    SendLine("Setmode 0x00000011 ");
    const std::string garbled = ReadUntil("never", 300);
    EXPECT_EQ(garbled.find("OK"), std::string::npos) << "the faults stay on";
}

TEST(DevsimProgramTest, AimedFaultsNeedTheirCommand)
{
    const std::string program = std::string(SORVAN_BIN_DIR) + "/devsim";
    const auto exitCode = [&](const std::string& arguments) {
        const int status = std::system((program + " " + arguments + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(exitCode("--pty --aim-at Pwrite --aim-block 3 --aim-garble 2 --aim-garble-ack 1 "
                       "--aim-lose-ack 1 --faults-from-aim --help"),
              0);
    EXPECT_EQ(exitCode("--pty --aim-garble 2"), 2);
    EXPECT_EQ(exitCode("--pty --aim-at Pwrite --aim-block 0"), 2);
}

} // namespace
