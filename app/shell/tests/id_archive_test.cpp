/*
 * Checks how ids and versions are turned into bytes and back. Id texts become GUIDs, the schema
 * word sets the version an archive is read with, and the clipboard block carries a version and
 * three ids. The last test follows a whole copy and paste: an object is encoded into a block, a
 * finder supplies the open root for the root id in it, and the same object must come back.
 */
#include "mfc/Archive.h"
#include "pelmo/ObjectId.h"
#include "shell/ArchiveHelpers.h"
#include "shell/ClipboardBlock.h"
#include "shell/IdFromText.h"

#include "mfc/Ansi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// Compares the GUID as it lies in memory, so the byte order of its first three fields matters as
// well as their values.
bool SameBytes(const GUID& a, const BYTE* b)
{
    return std::memcmp(&a, b, 16) == 0;
}

TEST(IdFromText, BothFormsRoundTripWithTheDataModelsEncoder)
{
    // The fixed seed gives the same fifty ids on each run, so a failure traced to some n can be
    // repeated.
    std::mt19937 random(7);
    for (int n = 0; n < 50; ++n) {
        ObjectId id;
        for (auto& b : id.bytes)
            b = static_cast<BYTE>(random());
        SCOPED_TRACE(n);
        GUID fromName{}, fromGuid{};
        // The UTF-8 temporary lives until the end of the full expression, which keeps the pointer
        // from c_str() valid during the call.
        ASSERT_TRUE(IdFromText(&fromName, Utf16ToUtf8(ObjectIdStreamName(id)).c_str()));
        EXPECT_TRUE(SameBytes(fromName, id.data()));
        ASSERT_TRUE(IdFromText(&fromGuid, Utf16ToUtf8(ObjectIdToGuidText(id)).c_str()));
        EXPECT_TRUE(SameBytes(fromGuid, id.data()));
    }
    GUID id{};
    ASSERT_TRUE(IdFromText(&id, "{09A5CDEB-2933-4F88-9196-E13F80993ABB}"));
    EXPECT_EQ(id.Data1, 0x09A5CDEBu);
    EXPECT_EQ(id.Data2, 0x2933);
    EXPECT_EQ(id.Data4[7], 0xBB);
    ASSERT_TRUE(IdFromRegistryText(&id, "{09A5CDEB-2933-4F88-9196-E13F80993ABB}"));
    EXPECT_EQ(id.Data3, 0x4F88);
}

TEST(IdFromText, BadTextsAreRejected)
{
    const std::string good = "0123456789ABCDEFGHIJKLMNOPQ"; // 27 digits
    // The right length is not enough: the first two texts have 27 characters and the last has the
    // full GUID length, yet each fails on its digits.
    const char* bad[] = {
        "0123456789ABCDEFGHIJKLMNOPW",  // W is no digit
        "0123456789abcdefghijklmnopq",  // lower case
        "0123456789ABCDEFGHIJKLMNOP",   // 26
        "0123456789ABCDEFGHIJKLMNOPQR", // 28
        "",
        "{09A5CDEB-2933-4F88-9196-E13F80993AB}", // short GUID
        "{09A5CDEB-2933-4F88-9196-E13F80993ABG}",
    };
    GUID id{};
    EXPECT_TRUE(IdFromText(&id, good.c_str()));
    EXPECT_FALSE(IdFromText(&id, nullptr));
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(IdFromText(&id, text));
    }
}

TEST(SchemaWord, ReadVersionTable)
{
    // The low byte is the version. The rows fit a high byte that names the oldest version it works
    // with, checked from both sides: 0x0306 is newer than reader 0x0305 but allows readers from 3,
    // so it is read as 5, while 0x0606 asks for a reader of 6 and fails. 0x0502 fails because
    // version 2 is older than the 3 the reader accepts. With a high byte of 0, a newer version
    // such as 0x0004 is refused by 0x0003.
    const struct
    {
        WORD stored;
        WORD reader;
        int version; // -1: badSchema
    } cases[] = {
        {0x0305, 0x0305, 5},  {0x0304, 0x0305, 4},  {0x0306, 0x0305, 5},  {0x0606, 0x0305, -1},
        {0x0002, 0x0003, 2},  {0x0004, 0x0003, -1}, {0x0502, 0x0305, -1}, {0x0003, 0x0003, 3},
        {0x0A0B, 0x0A0B, 11}, {0x0203, 0x0203, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.stored << " read by " << c.reader);
        EXPECT_EQ(SchemaReadVersion(c.stored, c.reader), c.version);
        CMemFile file;
        {
            CArchive out(&file, CArchive::store);
            EXPECT_EQ(SerializeSchemaVersion(out, c.stored), c.stored & 0xFF);
            // The archive buffers its output, so it is closed before the file is rewound and read.
            out.Close();
        }
        file.SeekToBegin();
        CArchive in(&file, CArchive::load);
        if (c.version < 0) {
            try {
                SerializeSchemaVersion(in, c.reader);
                ADD_FAILURE() << "no exception";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
            }
        } else {
            EXPECT_EQ(SerializeSchemaVersion(in, c.reader), c.version);
        }
    }
}

TEST(SchemaWord, StoredBytesAndGuidImage)
{
    CMemFile file;
    GUID guid{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    {
        CArchive out(&file, CArchive::store);
        SerializeSchemaVersion(out, 0x0A0B);
        SerializeGuid(out, guid);
        // Only the low eight bits are stored and returned: 0x1FE becomes 0xFE.
        EXPECT_EQ(SerializeByte(out, 0x1FE), 0xFE);
        out.Close();
    }
    // 2 bytes for the schema word, 16 for the GUID and 1 for the single byte. The word is stored
    // low byte first.
    ASSERT_EQ(file.GetLength(), 19u);
    EXPECT_EQ(file.GetData()[0], 0x0B);
    EXPECT_EQ(file.GetData()[1], 0x0A);
    EXPECT_EQ(std::memcmp(file.GetData() + 2, &guid, 16), 0) << "the GUID's memory image";
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    // The archive holds no tags, so the values must be read in the order in which they were
    // written.
    EXPECT_EQ(SerializeSchemaVersion(in, 0x0A0B), 11);
    GUID back{};
    SerializeGuid(in, back);
    EXPECT_EQ(std::memcmp(&back, &guid, 16), 0);
    EXPECT_EQ(SerializeByte(in), 0xFE);
}

TEST(ClipboardBlock, BytesOfTheBlock)
{
    const CClipboardIds ids = ClipboardIdsFromText("{09A5CDEB-2933-4F88-9196-E13F80993ABB}",
                                                   "0123456789ABCDEFGHIJKLMNOPQ", "not an id");
    const std::vector<BYTE> block = EncodeClipboardBlock(ids);
    ASSERT_EQ(block.size(), kClipboardBlockSize);
    // The version 1 as four bytes, low byte first, then the first GUID. Its first three fields are
    // also stored low byte first, so 09A5CDEB becomes EB CD A5 09, while the last eight bytes keep
    // the order of the text.
    const BYTE head[] = {1,    0,    0,    0,    0xEB, 0xCD, 0xA5, 0x09, 0x33, 0x29,
                         0x88, 0x4F, 0x91, 0x96, 0xE1, 0x3F, 0x80, 0x99, 0x3A, 0xBB};
    EXPECT_EQ(std::memcmp(block.data(), head, sizeof head), 0);
    // The ids follow the version at offsets 4, 20 and 36, which makes 4 + 3 * 16 = 52 bytes. The
    // 51 bytes tried at the end are therefore one too few.
    EXPECT_EQ(std::memcmp(block.data() + 20, &ids.item, 16), 0);
    for (std::size_t i = 36; i < 52; ++i)
        EXPECT_EQ(block[i], 0) << "an unreadable id is written as zeros";

    CClipboardIds back;
    ASSERT_TRUE(DecodeClipboardBlock(block, &back));
    EXPECT_EQ(std::memcmp(&back, &ids, sizeof ids), 0);
    std::vector<BYTE> other = block;
    other[0] = 2;
    EXPECT_FALSE(DecodeClipboardBlock(other, &back)) << "another version word";
    EXPECT_FALSE(DecodeClipboardBlock(std::span(block).first(51), &back));
}

} // namespace

#include "ClassTestSupport.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"

namespace {

TEST(ClipboardBlock, CopyThenPasteFindsTheSameObject)
{
    const auto project = class_test::NewProject();
    com::ComPtr<IData> data;
    ASSERT_EQ(project->get_Data(data.Put()), S_OK);
    com::ComPtr<IDatum> datum;
    com::ComBstr name(u"x");
    ASSERT_EQ(data->Add(name.Get(), datum.Put()), S_OK);
    const auto root = com::QueryAs<_Root>(project.Get());
    com::ComBstr rootText;
    ASSERT_EQ(root->get_ID(rootText.Put()), S_OK);
    GUID rootId{};
    ASSERT_TRUE(IdFromText(&rootId, Utf16ToUtf8(std::u16string_view(rootText.Get())).c_str()));
    // Stands in for the search through the open projects: it returns the root whose id matches, or
    // a null pointer when there is none.
    const ClipboardRootFinder finder = [&](const GUID& id) {
        return std::memcmp(&id, &rootId, 16) == 0 ? root : com::ComPtr<_Root>();
    };

    std::vector<BYTE> block;
    ASSERT_TRUE(ClipboardBlockFromItem(com::QueryAs<_Collectable>(datum.Get()).Get(), &block));
    ASSERT_EQ(block.size(), kClipboardBlockSize);
    com::ComVariant pasted;
    ASSERT_TRUE(ItemFromClipboardBlock(block, finder, &pasted));
    LONG same = 0;
    EXPECT_EQ(com::QueryAs<_Collectable>(datum.Get())->IsSame(pasted.pdispVal, &same), S_OK);
    EXPECT_TRUE(same);

    // The block can also name a collection itself instead of an item in it; pasting then yields
    // the collection.
    ASSERT_TRUE(ClipboardBlockFromCollection(com::QueryAs<_Collection>(data.Get()).Get(), &block));
    ASSERT_TRUE(ItemFromClipboardBlock(block, finder, &pasted));
    EXPECT_EQ(com::QueryAs<_Collection>(data.Get())->IsSame(pasted.pdispVal, &same), S_OK);
    EXPECT_TRUE(same) << "the same collection object";

    // The variant still holds the collection from the paste above, so VT_EMPTY shows that a failed
    // paste clears it.
    const ClipboardRootFinder none = [](const GUID&) { return com::ComPtr<_Root>(); };
    EXPECT_FALSE(ItemFromClipboardBlock(block, none, &pasted)) << "no open project holds the root";
    EXPECT_EQ(pasted.vt, VT_EMPTY);
}

} // namespace
