/*
 * Drives the explorer tree model directly, with no view: rows are filled by Expanding or
 * fetchMore, and the tests take the data model's part by calling OnObjectCreated, OnObjectDeleting
 * and OnCollectionEmptying themselves. The fixture puts a catalogue root and a project root in the
 * tree before each test and leaves both unfilled. A test therefore expands level by level from
 * projectItem before Folder or FindItem can reach a deeper item, unless it checks that the tree
 * does this itself. Most expected labels are read back from the objects with Display, so the
 * wording of display names is not fixed here.
 */
#include "workspace/PelmTreeExplorer.h"
#include "workspace/PelmTreeObjects.h"

#include "PelmTreeFixture.h"

#include "shell/MessageSink.h"

#include <gtest/gtest.h>

namespace {

using Item = CPelmTreeItems::Item;

// Only direct children count, in row order, so comparing the result checks the order as well.
std::vector<std::string> Labels(const Item* parent)
{
    std::vector<std::string> labels;
    for (const auto& child : parent->children)
        labels.push_back(child->text.toStdString());
    return labels;
}

// The labels from the root level down to the item.
std::vector<std::string> PathOf(const Item* item)
{
    std::vector<std::string> path;
    // The walk ends at the item that has no parent, so the top above the roots adds no label. A
    // null item gives an empty path.
    for (; item && item->parent; item = item->parent)
        path.insert(path.begin(), item->text.toStdString());
    return path;
}

class PelmTreeExplorerTest : public testing::Test
{
protected:
    PelmTreeExplorerTest()
    {
        // The catalogue goes in first; the root labels are expected in the order of these two
        // calls.
        catalogueItem = tree.AddCatalogue(m.catalogue.Get());
        projectItem = tree.AddProject(m.projectRoot.Get(), "Living room");
    }
    // Finds a folder by the collection it stands for, not by its label. It searches only rows that
    // are already filled, so the level must have been expanded before. A miss records a failure
    // but does not end the test.
    Item* Folder(Item* parent, IUnknown* collection)
    {
        for (const auto& child : parent->children) {
            // Two interface pointers to one COM object can differ, so identity is asked for
            // instead of comparing the pointers.
            if (com::IsSameObject(child->object.Get(), collection))
                return child.get();
        }
        ADD_FAILURE() << "no folder";
        return nullptr;
    }
    // Fills every level, as a user opening every branch would.
    void ExpandAll(Item* item)
    {
        // Must come before the loop, since the children exist only once the item is filled. The
        // recursion ends at items that stay empty after it.
        tree.Expanding(item);
        for (const auto& child : item->children)
            ExpandAll(child.get());
    }
    std::string Display(IUnknown* object)
    {
        // Members and collections offer their display name through different interfaces, so both
        // are tried. An object with neither leaves the text empty.
        com::ComBstr text;
        if (auto item = com::QueryAs<_Collectable>(object))
            item->get_DisplayName(text.Put());
        else if (auto collection = com::QueryAs<_Collection>(object))
            collection->get_DisplayName(text.Put());
        return com::Utf8FromBstr(text.Get());
    }

    // Declared before the tree, so the tree is destroyed first, while the fixture's objects are
    // still there.
    PelmTreeFixture m;
    CPelmTreeExplorer tree;
    // Both pointers refer to items the tree holds; projectItem must not be used once
    // RemoveRootItem has taken its root out.
    Item* catalogueItem = nullptr;
    Item* projectItem = nullptr;
};

TEST_F(PelmTreeExplorerTest, RootsShowAnExpandButtonAndFillOnTheirFirstExpansion)
{
    EXPECT_EQ(Labels(tree.Top()),
              (std::vector<std::string>{"Manufacturers and Microphones", "Living room"}));
    // The button is promised before any row exists, so hasChildren cannot be judged from the
    // children list alone.
    EXPECT_TRUE(tree.hasChildren(tree.IndexOf(projectItem)));
    EXPECT_TRUE(projectItem->children.empty()) << "nothing before the expansion";
    ASSERT_TRUE(tree.canFetchMore(tree.IndexOf(projectItem)));
    tree.fetchMore(tree.IndexOf(projectItem));
    // The first fetch fills the level completely, and a second one is not offered.
    EXPECT_FALSE(tree.canFetchMore(tree.IndexOf(projectItem)));
    const auto folders = Labels(projectItem);
    EXPECT_NE(std::find(folders.begin(), folders.end(), Display(m.rooms.Get())), folders.end());
    // The links collection and the experiments belong to the project but get no folder.
    EXPECT_EQ(std::find(folders.begin(), folders.end(), Display(m.links.Get())), folders.end());
    for (const auto& folder : projectItem->children) {
        EXPECT_FALSE(pelm_tree::Answers<IExperiments>(folder->object.Get()));
        EXPECT_TRUE(CPelmTreeExplorer::IsFolder(folder.get()));
    }

    // A speaker EQ gets no item: its folder lists the configurations of each speaker.
    Item* speakers = Folder(projectItem, m.speakers.Get());
    tree.Expanding(speakers);
    ASSERT_EQ(speakers->children.size(), 1u);
    // The one row under the speakers folder is the configuration itself; the speaker EQ between
    // them is skipped.
    EXPECT_TRUE(com::IsSameObject(speakers->children[0]->object.Get(), m.speakerConfig.Get()));
}

TEST_F(PelmTreeExplorerTest, TheCatalogueKeepsItsLabelWhateverTheTitle)
{
    tree.SetItemText(catalogueItem, "Workspace 2");
    tree.RelabelCatalogue();
    EXPECT_EQ(catalogueItem->text, "Manufacturers and Microphones");
    // A change of the catalogue's object is a second way to a new label and has to end in the same
    // fixed text.
    tree.OnObjectChanged(m.specifications.Get());
    EXPECT_EQ(catalogueItem->text, "Manufacturers and Microphones");
}

TEST_F(PelmTreeExplorerTest, ACreatedObjectInANeverExpandedProjectGetsItsPathShown)
{
    // If the project had been filled already, the test would not show that OnObjectCreated fills
    // the levels above the new object.
    ASSERT_FALSE(projectItem->expandedOnce);
    com::ComPtr<IMeasurement> created;
    ASSERT_EQ(m.measurements->Add(com::ComBstr(u"Mid"), nullptr, created.Put()), S_OK);
    Item* item = tree.OnObjectCreated(created.Get());
    ASSERT_TRUE(item);
    // Five labels for one call: project, speakers folder, configuration, measurements folder, new
    // measurement. Each level above the new item had to be filled on the way.
    EXPECT_EQ(PathOf(item),
              (std::vector<std::string>{"Living room", Display(m.speakers.Get()),
                                        Display(m.speakerConfig.Get()),
                                        Display(m.measurements.Get()), Display(created.Get())}));
    // The fixture's two measurements and Mid make three, so the new one is neither missing nor
    // listed twice.
    EXPECT_EQ(item->parent->children.size(), 3u) << "the unexpanded folder was filled whole";
    EXPECT_TRUE(projectItem->expandedOnce);

    // Levels the tree does not show are not looked for.
    com::ComPtr<ISpeakerEQ> speaker;
    ASSERT_EQ(m.speakers->Add(com::ComBstr(u"Rear"), m.model.Get(), speaker.Put()), S_OK);
    // The speaker EQ is in a shown project but has no item of its own, so the result is null.
    EXPECT_FALSE(tree.OnObjectCreated(speaker.Get()));
    // An object of a root that is not shown.
    PelmTreeFixture other;
    // The second fixture's project was never added to this tree, so there is no root to start
    // from.
    EXPECT_FALSE(tree.OnObjectCreated(other.measurement.Get()));
}

TEST_F(PelmTreeExplorerTest, TheFirstMemberFillsAnUnexpandedFolderAndAFurtherOneAddsOneItem)
{
    tree.Expanding(projectItem);
    Item* rooms = Folder(projectItem, m.rooms.Get());
    tree.Expanding(rooms);
    Item* lounge = rooms->children.at(0).get();
    // Lounge was not expanded, yet its folder is found: filling the rooms level brings each room
    // EQ's folders along.
    Item* positions = Folder(lounge, m.positions.Get());
    ASSERT_TRUE(positions->children.empty()) << "not expanded yet";

    // A new room EQ comes with its (empty) positions folder, which shows no expand button.
    com::ComPtr<IRoomEQ> den;
    ASSERT_EQ(m.rooms->Add(com::ComBstr(u"Den"), den.Put()), S_OK);
    Item* denItem = tree.OnObjectCreated(den.Get());
    ASSERT_TRUE(denItem);
    // The rooms folder was filled before, so Den is added as a single item next to Lounge.
    EXPECT_EQ(rooms->children.size(), 2u);
    EXPECT_EQ(rooms->children[0].get(), lounge) << "the items there stay";
    com::ComPtr<IRoomPositions> denPositions;
    ASSERT_EQ(den->get_Positions(denPositions.Put()), S_OK);
    Item* denFolder = Folder(denItem, denPositions.Get());
    EXPECT_FALSE(tree.hasChildren(tree.IndexOf(denFolder)));

    com::ComPtr<IRoomPosition> chair;
    ASSERT_EQ(denPositions->Add(com::ComBstr(u"Chair"), chair.Put()), S_OK);
    Item* chairItem = tree.OnObjectCreated(chair.Get());
    ASSERT_TRUE(chairItem);
    EXPECT_EQ(chairItem->parent, denFolder);
    EXPECT_TRUE(tree.hasChildren(tree.IndexOf(denFolder))) << "the folder now has a button";

    // In the folder never expanded, the whole folder appears at once.
    com::ComPtr<IRoomPosition> bed;
    ASSERT_EQ(m.positions->Add(com::ComBstr(u"Bed"), bed.Put()), S_OK);
    ASSERT_TRUE(tree.OnObjectCreated(bed.Get()));
    // The folder is filled from the collection, which already holds Bed, so Bed must not be added
    // once more afterwards.
    EXPECT_EQ(Labels(positions),
              (std::vector<std::string>{Display(m.position.Get()), Display(bed.Get())}));
    com::ComPtr<IRoomPosition> desk;
    ASSERT_EQ(m.positions->Add(com::ComBstr(u"Desk"), desk.Put()), S_OK);
    // Kept to prove that adding Desk does not rebuild the rows; a rebuilt list would hold another
    // pointer here.
    Item* first = positions->children[0].get();
    ASSERT_TRUE(tree.OnObjectCreated(desk.Get()));
    EXPECT_EQ(positions->children.size(), 3u) << "one more item, at the end";
    EXPECT_EQ(positions->children[0].get(), first);
    EXPECT_EQ(positions->children[2]->text.toStdString(), Display(desk.Get()));
}

TEST_F(PelmTreeExplorerTest, DeletingTheLastMemberRemovesTheFoldersExpandButton)
{
    tree.Expanding(projectItem);
    Item* rooms = Folder(projectItem, m.rooms.Get());
    tree.Expanding(rooms);
    Item* lounge = rooms->children.at(0).get();
    Item* positions = Folder(lounge, m.positions.Get());
    tree.Expanding(positions);
    // Expanding only fills the rows; Expand also opens the item, which the check of expanded
    // further down needs.
    tree.Expand(positions);
    ASSERT_EQ(positions->children.size(), 1u);

    // The hint comes before the data model removes the object.
    tree.OnObjectDeleting(m.position.Get());
    ASSERT_EQ(m.positions->Remove(1), S_OK);
    EXPECT_TRUE(positions->children.empty());
    EXPECT_FALSE(tree.hasChildren(tree.IndexOf(positions)));
    EXPECT_FALSE(positions->expanded);

    // One of two leaves the button.
    Item* measurements = nullptr;
    tree.Expanding(Folder(projectItem, m.speakers.Get()));
    Item* config = tree.FindItem(m.speakerConfig.Get());
    ASSERT_TRUE(config);
    measurements = Folder(config, m.measurements.Get());
    tree.Expanding(measurements);
    tree.OnObjectDeleting(m.measurement2.Get());
    // The second measurement is still in the data model here; the hint alone took its item out,
    // and the first one keeps the button.
    EXPECT_TRUE(tree.hasChildren(tree.IndexOf(measurements)));

    // The collection is not emptied in the data model, so the button goes because of the hint and
    // not because of a count.
    tree.OnCollectionEmptying(m.measurements.Get());
    EXPECT_FALSE(tree.hasChildren(tree.IndexOf(measurements)));
}

TEST_F(PelmTreeExplorerTest, RenamingASpeakerConfigurationRenamesItsSpeakerEQ)
{
    tree.Expanding(projectItem);
    tree.Expanding(Folder(projectItem, m.speakers.Get()));
    Item* config = tree.FindItem(m.speakerConfig.Get());
    ASSERT_TRUE(config);
    // The edit returns the object that will be renamed: for a configuration its speaker EQ, not
    // the object of the item.
    const auto target = tree.BeginLabelEdit(config);
    ASSERT_TRUE(target);
    EXPECT_TRUE(com::IsSameObject(target.Get(), m.speaker.Get()));
    EXPECT_EQ(tree.data(tree.IndexOf(config), Qt::EditRole).toString(), "Front")
        << "the speaker EQ's name, not a display name";

    ASSERT_TRUE(tree.EndLabelEdit(config, "Rear"));
    EXPECT_EQ(NameOf(m.speaker.Get()), u"Rear");
    // The label is the configuration's display name, which contains the speaker EQ's new name, so
    // it has to be read again after the edit.
    EXPECT_EQ(config->text.toStdString(), Display(m.speakerConfig.Get()));
    EXPECT_NE(config->text.toStdString().find("Rear"), std::string::npos)
        << config->text.toStdString();

    EXPECT_FALSE(tree.flags(tree.IndexOf(projectItem)) & Qt::ItemIsEditable);
}

TEST_F(PelmTreeExplorerTest, RenameRules)
{
    // FindItem sees only filled items, so both roots are opened completely before the table is
    // built.
    ExpandAll(catalogueItem);
    ExpandAll(projectItem);
    const struct
    {
        const char* name;
        Item* item;
        IUnknown* renamed; // none: not edited
    } rules[] = {
        {"a project", projectItem, nullptr},
        {"the catalogue", catalogueItem, nullptr},
        {"a folder", Folder(projectItem, m.rooms.Get()), nullptr},
        {"a measurement", tree.FindItem(m.measurement.Get()), m.measurement.Get()},
        {"a room position", tree.FindItem(m.position.Get()), m.position.Get()},
        {"a model", tree.FindItem(m.model.Get()), m.model.Get()},
        {"a speaker configuration: its speaker EQ", tree.FindItem(m.speakerConfig.Get()),
         m.speaker.Get()},
    };
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.name);
        ASSERT_TRUE(rule.item);
        const auto target = tree.BeginLabelEdit(rule.item);
        if (!rule.renamed) {
            EXPECT_FALSE(target);
            // Ending an edit that was refused at the start must fail too, so that no name is
            // written.
            EXPECT_FALSE(tree.EndLabelEdit(rule.item, "Renamed"));
        } else {
            ASSERT_TRUE(target);
            EXPECT_TRUE(com::IsSameObject(target.Get(), rule.renamed));
        }
    }
    // Model configurations never get an item: a model's folders leave their collection out.
    EXPECT_FALSE(tree.FindItem(m.modelConfig.Get()));
}

TEST_F(PelmTreeExplorerTest, TheActiveProjectIsBoldAndExpanded)
{
    std::vector<Item*> expanded;
    // Takes the place of the view, which would open the branch. Only requests to open are
    // recorded, not those to close.
    tree.SetExpandHandler([&](Item* item, bool on) {
        if (on)
            expanded.push_back(item);
    });
    tree.SetActiveProject(m.projectRoot.Get());
    EXPECT_TRUE(projectItem->bold);
    EXPECT_FALSE(catalogueItem->bold);
    EXPECT_EQ(expanded, std::vector<Item*>{projectItem});
    // No test call expanded the project; making it active filled it.
    EXPECT_FALSE(projectItem->children.empty());
    tree.RemoveRootItem(m.projectRoot.Get());
    // The catalogue is the root that remains.
    EXPECT_EQ(tree.RootItems().size(), 1u);
}

} // namespace
