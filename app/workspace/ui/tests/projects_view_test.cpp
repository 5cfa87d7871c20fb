#include "workspace/ui/ProjectsView.h"
#include "workspace/ui/WorkspaceBar.h"

#include "ControlsTestSupport.h"
#include "DocumentFixture.h"

#include "workspace/PelmTreeObjects.h"

#include "com/Bstr.h"
#include "pelmo/classes/RoomInterfaces.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTabWidget>

namespace {

using namespace doc_test;
using Item = CPelmTreeItems::Item;

class ProjectsViewTest : public WorkspaceTest
{
protected:
    ~ProjectsViewTest() override { bar.RemoveAllTabs(); }

    CProjectsView& View()
    {
        if (!bar.ActiveProjectsView()) {
            EXPECT_TRUE(bar.CreateProjectsView(workspace.get()));
        }
        return *bar.ActiveProjectsView();
    }
    void NewWorkspaceWith(const std::vector<std::string>& names)
    {
        View();
        ASSERT_TRUE(workspace->OnNewDocument());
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
    EXPECT_EQ(RootLabels(), (std::vector<QString>{kCatalogueLabel, "First.pqd", "Second.pqd"}));
    // The last opened is the active one, drawn bold.
    const auto& roots = View().Explorer().RootItems();
    EXPECT_FALSE(roots[1]->bold);
    EXPECT_TRUE(roots[2]->bold);
    workspace->SetActiveProject(0);
    EXPECT_TRUE(roots[1]->bold);
    EXPECT_FALSE(roots[2]->bold);

    // The catalogue keeps its label whatever the workspace is called.
    workspace->SetTitle("Renamed.pqw");
    EXPECT_EQ(RootLabels()[0], kCatalogueLabel);

    workspace->RemoveProject(0);
    EXPECT_EQ(RootLabels(), (std::vector<QString>{kCatalogueLabel, "Second.pqd"}));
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
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, kProjectMenu);
    EXPECT_EQ(shown[0].second, roots[2]->object.Get());
}

TEST_F(ProjectsViewTest, AViewLeavesTheWorkspaceWhenItsTabGoes)
{
    View();
    const size_t withView = workspace->Views().size();
    bar.RemoveAllTabs();
    EXPECT_EQ(workspace->Views().size(), withView - 1);
    EXPECT_EQ(bar.Tabs()->count(), 0);
    // Hints after that reach no freed view.
    ASSERT_TRUE(workspace->OnNewDocument());
}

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
    for (const auto& child : other->children)
        if (child->text == item->parent->text)
            folder = child.get();
    ASSERT_NE(folder, nullptr);
    view.Explorer().Expanding(folder);

    // A root is never copied.
    view.setCurrentIndex(view.Explorer().IndexOf(other));
    EXPECT_FALSE(Enabled(view, ID_EDIT_COPY));

    view.setCurrentIndex(view.Explorer().IndexOf(item));
    ASSERT_TRUE(Enabled(view, ID_EDIT_COPY));
    ASSERT_TRUE(view.RunCommand(ID_EDIT_COPY));
    view.setCurrentIndex(view.Explorer().IndexOf(folder));
    ASSERT_TRUE(Enabled(view, ID_EDIT_PASTE));
    ASSERT_TRUE(view.RunCommand(ID_EDIT_PASTE));
    ASSERT_EQ(folder->children.size(), 1u);
    EXPECT_EQ(folder->children[0]->text, "Copy of Den");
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
    editor->selectAll();
    ASSERT_TRUE(view.RunCommand(ID_EDIT_PASTE));
    EXPECT_EQ(editor->text(), "Cellar");
    EXPECT_EQ(pelm_tree::Count(folder->object.Get()), 1);
    view.closePersistentEditor(view.currentIndex());
    QApplication::clipboard()->clear();

    // Delete takes the caret item's object out of its collection, and the tree follows.
    view.setCurrentIndex(view.Explorer().IndexOf(folder->children[0].get()));
    ASSERT_TRUE(Enabled(view, ID_ITEM_DELETE));
    ASSERT_TRUE(view.RunCommand(ID_ITEM_DELETE));
    EXPECT_EQ(pelm_tree::Count(folder->object.Get()), 0);
    EXPECT_TRUE(folder->children.empty());
    EXPECT_EQ(pelm_tree::Count(rooms.Get()), 1);
    EXPECT_FALSE(Enabled(view, ID_ITEM_ADD_TO_TEMPLATE));
}

TEST_F(ProjectsViewTest, TwoProjectsExpandedInTheBar)
{
    NewWorkspaceWith({"Living Room", "Studio"});
    bar.resize(280, 420);
    bar.show();
    View().ExpandEverything();
    QCoreApplication::processEvents();
    EXPECT_GT(View().Explorer().RootItems()[1]->children.size(), 0u);
    EXPECT_TRUE(bar.grab().save(ScreenshotFile("explorer-two-projects")));
}

} // namespace
