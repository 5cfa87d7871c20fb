/*
 * Checks the tree of data-model objects with its check boxes: which objects get an item, how check
 * states spread to parents and children, and how the tree follows the data model's events. Each
 * test sets types or a callback, flags and check boxes first and calls SetRoot last, which builds
 * the items. Most expectations compare the whole tree as text through Outline, so a stray item, a
 * wrong order or a wrong state fails the test. In that text 1 is unchecked, 2 partly checked and 3
 * checked.
 */
#include "workspace/PelmTreeModel.h"
#include "workspace/PelmTreeObjects.h"

#include "PelmTreeFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Item = CPelmTreeItems::Item;

// The tree as text: one line per item, indented by level, with its check state.
std::string Outline(const CPelmTreeItems& tree)
{
    std::string text;
    // A std::function, because a lambda held by auto could not call itself by name.
    const std::function<void(const Item*, int)> add = [&](const Item* item, int level) {
        text += std::string(static_cast<std::size_t>(2 * level), ' ') + item->text.toStdString();
        // State 0 means the item has no box, so trees without check boxes print labels only.
        if (item->state)
            text += " [" + std::to_string(item->state) + "]";
        text += "\n";
        for (const auto& child : item->children)
            add(child.get(), level + 1);
    };
    for (const auto& item : tree.RootItems())
        add(item.get(), 0);
    return text;
}

class PelmTreeModelTest : public testing::Test
{
protected:
    PelmTreeModelTest()
    {
        // Gives the position a second measurement beside Left, without which no partly checked
        // state could arise. EXPECT is used because ASSERT returns from the function, which a
        // constructor does not allow.
        EXPECT_EQ(m.roomMeasurements->Add(com::ComBstr(u"Right"), right.Put()), S_OK);
    }
    // Room EQs, positions and room measurements, nested through the collections not shown.
    void ShowRooms(CPelmTreeModel& tree)
    {
        tree.SetItemTypes({IRoomEQ::iid, IRoomPosition::iid, IRoomMeasurement::iid});
        // The positions of a room EQ sit in a collection whose type is not listed. The flag lets
        // the walk pass through it, and the positions move up under the room EQ.
        tree.SetFlags(CPelmTreeModel::kDescendHidden);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(tree.SetRoot(m.project.Get(), "Project"));
    }
    Item* ItemOf(CPelmTreeModel& tree, IUnknown* object)
    {
        // Looks the item up anew by its object. A miss records a failure and returns null.
        Item* item = tree.FindItem(object);
        EXPECT_TRUE(item);
        return item;
    }

    PelmTreeFixture m;
    com::ComPtr<IRoomMeasurement> right;
};

TEST_F(PelmTreeModelTest, ATypeListWithFlagTwoShowsOnlyThoseTypesNestedThroughHiddenCollections)
{
    CPelmTreeModel tree;
    ShowRooms(tree);
    EXPECT_EQ(Outline(tree), "Project\n"
                             "  Lounge\n"
                             "    Sofa\n"
                             "      Left\n"
                             "      Right\n");
    EXPECT_TRUE(tree.FirstRootItem()->expanded) << "the top item is expanded";
    EXPECT_EQ(tree.GetRootCount(), 1);
    EXPECT_EQ(tree.rowCount(tree.IndexOf(ItemOf(tree, m.position.Get()))), 2);
}

TEST_F(PelmTreeModelTest, AnEmptyTopItemIsRemovedButEmptyItemsBelowItStay)
{
    CPelmTreeModel tree;
    tree.SetItemTypes({IRoomEQ::iid});
    tree.SetFlags(CPelmTreeModel::kDescendHidden);
    ASSERT_TRUE(tree.SetRoot(m.project.Get(), "Project"));
    // Positions are not listed this time, so Lounge has nothing below it and still stays; only the
    // root is subject to removal.
    EXPECT_EQ(Outline(tree), "Project\n  Lounge\n") << "the room EQ stays without children";

    CPelmTreeModel none;
    none.SetItemTypes({IMicrophone::iid});
    none.SetFlags(CPelmTreeModel::kDescendHidden);
    // No microphone is found below the project, so the root would be empty; SetRoot reports
    // failure and leaves no root behind.
    EXPECT_FALSE(none.SetRoot(m.project.Get(), "Project"));
    EXPECT_EQ(none.GetRootCount(), 0);
}

TEST_F(PelmTreeModelTest, APartlyCheckedItemUnchecksWithAllItsDescendantsOnAClick)
{
    CPelmTreeModel tree;
    tree.EnableCheckBoxes(true);
    ShowRooms(tree);
    std::vector<Item*> toggled;
    tree.SetCheckChangedHandler([&](Item* item) { toggled.push_back(item); });

    Item* left = ItemOf(tree, m.roomMeasurement.Get());
    ASSERT_TRUE(tree.ToggleByUser(left));
    // One of two leaves is checked, so Sofa becomes partly checked, and a partly checked child
    // makes Lounge and then Project partly checked too.
    EXPECT_EQ(Outline(tree), "Project [2]\n"
                             "  Lounge [2]\n"
                             "    Sofa [2]\n"
                             "      Left [3]\n"
                             "      Right [1]\n");
    // Four items changed their state, but the handler is called once, for the item that was
    // clicked.
    EXPECT_EQ(toggled, std::vector<Item*>{left}) << "the parent hears of each toggle";

    // The mouse's path: the check role toggles as the click does, whatever value it brings.
    Item* lounge = ItemOf(tree, m.room.Get());
    // Lounge is at 2, so the toggle clears it and everything below, although the value passed says
    // checked.
    ASSERT_TRUE(tree.setData(tree.IndexOf(lounge), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(Outline(tree), "Project [1]\n"
                             "  Lounge [1]\n"
                             "    Sofa [1]\n"
                             "      Left [1]\n"
                             "      Right [1]\n");

    // All children checked checks the parent; the checked leaves come back in order.
    tree.SetItemCheck(left, true, true);
    tree.SetItemCheck(ItemOf(tree, right.Get()), true, true);
    // Both leaves are checked now, so Sofa is too, and Lounge and Project follow as each has a
    // single child.
    EXPECT_TRUE(CPelmTreeModel::IsItemChecked(ItemOf(tree, m.position.Get())));
    EXPECT_TRUE(CPelmTreeModel::IsItemChecked(tree.FirstRootItem()));
    com::ComPtr<IUnknown> object;
    Item* first = tree.GetFirstCheckedItem(&object);
    // Project, Lounge and Sofa are checked as well, yet the search returns the leaf.
    EXPECT_EQ(first, left);
    EXPECT_TRUE(com::IsSameObject(object.Get(), m.roomMeasurement.Get()));
    Item* second = tree.GetNextCheckedItem(first, &object);
    EXPECT_TRUE(com::IsSameObject(object.Get(), right.Get()));
    EXPECT_FALSE(tree.GetNextCheckedItem(second, &object));
    // The end of the search also clears the object left from the step before.
    EXPECT_FALSE(object);
}

TEST_F(PelmTreeModelTest, AGreyedBoxCannotBeToggledByTheUserButSetItemCheckChangesIt)
{
    CPelmTreeModel tree;
    tree.EnableCheckBoxes(true);
    // Positions get the inactive box.
    tree.SetItemCallback([&](IUnknown* object) -> BYTE {
        BYTE flags = kPelmTreeShow | kPelmTreeDescend | kPelmTreeKeepEmpty;
        if (!pelm_tree::Answers<IRoomPosition>(object))
            flags |= kPelmTreeActiveCheck;
        // Comes last because it replaces the flags instead of adding to them: a collection is
        // walked through but gets no item, whatever was set above.
        if (pelm_tree::Answers<_Collection>(object))
            flags = kPelmTreeDescend;
        return flags;
    });
    ASSERT_TRUE(tree.SetRoot(m.room.Get(), "Room"));
    Item* sofa = ItemOf(tree, m.position.Get());
    // Greyed is an amount added to the plain state, so one number holds both and the check can
    // change while the grey stays.
    ASSERT_EQ(sofa->state, kCheckUnchecked + kCheckGreyed);
    const QModelIndex index = tree.IndexOf(sofa);
    EXPECT_FALSE(tree.flags(index) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(tree.ToggleByUser(sofa)) << "a click or the space key";
    EXPECT_FALSE(tree.setData(index, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(sofa->state, kCheckUnchecked + kCheckGreyed);

    tree.SetItemCheck(sofa, true, false);
    EXPECT_EQ(sofa->state, kCheckChecked + kCheckGreyed) << "checked and still greyed";
    EXPECT_TRUE(CPelmTreeModel::IsItemChecked(sofa));
    // The view is told only checked or unchecked here; that the box is greyed shows in the item
    // flags.
    EXPECT_EQ(tree.data(index, Qt::CheckStateRole).toInt(), Qt::Checked);
    tree.SetItemCheck(sofa, false, false);
    EXPECT_EQ(sofa->state, kCheckUnchecked + kCheckGreyed);
}

TEST_F(PelmTreeModelTest, ARefreshInPlaceKeepsTheExpansionAndChecksOfItemsThatStillExist)
{
    CPelmTreeModel tree;
    tree.EnableCheckBoxes(true);
    ShowRooms(tree);
    Item* sofa = ItemOf(tree, m.position.Get());
    Item* left = ItemOf(tree, m.roomMeasurement.Get());
    tree.SetExpanded(sofa, true);
    tree.SetItemCheck(left, true, true);

    // The data model's events refresh the tree: one measurement goes, another comes.
    ASSERT_EQ(m.roomMeasurements->Remove(2), S_OK);
    com::ComPtr<IRoomMeasurement> centre;
    ASSERT_EQ(m.roomMeasurements->Add(com::ComBstr(u"Centre"), centre.Put()), S_OK);
    // Left keeps its 3 and Centre starts at 1, so Sofa and the levels above stay partly checked.
    EXPECT_EQ(Outline(tree), "Project [2]\n"
                             "  Lounge [2]\n"
                             "    Sofa [2]\n"
                             "      Left [3]\n"
                             "      Centre [1]\n")
        << "each item that stays keeps its own state";
    // Compares pointers: a refresh that built new items would lose the expansion and leave callers
    // with stale pointers.
    EXPECT_EQ(tree.FindItem(m.position.Get()), sofa) << "the same item, not a new one";
    EXPECT_TRUE(sofa->expanded);
    EXPECT_EQ(tree.FindItem(m.roomMeasurement.Get()), left);
    EXPECT_TRUE(CPelmTreeModel::IsItemChecked(left));

    // Without the events nothing follows.
    tree.Unadvise();
    com::ComPtr<IRoomMeasurement> late;
    ASSERT_EQ(m.roomMeasurements->Add(com::ComBstr(u"Late"), late.Put()), S_OK);
    EXPECT_FALSE(tree.FindItem(late.Get()));
    // A refresh by hand still works after Unadvise, which only cuts off the events.
    tree.Refresh();
    EXPECT_TRUE(tree.FindItem(late.Get()));
}

TEST_F(PelmTreeModelTest, ALabelEditWritesTheNameAndTheLabelFollowsTheEvent)
{
    CPelmTreeModel tree;
    ShowRooms(tree);
    Item* sofa = ItemOf(tree, m.position.Get());
    const QModelIndex index = tree.IndexOf(sofa);
    EXPECT_EQ(tree.data(index, Qt::EditRole).toString(), "Sofa");
    // The name is written to the object although the result is false. The label changes through
    // the object's event, so the return value does not tell whether the rename worked.
    EXPECT_FALSE(tree.setData(index, "Armchair", Qt::EditRole)) << "the edit itself is rejected";
    EXPECT_EQ(NameOf(m.position.Get()), u"Armchair");
    EXPECT_EQ(tree.FindItem(m.position.Get())->text, "Armchair");
    EXPECT_FALSE(tree.setData(index, "", Qt::EditRole));
    EXPECT_EQ(NameOf(m.position.Get()), u"Armchair") << "an empty text is not written";
    EXPECT_FALSE(tree.flags(tree.IndexOf(tree.FirstRootItem())) & Qt::ItemIsEditable)
        << "a root is not edited";
}

} // namespace
