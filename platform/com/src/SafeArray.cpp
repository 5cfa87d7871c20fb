/*
 * Implements SAFEARRAY: creation, copying, destruction, locking and element access. Creation
 * allocates the descriptor first and the zeroed element storage second, and destruction goes the
 * other way round. Feature flags in the descriptor decide how elements are copied and released:
 * strings are duplicated, interface pointers are counted, VARIANTs go through VariantCopy and
 * VariantClear, and the rest is plain bytes. Bounds are stored last dimension first. A nonzero
 * lock count blocks destruction.
 */
#include "com/SafeArray.h"

#include "ValueSize.h"
#include "com/Bstr.h"
#include "com/Unknown.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Each descriptor sits 16 bytes into its allocation; the element type is kept in the four
// bytes just before it, where SafeArrayGetVartype finds it.
constexpr std::size_t kHeader = 16;
// Storage with one of these flags belongs to someone else: SafeArrayDestroyData doesn't free it,
// and SafeArrayCopy drops the flags because the copy gets storage of its own.
constexpr USHORT kNotOwnedData = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

std::size_t DescriptorSize(UINT dims)
{
    // Measured from the start of rgsabound, so the bound that the struct itself declares isn't
    // counted twice.
    return offsetof(SAFEARRAY, rgsabound) + std::size_t(dims) * sizeof(SAFEARRAYBOUND);
}

// Works only for descriptors from NewDescriptor, which leaves the header in front; for another
// SAFEARRAY the result would point outside its memory.
char* BlockOf(SAFEARRAY* array)
{
    return reinterpret_cast<char*>(array) - kHeader;
}

void StoreVartype(SAFEARRAY* array, VARTYPE vt)
{
    const DWORD value = vt;
    // These are bytes 12 to 15 of the block; vt is widened to a DWORD so that it fills them.
    std::memcpy(BlockOf(array) + kHeader - sizeof(DWORD), &value, sizeof(DWORD));
}

VARTYPE StoredVartype(SAFEARRAY* array)
{
    DWORD value;
    std::memcpy(&value, BlockOf(array) + kHeader - sizeof(DWORD), sizeof(DWORD));
    return static_cast<VARTYPE>(value);
}

// Element size and feature flags of an element type; size 0 for a type arrays cannot hold.
ULONG ElementSize(VARTYPE vt, USHORT* features)
{
    *features = FADF_HAVEVARTYPE;
    switch (vt) {
    case VT_BSTR:
        *features |= FADF_BSTR;
        break;
    case VT_UNKNOWN:
        *features |= FADF_UNKNOWN;
        break;
    case VT_DISPATCH:
        *features |= FADF_DISPATCH;
        break;
    case VT_VARIANT:
        *features |= FADF_VARIANT;
        break;
    // Plain types need no ownership flag; ValueSize below decides whether the type is allowed.
    default:
        break;
    }
    return com::ValueSize(vt);
}

// Total element count and byte size, false when they overflow.
bool DataSize(const SAFEARRAY* array, std::size_t* count, std::size_t* bytes)
{
    std::size_t n = 1;
    for (UINT d = 0; d < array->cDims; ++d) {
        const std::size_t c = array->rgsabound[d].cElements;
        // Dividing first catches the overflow before it happens, and a zero count is left out to
        // avoid dividing by zero. A 2 by 3 array of 4-byte elements yields count 6 and 24 bytes.
        if (c != 0 && n > std::numeric_limits<std::size_t>::max() / c)
            return false;
        n *= c;
    }
    if (array->cbElements != 0 && n > std::numeric_limits<std::size_t>::max() / array->cbElements)
        return false;
    *count = n;
    *bytes = n * array->cbElements;
    return *bytes <= std::size_t(std::numeric_limits<std::ptrdiff_t>::max());
}

HRESULT NewDescriptor(UINT dims, SAFEARRAY** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // cDims is a USHORT, so a larger number would be cut off.
    if (dims == 0 || dims > 0xFFFF)
        return E_INVALIDARG;
    // Zeroed memory matters: pvData starts null and the lock count at 0, which later calls rely
    // on.
    auto* block = static_cast<char*>(std::calloc(1, kHeader + DescriptorSize(dims)));
    if (block == nullptr)
        return E_OUTOFMEMORY;
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kHeader);
    array->cDims = static_cast<USHORT>(dims);
    *out = array;
    return S_OK;
}

// Frees what the elements own, leaving them zero.
void ClearElements(SAFEARRAY* array)
{
    std::size_t count, bytes;
    // With no storage there is nothing to release, so an array whose data allocation failed can
    // still be destroyed.
    if (array->pvData == nullptr || !DataSize(array, &count, &bytes))
        return;
    if (array->fFeatures & FADF_BSTR) {
        auto* items = static_cast<BSTR*>(array->pvData);
        for (std::size_t i = 0; i < count; ++i) {
            SysFreeString(items[i]);
            items[i] = nullptr;
        }
    } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* items = static_cast<IUnknown**>(array->pvData);
        for (std::size_t i = 0; i < count; ++i) {
            if (items[i])
                items[i]->Release();
            items[i] = nullptr;
        }
    } else if (array->fFeatures & FADF_VARIANT) {
        auto* items = static_cast<VARIANT*>(array->pvData);
        for (std::size_t i = 0; i < count; ++i)
            VariantClear(&items[i]);
    }
}

// Copies count elements into zeroed target storage, deeply.
HRESULT CopyElements(USHORT features, ULONG size, const void* source, void* target,
                     std::size_t count)
{
    if (count == 0)
        return S_OK;
    if (features & FADF_BSTR) {
        auto* from = static_cast<const BSTR*>(source);
        auto* to = static_cast<BSTR*>(target);
        for (std::size_t i = 0; i < count; ++i) {
            // Null strings are skipped without writing, which is why the target must be zeroed
            // beforehand.
            if (from[i] == nullptr)
                continue;
            // The explicit length keeps zeros embedded in the text.
            to[i] = SysAllocStringLen(from[i], SysStringLen(from[i]));
            // On failure the copies made so far stay in the target, where ClearElements can find
            // them.
            if (to[i] == nullptr)
                return E_OUTOFMEMORY;
        }
    } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* from = static_cast<IUnknown* const*>(source);
        auto* to = static_cast<IUnknown**>(target);
        for (std::size_t i = 0; i < count; ++i) {
            to[i] = from[i];
            if (to[i])
                to[i]->AddRef();
        }
    } else if (features & FADF_VARIANT) {
        auto* from = static_cast<const VARIANT*>(source);
        auto* to = static_cast<VARIANT*>(target);
        for (std::size_t i = 0; i < count; ++i) {
            const HRESULT hr = VariantCopy(&to[i], &from[i]);
            if (FAILED(hr))
                return hr;
        }
    } else {
        std::memcpy(target, source, count * size);
    }
    return S_OK;
}

// Lower bounds may differ, and of the element type just the size is compared.
bool SameShape(const SAFEARRAY* a, const SAFEARRAY* b)
{
    if (a->cDims != b->cDims || a->cbElements != b->cbElements)
        return false;
    for (UINT d = 0; d < a->cDims; ++d)
        if (a->rgsabound[d].cElements != b->rgsabound[d].cElements)
            return false;
    return true;
}

// cLocks is a plain field of the struct, so atomic_ref gives atomic access without changing the
// layout.
std::atomic_ref<ULONG> LockCount(SAFEARRAY* array)
{
    return std::atomic_ref<ULONG>(array->cLocks);
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) noexcept
{
    if (bounds == nullptr || dims == 0)
        return nullptr;
    SAFEARRAY* array = nullptr;
    if (FAILED(SafeArrayAllocDescriptorEx(vt, dims, &array)))
        return nullptr;
    // The caller lists the first dimension first, but rgsabound holds the last one first: with
    // three dimensions bounds[0] goes to rgsabound[2].
    for (UINT d = 0; d < dims; ++d)
        array->rgsabound[dims - 1 - d] = bounds[d];
    if (FAILED(SafeArrayAllocData(array))) {
        SafeArrayDestroyDescriptor(array);
        return nullptr;
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) noexcept
{
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

// No element type or size is set here; cbElements must be filled in before SafeArrayAllocData,
// which refuses 0.
HRESULT SafeArrayAllocDescriptor(UINT dims, SAFEARRAY** out) noexcept
{
    return NewDescriptor(dims, out);
}

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT dims, SAFEARRAY** out) noexcept
{
    USHORT features = 0;
    const ULONG size = ElementSize(vt, &features);
    if (size == 0) {
        if (out)
            *out = nullptr;
        return E_INVALIDARG;
    }
    const HRESULT hr = NewDescriptor(dims, out);
    if (FAILED(hr))
        return hr;
    (*out)->cbElements = size;
    (*out)->fFeatures = features;
    StoreVartype(*out, vt);
    return S_OK;
}

HRESULT SafeArrayAllocData(SAFEARRAY* array) noexcept
{
    if (array == nullptr || array->cbElements == 0)
        return E_INVALIDARG;
    std::size_t count, bytes;
    if (!DataSize(array, &count, &bytes))
        return E_OUTOFMEMORY;
    // Never a null block, not even for zero elements, so callers may copy from it freely.
    void* data = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (data == nullptr)
        return E_OUTOFMEMORY;
    // The old pvData is overwritten, not freed, so the descriptor should have no storage of its
    // own at this point.
    array->pvData = data;
    return S_OK;
}

HRESULT SafeArrayDestroyData(SAFEARRAY* array) noexcept
{
    if (array == nullptr)
        return E_INVALIDARG;
    if (LockCount(array).load() != 0)
        return DISP_E_ARRAYISLOCKED;
    // What the elements own is released even when the storage itself isn't freed.
    ClearElements(array);
    if (!(array->fFeatures & kNotOwnedData)) {
        std::free(array->pvData);
        array->pvData = nullptr;
    }
    return S_OK;
}

HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* array) noexcept
{
    if (array == nullptr)
        return E_INVALIDARG;
    if (LockCount(array).load() != 0)
        return DISP_E_ARRAYISLOCKED;
    std::free(BlockOf(array));
    return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) noexcept
{
    if (array == nullptr)
        return S_OK;
    // The data goes first because its size is computed from the descriptor's bounds. A locked
    // array fails here, with nothing freed yet.
    const HRESULT hr = SafeArrayDestroyData(array);
    if (FAILED(hr))
        return hr;
    return SafeArrayDestroyDescriptor(array);
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out) noexcept
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = nullptr;
    if (array == nullptr)
        return S_OK;
    SAFEARRAY* copy = nullptr;
    HRESULT hr = NewDescriptor(array->cDims, &copy);
    if (FAILED(hr))
        return hr;
    copy->fFeatures = static_cast<USHORT>(array->fFeatures & ~(kNotOwnedData | FADF_FIXEDSIZE));
    copy->cbElements = array->cbElements;
    StoreVartype(copy, StoredVartype(array));
    // The bounds are already in stored order, so they aren't reversed again. The lock count is not
    // copied: the copy starts unlocked.
    std::memcpy(copy->rgsabound, array->rgsabound, array->cDims * sizeof(SAFEARRAYBOUND));
    if (array->pvData != nullptr) {
        hr = SafeArrayAllocData(copy);
        std::size_t count = 0, bytes = 0;
        // The result needn't be checked, because SafeArrayAllocData has just accepted the same
        // sizes for the copy.
        if (SUCCEEDED(hr))
            DataSize(array, &count, &bytes);
        if (SUCCEEDED(hr))
            hr = CopyElements(array->fFeatures, array->cbElements, array->pvData, copy->pvData,
                              count);
        if (FAILED(hr)) {
            // A half-made copy can be destroyed as usual, since its unfilled elements are still
            // zero.
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *out = copy;
    return S_OK;
}

HRESULT SafeArrayCopyData(SAFEARRAY* source, SAFEARRAY* target) noexcept
{
    if (source == nullptr || target == nullptr || !SameShape(source, target) ||
        source->pvData == nullptr || target->pvData == nullptr)
        return E_INVALIDARG;
    // Without this, ClearElements would wipe the source before it is copied.
    if (source == target)
        return S_OK;
    std::size_t count, bytes;
    if (!DataSize(source, &count, &bytes))
        return E_INVALIDARG;
    // Releases the old values and leaves the zeroed slots CopyElements needs; if the copy then
    // fails, the old values are gone.
    ClearElements(target);
    return CopyElements(source->fFeatures, source->cbElements, source->pvData, target->pvData,
                        count);
}

UINT SafeArrayGetDim(SAFEARRAY* array) noexcept
{
    return array ? array->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array) noexcept
{
    return array ? array->cbElements : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lowerBound) noexcept
{
    if (array == nullptr || lowerBound == nullptr)
        return E_INVALIDARG;
    // Dimensions are numbered from 1 and the first is stored last: in a two-dimensional array, dim
    // 1 reads rgsabound[1].
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    *lowerBound = array->rgsabound[array->cDims - dim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upperBound) noexcept
{
    if (array == nullptr || upperBound == nullptr)
        return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    // An empty dimension ends one below its start: lower bound 0 with 0 elements gives -1, while
    // lower bound 1 with 5 elements gives 5.
    const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - dim];
    // Windows' wrap-around for the upper bound of a dimension whose last index exceeds LONG.
    *upperBound = static_cast<LONG>(static_cast<std::int64_t>(bound.lLbound) + bound.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) noexcept
{
    if (array == nullptr || vt == nullptr)
        return E_INVALIDARG;
    // Descriptors from SafeArrayAllocDescriptor have no stored type, so it is derived from an
    // ownership flag where one is set.
    if (array->fFeatures & FADF_HAVEVARTYPE)
        *vt = StoredVartype(array);
    else if (array->fFeatures & FADF_BSTR)
        *vt = VT_BSTR;
    else if (array->fFeatures & FADF_UNKNOWN)
        *vt = VT_UNKNOWN;
    else if (array->fFeatures & FADF_DISPATCH)
        *vt = VT_DISPATCH;
    else if (array->fFeatures & FADF_VARIANT)
        *vt = VT_VARIANT;
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) noexcept
{
    if (array == nullptr)
        return E_INVALIDARG;
    auto locks = LockCount(array);
    ULONG current = locks.load();
    do {
        // A failed exchange reloads current, so the limit is tested again on each attempt.
        if (current >= 0xFFFF)
            return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(current, current + 1));
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) noexcept
{
    if (array == nullptr)
        return E_INVALIDARG;
    auto locks = LockCount(array);
    ULONG current = locks.load();
    do {
        // Refusing at 0 keeps the count from wrapping round to a huge value that would block
        // destruction.
        if (current == 0)
            return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(current, current - 1));
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) noexcept
{
    if (array == nullptr || data == nullptr)
        return E_INVALIDARG;
    // On success the array stays locked until the caller pairs this with SafeArrayUnaccessData.
    const HRESULT hr = SafeArrayLock(array);
    *data = SUCCEEDED(hr) ? array->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) noexcept
{
    return SafeArrayUnlock(array);
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, LONG* indices, void** element) noexcept
{
    if (array == nullptr || indices == nullptr || element == nullptr)
        return E_INVALIDARG;
    *element = nullptr;
    if (array->pvData == nullptr)
        return E_INVALIDARG;
    // The first index varies fastest. With 2 by 3 elements and lower bounds 0, indices {1, 2} give
    // 1 * 1 + 2 * 2 = 5, the last element.
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (UINT d = 0; d < array->cDims; ++d) {
        const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - 1 - d];
        // Computed in 64 bits, because an index and a bound at opposite ends of LONG would
        // overflow 32.
        const std::int64_t position = std::int64_t(indices[d]) - bound.lLbound;
        if (position < 0 || position >= std::int64_t(bound.cElements))
            return DISP_E_BADINDEX;
        offset += std::size_t(position) * stride;
        stride *= bound.cElements;
    }
    *element = static_cast<char*>(array->pvData) + offset * array->cbElements;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) noexcept
{
    if (value == nullptr)
        return E_INVALIDARG;
    void* element = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(hr))
        return hr;
    if (array->fFeatures & FADF_VARIANT) {
        auto* out = static_cast<VARIANT*>(value);
        // Whatever value held is overwritten without being released, and the caller owns the copy
        // it receives.
        VariantInit(out);
        return VariantCopy(out, static_cast<VARIANT*>(element));
    }
    if (array->fFeatures & FADF_BSTR) {
        // CopyElements doesn't write null strings, so the result must be zeroed first.
        std::memset(value, 0, sizeof(BSTR));
    }
    return CopyElements(array->fFeatures, array->cbElements, element, value, 1);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) noexcept
{
    void* element = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element);
    if (FAILED(hr))
        return hr;
    if (array->fFeatures & FADF_BSTR) {
        // For strings and interfaces, value is the pointer itself, not its address.
        // SafeArrayGetElement, by contrast, takes the address of a variable.
        const auto text = static_cast<BSTR>(value);
        BSTR copy = nullptr;
        // The new string is made before the old one is freed, so a failed allocation leaves the
        // element intact, and text may be the element's own string.
        if (text != nullptr && (copy = SysAllocStringLen(text, SysStringLen(text))) == nullptr)
            return E_OUTOFMEMORY;
        auto* slot = static_cast<BSTR*>(element);
        SysFreeString(*slot);
        *slot = copy;
        return S_OK;
    }
    if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* object = static_cast<IUnknown*>(value);
        // AddRef comes before Release, so storing the object already there can't drop its count to
        // zero. Null empties the slot.
        if (object)
            object->AddRef();
        auto* slot = static_cast<IUnknown**>(element);
        if (*slot)
            (*slot)->Release();
        *slot = object;
        return S_OK;
    }
    if (value == nullptr)
        return E_INVALIDARG;
    if (array->fFeatures & FADF_VARIANT)
        return VariantCopy(static_cast<VARIANT*>(element), static_cast<VARIANT*>(value));
    // memmove allows value to point into the same array.
    std::memmove(element, value, array->cbElements);
    return S_OK;
}
