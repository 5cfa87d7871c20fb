/*
 * Checks how a wizard offers the open projects of a workspace. A model lists the projects when it
 * is made and starts on the active one; whether the wizard can go on depends on a valid selection.
 */
#include "DocumentFixture.h"

#include "workspace/WizardPrjModel.h"

namespace {

using namespace doc_test;

class WizardPrjModelTest : public WorkspaceTest
{
protected:
    WizardPrjModelTest() { EXPECT_TRUE(workspace->OnNewDocument()); }
    CProjectDoc* Open(const std::string& name)
    {
        return workspace->OpenProject(SaveProjectFile(folder.Path(), name).string());
    }
};

TEST_F(WizardPrjModelTest, ListsTheOpenProjectsWithTheActiveOneChosen)
{
    CProjectDoc* a = Open("A");
    CProjectDoc* b = Open("B");
    ASSERT_TRUE(a && b);
    workspace->SetActiveProject(0);
    CWizardPrjModel model(workspace.get());
    ASSERT_EQ(model.Entries().size(), 2u);
    EXPECT_EQ(model.Entries()[0].title, "A.pqd");
    EXPECT_EQ(model.Entries()[1].document, b);
    EXPECT_EQ(model.Selected(), 0);
    EXPECT_EQ(model.SelectedDocument(), a);
    EXPECT_TRUE(model.CanGoNext());
    EXPECT_FALSE(model.HidesChoice());
    model.Select(1);
    EXPECT_EQ(model.SelectedDocument(), b);
    // An index past the list clears the selection to -1 instead of keeping the last valid one, and
    // that turns Next off.
    model.Select(7);
    EXPECT_EQ(model.Selected(), -1);
    EXPECT_FALSE(model.CanGoNext());
}

TEST_F(WizardPrjModelTest, OneProjectHidesTheChoiceAndNoneOffersNoNext)
{
    CWizardPrjModel empty(workspace.get());
    EXPECT_TRUE(empty.Entries().empty());
    EXPECT_FALSE(empty.CanGoNext());
    EXPECT_FALSE(empty.HidesChoice());
    CWizardPrjModel none(nullptr);
    EXPECT_TRUE(none.Entries().empty());

    ASSERT_NE(Open("Only"), nullptr);
    // A new model is made after the project is opened, since `empty` was built from a workspace
    // without projects.
    CWizardPrjModel one(workspace.get());
    EXPECT_TRUE(one.HidesChoice());
    EXPECT_TRUE(one.CanGoNext());
}

} // namespace
