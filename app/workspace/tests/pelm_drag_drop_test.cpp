/*
 * Tests how objects of the data model are copied between two projects by drag and drop and by the
 * clipboard. Copying first asks whether an object may be copied and whether a folder accepts it,
 * and PasteItem then makes the copy and names it. On the receiving side a block of bytes is
 * resolved to a live object through the catalogue and the open roots, by the drop target or by a
 * finder given to the paste. Both ways lead a link to its target, and a block whose project is not
 * open yields no object.
 */
#include "workspace/PelmDragDrop.h"

#include "PelmTreeFixture.h"

#include "shell/ClipboardBlock.h"

#include <gtest/gtest.h>

namespace {

// The data model copies only between roots: the folders that take copies are the second
// project's.
class PelmDragDropTest : public testing::Test
{
protected:
    // Two separate trees: objects are taken from m and offered to folders of other.
    PelmTreeFixture m;
    PelmTreeFixture other{u"Centre"};
};

TEST_F(PelmDragDropTest, CopyIsOfferedForItemsAndCollectionsButNotForRoots)
{
    EXPECT_TRUE(CanCopyObject(m.measurement.Get()));
    EXPECT_TRUE(CanCopyObject(m.measurements.Get()));
    EXPECT_FALSE(CanCopyObject(m.project.Get()));
    EXPECT_FALSE(CanCopyObject(m.specifications.Get()));
    EXPECT_FALSE(CanCopyObject(nullptr));
}

TEST_F(PelmDragDropTest, AFolderRefusesBanksOutputsAndConfigurationsEvenWhereTheCopyIsAllowed)
{
    // Holds references to the objects below a project's box configuration and to its crossovers.
    // The table further down keeps raw pointers, so these must stay alive until the loop is done.
    struct Levels
    {
        com::ComPtr<IBoxCfgBanks> banks;
        com::ComPtr<IBoxCfgBank> bank;
        com::ComPtr<IBoxCfgSpkrs> outputs;
        com::ComPtr<IBoxCfgSpkr> output;
        com::ComPtr<ICrossoverConfigs> crossovers;
        com::ComPtr<ICrossoverConfig> crossover;
    };
    const auto levelsOf = [](PelmTreeFixture& f) {
        Levels l;
        EXPECT_EQ(f.boxCfg->get_Banks(l.banks.Put()), S_OK);
        EXPECT_EQ(l.banks->get_Item(1, l.bank.Put()), S_OK);
        EXPECT_EQ(l.bank->get_Spkrs(l.outputs.Put()), S_OK);
        EXPECT_EQ(l.outputs->get_Item(1, l.output.Put()), S_OK);
        EXPECT_EQ(f.project->get_CrossoverConfigs(l.crossovers.Put()), S_OK);
        EXPECT_EQ(l.crossovers->get_Item(1, l.crossover.Put()), S_OK)
            << "the speaker's configuration brings its crossover";
        return l;
    };
    const Levels from = levelsOf(m);
    const Levels to = levelsOf(other);
    // The table takes raw pointers from these members, so a missing one has to stop the test
    // before it is used.
    ASSERT_TRUE(from.bank && to.banks && from.output && to.outputs && from.crossover);

    // Each object is paired with a folder of its own kind in the other project, so a refusal
    // cannot be put down to a mismatch of kinds.
    const struct
    {
        const char* what;
        IUnknown* object;
        IUnknown* folder;
    } refused[] = {
        {"bank", from.bank.Get(), to.banks.Get()},
        {"output of a bank", from.output.Get(), to.outputs.Get()},
        {"speaker-EQ configuration", m.speakerConfig.Get(), other.speakerConfigs.Get()},
        {"crossover configuration", from.crossover.Get(), to.crossovers.Get()},
    };
    int allowedByTheDataModel = 0;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        LONG allowed = 0;
        // Asks the data model itself first. Its answer is only counted, as the two checks after it
        // must refuse whatever it says.
        ASSERT_EQ(com::QueryAs<_Collectable>(c.object)->CanCopy(
                      com::QueryAs<_Collection>(c.folder).Get(), &allowed),
                  S_OK);
        allowedByTheDataModel += allowed ? 1 : 0;
        EXPECT_FALSE(CanAcceptItem(c.object, c.folder));
        EXPECT_FALSE(PasteItem(c.object, c.folder));
    }
    // If the data model refused all four pairs, the refusals above would prove nothing about the
    // extra rule, so at least one pair must be allowed by it.
    EXPECT_GT(allowedByTheDataModel, 0) << "the fixture no longer shows the tree's own refusal";
    LONG banks = 0;
    ASSERT_EQ(to.banks->get_Count(&banks), S_OK);
    EXPECT_EQ(banks, 4) << "nothing was copied";

    // An ordinary item into a matching folder is accepted, which shows that the refusals around it
    // are not blanket ones.
    EXPECT_TRUE(CanAcceptItem(m.measurement.Get(), other.measurements.Get()));
    EXPECT_FALSE(CanAcceptItem(m.measurement.Get(), other.measurement2.Get())) << "not a folder";
    EXPECT_FALSE(CanAcceptItem(m.measurement.Get(), nullptr)) << "no target folder";
    EXPECT_FALSE(CanAcceptItem(m.measurements.Get(), other.measurements.Get())) << "not an item";
}

TEST_F(PelmDragDropTest, APastedCopyIsNamedCopyOfTheCopysName)
{
    LONG before = 0;
    ASSERT_EQ(other.measurements->get_Count(&before), S_OK);
    const auto copy = PasteItem(m.measurement.Get(), other.measurements.Get());
    ASSERT_TRUE(copy);
    LONG after = 0;
    ASSERT_EQ(other.measurements->get_Count(&after), S_OK);
    EXPECT_EQ(after, before + 1);
    // The data model gives the copy a name of its own first; the prefix goes before that name.
    const std::u16string name = NameOf(copy.Get());
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix without comparing the rest of the name.
    EXPECT_EQ(name.rfind(u"Copy of ", 0), 0u) << com::Utf8FromUtf16(name);
    EXPECT_EQ(NameOf(m.measurement.Get()), u"Woofer") << "the original keeps its name";
    EXPECT_FALSE(com::IsSameObject(copy.Get(), m.measurement.Get()));
}

TEST_F(PelmDragDropTest, TheDropSideSeesALinksTargetAndNothingFromAClosedProject)
{
    std::vector<BYTE> block;
    ASSERT_TRUE(DragBlockFromObject(m.link.Get(), &block));
    _Root* const open[] = {m.projectRoot.Get()};
    CPelmDropTarget target;
    // The result says whether the bytes are a readable block, not whether the item was found, so
    // the item is checked separately.
    ASSERT_TRUE(target.OnDragEnter(block, m.catalogue.Get(), open));
    ASSERT_TRUE(target.GetDragItem());
    EXPECT_TRUE(com::IsSameObject(target.GetDragItem().Get(), m.measurement.Get()));
    EXPECT_EQ(target.GetRoot().Get(), m.projectRoot.Get());

    // The window drops while the item is still held; afterwards it is gone, the ids stay.
    const bool dropped = target.OnDrop([&] { return static_cast<bool>(target.GetDragItem()); });
    // The callback returned true, so the item was still held while it ran, and OnDrop hands that
    // answer on.
    EXPECT_TRUE(dropped);
    EXPECT_FALSE(target.GetDragItem());
    EXPECT_NE(target.Ids().item, GUID{});

    // The project was closed between the drag's start and its arrival.
    _Root* const closed[] = {nullptr};
    // The block is still valid, so entering succeeds, but no open root matches and the target
    // holds no item. The item from an earlier drag must not linger here.
    ASSERT_TRUE(target.OnDragEnter(block, m.catalogue.Get(), closed));
    EXPECT_FALSE(target.GetDragItem());
    target.OnDragLeave();

    // Data that is no block gives no drop effect at all.
    EXPECT_FALSE(target.OnDragEnter(std::span(block).first(31), m.catalogue.Get(), open));
}

TEST_F(PelmDragDropTest, PasteFindsTheRootOfItsBlockAmongTheOpenRoots)
{
    std::vector<BYTE> block;
    ASSERT_TRUE(ClipboardBlockFromItem(com::QueryAs<_Collectable>(m.link.Get()).Get(), &block));
    // The null entry and the other project come first, so the finder has to pass over both. The
    // project is at index 2, and the lookups below expect that position in this list.
    _Root* const roots[] = {nullptr, other.projectRoot.Get(), m.projectRoot.Get()};
    com::ComVariant pasted;
    ASSERT_TRUE(ItemFromClipboardBlock(block, PasteRootFinder(m.catalogue.Get(), roots), &pasted));
    EXPECT_TRUE(com::IsSameObject(pasted.pdispVal, m.measurement.Get())) << "the link's target";

    com::ComBstr id;
    ASSERT_EQ(m.projectRoot->get_ID(id.Put()), S_OK);
    // The same function accepts the identifier of a root and that of an object inside one; both
    // give the index of the root.
    EXPECT_EQ(FindItemById(BlockIdFromText(id.Get()), roots), 2);
    ASSERT_EQ(m.measurement->get_ID(id.Put()), S_OK);
    EXPECT_EQ(FindItemById(BlockIdFromText(id.Get()), roots), 2) << "a project holding it";
    EXPECT_EQ(FindItemById(GUID{}, roots), -1);

    // A second program without the project cannot resolve the block.
    _Root* const elsewhere[] = {other.projectRoot.Get()};
    com::ComVariant none;
    EXPECT_FALSE(
        ItemFromClipboardBlock(block, PasteRootFinder(other.catalogue.Get(), elsewhere), &none));
    EXPECT_EQ(none.vt, VT_EMPTY);
}

TEST_F(PelmDragDropTest, ThePasteReadsTheClipboardThroughItsReaderAndNothingWithoutOne)
{
    std::vector<BYTE> block;
    ASSERT_TRUE(ClipboardBlockFromItem(com::QueryAs<_Collectable>(m.link.Get()).Get(), &block));
    _Root* const roots[] = {m.projectRoot.Get()};
    const ClipboardRootFinder finder = PasteRootFinder(m.catalogue.Get(), roots);

    // The reader is kept outside the test and stays set between calls, so it is cleared first to
    // get a known state.
    SetPelmClipboardReader({});
    EXPECT_FALSE(ClipboardHasPelmObject());
    com::ComVariant none;
    // The variant starts with a type other than empty to show that a failed paste still resets it
    // instead of leaving the old content.
    none.vt = VT_I4;
    EXPECT_FALSE(PasteItemFromClipboard(&none, finder));
    EXPECT_EQ(none.vt, VT_EMPTY) << "cleared";

    // The first function says whether the format is on offer, the second delivers the bytes. The
    // second refers to the local block, so this reader must not outlive the test.
    SetPelmClipboardReader({[] { return true; }, [&block] { return block; }});
    EXPECT_TRUE(ClipboardHasPelmObject());
    com::ComVariant pasted;
    ASSERT_TRUE(PasteItemFromClipboard(&pasted, finder));
    EXPECT_TRUE(com::IsSameObject(pasted.pdispVal, m.measurement.Get())) << "the link's target";
    // A null output is refused even though the clipboard holds a good block.
    EXPECT_FALSE(PasteItemFromClipboard(nullptr, finder));

    // The format offered without a block pastes nothing.
    SetPelmClipboardReader({[] { return true; }, [] { return std::vector<BYTE>{}; }});
    com::ComVariant empty;
    EXPECT_FALSE(PasteItemFromClipboard(&empty, finder));
    // Removes the reader again so that later tests start without one.
    SetPelmClipboardReader({});
}

} // namespace
