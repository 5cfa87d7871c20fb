/*
 * A mutex-guarded byte queue: writers append blocks, and a reader takes one byte at a time,
 * waiting up to a time-out on a condition variable. Close wakes the waiting readers and makes
 * later writes fail. Queued bytes outlive both Close and Reopen; Drain is what discards them
 * unread.
 */
#include "link/BytePipe.h"

#include <chrono>

bool ByteChannel::Write(const BYTE* data, std::size_t size)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bClosed)
            return false;
        m_bytes.insert(m_bytes.end(), data, data + size);
    }
    m_readable.notify_all();
    return true;
}

ByteChannel::ReadResult ByteChannel::Read(BYTE* byte, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool ready = m_readable.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                           [this] { return m_bClosed || !m_bytes.empty(); });
    // Data comes before the closed flag: with two bytes queued at Close, two reads return kByte
    // and the third kClosed.
    if (!m_bytes.empty()) {
        *byte = m_bytes.front();
        m_bytes.pop_front();
        return kByte;
    }
    return (ready && m_bClosed) ? kClosed : kTimeout;
}

std::size_t ByteChannel::Drain()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t dropped = m_bytes.size();
    m_bytes.clear();
    return dropped;
}

std::size_t ByteChannel::Pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes.size();
}

void ByteChannel::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bClosed = true;
    }
    m_readable.notify_all();
}

void ByteChannel::Reopen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bClosed = false;
}

bool ByteChannel::IsClosed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bClosed;
}
