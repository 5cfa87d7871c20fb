/*
 * Fills the tick-list dialog with objects and starting ticks, changes the ticks in its list
 * widget, then calls accept() directly, with no event loop, and reads the result back from the
 * dialog.
 */
#include "workspace/ui/SelectDlg.h"

#include "ControlsTestSupport.h"
#include "PelmTreeFixture.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

TEST(SelectDlg, OkTakesTheTickMarksOfTheListInOrder)
{
    App();
    PelmTreeFixture m;
    CSelectDlg dialog;
    dialog.AddItem(m.measurement.Get(), true);
    dialog.AddItem(m.measurement.Get(), false);
    dialog.AddItem(m.measurement2.Get(), false);
    dialog.AddItem(m.roomMeasurement.Get(), false);
    dialog.SetTitle("Open Templates");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Open Templates");
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 3) << "the same object is listed once";
    EXPECT_EQ(dialog.List()->topLevelItem(0)->checkState(0), Qt::Checked);

    dialog.List()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    dialog.List()->topLevelItem(2)->setCheckState(0, Qt::Checked);
    dialog.accept();
    // Row 0 was unticked and row 2 ticked, so the room measurement is checked item 0, and index 1
    // is past the end and gives an empty pointer.
    EXPECT_EQ(dialog.Model().TickedCount(), 1);
    EXPECT_TRUE(com::IsSameObject(dialog.GetCheckedItem(0).Get(), m.roomMeasurement.Get()));
    EXPECT_FALSE(dialog.GetCheckedItem(1));
}

} // namespace
