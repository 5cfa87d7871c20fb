// With the UseTypeLibNames switch on, child collections are named after their owner's property.
#include "SampleTree.h"

#include "pelmo/PelmoModule.h"
#include "pelmo/TypeLibName.h"

#include "win/Registry.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace sample;

namespace {

// Fixture for tests that flip a registry switch whose value is cached in the process. The
// TempFolder names XDG_CONFIG_HOME, and the cache is reset after each write and each test.
class NamingTest : public ::testing::Test
{
protected:
    // Without this, the next test in the same process could still see the value that this one
    // cached.
    void TearDown() override { ResetUseTypeLibNamesCache(); }
    static void Switch(DWORD value)
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo"), ERROR_SUCCESS);
        key.SetDWORDValue("UseTypeLibNames", value);
        // Must follow the write: a value cached earlier would otherwise hide the new one.
        ResetUseTypeLibNamesCache();
    }
    // Reads the name by its dispatch ID. A result that is not a string gives "?", so the
    // comparison fails instead of reading the wrong member of the variant.
    static std::u16string NameOf(IDispatch* object)
    {
        com::ComVariant name;
        com::GetPropertyByDispid(object, PQ_DISPNAME, &name);
        return V_VT(&name) == VT_BSTR ? std::u16string(com::BstrView(V_BSTR(&name))) : u"?";
    }

    const sorvan::testing::TempFolder folder{"pelmo-naming", {"XDG_CONFIG_HOME"}};
};

TEST_F(NamingTest, ChildrenTakeTheirOwnersPropertyNames)
{
    for (DWORD on : {0u, 1u}) {
        SCOPED_TRACE(on);
        Switch(on);
        // A new root in each round, so that its collections are created under the value just set.
        auto root = NewRoot();
        com::ComPtr<ISampleFolders> folders;
        ASSERT_EQ(root->get_Folders(folders.Put()), S_OK);
        EXPECT_EQ(NameOf(folders.Get()), on ? u"Folders" : u"FOLDERS");
        com::ComPtr<ISampleFolder> item;
        ASSERT_EQ(folders->Add(com::ComBstr(u"F"), item.Put()), S_OK);
        com::ComPtr<ISampleNotes> notes;
        ASSERT_EQ(item->get_Notes(notes.Put()), S_OK);
        EXPECT_EQ(NameOf(notes.Get()), on ? u"Notes" : u"NOTES");
    }
}

// A name the file held is replaced on every get, without counting as a change.
TEST_F(NamingTest, StoredNameIsReplacedWithoutAChange)
{
    Switch(1);
    auto root = NewRoot();
    auto* impl = static_cast<CSampleRoot*>(root.Get());
    com::ComPtr<ISampleFolders> folders;
    ASSERT_EQ(root->get_Folders(folders.Put()), S_OK);
    impl->m_nodeFolders->m_pName = std::make_shared<const std::u16string>(u"Other");
    // The first get created the collection, which marks the root modified. Cleared here, so that
    // the flag checked below can only come from the second get.
    impl->m_bModified = false;
    com::ComPtr<ISampleFolders> again;
    ASSERT_EQ(root->get_Folders(again.Put()), S_OK);
    EXPECT_EQ(NameOf(again.Get()), u"Folders");
    com::ComVariant modified;
    root->get_Modified(&modified);
    EXPECT_EQ(V_BOOL(&modified), VARIANT_FALSE);
}

TEST_F(NamingTest, WithoutTypeInformationTheClassNameIsUsed)
{
    EXPECT_EQ(GetTypeLibName(nullptr, ISampleNotes::iid), u"SampleNotes");
    // An interface that yields no class name gives an empty string, not an error.
    EXPECT_EQ(GetTypeLibName(nullptr, IID_IDispatch), u"");
}

} // namespace
