#pragma once

#include "win/WinTypes.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

// One direction of an in-memory byte stream between two threads.
class ByteChannel
{
public:
    enum ReadResult { kByte = 0, kTimeout = 1, kClosed = 2 };

    // False when the channel is closed.
    bool Write(const BYTE* data, std::size_t size);
    ReadResult Read(BYTE* byte, DWORD timeoutMs);
    // Drops every byte not yet read; returns how many were dropped.
    std::size_t Drain();
    std::size_t Pending() const;
    void Close();
    void Reopen();
    bool IsClosed() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_readable;
    std::deque<BYTE> m_bytes;
    bool m_bClosed = false;
};

// A duplex byte pipe: what a link transport writes, a simulated device reads, and back.
struct BytePipe
{
    ByteChannel toDevice;
    ByteChannel toLink;
};
