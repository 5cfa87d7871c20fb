/*
 * Stores a BSTR as a DWORD byte count, the UTF-16 text and a terminating zero that the count
 * includes; a null BSTR is a bare count of 0.
 */
#include "pelmo/StreamString.h"

#include "pelmo/StreamAdapters.h"

#include "com/Bstr.h"

#include <vector>

HRESULT ReadStreamString(CByteReader& reader, BSTR* out)
{
    if (!out)
        return E_POINTER;
    DWORD count = 0;
    HRESULT hr = reader.ReadValue(&count);
    if (FAILED(hr))
        return hr == STG_E_READFAULT ? E_FAIL : hr;
    if (count == 0)
        return S_OK;
    // Checked before the buffer is allocated, so a damaged count cannot demand more memory than
    // the stream has bytes.
    if (count < 2 || (count & 1) || count > reader.Remaining())
        return E_FAIL;
    std::vector<char16_t> text(count / 2);
    if (FAILED(hr = reader.Read(text.data(), count)))
        return hr == STG_E_READFAULT ? E_FAIL : hr;
    BSTR result = SysAllocStringLen(text.data(), count / 2 - 1);
    if (!result)
        return E_OUTOFMEMORY;
    // The old string is freed only once its replacement exists, so a failure leaves *out intact.
    SysFreeString(*out);
    *out = result;
    return S_OK;
}

HRESULT ReadStreamString(BSTR* out, IStream* stream)
{
    CStreamReader reader(stream);
    return ReadStreamString(reader, out);
}

HRESULT WriteStreamString(CByteWriter& writer, BSTR text)
{
    if (!text)
        return writer.WriteValue<DWORD>(0);
    const UINT length = SysStringLen(text);
    // Three characters give 3 * 2 + 2 = 8.
    const DWORD count = static_cast<DWORD>(length) * 2 + 2;
    HRESULT hr = writer.WriteValue(count);
    if (SUCCEEDED(hr) && length)
        hr = writer.Write(text, length * 2);
    if (SUCCEEDED(hr))
        hr = writer.WriteValue<char16_t>(0);
    return hr;
}
