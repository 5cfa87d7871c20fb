#pragma once

// Rich error information: one error object per thread, installed by SetErrorInfo and taken
// (and cleared) by GetErrorInfo.
#include "com/Unknown.h"

struct IErrorInfo : IUnknown
{
    static constexpr IID iid{
        0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

    virtual HRESULT GetGUID(GUID* guid) = 0;
    // Texts that were never set come back as null BSTRs.
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown
{
    static constexpr IID iid{
        0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown
{
    static constexpr IID iid{
        0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

    // S_OK when the interface leaves error objects on failure, S_FALSE otherwise.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

inline constexpr IID IID_IErrorInfo = IErrorInfo::iid;
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::iid;
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::iid;

// A new, empty error object; it also answers IErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** errorInfo) noexcept;
// Installs the calling thread's error object (null removes it).
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* errorInfo) noexcept;
// Takes the calling thread's error object and leaves none: S_FALSE and null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** errorInfo) noexcept;

namespace com {

// Builds an error object from the given fields and installs it on the calling thread.
HRESULT SetErrorInfoFields(REFGUID guid, LPCOLESTR source, LPCOLESTR description,
                           LPCOLESTR helpFile = nullptr, DWORD helpContext = 0) noexcept;
// The calling thread's error object without taking it (null when none).
ComPtr<IErrorInfo> PeekErrorInfo() noexcept;

} // namespace com
