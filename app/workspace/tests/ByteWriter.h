/*
 * Builds an expected or input byte block piece by piece, low byte first for numbers. The writing
 * methods append to one buffer and return the writer, so calls chain in the order of the bytes.
 */
#pragma once

// Blocks written byte by byte for the tests, independent of the archive under test.
#include "win/WinTypes.h"

#include <string_view>
#include <vector>

class ByteWriter
{
public:
    ByteWriter& Word(unsigned value)
    {
        m_bytes.push_back(static_cast<BYTE>(value & 0xFF));
        m_bytes.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
        return *this;
    }
    // Writes exactly four bytes, dropping higher bits: 258 becomes 02 01 00 00, and -1 becomes
    // four FF bytes.
    ByteWriter& Long(long long value)
    {
        const auto bits = static_cast<unsigned long long>(value);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<BYTE>((bits >> shift) & 0xFF));
        return *this;
    }
    // A counted string shorter than 255 characters.
    ByteWriter& Text(std::string_view text)
    {
        m_bytes.push_back(static_cast<BYTE>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    // Takes int so that literals need no cast; only the low eight bits are kept.
    ByteWriter& Raw(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            m_bytes.push_back(static_cast<BYTE>(b));
        return *this;
    }
    ByteWriter& Append(const std::vector<BYTE>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};
