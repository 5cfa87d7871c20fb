/*
 * Pins down the two text forms of an ObjectId, the 27-character stream name and the braced GUID
 * text, and the byte order behind them. Fixed vectors fix the exact characters, seeded random ids
 * go through both forms and back, and malformed texts must be refused without touching the
 * destination. The last test compares the GUID text with the platform's own conversions in both
 * directions.
 */
#include "pelmo/ObjectId.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Takes at most sixteen values in memory order. Callers that pass fewer count on the remaining
// bytes being zero.
ObjectId Bytes(std::initializer_list<int> values)
{
    ObjectId id;
    std::size_t i = 0;
    for (int v : values)
        id.bytes[i++] = static_cast<BYTE>(v);
    return id;
}

// Widens one char at a time, which is right for the plain ASCII texts used here.
std::u16string U(const char* text)
{
    std::u16string s;
    while (*text)
        s += static_cast<char16_t>(*text++);
    return s;
}

TEST(ObjectIdStreamName, KnownVectors)
{
    ObjectId ones;
    ones.bytes.fill(0xFF);
    // Digits run from 0 to 9 and A to V, five bits each, lowest bits first. In the third case byte
    // 1 holds 1, which is bit 8 of the id, so the second digit, covering bits 5 to 9, is 8.
    // Twenty-five digits take 125 bits and the 26th has three left, at most 7; the 27th repeats
    // the 26th, hence the closing 77 for all ones.
    const struct
    {
        ObjectId id;
        const char* name;
    } cases[] = {
        {ObjectId{}, "000000000000000000000000000"},
        {ones, "VVVVVVVVVVVVVVVVVVVVVVVVV77"},
        {Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
         "0804G1G05G1E0441AO2OG6O1F00"},
        {MakeObjectId("{00112233-4455-6677-8899-AABBCCDDEEFF}"), "JH8210KA4QTC646JATEPSERTV77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ObjectIdStreamName(c.id), U(c.name));
        WCHAR buffer[28];
        // A marker in the last place shows that the encoder writes the terminator itself: 27
        // digits and the null fill the 28 characters exactly.
        buffer[27] = u'x';
        EncodeObjectId(buffer, c.id.data());
        EXPECT_EQ(buffer[27], 0);
        ObjectId back;
        ASSERT_TRUE(DecodeObjectIdStreamName(U(c.name), &back));
        EXPECT_EQ(back, c.id);
    }
}

TEST(ObjectIdStreamName, GuidMemoryFormIsLittleEndianFields)
{
    // The first three fields are stored low byte first, so 00112233 becomes 33 22 11 00. The last
    // eight bytes keep the order of the text.
    EXPECT_EQ(MakeObjectId("{00112233-4455-6677-8899-AABBCCDDEEFF}"),
              Bytes({0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC,
                     0xDD, 0xEE, 0xFF}));
}

TEST(ObjectIdStreamName, RandomIdsRoundTripThroughBothTextForms)
{
    // A fixed seed gives the same ids in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n = 0; n < 200; ++n) {
        ObjectId id;
        for (BYTE& b : id.bytes)
            b = static_cast<BYTE>(rng());
        ObjectId back;
        ASSERT_TRUE(DecodeObjectIdStreamName(ObjectIdStreamName(id), &back));
        EXPECT_EQ(back, id);
        const std::u16string guid = ObjectIdToGuidText(id);
        // 32 hex digits, four hyphens and two braces.
        EXPECT_EQ(guid.size(), 38u);
        EXPECT_EQ(ObjectIdFromText(guid.c_str()), id);
        // ObjectIdFromText takes either form, so a caller need not know which one it holds.
        EXPECT_EQ(ObjectIdFromText(ObjectIdStreamName(id).c_str()), id);
    }
}

TEST(ObjectIdStreamName, DecodingRules)
{
    ObjectId id = Bytes({1});
    const struct
    {
        const char* text;
        bool ok;
    } cases[] = {
        {"000000000000000000000000000", true},
        {"000000000000000000000000007", true}, // last digit differs from the 26th: still an id
        {"00000000000000000000000000V", true},
        {"00000000000000000000000000W", false},
        {"0000000000000Z0000000000000", false},
        {"00000000000000a000000000000", false},
        {"00000000000000000000000000", false},   // 26 characters
        {"0000000000000000000000000000", false}, // 28 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from a non-null id, so a write made before the text is refused would show.
        ObjectId out = id;
        EXPECT_EQ(ParseObjectId(U(c.text).c_str(), &out), c.ok);
        if (!c.ok) {
            EXPECT_EQ(out, id) << "destination written on failure";
        }
    }
    // Bits above 127 (the top two bits of digit 25) are dropped.
    ObjectId out;
    ASSERT_TRUE(DecodeObjectIdStreamName(U("0000000000000000000000000VV"), &out));
    // The 26th digit begins at bit 125, which is bit 5 of byte 15. V is 31, whose low three bits
    // fill bits 5 to 7 and give 0xE0; its other two bits have no room in 128.
    EXPECT_EQ(out.bytes[15], 0xE0);
}

TEST(ObjectIdGuidText, UpperCaseRegistryFormAndParsingRules)
{
    const ObjectId id = MakeObjectId("{09A5CDEB-2933-4F88-9196-E13F80993ABB}");
    EXPECT_EQ(ObjectIdToGuidText(id), U("{09A5CDEB-2933-4F88-9196-E13F80993ABB}"));
    // Lower case is accepted here, although the stream name form refuses it.
    EXPECT_EQ(ObjectIdFromText(u"{09a5cdeb-2933-4f88-9196-e13f80993abb}"), id);

    const char16_t* notIds[] = {u"09A5CDEB-2933-4F88-9196-E13F80993ABB", // hyphen, no braces
                                u"{09A5CDEB-2933-4F88-9196-E13F80993AB}",
                                u"{09A5CDEB-2933-4F88-9196-E13F80993ABBX}",
                                u"{09A5CDEB+2933-4F88-9196-E13F80993ABB}",
                                u"",
                                u"Pelmo-Dev.Project"};
    // ParseObjectId reports the failure, while ObjectIdFromText answers with the null id. Its
    // caller therefore can't tell a bad text from the text of the null id.
    for (const char16_t* text : notIds) {
        ObjectId out;
        EXPECT_FALSE(ParseObjectId(text, &out));
        EXPECT_TRUE(ObjectIdFromText(text).IsNull());
    }
    ObjectId out;
    EXPECT_FALSE(ParseObjectId(nullptr, &out));
}

TEST(ObjectIdOrder, BytesCompareUnsignedInMemoryOrder)
{
    // The first byte decides. Read as little-endian numbers the two would be 0xFF01 and 0x0002 and
    // sort the other way round.
    EXPECT_LT(Bytes({0x01, 0xFF}), Bytes({0x02, 0x00}));
    // As a signed byte 0x80 would be -128 and come first.
    EXPECT_LT(Bytes({0x7F}), Bytes({0x80}));
    EXPECT_LT(ObjectId{}, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

} // namespace

#include "pelmo/TypeLib.h"

#include "com/Guid.h"

namespace {

TEST(ObjectIdGuidText, AgreesWithThePlatformConversions)
{
    // The ids are new in each run, so what is checked is agreement with the platform and not fixed
    // text.
    for (int n = 0; n < 50; ++n) {
        GUID guid{};
        ASSERT_EQ(CoCreateGuid(&guid), S_OK);
        const ObjectId id = ToObjectId(guid);
        EXPECT_TRUE(IsEqualGUID(ToGuid(id), guid));
        LPOLESTR platform = nullptr;
        ASSERT_EQ(StringFromCLSID(guid, &platform), S_OK);
        EXPECT_EQ(ObjectIdToGuidText(id), std::u16string(platform));
        CLSID back{};
        ASSERT_EQ(CLSIDFromString(ObjectIdToGuidText(id).c_str(), &back), S_OK);
        EXPECT_TRUE(IsEqualGUID(back, guid));
        // StringFromCLSID allocates the text and leaves it to the caller to free.
        CoTaskMemFree(platform);
    }
}

} // namespace
