#pragma once

// What a transport read in one call and has not handed out yet: the link takes its replies a
// byte at a time, the ports deliver them in blocks. Link thread only.
#include "win/WinTypes.h"

#include <cstddef>

template <std::size_t N> class TRxBuffer
{
public:
    static constexpr std::size_t kCapacity = N;

    // The next byte already read, if there is one.
    bool Take(char* byte)
    {
        if (m_nLength == 0)
            return false;
        *byte = static_cast<char>(m_data[m_nNext++]);
        --m_nLength;
        return true;
    }
    // Where one read of at most kCapacity bytes goes.
    BYTE* Room() { return m_data; }
    // `got` bytes (1 to kCapacity) were read into Room(): the first is handed out at once.
    void Filled(std::size_t got, char* first)
    {
        *first = static_cast<char>(m_data[0]);
        m_nNext = 1;
        m_nLength = got - 1;
    }
    // Bytes of an old session must not reach the next one.
    void Drop()
    {
        m_nLength = 0;
        m_nNext = 0;
    }

private:
    BYTE m_data[N] = {};
    std::size_t m_nLength = 0; // bytes still buffered
    std::size_t m_nNext = 0;   // next buffered byte
};
