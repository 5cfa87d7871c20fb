/*
 * Moves arrays between VARIANTs exchanged with callers, the SAFEARRAYs their owner keeps, and
 * stream records. Incoming numbers end up as float or byte arrays; outgoing ones are copied or
 * converted to the element type asked for. Stream traffic passes through an ArrayRecord, so the
 * layout and its checks stay in ReadArrayRecord and WriteArrayRecord. Conversions lock both
 * arrays, walk them by one flat index and unlock them before either is destroyed or handed over.
 * The last two functions turn timestamps into display text.
 */
#include "pelmo/ArrayValues.h"

#include "pelmo/ArrayRecord.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/StreamAdapters.h"

#include "com/Bstr.h"

#include <cstring>

namespace {

// The extent of an array with one or two dimensions, filled in by ShapeOf.
struct Shape
{
    UINT dims = 0;
    LONG lower[2] = {0, 0};
    ULONG count[2] = {0, 0};
    // The product is taken in 64 bits: 70000 by 70000 is 4900000000, more than a ULONG holds.
    ULONGLONG Total() const { return dims == 2 ? ULONGLONG{count[0]} * count[1] : count[0]; }
};

HRESULT ShapeOf(SAFEARRAY* array, Shape* shape)
{
    shape->dims = SafeArrayGetDim(array);
    if (shape->dims == 0 || shape->dims > 2)
        return E_INVALIDARG;
    // The SAFEARRAY calls number dimensions from 1 and the fields here from 0, hence d + 1.
    for (UINT d = 0; d < shape->dims; ++d) {
        LONG lower = 0, upper = 0;
        HRESULT hr = SafeArrayGetLBound(array, d + 1, &lower);
        if (SUCCEEDED(hr))
            hr = SafeArrayGetUBound(array, d + 1, &upper);
        if (FAILED(hr))
            return hr;
        shape->lower[d] = lower;
        // Bounds 1 and 3 give 3 - 1 + 1 = 3 elements, and an upper bound below the lower one gives
        // 0. The subtraction runs in 64 bits, as bounds far apart would overflow a LONG.
        shape->count[d] =
            upper < lower ? 0 : static_cast<ULONG>(static_cast<LONGLONG>(upper) - lower + 1);
    }
    return S_OK;
}

// Keeps the counts and the order of the dimensions but starts them at 0. The caller owns the
// result, which is null when the creation fails.
SAFEARRAY* CreateZeroBased(VARTYPE vt, const Shape& shape)
{
    SAFEARRAYBOUND bounds[2];
    for (UINT d = 0; d < shape.dims; ++d)
        bounds[d] = SAFEARRAYBOUND{shape.count[d], 0};
    return SafeArrayCreate(vt, shape.dims, bounds);
}

// For failures found by the checks in this code, which have a message id of their own.
HRESULT Reported(UINT errorId)
{
    return ReportError(GUID_NULL, errorId, GUID_NULL, 0);
}

// For failures that come from a call further down: the code is passed on unchanged.
HRESULT Propagated(HRESULT hr)
{
    PropagateErrorInfo();
    return hr;
}

// Reads element i of a stored array as a float: floats as they are, bytes by value.
float StoredElement(const void* data, ULONG elementSize, ULONGLONG i)
{
    if (elementSize == 1)
        return static_cast<const BYTE*>(data)[i];
    float value = 0;
    std::memcpy(&value, static_cast<const BYTE*>(data) + i * elementSize, sizeof value);
    return value;
}

// Builds a float or double or VARIANT copy of a stored array with zero lower bounds.
HRESULT ConvertStored(SAFEARRAY* stored, VARTYPE vt, VARIANT* out)
{
    Shape shape;
    HRESULT hr = ShapeOf(stored, &shape);
    if (FAILED(hr))
        return Propagated(hr);
    // The element size decides how the stored data is read, 1 as bytes and 4 as floats. Other
    // sizes are refused before anything is allocated.
    const ULONG elementSize = SafeArrayGetElemsize(stored);
    if (elementSize != 1 && elementSize != 4)
        return Reported(IDS_E_BADDATATYPE);
    SAFEARRAY* result = CreateZeroBased(vt, shape);
    if (!result)
        return E_OUTOFMEMORY;
    void* source = nullptr;
    void* target = nullptr;
    // From here on a failing exit has to destroy result, and to unlock stored once it is locked.
    // An array that is still locked cannot be destroyed.
    if (FAILED(hr = SafeArrayAccessData(stored, &source))) {
        SafeArrayDestroy(result);
        return Propagated(hr);
    }
    if (FAILED(hr = SafeArrayAccessData(result, &target))) {
        SafeArrayUnaccessData(stored);
        SafeArrayDestroy(result);
        return Propagated(hr);
    }
    const ULONGLONG total = shape.Total();
    // One flat index serves both arrays because they have the same counts in the same order; the
    // lower bounds play no part.
    for (ULONGLONG i = 0; i < total; ++i) {
        const float value = StoredElement(source, elementSize, i);
        if (vt == VT_R4) {
            static_cast<float*>(target)[i] = value;
        } else if (vt == VT_R8) {
            static_cast<double*>(target)[i] = value;
        } else {
            VARIANT& element = static_cast<VARIANT*>(target)[i];
            VariantInit(&element);
            // The element is a 4-byte float even when the source is a byte: 200 becomes a VT_R4 of
            // 200.0.
            V_VT(&element) = VT_R4;
            V_R4(&element) = value;
        }
    }
    // Both locks must be gone before the caller gets the result, or clearing the VARIANT could not
    // free the array.
    SafeArrayUnaccessData(result);
    SafeArrayUnaccessData(stored);
    V_VT(out) = static_cast<VARTYPE>(VT_ARRAY | vt);
    V_ARRAY(out) = result;
    return S_OK;
}

// Unlike ConvertStored, this keeps the lower bounds. The type vt merely labels the copy and
// converts nothing, so the caller must choose one that fits the elements.
HRESULT CopyTyped(SAFEARRAY* stored, VARTYPE vt, VARIANT* out)
{
    SAFEARRAY* copy = nullptr;
    const HRESULT hr = SafeArrayCopy(stored, &copy);
    if (FAILED(hr))
        return Propagated(hr);
    V_VT(out) = static_cast<VARTYPE>(VT_ARRAY | vt);
    V_ARRAY(out) = copy;
    return S_OK;
}

// A VARIANT element the stored form accepts: a 4-byte integer, a float or a double.
bool VariantElementToFloat(const VARIANT& element, float* value)
{
    // The type is compared whole, so an element held by reference is refused like any other
    // unlisted type, and *value is then left alone.
    switch (V_VT(&element)) {
    case VT_I4:
        *value = static_cast<float>(V_I4(&element));
        return true;
    case VT_R4:
        *value = V_R4(&element);
        return true;
    case VT_R8:
        *value = static_cast<float>(V_R8(&element));
        return true;
    default:
        return false;
    }
}

} // namespace

// The VARIANT receives an array of its own; stored stays with its owner.
HRESULT ArrayToVariant(VARIANT* out, SAFEARRAY* stored, LONG elementType)
{
    if (!out)
        return E_POINTER;
    // VariantInit overwrites without freeing, so out must not hold anything that still needs
    // clearing.
    VariantInit(out);
    // No array, or a type outside the range, is a success with an empty VARIANT.
    if (!stored || elementType < PQ_R4 || elementType > PQ_UI1)
        return S_OK;
    switch (elementType) {
    case PQ_R4:
        if (SafeArrayGetElemsize(stored) == 4)
            return CopyTyped(stored, VT_R4, out);
        // A byte array handed out as floats is converted: a copy typed as floats would have
        // 1-byte elements behind a 4-byte type.
        return ConvertStored(stored, VT_R4, out);
    case PQ_R8:
        return ConvertStored(stored, VT_R8, out);
    case PQ_VT:
        return ConvertStored(stored, VT_VARIANT, out);
    case PQ_UI1:
        return CopyTyped(stored, VT_UI1, out);
    default:
        return S_OK;
    }
}

// Replaces *stored by a copy of the array in value, which stays the caller's. On failure *stored
// keeps the array it had.
HRESULT VariantToArray(const VARIANT* value, SAFEARRAY** stored, LONG channels)
{
    if (!stored)
        return E_POINTER;
    if (!value)
        return Reported(IDS_E_NOTANARRAY);
    const VARTYPE vt = V_VT(value);
    // Assigning the array that is already stored changes nothing and skips the checks below, the
    // channel count included. Without this the swap at the end would destroy the array that value
    // still points to.
    if ((vt & VT_ARRAY) && !(vt & VT_BYREF) && V_ARRAY(value) && V_ARRAY(value) == *stored)
        return S_OK;
    // An empty VARIANT removes the stored array, whatever channel count is asked for.
    if (vt == VT_EMPTY) {
        if (*stored)
            SafeArrayDestroy(*stored);
        *stored = nullptr;
        return S_OK;
    }
    if (!(vt & VT_ARRAY) || (vt & VT_BYREF) || !V_ARRAY(value))
        return Reported(IDS_E_NOTANARRAY);
    SAFEARRAY* source = V_ARRAY(value);
    const UINT dims = SafeArrayGetDim(source);
    // Both dimension tests come before ShapeOf, which would answer them with a plain E_INVALIDARG
    // instead of a reported message.
    if (dims > 2)
        return Reported(IDS_E_TOOMANYDIMENSIONS);
    if (dims == 0)
        return Reported(IDS_E_NOTANARRAY);
    Shape shape;
    HRESULT hr = ShapeOf(source, &shape);
    if (FAILED(hr))
        return Propagated(hr);
    // A negative channels skips the test. Otherwise the second dimension counts the channels, and
    // an array with one dimension has one: 100 by 3 passes for 3, a plain list of 100 passes for
    // 1.
    if (channels >= 0) {
        const ULONG channelCount = dims == 2 ? shape.count[1] : 1;
        if (channelCount != static_cast<ULONG>(channels))
            return Reported(IDS_E_CHANNELCOUNT);
    }

    const VARTYPE elementType = vt & VT_TYPEMASK;
    SAFEARRAY* result = nullptr;
    // Floats and bytes are copied with their lower bounds, while the other accepted types become
    // zero-based floats. A float array from 1 to 5 stays so; an array of doubles from 1 to 5
    // becomes 0 to 4.
    if (elementType == VT_R4 || elementType == VT_UI1) {
        if (FAILED(hr = SafeArrayCopy(source, &result)))
            return Propagated(hr);
    } else if (elementType == VT_I4 || elementType == VT_R8 || elementType == VT_VARIANT) {
        // The elements are read as the VARIANT's type says: an array whose elements are of
        // another size is not taken.
        const ULONG expectedSize = elementType == VT_I4 ? 4 : elementType == VT_R8 ? 8 : 16;
        if (SafeArrayGetElemsize(source) != expectedSize)
            return Reported(IDS_E_BADDATATYPE);
        result = CreateZeroBased(VT_R4, shape);
        if (!result)
            return E_OUTOFMEMORY;
        void* from = nullptr;
        void* to = nullptr;
        if (FAILED(hr = SafeArrayAccessData(source, &from))) {
            SafeArrayDestroy(result);
            return Propagated(hr);
        }
        SafeArrayAccessData(result, &to);
        const ULONGLONG total = shape.Total();
        bool accepted = true;
        // Values are rounded to float precision, so the LONG 16777217 is kept as 16777216. The
        // first VARIANT element that is not an accepted number ends the loop.
        for (ULONGLONG i = 0; i < total && accepted; ++i) {
            float element = 0;
            if (elementType == VT_I4)
                element = static_cast<float>(static_cast<const LONG*>(from)[i]);
            else if (elementType == VT_R8)
                element = static_cast<float>(static_cast<const double*>(from)[i]);
            else
                accepted = VariantElementToFloat(static_cast<const VARIANT*>(from)[i], &element);
            static_cast<float*>(to)[i] = element;
        }
        SafeArrayUnaccessData(result);
        SafeArrayUnaccessData(source);
        // One refused element refuses the whole array. The locks are released above, so the
        // partial result can be destroyed.
        if (!accepted) {
            SafeArrayDestroy(result);
            return Reported(IDS_E_BADDATATYPE);
        }
    } else {
        return Reported(IDS_E_BADDATATYPE);
    }
    // The old array is given up only now that its replacement is complete, which is why the
    // failures above leave it in place.
    if (*stored)
        SafeArrayDestroy(*stored);
    *stored = result;
    return S_OK;
}

// On entry *out must be null or an array this call may destroy.
HRESULT ReadSafeArray(IStream* stream, SAFEARRAY** out)
{
    if (!out)
        return E_POINTER;
    // The old array goes before the stream is read, so a failed read leaves *out null and not with
    // old content.
    if (*out) {
        SafeArrayDestroy(*out);
        *out = nullptr;
    }
    CStreamReader reader(stream);
    ArrayRecord record;
    bool present = false;
    HRESULT hr = ReadArrayRecord(reader, &record, &present);
    if (FAILED(hr)) {
        // These two codes come from the record's own checks and have no error information yet. The
        // message id is the part above 0x80040000: 0x80040123 would give 0x123.
        if (hr == PelmoErrorResult(IDS_E_BADDATATYPE) ||
            hr == PelmoErrorResult(IDS_E_TOOMANYDIMENSIONS))
            return ReportError(GUID_NULL, static_cast<UINT>(hr) - 0x80040000u, GUID_NULL, hr);
        return Propagated(hr);
    }
    // A stored "no array" is a success that leaves *out null.
    if (!present)
        return S_OK;

    // The fixed size is enough because ReadArrayRecord refuses records with more than
    // kMaxArrayDimensions dimensions. The stored lower bounds are restored, not reset to 0.
    SAFEARRAYBOUND bounds[kMaxArrayDimensions];
    const UINT dims = static_cast<UINT>(record.bounds.size());
    for (UINT d = 0; d < dims; ++d)
        bounds[d] =
            SAFEARRAYBOUND{static_cast<ULONG>(record.bounds[d].Count()), record.bounds[d].lower};
    // The string kind has to be translated; the number of any other kind is used as the VARTYPE
    // directly.
    const VARTYPE vt = record.elementType == kArrayElementString
                           ? static_cast<VARTYPE>(VT_BSTR)
                           : static_cast<VARTYPE>(record.elementType);
    SAFEARRAY* array = SafeArrayCreate(vt, dims, bounds);
    if (!array)
        return E_OUTOFMEMORY;
    void* data = nullptr;
    if (FAILED(hr = SafeArrayAccessData(array, &data))) {
        SafeArrayDestroy(array);
        return Propagated(hr);
    }
    if (vt == VT_BSTR) {
        BSTR* elements = static_cast<BSTR*>(data);
        for (std::size_t i = 0; i < record.strings.size(); ++i) {
            const auto& text = record.strings[i];
            // An element without a value becomes a null BSTR and an empty text a non-null one, the
            // same difference that WriteSafeArray stores.
            elements[i] =
                text ? SysAllocStringLen(text->data(), static_cast<UINT>(text->size())) : nullptr;
        }
    } else if (vt == VT_VARIANT) {
        VARIANT* elements = static_cast<VARIANT*>(data);
        for (std::size_t i = 0; i * kStoredVariantSize < record.elements.size(); ++i) {
            // Only the type and the plain value are taken from the image.
            const BYTE* image = record.elements.data() + i * kStoredVariantSize;
            // The type is in bytes 0 and 1 of the image and the value in bytes 8 to 15; what lies
            // between is not taken over. ReadArrayRecord has already refused types that would make
            // the value a pointer.
            VariantInit(&elements[i]);
            std::memcpy(&elements[i].vt, image, 2);
            std::memcpy(&elements[i].llVal, image + 8, 8);
        }
    } else if (!record.elements.empty()) {
        std::memcpy(data, record.elements.data(), record.elements.size());
    }
    SafeArrayUnaccessData(array);
    *out = array;
    return S_OK;
}

HRESULT WriteSafeArray(IStream* stream, SAFEARRAY* array)
{
    CStreamWriter writer(stream);
    HRESULT hr = S_OK;
    if (!array) {
        if (FAILED(hr = WriteArrayRecord(writer, nullptr)))
            return Propagated(hr);
        return S_OK;
    }
    ArrayRecord record;
    const UINT dims = SafeArrayGetDim(array);
    const ULONG elementSize = SafeArrayGetElemsize(array);
    // The kind follows from the element size, with no VARTYPE consulted. Strings must be tested
    // first, since their elements are pointers whose size would match one of the number kinds.
    if (array->fFeatures & FADF_BSTR)
        record.elementType = kArrayElementString;
    else if (elementSize == 1)
        record.elementType = kArrayElementByte;
    else if (elementSize == 4)
        record.elementType = kArrayElementFloat;
    else if (elementSize == 8)
        record.elementType = kArrayElementDouble;
    else if (elementSize == 16)
        record.elementType = kArrayElementVariant;
    else
        record.elementType = 0;
    // Elements of 2 bytes end here, for example. The "no array" marker is still written so that
    // whatever follows in the stream can be read, and the caller gets the error.
    if (record.elementType == 0 || dims == 0) {
        if (FAILED(hr = WriteArrayRecord(writer, nullptr)))
            return Propagated(hr);
        return Reported(IDS_E_BADDATATYPE);
    }
    record.bounds.resize(dims);
    for (UINT d = 0; d < dims; ++d) {
        SafeArrayGetLBound(array, d + 1, &record.bounds[d].lower);
        SafeArrayGetUBound(array, d + 1, &record.bounds[d].upper);
    }
    const ULONGLONG count = record.ElementCount();
    void* data = nullptr;
    if (FAILED(hr = SafeArrayAccessData(array, &data)))
        return Propagated(hr);
    if (record.elementType == kArrayElementString) {
        record.strings.resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < record.strings.size(); ++i) {
            // A null BSTR leaves the element without a value, stored as length 0; an empty one is
            // stored as length 2.
            const BSTR text = static_cast<BSTR*>(data)[i];
            if (text)
                record.strings[i] = std::u16string(com::BstrView(text));
        }
    } else {
        const BYTE* bytes = static_cast<const BYTE*>(data);
        record.elements.assign(bytes, bytes + count * elementSize);
        if (record.elementType == kArrayElementVariant) {
            // A reference held in memory means nothing in a file: such elements go out empty.
            for (std::size_t at = 0; at < record.elements.size(); at += kStoredVariantSize) {
                const WORD type =
                    static_cast<WORD>(record.elements[at] | record.elements[at + 1] << 8);
                // A cleared image has type 0, which the reader accepts as an empty element. For a
                // plain number bytes 2 to 7, the reserved words, are cleared so that leftover
                // memory does not reach the file.
                if (!IsPlainNumberVariantType(type))
                    std::memset(record.elements.data() + at, 0, kStoredVariantSize);
                else
                    std::memset(record.elements.data() + at + 2, 0, 6);
            }
        }
    }
    // The record holds its own copy by now, so the array is unlocked before the stream is touched
    // and a failed write has nothing to undo.
    SafeArrayUnaccessData(array);
    if (FAILED(hr = WriteArrayRecord(writer, &record)))
        return Propagated(hr);
    return S_OK;
}

// Puts the text of the three-argument overload into a BSTR that the caller must free.
HRESULT FormatTimestamp(DATE value, LONG dateFlags, LONG timeFlags, BSTR* out)
{
    if (!out)
        return E_POINTER;
    const std::u16string text = FormatTimestamp(value, dateFlags, timeFlags);
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The name "Run" with "from " before the date gives "Run (from ", the timestamp and ")". A null
// name leaves a text that starts with the space. The pointer out is not tested and must be valid;
// if formatting fails, *out is not set.
HRESULT NameWithDate(const std::u16string* name, DATE timestamp, std::u16string_view beforeDate,
                     BSTR* out)
{
    com::ComBstr formatted;
    // Time flags of 0 still produce the time text, as only a negative flag word leaves a half out.
    if (HRESULT hr = FormatTimestamp(timestamp, DATE_SHORTDATE, 0, formatted.Put()); FAILED(hr))
        return hr;
    std::u16string display = name ? *name : std::u16string();
    display += u" (";
    display += beforeDate;
    display += formatted.View();
    display += u")";
    *out = com::AllocBstr(display);
    return *out ? S_OK : E_OUTOFMEMORY;
}
