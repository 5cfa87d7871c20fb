/*
 * Compares the entry and coefficient areas of both flash builders through their shared base class,
 * and checks how a stored image is matched to its builder. In each layout the 48 entries start
 * where the header ends and the coefficients follow them.
 */
#include "device/KwtFlashBlock.h"
#include "device/ZefFlashBlock.h"

#include "FlashTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Where each layout keeps its filter entries and its coefficients.
TEST(FlashLayouts, EntryAndCoefficientAreasFollowTheHeader)
{
    const struct
    {
        bool partner;
        int format, rate, version, headerWords, entries, coefficients;
    } layouts[] = {
        {false, 2, 48000, 2, 262, 262, 310},    {false, 3, 48000, 3, 292, 292, 340},
        {false, 4, 48000, 4, 298, 298, 346},    {false, 5, 96000, 5, 326, 326, 374},
        {true, 1, 48000, 0x1001, 511, 511, 559}, {true, 2, 48000, 0x1002, 610, 610, 658},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.version);
        CKwtFlashBlock own;
        CZefFlashBlock partner;
        // The cast gives both branches the base type; two sibling classes have no common type of
        // their own.
        CFilterFlashBlock& block = l.partner ? static_cast<CFilterFlashBlock&>(partner) : own;
        block.Init(DeviceWithFlash(l.format), l.rate);
        ASSERT_EQ(block.Version(), l.version);
        EXPECT_EQ(block.HeaderWords(), l.headerWords);
        ASSERT_TRUE(block.SetIndexPair(0, 0x1234, 0x0056));
        ASSERT_TRUE(block.SetIndexPair(47, 8, 1));
        EXPECT_EQ(block.Image()[l.entries], 0x00561234u);
        EXPECT_EQ(block.Image()[l.entries + 47], 0x00010008u);
        block.SetCoefPair(0, 1.0f, 2.0f);
        // Skipping pair 1 shows that UsedWords counts up to the highest pair written, 3 here, and
        // that the gap stays zero.
        block.SetCoefPair(2, -1.0f, 0.5f);
        EXPECT_EQ(block.Image()[l.coefficients], 0x40003800u);
        EXPECT_EQ(block.Image()[l.coefficients + 2], 0x3000B800u);
        EXPECT_EQ(block.Image()[l.coefficients + 1], 0u);
        EXPECT_EQ(block.UsedWords(), l.headerWords + 48 + 3);
        float a = 0, b = 0;
        block.GetCoefPair(2, &a, &b);
        EXPECT_EQ(a, -1.0f);
        EXPECT_EQ(b, 0.5f);
    }
}

TEST(FlashLayouts, ReadBackChoosesTheBuilderByTheFirstWord)
{
    // Partner versions lie above 0x1000, so 0x1000 itself is not one, and an empty image is not
    // either.
    const DWORD own[] = {5}, partner[] = {0x1001}, edge[] = {0x1000};
    EXPECT_FALSE(IsPartnerImage(own, 1));
    EXPECT_TRUE(IsPartnerImage(partner, 1));
    EXPECT_FALSE(IsPartnerImage(edge, 1));
    EXPECT_FALSE(IsPartnerImage(nullptr, 0));
}

} // namespace
