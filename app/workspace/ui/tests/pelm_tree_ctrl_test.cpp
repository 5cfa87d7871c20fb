/*
 * Tests the tree of data-model objects as a widget: check boxes under the space key, pictures of
 * the explorer, dragging, and copy and paste. The explorer tests share two projects, so an object
 * can be moved from one root to another. Drops and pastes resolve their source against the list of
 * open roots that the test supplies, and the results are checked in the data model as well as in
 * the view.
 */
#include "workspace/ui/PelmTreeCtrl.h"
#include "workspace/ui/TreeDrop.h"

#include "ControlsTestSupport.h"
#include "PelmTreeFixture.h"

#include "workspace/PelmTreeObjects.h"

#include "workspace/PelmTreeExplorer.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

using Item = CPelmTreeItems::Item;

// Creates the application before a test body makes its first widget.
class PelmTreeCtrlTest : public testing::Test
{
protected:
    PelmTreeCtrlTest() { App(); }
    PelmTreeFixture m;
};

TEST_F(PelmTreeCtrlTest, TheSpaceKeyTogglesAnActiveBoxButNotAGreyedOne)
{
    CPelmTreeCtrl tree;
    tree.Model().EnableCheckBoxes(true);
    tree.Model().SetItemCallback([](IUnknown* object) -> BYTE {
        // Collections are passed through without an item of their own. Other objects are shown
        // even when empty, and a room position lacks the active flag, so its box is greyed.
        if (pelm_tree::Answers<_Collection>(object))
            return kPelmTreeDescend;
        BYTE flags = kPelmTreeShow | kPelmTreeDescend | kPelmTreeKeepEmpty;
        if (!pelm_tree::Answers<IRoomPosition>(object))
            flags |= kPelmTreeActiveCheck;
        return flags;
    });
    std::vector<Item*> toggled;
    tree.SetCheckChangedHandler([&](Item* item) { toggled.push_back(item); });
    // The callback and the check boxes are set up first, as setting the root builds the items that
    // FindItem returns below.
    ASSERT_TRUE(tree.Model().SetRoot(m.room.Get(), "Room"));
    tree.resize(300, 200);
    tree.show();
    QApplication::processEvents();

    Item* sofa = tree.Model().FindItem(m.position.Get());
    Item* left = tree.Model().FindItem(m.roomMeasurement.Get());
    ASSERT_TRUE(sofa && left);
    // Sends real key events to the view with the item as the current one, so the test covers the
    // view's key handling and not just the model.
    const auto space = [&](Item* item) {
        tree.setCurrentIndex(tree.Model().IndexOf(item));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(&tree, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(&tree, &release);
    };
    space(sofa);
    // The greyed box keeps its state and the handler hears nothing, although the key reached the
    // tree.
    EXPECT_EQ(sofa->state, kCheckUnchecked + kCheckGreyed);
    EXPECT_TRUE(toggled.empty());
    space(left);
    EXPECT_EQ(left->state, kCheckChecked);
    // The handler is told about the box the user toggled and not about sofa, whose state changed
    // as a consequence.
    EXPECT_EQ(toggled, std::vector<Item*>{left});
    EXPECT_EQ(sofa->state, kCheckChecked + kCheckGreyed) << "the related items follow";
}

// The Project Explorer's tree over two projects of the fixture, shown by the tree's view.
class ExplorerPictures : public PelmTreeCtrlTest
{
protected:
    ExplorerPictures()
    {
        explorer.AddCatalogue(m.catalogue.Get());
        explorer.AddProject(m.projectRoot.Get(), "Living room");
        explorer.AddProject(second.projectRoot.Get(), "Studio");
        explorer.SetActiveProject(m.projectRoot.Get());
        // The view is given the address of the explorer, which is declared before it and so
        // destroyed after it.
        view.SetItems(&explorer);
        view.resize(360, 1000);
        view.show();
        view.ExpandEverything();
        QApplication::processEvents();
    }
    QPoint CentreOf(IUnknown* object)
    {
        Item* item = explorer.FindItem(object);
        EXPECT_TRUE(item);
        const QModelIndex index = explorer.IndexOf(item);
        // The item is scrolled into view first, as visualRect is measured in the viewport. The
        // point is right just until the next scroll, so it should be taken shortly before use.
        view.scrollTo(index);
        return view.visualRect(index).center();
    }
    // The list is built anew at each call, and CTreeDrop asks for it through a function, so it can
    // see projects opened or closed after its creation.
    OpenRoots Roots() const { return {m.catalogue, {m.projectRoot, second.projectRoot}}; }

    PelmTreeFixture second{u"Centre"};
    CPelmTreeExplorer explorer;
    CPelmTreeView view;
};

TEST_F(ExplorerPictures, TwoProjectsExpanded)
{
    EXPECT_TRUE(explorer.FindItem(m.roomMeasurement.Get()));
    EXPECT_TRUE(explorer.FindItem(second.roomMeasurement.Get()));
    EXPECT_TRUE(explorer.FindItem(m.microphone.Get())) << "the catalogue is expanded too";
    ASSERT_TRUE(view.grab().save(ScreenshotFile("tree-two-projects")));
}

TEST_F(ExplorerPictures, ADragOverAFolderOffersACopyAndTheDropMakesIt)
{
    CTreeDrop drop(&view, [this] { return Roots(); });
    std::vector<com::ComPtr<_Collectable>> dropped;
    drop.SetDroppedHandler([&](_Collectable* copy) { dropped.emplace_back(copy); });

    // A measurement of the first project dragged onto the positions' folder of its room, which
    // does not take it, then onto the second project's measurements' folder, which does (the
    // data model copies between roots only).
    const std::unique_ptr<QMimeData> data = CreatePelmDragData(m.measurement2.Get());
    ASSERT_FALSE(PelmBlockOf(data.get()).empty());
    // The object may be dragged but this folder cannot hold it, so the drag is refused here and
    // not ended: the moves below go on with the same data.
    EXPECT_EQ(drop.DragEnter(data.get(), CentreOf(m.positions.Get())), Qt::IgnoreAction);
    EXPECT_EQ(drop.DragMove(CentreOf(m.measurements.Get())), Qt::IgnoreAction)
        << "not into its own project";
    const QPoint folder = CentreOf(second.measurements.Get());
    EXPECT_EQ(drop.DragMove(folder), Qt::CopyAction);
    // The highlight marks the folder that would take the copy, and must be gone after the drop.
    EXPECT_EQ(view.DropHighlight(), explorer.FindItem(second.measurements.Get()));
    ASSERT_TRUE(view.grab().save(ScreenshotFile("explorer-drag")));

    // The count is compared with its earlier value, so the fixture may already have measurements
    // in this folder.
    LONG before = 0;
    ASSERT_EQ(second.measurements->get_Count(&before), S_OK);
    EXPECT_EQ(drop.Drop(folder), Qt::CopyAction);
    LONG after = 0;
    ASSERT_EQ(second.measurements->get_Count(&after), S_OK);
    EXPECT_EQ(after, before + 1);
    ASSERT_EQ(dropped.size(), 1u);
    // A find from the end limited to position 0 tests for a prefix: the result is 0 when the name
    // starts with these words.
    EXPECT_EQ(NameOf(dropped[0].Get()).rfind(u"Copy of ", 0), 0u);
    EXPECT_FALSE(view.DropHighlight());
    EXPECT_FALSE(drop.Target().GetDragItem()) << "released after the drop";

    // Data of another kind is not offered at all.
    QMimeData text;
    text.setText("Woofer");
    // The point is the one that accepted the measurement a moment ago, so the refusal can come
    // from the kind of data alone.
    EXPECT_EQ(drop.DragEnter(&text, folder), Qt::IgnoreAction);
    drop.DragLeave();
}

TEST_F(ExplorerPictures, ADragFromAProjectClosedMeanwhileYieldsNothing)
{
    std::vector<com::ComPtr<_Root>> open{m.projectRoot, second.projectRoot};
    // The list is captured by reference, so clearing an entry below closes the project as far as
    // the drop is concerned.
    CTreeDrop drop(&view, [&] { return OpenRoots{m.catalogue, open}; });
    const std::unique_ptr<QMimeData> data = CreatePelmDragData(second.measurement.Get());
    open[1] = nullptr;
    // The folder lies in another project than the source, so this is not the refusal of a copy
    // within one project: the source root can no longer be found.
    EXPECT_EQ(drop.DragEnter(data.get(), CentreOf(m.measurements.Get())), Qt::IgnoreAction);
    EXPECT_FALSE(drop.Target().GetDragItem());
    drop.DragLeave();
}

TEST_F(ExplorerPictures, CopyAndPasteThroughTheClipboardNameTheLinksTarget)
{
    ASSERT_TRUE(CopyItemToClipboard(com::QueryAs<_Collectable>(m.link.Get()).Get()));
    EXPECT_TRUE(ClipboardHasPelmObject());
    _Root* const roots[] = {m.projectRoot.Get(), second.projectRoot.Get()};
    com::ComVariant pasted;
    // The clipboard names an object, and the finder looks for it among the catalogue and the two
    // roots. For a link the result is the measurement it points to, the very same object and not a
    // copy.
    ASSERT_TRUE(PasteItemFromClipboard(&pasted, PasteRootFinder(m.catalogue.Get(), roots)));
    EXPECT_TRUE(com::IsSameObject(pasted.pdispVal, m.measurement.Get()));

    // A collection takes the same way as a single item and also comes back as itself.
    ASSERT_TRUE(CopyCollectionToClipboard(com::QueryAs<_Collection>(m.rooms.Get()).Get()));
    com::ComVariant collection;
    ASSERT_TRUE(PasteItemFromClipboard(&collection, PasteRootFinder(m.catalogue.Get(), roots)));
    EXPECT_TRUE(com::IsSameObject(collection.pdispVal, m.rooms.Get()));

    EXPECT_FALSE(CopyItemToClipboard(nullptr));
    EXPECT_TRUE(ClipboardHasPelmObject()) << "a failed copy leaves the clipboard as it was";
}

} // namespace
