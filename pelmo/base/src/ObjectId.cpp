/*
 * Converts 16-byte object ids to and from two text forms: a GUID in braces, and a stream name that
 * packs the bits five at a time into the digits 0-9 and A-V. Both decoders build their result in a
 * local id and store it through dest only on success, so a failed parse leaves the caller's value
 * alone. ParseObjectId picks the decoder, and ObjectIdFromText turns a failure into an empty id.
 */
#include "pelmo/ObjectId.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char16_t kDigits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr int kCodedDigits = 26;

// Bit 0 is the lowest bit of byte 0, and bit first + i lands in bit i of the result. Positions
// from 128 up read as zero, which the last digit needs: 26 digits of 5 bits cover 130 bits.
unsigned ReadBits(const BYTE* id, unsigned first, unsigned count) noexcept
{
    unsigned value = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned bit = first + i;
        if (bit >= 128)
            break;
        if (id[bit / 8] & (1u << (bit % 8)))
            value |= 1u << i;
    }
    return value;
}

// Lower case is not accepted here, unlike in HexValue.
int DigitValue(char16_t c) noexcept
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'V')
        return c - u'A' + 10;
    return -1;
}

int HexValue(char16_t c) noexcept
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

bool ReadHex(std::u16string_view text, std::size_t at, std::size_t digits, std::uint32_t* out)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int v = HexValue(text[at + i]);
        if (v < 0)
            return false;
        value = (value << 4) | static_cast<std::uint32_t>(v);
    }
    *out = value;
    return true;
}

} // namespace

bool ObjectId::IsNull() const noexcept
{
    return std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; });
}

ObjectId ObjectId::FromBytes(const BYTE* source) noexcept
{
    ObjectId id;
    std::memcpy(id.bytes.data(), source, id.bytes.size());
    return id;
}

// Bytes starting 2A 03 give A and then P: bits 0-4 of 2A are 10, and bits 5-9 are 1 from 2A plus 8
// and 16 from 03, making 25. dest must have room for kObjectIdStreamNameLength + 1 characters.
void EncodeObjectId(WCHAR* dest, const BYTE* id) noexcept
{
    for (int k = 0; k < kCodedDigits; ++k)
        dest[k] = kDigits[ReadBits(id, 5u * static_cast<unsigned>(k), 5)];
    dest[kCodedDigits] = dest[kCodedDigits - 1];
    dest[kObjectIdStreamNameLength] = 0;
}

std::u16string ObjectIdStreamName(const ObjectId& id)
{
    WCHAR text[kObjectIdStreamNameLength + 1];
    EncodeObjectId(text, id.data());
    return std::u16string(text, kObjectIdStreamNameLength);
}

bool DecodeObjectIdStreamName(std::u16string_view text, ObjectId* dest) noexcept
{
    if (text.size() != kObjectIdStreamNameLength)
        return false;
    // Bits are only OR-ed in below, so this relies on a default ObjectId being all zero.
    ObjectId id;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const int value = DigitValue(text[k]);
        if (value < 0)
            return false;
        // Characters past the 26 coded ones carry no bits but must still be valid digits.
        if (k >= kCodedDigits)
            continue;
        for (unsigned i = 0; i < 5; ++i) {
            const unsigned bit = 5u * static_cast<unsigned>(k) + i;
            if (bit < 128 && (value & (1 << i)))
                id.bytes[bit / 8] |= static_cast<BYTE>(1u << (bit % 8));
        }
    }
    *dest = id;
    return true;
}

std::u16string ObjectIdToGuidText(const ObjectId& id)
{
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    // Text order of the bytes: the three little-endian fields reversed, then the last 8 as is.
    static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::u16string text = u"{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += u'-';
        const BYTE b = id.bytes[static_cast<std::size_t>(order[i])];
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    text += u'}';
    return text;
}

bool ObjectIdFromGuidText(std::u16string_view text, ObjectId* dest) noexcept
{
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' ||
        text[14] != u'-' || text[19] != u'-' || text[24] != u'-')
        return false;
    std::uint32_t d1 = 0, d2 = 0, d3 = 0;
    if (!ReadHex(text, 1, 8, &d1) || !ReadHex(text, 10, 4, &d2) || !ReadHex(text, 15, 4, &d3))
        return false;
    ObjectId id;
    // The text 01020304 reads as d1 = 0x01020304 and is stored lowest byte first, as 04 03 02 01,
    // matching the order table in ObjectIdToGuidText.
    for (int i = 0; i < 4; ++i)
        id.bytes[static_cast<std::size_t>(i)] = static_cast<BYTE>(d1 >> (8 * i));
    id.bytes[4] = static_cast<BYTE>(d2);
    id.bytes[5] = static_cast<BYTE>(d2 >> 8);
    id.bytes[6] = static_cast<BYTE>(d3);
    id.bytes[7] = static_cast<BYTE>(d3 >> 8);
    // Text offsets of the last eight bytes: two in the fourth group, then six after the hyphen at
    // 24.
    static constexpr std::size_t tail[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint32_t b = 0;
        if (!ReadHex(text, tail[i], 2, &b))
            return false;
        id.bytes[8 + i] = static_cast<BYTE>(b);
    }
    *dest = id;
    return true;
}

bool ParseObjectId(const WCHAR* text, ObjectId* dest) noexcept
{
    if (!text || !dest)
        return false;
    std::size_t length = 0;
    bool guidText = false;
    while (text[length]) {
        // One brace or hyphen among the first 40 characters is enough to choose the GUID form,
        // since neither occurs among the stream name digits.
        if (length < 40 && (text[length] == u'{' || text[length] == u'}' || text[length] == u'-'))
            guidText = true;
        ++length;
    }
    const std::u16string_view view(text, length);
    if (guidText)
        return ObjectIdFromGuidText(view, dest);
    return DecodeObjectIdStreamName(view, dest);
}

ObjectId ObjectIdFromText(const WCHAR* text) noexcept
{
    ObjectId id;
    if (!ParseObjectId(text, &id))
        return ObjectId{};
    return id;
}
