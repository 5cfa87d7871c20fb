/*
 * Checks the byte layout and the reading rules of two store streams, the table of class versions
 * and the root directory. Most tests work on plain byte vectors: expected or damaged tables are
 * built by hand with Bytes and compared with writer output or fed to a reader. The last test sends
 * both streams through a real compound file on disk. The registrations below run during static
 * initialization and fill the class map that the version tests share, so the expected tables
 * depend on exactly those classes.
 */
#include "PelmoTestClasses.h"

#include "pelmo/StoreStreams.h"
#include "pelmo/StreamAdapters.h"

#include <testing/TempFolder.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

using namespace pelmo_test;

namespace pelmo_test {
namespace {
// The test classes enter the class map as each class's source file does.
const ClassRegistration registerItem(ToObjectId(ItemTraits::kIid), CTestItem::Record());
const ClassRegistration registerItems(ToObjectId(CollectionTraits::kIid), CTestItems::Record());
const ClassRegistration registerBank(ToObjectId(NewerItemTraits::kIid), CTestBank::Record());
} // namespace
} // namespace pelmo_test

namespace {

// Builds stream contents by hand, independently of the writers under test. Each append returns the
// object itself, so a whole table can be written as one chained expression.
class Bytes
{
public:
    Bytes& U32(DWORD v)
    {
        // Low byte first whatever the host's byte order: 0x80000002 becomes 02 00 00 80.
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
        return *this;
    }
    Bytes& Id(const ObjectId& id)
    {
        // The id's 16 bytes go in as they are stored, with no swapping.
        m_bytes.insert(m_bytes.end(), id.bytes.begin(), id.bytes.end());
        return *this;
    }
    Bytes& Raw(std::initializer_list<int> values)
    {
        for (int v : values)
            m_bytes.push_back(static_cast<BYTE>(v));
        return *this;
    }
    const std::vector<BYTE>& Get() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

const ObjectId kItemIid = ToObjectId(ItemTraits::kIid);
const ObjectId kItemsIid = ToObjectId(CollectionTraits::kIid);
const ObjectId kBankIid = ToObjectId(NewerItemTraits::kIid);

TEST(VersionInfoStream, ExactBytesInUnsignedIidOrder)
{
    CByteVectorWriter writer;
    ASSERT_EQ(WriteVersionInfo(ClassMap::Get(), writer), S_OK);
    Bytes expected;
    // The count equals the three registrations above; registering another class in this program
    // would change it. After it come 20 bytes per class, a 16-byte id and a 4-byte version word.
    expected.U32(3);
    // Entries are ordered by id bytes compared as unsigned: 0x2C, 0x4E, 0xC0. Signed bytes would
    // put 0xC0 first, and comparing the leading four bytes as a little-endian number would put
    // 0x1B2C3D4E before 0x8A1F0B2C.
    expected.Raw({0x2C, 0x0B, 0x1F, 0x8A, 0, 0, 0, 0x40, 0x80, 0, 0, 0, 0, 0, 0, 1})
        .U32(0x80000002);
    expected.Raw({0x4E, 0x3D, 0x2C, 0x1B, 0, 0, 0, 0x40, 0x80, 0, 0, 0, 0, 0, 0, 2})
        .U32(0x80010001);
    expected.Raw({0xC0, 0xD0, 0xE0, 0xF0, 0, 0, 0, 0x40, 0x80, 0, 0, 0, 0, 0, 0, 3})
        .U32(0x8008000A);
    EXPECT_EQ(writer.Bytes(), expected.Get());

    // A build must accept its own table for both reading and writing.
    CByteSpanReader reader(writer.Bytes());
    EXPECT_EQ(ReadVersionInfo(ClassMap::Get(), reader), PQ_VER_RW_COMPATIBLE);
}

// The build's word for the bank class is 0x8008000A. A file word of 0x8008000B has a newer low
// half but can still be read, while in 0x800B000B the upper half's 0xB has passed the build's 0xA,
// so the file is refused.
TEST(VersionInfoStream, FileTablesJudgedAgainstTheBuild)
{
    const ObjectId unknown = IdOf(200);
    // An incompatible entry ends the walk at once, so the three stray bytes after it do not turn
    // the answer into a load failure. A merely readable entry does not end it: the damaged word
    // behind it, 0x80050003, whose upper 5 exceeds its own low 3, still decides the result. The
    // same kind of word under an unknown class is ignored.
    const struct
    {
        const char* what;
        Bytes table;
        PQVersionSupport expected;
    } cases[] = {
        {"same word", Bytes().U32(1).Id(kBankIid).U32(0x8008000A), PQ_VER_RW_COMPATIBLE},
        {"newer, still readable", Bytes().U32(1).Id(kBankIid).U32(0x8008000B), PQ_VER_R_COMPATIBLE},
        {"newer, not readable", Bytes().U32(1).Id(kBankIid).U32(0x800B000B), PQ_VER_INCOMPATIBLE},
        {"incompatible stops the walk", Bytes().U32(2).Id(kBankIid).U32(0x800B000B).Raw({1, 2, 3}),
         PQ_VER_INCOMPATIBLE},
        {"damaged after a readable entry",
         Bytes().U32(2).Id(kBankIid).U32(0x8008000B).Id(kItemIid).U32(0x80050003), PQ_VER_FAILLOAD},
        {"unknown class ignored",
         Bytes().U32(2).Id(unknown).U32(0x80FF0001).Id(kItemIid).U32(0x80000002),
         PQ_VER_RW_COMPATIBLE},
        {"older file", Bytes().U32(1).Id(kItemIid).U32(0x80000001), PQ_VER_RW_COMPATIBLE},
        {"empty table", Bytes().U32(0), PQ_VER_RW_COMPATIBLE},
        {"no count", Bytes().Raw({1, 0}), PQ_VER_FAILLOAD},
        {"truncated entry", Bytes().U32(2).Id(kItemIid).U32(0x80000002).Raw({0x2C}),
         PQ_VER_FAILLOAD},
        {"huge count", Bytes().U32(0xFFFFFFFF).Id(kItemIid).U32(0x80000002), PQ_VER_FAILLOAD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CByteSpanReader reader(c.table.Get());
        EXPECT_EQ(ReadVersionInfo(ClassMap::Get(), reader), c.expected);
    }
}

TEST(RootDirStream, EmptyDirectoryIsFourBytes)
{
    CObjectStore store;
    CByteVectorWriter writer;
    ASSERT_EQ(WriteRootDir(store, writer), S_OK);
    EXPECT_EQ(writer.Bytes(), (std::vector<BYTE>{0, 0, 0, 0}));
}

// Removal flags an entry and leaves it in the directory, so it is still written. The entries also
// come out in id order, though 2 was inserted before 1.
TEST(RootDirStream, ExactBytesWithRemovedEntriesFlagged)
{
    CObjectStore store;
    store.InsertEntry(IdOf(2), IdOf(7), kItemIid);
    store.InsertEntry(IdOf(1), ObjectId{}, kItemsIid);
    store.MarkRemoved(IdOf(2));
    CByteVectorWriter writer;
    ASSERT_EQ(WriteRootDir(store, writer), S_OK);
    Bytes expected;
    // An entry is object id, parent id and class id at 16 bytes each plus a 4-byte removed flag,
    // 52 in all; two entries and the count make 108 bytes.
    expected.U32(2);
    expected.Id(IdOf(1)).Id(ObjectId{}).Id(kItemsIid).U32(0);
    expected.Id(IdOf(2)).Id(IdOf(7)).Id(kItemIid).U32(1);
    EXPECT_EQ(writer.Bytes(), expected.Get());
    EXPECT_EQ(writer.Bytes().size(), 4u + 2 * 52);
}

TEST(RootDirStream, MergeRules)
{
    CObjectStore store;
    auto known = MakeNode<CTestItem>(IdOf(5));
    // Id 5 is in the store before the read, so its file entry meets an existing node.
    store.RegisterNode(known.get(), true);
    Bytes file;
    file.U32(4);
    file.Id(IdOf(5)).Id(IdOf(50)).Id(kItemIid).U32(0);  // known: parent only
    file.Id(IdOf(6)).Id(IdOf(60)).Id(kItemIid).U32(1);  // removed: left out
    file.Id(IdOf(7)).Id(IdOf(70)).Id(IdOf(99)).U32(0);  // unknown class: left out
    file.Id(IdOf(8)).Id(IdOf(80)).Id(kItemsIid).U32(0); // new entry with a node
    CByteSpanReader reader(file.Get());
    ASSERT_EQ(ReadRootDir(store, ClassMap::Get(), reader), S_OK);
    // Of four file entries, 6 and 7 are dropped, 5 was already there and 8 is added.
    EXPECT_EQ(store.Directory().size(), 2u);
    EXPECT_EQ(store.GetParentId(IdOf(5)), IdOf(50));
    // The same node must survive the merge, since others may hold pointers to it.
    EXPECT_EQ(store.FindNode(IdOf(5)), known.get());
    EXPECT_EQ(store.FindEntry(IdOf(6)), nullptr);
    EXPECT_EQ(store.FindEntry(IdOf(7)), nullptr);
    ASSERT_NE(store.FindNode(IdOf(8)), nullptr);
    EXPECT_EQ(store.FindNode(IdOf(8))->m_id, IdOf(8));
    // FindNode has already been called on this entry, so a count of one shows that lookups add no
    // reference and that the read left none behind.
    EXPECT_EQ(store.FindNode(IdOf(8))->GetRefCount(), 1);
    ObjectId iid;
    EXPECT_EQ(*store.FindNode(IdOf(8))->GetInterfaceID(&iid), kItemsIid);
    EXPECT_EQ(store.IsRemoved(IdOf(8)), 0u);
}

TEST(RootDirStream, TruncatedStreamKeepsWhatWasMerged)
{
    CObjectStore store;
    Bytes file;
    file.U32(0x7FFFFFFF); // far more entries than the stream holds
    // The first entry is complete, while the second stops after 19 of its 52 bytes. The read
    // reports the fault but does not undo the first entry, so a failed read can leave a partly
    // filled store.
    file.Id(IdOf(1)).Id(ObjectId{}).Id(kItemIid).U32(0);
    file.Id(IdOf(2)).Raw({1, 2, 3});
    CByteSpanReader reader(file.Get());
    EXPECT_EQ(ReadRootDir(store, ClassMap::Get(), reader), STG_E_READFAULT);
    EXPECT_EQ(store.Directory().size(), 1u);
    EXPECT_NE(store.FindNode(IdOf(1)), nullptr);
}

TEST(StoreStreams, RoundTripThroughACompoundFile)
{
    const sorvan::testing::TempFolder folder("pelmo-streams");
    const std::string path = folder.File("project.bin");

    CObjectStore store;
    // The child goes in before its parent; insertion does not depend on that order.
    store.InsertEntry(IdOf(3), IdOf(1), kItemIid);
    store.InsertEntry(IdOf(1), ObjectId{}, kItemsIid);
    {
        // The storage is opened for exclusive use, so it must be fully released in this block
        // before the file can be opened again below.
        IStorage* storage = nullptr;
        ASSERT_EQ(StgCreateDocfile(path.c_str(),
                                   STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                   &storage),
                  S_OK);
        IStream* stream = nullptr;
        ASSERT_EQ(storage->CreateStream(kVersionInfoStreamName,
                                        STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                        &stream),
                  S_OK);
        EXPECT_EQ(WriteVersionInfo(stream), S_OK);
        stream->Release();
        ASSERT_EQ(storage->CreateStream(kRootDirStreamName,
                                        STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                        &stream),
                  S_OK);
        EXPECT_EQ(WriteRootDir(store, stream), S_OK);
        stream->Release();
        EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
        storage->Release();
    }
    IStorage* storage = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                             &storage),
              S_OK);
    IStream* stream = nullptr;
    // Streams inside a compound file have to be opened share-exclusive, even for reading.
    ASSERT_EQ(storage->OpenStream(kVersionInfoStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                  0, &stream),
              S_OK);
    EXPECT_EQ(ReadVersionInfo(stream), PQ_VER_RW_COMPATIBLE);
    stream->Release();
    ASSERT_EQ(storage->OpenStream(kRootDirStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                  &stream),
              S_OK);
    // Starts empty, so both entries must come from the file.
    CObjectStore reopened;
    EXPECT_EQ(ReadRootDir(reopened, stream), S_OK);
    stream->Release();
    storage->Release();
    EXPECT_EQ(reopened.Directory().size(), 2u);
    EXPECT_EQ(reopened.GetParentId(IdOf(3)), IdOf(1));
}

} // namespace
