#include "workspace/ui/ProjectsView.h"
#include "workspace/ui/WorkspaceBar.h"

#include "ControlsTestSupport.h"
#include "DocumentFixture.h"

#include <QContextMenuEvent>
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
    EXPECT_EQ(view.GetItemDocument(roots[1]->children.front().get()),
              workspace->GetProjectDoc(0));

    // The catalogue item has no menu; a project has the project menu; anything else the menu
    // chosen for its object.
    EXPECT_EQ(view.ContextMenuOf(roots[0].get(), 1224), 0u);
    EXPECT_EQ(view.ContextMenuOf(roots[1]->children.front().get(), 1269), 1269u);

    std::vector<std::pair<unsigned, IUnknown*>> shown;
    view.SetMenuChooser([](IUnknown*) { return 1231u; });
    view.SetPopupHandler([&](unsigned menu, IUnknown* object, const QPoint&) {
        shown.emplace_back(menu, object);
    });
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
