// Item and collection streams: their bytes, both name-length forms, version acceptance,
// loading from memory images, short and damaged content, and images of released objects.
#include "SampleFixture.h"

#include <cstring>

using namespace sample;

namespace {

class PersistenceTest : public SampleFixture
{
protected:
    void TearDown() override
    {
        CSampleNote::s_failLoad = false;
        SampleFixture::TearDown();
    }
    CSampleRoot* Root() { return static_cast<CSampleRoot*>(root.Get()); }
    ImageBlock ImageOf(const ObjectId& id) { return Root()->m_store.GetImage(id); }
    static ObjectId IdOfItem(IDispatch* item) { return ObjectBaseOf(item)->Node().m_id; }
};

std::vector<BYTE> Le32(DWORD v)
{
    return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}

TEST_F(PersistenceTest, ReleasedItemWritesItsStreamIntoAnImage)
{
    const struct
    {
        const char16_t* name; // null: no name
        std::vector<BYTE> nameBytes;
    } cases[] = {
        {u"Ab", {6, 0, 0, 0, 'A', 0, 'b', 0, 0, 0}},
        {u"", {2, 0, 0, 0, 0, 0}},
        {nullptr, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? com::Utf8FromUtf16(c.name) : "null");
        ObjectId id;
        {
            com::ComPtr<ISampleNote> note;
            ASSERT_EQ(loose->Add(com::ComBstr(u"tmp"), note.Put()), S_OK);
            com::ComBstr name;
            if (c.name)
                name = com::ComBstr(c.name);
            note->put_Name(name);
            note->put_Timestamp(1.5);
            note->put_Value(7);
            id = IdOfItem(note.Get());
        }
        const ImageBlock image = ImageOf(id);
        ASSERT_TRUE(image);
        std::vector<BYTE> expected = Le32(0x80000001);
        const double stamp = 1.5;
        expected.resize(12);
        std::memcpy(expected.data() + 4, &stamp, 8);
        expected.insert(expected.end(), c.nameBytes.begin(), c.nameBytes.end());
        const auto value = Le32(7);
        expected.insert(expected.end(), value.begin(), value.end());
        expected.resize(expected.size() + 16, 0);
        EXPECT_EQ(*image, expected);

        // Loaded again from the image, the name comes back in the same form.
        LONG count = 0;
        loose->get_Count(&count);
        com::ComPtr<ISampleNote> again;
        ASSERT_EQ(loose->get_Item(count, again.Put()), S_OK);
        com::ComBstr name;
        again->get_Name(name.Put());
        EXPECT_EQ(name.IsNull(), c.name == nullptr);
        if (c.name) {
            EXPECT_EQ(name.View(), c.name);
        }
        LONG read = 0;
        again->get_Value(&read);
        EXPECT_EQ(read, 7);
    }
}

TEST_F(PersistenceTest, CollectionStreamListsIdsAndLocks)
{
    auto a = AddNote(u"a");
    auto b = AddNote(u"b");
    b->put_Locks(3);
    const ObjectId idA = IdOfItem(a.Get());
    const ObjectId idB = IdOfItem(b.Get());
    const ObjectId idLoose = IdOfItem(loose.Get());
    a = nullptr;
    b = nullptr;
    loose = nullptr;
    const ImageBlock image = ImageOf(idLoose);
    ASSERT_TRUE(image);
    std::vector<BYTE> expected = Le32(0x80010001);
    for (BYTE byte : Le32(2))
        expected.push_back(byte);
    for (auto [id, locks] : {std::pair{idA, 0u}, {idB, 3u}}) {
        expected.insert(expected.end(), id.bytes.begin(), id.bytes.end());
        for (BYTE byte : Le32(locks))
            expected.push_back(byte);
    }
    EXPECT_EQ(*image, expected);
    // The next get loads the list from the image.
    ASSERT_EQ(root->get_Loose(loose.Put()), S_OK);
    LONG count = 0;
    loose->get_Count(&count);
    EXPECT_EQ(count, 2);
}

// The version words a reader of current version 2 accepts, with the schema its Load gets.
TEST_F(PersistenceTest, ItemVersionAcceptance)
{
    const struct
    {
        LONG support;
        DWORD word;
        bool accepted;
        DWORD schema;
    } cases[] = {
        {PQ_VER_RW_COMPATIBLE, 0x80000002, true, 2},
        {PQ_VER_RW_COMPATIBLE, 0x80000001, true, 1},
        {PQ_VER_RW_COMPATIBLE, 0x80020005, true, 2},
        {PQ_VER_RW_COMPATIBLE, 0x00010002, true, 0x10002},
        {PQ_VER_RW_COMPATIBLE, 0x80030003, false, 0},
        {PQ_VER_RW_COMPATIBLE, 0x80020001, false, 0},
        {PQ_VER_RW_COMPATIBLE, 0x00020001, false, 0},
        {PQ_VER_DEPRECATED, 0x00020001, true, 0x20001},
        {PQ_VER_DEPRECATED, 0x80000003, false, 0},
        {PQ_VER_INCOMPATIBLE, 0x80000002, false, 0},
    };
    com::ComPtr<ISampleFolder> folder;
    ASSERT_EQ(folders->Add(com::ComBstr(u"F"), folder.Put()), S_OK);
    folder->put_Value(5);
    const ObjectId id = IdOfItem(folder.Get());
    folder = nullptr;
    const ImageBlock image = ImageOf(id);
    ASSERT_TRUE(image);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Root()->m_nVersionSupport = c.support;
        std::memcpy(image->data(), &c.word, 4);
        com::ComPtr<ISampleFolder> loaded;
        const HRESULT hr = folders->get_Item(1, loaded.Put());
        if (!c.accepted) {
            EXPECT_EQ(hr, kFormat);
            EXPECT_FALSE(loaded);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(static_cast<CSampleFolder*>(loaded.Get())->m_nSchemaVersion, c.schema);
        LONG value = 0;
        loaded->get_Value(&value);
        EXPECT_EQ(value, 5);
    }
}

TEST_F(PersistenceTest, ShortAndDamagedItemContent)
{
    auto note = AddNote(u"n");
    note->put_Value(9);
    const ObjectId id = IdOfItem(note.Get());
    note = nullptr;
    const ImageBlock image = ImageOf(id);
    const std::vector<BYTE> good = *image;
    // Empty: the item is new and keeps its defaults; the unchanged item writes nothing new.
    image->clear();
    {
        com::ComPtr<ISampleNote> fresh;
        ASSERT_EQ(loose->get_Item(1, fresh.Put()), S_OK);
        LONG value = -1;
        fresh->get_Value(&value);
        EXPECT_EQ(value, 0);
    }
    EXPECT_TRUE(image->empty());
    // Cut inside the version word: refused, and the unread item leaves the image as it was.
    image->assign(good.begin(), good.begin() + 3);
    {
        com::ComPtr<ISampleNote> cut;
        EXPECT_EQ(loose->get_Item(1, cut.Put()), STG_E_READFAULT);
    }
    EXPECT_EQ(image->size(), 3u);
    // A name length that is odd, or larger than what follows, is refused; so is a header that
    // ends early.
    for (DWORD length : {3u, 2000u}) {
        SCOPED_TRACE(length);
        *image = good;
        std::memcpy(image->data() + 12, &length, 4);
        com::ComPtr<ISampleNote> broken;
        EXPECT_EQ(loose->get_Item(1, broken.Put()), E_FAIL);
    }
    image->assign(good.begin(), good.begin() + 10);
    com::ComPtr<ISampleNote> broken;
    EXPECT_EQ(loose->get_Item(1, broken.Put()), E_FAIL);
    // A failing class load leaves the item unloaded; the next access tries again.
    *image = good;
    CSampleNote::s_failLoad = true;
    EXPECT_EQ(loose->get_Item(1, broken.Put()), E_UNEXPECTED);
    CSampleNote::s_failLoad = false;
    ASSERT_EQ(loose->get_Item(1, broken.Put()), S_OK);
    LONG value = 0;
    broken->get_Value(&value);
    EXPECT_EQ(value, 9);
}

// A removed item that a client still holds changes no image when it goes.
TEST_F(PersistenceTest, OrphanedItemIsNotSavedAtItsRelease)
{
    auto note = AddNote(u"gone");
    const ObjectId id = IdOfItem(note.Get());
    ASSERT_EQ(loose->Remove(1), S_OK);
    EXPECT_EQ(note->put_Value(3), kOrphaned);
    note = nullptr;
    EXPECT_FALSE(ImageOf(id));
}

// An empty list is a new, empty collection. One cut short, before its count or inside an entry,
// is refused whole and its image stays as it was: kept with the items read so far, the next
// save would drop the rest.
TEST_F(PersistenceTest, ShortCollectionContentLoadsEmptyOrIsRefused)
{
    AddNote(u"a");
    AddNote(u"b");
    const ObjectId id = IdOfItem(loose.Get());
    loose = nullptr;
    ASSERT_TRUE(ImageOf(id));
    const std::vector<BYTE> good = *ImageOf(id);
    ImageOf(id)->clear();
    ASSERT_EQ(root->get_Loose(loose.Put()), S_OK);
    LONG count = -1;
    loose->get_Count(&count);
    EXPECT_EQ(count, 0);
    loose = nullptr;
    for (std::size_t size : {std::size_t{7}, good.size() - 4}) {
        SCOPED_TRACE(size);
        const std::vector<BYTE> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        *ImageOf(id) = cut;
        EXPECT_EQ(root->get_Loose(loose.Put()), STG_E_READFAULT);
        loose = nullptr;
        ASSERT_TRUE(ImageOf(id));
        EXPECT_TRUE(*ImageOf(id) == cut);
    }
}

} // namespace
