/*
 * Checks how a reference to a child node is written as bytes and resolved against an object store
 * on reading, and how a sink derived from the described event interface hears queued events. The
 * reference tests share a pattern: build a node, write it with WriteChildReference, then read the
 * same bytes through fresh span readers against stores that know the id, do not know it, or hold
 * it under another class. The event test queues on the thread's CEventQueue under a CDataLock and
 * looks at the sink only after the guard's scope has closed.
 */
#include "PelmoTestClasses.h"

#include "pelmo/ChildReference.h"
#include "pelmo/PelmoErrors.h"
#include "pelmo/PelmoEvents.h"

#include <gtest/gtest.h>

using namespace pelmo_test;

namespace {

TEST(ChildReference, PresentAbsentAndDropped)
{
    auto child = MakeNode<CTestItems>(MakeObjectId("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    child->m_nLocks = 3;
    CByteVectorWriter writer;
    ASSERT_EQ(WriteChildReference(writer, child.get()), S_OK);
    ASSERT_EQ(WriteChildReference(writer, nullptr), S_OK);
    // A present reference takes 22 bytes: a 2-byte flag, the 16-byte id and a 4-byte lock count.
    // An absent one is the flag alone, so the two make 24.
    ASSERT_EQ(writer.Bytes().size(), 2u + 20 + 2);
    EXPECT_EQ(writer.Bytes()[0], 1);
    // The id starts at offset 2 with its first field in little-endian order, so 0x00112233 puts
    // 0x33 first. The lock count follows at 2 + 16 = 18.
    EXPECT_EQ(writer.Bytes()[2], 0x33);
    EXPECT_EQ(writer.Bytes()[18], 3);

    // Read from the file: the directory's node is taken, Locks stored in it.
    CObjectStore store;
    store.RegisterNode(child.get(), true);
    // Cleared so that the 3 seen after the read can only have come from the bytes.
    child->m_nLocks = 0;
    {
        CByteSpanReader reader(writer.Bytes());
        TInstancePtr<CObjectNode> read;
        ASSERT_EQ(
            ReadChildReference(reader, &store, true, &CObjectNodeT<CTestItems>::Create, &read),
            S_OK);
        EXPECT_EQ(read.get(), child.get());
        EXPECT_EQ(child->m_nLocks, 3);
        // The same reader goes on at byte 22, where the absent flag stands. Absence is a success
        // with a null result, not an error.
        TInstancePtr<CObjectNode> absent;
        ASSERT_EQ(
            ReadChildReference(reader, &store, true, &CObjectNodeT<CTestItems>::Create, &absent),
            S_OK);
        EXPECT_FALSE(absent);
    }

    // An id the directory does not know gets a new node registered without parent.
    CObjectStore empty;
    {
        CByteSpanReader reader(writer.Bytes());
        TInstancePtr<CObjectNode> read;
        ASSERT_EQ(
            ReadChildReference(reader, &empty, true, &CObjectNodeT<CTestItems>::Create, &read),
            S_OK);
        ASSERT_TRUE(read);
        EXPECT_NE(read.get(), child.get());
        EXPECT_EQ(read->m_id, child->m_id);
        EXPECT_EQ(read->m_nLocks, 3);
        EXPECT_EQ(empty.FindNode(child->m_id), read.get());
        EXPECT_TRUE(empty.GetParentId(child->m_id).IsNull());
        // The local pointer accounts for one count, which leaves one for the registration.
        EXPECT_EQ(read->GetRefCount(), 2);
    }

    // A copy's load reads and drops the reference.
    CByteSpanReader reader(writer.Bytes());
    TInstancePtr<CObjectNode> dropped;
    ASSERT_EQ(
        ReadChildReference(reader, &empty, false, &CObjectNodeT<CTestItems>::Create, &dropped),
        S_OK);
    EXPECT_FALSE(dropped);
    // Dropping still consumes the whole 22-byte reference, so whatever follows it in the stream is
    // read from the right place.
    EXPECT_EQ(reader.Remaining(), 2u);

    // Ten bytes hold the flag and only eight of the id's sixteen bytes, so the read runs out
    // inside the id.
    CByteSpanReader truncated(writer.Bytes().data(), 10);
    EXPECT_EQ(
        ReadChildReference(truncated, &empty, true, &CObjectNodeT<CTestItems>::Create, &dropped),
        STG_E_READFAULT);
}

// A sink built on the event interface's description hears the delivery's arguments in their
// declared order.
class CDescribedSink final : public com::DispatchImpl<_IPELMEvents>
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, _IPELMEvents::iid)) {
            *object = static_cast<_IPELMEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        // The new count is kept in a local because the member no longer exists once delete this
        // has run.
        const ULONG count = --m_nRefs;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT CollectionChanged(IUnknown* pRoot, IUnknown* pVal, LONG nType) override
    {
        calls.push_back({1, pRoot, pVal, nType});
        return S_OK;
    }
    HRESULT ItemChanged(IUnknown* pRoot, IUnknown* pVal, LONG nType) override
    {
        calls.push_back({2, pRoot, pVal, nType});
        return S_OK;
    }
    HRESULT RootChanged(IUnknown* pVal) override
    {
        // This event has no root or type argument, so null and -1 fill those places in the record;
        // the leading number tells which method was called.
        calls.push_back({3, nullptr, pVal, -1});
        return S_OK;
    }

    std::vector<ReceivedEvent> calls;

private:
    // Starts at 1 for the creator, who gives that reference back with Release.
    std::atomic<ULONG> m_nRefs{1};
};

TEST(EventInterface, DescribedSinksReceiveDeliveries)
{
    EXPECT_EQ(_IPELMEvents::Description().Name(), u"_IPELMEvents");
    EXPECT_EQ(_IPELMEvents::Description().HelpString(), u"PELMEvents Interface");
    ASSERT_EQ(_IPELMEvents::Description().Members().size(), 3u);

    auto* root = new CTestRoot();
    root->m_id = IdOf(1);
    // Both ids go into the root's directory, because events for an id it does not hold are
    // dropped.
    root->m_store.InsertEntry(IdOf(1), ObjectId{}, ToObjectId(CollectionTraits::kIid));
    root->m_store.InsertEntry(IdOf(2), ObjectId{}, ToObjectId(ItemTraits::kIid));
    auto* sink = new CDescribedSink();
    root->m_sinks.push_back(sink);
    IUnknown* item = root->Identity();
    {
        // The end of this scope is what delivers the two events, so the comparison has to stay
        // below it.
        CDataLock lock;
        CEventQueue* queue = CEventQueue::GetCurrent();
        queue->QueueEvent(root->Identity(), item, IdOf(2), PQ_EV_DATA_CHANGE, kItemChanged);
        queue->QueueEvent(root->Identity(), root->Identity(), IdOf(1), PQ_EV_DEFAULT, kRootChanged);
    }
    const std::vector<ReceivedEvent> expected = {
        {2, root->Identity(), item, PQ_EV_DATA_CHANGE},
        {3, nullptr, root->Identity(), -1},
    };
    EXPECT_EQ(sink->calls, expected);
    // Emptied before the sink's creation reference is given back, so the root cannot reach a sink
    // that is gone.
    root->m_sinks.clear();
    sink->Release();
    root->Release();
}

} // namespace

namespace {

// A reference read for a known class refuses an id the directory holds under another class
// (a damaged file) before it changes anything, and a class it cannot make.
TEST(ChildReference, KnownClassRefusesOtherClassesAndMissingFactories)
{
    const ObjectId id = MakeObjectId("{10112233-4455-6677-8899-AABBCCDDEEF0}");
    auto item = MakeNode<CTestItem>(id);
    item->m_nLocks = 1;
    auto reference = [&] {
        CByteVectorWriter writer;
        // Written from a CTestItems node under the very id the directory holds for a CTestItem, so
        // only the class differs.
        auto stored = MakeNode<CTestItems>(id);
        // Differs from the item's 1, so a count stored before the class check would show.
        stored->m_nLocks = 7;
        EXPECT_EQ(WriteChildReference(writer, stored.get()), S_OK);
        return writer.Bytes();
    }();

    CObjectStore store;
    store.RegisterNode(item.get(), true);
    {
        CByteSpanReader reader(reference);
        TInstancePtr<CObjectNode> read;
        EXPECT_EQ(ReadChildReferenceOf(reader, &store, true, &CObjectNodeT<CTestItems>::Create,
                                       CollectionTraits::kIid, &read),
                  PelmoErrorResult(IDS_E_FORMAT));
        EXPECT_FALSE(read);
        EXPECT_EQ(item->m_nLocks, 1);
    }
    // Shared by the next two blocks: after the read without a factory has failed, the same id can
    // still be created in this store.
    CObjectStore empty;
    {
        CByteSpanReader reader(reference);
        TInstancePtr<CObjectNode> read;
        EXPECT_EQ(
            ReadChildReferenceOf(reader, &empty, true, nullptr, CollectionTraits::kIid, &read),
            E_NOINTERFACE);
        EXPECT_FALSE(read);
    }
    {
        CByteSpanReader reader(reference);
        TInstancePtr<CObjectNode> read;
        ASSERT_EQ(ReadChildReferenceOf(reader, &empty, true, &CObjectNodeT<CTestItems>::Create,
                                       CollectionTraits::kIid, &read),
                  S_OK);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->m_nLocks, 7);
        EXPECT_EQ(empty.FindNode(id), read.get());
    }
}

} // namespace
