/*
 * Exercises CSelectDlgModel with two measurements taken from a shared fixture. Items go in through
 * AddItem with a ticked flag, TakeTicks sets the ticks by row index, and GetCheckedItem then
 * counts through the ticked items in list order, giving an empty result past the last one.
 */
#include "workspace/SelectDlgModel.h"

#include "PelmTreeFixture.h"

#include <gtest/gtest.h>

namespace {

class SelectDlgModelTest : public testing::Test
{
protected:
    PelmTreeFixture model_;
    // These raw pointers are read out of model_ while the fixture is built, so model_ must stay
    // declared above them.
    IMeasurements* measurements = model_.measurements;
    IMeasurement* one = model_.measurement.Get();
    IMeasurement* two = model_.measurement2.Get();
};

TEST_F(SelectDlgModelTest, TheSameObjectIsListedOnceAndCountedOnce)
{
    CSelectDlgModel model;
    model.AddItem(one, false);
    model.AddItem(one, true);
    EXPECT_EQ(model.Count(), 1);
    EXPECT_EQ(model.TickedCount(), 0) << "a second add that says ticked does not count";
    EXPECT_FALSE(model.IsTicked(0));
    model.AddItem(two, true);
    model.AddItem(measurements, true); // not an item: abandoned
    EXPECT_EQ(model.Count(), 2);
    EXPECT_EQ(model.TickedCount(), 1);
    EXPECT_TRUE(com::IsSameObject(model.GetItem(1).Get(), two));
}

TEST_F(SelectDlgModelTest, CheckedItemsCountFromZeroInListOrder)
{
    CSelectDlgModel model;
    model.AddItem(one, false);
    model.AddItem(two, false);
    EXPECT_FALSE(model.GetCheckedItem(0)) << "nothing ticked";

    const auto rows = model.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].index, 1);
    EXPECT_NE(rows[1].label.find(u"Tweeter"), std::u16string::npos);

    model.TakeTicks({{0, true}, {1, true}});
    EXPECT_EQ(model.TickedCount(), 2);
    EXPECT_TRUE(com::IsSameObject(model.GetCheckedItem(0).Get(), one));
    EXPECT_TRUE(com::IsSameObject(model.GetCheckedItem(1).Get(), two));
    EXPECT_FALSE(model.GetCheckedItem(2));
    // With row 0 unticked, checked position 0 moves on to row 1: a checked position is not a row
    // index.
    model.TakeTicks({{0, false}, {1, true}});
    EXPECT_EQ(model.TickedCount(), 1);
    EXPECT_TRUE(com::IsSameObject(model.GetCheckedItem(0).Get(), two));
}

} // namespace
