#pragma once

// SAFEARRAY: a counted, bounded, lockable array of Automation values. The bounds are kept as
// Windows keeps them: rgsabound[0] describes the last dimension; the functions take dimension
// numbers and index lists from the first dimension, which runs fastest in memory.
#include "com/Variant.h"

struct SAFEARRAYBOUND
{
    ULONG cElements;
    LONG lLbound;
};
using LPSAFEARRAYBOUND = SAFEARRAYBOUND*;

struct SAFEARRAY
{
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_RECORD = 0x0020;
inline constexpr USHORT FADF_HAVEIID = 0x0040;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_BOOL, VT_I4, VT_UI4, VT_INT, VT_UINT,
// VT_R4, VT_ERROR, VT_R8, VT_DATE, VT_CY, VT_I8, VT_UI8, VT_BSTR, VT_UNKNOWN, VT_DISPATCH,
// VT_VARIANT. Bounds in first-dimension-first order. Null on bad arguments or no memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) noexcept;
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) noexcept;
// A descriptor without data: the caller sets cbElements, fFeatures and rgsabound, then calls
// SafeArrayAllocData.
HRESULT SafeArrayAllocDescriptor(UINT dims, SAFEARRAY** out) noexcept;
HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT dims, SAFEARRAY** out) noexcept;
HRESULT SafeArrayAllocData(SAFEARRAY* array) noexcept;
// Clears every element (strings freed, interfaces released, VARIANTs cleared) and frees.
// DISP_E_ARRAYISLOCKED while locked. A null array is S_OK.
HRESULT SafeArrayDestroy(SAFEARRAY* array) noexcept;
HRESULT SafeArrayDestroyData(SAFEARRAY* array) noexcept;
HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* array) noexcept;
// A deep copy with the same bounds, features and element type; a null array copies to null.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out) noexcept;
// Copies the elements into an array of the same shape and element size.
HRESULT SafeArrayCopyData(SAFEARRAY* source, SAFEARRAY* target) noexcept;

UINT SafeArrayGetDim(SAFEARRAY* array) noexcept;
UINT SafeArrayGetElemsize(SAFEARRAY* array) noexcept;
// dim counts from 1; a dimension the array does not have gives DISP_E_BADINDEX.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lowerBound) noexcept;
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upperBound) noexcept;
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) noexcept;

HRESULT SafeArrayLock(SAFEARRAY* array) noexcept;
HRESULT SafeArrayUnlock(SAFEARRAY* array) noexcept;
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) noexcept;
HRESULT SafeArrayUnaccessData(SAFEARRAY* array) noexcept;

// indices: one per dimension, first dimension first. DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, LONG* indices, void** element) noexcept;
// Copies the element out (strings duplicated, interfaces AddRef'd, VARIANTs copied) into
// `value`, which is taken as uninitialised: whatever it held is not freed.
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) noexcept;
// Copies the value in. For VT_BSTR, VT_UNKNOWN and VT_DISPATCH arrays `value` is the BSTR or
// interface pointer itself; for the others it points to the value.
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) noexcept;
