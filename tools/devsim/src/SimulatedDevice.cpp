/*
 * Plays the device's end of a link over a pair of byte channels: a worker thread gathers text
 * lines, asks a DeviceModel for the answer and runs any XMODEM-style block transfer that goes with
 * it, injecting faults on request. Run, HandleLine and both transfer loops execute on that thread,
 * so no command is interpreted while a transfer is under way. Settings, fault counters and logs
 * are guarded by m_stateMutex and the model by m_modelMutex; the two are taken in turn, not
 * nested. All traffic passes through ReadByte and Write, which keep the byte logs.
 */
#include "devsim/SimulatedDevice.h"

#include <chrono>

namespace {

constexpr BYTE SOH = 0x01;
constexpr BYTE STX = 0x02;
constexpr BYTE EOT = 0x04;
constexpr BYTE ACK = 0x06;
constexpr BYTE NAK = 0x15;
constexpr BYTE CAN = 0x18;
constexpr BYTE CRC_REQUEST = 'C';
constexpr BYTE PADDING = 0xEE; // deliberately not zero: the receiver must ignore it
// A counter has to exceed this before a transfer gives up, so ten failures are borne and the
// eleventh ends it.
constexpr int kRetries = 10;
constexpr std::size_t kMaxLine = 300;

// Written independently of the link's own, so that each checks the other.
std::uint16_t Crc16(const BYTE* data, std::size_t size)
{
    // The XMODEM checksum: polynomial 0x1021, start value 0, top bit first, no final inversion.
    // The single byte 0x01 enters as 0x0100, reaches bit 16 on the eighth shift and leaves 0x1021.
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint32_t>(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & 0x10000)
                crc ^= 0x1021;
        }
        // Only bit 16 is tested after a shift, so leftovers above it do not disturb the eight
        // steps and are cut off here.
        crc &= 0xFFFF;
    }
    return static_cast<std::uint16_t>(crc);
}

} // namespace

SimulatedDevice::SimulatedDevice(std::shared_ptr<BytePipe> pipe, DeviceModel model)
    : m_pPipe(std::move(pipe)), m_model(std::move(model)), m_random(1)
{
}

SimulatedDevice::~SimulatedDevice()
{
    // The thread uses this object, and destroying a joinable std::thread terminates the program,
    // so it is joined before the members go.
    Stop();
}

void SimulatedDevice::Start()
{
    if (m_thread.joinable())
        return;
    // Cleared before the thread exists; after an earlier Stop, Run would otherwise return at once.
    m_bStop = false;
    m_thread = std::thread([this] { Run(); });
}

void SimulatedDevice::Stop()
{
    // ReadByte looks at this flag between reads of 10 ms and the transfer loops test it too, so
    // the join does not wait for a transfer to finish.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void SimulatedDevice::SetFaults(const DeviceFaults& faults)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_faults = faults;
    // The same seed with the same faults and traffic repeats the same byte faults. With
    // faultsFromAim they stay off until Strike arms them.
    m_random.seed(faults.seed);
    m_bFaultsArmed = !faults.faultsFromAim;
    m_bAimSpent = false;
    // A command already under way is no longer a target; the next line that matches aimAt is. The
    // log of past strikes is kept.
    m_aimedCommand.clear();
}

std::vector<std::string> SimulatedDevice::AimedFaultLog() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_aimedLog;
}

// Uses up one aimed fault if the current command is the target, the block is the chosen one and
// the counter picked by the member pointer is not exhausted. With aimBlock 3 and aimLoseAck 2, the
// first two acknowledgements of block 3 are lost and the third goes out. Takes m_stateMutex, so
// callers must not hold it.
bool SimulatedDevice::Strike(int DeviceFaults::*count, int number, const char* what)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_aimedCommand.empty() || number != m_faults.aimBlock || m_faults.*count <= 0)
        return false;
    --(m_faults.*count);
    // Stops later commands from becoming targets; the current one stays aimed, so that repeats of
    // the block can be struck as well.
    m_bAimSpent = true;
    m_bFaultsArmed = true;
    m_aimedLog.push_back("block " + std::to_string(number) + " of \"" + m_aimedCommand +
                         "\": " + what);
    return true;
}

// Returns a copy. A transfer works from the one taken at its start, so changes made meanwhile
// reach it only where it asks again.
DeviceFaults SimulatedDevice::Faults() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_faults;
}

// Each value is read once, at the start of a transfer or of a reset silence, so a change applies
// from the next one.
void SimulatedDevice::SetTimeouts(DWORD transferMs, DWORD resetSilenceMs)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_nTransferMs = transferMs;
    m_nResetSilenceMs = resetSilenceMs;
}

std::vector<BYTE> SimulatedDevice::ReceivedBytes() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_received;
}

std::vector<BYTE> SimulatedDevice::LastPayload() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_lastPayload;
}

// Holds the bytes as they left after drops, flips and insertions, not as they were passed to
// Write.
std::vector<BYTE> SimulatedDevice::SentBytes() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_sent;
}

std::vector<SimulatedDevice::LoggedLine> SimulatedDevice::LineLog() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_lines;
}

// False stands for timeout, closed channel and stop alike; callers that must tell a stop apart
// test m_bStop. The channel is read in short slices so that a stop is noticed during a long
// timeout.
bool SimulatedDevice::ReadByte(BYTE* byte, DWORD timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_bStop) {
        const ByteChannel::ReadResult result = m_pPipe->toDevice.Read(byte, 10);
        if (result == ByteChannel::kByte) {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_received.push_back(*byte);
            return true;
        }
        if (result == ByteChannel::kClosed || std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    return false;
}

void SimulatedDevice::Write(const std::vector<BYTE>& bytes)
{
    std::vector<BYTE> out;
    out.reserve(bytes.size());
    DWORD delayMs = 0;
    {
        // m_random is shared state too: SetFaults may reseed it from another thread.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        for (const BYTE byte : bytes) {
            if (!m_bFaultsArmed) {
                out.push_back(byte);
                continue;
            }
            // A chance of 0 draws no random number, so switching one kind of fault on or off
            // shifts the sequence the others see.
            if (m_faults.dropByte > 0 && chance(m_random) < m_faults.dropByte)
                continue;
            BYTE value = byte;
            // Flips exactly one of the eight bits, so a corrupted byte does differ from the
            // original.
            if (m_faults.corruptByte > 0 && chance(m_random) < m_faults.corruptByte)
                value ^= static_cast<BYTE>(1u << (m_random() % 8));
            out.push_back(value);
            if (m_faults.extraByte > 0 && chance(m_random) < m_faults.extraByte)
                out.push_back(static_cast<BYTE>(m_random()));
            if (m_faults.delayByte > 0 && chance(m_random) < m_faults.delayByte)
                delayMs += m_faults.delayMs;
        }
        m_sent.insert(m_sent.end(), out.begin(), out.end());
    }
    // The delays add up and hold back the whole write: three hits at 20 ms send everything 60 ms
    // late. The lock is released first, so the logs can be read meanwhile.
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    m_pPipe->toLink.Write(out.data(), out.size());
}

void SimulatedDevice::Write(const std::string& text)
{
    Write(std::vector<BYTE>(text.begin(), text.end()));
}

void SimulatedDevice::Run()
{
    std::string line;
    auto silentUntil = std::chrono::steady_clock::time_point{};
    while (!m_bStop) {
        BYTE byte = 0;
        if (!ReadByte(&byte, 20))
            continue;
        // During the silence after a reset bytes are still taken from the pipe and logged, but
        // discarded along with any half-gathered line.
        if (std::chrono::steady_clock::now() < silentUntil) {
            line.clear();
            continue;
        }
        // The carriage return stays in the line, so "AB\r\n" arrives in HandleLine as "AB\r".
        // Characters beyond kMaxLine are dropped and the shortened line is still handled.
        if (byte == '\n') {
            HandleLine(line);
            line.clear();
        } else if (byte >= 0x20 || byte == '\r') {
            // Cancel runs and stray control bytes between commands are noise.
            if (line.size() < kMaxLine)
                line.push_back(static_cast<char>(byte));
        }
        if (m_resetPending) {
            m_resetPending = false;
            DWORD silence = 0;
            {
                std::lock_guard<std::mutex> lock(m_stateMutex);
                silence = m_nResetSilenceMs;
            }
            silentUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(silence);
        }
    }
}

// Logs the line, then settles its fate in this order: swallowed, refused, reset, or answered with
// a reply and perhaps a transfer. A swallowed or refused line does not reach the model, whose
// state stays as it was.
void SimulatedDevice::HandleLine(const std::string& line)
{
    bool invalid = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_lines.push_back({line, std::chrono::steady_clock::now()});
        m_aimedCommand.clear();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "PUT" fits "PUT 5" but not "OUTPUT".
        if (!m_faults.aimAt.empty() && !m_bAimSpent && line.rfind(m_faults.aimAt, 0) == 0)
            m_aimedCommand = line;
        if (m_faults.silentCommands > 0) {
            --m_faults.silentCommands;
            return;
        }
        if (m_faults.invalidReplies > 0 && line.rfind(m_faults.invalidFor, 0) == 0) {
            --m_faults.invalidReplies;
            invalid = true;
        }
    }
    if (invalid) {
        Write(std::string("\r\nWHAT?\r\n"));
        return;
    }
    DeviceModel::Response response;
    bool longBlocks = false;
    {
        // Locked for the answer only, as a transfer can last for many timeouts.
        std::lock_guard<std::mutex> lock(m_modelMutex);
        response = m_model.Handle(line);
        longBlocks = m_model.SendsLongBlocks();
    }
    // A reset sends no reply; Run starts the silence once this method has returned.
    if (response.reset) {
        ++m_nResets;
        m_resetPending = true;
        return;
    }
    // The text goes out first, so the other end sees it ahead of the first "C" or block.
    if (!response.reply.empty())
        Write(response.reply);
    if (response.bulk == DeviceModel::Bulk::Receive) {
        std::vector<BYTE> payload;
        if (RunReceiver(response.receiveBytes, payload))
            ++m_nCompleted;
        else
            ++m_nFailed;
    } else if (response.bulk == DeviceModel::Bulk::Send) {
        if (RunSender(response.sendBytes, longBlocks))
            ++m_nCompleted;
        else
            ++m_nFailed;
    }
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_aimedCommand.clear();
}

void SimulatedDevice::Store(const std::vector<BYTE>& payload)
{
    {
        std::lock_guard<std::mutex> lock(m_modelMutex);
        m_model.Received(payload);
    }
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_lastPayload = payload;
}

// Receives blocks until EOT and succeeds if at least total bytes arrived. Timeouts and bad blocks
// share one counter, which each sound block sets back to 0.
bool SimulatedDevice::RunReceiver(std::size_t total, std::vector<BYTE>& payload)
{
    const DeviceFaults faults = Faults();
    DWORD timeout = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        timeout = m_nTransferMs;
    }
    payload.clear();
    BYTE expected = 1;
    int goodBlocks = 0;
    int tries = 0;
    if (!faults.neverStart)
        Write(std::vector<BYTE>{CRC_REQUEST});
    // Room for the largest block without its start byte: number, complement, 1024 data bytes and
    // two CRC bytes.
    std::vector<BYTE> block(1024 + 4);
    // The acknowledgement of block `number` (from 1), unless an aimed fault takes it.
    const auto acknowledge = [this](int number) {
        if (Strike(&DeviceFaults::aimLoseAck, number, "acknowledgement lost"))
            return;
        if (Strike(&DeviceFaults::aimGarbleAck, number, "acknowledgement garbled"))
            Write(std::vector<BYTE>{static_cast<BYTE>(ACK ^ 0x01)});
        else
            Write(std::vector<BYTE>{ACK});
    };
    while (!m_bStop) {
        BYTE byte = 0;
        if (!ReadByte(&byte, timeout)) {
            if (++tries > kRetries)
                return false;
            // Until a block has been accepted the sender may still be waiting for its start
            // signal, so "C" is repeated; after that NAK asks for the block again.
            if (!faults.neverStart)
                Write(std::vector<BYTE>{goodBlocks == 0 ? CRC_REQUEST : NAK});
            continue;
        }
        if (byte == EOT) {
            // Blocks come in whole, so the payload may overshoot: for 200 bytes two blocks of 128
            // bring 256, and the last 56 are cut off. A short transfer is acknowledged too, but
            // reported as failed.
            const bool complete = payload.size() >= total;
            if (complete) {
                // Stored before the acknowledgement, so that a sender that has its answer
                // finds the data in place.
                payload.resize(total);
                Store(payload);
            }
            Write(std::vector<BYTE>{ACK});
            return complete;
        }
        if (byte == CAN)
            return false;
        if (byte != SOH && byte != STX)
            continue;
        const std::size_t size = byte == STX ? 1024 : 128;
        bool complete = true;
        for (std::size_t i = 0; i < size + 4 && complete; ++i)
            complete = ReadByte(&block[i], timeout);
        if (!complete) {
            Write(std::vector<BYTE>{NAK});
            continue;
        }
        const BYTE number = block[0];
        // Strike is asked only about a new block, so a repeat does not use up the fault. The flip
        // hits the first data byte and makes the CRC check below fail.
        if (number == expected &&
            Strike(&DeviceFaults::aimGarbleBlock, goodBlocks + 1, "arrived garbled"))
            block[2] ^= 0x10;
        const bool complementOk = static_cast<BYTE>(255 - block[1]) == number;
        const std::uint16_t crc =
            static_cast<std::uint16_t>((block[size + 2] << 8) | block[size + 3]);
        if (!complementOk || crc != Crc16(block.data() + 2, size)) {
            if (++tries > kRetries)
                return false;
            Write(std::vector<BYTE>{NAK});
            continue;
        }
        tries = 0;
        if (number == expected) {
            // Compared before the count goes up: 2 accepts two blocks and cancels on the third,
            // and a negative value matches nothing.
            if (faults.cancelAfterBlocks == goodBlocks) {
                Write(std::vector<BYTE>{CAN, CAN});
                return false;
            }
            payload.insert(payload.end(), block.begin() + 2,
                           block.begin() + 2 + static_cast<std::ptrdiff_t>(size));
            // The number on the wire wraps from 255 to 0, while goodBlocks counts on, so aimed
            // faults can name blocks beyond 255.
            expected = static_cast<BYTE>(expected + 1);
            ++goodBlocks;
            // Read live, so that clearing the faults lets the held block go on.
            while (!m_bStop && Faults().holdAcks) {
                m_bHolding = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            m_bHolding = false;
            acknowledge(goodBlocks);
        } else if (number == static_cast<BYTE>(expected - 1)) {
            // The sender missed the last acknowledgement and sent the block again: it is
            // acknowledged once more but not stored twice.
            acknowledge(goodBlocks);
        } else {
            // Other numbers mean the two ends have lost step, which no repeat can mend.
            Write(std::vector<BYTE>{CAN, CAN});
            return false;
        }
    }
    return false;
}

bool SimulatedDevice::RunSender(const std::vector<BYTE>& payload, bool longBlocks)
{
    // Counters are used up on this copy, so the next transfer starts with the full badCrcBlocks
    // again.
    DeviceFaults faults = Faults();
    DWORD timeout = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        timeout = m_nTransferMs;
    }
    // Wait for the receiver's "C"; anything else before it is ignored.
    int waits = 0;
    for (;;) {
        BYTE byte = 0;
        if (!ReadByte(&byte, timeout)) {
            if (++waits > kRetries || m_bStop)
                return false;
            continue;
        }
        if (byte == CAN)
            return false;
        if (byte == CRC_REQUEST && !faults.neverStart)
            break;
    }
    const std::size_t size = longBlocks ? 1024 : 128;
    // Rounded up: 300 bytes in blocks of 128 give 427 / 128 = 3, the last with 44 data bytes and
    // 84 of padding. An empty payload gives 0 blocks and goes straight to EOT.
    const std::size_t blocks = (payload.size() + size - 1) / size;
    std::vector<BYTE> block(size + 5);
    std::size_t index = 0;
    int retries = 0;
    bool resendDuplicate = false;
    while (index < blocks) {
        if (m_bStop)
            return false;
        // Ends early with an ordinary EOT; index is then short of blocks, so the result is false
        // even if the EOT is acknowledged.
        if (faults.endAfterBlocks >= 0 && index == static_cast<std::size_t>(faults.endAfterBlocks))
            break;
        if (faults.cancelAfterBlocks >= 0 &&
            index == static_cast<std::size_t>(faults.cancelAfterBlocks)) {
            Write(std::vector<BYTE>{CAN, CAN});
            return false;
        }
        const BYTE number = static_cast<BYTE>(index + 1);
        block[0] = longBlocks ? STX : SOH;
        block[1] = number;
        block[2] = static_cast<BYTE>(255 - number);
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t at = index * size + i;
            block[3 + i] = at < payload.size() ? payload[at] : PADDING;
        }
        std::uint16_t crc = Crc16(block.data() + 3, size);
        // Counts tries, not blocks: with 2, the first block goes out wrong twice and right the
        // third time, if each bad one is refused.
        if (faults.badCrcBlocks > 0) {
            --faults.badCrcBlocks;
            crc = static_cast<std::uint16_t>(crc ^ 0x5A5A);
        }
        block[3 + size] = static_cast<BYTE>(crc >> 8);
        block[4 + size] = static_cast<BYTE>(crc & 0xFF);
        // The block is filled afresh for every try, so the flip is undone for the next.
        if (Strike(&DeviceFaults::aimGarbleBlock, static_cast<int>(index + 1), "sent garbled"))
            block[3] ^= 0x10;
        Write(block);
        BYTE answer = 0;
        if (!ReadByte(&answer, timeout)) {
            if (++retries > kRetries)
                return false;
            continue;
        }
        if (answer == CAN)
            return false;
        // Whatever is neither ACK nor CAN, a garbled acknowledgement included, has the same block
        // sent again.
        if (answer != ACK) {
            if (++retries > kRetries)
                return false;
            continue;
        }
        retries = 0;
        // Leaving index alone rebuilds the block under the same number; the flag lets its second
        // acknowledgement move on.
        if (!resendDuplicate && faults.duplicateBlock == static_cast<int>(index + 1)) {
            resendDuplicate = true; // the same block once more, as a lost ACK would cause
            continue;
        }
        resendDuplicate = false;
        ++index;
    }
    for (int tries = 0; tries <= kRetries; ++tries) {
        Write(std::vector<BYTE>{EOT});
        BYTE answer = 0;
        if (ReadByte(&answer, timeout) && answer == ACK)
            return index == blocks;
        if (m_bStop)
            break;
    }
    return false;
}
