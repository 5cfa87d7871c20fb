/*
 * Runs the link over a BytePipe instead of a hardware port: WritePort puts bytes into toDevice and
 * RxChar takes them from toLink. OpenSerialPort discards what is left in toLink, so a session
 * starts with no old input, and it refuses a missing or closed pipe.
 */
#include "link/LinkPipe.h"

#include "LinkStatics.h"

CLinkPipe::CLinkPipe(std::shared_ptr<BytePipe> pipe) : m_pPipe(std::move(pipe))
{
    Construct(0);
}

CLinkPipe::~CLinkPipe()
{
    Destruct();
}

void CLinkPipe::ChangeBaudRate() {}

void CLinkPipe::ChangePortSettings() {}

void CLinkPipe::CloseSerialPort()
{
    EmptyQueue();
}

int CLinkPipe::OpenSerialPort()
{
    CloseSerialPort();
    CSingleLock lock(&PortLock());
    if (!lock.Lock(CurrentTimings().nPortLockMs))
        return 0;
    ResetByteCounters();
    ++m_nOpenCount;
    if (!m_pPipe || m_pPipe->toDevice.IsClosed())
        return 0;
    m_pPipe->toLink.Drain();
    return 1;
}

void CLinkPipe::SetPurgeHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_hookMutex);
    m_purgeHook = std::move(hook);
}

int CLinkPipe::Purge()
{
    // The hook is copied so that it runs without m_hookMutex and may call SetPurgeHook itself. It
    // runs before the drain, so bytes it puts into toLink are discarded too.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(m_hookMutex);
        hook = m_purgeHook;
    }
    if (hook)
        hook();
    ++m_nPurgeCount;
    m_pPipe->toLink.Drain();
    return 1;
}

DWORD CLinkPipe::RxChar(char* byte, DWORD* count, DWORD timeoutMs)
{
    BYTE value = 0;
    const ByteChannel::ReadResult result = m_pPipe->toLink.Read(&value, timeoutMs);
    if (count != nullptr)
        *count = result == ByteChannel::kByte ? 1 : 0;
    if (result == ByteChannel::kTimeout)
        return WAIT_TIMEOUT;
    if (result == ByteChannel::kClosed)
        return 259;
    *byte = static_cast<char>(value);
    return 0;
}

int CLinkPipe::WritePort(const char* data, int size, DWORD)
{
    // Each pending failure uses up one write: with m_nFailWrites at 2, two calls return 0 and the
    // third goes through.
    if (m_nFailWrites > 0) {
        --m_nFailWrites;
        return 0;
    }
    if (size <= 0)
        return 1;
    return m_pPipe->toDevice.Write(reinterpret_cast<const BYTE*>(data),
                                   static_cast<std::size_t>(size))
               ? 1
               : 0;
}
