// Root defaults, settings, identity tests, change notification and the event connection point.
#include "SampleTree.h"

#include "../PelmoTestClasses.h"
#include "pelmo/MemoryStream.h"

#include "com/EnumVariant.h"

#include <gtest/gtest.h>

using namespace sample;
using pelmo_test::CRecordingSink;
using pelmo_test::ReceivedEvent;

namespace {

// The cast is not checked at run time, so pass only roots that NewRoot made.
CSampleRoot* Impl(ISampleRoot* root)
{
    return static_cast<CSampleRoot*>(root);
}

TEST(RootBase, FreshRootDefaults)
{
    auto root = NewRoot();
    ASSERT_TRUE(root);
    // Starts at a value that none of the getters below is expected to return, so a getter that
    // left it alone would show.
    LONG value = -1;
    EXPECT_EQ(root->get_VersionSupport(&value), S_OK);
    EXPECT_EQ(value, PQ_VER_DEPRECATED);
    EXPECT_EQ(root->get_AccessMode(&value), S_OK);
    EXPECT_EQ(value, PQ_EXCLUSIVE_READWRITE);
    EXPECT_EQ(root->get_SafeArrayType(&value), S_OK);
    EXPECT_EQ(value, PQ_R4);
    EXPECT_EQ(root->get_CacheLowerBound(&value), S_OK);
    // Both bounds start at the largest LONG. SetCacheBounds refuses equal bounds, 5 and 5 for
    // example, so this pair is a starting state and not one that a client can set in this way.
    EXPECT_EQ(value, 2147483647);
    EXPECT_EQ(root->get_CacheUpperBound(&value), S_OK);
    EXPECT_EQ(value, 2147483647);
    com::ComVariant modified;
    EXPECT_EQ(root->get_Modified(&modified), S_OK);
    EXPECT_EQ(V_VT(&modified), VT_BOOL);
    EXPECT_EQ(V_BOOL(&modified), VARIANT_FALSE);
    com::ComBstr id;
    EXPECT_EQ(root->get_ID(id.Put()), S_OK);
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(id.Length(), 38u);
    com::ComBstr iid;
    EXPECT_EQ(root->get_InterfaceID(iid.Put()), S_OK);
    EXPECT_EQ(iid.View(), u"{436EEFBE-A93F-411A-AE2B-5F41D14E2804}");
    // The root's own node is in its directory from the start.
    EXPECT_NE(Impl(root.Get())->m_store.FindNode(Impl(root.Get())->m_node->m_id), nullptr);
}

TEST(RootBase, AccessModeMapsEveryValue)
{
    // Each row gives the value put, the word stored for it and the value read back. Unknown values
    // are not refused: 0 and 99 both store 0x12, the word for exclusive read and write, and
    // therefore read back as 3.
    const struct
    {
        LONG put;
        DWORD stored;
        LONG read;
    } cases[] = {{PQ_SHARE_READ, 0x10040, 1},
                 {PQ_SHARE_READWRITE, 0x10022, 2},
                 {PQ_EXCLUSIVE_READWRITE, 0x12, 3},
                 {0, 0x12, 3},
                 {99, 0x12, 3}};
    auto root = NewRoot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.put);
        EXPECT_EQ(root->put_AccessMode(c.put), S_OK);
        EXPECT_EQ(Impl(root.Get())->m_dwAccessMode, c.stored);
        LONG read = 0;
        root->get_AccessMode(&read);
        EXPECT_EQ(read, c.read);
    }
}

TEST(RootBase, SafeArrayTypeAcceptsOnlyThree)
{
    auto root = NewRoot();
    // PQ_R4 has to stay last: the loop over the refused values expects to find it still set.
    for (LONG good : {PQ_VT, PQ_R8, PQ_R4}) {
        EXPECT_EQ(root->put_SafeArrayType(good), S_OK);
        LONG read = 0;
        root->get_SafeArrayType(&read);
        EXPECT_EQ(read, good);
    }
    for (LONG bad : {LONG{PQ_UI1}, LONG{0}, LONG{3}}) {
        EXPECT_EQ(root->put_SafeArrayType(bad), E_INVALIDARG);
        LONG read = 0;
        root->get_SafeArrayType(&read);
        EXPECT_EQ(read, PQ_R4);
    }
}

TEST(RootBase, CacheBoundsAreChecked)
{
    auto root = NewRoot();
    EXPECT_EQ(root->SetCacheBounds(1, 2), S_OK);
    LONG lower = 0, upper = 0;
    root->get_CacheLowerBound(&lower);
    root->get_CacheUpperBound(&upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 2);
    // The lower bound must be at least 1 and less than the upper one. 0 and -1 break the first
    // rule, the pairs 5, 5 and 6, 5 the second.
    for (auto [l, u] : {std::pair{0, 5}, {5, 5}, {6, 5}, {-1, 5}}) {
        SCOPED_TRACE(l);
        EXPECT_EQ(root->SetCacheBounds(l, u), static_cast<HRESULT>(0x80040FB3));
    }
    root->get_CacheLowerBound(&lower);
    // A refused call leaves the earlier bounds in place, here the 1 set at the start.
    EXPECT_EQ(lower, 1);
}

TEST(RootBase, IdentityTests)
{
    auto root = NewRoot();
    auto other = NewRoot();
    LONG answer = -1;
    EXPECT_EQ(root->IsSame(root.Get(), &answer), S_OK);
    EXPECT_EQ(answer, 1);
    // The answer "no" comes back twice, as S_FALSE, which is still a success code, and as 0 in the
    // out parameter.
    EXPECT_EQ(root->IsSame(other.Get(), &answer), S_FALSE);
    EXPECT_EQ(answer, 0);
    // A null object is simply not the same, and the null out pointer is tolerated.
    EXPECT_EQ(root->IsSame(nullptr, nullptr), S_FALSE);
    // Two new roots have different ids, so this is false until the id is copied over below.
    EXPECT_EQ(root->IsSameID(other.Get(), &answer), S_FALSE);
    // Same id, another object: as after opening one file twice.
    Impl(other.Get())->m_node->m_id = Impl(root.Get())->m_node->m_id;
    EXPECT_EQ(root->IsSameID(other.Get(), &answer), S_OK);
    EXPECT_EQ(answer, 1);
    // An object of another class is not asked for its ID.
    com::ComPtr<ISampleFolders> folders;
    root->get_Folders(folders.Put());
    EXPECT_EQ(root->IsSameID(folders.Get(), &answer), S_FALSE);
    EXPECT_EQ(answer, 0);
}

TEST(RootBase, FindIdAndLoad)
{
    auto root = NewRoot();
    com::ComBstr id;
    root->get_ID(id.Put());
    com::ComVariant found;
    // The lookup works on a root without any children because the root's own node is in its
    // directory.
    EXPECT_EQ(root->FindID(id, &found), S_OK);
    ASSERT_EQ(V_VT(&found), VT_DISPATCH);
    EXPECT_TRUE(com::IsSameObject(V_DISPATCH(&found), root.Get()));
    com::ComVariant none;
    // Text that does not parse as an id counts as "not found": S_FALSE with the variant left
    // empty. Null arguments, in contrast, are errors.
    EXPECT_EQ(root->Load(com::ComBstr(u"not an id"), &none), S_FALSE);
    EXPECT_EQ(V_VT(&none), VT_EMPTY);
    EXPECT_EQ(root->FindID(nullptr, &none), E_POINTER);
    EXPECT_EQ(root->Load(id, nullptr), E_POINTER);
}

TEST(RootBase, ConnectionPointCodes)
{
    auto root = NewRoot();
    auto container = com::QueryAs<IConnectionPointContainer>(root.Get());
    ASSERT_TRUE(container);
    com::ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(IID__IPELMEvents, nullptr), E_POINTER);
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.Put()),
              static_cast<HRESULT>(0x80040200));
    ASSERT_EQ(container->FindConnectionPoint(IID__IPELMEvents, point.Put()), S_OK);
    IID iid{};
    point->GetConnectionInterface(&iid);
    EXPECT_TRUE(IsEqualIID(iid, IID__IPELMEvents));

    // A sink that does not answer the event interface cannot connect.
    auto* stranger = new pelmo_test::CTestRoot();
    // Not 0 at the start, to prove that a refused Advise writes 0 into the cookie.
    DWORD cookie = 7;
    EXPECT_EQ(point->Advise(stranger->Identity(), &cookie), static_cast<HRESULT>(0x80040202));
    EXPECT_EQ(cookie, 0u);
    // The raw pointer from new holds a reference that belongs to the test, so it is given back by
    // hand; the sinks below are treated the same way.
    stranger->Release();
    // A cookie that was never handed out is reported as an error.
    EXPECT_EQ(point->Unadvise(12345), static_cast<HRESULT>(0x80040200));

    auto* sink = new CRecordingSink();
    ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    sink->Release();
}

// The first child get creates the collection and delivers exactly one root event when the
// call returns; the second get makes nothing.
TEST(RootBase, FirstChildGetDeliversOneRootEvent)
{
    auto root = NewRoot();
    auto container = com::QueryAs<IConnectionPointContainer>(root.Get());
    com::ComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(IID__IPELMEvents, point.Put());
    auto* sink = new CRecordingSink();
    DWORD cookie = 0;
    // Connected before the first get, since the event to be counted comes from that call.
    ASSERT_EQ(point->Advise(sink, &cookie), S_OK);

    com::ComPtr<ISampleFolders> folders;
    ASSERT_EQ(root->get_Folders(folders.Put()), S_OK);
    auto events = sink->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, DISPID_RootChanged);
    EXPECT_TRUE(com::IsSameObject(events[0].item, root.Get()));
    com::ComBstr name;
    folders->get_Name(name.Put());
    EXPECT_EQ(name.View(), u"FOLDERS");
    com::ComVariant modified;
    root->get_Modified(&modified);
    // Creating a child collection counts as a change of the root, although the client only called
    // a getter.
    EXPECT_EQ(V_BOOL(&modified), VARIANT_TRUE);

    com::ComPtr<ISampleFolders> again;
    ASSERT_EQ(root->get_Folders(again.Put()), S_OK);
    EXPECT_TRUE(com::IsSameObject(again.Get(), folders.Get()));
    // Still the one event from before: the second get returned the same collection.
    EXPECT_EQ(sink->Events().size(), 1u);
    point->Unadvise(cookie);
    sink->Release();
}

TEST(RootBase, UntouchedRootContentIsTwoFlags)
{
    auto root = NewRoot();
    com::ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(nullptr, false, stream.Put()), S_OK);
    ASSERT_EQ(Impl(root.Get())->SaveRoot(stream.Get()), S_OK);
    // Two bytes of zero for each of the two child collections, Folders and Loose. Neither exists
    // yet, so no id or Locks follows its flag, and SaveRoot itself puts no version word in front.
    EXPECT_EQ(*MemoryStreamBlock(stream.Get()), (std::vector<BYTE>{0, 0, 0, 0}));
}

TEST(RootBase, DescendantsEnumYieldsChildrenInOrder)
{
    auto root = NewRoot();
    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(root->get_NewDescendantsEnum(unknown.Put()), S_OK);
    auto enumeration = com::QueryAs<IEnumVARIANT>(unknown.Get());
    ASSERT_TRUE(enumeration);
    // Plain variants, uninitialised until Next fills them. Only the first fetched entries may be
    // read, and they must be cleared by hand because each holds a reference.
    VARIANT items[10];
    ULONG fetched = 0;
    // S_FALSE because fewer items came back than were asked for: 2 of 10.
    EXPECT_EQ(enumeration->Next(10, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_TRUE(com::QueryAs<ISampleFolders>(V_DISPATCH(&items[0])));
    EXPECT_TRUE(com::QueryAs<ISampleNotes>(V_DISPATCH(&items[1])));
    for (ULONG i = 0; i < fetched; ++i)
        VariantClear(&items[i]);
    // At the end there is nothing to deliver. The null count pointer is allowed here because only
    // one item is asked for.
    EXPECT_EQ(enumeration->Next(1, items, nullptr), S_FALSE);
    enumeration->Reset();
    EXPECT_EQ(enumeration->Skip(2), S_FALSE);
}

} // namespace
