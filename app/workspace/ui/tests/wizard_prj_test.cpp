/*
 * Checks that the project page lists the open projects and passes the selected one to its sheet on
 * Next. The pages are driven without showing the sheet, so each test calls OnInitDialog itself
 * after AddPage and before reading any control.
 */
#include "workspace/ui/WizardPrj.h"

#include "ControlsTestSupport.h"
#include "DocumentFixture.h"

namespace {

using namespace doc_test;

class WizardPrjTest : public WorkspaceTest
{
protected:
    WizardPrjTest()
    {
        App();
        EXPECT_TRUE(workspace->OnNewDocument());
    }
    CProjectDoc* Open(const std::string& name)
    {
        return workspace->OpenProject(SaveProjectFile(folder.Path(), name).string());
    }
};

TEST_F(WizardPrjTest, NextHandsTheChosenProjectToTheSheet)
{
    CProjectDoc* a = Open("A");
    CProjectDoc* b = Open("B");
    ASSERT_TRUE(a && b);
    CWizardSheet sheet(QStringLiteral("Test"), nullptr);
    auto* page = new CWizardPrj(QStringLiteral("Welcome"), QStringLiteral("Pick one"));
    sheet.AddPage(page);
    page->OnInitDialog();
    ASSERT_EQ(page->ProjectCombo()->count(), 2);
    // The project opened last is preselected, though the list keeps the order of opening: A is
    // index 0 and B is index 1.
    EXPECT_EQ(page->ProjectCombo()->currentText(), "B.pqd");
    EXPECT_FALSE(page->ProjectCombo()->isHidden());
    EXPECT_EQ(page->WizardButtons(), PSWIZB_NEXT);

    page->ProjectCombo()->setCurrentIndex(0);
    EXPECT_TRUE(page->OnWizardNext());
    EXPECT_EQ(sheet.GetProjectDoc(), a);
    EXPECT_EQ(sheet.GetProject().Get(), a->GetProject());

    // Without a selection the page offers no button, and Next refuses even when called directly.
    page->ProjectCombo()->setCurrentIndex(-1);
    EXPECT_EQ(page->WizardButtons(), 0u);
    EXPECT_FALSE(page->OnWizardNext());
}

TEST_F(WizardPrjTest, OneProjectHidesTheChoice)
{
    ASSERT_NE(Open("Only"), nullptr);
    CWizardSheet sheet(QStringLiteral("Test"), nullptr);
    auto* page = new CWizardPrj(QStringLiteral("Welcome"), QStringLiteral("Pick one"));
    sheet.AddPage(page);
    page->OnInitDialog();
    EXPECT_TRUE(page->ProjectCombo()->isHidden());
    EXPECT_TRUE(page->ProjectLabel()->isHidden());
    EXPECT_TRUE(page->PromptText()->isHidden());
    EXPECT_TRUE(page->HintText()->isHidden());
    // The controls are hidden, yet the single project is still selected, so Next succeeds without
    // any input.
    EXPECT_TRUE(page->OnWizardNext());
}

} // namespace
