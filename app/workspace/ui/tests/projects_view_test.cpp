/*
 * Tests the projects view inside its dock bar against a real workspace document. The tests change
 * the workspace or the data model and expect the tree to follow through the hints the document
 * sends, or set the current item and send commands to the view. In the tree the catalogue is root
 * 0 and the projects follow, so project n of the workspace is root n + 1. The view has to be
 * attached before the workspace is filled, which the fixture takes care of.
 */
#include "workspace/ui/ProjectsView.h"
#include "workspace/ui/WorkspaceBar.h"

#include "ControlsTestSupport.h"
#include "DocumentFixture.h"

#include "workspace/PelmTreeObjects.h"

#include "com/Bstr.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/RoomInterfaces.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTabWidget>

namespace {

using namespace doc_test;
using Item = CPelmTreeItems::Item;

// Owns the bar next to the workspace of the base class. The view is created on demand, and the
// tests reach it through the bar as its active tab.
class ProjectsViewTest : public WorkspaceTest
{
protected:
    // The views are taken down here, before the base class lets go of the workspace they are
    // registered with.
    ~ProjectsViewTest() override { bar.RemoveAllTabs(); }

    CProjectsView& View()
    {
        // Created at the first call and found again afterwards, so a test may call this as often
        // as it likes without adding tabs.
        if (!bar.ActiveProjectsView()) {
            EXPECT_TRUE(bar.CreateProjectsView(workspace.get()));
        }
        return *bar.ActiveProjectsView();
    }
    void NewWorkspaceWith(const std::vector<std::string>& names)
    {
        // The view must exist before the new document is made, otherwise it would miss the hints
        // that build the tree.
        View();
        ASSERT_TRUE(workspace->OnNewDocument());
        // Each project is first saved as a file and then opened, so the workspace reads it as it
        // would a user's project.
        for (const std::string& name : names)
            ASSERT_NE(workspace->OpenProject(SaveProjectFile(folder.Path(), name).string()),
                      nullptr);
    }
    std::vector<QString> RootLabels()
    {
        std::vector<QString> labels;
        for (const auto& item : View().Explorer().RootItems())
            labels.push_back(item->text);
        return labels;
    }

    QApplication& app = App(); // before any widget
    CWorkspaceBar bar{QStringLiteral("Project Explorer")};
};

TEST_F(ProjectsViewTest, TheViewFollowsTheWorkspaceFromItsHints)
{
    NewWorkspaceWith({"First", "Second"});
    // A project's item shows its name, without the file's extension.
    EXPECT_EQ(RootLabels(), (std::vector<QString>{kCatalogueLabel, "First", "Second"}));
    // The last opened is the active one, drawn bold.
    const auto& roots = View().Explorer().RootItems();
    EXPECT_FALSE(roots[1]->bold);
    EXPECT_TRUE(roots[2]->bold);
    // Index 0 counts projects and not roots: it is First, which is the second item of the tree.
    workspace->SetActiveProject(0);
    EXPECT_TRUE(roots[1]->bold);
    EXPECT_FALSE(roots[2]->bold);

    // The catalogue keeps its label whatever the workspace is called.
    workspace->SetTitle("Renamed.pqw");
    EXPECT_EQ(RootLabels()[0], kCatalogueLabel);

    // The extension is dropped from the label whatever its case.
    workspace->GetProjectDoc(1)->SetTitle("Living Room.PQD");
    EXPECT_EQ(RootLabels()[2], "Living Room");

    // With First gone, the remaining project moves up to root 1 and keeps the name it was given
    // above.
    workspace->RemoveProject(0);
    EXPECT_EQ(RootLabels(), (std::vector<QString>{kCatalogueLabel, "Living Room"}));
    // Emptying the workspace takes the catalogue's item away too, not just the projects.
    workspace->DeleteContents();
    EXPECT_TRUE(RootLabels().empty());
}

TEST_F(ProjectsViewTest, ItemsKnowTheirDocumentAndTheirMenu)
{
    NewWorkspaceWith({"First", "Second"});
    CProjectsView& view = View();
    const auto& roots = view.Explorer().RootItems();
    EXPECT_EQ(view.GetItemDocument(roots[0].get()), workspace.get());
    EXPECT_EQ(view.GetItemDocument(roots[2].get()), workspace->GetProjectDoc(1));
    // A folder deep in a project belongs to that project.
    view.Explorer().Expanding(roots[1].get());
    ASSERT_FALSE(roots[1]->children.empty());
    EXPECT_EQ(view.GetItemDocument(roots[1]->children.front().get()), workspace->GetProjectDoc(0));

    // The catalogue item has no menu; a project has the project menu; anything else the menu
    // chosen for its object.
    EXPECT_EQ(view.ContextMenuOf(roots[0].get(), 1224), 0u);
    EXPECT_EQ(view.ContextMenuOf(roots[1]->children.front().get(), 1269), 1269u);

    std::vector<std::pair<unsigned, IUnknown*>> shown;
    // The chooser offers 1231 for any object, yet the project's popup is expected to be
    // kProjectMenu, so a project's item does not go by the chooser.
    view.SetMenuChooser([](IUnknown*) { return 1231u; });
    view.SetPopupHandler(
        [&](unsigned menu, IUnknown* object, const QPoint&) { shown.emplace_back(menu, object); });
    view.resize(300, 300);
    view.show();
    QCoreApplication::processEvents();
    view.setCurrentIndex(view.Explorer().IndexOf(roots[2].get()));
    view.ShowContextMenu(QPoint(-1, -1));
    view.setCurrentIndex(view.Explorer().IndexOf(roots[0].get()));
    view.ShowContextMenu(QPoint(-1, -1));
    // Two requests but one popup: the second was made on the catalogue, which must stay silent.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, kProjectMenu);
    EXPECT_EQ(shown[0].second, roots[2]->object.Get());
}

TEST_F(ProjectsViewTest, AViewLeavesTheWorkspaceWhenItsTabGoes)
{
    View();
    // The workspace may have other views, so the test compares the number before and after and
    // does not expect zero.
    const size_t withView = workspace->Views().size();
    bar.RemoveAllTabs();
    EXPECT_EQ(workspace->Views().size(), withView - 1);
    EXPECT_EQ(bar.Tabs()->count(), 0);
    // Hints after that reach no freed view.
    ASSERT_TRUE(workspace->OnNewDocument());
}

// Asks the view for the state of one command, as a menu does before it is shown. The update starts
// afresh on each call, so no earlier answer carries over.
bool Enabled(CProjectsView& view, unsigned id)
{
    CommandUpdate update(id);
    view.UpdateCommand(update);
    return update.IsEnabled();
}

TEST_F(ProjectsViewTest, CopyPasteAndDeleteActOnTheCaretItemOrOnTheLabelBeingEdited)
{
    NewWorkspaceWith({"First", "Second"});
    CProjectsView& view = View();
    view.resize(300, 300);
    view.show();
    IProject* data = workspace->GetProjectDoc(0)->GetProject();
    com::ComPtr<IRoomEQs> rooms;
    ASSERT_EQ(data->get_Rooms(rooms.Put()), S_OK);
    com::ComPtr<IRoomEQ> den;
    ASSERT_EQ(rooms->Add(com::ComBstr(u"Den"), den.Put()), S_OK);
    // The creation hint put the room in the tree.
    Item* item = view.Explorer().FindItem(den.Get());
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->parent, nullptr);
    // The same folder of the other project takes the copy.
    Item* other = view.Explorer().RootItems()[2].get();
    view.Explorer().Expanding(other);
    Item* folder = nullptr;
    // The two projects have separate folder objects, so the matching one is found by its label.
    for (const auto& child : other->children)
        if (child->text == item->parent->text)
            folder = child.get();
    ASSERT_NE(folder, nullptr);
    // Opened before the paste, so that the new item can be looked up among its children
    // afterwards.
    view.Explorer().Expanding(folder);

    // A root is never copied.
    view.setCurrentIndex(view.Explorer().IndexOf(other));
    // The root is the current item while the command is asked for; the same command must be
    // enabled for the room a few steps on.
    EXPECT_FALSE(Enabled(view, ID_EDIT_COPY));

    view.setCurrentIndex(view.Explorer().IndexOf(item));
    ASSERT_TRUE(Enabled(view, ID_EDIT_COPY));
    ASSERT_TRUE(view.RunCommand(ID_EDIT_COPY));
    view.setCurrentIndex(view.Explorer().IndexOf(folder));
    ASSERT_TRUE(Enabled(view, ID_EDIT_PASTE));
    ASSERT_TRUE(view.RunCommand(ID_EDIT_PASTE));
    ASSERT_EQ(folder->children.size(), 1u);
    EXPECT_EQ(folder->children[0]->text, "Copy of Den");
    // The tree and the collection are checked separately, as an item could appear without the
    // object having been added.
    EXPECT_EQ(pelm_tree::Count(folder->object.Get()), 1);

    // While a label is edited, Copy and Paste work on its text and plain text enables Paste.
    view.setCurrentIndex(view.Explorer().IndexOf(item));
    view.edit(view.currentIndex());
    QLineEdit* editor = view.LabelEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText("Lounge");
    editor->selectAll();
    ASSERT_TRUE(view.RunCommand(ID_EDIT_COPY));
    EXPECT_EQ(QApplication::clipboard()->text(), "Lounge");
    QApplication::clipboard()->setText("Cellar");
    EXPECT_TRUE(Enabled(view, ID_EDIT_PASTE));
    // The whole text is selected so that the paste replaces Lounge; with a bare cursor the two
    // words would be joined.
    editor->selectAll();
    ASSERT_TRUE(view.RunCommand(ID_EDIT_PASTE));
    EXPECT_EQ(editor->text(), "Cellar");
    EXPECT_EQ(pelm_tree::Count(folder->object.Get()), 1);
    // The editor is closed and the clipboard emptied, so the delete below acts on the item and not
    // on the label's text.
    view.closePersistentEditor(view.currentIndex());
    QApplication::clipboard()->clear();

    // Delete takes the caret item's object out of its collection, and the tree follows.
    view.setCurrentIndex(view.Explorer().IndexOf(folder->children[0].get()));
    ASSERT_TRUE(Enabled(view, ID_ITEM_DELETE));
    ASSERT_TRUE(view.RunCommand(ID_ITEM_DELETE));
    EXPECT_EQ(pelm_tree::Count(folder->object.Get()), 0);
    EXPECT_TRUE(folder->children.empty());
    // The original in the first project remains: deleting the copy must not reach across projects.
    EXPECT_EQ(pelm_tree::Count(rooms.Get()), 1);
    EXPECT_FALSE(Enabled(view, ID_ITEM_ADD_TO_TEMPLATE));
}

TEST_F(ProjectsViewTest, TwoProjectsExpandedInTheBar)
{
    NewWorkspaceWith({"Living Room", "Studio"});
    bar.resize(280, 420);
    bar.show();
    // Called after the bar is shown. The events are then processed so that the expanded rows are
    // laid out before the picture is taken.
    View().ExpandEverything();
    QCoreApplication::processEvents();
    EXPECT_GT(View().Explorer().RootItems()[1]->children.size(), 0u);
    EXPECT_TRUE(bar.grab().save(ScreenshotFile("explorer-two-projects")));
}

TEST_F(ProjectsViewTest, TheExplorerTabIsHiddenWhileTheWorkspaceCloses)
{
    NewWorkspaceWith({"First"});
    ASSERT_EQ(bar.Tabs()->count(), 1);
    EXPECT_TRUE(bar.Tabs()->isTabVisible(0));
    CInterface root{workspace->Root()};
    // The hint goes straight to the view and the workspace stays open, so the hidden tab can be
    // put down to this hint alone.
    View().OnUpdate(nullptr, HINT_WORKSPACE_CLOSING, &root);
    EXPECT_FALSE(bar.Tabs()->isTabVisible(0));
    // A workspace made or read again shows it.
    ASSERT_TRUE(workspace->OnNewDocument());
    EXPECT_TRUE(bar.Tabs()->isTabVisible(0));
}

TEST_F(ProjectsViewTest, RenameEditsTheCaretItemsLabelWhereTheRulesAllowIt)
{
    NewWorkspaceWith({"Living Room"});
    CProjectsView& view = View();
    IProject* data = workspace->GetProjectDoc(0)->GetProject();
    com::ComPtr<IRoomEQs> rooms;
    ASSERT_EQ(data->get_Rooms(rooms.Put()), S_OK);
    com::ComPtr<IRoomEQ> den;
    ASSERT_EQ(rooms->Add(com::ComBstr(u"Den"), den.Put()), S_OK);
    bar.resize(280, 320);
    bar.show();
    QCoreApplication::processEvents();

    // A project's item is never renamed here.
    view.setCurrentIndex(view.Explorer().IndexOf(view.Explorer().RootItems()[1].get()));
    // The command is enabled for a project's item and reports that it ran, but no editor opens. A
    // check of the enabled state would therefore not show the rule.
    ASSERT_TRUE(Enabled(view, ID_ITEM_RENAME));
    ASSERT_TRUE(view.RunCommand(ID_ITEM_RENAME));
    EXPECT_EQ(view.LabelEditor(), nullptr);

    Item* item = view.Explorer().FindItem(den.Get());
    ASSERT_NE(item, nullptr);
    view.setCurrentIndex(view.Explorer().IndexOf(item));
    ASSERT_TRUE(view.RunCommand(ID_ITEM_RENAME));
    QLineEdit* editor = view.LabelEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Den");
    editor->setText("Dining Room");
    // Lets the editor be painted with the new text before the picture is taken.
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.grab().save(ScreenshotFile("explorer-rename")));
    // As Enter would: the text goes to the model and the editor closes.
    QMetaObject::invokeMethod(&view, "commitData", Q_ARG(QWidget*, editor));
    // This and commitData are protected slots of QAbstractItemView, which is why they are called
    // by name. The commit comes first, as closing takes the editor away along with its text.
    QMetaObject::invokeMethod(
        &view, "closeEditor", Q_ARG(QWidget*, editor),
        Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    // The name is read from the data object, which shows that the edit went through the tree's
    // model to the room itself.
    EXPECT_EQ(pelm_tree::Name(den.Get()), u"Dining Room");
}

TEST_F(ProjectsViewTest, ProjectItemsCanBeMadeActiveOrRemoved)
{
    NewWorkspaceWith({"First", "Second"});
    CProjectsView& view = View();
    bar.show();
    // A widget can have the focus just in an active window, and the test relies on the focus
    // below.
    QApplication::setActiveWindow(&bar);
    view.setFocus();
    QCoreApplication::processEvents();
    const auto& roots = view.Explorer().RootItems();
    // Returns the enabled and the checked state together; checked marks the project that is active
    // now.
    auto state = [&](unsigned id) {
        CommandUpdate update(id);
        view.UpdateCommand(update);
        return std::pair{update.IsEnabled(), update.IsChecked()};
    };

    // The catalogue is no project.
    view.setCurrentIndex(view.Explorer().IndexOf(roots[0].get()));
    EXPECT_FALSE(state(ID_ITEM_SET_ACTIVE_PROJECT).first);
    EXPECT_FALSE(state(ID_ITEM_REMOVE_PROJECT).first);

    view.setCurrentIndex(view.Explorer().IndexOf(roots[1].get()));
    ASSERT_TRUE(view.hasFocus());
    // First may be made active but is not yet: Second was opened last and is the active one.
    EXPECT_EQ(state(ID_ITEM_SET_ACTIVE_PROJECT), std::pair(true, false));
    ASSERT_TRUE(view.RunCommand(ID_ITEM_SET_ACTIVE_PROJECT));
    EXPECT_EQ(workspace->GetActiveIndex(), 0);
    EXPECT_TRUE(state(ID_ITEM_SET_ACTIVE_PROJECT).second);

    // Not while a wizard is open; then the project goes and the list counts as changed.
    AddWizardRef(false);
    EXPECT_FALSE(state(ID_ITEM_REMOVE_PROJECT).first);
    AddWizardRef(true);
    ASSERT_TRUE(state(ID_ITEM_REMOVE_PROJECT).first);
    // Opening the projects may have set both flags, so they are cleared to make sure the removal
    // is what sets them.
    workspace->SetProjectListChanged(false);
    workspace->SetModifiedFlag(false);
    ASSERT_TRUE(view.RunCommand(ID_ITEM_REMOVE_PROJECT));
    EXPECT_EQ(ProjectNames(), std::vector<std::string>{"Second"});
    EXPECT_TRUE(workspace->ProjectListChanged());
    EXPECT_TRUE(workspace->IsModified());
}

TEST_F(ProjectsViewTest, ANewItemIsSelectedOnlyWithTheHighlightOptionAndOfTheListedKinds)
{
    NewWorkspaceWith({"Living Room"});
    CProjectsView& view = View();
    bool highlight = false;
    // The view asks the function each time, and the variable is captured by reference, so the
    // option can be switched on halfway through the test.
    view.SetHighlightOption([&] { return highlight; });
    bar.resize(280, 320);
    bar.show();
    IProject* data = workspace->GetProjectDoc(0)->GetProject();
    com::ComPtr<IRoomEQs> rooms;
    ASSERT_EQ(data->get_Rooms(rooms.Put()), S_OK);
    com::ComPtr<IBoxCfgs> boxes;
    ASSERT_EQ(data->get_BoxCfgs(boxes.Put()), S_OK);
    // The current item is put on the project, so a caret that moves to a new object can be told
    // from one that was there already.
    view.setCurrentIndex(view.Explorer().IndexOf(view.Explorer().RootItems()[1].get()));

    com::ComPtr<IRoomEQ> den;
    ASSERT_EQ(rooms->Add(com::ComBstr(u"Den"), den.Put()), S_OK);
    ASSERT_NE(view.Explorer().FindItem(den.Get()), nullptr);
    // The room is in the tree but not selected, as the option is still off.
    EXPECT_NE(view.CaretItem(), view.Explorer().FindItem(den.Get()));

    highlight = true;
    com::ComPtr<IBoxCfg> box;
    ASSERT_EQ(boxes->Add(com::ComBstr(u"Setup"), box.Put()), S_OK);
    Item* item = view.Explorer().FindItem(box.Get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(view.CaretItem(), item);
    // The folder must be open, or the selected item would be hidden inside it.
    EXPECT_TRUE(item->parent->expanded);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.grab().save(ScreenshotFile("explorer-highlight-new")));

    // Collections and roots are never highlighted.
    EXPECT_TRUE(CPelmTreeExplorer::IsHighlightedWhenNew(box.Get()));
    EXPECT_FALSE(CPelmTreeExplorer::IsHighlightedWhenNew(rooms.Get()));
    EXPECT_FALSE(CPelmTreeExplorer::IsHighlightedWhenNew(data));
}

} // namespace
