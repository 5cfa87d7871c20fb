// Text from outside (GUID text from the clipboard or settings, strings read from files) through
// the parsers and conversions of the layer: nothing may crash, leak or change on a round trip.
#include "com/Bstr.h"
#include "com/Guid.h"
#include "com/Variant.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto byteCount = static_cast<UINT>(size);
    BSTR bytes = SysAllocStringByteLen(reinterpret_cast<const char*>(data), byteCount);
    if (bytes == nullptr || SysStringByteLen(bytes) != byteCount)
        std::abort();

    // The same bytes as UTF-16 text with a terminator after it.
    std::u16string text(size / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * 2);
    CLSID clsid{};
    if (CLSIDFromString(text.c_str(), &clsid) == S_OK && !text.empty() && text[0] == u'{') {
        LPOLESTR back = nullptr;
        CLSID again{};
        if (StringFromCLSID(clsid, &back) != S_OK || CLSIDFromString(back, &again) != S_OK ||
            !IsEqualCLSID(clsid, again))
            std::abort();
        CoTaskMemFree(back);
    }

    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = bytes;
    for (VARTYPE vt : {VT_I2, VT_I4, VT_UI1, VT_R4, VT_R8, VT_BOOL, VT_DATE, VT_CY}) {
        VARIANT converted;
        VariantInit(&converted);
        if (SUCCEEDED(VariantChangeType(&converted, &source, 0, vt))) {
            VARIANT textAgain;
            VariantInit(&textAgain);
            if (FAILED(VariantChangeType(&textAgain, &converted, 0, VT_BSTR)) && vt != VT_DATE)
                std::abort();
            VariantClear(&textAgain);
        }
        VariantClear(&converted);
    }
    const std::string utf8 = com::Utf8FromBstr(bytes);
    BSTR fromUtf8 = com::AllocBstrFromUtf8(utf8);
    SysFreeString(fromUtf8);
    VariantClear(&source);
    return 0;
}
