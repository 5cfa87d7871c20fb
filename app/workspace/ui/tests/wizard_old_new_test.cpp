/*
 * Drives a page that offers a new item or existing ones, inside a bare wizard sheet over a small
 * project. A filter function decides which objects the tree shows and which get a box; the ticks
 * then decide whether Next is enabled. Validating the page hands the ticked objects to the sheet,
 * where the tests read them back. The project is set on the sheet before it is shown.
 */
#include "workspace/ui/WizardOldNew.h"

#include "ControlsTestSupport.h"
#include "PelmTreeFixture.h"

#include "workspace/PelmTreeObjects.h"

#include <gtest/gtest.h>

namespace {

using Item = CPelmTreeItems::Item;

// Measurements with active boxes, reached through everything else.
BYTE MeasurementsOnly(IUnknown* object)
{
    // Tested first, so an object that also answers as a collection still counts as a measurement.
    // It gets a box and is not descended into.
    if (pelm_tree::Answers<IMeasurement>(object))
        return kPelmTreeShow | kPelmTreeActiveCheck;
    // Collections get no row of their own; their members appear directly under the nearest shown
    // parent.
    if (pelm_tree::Answers<_Collectable>(object) || pelm_tree::Answers<_Collection>(object))
        return kPelmTreeDescend;
    return kPelmTreeShow | kPelmTreeDescend;
}

class WizardOldNewTest : public testing::Test
{
protected:
    CWizardOldNew* AddPage(bool singleChoice, bool finishOnExisting)
    {
        auto* page = new CWizardOldNew(
            {"Load old measurements?", "Create a new one", "Load existing ones", "Measurements"},
            MeasurementsOnly, singleChoice, finishOnExisting, CWizardOldNew::New);
        sheet.AddPage(page);
        return page;
    }

    QApplication& app = App(); // before the sheet
    PelmTreeFixture m;
    // Declared last and so destroyed first, before the project objects and the application it
    // uses.
    CViewerWizShtBase sheet{"Viewer Wizard", nullptr};
};

TEST_F(WizardOldNewTest, WithSingleChoiceASecondTickUnticksTheFirstAndNextTakesTheTicked)
{
    sheet.SetProject(m.project.Get());
    CWizardOldNew* page = AddPage(true, false);
    sheet.show();
    EXPECT_EQ(page->WizardButtons(), PSWIZB_BACK | PSWIZB_NEXT) << "new chosen";
    page->SetChoice(CWizardOldNew::Existing);
    CPelmTreeModel& tree = page->Tree().Model();
    Item* woofer = tree.FindItem(m.measurement.Get());
    Item* tweeter = tree.FindItem(m.measurement2.Get());
    ASSERT_TRUE(woofer && tweeter);
    // Existing items need at least one tick before Next is enabled, while a new item needs none.
    EXPECT_EQ(page->WizardButtons(), PSWIZB_BACK) << "nothing ticked yet";

    ASSERT_TRUE(tree.ToggleByUser(woofer));
    EXPECT_EQ(page->WizardButtons(), PSWIZB_BACK | PSWIZB_NEXT);
    ASSERT_TRUE(tree.ToggleByUser(tweeter));
    EXPECT_FALSE(CPelmTreeModel::IsItemChecked(woofer));
    EXPECT_TRUE(CPelmTreeModel::IsItemChecked(tweeter));

    // QWizard calls this on Next; calling it directly takes the ticks without needing a second
    // page.
    ASSERT_TRUE(page->validatePage());
    ASSERT_EQ(sheet.ChosenCount(), 1);
    EXPECT_TRUE(com::IsSameObject(sheet.ChosenItems()[0].Get(), m.measurement2.Get()));

    // Back to a new item: nothing is taken.
    page->SetChoice(CWizardOldNew::New);
    ASSERT_TRUE(page->validatePage());
    EXPECT_EQ(sheet.ChosenCount(), 0);
}

TEST_F(WizardOldNewTest, AnEmptyProjectShowsNoValidDataAndKeepsNextDisabled)
{
    sheet.SetProject(class_test::NewProject().Get());
    CWizardOldNew* page = AddPage(false, true);
    sheet.show();
    page->SetChoice(CWizardOldNew::Existing);
    CPelmTreeModel& tree = page->Tree().Model();
    // The message is itself the only root row, and it does not count as a choice, so Next stays
    // disabled.
    ASSERT_EQ(tree.GetRootCount(), 1);
    EXPECT_EQ(tree.FirstRootItem()->text, "No valid data");
    EXPECT_EQ(page->WizardButtons(), PSWIZB_BACK);
    EXPECT_EQ(sheet.buttonText(QWizard::NextButton), "Finish") << "finish on existing";
}

} // namespace
