/*
 * Turns failures into COM error information that a caller can read next to the HRESULT.
 * ReportError and ReportErrorText install a new error object for the calling thread through
 * Install and hand back a code. PropagateErrorInfo instead re-installs the error that a failed
 * call left behind, so it must run before another call replaces that error.
 */
#include "pelmo/ErrorReport.h"

#include "pelmo/TypeLib.h"

#include "com/Bstr.h"
#include "com/ErrorInfo.h"
#include "com/Unknown.h"

#include <string>

namespace {

constexpr char16_t kUnknownError[] = u"Unknown Error";
// The module's texts are loaded into a buffer of this many characters.
constexpr std::size_t kMaxErrorText = 1024;

HRESULT Install(std::u16string_view source, std::u16string_view text)
{
    com::ComPtr<ICreateErrorInfo> create;
    HRESULT hr = CreateErrorInfo(create.Put());
    if (FAILED(hr))
        return hr;
    // The setters need null-terminated text, which a view does not promise, so both views are
    // copied. The description is cut to 1023 characters.
    const std::u16string description(text.substr(0, kMaxErrorText - 1));
    const std::u16string sourceText(source);
    create->SetGUID(GUID_NULL);
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    if (!sourceText.empty())
        create->SetSource(const_cast<LPOLESTR>(sourceText.c_str()));
    com::ComPtr<IErrorInfo> info = com::QueryAs<IErrorInfo>(create.Get());
    if (!info)
        return E_NOINTERFACE;
    return SetErrorInfo(0, info.Get());
}

} // namespace

// Any class other than these two gives an empty view, and Install then sets no source.
std::u16string_view PelmoProgIdOf(REFCLSID clsid) noexcept
{
    if (IsEqualGUID(clsid, CLSID_Project))
        return kProjectProgId;
    if (IsEqualGUID(clsid, CLSID_Specifications))
        return kSpecificationsProgId;
    return {};
}

HRESULT ReportErrorText(REFCLSID clsid, std::u16string_view text, REFIID, HRESULT hr)
{
    Install(PelmoProgIdOf(clsid), text);
    // An hr of 0 would read as success, so it is replaced. The code is returned even if no error
    // object could be installed.
    return hr == 0 ? DISP_E_EXCEPTION : hr;
}

HRESULT ReportError(REFCLSID clsid, UINT errorId, REFIID, HRESULT hr)
{
    const char16_t* text = LoadPelmoString(errorId);
    Install(PelmoProgIdOf(clsid), text ? std::u16string_view(text) : kUnknownError);
    // An hr passed in wins. Otherwise the code is derived from errorId, or is DISP_E_EXCEPTION
    // when that is 0 too.
    if (hr == 0)
        hr = errorId ? PelmoErrorResult(errorId) : DISP_E_EXCEPTION;
    return hr;
}

HRESULT PropagateErrorInfo()
{
    com::ComPtr<ICreateErrorInfo> create;
    HRESULT hr = CreateErrorInfo(create.Put());
    if (FAILED(hr))
        return hr;
    com::ComPtr<IErrorInfo> current;
    // GetErrorInfo takes the error object off the thread, so without the SetErrorInfo at the end
    // the caller would find none. The new object is created beforehand: if that fails, the old one
    // is still in place.
    hr = GetErrorInfo(0, current.Put());
    if (FAILED(hr))
        return hr;
    if (current) {
        DWORD context = 0;
        if (SUCCEEDED(current->GetHelpContext(&context)))
            create->SetHelpContext(context);
        com::ComBstr text;
        if (SUCCEEDED(current->GetHelpFile(text.Put())))
            create->SetHelpFile(text.Get());
        if (SUCCEEDED(current->GetDescription(text.Put())))
            create->SetDescription(text.Get());
        if (SUCCEEDED(current->GetSource(text.Put())))
            create->SetSource(text.Get());
        GUID guid{};
        if (SUCCEEDED(current->GetGUID(&guid)))
            create->SetGUID(guid);
    } else {
        create->SetDescription(const_cast<LPOLESTR>(kUnknownError));
    }
    com::ComPtr<IErrorInfo> info = com::QueryAs<IErrorInfo>(create.Get());
    if (!info)
        return E_NOINTERFACE;
    hr = SetErrorInfo(0, info.Get());
    return FAILED(hr) ? hr : S_OK;
}
