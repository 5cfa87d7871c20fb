// XMODEM-CRC in both directions, driven by the receiver, on the link thread.
#include "link/Link.h"

#include "LinkStatics.h"
#include "XmodemCrc.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr BYTE SOH = 0x01;
constexpr BYTE STX = 0x02;
constexpr BYTE EOT = 0x04;
constexpr BYTE ACK = 0x06;
constexpr BYTE NAK = 0x15;
constexpr BYTE CAN = 0x18;
constexpr BYTE CRC_REQUEST = 'C';
constexpr BYTE PAD = 0x1A;
constexpr int kMaxRetries = 10;
// The steps both directions end in.
constexpr int kDone = 6;
constexpr int kTransportFailed = 7;

enum ReadOutcome { kRead = 0, kTimedOut = -1, kFailed = -2 };

int Progress(std::int64_t done, std::int64_t total)
{
    if (total <= 0)
        return 0;
    return static_cast<int>(std::min<std::int64_t>(99, done * 100 / total));
}

// A block sent again after a retry was counted the first time.
void AddBlockToProgress(int blockSize)
{
    if (ReadLinkInfo().nXmdmRetries != 0)
        return;
    UpdateLinkInfo([blockSize](sLinkInfo& info) {
        info.nXmdmBytesDone = std::min(info.nXmdmBytesDone + blockSize, info.nXmdmBytesTotal);
        info.nXmdmProgress = Progress(info.nXmdmBytesDone, info.nXmdmBytesTotal);
    });
}

void SetError(std::int32_t error)
{
    UpdateLinkInfo([error](sLinkInfo& info) { info.nXmdmError = error; });
}

// Counts one more retry in a row; true when that was the tenth.
bool AddRetry()
{
    bool tooMany = false;
    UpdateLinkInfo([&tooMany](sLinkInfo& info) {
        ++info.nXmdmRetries;
        ++info.nXmdmTotalRetries;
        tooMany = info.nXmdmRetries >= kMaxRetries;
    });
    return tooMany;
}

void ClearRetries()
{
    UpdateLinkInfo([](sLinkInfo& info) {
        info.nXmdmRetries = 0;
        info.nXmdmError = XE_NONE;
    });
}

std::size_t TransferBytes(const sMsgItems& items)
{
    return static_cast<std::size_t>(std::max(items.nCount, 0)) *
           static_cast<std::size_t>(items.nElementSize);
}

} // namespace

struct CLink::XmodemRun
{
    explicit XmodemRun(const sLinkTimings& begun) : timings(begun) {}

    const sLinkTimings timings; // as they were when the run began
    int step = 1;
    bool ended = false; // the end of transfer was sent and acknowledged, or received
    bool aborted = false;
    bool transportFailed = false;
};

// False once the run is over; a failed transport ends it here, unless a cancel came first.
bool CLink::XmodemContinues(XmodemRun& run)
{
    if (run.step == kDone || Statics().cancelRequest)
        return false;
    CheckExitThread();
    if (run.step != kTransportFailed)
        return true;
    run.transportFailed = true;
    run.step = kDone;
    return false;
}

void CLink::XmodemGiveUp(XmodemRun& run, std::int32_t error)
{
    XmodemAbort(error);
    run.aborted = true;
    run.step = kDone;
}

// Counts one more retry in a row; true when that was the tenth and the run gave up.
bool CLink::XmodemRetry(XmodemRun& run)
{
    if (!AddRetry())
        return false;
    XmodemGiveUp(run, XE_TOO_MANY_RETRIES);
    return true;
}

void CLink::XmodemRemoteCancel(XmodemRun& run)
{
    run.step = kDone;
    SetError(XE_REMOTE_CANCEL);
    run.aborted = true;
    if (!Purge())
        SetLinkInfoCode(LI_PORT_ERROR);
}

// Only an end of transfer after every byte is a success; what was received is handed to the
// message only then.
int CLink::XmodemFinish(const XmodemRun& run, bool complete, CLinkMsg* msg,
                        const std::vector<BYTE>* received)
{
    bool success = run.ended && !run.aborted && !run.transportFailed && complete;
    if (Statics().cancelRequest) {
        XmodemAbort(XE_USER_CANCEL);
        success = false;
    } else if ((run.ended && !complete) ||
               (run.transportFailed && ReadLinkInfo().nXmdmError == XE_NONE)) {
        // The device ended early, or the port failed without a reason of its own.
        SetError(XE_INCOMPLETE);
    }
    Sleep(run.timings.nCancelPauseMs);
    CheckExitThread();
    if (success) {
        if (received)
            msg->PutBulkBytes(*received);
        // A retry on the way (a late header, say) does not make a complete transfer fail.
        SetError(XE_NONE);
    }
    // The result and the progress are final when the state leaves the transfer: a caller
    // that waited for that (a cancel) reads them.
    if (!success)
        msg->GetMsgItems().nResult = RC_XMODEM_ERROR;
    const bool transportFailed = run.transportFailed;
    UpdateLinkInfo([transportFailed](sLinkInfo& info) {
        info.nState = transportFailed ? LS_OPEN_PORT : LS_RUNNING;
        info.nXmdmProgress = 100;
    });
    return success ? 1 : 0;
}

void CLink::InitXmodem()
{
    LinkStatics& s = Statics();
    const sLinkCache cache = GetSafeCache();
    UpdateLinkInfo([](sLinkInfo& info) {
        info.nXmdmBytesDone = 0;
        info.nXmdmBytesTotal = 0;
        info.nXmdmRetries = 0;
        info.nXmdmTotalRetries = 0;
        info.nXmdmError = XE_NONE;
        info.nXmdmProgress = 0;
        info.nState = LS_XMODEM;
    });
    s.cancelRequest = 0;
    s.block1k = cache.BoxInfo.SupportsXmodem1k() != 0;
    s.blockSize = s.block1k ? 1024 : 128;
}

void CLink::CancelXmodem()
{
    const int run = Statics().blockSize + 12;
    const std::vector<char> cancels(static_cast<std::size_t>(run), static_cast<char>(CAN));
    TxData(cancels.data(), run);
    CheckExitThread();
    Sleep(CurrentTimings().nCancelPauseMs);
    CheckExitThread();
}

int CLink::ReadControl(BYTE* byte, DWORD timeoutMs)
{
    char buffer[2] = {};
    const int count = RxData(buffer, 1, static_cast<int>(timeoutMs), 0);
    if (count == 1) {
        *byte = static_cast<BYTE>(buffer[0]);
        return kRead;
    }
    return count == -2 ? kFailed : kTimedOut;
}

void CLink::SendControl(BYTE byte)
{
    const char text = static_cast<char>(byte);
    TxData(&text, 1);
}

void CLink::XmodemAbort(std::int32_t error)
{
    SetError(error);
    SendControl(CAN);
    SendControl(CAN);
    CheckExitThread();
    Sleep(CurrentTimings().nCancelPauseMs);
    Purge();
    CheckExitThread();
}

int CLink::Xmodem(CLinkMsg* msg)
{
    const sMsgItems& items = msg->GetMsgItems();
    if (!items.bXmodem)
        return 1;
    const std::int64_t total =
        static_cast<std::int64_t>(std::max(items.nCount, 0)) * items.nElementSize;
    UpdateLinkInfo(
        [total](sLinkInfo& info) { info.nXmdmBytesTotal = static_cast<std::int32_t>(total); });
    if (total == 0) {
        UpdateLinkInfo([](sLinkInfo& info) {
            info.nXmdmProgress = 100;
            info.nState = LS_RUNNING;
        });
        return 1;
    }
    return items.nXmdmDir == 0 ? XmodemReceive(msg) : XmodemSend(msg);
}

int CLink::XmodemReceive(CLinkMsg* msg)
{
    XmodemRun run{CurrentTimings()};
    const std::size_t total = TransferBytes(msg->GetMsgItems());
    std::vector<BYTE> data;
    data.reserve(total);
    std::vector<char> block(1024 + 2 + 1);

    BYTE control = 0;
    BYTE blockNumber = 0;
    BYTE lastGood = 0;
    bool duplicate = false;
    int blockSize = 128;
    // Bytes that are not headers, read while waiting for one: a whole block's worth counts as
    // one retry, so a device that sends only noise cannot hold the transfer forever.
    int noise = 0;

    // The block number and its complement: a byte that does not come refuses the block.
    const auto readNumberByte = [&](BYTE* byte) {
        const int read = ReadControl(byte, run.timings.nXmdmReceiveMs);
        if (read == kFailed) {
            run.step = kTransportFailed;
        } else if (read == kTimedOut) {
            control = NAK;
            SetError(XE_DATA_TIMEOUT);
        }
        return read == kRead;
    };

    while (XmodemContinues(run)) {
        switch (run.step) {
        case 1:
            run.step = 2;
            SendControl(CRC_REQUEST);
            break;
        case 2: {
            BYTE byte = 0;
            const int read = ReadControl(&byte, run.timings.nXmdmReceiveMs);
            if (read == kFailed) {
                run.step = kTransportFailed;
            } else if (read == kTimedOut || noise >= 1024 + 5) {
                noise = 0;
                run.step = 1;
                SetError(XE_HEADER_TIMEOUT);
                XmodemRetry(run);
            } else if (byte == STX || byte == SOH) {
                noise = 0;
                blockSize = byte == STX ? 1024 : 128;
                // Retries are cleared by a good block, not by a header: ten bad blocks in a
                // row must end the transfer, and a block sent again is not counted twice.
                SetError(XE_NONE);
                run.step = 3;
            } else if (byte == EOT) {
                run.step = kDone;
                control = ACK;
                SendControl(ACK);
                run.ended = true;
            } else if (byte == CAN) {
                XmodemRemoteCancel(run);
            } else {
                ++noise;
            }
            break;
        }
        case 3: {
            AddBlockToProgress(blockSize);
            run.step = 4;
            BYTE byte = 0;
            if (readNumberByte(&byte)) {
                control = ACK;
                blockNumber = byte;
            }
            break;
        }
        case 4: {
            run.step = 5;
            duplicate = false;
            BYTE complement = 0;
            if (readNumberByte(&complement) && control == ACK) {
                if (static_cast<BYTE>(255 - complement) != blockNumber) {
                    control = NAK;
                    SetError(XE_BAD_COMPLEMENT);
                } else if (blockNumber == lastGood && !data.empty()) {
                    duplicate = true;
                } else if (blockNumber != static_cast<BYTE>(lastGood + 1)) {
                    control = CAN;
                    SetError(XE_SEQUENCE);
                }
            }
            break;
        }
        case 5: {
            run.step = 2;
            // The whole block is always read, even when it is already refused.
            const int read = RxData(block.data(), blockSize + 2,
                                    static_cast<int>(run.timings.nXmdmReceiveMs), 0);
            if (read == -2) {
                run.step = kTransportFailed;
                break;
            }
            if (control == ACK) {
                if (read != blockSize + 2) {
                    control = NAK;
                    SetError(XE_DATA_TIMEOUT);
                } else {
                    const auto* bytes = reinterpret_cast<const BYTE*>(block.data());
                    const std::uint16_t crc =
                        XmodemCrc16(bytes, static_cast<std::size_t>(blockSize));
                    const std::uint16_t sent =
                        static_cast<std::uint16_t>((bytes[blockSize] << 8) | bytes[blockSize + 1]);
                    if (crc != sent) {
                        control = NAK;
                        SetError(XE_CRC);
                    } else if (!duplicate) {
                        const std::size_t room = total - data.size();
                        const std::size_t take =
                            std::min(room, static_cast<std::size_t>(blockSize));
                        data.insert(data.end(), bytes, bytes + take);
                        lastGood = static_cast<BYTE>(lastGood + 1);
                    }
                }
            }
            if (control == ACK && !duplicate) {
                ClearRetries();
                SendControl(ACK);
            } else if (!XmodemRetry(run)) {
                SendControl(control);
            }
            break;
        }
        default:
            run.step = kDone;
            break;
        }
    }

    CheckExitThread();
    return XmodemFinish(run, data.size() == total, msg, &data);
}

int CLink::XmodemSend(CLinkMsg* msg)
{
    XmodemRun run{CurrentTimings()};
    const std::size_t total = TransferBytes(msg->GetMsgItems());
    const std::vector<BYTE> data = msg->GetBulkBytes();
    const int blockSize = Statics().blockSize;
    std::vector<char> block(static_cast<std::size_t>(blockSize) + 5);

    BYTE blockNumber = 1;
    bool fill = false;
    std::size_t sent = 0; // payload bytes put into blocks so far

    if (data.size() < total) {
        // The buffer went away before the phase started.
        SetError(XE_INCOMPLETE);
        XmodemGiveUp(run, XE_INCOMPLETE);
    }

    // The sender waits for every reply alike: silence ends the transfer.
    const auto readReply = [&](BYTE* byte) {
        const int read = ReadControl(byte, run.timings.nXmdmSendMs);
        if (read == kTimedOut)
            XmodemGiveUp(run, XE_TIMEOUT);
        else if (read == kFailed)
            run.step = kTransportFailed;
        return read == kRead;
    };

    while (XmodemContinues(run)) {
        switch (run.step) {
        case 1: {
            BYTE byte = 0;
            if (!readReply(&byte))
                break;
            if (byte == CRC_REQUEST) {
                run.step = 2;
                blockNumber = 1;
                fill = true;
            } else {
                XmodemRetry(run);
            }
            break;
        }
        case 2: {
            AddBlockToProgress(blockSize);
            run.step = 3;
            if (fill) {
                block[0] = static_cast<char>(blockSize == 1024 ? STX : SOH);
                block[1] = static_cast<char>(blockNumber);
                block[2] = static_cast<char>(255 - blockNumber);
                const std::size_t take =
                    std::min(total - sent, static_cast<std::size_t>(blockSize));
                std::memcpy(block.data() + 3, data.data() + sent, take);
                std::memset(block.data() + 3 + take, PAD,
                            static_cast<std::size_t>(blockSize) - take);
                sent += take;
                const std::uint16_t crc =
                    XmodemCrc16(reinterpret_cast<const BYTE*>(block.data() + 3),
                                static_cast<std::size_t>(blockSize));
                block[3 + blockSize] = static_cast<char>(crc >> 8);
                block[4 + blockSize] = static_cast<char>(crc & 0xFF);
                fill = false;
            }
            if (!TxData(block.data(), blockSize + 5))
                run.step = kTransportFailed;
            break;
        }
        case 3: {
            BYTE byte = 0;
            if (!readReply(&byte))
                break;
            run.step = 2;
            if (byte == ACK) {
                ClearRetries();
                blockNumber = static_cast<BYTE>(blockNumber + 1);
                fill = true;
                if (sent >= total) {
                    run.step = 4;
                    SendControl(EOT);
                }
            } else if (byte == CAN) {
                XmodemRemoteCancel(run);
            } else {
                Purge();
                SetError(XE_NAK);
                XmodemRetry(run);
            }
            break;
        }
        case 4: {
            BYTE byte = 0;
            if (!readReply(&byte))
                break;
            if (byte == ACK) {
                run.step = kDone;
                run.ended = true;
            } else if (byte == CAN) {
                XmodemRemoteCancel(run);
            } else {
                SetError(XE_EOT_NAK);
                if (!XmodemRetry(run))
                    SendControl(EOT);
            }
            break;
        }
        default:
            run.step = kDone;
            break;
        }
    }

    return XmodemFinish(run, sent == total, msg, nullptr);
}
