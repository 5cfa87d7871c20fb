// The specifications library's root: its defaults and the root content it writes.
#include "ClassTestSupport.h"

using namespace class_test;

namespace {

// Checks a fresh library's defaults in memory, then saves and closes it, reads two root streams
// straight from the file and opens the file again through a second object.
TEST(SpecificationsRoot, DefaultsAndUntouchedContentOfFourBytes)
{
    TempFolder folder;
    auto specifications = NewSpecifications();
    ASSERT_TRUE(specifications);
    const auto& node = static_cast<CSpecifications*>(specifications.Get())->m_node;
    ASSERT_TRUE(node->m_pName);
    EXPECT_EQ(*node->m_pName, u"SPECIFICATIONS");

    auto support = com::QueryAs<ISupportErrorInfo>(specifications.Get());
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ISpecifications::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Root), S_OK);
    // S_FALSE is itself a success code, so the exact value is compared; a SUCCEEDED test could not
    // tell this answer from S_OK.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IProject::iid), S_FALSE);
    EXPECT_EQ(specifications->get_Configs(nullptr), E_POINTER);

    ASSERT_EQ(specifications->SaveFileAs(folder.File("library.pql")), S_OK);
    ASSERT_EQ(specifications->CloseFile(), S_OK);
    // Starts as a failure so that S_OK below can only come from ReadStream.
    HRESULT hr = E_FAIL;
    const auto root = ReadStream(folder.Path() / "library.pql", u"ROOT", &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(root.size(), 20u + 4u);
    const auto v200 = ReadStream(folder.Path() / "library.pql", u"ROOT-V200", &hr);
    // Must stop the test on a mismatch: the iterator arithmetic below needs 28 bytes, with the
    // four content bytes at offsets 24 to 27.
    ASSERT_EQ(v200.size(), 24u + 4u);
    EXPECT_EQ(std::vector<BYTE>(v200.begin(), v200.begin() + 4), Bytes().U32(0x90001000).Get());
    EXPECT_EQ(std::vector<BYTE>(v200.begin() + 24, v200.end()), std::vector<BYTE>(4, 0));

    auto reopened = NewSpecifications();
    EXPECT_EQ(reopened->OpenFile(folder.File("library.pql")), S_OK);
}

TEST(SpecificationsRoot, CreatableThroughTheModule)
{
    com::ComPtr<IClassFactory> factory;
    // Asserted because the factory is dereferenced next.
    ASSERT_EQ(DllGetClassObject(CLSID_Specifications, IID_IClassFactory, factory.PutVoid()), S_OK);
    com::ComPtr<ISpecifications> made;
    EXPECT_EQ(factory->CreateInstance(nullptr, ISpecifications::iid, made.PutVoid()), S_OK);
    EXPECT_TRUE(made);
}

} // namespace
