/*
 * Stores one array as a stream record: a u16 marker, the dimension count, the element type, the
 * bounds and then the elements. The reader checks the counts it finds against the bytes left in
 * the stream before it allocates room for elements. Both directions meet in ArrayRecord, which
 * holds texts in strings and the other kinds as raw bytes in elements. Two layouts are understood
 * on reading, while the writer produces the one marked 2.
 */
#include "pelmo/ArrayRecord.h"

#include "pelmo/PelmoErrors.h"

#include <limits>

namespace {

// The result for damage and for element types that cannot be stored; too many dimensions has a
// code of its own.
const HRESULT kBadRecord = PelmoErrorResult(IDS_E_BADDATATYPE);

} // namespace

ULONGLONG ArrayRecord::ElementCount() const noexcept
{
    // The product below starts at 1, so without this a record with no dimensions would count one
    // element. Dimensions of 3 and 4 give 12, and one empty dimension makes the whole count 0.
    if (bounds.empty())
        return 0;
    ULONGLONG count = 1;
    for (const ArrayBound& bound : bounds)
        count *= bound.Count();
    return count;
}

// Gives 0 for a type without a fixed size, strings included, so callers must deal with strings
// before they divide by the result.
ULONG ArrayRecord::ElementSize(WORD elementType) noexcept
{
    switch (elementType) {
    case kArrayElementFloat:
        return 4;
    case kArrayElementDouble:
        return 8;
    case kArrayElementVariant:
        return kStoredVariantSize;
    case kArrayElementByte:
        return 1;
    default:
        return 0;
    }
}

bool IsPlainNumberVariantType(WORD type) noexcept
{
    // By VARTYPE number, 0 is empty, 2 to 7 run from the 2-byte integer to the date, 11 is the
    // boolean and 16 to 23 are further integers. Strings (8) and interfaces (9 and 13) fall in the
    // gaps, and an array or by-reference flag (0x2000, 0x4000) lifts the value out of range.
    return type == 0 || (type >= 2 && type <= 7) || type == 11 || (type >= 16 && type <= 23);
}

// On failure *present stays false and the record may be partly filled, so its content counts only
// when the result and the flag both say so.
HRESULT ReadArrayRecord(CByteReader& reader, ArrayRecord* record, bool* present)
{
    *present = false;
    *record = ArrayRecord{};
    WORD marker = 0;
    HRESULT hr = reader.ReadValue(&marker);
    if (FAILED(hr))
        return hr;
    if (marker == 0)
        return S_OK;
    if (marker != 1 && marker != 2)
        return kBadRecord;

    // Both layouts have the dimension count before the type. It is judged after the type, so a
    // record wrong in both reports the bad type.
    DWORD dimensions = 0;
    if (FAILED(hr = reader.ReadValue(&dimensions)))
        return hr;
    WORD type = 0;
    if (marker == 2) {
        WORD stored = 0;
        if (FAILED(hr = reader.ReadValue(&stored)))
            return hr;
        switch (stored) {
        case 0:
        case kArrayElementFloat:
            type = kArrayElementFloat;
            break;
        case kArrayElementDouble:
        case kArrayElementString:
        case kArrayElementVariant:
        case kArrayElementByte:
            type = stored;
            break;
        default:
            return kBadRecord;
        }
    } else {
        // Marker 1 gives an element size instead of a type, so this layout cannot express strings
        // or bytes.
        DWORD size = 0;
        if (FAILED(hr = reader.ReadValue(&size)))
            return hr;
        switch (size) {
        case 4:
            type = kArrayElementFloat;
            break;
        case 8:
            type = kArrayElementDouble;
            break;
        case 16:
            type = kArrayElementVariant;
            break;
        default:
            return kBadRecord;
        }
    }
    if (dimensions > kMaxArrayDimensions)
        return PelmoErrorResult(IDS_E_TOOMANYDIMENSIONS);
    if (dimensions == 0)
        return kBadRecord;

    record->elementType = type;
    record->bounds.resize(dimensions);
    // Bounds 0 and -1 pass as an empty dimension, 0 and -2 do not. The comparison runs in 64 bits
    // because lower - 1 would overflow for the smallest LONG.
    for (ArrayBound& bound : record->bounds) {
        if (FAILED(hr = reader.ReadValue(&bound.lower)) ||
            FAILED(hr = reader.ReadValue(&bound.upper)))
            return hr;
        // An empty dimension is upper = lower - 1; anything below that is damage.
        if (static_cast<LONGLONG>(bound.upper) < static_cast<LONGLONG>(bound.lower) - 1 ||
            bound.Count() > 0x7FFFFFFF)
            return kBadRecord;
    }

    const ULONGLONG count = record->ElementCount();
    if (type == kArrayElementString) {
        // Every element carries at least its 4-byte length.
        if (count > reader.Remaining() / 4)
            return kBadRecord;
        record->strings.resize(static_cast<std::size_t>(count));
        for (std::optional<std::u16string>& element : record->strings) {
            DWORD length = 0;
            if (FAILED(hr = reader.ReadValue(&length)))
                return hr;
            // The element stays without a value, which differs from an empty text, stored with
            // length 2.
            if (length == 0)
                continue;
            if (length < 2 || (length & 1) || length > reader.Remaining())
                return kBadRecord;
            std::u16string text((length - 2) / 2, u'\0');
            char16_t terminator = 1;
            if ((!text.empty() && FAILED(hr = reader.Read(text.data(), length - 2))) ||
                FAILED(hr = reader.ReadValue(&terminator)))
                return hr;
            if (terminator != 0)
                return kBadRecord;
            element = std::move(text);
        }
        return (*present = true, S_OK);
    }

    const ULONG size = ArrayRecord::ElementSize(type);
    // The type is one of the four fixed-size kinds here, so size is not 0. With 20 bytes left, an
    // array of doubles may have 2 elements.
    if (count > reader.Remaining() / size)
        return kBadRecord;
    const ULONGLONG bytes = count * size;
    if (bytes > std::numeric_limits<ULONG>::max())
        return kBadRecord;
    record->elements.resize(static_cast<std::size_t>(bytes));
    if (bytes && FAILED(hr = reader.Read(record->elements.data(), static_cast<ULONG>(bytes))))
        return hr;
    if (type == kArrayElementVariant) {
        // A stored image that would hold a string, an interface or an array carries a pointer
        // from another process: never take it.
        for (std::size_t at = 0; at < record->elements.size(); at += kStoredVariantSize) {
            // The type is stored low byte first: 05 00 gives 5, a double, and 08 00 gives 8, a
            // string, which is refused.
            const WORD vt = static_cast<WORD>(record->elements[at] | record->elements[at + 1] << 8);
            if (!IsPlainNumberVariantType(vt))
                return kBadRecord;
        }
    }
    *present = true;
    return S_OK;
}

// A null record becomes the marker 0. The caller must keep elements or strings in step with the
// bounds, because the reader works out the element count from the bounds alone.
HRESULT WriteArrayRecord(CByteWriter& writer, const ArrayRecord* record)
{
    HRESULT hr = S_OK;
    if (!record)
        return writer.WriteValue<WORD>(0);
    const bool isString = record->elementType == kArrayElementString;
    if (!isString && ArrayRecord::ElementSize(record->elementType) == 0) {
        // The stream stays readable: an array of a type we cannot store is written as none.
        if (FAILED(hr = writer.WriteValue<WORD>(0)))
            return hr;
        // The marker was written, yet the caller still learns that its array was left out.
        return kBadRecord;
    }
    if (FAILED(hr = writer.WriteValue<WORD>(2)) ||
        FAILED(hr = writer.WriteValue<DWORD>(static_cast<DWORD>(record->bounds.size()))) ||
        FAILED(hr = writer.WriteValue<WORD>(record->elementType)))
        return hr;
    for (const ArrayBound& bound : record->bounds)
        if (FAILED(hr = writer.WriteValue(bound.lower)) ||
            FAILED(hr = writer.WriteValue(bound.upper)))
            return hr;
    if (!isString) {
        if (record->elements.empty())
            return S_OK;
        return writer.Write(record->elements.data(), static_cast<ULONG>(record->elements.size()));
    }
    for (const std::optional<std::u16string>& element : record->strings) {
        if (!element) {
            if (FAILED(hr = writer.WriteValue<DWORD>(0)))
                return hr;
            continue;
        }
        // Text up to its first zero character, then the terminator.
        const std::u16string_view text(element->c_str());
        // "AB" gives 2 * 2 + 2 = 6 and an empty text gives 2, which keeps it apart from the 0 of a
        // missing element.
        const DWORD length = static_cast<DWORD>(text.size() * 2 + 2);
        if (FAILED(hr = writer.WriteValue(length)) ||
            (!text.empty() && FAILED(hr = writer.Write(text.data(), length - 2))) ||
            FAILED(hr = writer.WriteValue<char16_t>(0)))
            return hr;
    }
    return S_OK;
}
