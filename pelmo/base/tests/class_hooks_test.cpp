/*
 * Runs an item class built on CCollectableHooks through one save and two loads over memory
 * streams, then calls hooks it does not override to pin down their default results. CHookedItem
 * writes its value and then its child reference and must read them in that same order; the object
 * store decides which node the child becomes. Both loads use one store, so the two loaded items
 * end up sharing a child node.
 */
#include "PelmoTestClasses.h"

#include "pelmo/ChildReference.h"
#include "pelmo/ClassHooks.h"
#include "pelmo/MemoryStream.h"
#include "pelmo/StreamAdapters.h"

#include <gtest/gtest.h>

using namespace pelmo_test;

namespace {

// An item class as the persistent classes fill the hooks: one value and one child collection.
class CHookedItem final : public CCollectableHooks
{
public:
    explicit CHookedItem(CObjectStore* store) : m_pStore(store) {}

    HRESULT Load(IStream* stream, DWORD schemaVersion, BOOL fromStore) override
    {
        CStreamReader reader(stream);
        m_nSchema = schemaVersion;
        HRESULT hr = reader.ReadValue(&m_nValue);
        // A failed value read skips the child, so m_child stays as it was and the first error is
        // returned.
        if (SUCCEEDED(hr))
            hr = ReadChildReference(reader, m_pStore, fromStore != FALSE,
                                    &CObjectNodeT<CTestItems>::Create, &m_child);
        return hr;
    }
    HRESULT Save(IStream* stream) override
    {
        CStreamWriter writer(stream);
        HRESULT hr = writer.WriteValue(m_nValue);
        if (SUCCEEDED(hr))
            hr = WriteChildReference(writer, m_child.get());
        return hr;
    }
    HRESULT DisplayName(BSTR* text) override
    {
        *text = SysAllocString(u"Hooked");
        return S_OK;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return IsEqualIID(iid, ItemTraits::kIid) || IsEqualIID(iid, IID__Collectable) ? S_OK
                                                                                      : S_FALSE;
    }

    // Held without ownership, so the store must outlive the item; the test declares the store
    // first for that reason.
    CObjectStore* m_pStore;
    LONG m_nValue = 0;
    DWORD m_nSchema = 0;
    TInstancePtr<CObjectNode> m_child;
};

TEST(ClassHooks, SaveLoadAndDefaults)
{
    CObjectStore store;
    CHookedItem original(&store);
    original.m_nValue = 42;
    original.m_child = MakeNode<CTestItems>(IdOf(5));
    original.m_child->m_nLocks = 2;

    auto image = std::make_shared<std::vector<BYTE>>();
    IStream* stream = nullptr;
    ASSERT_EQ(CreateMemoryStream(image, false, &stream), S_OK);
    ASSERT_EQ(original.Save(stream), S_OK);
    stream->Release();
    // Four bytes for the value, then the 22 bytes of a present child reference.
    EXPECT_EQ(image->size(), 4u + 2 + 20);

    // From the store: the child's node is registered and keeps its Locks.
    CHookedItem loaded(&store);
    ASSERT_EQ(CreateMemoryStream(image, true, &stream), S_OK);
    ASSERT_EQ(loaded.Load(stream, 1, TRUE), S_OK);
    stream->Release();
    EXPECT_EQ(loaded.m_nValue, 42);
    EXPECT_EQ(loaded.m_nSchema, 1u);
    ASSERT_TRUE(loaded.m_child);
    EXPECT_EQ(loaded.m_child->m_nLocks, 2);
    EXPECT_EQ(store.FindNode(IdOf(5)), loaded.m_child.get());

    // The copy engine's load goes through Load with the from-store flag set.
    CHookedItem copy(&store);
    ASSERT_EQ(CreateMemoryStream(image, true, &stream), S_OK);
    ASSERT_EQ(copy.LoadCopied(stream, 1, nullptr, FALSE), S_OK);
    stream->Release();
    // The first load registered this id, so the second takes the existing node instead of making
    // another.
    EXPECT_EQ(copy.m_child.get(), loaded.m_child.get());

    VARIANT out;
    // Set to something other than VT_EMPTY so that the later check shows the hook clearing the
    // variant.
    V_VT(&out) = VT_I4;
    EXPECT_EQ(loaded.GetChildCollection(0, &out), S_FALSE);
    EXPECT_EQ(V_VT(&out), VT_EMPTY);
    EXPECT_EQ(loaded.GetDependentLink(0, nullptr), E_POINTER);
    EXPECT_EQ(loaded.GetDependentLink(0, &out), S_FALSE);
    EXPECT_EQ(loaded.BeforeRemove(), S_OK);
    EXPECT_EQ(loaded.SaveChildren(TRUE), S_OK);
    EXPECT_EQ(loaded.InitNew(TRUE), S_OK);
    BSTR text = nullptr;
    // FQName is not overridden here and gives the DisplayName text; the caller owns the string and
    // frees it.
    ASSERT_EQ(loaded.FQName(&text), S_OK);
    EXPECT_EQ(com::BstrView(text), u"Hooked");
    SysFreeString(text);
    EXPECT_EQ(loaded.InterfaceSupportsErrorInfo(IID__Collectable), S_OK);
    EXPECT_EQ(loaded.InterfaceSupportsErrorInfo(IID__Collection), S_FALSE);
}

} // namespace
