#pragma once

// The stored form of an array inside an object stream:
//   u16 marker (0 none, 2 array, 1 older layout), u32 D, u16 VARTYPE (u32 element size in the
//   older layout), D x (i32 lower, i32 upper), then the elements, first index fastest.
// The reader bounds every count by the bytes that the stream really holds.
#include "pelmo/ByteStream.h"

#include <optional>
#include <string>
#include <vector>

// Element types of the stored form (VARIANT types).
inline constexpr WORD kArrayElementFloat = 4;
inline constexpr WORD kArrayElementDouble = 5;
inline constexpr WORD kArrayElementString = 8;
inline constexpr WORD kArrayElementVariant = 12;
inline constexpr WORD kArrayElementByte = 17;

// A stored VARIANT element is a 16-byte image: u16 type, 6 reserved bytes, an 8-byte value.
inline constexpr ULONG kStoredVariantSize = 16;

// The classes store arrays of one or two dimensions.
inline constexpr ULONG kMaxArrayDimensions = 2;

struct ArrayBound
{
    LONG lower = 0;
    LONG upper = -1;
    ULONGLONG Count() const noexcept
    {
        return upper < lower ? 0 : static_cast<ULONGLONG>(static_cast<LONGLONG>(upper) - lower + 1);
    }
};

struct ArrayRecord
{
    WORD elementType = kArrayElementFloat;
    std::vector<ArrayBound> bounds;                     // dimension 1 first
    std::vector<BYTE> elements;                         // numeric and VARIANT elements as stored
    std::vector<std::optional<std::u16string>> strings; // string elements; nullopt = null

    ULONGLONG ElementCount() const noexcept;
    static ULONG ElementSize(WORD elementType) noexcept; // 0 for strings and unknown types
};

// S_OK with `present` false for marker 0. A malformed record gives the HRESULT of error 4007
// (or 4003 for more than two dimensions); a failing source gives its own HRESULT.
HRESULT ReadArrayRecord(CByteReader& reader, ArrayRecord* record, bool* present);

// Null writes the marker 0 alone.
HRESULT WriteArrayRecord(CByteWriter& writer, const ArrayRecord* record);

// A stored VARIANT element holds a plain number only: types 0, 2-7, 11 and 16-23.
bool IsPlainNumberVariantType(WORD type) noexcept;
