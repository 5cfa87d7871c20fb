/*
 * Pins down how version words are judged and what the class catalogue and the type library report.
 * A word carries the current version in its low 16 bits and the oldest reader version in bits 16
 * to 30. The first two tests feed literal words to the judging functions; the other two walk the
 * catalogue and compare it with fixed counts, words and identifiers. The tests share no state, but
 * a class added to the catalogue changes the expected counts here.
 */
#include "pelmo/ClassCatalogue.h"
#include "pelmo/TypeLib.h"
#include "pelmo/VersionWord.h"

#include "com/Dispatch.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(VersionTableEntry, JudgedAgainstTheClassWord)
{
    // Build's class word: current version 10.
    const DWORD own = 0x8008000A;
    // The class is at version 10. A file at 11 is readable while its oldest reader is at most 10,
    // and incompatible once that is 11. An older file, such as current 3, stays fully compatible
    // even though 3 is below the oldest reader 8 in the class's own word.
    const struct
    {
        DWORD file;
        LONG bits;
    } cases[] = {
        {0x8008000A, PQ_VER_RW_COMPATIBLE},
        {0x8008000B, PQ_VER_R_COMPATIBLE},  // current 11, oldest reader 8
        {0x800B000B, PQ_VER_INCOMPATIBLE},  // oldest reader 11
        {0x800C000B, PQ_VER_FAILLOAD},      // oldest reader above its own current
        {0x00000003, PQ_VER_RW_COMPATIBLE}, // bit 31 ignored
        {0x0008000A, PQ_VER_RW_COMPATIBLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.file);
        EXPECT_EQ(JudgeVersionTableEntry(c.file, own), c.bits);
    }
}

TEST(StoredVersion, ItemAcceptanceForCurrentVersionTwo)
{
    // With bit 31 set, an accepted word gives the smaller of its current version and the class's
    // 2: 0x80020005 is current 5, oldest reader 2, and yields 2. With bit 31 clear, the accepted
    // rows give back the whole word, so 0x00010002 yields 0x10002. The support value can refuse a
    // word by itself: 0x80000002 passes as read-write compatible but not as incompatible.
    const struct
    {
        DWORD word;
        LONG support;
        bool accepted;
        DWORD schema;
    } cases[] = {
        {0x80000002, PQ_VER_RW_COMPATIBLE, true, 2},
        {0x80000001, PQ_VER_RW_COMPATIBLE, true, 1},
        {0x80020005, PQ_VER_RW_COMPATIBLE, true, 2},
        {0x00010002, PQ_VER_RW_COMPATIBLE, true, 0x10002},
        {0x80030003, PQ_VER_RW_COMPATIBLE, false, 0},
        {0x80020001, PQ_VER_RW_COMPATIBLE, false, 0},
        {0x00020001, PQ_VER_RW_COMPATIBLE, false, 0},
        {0x00080002, PQ_VER_RW_COMPATIBLE, true, 0x80002}, // bit 19 is allowed
        {0x80000002, PQ_VER_FAILLOAD, false, 0},
        {0x80000002, PQ_VER_INCOMPATIBLE, false, 0},
        {0x80000002, -5, false, 0},
        {0x80000002, PQ_VER_R_COMPATIBLE, true, 2},
        {0x7FFF0002, PQ_VER_DEPRECATED, true, 0x7FFF0002}, // only the low half counts
        {0x00000003, PQ_VER_DEPRECATED, false, 0},
        {0x80030003, PQ_VER_DEPRECATED, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " support " << c.support);
        const StoredVersionVerdict verdict = JudgeStoredVersion(c.word, 2, c.support);
        EXPECT_EQ(verdict.accepted, c.accepted);
        // The schema of 0 in the refused rows is a filler and is not compared.
        if (c.accepted) {
            EXPECT_EQ(verdict.contentVersion, c.schema);
        }
    }
    // Current 3, oldest 2, read by a class at 2: content version 2; oldest 3 is refused.
    EXPECT_EQ(JudgeStoredVersion(0x80020003, 2, PQ_VER_RW_COMPATIBLE).contentVersion, 2u);
    EXPECT_FALSE(JudgeStoredVersion(0x80030003, 2, PQ_VER_RW_COMPATIBLE).accepted);
}

TEST(ClassCatalogue, IdentitiesAndWordsOfEveryClass)
{
    const auto catalogue = PelmoClassCatalogue();
    ASSERT_EQ(catalogue.size(), 50u);
    std::set<ObjectId> iids;
    int items = 0, collections = 0;
    for (const PelmoClassInfo& info : catalogue) {
        SCOPED_TRACE(info.className);
        EXPECT_TRUE(iids.insert(info.iid).second) << "duplicate IID";
        EXPECT_NE(info.version & 0x80000000u, 0u);
        // A word that breaks this order would be judged PQ_VER_FAILLOAD, like 0x800C000B in the
        // first test.
        EXPECT_LE(VersionOldestReaderPart(info.version), VersionCurrentPart(info.version));
        if (info.kind == PelmoClassKind::Collection) {
            EXPECT_EQ(info.version, 0x80010001u);
            ++collections;
        } else if (info.kind == PelmoClassKind::Item) {
            ++items;
        }
        EXPECT_EQ(info.interfaceName[0], 'I');
        // Skips the leading letter of both names, so IBoxCfg and CBoxCfg must agree on BoxCfg.
        EXPECT_STREQ(info.interfaceName + 1, info.className + 1);
        // Compares addresses, not contents: the lookup has to return the catalogue's own entry,
        // which also means that PelmoClassCatalogue gives a view of the shared table and not a
        // copy.
        EXPECT_EQ(FindPelmoClassByIid(info.iid), &info);
    }
    EXPECT_EQ(items, 24);
    // 24 items and 24 collections leave two of the 50 entries with another kind.
    EXPECT_EQ(collections, 24);

    const struct
    {
        const char* name;
        DWORD word;
        ObjectId iid;
    } spot[] = {
        {"CBoxCfg", 0x80000002, MakeObjectId("{DFFA11F6-2AA8-4D3E-82A9-5DAFEC99F9D9}")},
        {"CBoxCfgBank", 0x8008000A, MakeObjectId("{A79DC83A-1354-49E1-8FC1-2A6302706BCD}")},
        {"CCorrection", 0x8005000E, MakeObjectId("{C130D66A-C5FF-4AB5-B6A0-C0CFD048D314}")},
        {"CSpkrEQDesign", 0x80030008, MakeObjectId("{92EA09D3-F696-4E14-96D7-4C457A75F9B9}")},
        {"CProject", 0x8FFF1002, MakeObjectId("{436EEFBE-A93F-411A-AE2B-5F41D14E2804}")},
        {"CSpecifications", 0x90001000, MakeObjectId("{F44B6144-F9F0-40AA-83A5-27079AAAA8FF}")},
        {"CSpkrMeasureLinks", 0x80010001, MakeObjectId("{A41B1425-BDCC-494E-9C0F-43F82BB11D53}")},
    };
    for (const auto& s : spot) {
        SCOPED_TRACE(s.name);
        const PelmoClassInfo* info = FindPelmoClass(s.name);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->version, s.word);
        EXPECT_EQ(info->iid, s.iid);
    }
    // The name is not in the catalogue, although the type library test below gets flags for
    // IConfigs.
    EXPECT_EQ(FindPelmoClass("CConfigs"), nullptr);
}

TEST(TypeLibrary, InterfaceFlags)
{
    const WORD dual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    EXPECT_EQ(PelmoInterfaceTypeFlags("IBoxCfg"), dual | TYPEFLAG_FNONEXTENSIBLE);
    EXPECT_EQ(PelmoInterfaceTypeFlags("_Collectable"), dual | TYPEFLAG_FNONEXTENSIBLE);
    EXPECT_EQ(PelmoInterfaceTypeFlags("IDatum"), dual);
    EXPECT_EQ(PelmoInterfaceTypeFlags("IRoomPositions"), dual);
    EXPECT_EQ(PelmoInterfaceTypeFlags("IConfigs"),
              dual | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FHIDDEN);
    EXPECT_EQ(PelmoInterfaceTypeFlags("_IPELMEvents"), TYPEFLAG_FDISPATCHABLE);
    // Counts catalogued interfaces that lack the nonextensible flag, so a flag changed on one
    // class shows up even if its interface is not named above.
    int extensible = 0;
    for (const PelmoClassInfo& info : PelmoClassCatalogue())
        extensible += (PelmoInterfaceTypeFlags(info.interfaceName) & TYPEFLAG_FNONEXTENSIBLE) == 0;
    EXPECT_EQ(extensible, 6);
}

} // namespace
