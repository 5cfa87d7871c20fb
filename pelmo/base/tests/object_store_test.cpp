/*
 * Checks how CObjectStore lists nodes by id and caches their stream images until they are written
 * to a storage. Caching an image may push the charged size to the upper bound; images are then
 * written newest first until the lower bound is met, and the storage is committed. A fake storage
 * records stream names, modes and commits and can refuse writes, which shows the order of eviction
 * and that a refused image stays in memory. The last test repeats eviction with a real file.
 */
#include "PelmoTestClasses.h"

#include "pelmo/MemoryStream.h"

#include "com/ErrorInfo.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <unistd.h>

using namespace pelmo_test;

namespace {

// A storage that keeps its streams in memory, counts commits and can refuse writes.
class CFakeStorage final : public IStorage
{
public:
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG count = --m_nRefs;
        if (count == 0)
            delete this;
        return count;
    }
    // The mode is noted before the refusal check, so refused attempts appear in m_createModes but
    // not in m_order.
    HRESULT CreateStream(const WCHAR* name, DWORD mode, DWORD, DWORD, IStream** stream) override
    {
        m_createModes.push_back(mode);
        const std::u16string key(name);
        if (m_failing.count(key) || m_failAll)
            return STG_E_MEDIUMFULL;
        auto& block = m_streams[key];
        // A new block replaces the old content under this name, as creating over an existing
        // stream should. It is shared with the returned stream, so later writes appear in
        // m_streams.
        block = std::make_shared<std::vector<BYTE>>();
        m_order.push_back(key);
        return CreateMemoryStream(block, false, stream);
    }
    HRESULT OpenStream(const WCHAR* name, void*, DWORD, DWORD, IStream** stream) override
    {
        const auto it = m_streams.find(name);
        if (it == m_streams.end())
            return STG_E_FILENOTFOUND;
        // Opened streams are read-only views of the stored block, whatever mode was asked for.
        return CreateMemoryStream(it->second, true, stream);
    }
    HRESULT Commit(DWORD) override
    {
        // Streams are visible in m_streams without a commit, so a forgotten commit shows up in
        // this counter alone.
        ++m_nCommits;
        return S_OK;
    }
    HRESULT Revert() override { return S_OK; }
    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        *stat = STATSTG{};
        return S_OK;
    }

    std::map<std::u16string, ImageBlock> m_streams;
    std::vector<std::u16string> m_order;
    std::vector<DWORD> m_createModes;
    // Names refused one by one; m_failAll refuses them all.
    std::set<std::u16string> m_failing;
    bool m_failAll = false;
    int m_nCommits = 0;

private:
    ~CFakeStorage() override = default;
    // Born with one reference, which the fixture holds from SetUp until TearDown.
    std::atomic<ULONG> m_nRefs{1};
};

ImageBlock Image(std::size_t size, BYTE fill)
{
    // The fill byte marks the image, so a test can tell whose bytes ended up in a stream.
    return std::make_shared<std::vector<BYTE>>(size, fill);
}

class ObjectStoreTest : public testing::Test
{
protected:
    void SetUp() override { m_storage = new CFakeStorage(); }
    void TearDown() override { m_storage->Release(); }

    void Add(int n)
    {
        // The test keeps its own reference next to the store's, so a count of 1 later proves that
        // the store let go. Nodes sit in the order they were added: Add(1) first means m_nodes[0]
        // has id 1.
        m_nodes.push_back(MakeNode<CTestItem>(IdOf(n)));
        m_store.RegisterNode(m_nodes.back().get(), true);
    }
    std::u16string Name(int n) { return ObjectIdStreamName(IdOf(n)); }

    CObjectStore m_store;
    CFakeStorage* m_storage = nullptr;
    std::vector<TInstancePtr<CObjectNode>> m_nodes;
};

TEST_F(ObjectStoreTest, NewStoreDefaults)
{
    // Both bounds start at the largest signed 32-bit number, so nothing is evicted until a test
    // sets smaller ones.
    EXPECT_EQ(m_store.LowerBound(), 0x7FFFFFFFu);
    EXPECT_EQ(m_store.UpperBound(), 0x7FFFFFFFu);
    EXPECT_EQ(m_store.CacheSize(), 0u);
    // An id the store has never seen counts as removed.
    EXPECT_EQ(m_store.IsRemoved(IdOf(1)), 1u);
    EXPECT_TRUE(m_store.GetParentId(IdOf(1)).IsNull());
    EXPECT_EQ(m_store.GetObject(IdOf(1), nullptr), nullptr);
}

TEST_F(ObjectStoreTest, CacheSizeChargesEveryEntry)
{
    Add(1);
    Add(2);
    // An entry is charged 92 bytes even without an image, so two entries cost 184.
    EXPECT_EQ(m_store.CacheSize(), 2u * 92);
    ASSERT_EQ(m_store.CacheImage(nullptr, 0, IdOf(1), Image(10, 1), 1), S_OK);
    EXPECT_EQ(m_store.CacheSize(), 2u * 92 + 10);
    ASSERT_EQ(m_store.CacheImage(nullptr, 0, IdOf(1), Image(4, 1), 1), S_OK);
    // The old 10 bytes are taken off before the new 4 are added; a plain sum would give 14.
    EXPECT_EQ(m_store.CachedBytes(), 4u) << "a new image replaces the old one";
    // An id that is not in the directory takes nothing over.
    ASSERT_EQ(m_store.CacheImage(m_storage, 0x12, IdOf(9), Image(100, 1), 1), S_OK);
    EXPECT_EQ(m_store.CachedBytes(), 4u);
    EXPECT_EQ(m_store.Directory().size(), 2u);
}

TEST_F(ObjectStoreTest, TightBoundsEvictEverythingAndCommitOnce)
{
    for (int n = 1; n <= 3; ++n)
        Add(n);
    // Three entries alone are charged 276, so the size can't fall to the lower bound and eviction
    // runs until no image is left.
    m_store.SetBounds(1, 2);
    ASSERT_EQ(m_store.CacheImage(nullptr, 0, IdOf(1), Image(5, 1), 1), S_OK);
    ASSERT_EQ(m_store.CacheImage(nullptr, 0, IdOf(2), Image(5, 2), 1), S_OK);
    EXPECT_EQ(m_store.CachedBytes(), 10u) << "no storage: nothing evicted";
    // The first call with a storage also writes the images that were cached without one.
    ASSERT_EQ(m_store.CacheImage(m_storage, 0x12, IdOf(3), Image(5, 3), 1), S_OK);
    EXPECT_EQ(m_store.CachedBytes(), 0u);
    EXPECT_EQ(m_store.FirstImage(), nullptr);
    // One commit covers all three streams.
    EXPECT_EQ(m_storage->m_nCommits, 1);
    EXPECT_EQ(m_storage->m_order, (std::vector<std::u16string>{Name(3), Name(2), Name(1)}));
    for (DWORD mode : m_storage->m_createModes)
        EXPECT_EQ(mode, 0x12u | STGM_CREATE);
    EXPECT_EQ(*m_storage->m_streams[Name(2)], std::vector<BYTE>(5, 2));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(m_store.FindEntry(IdOf(n))->unsavedFlags, 0u);
}

TEST_F(ObjectStoreTest, EvictionWritesNewestFirstDownToTheLowerBound)
{
    for (int n = 1; n <= 3; ++n)
        Add(n);
    // Entries cost 276; images A, B, C of 100 bytes each.
    m_store.SetBounds(276 + 150, 276 + 300);
    ASSERT_EQ(m_store.CacheImage(m_storage, 0x12, IdOf(1), Image(100, 'A'), 1), S_OK);
    ASSERT_EQ(m_store.CacheImage(m_storage, 0x12, IdOf(2), Image(100, 'B'), 1), S_OK);
    EXPECT_EQ(m_storage->m_nCommits, 0);
    // C makes the size exactly 576, so reaching the upper bound is enough to start. Writing C
    // leaves 476, still above 426; writing B leaves 376, and the loop stops.
    ASSERT_EQ(m_store.CacheImage(m_storage, 0x12, IdOf(3), Image(100, 'C'), 1), S_OK);
    // C, then B: 276 + 100 is at or below the lower bound, so A stays.
    EXPECT_EQ(m_storage->m_order, (std::vector<std::u16string>{Name(3), Name(2)}));
    EXPECT_EQ(m_store.CachedBytes(), 100u);
    // A is the one image left, so it must be both ends of the list; a stale link to B or C would
    // show here.
    EXPECT_EQ(m_store.FirstImage(), m_store.FindEntry(IdOf(1)));
    EXPECT_EQ(m_store.LastImage(), m_store.FindEntry(IdOf(1)));
    EXPECT_EQ(m_storage->m_nCommits, 1);
}

TEST_F(ObjectStoreTest, FailedWriteKeepsTheImageAndReportsIt)
{
    for (int n = 1; n <= 3; ++n)
        Add(n);
    m_store.SetBounds(1, 2);
    // Images go out in the order 3, 2, 1. Failing the middle one shows that eviction carries on
    // past a failure and still reaches 1.
    m_storage->m_failing.insert(Name(2));
    ASSERT_EQ(m_store.CacheImage(nullptr, 0, IdOf(1), Image(7, 1), 1), S_OK);
    ASSERT_EQ(m_store.CacheImage(nullptr, 0, IdOf(2), Image(7, 2), 1), S_OK);
    // Clears the thread's error object, so the one found below must come from this eviction.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(m_store.CacheImage(m_storage, 0x12, IdOf(3), Image(7, 3), 1), STG_E_MEDIUMFULL);
    // The failed image is still in memory and still unsaved; the others went out.
    ObjectEntry* failed = m_store.FindEntry(IdOf(2));
    ASSERT_NE(failed->image, nullptr);
    EXPECT_EQ(*failed->image, std::vector<BYTE>(7, 2));
    EXPECT_NE(failed->unsavedFlags, 0u);
    EXPECT_EQ(m_store.CachedBytes(), 7u);
    EXPECT_EQ(m_storage->m_streams.count(Name(1)), 1u);
    // The streams that were written are committed even though the call as a whole reports a
    // failure.
    EXPECT_EQ(m_storage->m_nCommits, 1);
    com::ComPtr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, info.Put()), S_OK) << "the failure is left on the thread";

    // The next eviction writes it once the storage accepts it.
    m_storage->m_failing.clear();
    // Caching a small image for another id is enough to set off eviction again, and the image kept
    // from the failure goes out with it.
    ASSERT_EQ(m_store.CacheImage(m_storage, 0x12, IdOf(1), Image(3, 9), 1), S_OK);
    EXPECT_EQ(*m_storage->m_streams[Name(2)], std::vector<BYTE>(7, 2));
    EXPECT_EQ(m_store.CachedBytes(), 0u);
}

TEST_F(ObjectStoreTest, SaveObjectStreamWritesOnlyUnsavedLiveImages)
{
    Add(1);
    Add(2);
    // The last argument gives the unsaved flags; 0 marks an image that matches what is already
    // stored.
    ASSERT_EQ(m_store.CacheImage(nullptr, 0, IdOf(1), Image(3, 1), 0), S_OK);
    EXPECT_EQ(m_store.SaveObjectStream(m_storage, 0x12, m_store.FindEntry(IdOf(1))), S_OK);
    EXPECT_TRUE(m_storage->m_streams.empty()) << "no unsaved flags: nothing written";

    ASSERT_EQ(m_store.CacheImage(nullptr, 0, IdOf(2), Image(3, 2), 4), S_OK);
    // Set by hand, so the entry keeps its image and flags. This singles out the check for removed
    // entries in SaveObjectStream.
    m_store.FindEntry(IdOf(2))->removed = 1;
    EXPECT_EQ(m_store.SaveObjectStream(m_storage, 0x12, m_store.FindEntry(IdOf(2))), S_OK);
    EXPECT_TRUE(m_storage->m_streams.empty()) << "a removed object is not written";
    // There is nothing left to save for a removed object, so its flags are cleared although no
    // stream was made.
    EXPECT_EQ(m_store.FindEntry(IdOf(2))->unsavedFlags, 0u);

    ASSERT_EQ(m_store.CacheImage(nullptr, 0, IdOf(1), Image(3, 5), 2), S_OK);
    m_storage->m_failAll = true;
    EXPECT_EQ(m_store.SaveObjectStream(m_storage, 0x12, m_store.FindEntry(IdOf(1))),
              STG_E_MEDIUMFULL);
    // The exact flags survive, not just some non-zero value, so the next attempt sees the same
    // state.
    EXPECT_EQ(m_store.FindEntry(IdOf(1))->unsavedFlags, 2u) << "a failed write stays unsaved";
}

TEST_F(ObjectStoreTest, RegisterNodeRevivesAndReplaces)
{
    Add(1);
    m_store.MarkRemoved(IdOf(1));
    EXPECT_EQ(m_store.IsRemoved(IdOf(1)), 1u);
    EXPECT_EQ(m_store.Directory().size(), 1u) << "a removed entry stays listed";
    auto replacement = MakeNode<CTestItem>(IdOf(1));
    // Registering under an id already listed reuses its entry: the removed mark goes and the new
    // node takes the old one's place.
    m_store.RegisterNode(replacement.get(), true);
    EXPECT_EQ(m_store.IsRemoved(IdOf(1)), 0u);
    EXPECT_EQ(m_store.FindNode(IdOf(1)), replacement.get());
    EXPECT_EQ(m_nodes[0]->GetRefCount(), 1) << "the old node was released";
}

TEST_F(ObjectStoreTest, ReassignIdRules)
{
    Add(1);
    Add(2);
    // The first argument is the id to take on, the second the id to give up.
    EXPECT_EQ(m_store.ReassignId(IdOf(2), IdOf(1)), 0) << "the new id belongs to a live entry";
    EXPECT_EQ(m_store.ReassignId(IdOf(3), IdOf(9)), 0) << "unknown old id";
    // A refused call must leave the directory as it was.
    EXPECT_NE(m_store.FindEntry(IdOf(1)), nullptr);

    m_store.MarkRemoved(IdOf(2));
    CObjectNode* removedNode = m_nodes[1].get();
    {
        CDataLock lock;
        // An event that names the old id is already waiting when the id changes, so the call is
        // also run with a pending use of that id.
        CEventQueue::GetCurrent()->QueueEvent(nullptr, nullptr, IdOf(1), PQ_EV_CREATE,
                                              kItemChanged);
        // Id 2 is free to take now, because its entry is only a removed one.
        ASSERT_EQ(m_store.ReassignId(IdOf(2), IdOf(1)), 1);
    }
    EXPECT_EQ(m_store.FindEntry(IdOf(1)), nullptr);
    // The surviving node moves to id 2 and id 1 disappears from the directory.
    EXPECT_EQ(m_store.FindNode(IdOf(2)), m_nodes[0].get());
    EXPECT_EQ(m_nodes[0]->m_id, IdOf(2));
    // Two nodes must not share an id, so the removed one has to give up id 2.
    EXPECT_NE(removedNode->m_id, IdOf(2)) << "the removed object took a fresh identity";
    EXPECT_FALSE(removedNode->m_id.IsNull());
    // The store dropped the removed node, which leaves the test's reference.
    EXPECT_EQ(removedNode->GetRefCount(), 1);
}

TEST_F(ObjectStoreTest, ClearKeepsOrEmptiesTheDirectory)
{
    Add(1);
    Add(2);
    ASSERT_EQ(m_store.CacheImage(nullptr, 0, IdOf(1), Image(3, 1), 1), S_OK);
    ASSERT_EQ(m_store.CacheImage(nullptr, 0, IdOf(2), Image(3, 1), 1), S_OK);
    // Drops the images even though both are flagged as unsaved, so a caller that wants them must
    // save first. The entries stay listed.
    m_store.Clear(false);
    EXPECT_EQ(m_store.CachedBytes(), 0u);
    EXPECT_EQ(m_store.Directory().size(), 2u);
    EXPECT_EQ(m_store.GetImage(IdOf(1)), nullptr);
    // Passing true also empties the directory and releases the nodes.
    m_store.Clear(true);
    EXPECT_TRUE(m_store.Directory().empty());
    EXPECT_EQ(m_nodes[0]->GetRefCount(), 1);
}

TEST_F(ObjectStoreTest, GetObjectCreatesThroughTheClassRecord)
{
    CObjectStore store;
    // Lists the id with a null parent and its class but no node, as a directory can before its
    // objects are loaded.
    store.InsertEntry(IdOf(4), ObjectId{}, ToObjectId(ItemTraits::kIid));
    EXPECT_EQ(store.GetObject(IdOf(4), nullptr), nullptr) << "an entry without a node";
    auto node = MakeNode<CTestItem>(IdOf(4));
    // The node joins the entry that is already there; from now on the store has something to make
    // an object from.
    store.RegisterNode(node.get(), true);
    IDispatch* first = store.GetObject(IdOf(4), nullptr);
    ASSERT_NE(first, nullptr);
    IDispatch* second = store.GetObject(IdOf(4), nullptr);
    EXPECT_EQ(first, second);
    // Both calls returned the same object with a reference of its own, so it takes two releases to
    // end it.
    second->Release();
    first->Release();
    EXPECT_EQ(CTestItem::s_alive, 0);
}

} // namespace

namespace {

// Eviction into a real compound file: what went out is read back after reopening; a file
// opened for reading refuses the writes and the images stay.
TEST(ObjectStoreFile, EvictedImagesReachTheFileAndRefusedOnesStay)
{
    const sorvan::testing::TempFolder folder("pelmo-evict");
    const std::string path = folder.File("project.bin");
    const DWORD streamMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

    std::vector<TInstancePtr<CObjectNode>> nodes;
    CObjectStore store;
    for (int n = 1; n <= 2; ++n) {
        nodes.push_back(MakeNode<CTestItem>(IdOf(n)));
        store.RegisterNode(nodes.back().get(), true);
    }
    // The same tight bounds as above: a single entry is already charged more than either.
    store.SetBounds(1, 2);
    {
        IStorage* storage = nullptr;
        ASSERT_EQ(
            StgCreateDocfile(path.c_str(),
                             STGM_CREATE | STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE,
                             0, &storage),
            S_OK);
        // Compound files commonly keep streams under 4096 bytes apart from larger ones, so 5000
        // and 10 bytes go through both kinds of storage.
        ASSERT_EQ(store.CacheImage(nullptr, 0, IdOf(1), Image(5000, 'A'), 1), S_OK);
        ASSERT_EQ(store.CacheImage(storage, streamMode, IdOf(2), Image(10, 'B'), 1), S_OK);
        EXPECT_EQ(store.CachedBytes(), 0u);
        // The file must be closed here, so that the reads below come from disk and not from this
        // open storage.
        storage->Release();
    }
    IStorage* storage = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr,
                             STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0,
                             &storage),
              S_OK);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const std::u16string name = ObjectIdStreamName(IdOf(n));
        IStream* stream = nullptr;
        ASSERT_EQ(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                      &stream),
                  S_OK);
        STATSTG stat;
        // STATFLAG_NONAME leaves out the stream's name, which the caller would otherwise have to
        // free.
        stream->Stat(&stat, STATFLAG_NONAME);
        EXPECT_EQ(stat.cbSize, n == 1 ? 5000u : 10u);
        BYTE first = 0;
        ULONG read = 0;
        stream->Read(&first, 1, &read);
        EXPECT_EQ(first, n == 1 ? 'A' : 'B');
        stream->Release();
    }

    // The same eviction against a file opened for reading: nothing can be written, nothing
    // is lost.
    ASSERT_EQ(store.CacheImage(nullptr, 0, IdOf(1), Image(7, 'C'), 1), S_OK);
    // Any failure code will do; what matters is the state of the store afterwards.
    EXPECT_TRUE(FAILED(
        store.CacheImage(storage, STGM_READ | STGM_SHARE_EXCLUSIVE, IdOf(2), Image(9, 'D'), 1)));
    // The first eviction had emptied the cache, so 7 and 9 bytes are exactly the two images that
    // could not be written.
    EXPECT_EQ(store.CachedBytes(), 16u);
    EXPECT_EQ(*store.GetImage(IdOf(1)), std::vector<BYTE>(7, 'C'));
    EXPECT_NE(store.FindEntry(IdOf(2))->unsavedFlags, 0u);
    storage->Release();
}

} // namespace
