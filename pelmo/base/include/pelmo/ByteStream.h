#pragma once

// Sequential little-endian reading and writing of the stored forms. The readers know how many
// bytes their source really holds, so that counts taken from a file can be bounded before
// anything is allocated for them.
#include "win/WinError.h"
#include "win/WinTypes.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

class CByteReader
{
public:
    virtual ~CByteReader() = default;
    // S_OK only when all `size` bytes were read; a short read is a failure.
    virtual HRESULT Read(void* dest, ULONG size) = 0;
    // Bytes left between the read position and the end of the source.
    virtual ULONGLONG Remaining() const = 0;

    template <class T> HRESULT ReadValue(T* value)
    {
        BYTE raw[sizeof(T)];
        const HRESULT hr = Read(raw, sizeof(T));
        if (FAILED(hr))
            return hr;
        // Stored integers are little-endian, as this host is.
        std::memcpy(value, raw, sizeof(T));
        return S_OK;
    }
};

class CByteWriter
{
public:
    virtual ~CByteWriter() = default;
    virtual HRESULT Write(const void* source, ULONG size) = 0;

    template <class T> HRESULT WriteValue(const T& value) { return Write(&value, sizeof(T)); }
};

class CByteSpanReader : public CByteReader
{
public:
    CByteSpanReader(const void* data, std::size_t size) noexcept
        : m_pData(static_cast<const BYTE*>(data)), m_nSize(size)
    {
    }
    explicit CByteSpanReader(const std::vector<BYTE>& bytes) noexcept
        : CByteSpanReader(bytes.data(), bytes.size())
    {
    }

    HRESULT Read(void* dest, ULONG size) override;
    ULONGLONG Remaining() const override { return m_nSize - m_nPosition; }
    std::size_t Position() const noexcept { return m_nPosition; }

private:
    const BYTE* m_pData;
    std::size_t m_nSize;
    std::size_t m_nPosition = 0;
};

class CByteVectorWriter : public CByteWriter
{
public:
    HRESULT Write(const void* source, ULONG size) override;
    const std::vector<BYTE>& Bytes() const noexcept { return m_bytes; }
    std::vector<BYTE> TakeBytes() noexcept { return std::move(m_bytes); }

private:
    std::vector<BYTE> m_bytes;
};
