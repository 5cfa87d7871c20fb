#pragma once

// The 16-byte identity of every persistent object, with its two text forms: GUID text for
// clients and the 27-character base-32 form that names the object's stream.
#include "win/WinTypes.h"

#include <array>
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

struct ObjectId
{
    // Memory form of a GUID: a 32-bit, two 16-bit fields (little-endian), then 8 bytes.
    std::array<BYTE, 16> bytes{};

    // Ids are ordered by their bytes in memory order, compared as unsigned bytes.
    friend auto operator<=>(const ObjectId&, const ObjectId&) = default;

    bool IsNull() const noexcept;
    const BYTE* data() const noexcept { return bytes.data(); }
    BYTE* data() noexcept { return bytes.data(); }

    static ObjectId FromBytes(const BYTE* source) noexcept;
};

namespace object_id_detail {
consteval BYTE HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<BYTE>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<BYTE>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<BYTE>(c - 'a' + 10);
    throw "not a hexadecimal digit";
}
consteval BYTE HexByte(const char* text)
{
    return static_cast<BYTE>(HexDigit(text[0]) << 4 | HexDigit(text[1]));
}
} // namespace object_id_detail

// An id from registry-form GUID text at compile time: "{00112233-4455-6677-8899-AABBCCDDEEFF}".
consteval ObjectId MakeObjectId(const char (&text)[39])
{
    using object_id_detail::HexByte;
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
        text[37] != '}')
        throw "not GUID text";
    ObjectId id;
    for (int i = 0; i < 4; ++i)
        id.bytes[static_cast<std::size_t>(i)] = HexByte(text + 7 - 2 * i);
    id.bytes[4] = HexByte(text + 12);
    id.bytes[5] = HexByte(text + 10);
    id.bytes[6] = HexByte(text + 17);
    id.bytes[7] = HexByte(text + 15);
    id.bytes[8] = HexByte(text + 20);
    id.bytes[9] = HexByte(text + 22);
    for (int i = 0; i < 6; ++i)
        id.bytes[static_cast<std::size_t>(10 + i)] = HexByte(text + 25 + 2 * i);
    return id;
}

inline constexpr std::size_t kObjectIdStreamNameLength = 27;

// Writes the 27-character stream name and a terminating zero; dest holds at least 28 characters.
void EncodeObjectId(WCHAR* dest, const BYTE* id) noexcept;
std::u16string ObjectIdStreamName(const ObjectId& id);

// Exactly 27 alphabet characters; the 27th is checked to be a digit and otherwise ignored.
bool DecodeObjectIdStreamName(std::u16string_view text, ObjectId* dest) noexcept;

// GUID text ("{8-4-4-4-12}", 38 characters, upper-case hexadecimal).
std::u16string ObjectIdToGuidText(const ObjectId& id);
// The registry form only; the destination is written on success alone.
bool ObjectIdFromGuidText(std::u16string_view text, ObjectId* dest) noexcept;

// GUID text when a brace or hyphen appears among the first 40 characters, otherwise the
// stream-name form. A null text is not an id.
bool ParseObjectId(const WCHAR* text, ObjectId* dest) noexcept;
ObjectId ObjectIdFromText(const WCHAR* text) noexcept;
