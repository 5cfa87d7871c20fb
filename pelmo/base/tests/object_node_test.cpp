/*
 * Checks the life of an object node: its reference count, its identity, its links to root and
 * parent, and the live object made from it on demand. QueryObject creates the live object, hands
 * out the same one while it lives, and makes another after its final release. Counting errors and
 * misuse of node pointers must arrive as exceptions with a fixed code, while ordinary failures
 * come back as HRESULTs.
 */
#include "PelmoTestClasses.h"

#include "pelmo/MemoryStream.h"

#include <gtest/gtest.h>

using namespace pelmo_test;

namespace {

// Lets a test put a node's count where no caller could.
class CCountedNode : public CObjectNodeT<CTestItem>
{
public:
    // Goes around AddRef and Release, so the caller must set a count that fits the real references
    // before the node is let go.
    void ForceCount(std::int32_t count) { m_nRefCount = count; }
};

TEST(ObjectNode, FactoryNodeStartsEmptyWithOneReference)
{
    CObjectNode* node = CObjectNodeT<CTestItem>::Create();
    EXPECT_EQ(node->GetRefCount(), 1);
    EXPECT_TRUE(node->m_id.IsNull());
    EXPECT_EQ(node->m_nLocks, 0);
    EXPECT_EQ(node->m_pName, nullptr);
    EXPECT_FALSE(node->m_pRoot);
    EXPECT_FALSE(node->m_pParent);
    EXPECT_EQ(node->m_pLiveObject, nullptr);
    ObjectId iid;
    EXPECT_EQ(*node->GetInterfaceID(&iid), ToObjectId(ItemTraits::kIid));
    // Filled beforehand to show that a node without a parent leaves the destination as it was.
    ObjectId parent = IdOf(9);
    EXPECT_FALSE(node->GetParentId(&parent));
    EXPECT_EQ(parent, IdOf(9));
    IDispatch* dispatch = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(node->GetDispatch(&dispatch), nullptr);
    // Release returns what is left, so 0 means the factory's reference was the last one and the
    // node is gone.
    EXPECT_EQ(node->Release(), 0);
}

TEST(ObjectNode, NewObjectIdGivesDistinctIds)
{
    // Both begin with the null id, so the ids compared below come from NewObjectID.
    auto a = MakeNode<CTestItem>(ObjectId{});
    auto b = MakeNode<CTestItem>(ObjectId{});
    ASSERT_EQ(NewObjectID(a.get()), S_OK);
    ASSERT_EQ(NewObjectID(b.get()), S_OK);
    EXPECT_FALSE(a->m_id.IsNull());
    EXPECT_NE(a->m_id, b->m_id);
    // Its GUID text names it again.
    EXPECT_EQ(ObjectIdFromText(ObjectIdToGuidText(a->m_id).c_str()), a->m_id);
    EXPECT_EQ(NewObjectID(nullptr), E_POINTER);
}

TEST(ObjectNode, CountingMisuseThrowsCodeTwo)
{
    // Made without the factory, so its count is zero and the very first Release is one too many.
    auto* node = new CCountedNode();
    EXPECT_THROW(
        {
            try {
                // The inner handler checks the code and throws again, because EXPECT_THROW can
                // check the type alone.
                node->Release();
            } catch (const CSorvanException& e) {
                EXPECT_EQ(e.GetCode(), 2);
                throw;
            }
        },
        CSorvanException);
    node->ForceCount(-1);
    try {
        node->AddRef();
        ADD_FAILURE() << "AddRef on a negative count";
    } catch (const CSorvanException& e) {
        EXPECT_EQ(e.GetCode(), 2);
    }
    // The misuse above never destroyed the node. A count of one lets an ordinary Release do it.
    node->ForceCount(1);
    node->Release();
}

TEST(ObjectNode, EmptyNodePointerThrowsCodeOne)
{
    CNodePtr<CTestItem> empty;
    try {
        (void)empty->m_id;
        ADD_FAILURE() << "dereferenced an empty node pointer";
    } catch (const CSorvanException& e) {
        EXPECT_EQ(e.GetCode(), 1);
    }
    // Attaching a second node to a pointer that holds one is refused with code 4.
    CNodePtr<CTestItem> held;
    // Attach takes over the factory's reference, so the test does not release this node itself.
    held.Attach(CObjectNodeT<CTestItem>::Create());
    CObjectNode* other = CObjectNodeT<CTestItem>::Create();
    try {
        held.Attach(other);
        ADD_FAILURE() << "attached over a held node";
    } catch (const CSorvanException& e) {
        EXPECT_EQ(e.GetCode(), 4);
    }
    // The refused Attach left this reference with the caller.
    other->Release();
}

TEST(ObjectNode, QueryObjectCreatesOnceAndAgainAfterFinalRelease)
{
    auto node = MakeNode<CTestItem>(IdOf(1));
    // The downcast holds because MakeNode was asked for a CTestItem node; QueryObject is reached
    // through the typed class.
    auto* typed = static_cast<CObjectNodeT<CTestItem>*>(node.get());
    CTestItem::ClassInterface* first = nullptr;
    // Passing true demands a root, and null is none. The next line passes null as the destination
    // instead.
    EXPECT_EQ(typed->QueryObject(&first, nullptr, true), E_POINTER);
    EXPECT_EQ(typed->QueryObject(nullptr, nullptr, false), E_POINTER);
    ASSERT_EQ(typed->QueryObject(&first, nullptr, false), S_OK);
    // The node's count is the test's reference plus one owned by the live object.
    EXPECT_EQ(node->GetRefCount(), 2) << "the live object holds the node";
    EXPECT_EQ(node->m_pLiveObject, first);

    CTestItem::ClassInterface* second = nullptr;
    // The second call finds the living object and adds a reference to it, so both pointers must be
    // released.
    ASSERT_EQ(typed->QueryObject(&second, nullptr, false), S_OK);
    EXPECT_EQ(first, second);
    second->Release();
    first->Release();
    // The node's pointer to its live object is not a counted one. Otherwise the two would keep
    // each other alive, and releasing both callers' references would not end the object.
    EXPECT_EQ(node->m_pLiveObject, nullptr);
    EXPECT_EQ(node->GetRefCount(), 1);
    EXPECT_EQ(CTestItem::s_alive, 0);

    ASSERT_EQ(typed->QueryObject(&first, nullptr, false), S_OK);
    EXPECT_NE(node->m_pLiveObject, nullptr);
    first->Release();

    // A failing creation gives its code and leaves the node without a live object.
    CTestItem::s_failCreation = true;
    // The pointer still holds the address of the released object, so the null check below shows
    // that a failed call clears it.
    EXPECT_EQ(typed->QueryObject(&first, nullptr, false), E_OUTOFMEMORY);
    CTestItem::s_failCreation = false;
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(node->m_pLiveObject, nullptr);
}

TEST(ObjectNode, QueryObjectKeepsTheFirstRoot)
{
    CTestRoot* rootA = new CTestRoot();
    CTestRoot* rootB = new CTestRoot();
    auto node = MakeNode<CTestItems>(IdOf(2));
    auto* typed = static_cast<CObjectNodeT<CTestItems>*>(node.get());
    CTestItems::ClassInterface* object = nullptr;
    ASSERT_EQ(typed->QueryObject(&object, rootA->Identity(), true), S_OK);
    object->Release();
    // The first object is already gone, so this call creates a new one and offers another root.
    // The root already in the node must win.
    ASSERT_EQ(typed->QueryObject(&object, rootB->Identity(), true), S_OK);
    object->Release();
    EXPECT_EQ(node->m_pRoot.Get(), rootA->Identity());
    // The node gives up its root while the test still holds a reference to it.
    node->m_pRoot = nullptr;
    rootA->Release();
    rootB->Release();
}

TEST(ObjectNode, ParentIdComesFromTheParentsIdProperty)
{
    // The bytes of this id are all different, so one lost or swapped on its way through the
    // parent's property would show.
    auto collection = MakeNode<CTestItems>(MakeObjectId("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    CTestItems::ClassInterface* parent = nullptr;
    ASSERT_EQ(static_cast<CObjectNodeT<CTestItems>*>(collection.get())
                  ->QueryObject(&parent, nullptr, false),
              S_OK);
    auto item = MakeNode<CTestItem>(IdOf(3));
    item->m_pParent = parent;
    ObjectId parentId;
    ASSERT_TRUE(item->GetParentId(&parentId));
    EXPECT_EQ(parentId, collection->m_id);
    // The link goes first, so the item never points at a parent that has been destroyed.
    item->m_pParent = nullptr;
    parent->Release();
}

TEST(ObjectNode, WriteIdentityIsTwentyBytes)
{
    auto node = MakeNode<CTestItem>(MakeObjectId("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    // Four different bytes make the byte order visible: the number is written as 04 03 02 01.
    node->m_nLocks = 0x01020304;
    IStream* stream = nullptr;
    // The stream shares this block, so what was written can still be read after the stream is
    // released.
    auto block = std::make_shared<std::vector<BYTE>>();
    ASSERT_EQ(CreateMemoryStream(block, false, &stream), S_OK);
    ASSERT_EQ(node->WriteIdentity(stream), S_OK);
    stream->Release();
    // Sixteen bytes of id in memory order, then the lock count in four bytes, low byte first.
    const std::vector<BYTE> expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99,
                                        0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(*block, expected);

    // A stream that refuses writes gives its failure.
    ASSERT_EQ(CreateMemoryStream(block, true, &stream), S_OK);
    // The second argument of CreateMemoryStream was true this time, which makes the stream
    // read-only.
    EXPECT_EQ(node->WriteIdentity(stream), STG_E_ACCESSDENIED);
    stream->Release();
}

TEST(ObjectNode, UnknownToObjectFindsTheImplementation)
{
    auto node = MakeNode<CTestItem>(IdOf(4));
    CTestItem::ClassInterface* object = nullptr;
    ASSERT_EQ(
        static_cast<CObjectNodeT<CTestItem>*>(node.get())->QueryObject(&object, nullptr, false),
        S_OK);
    // The result brings no reference of its own. It is good for as long as object is held, and
    // object alone is released.
    CTestItem* implementation = UnknownToObject<CTestItem>(object);
    ASSERT_NE(implementation, nullptr);
    EXPECT_EQ(implementation->NodePtr().Get(), node.get());
    // Asking for the wrong class gives null and not a miscast pointer, and so does a null input.
    EXPECT_EQ(UnknownToObject<CTestItems>(object), nullptr) << "an object of another class";
    EXPECT_EQ(UnknownToObject<CTestItem>(nullptr), nullptr);
    object->Release();
}

} // namespace
