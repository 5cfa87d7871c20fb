/*
 * Lets a caller use an object at run time by name and number instead of through a compiled
 * signature. GetIDsOfNames turns a name into a dispid, and Invoke takes that dispid with the
 * arguments packed in DISPPARAMS and answers through a VARIANT or, on failure, an EXCEPINFO.
 * GetTypeInfo leads to the descriptive side: TYPEATTR gives the counts, GetFuncDesc is walked by
 * index up to them, and an HREFTYPE found in a TYPEDESC is followed with GetRefTypeInfo.
 * Attributes and function descriptions go back to the same ITypeInfo that handed them out.
 */
#pragma once

// IDispatch and the part of ITypeInfo that callers walk: type attributes, function
// descriptions, names, documentation and referenced type information.
#include "com/Unknown.h"
#include "com/Variant.h"

#include <initializer_list>

struct ITypeInfo;

struct DISPPARAMS
{
    VARIANTARG* rgvarg; // the arguments, last one first
    // Names the first cNamedArgs entries of rgvarg, index for index; the positional arguments
    // follow them. A property put passes its new value this way, as one named argument with
    // DISPID_PROPERTYPUT.
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO
{
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    // When not null, the texts may still be missing: call this with the structure before reading
    // them.
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// These are bits and may be combined in one Invoke. Their values match INVOKEKIND, so a member's
// kind can be tested against the flags directly.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;
inline constexpr DISPID DISPID_EVALUATE = -5;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

struct IDispatch : IUnknown
{
    static constexpr IID iid{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                  DISPID* dispids) = 0;
    // `argumentError` is an index into rgvarg, so it counts from the last argument: with three
    // arguments, a bad first one is reported as 2. `result` may arrive uninitialised, so a caller
    // reusing a VARIANT clears it first, or what it held leaks.
    virtual HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;

protected:
    // Protected and not virtual, so an object cannot be deleted through this interface; its
    // lifetime ends through Release.
    ~IDispatch() = default;
};
using LPDISPATCH = IDispatch*;
inline constexpr IID IID_IDispatch = IDispatch::iid;

enum TYPEKIND {
    TKIND_ENUM = 0,
    TKIND_RECORD,
    TKIND_MODULE,
    TKIND_INTERFACE,
    TKIND_DISPATCH,
    TKIND_COCLASS,
    TKIND_ALIAS,
    TKIND_UNION,
    TKIND_MAX
};

enum FUNCKIND { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };

enum INVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8
};

enum CALLCONV { CC_FASTCALL = 0, CC_CDECL = 1, CC_MSCPASCAL, CC_PASCAL, CC_MACPASCAL, CC_STDCALL };

// Combined by OR in wTypeFlags: dual, automation-compatible and dispatchable together give 0x40 |
// 0x100 | 0x1000 = 0x1140.
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

inline constexpr USHORT PARAMFLAG_NONE = 0x0;
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x8;
inline constexpr USHORT PARAMFLAG_FOPT = 0x10;
inline constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;

struct TYPEDESC
{
    // `vt` tells which member is valid, so test it before reading either. For a pointer to an
    // interface the chain is VT_PTR, then lptdesc with VT_USERDEFINED and its hreftype.
    union {
        TYPEDESC* lptdesc; // VT_PTR, VT_SAFEARRAY: the pointed-to type
        HREFTYPE hreftype; // VT_USERDEFINED: for GetRefTypeInfo
    };
    VARTYPE vt;
};

struct IDLDESC
{
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
};

struct PARAMDESCEX
{
    ULONG cBytes;
    VARIANTARG varDefaultValue;
};

struct PARAMDESC
{
    // Meaningful only with PARAMFLAG_FHASDEFAULT in wParamFlags. An optional in-parameter with a
    // default carries 0x1 | 0x10 | 0x20 = 0x31.
    PARAMDESCEX* pparamdescex;
    USHORT wParamFlags;
};

struct ELEMDESC
{
    TYPEDESC tdesc;
    // Both views start with a pointer-sized field followed by a USHORT, so the flags lie at the
    // same offset in either.
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
};

struct TYPEATTR
{
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    // Bounds the index of GetFuncDesc: valid values are 0 to cFuncs - 1.
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};

struct FUNCDESC
{
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc; // the result type (the retval parameter's type), VT_VOID for none
    WORD wFuncFlags;
};

// The queries the data model and the program make of type information. Unknown member ids
// give TYPE_E_ELEMENTNOTFOUND.
struct ITypeInfo : IUnknown
{
    static constexpr IID iid{0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    virtual HRESULT GetTypeAttr(TYPEATTR** attributes) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** description) = 0;
    // The member's own name comes first, then its parameter names; `count` tells how many were
    // written, and the caller frees each BSTR.
    virtual HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) = 0;
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* reference) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* memids) = 0;
    virtual HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;
    // MEMBERID_NIL asks for the type's own name and help string. Null out pointers are skipped.
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* docString,
                                     DWORD* helpContext, BSTR* helpFile) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo** typeInfo) = 0;
    // Needed once for each successful GetTypeAttr, while the ITypeInfo is still held; copy out
    // what must outlive the call.
    virtual void ReleaseTypeAttr(TYPEATTR* attributes) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* description) = 0;

protected:
    ~ITypeInfo() = default;
};
inline constexpr IID IID_ITypeInfo = ITypeInfo::iid;

namespace com {

// Invoke with the arguments in their natural order (they are reversed into DISPPARAMS here),
// IID_NULL and LOCALE_USER_DEFAULT. `result` may be null.
HRESULT InvokeByDispid(IDispatch* object, DISPID member, WORD flags,
                       std::initializer_list<VARIANT> arguments, VARIANT* result,
                       EXCEPINFO* exception = nullptr) noexcept;
HRESULT GetPropertyByDispid(IDispatch* object, DISPID member, VARIANT* result) noexcept;

void ClearExcepInfo(EXCEPINFO* info) noexcept;

} // namespace com
