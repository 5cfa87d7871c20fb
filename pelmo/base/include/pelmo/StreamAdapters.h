#pragma once

// The byte readers and writers over a storage stream.
#include "pelmo/ByteStream.h"

#include "storage/Storage.h"

class CStreamReader : public CByteReader
{
public:
    explicit CStreamReader(IStream* stream) noexcept : m_pStream(stream) {}
    // A short read is STG_E_READFAULT; a failing stream gives its own code.
    HRESULT Read(void* dest, ULONG size) override;
    // From the stream's position to its size; 0 when the stream cannot say.
    ULONGLONG Remaining() const override;

private:
    IStream* m_pStream;
};

class CStreamWriter : public CByteWriter
{
public:
    explicit CStreamWriter(IStream* stream) noexcept : m_pStream(stream) {}
    // A short write is STG_E_MEDIUMFULL.
    HRESULT Write(const void* source, ULONG size) override;

private:
    IStream* m_pStream;
};
