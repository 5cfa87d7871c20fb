#pragma once

// The byte readers and writers over a storage stream. Both keep the first failure, as a
// QDataStream does: after it every read or write fails with it and leaves the stream alone, so
// a Load or Save runs through its fields in a row and looks at Status() once at the end.
#include "pelmo/ByteStream.h"

#include "storage/Storage.h"

// The first failure of a reader's or writer's steps.
class CStreamStatus
{
public:
    // Keeps the failure of a step that goes through the reader or writer (a helper's own
    // checks) or beside it, unless an earlier one failed.
    HRESULT Note(HRESULT hr)
    {
        if (FAILED(hr) && SUCCEEDED(m_hrStatus))
            m_hrStatus = hr;
        return hr;
    }
    // Runs a step that does not go through the reader or writer only while nothing has failed.
    template <class Step> void Then(Step&& step)
    {
        if (Good())
            Note(step());
    }
    // Runs a helper that reads or writes through this reader or writer and answers for it in
    // its own terms (a string read calls a short count E_FAIL; a tolerant helper may take a
    // failure back) only while nothing has failed; its result is the status from then on.
    template <class Step> HRESULT Own(Step&& step)
    {
        if (!Good())
            return m_hrStatus;
        const HRESULT hr = step();
        m_hrStatus = FAILED(hr) ? hr : S_OK;
        return hr;
    }
    bool Good() const { return SUCCEEDED(m_hrStatus); }
    HRESULT Status() const { return m_hrStatus; }

protected:
    HRESULT m_hrStatus = S_OK;
};

class CStreamReader : public CByteReader, public CStreamStatus
{
public:
    explicit CStreamReader(IStream* stream) noexcept : m_pStream(stream) {}
    // A short read is STG_E_READFAULT; a failing stream gives its own code.
    HRESULT Read(void* dest, ULONG size) override;
    // From the stream's position to its size; 0 when the stream cannot say.
    ULONGLONG Remaining() const override;

    template <class T> void Get(T* value) { ReadValue(value); }

private:
    IStream* m_pStream;
};

class CStreamWriter : public CByteWriter, public CStreamStatus
{
public:
    explicit CStreamWriter(IStream* stream) noexcept : m_pStream(stream) {}
    // A short write is STG_E_MEDIUMFULL.
    HRESULT Write(const void* source, ULONG size) override;

    template <class T> void Put(const T& value) { WriteValue(value); }

private:
    IStream* m_pStream;
};
