/*
 * Checks GUID text conversion, creation and ordering, and the lookup between class identifiers and
 * their ProgIDs. One fixed GUID is formatted, parsed back and compared with its bytes in memory,
 * and near-miss spellings must be refused. The wide COM functions and the com helpers are held to
 * the same text form. The last test registers a class in the class table, looks it up both ways
 * and removes it again, since the table is shared by the whole process.
 */
#include "com/Bstr.h"
#include "com/ClassTable.h"
#include "com/Guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

constexpr GUID kProjectClass{
    0x09A5CDEB, 0x2933, 0x4F88, {0x91, 0x96, 0xE1, 0x3F, 0x80, 0x99, 0x3A, 0xBB}};

TEST(GuidText, FormatsUpperCaseRegistryFormAndParsesBack)
{
    LPOLESTR text = nullptr;
    // StringFromCLSID allocates the text, so it is freed with CoTaskMemFree, but only after the
    // parse below has used it.
    ASSERT_EQ(StringFromCLSID(kProjectClass, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"{09A5CDEB-2933-4F88-9196-E13F80993ABB}");

    CLSID parsed{};
    EXPECT_EQ(CLSIDFromString(text, &parsed), S_OK);
    EXPECT_TRUE(IsEqualCLSID(parsed, kProjectClass));
    CoTaskMemFree(text);

    // Lower-case digits are accepted; the memory form is little-endian in the first three fields.
    ASSERT_EQ(CLSIDFromString(u"{09a5cdeb-2933-4f88-9196-e13f80993abb}", &parsed), S_OK);
    // Data1, 0x09A5CDEB, is stored as EB CD A5 09, while the eight bytes of Data4 keep their
    // written order.
    const BYTE expected[16] = {0xEB, 0xCD, 0xA5, 0x09, 0x33, 0x29, 0x88, 0x4F,
                               0x91, 0x96, 0xE1, 0x3F, 0x80, 0x99, 0x3A, 0xBB};
    EXPECT_EQ(std::memcmp(&parsed, expected, 16), 0);
}

TEST(GuidText, RefusesAnythingButTheExactForm)
{
    const char16_t* bad[] = {
        u"09A5CDEB-2933-4F88-9196-E13F80993ABB",    // no braces
        u"{09A5CDEB-2933-4F88-9196-E13F80993AB}",   // one digit short
        u"{09A5CDEB-2933-4F88-9196-E13F80993ABBB}", // one digit long
        u"{09A5CDEB 2933-4F88-9196-E13F80993ABB}",  // blank for a dash
        u"{09A5CDEB-2933-4F88-9196-E13F80993ABG}",  // not hex
        u"{09A5CDE-B2933-4F88-9196-E13F80993ABB}",  // dash moved
        u"",
    };
    for (const char16_t* text : bad) {
        SCOPED_TRACE(com::Utf8FromUtf16(text));
        CLSID clsid = kProjectClass;
        EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING);
        IID iid{};
        // The same bad text gives a different error here: E_INVALIDARG for an IID,
        // CO_E_CLASSSTRING for a CLSID.
        EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG);
        EXPECT_FALSE(com::GuidFromString(text).has_value());
    }
}

TEST(GuidText, BufferFormAndNarrowHelpers)
{
    OLECHAR buffer[39];
    // The text has 38 characters and needs a terminating null, so 38 slots are one too few and 39
    // just fit. The return value counts the null.
    EXPECT_EQ(StringFromGUID2(kProjectClass, buffer, 38), 0);
    EXPECT_EQ(StringFromGUID2(kProjectClass, buffer, 39), 39);
    EXPECT_EQ(std::u16string(buffer), com::GuidToString(kProjectClass));
    EXPECT_EQ(com::GuidToText(kProjectClass), "{09A5CDEB-2933-4F88-9196-E13F80993ABB}");
    EXPECT_TRUE(IsEqualGUID(*com::GuidFromText(com::GuidToText(kProjectClass)), kProjectClass));

    CLSID clsid = kProjectClass;
    // A null text is accepted and means GUID_NULL. The variable starts as another GUID so that the
    // write can be seen.
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, GUID_NULL));
}

TEST(GuidCreation, GivesDistinctVersionFourGuids)
{
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        GUID guid{};
        ASSERT_EQ(CoCreateGuid(&guid), S_OK);
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] must be
        // binary 10, the standard variant.
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
        seen.insert(com::GuidToText(guid));
    }
    EXPECT_EQ(seen.size(), 2000u);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

TEST(GuidOrder, FollowsMemoryBytes)
{
    // Data1 is little-endian in memory: 0x100 stores 00 01 ..., 0x1 stores 01 00 ...
    const GUID a{0x100, 0, 0, {}};
    const GUID b{0x1, 0, 0, {}};
    // The first bytes are 00 and 01, so a sorts first although 0x100 is the larger number.
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
}

// Fills the factory slot of the class entry; the name lookups below do not need an object to be
// created.
HRESULT NoFactory(REFCLSID, REFIID, void** object)
{
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

TEST(ClassTableNames, ProgIdsResolveBothWays)
{
    com::ClassEntry entry{kProjectClass, u"Test-Dev.Project.1", u"Test-Dev.Project",
                          u"Project Class", &NoFactory};
    ASSERT_EQ(com::RegisterClass(entry), S_OK);

    for (const char16_t* name : {u"Test-Dev.Project.1", u"Test-Dev.Project"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(name, &clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, kProjectClass));
        // CLSIDFromString takes a ProgID as well as the braced form.
        EXPECT_EQ(CLSIDFromString(name, &clsid), S_OK);
    }
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(kProjectClass, &progId), S_OK);
    // Both names lead to the class, but the way back gives the versioned one.
    EXPECT_EQ(std::u16string(progId), u"Test-Dev.Project.1");
    CoTaskMemFree(progId);

    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Test-Dev.Nothing", &clsid), CO_E_CLASSSTRING);
    // The old text is already freed, so a failed lookup must set the pointer to null and not leave
    // it dangling.
    EXPECT_EQ(ProgIDFromCLSID(GUID_NULL, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);

    EXPECT_EQ(com::UnregisterClass(kProjectClass), S_OK);
    // The entry is already gone, which counts as S_FALSE and not as an error.
    EXPECT_EQ(com::UnregisterClass(kProjectClass), S_FALSE);
    EXPECT_EQ(CLSIDFromProgID(u"Test-Dev.Project", &clsid), CO_E_CLASSSTRING);
}

} // namespace
