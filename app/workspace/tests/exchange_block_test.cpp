/*
 * Tests two byte blocks that name an object of the data model: the 32-byte drag block, which holds
 * a root identifier and an item identifier, and the 52-byte clipboard block. The first tests work
 * on identifier text and raw bytes alone. The fixture tests start from real objects: an object is
 * turned into a block, the block is decoded to identifiers, the root identifier picks a root among
 * the open ones, and the item is loaded from that root. Each step needs the result of the one
 * before it, so the tests follow the same order.
 */
#include "workspace/DragBlock.h"

#include "ByteWriter.h"

#include "ClassTestSupport.h"
#include "mfc/Ansi.h"
#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/DesignInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ClipboardBlock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(BlockIdentifiers, GuidTextBase32TextAndUnreadableText)
{
    // The GUID's fields little-endian, then its last eight bytes in order.
    const GUID guid = BlockIdFromText("{09A5CDEB-2933-4F88-9196-E13F80993ABB}");
    // Data1 is 09A5CDEB, so it lies in memory as EB CD A5 09; Data2 2933 becomes 33 29 and Data3
    // 4F88 becomes 88 4F. The remaining eight bytes stand as they are written in the text.
    const BYTE expected[16] = {0xEB, 0xCD, 0xA5, 0x09, 0x33, 0x29, 0x88, 0x4F,
                               0x91, 0x96, 0xE1, 0x3F, 0x80, 0x99, 0x3A, 0xBB};
    EXPECT_EQ(std::memcmp(&guid, expected, 16), 0);

    // Base 32: character j fills bits 5j to 5j + 4; the 27th character is not used.
    const GUID one = BlockIdFromText("100000000000000000000000000");
    // Character 0 fills bits 0 to 4, so the leading 1 is the lowest bit of Data1. The text reads
    // from the least significant digit upwards, the reverse of an ordinary number.
    EXPECT_EQ(one.Data1, 1u);
    const GUID second = BlockIdFromText("0V0000000000000000000000000"); // 31 << 5
    // V is the digit 31, and as character 1 it fills bits 5 to 9, which gives 992.
    EXPECT_EQ(second.Data1, 31u << 5);
    const GUID top = BlockIdFromText("000000000000000000000000VV0"); // bits 120 to 129
    BYTE topBytes[16] = {};
    std::memcpy(topBytes, &top, 16);
    // Byte 15 holds bits 120 to 127. The first V sets bits 120 to 124 and the second sets 125 to
    // 127; its upper two bits would be 128 and 129, for which a GUID has no room.
    EXPECT_EQ(topBytes[15], 0xFF) << "bits beyond 127 are dropped";
    EXPECT_EQ(topBytes[14], 0x00);
    EXPECT_EQ(BlockIdFromText("00000000000000000000000000V"), GUID{}) << "27th character unused";

    // In order: no text, plain words, a GUID whose last group is one digit short, a 27-character
    // text with W, which lies beyond the last digit V, and a text of 28 characters. The last one
    // starts with 1, so cutting it to 27 characters instead of refusing it would give a nonzero
    // identifier and fail here.
    for (const char* unreadable : {"", "not an id", "{09A5CDEB-2933-4F88-9196-E13F80993AB}",
                                   "0000000000000000000000000W0", "1000000000000000000000000000"}) {
        SCOPED_TRACE(unreadable);
        EXPECT_EQ(BlockIdFromText(unreadable), GUID{});
    }
    // The casts choose between the overload for narrow text and the one for BSTR; a bare nullptr
    // would not say which is meant. Both give the zero identifier for null.
    EXPECT_EQ(BlockIdFromText(static_cast<const char*>(nullptr)), GUID{});
    EXPECT_EQ(BlockIdFromText(static_cast<BSTR>(nullptr)), GUID{});
}

TEST(DragBlock, BytesAndExactSize)
{
    // The second identifier has a different value in every field and byte, so a swapped field or a
    // wrong byte order shows up in the comparison below.
    const CDragIds ids{BlockIdFromText("{09A5CDEB-2933-4F88-9196-E13F80993ABB}"),
                       BlockIdFromText("{00000001-0002-0003-0405-060708090A0B}")};
    const std::vector<BYTE> block = EncodeDragBlock(ids);
    // The root comes first and the item second, 16 bytes each, with no header or length between
    // them. In the item, 00000001 becomes 1 0 0 0, then 0002 and 0003 become 2 0 and 3 0, and the
    // bytes 4 to 11 follow in order.
    const std::vector<BYTE> expected = ByteWriter()
                                           .Raw({0xEB, 0xCD, 0xA5, 0x09, 0x33, 0x29, 0x88, 0x4F,
                                                 0x91, 0x96, 0xE1, 0x3F, 0x80, 0x99, 0x3A, 0xBB})
                                           .Raw({1, 0, 0, 0, 2, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11})
                                           .Bytes();
    EXPECT_EQ(block, expected);
    CDragIds back;
    ASSERT_TRUE(DecodeDragBlock(block, &back));
    EXPECT_EQ(back.root, ids.root);
    EXPECT_EQ(back.item, ids.item);

    // The size must match exactly: 33, 31 and 0 bytes are all refused, so a longer block is not
    // read as a valid one with a tail. A null output is refused as well, even for a good block.
    std::vector<BYTE> longer = block;
    longer.push_back(0);
    EXPECT_FALSE(DecodeDragBlock(longer, &back));
    EXPECT_FALSE(DecodeDragBlock(std::span(block).first(31), &back));
    EXPECT_FALSE(DecodeDragBlock({}, &back));
    EXPECT_FALSE(DecodeDragBlock(block, nullptr));
}

TEST(ClipboardBlock, OnlyAFiftyTwoByteBlockOfVersionOneIsTaken)
{
    const CClipboardIds ids = ClipboardIdsFromText("{09A5CDEB-2933-4F88-9196-E13F80993ABB}",
                                                   "{00000001-0002-0003-0405-060708090A0B}", "");
    const std::vector<BYTE> block = EncodeClipboardBlock(ids);
    ASSERT_EQ(block.size(), 52u);
    CClipboardIds back;
    EXPECT_TRUE(DecodeClipboardBlock(block, &back));
    std::vector<BYTE> longer = block;
    longer.push_back(0);
    EXPECT_FALSE(DecodeClipboardBlock(longer, &back)) << "a block with a tail";
    EXPECT_FALSE(DecodeClipboardBlock(std::span(block).first(51), &back));
    // The first byte is the version. The rest of the block stays intact and the size stays 52, so
    // each refusal comes from that byte alone.
    for (BYTE version : {0, 2, 0xFF}) {
        std::vector<BYTE> other = block;
        other[0] = version;
        EXPECT_FALSE(DecodeClipboardBlock(other, &back)) << int(version);
    }
    // This finder fails the test as soon as it is called, which proves that a block of the wrong
    // version is refused before any root is looked up.
    const ClipboardRootFinder never = [](const GUID&) -> com::ComPtr<_Root> {
        ADD_FAILURE() << "no root is looked for";
        return {};
    };
    std::vector<BYTE> two = block;
    two[0] = 2;
    com::ComVariant pasted;
    EXPECT_FALSE(ItemFromClipboardBlock(two, never, &pasted)) << "pastes nothing";
    EXPECT_EQ(pasted.vt, VT_EMPTY);
}

using namespace class_test;

// Reads an object's identifier through whichever interface it offers, trying item, then
// collection, then root. Callers pass only objects of these three kinds, as the last branch takes
// the root interface for granted.
std::string IdText(IUnknown* object)
{
    com::ComBstr text;
    if (auto item = com::QueryAs<_Collectable>(object))
        EXPECT_EQ(item->get_ID(text.Put()), S_OK);
    else if (auto collection = com::QueryAs<_Collection>(object))
        EXPECT_EQ(collection->get_ID(text.Put()), S_OK);
    else
        EXPECT_EQ(com::QueryAs<_Root>(object)->get_ID(text.Put()), S_OK);
    return Utf16ToUtf8(std::u16string_view(text.Get()));
}

// A project whose experiment links a measurement of its speaker, and a specifications library
// for the speaker's model.
class DragFromTheDataModel : public testing::Test
{
protected:
    // Builds the tree from the outside in, since each Add needs something made earlier: the
    // speaker needs the model, its configuration needs the model's configuration, and the link
    // needs the measurement. The checks are EXPECT because the ASSERT macros return from the
    // function and cannot be used in a constructor.
    DragFromTheDataModel()
    {
        specifications = NewSpecifications();
        project = NewProject();
        const auto [model, modelConfig] = AddMakerModel(specifications.Get());

        com::ComPtr<ISpeakerEQs> speakers;
        com::ComPtr<ISpeakerEQ> speaker;
        com::ComPtr<ISpkrEQConfigs> configsOfSpeaker;
        com::ComPtr<ISpkrEQConfig> config;
        EXPECT_EQ(project->get_SpeakerEQs(speakers.Put()), S_OK);
        EXPECT_EQ(speakers->Add(com::ComBstr(u"Front"), model.Get(), speaker.Put()), S_OK);
        EXPECT_EQ(speaker->get_SpkrEQConfigs(configsOfSpeaker.Put()), S_OK);
        EXPECT_EQ(configsOfSpeaker->Add(modelConfig.Get(), config.Put()), S_OK);
        EXPECT_EQ(config->get_Measurements(measurements.Put()), S_OK);
        EXPECT_EQ(measurements->Add(com::ComBstr(u"Woofer"), nullptr, measurement.Put()), S_OK);

        com::ComPtr<IExperiments> experiments;
        com::ComPtr<IExperiment> experiment;
        EXPECT_EQ(project->get_Experiments(experiments.Put()), S_OK);
        EXPECT_EQ(experiments->Add(com::ComBstr(u"Run"), experiment.Put()), S_OK);
        EXPECT_EQ(experiment->get_ExpMeasureLinks(links.Put()), S_OK);
        EXPECT_EQ(links->Add(measurement.Get(), link.Put()), S_OK);
        projectRoot = com::QueryAs<_Root>(project.Get());
        catalogue = com::QueryAs<_Root>(specifications.Get());
    }

    // Encodes an object and decodes the result again, so the tests can compare identifiers instead
    // of bytes. It returns a value, which rules out ASSERT here; after a failed step the caller
    // still gets an identifier pair to compare.
    CDragIds DragOf(IUnknown* object)
    {
        std::vector<BYTE> block;
        EXPECT_TRUE(DragBlockFromObject(object, &block));
        EXPECT_EQ(block.size(), kDragBlockSize);
        CDragIds ids;
        EXPECT_TRUE(DecodeDragBlock(block, &ids));
        return ids;
    }

    com::ComPtr<ISpecifications> specifications;
    com::ComPtr<IProject> project;
    com::ComPtr<IMeasurements> measurements;
    com::ComPtr<IMeasurement> measurement;
    com::ComPtr<IExpMeasureLinks> links;
    com::ComPtr<IExpMeasureLink> link;
    // The root interfaces of the project and of the specifications library above, kept beside them
    // because the resolving functions take _Root pointers.
    com::ComPtr<_Root> projectRoot;
    com::ComPtr<_Root> catalogue;
};

TEST_F(DragFromTheDataModel, ALinkDragsItsTargetAndARootItsOwnIdentifierTwice)
{
    const GUID projectId = BlockIdFromText(IdText(project.Get()).c_str());
    // Unreadable text gives the zero identifier, so without this check the comparisons below could
    // hold between two zeros.
    ASSERT_NE(projectId, GUID{});

    const CDragIds ofLink = DragOf(link.Get());
    EXPECT_EQ(ofLink.root, projectId);
    EXPECT_EQ(ofLink.item, BlockIdFromText(IdText(measurement.Get()).c_str())) << "the target";
    // The link has an identifier of its own, so the match above cannot come from both objects
    // sharing one.
    EXPECT_NE(ofLink.item, BlockIdFromText(IdText(link.Get()).c_str()));

    const CDragIds ofCollection = DragOf(measurements.Get());
    EXPECT_EQ(ofCollection.root, projectId);
    EXPECT_EQ(ofCollection.item, BlockIdFromText(IdText(measurements.Get()).c_str()));

    const CDragIds ofRoot = DragOf(project.Get());
    EXPECT_EQ(ofRoot.root, projectId);
    EXPECT_EQ(ofRoot.item, projectId);

    std::vector<BYTE> block;
    // A null object gives no block, and the output vector is left empty.
    EXPECT_FALSE(DragBlockFromObject(nullptr, &block));
    EXPECT_TRUE(block.empty());
}

TEST_F(DragFromTheDataModel, TheDropSideResolvesRootsOpenInTheWorkspace)
{
    // The null entry stands for a slot without a project. It must be skipped but still counted,
    // which is why the project is found at index 1 and not 0.
    _Root* const open[] = {nullptr, projectRoot.Get()};
    const CDragIds ofLink = DragOf(link.Get());
    const com::ComPtr<_Root> root = ResolveBlockRoot(ofLink.root, catalogue.Get(), open);
    ASSERT_EQ(root.Get(), projectRoot.Get());
    EXPECT_EQ(FindProjectIndexById(ofLink.root, open), 1);
    const com::ComPtr<IUnknown> dropped = LoadBlockItem(root.Get(), ofLink.item);
    ASSERT_TRUE(dropped);
    // Compares the identity of the objects, since two interface pointers to one COM object need
    // not be equal.
    EXPECT_TRUE(com::IsSameObject(dropped.Get(), measurement.Get()));

    // A root's block loads the root itself from it.
    const CDragIds ofRoot = DragOf(project.Get());
    const com::ComPtr<IUnknown> self =
        LoadBlockItem(ResolveBlockRoot(ofRoot.root, catalogue.Get(), open).Get(), ofRoot.item);
    ASSERT_TRUE(self);
    EXPECT_TRUE(com::IsSameObject(self.Get(), project.Get()));

    // The catalogue is tried first.
    const CDragIds ofCatalogue = DragOf(specifications.Get());
    // The open list does not contain the catalogue, so it can be found only through its own
    // argument.
    EXPECT_EQ(ResolveBlockRoot(ofCatalogue.root, catalogue.Get(), open).Get(), catalogue.Get());

    // A project closed in the meantime, a zero block, no workspace root: nothing.
    _Root* const closed[] = {nullptr};
    EXPECT_FALSE(ResolveBlockRoot(ofLink.root, catalogue.Get(), closed));
    EXPECT_FALSE(ResolveBlockRoot(GUID{}, catalogue.Get(), open));
    // The project is in the open list here, yet a null catalogue alone is enough to resolve
    // nothing.
    EXPECT_FALSE(ResolveBlockRoot(ofLink.root, nullptr, open));
    EXPECT_FALSE(LoadBlockItem(projectRoot.Get(), GUID{}));
    EXPECT_EQ(FindProjectIndexById(GUID{}, open), -1);
}

// The blocks the program writes for each kind of object decode and encode to the same bytes,
// as the block fuzzer demands. With SORVAN_FUZZ_SEEDS naming a folder they are left there: they
// are that fuzzer's seeds in tests/data/fuzz/exchange_block, made by running this test with
// SORVAN_FUZZ_SEEDS=app/workspace/tests/data/fuzz/exchange_block from the source folder.
TEST_F(DragFromTheDataModel, TheBlocksOfEveryKindOfObjectRoundTripAndSeedTheFuzzer)
{
    const char* folder = std::getenv("SORVAN_FUZZ_SEEDS");
    const auto keep = [folder](const std::string& name, const std::vector<BYTE>& block) {
        // Without the variable, or with an empty one, nothing is written and the test checks the
        // round trip only.
        if (!folder || !*folder)
            return;
        std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size()));
        // The folder is not created here, so a wrong path leaves the stream in a failed state and
        // the test reports the file's name.
        EXPECT_TRUE(out.good()) << name;
    };

    const std::pair<const char*, IUnknown*> dragged[] = {
        {"drag_measurement.bin", measurement.Get()},
        {"drag_link.bin", link.Get()},
        {"drag_collection.bin", measurements.Get()},
        {"drag_project.bin", project.Get()},
        {"drag_catalogue.bin", specifications.Get()}};
    for (const auto& [name, object] : dragged) {
        SCOPED_TRACE(name);
        std::vector<BYTE> block;
        ASSERT_TRUE(DragBlockFromObject(object, &block));
        CDragIds ids;
        ASSERT_TRUE(DecodeDragBlock(block, &ids));
        EXPECT_EQ(EncodeDragBlock(ids), block);
        keep(name, block);
    }

    std::vector<BYTE> ofItem, ofLink, ofCollection;
    ASSERT_TRUE(
        ClipboardBlockFromItem(com::QueryAs<_Collectable>(measurement.Get()).Get(), &ofItem));
    ASSERT_TRUE(ClipboardBlockFromItem(com::QueryAs<_Collectable>(link.Get()).Get(), &ofLink));
    ASSERT_TRUE(ClipboardBlockFromCollection(com::QueryAs<_Collection>(measurements.Get()).Get(),
                                             &ofCollection));
    // Because the two blocks are equal, the link's block is not kept as a seed of its own below;
    // for the drag blocks above a file is written for the link too.
    EXPECT_EQ(ofLink, ofItem) << "a link copies its target";
    const std::pair<const char*, const std::vector<BYTE>*> copied[] = {
        {"clipboard_measurement.bin", &ofItem}, {"clipboard_collection.bin", &ofCollection}};
    for (const auto& [name, block] : copied) {
        SCOPED_TRACE(name);
        CClipboardIds ids;
        ASSERT_TRUE(DecodeClipboardBlock(*block, &ids));
        EXPECT_EQ(EncodeClipboardBlock(ids), *block);
        // Besides the identifiers a clipboard block carries an interface identifier, which must be
        // set for an item as well as for a collection.
        EXPECT_NE(ids.interfaceId, GUID{});
        keep(name, *block);
    }
}

} // namespace
