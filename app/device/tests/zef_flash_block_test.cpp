/*
 * Checks the partner flash image word by word, since the positions and packing are what the device
 * data depends on. Each test initialises a block from a device format, calls setters and then
 * reads raw words or the getters. Formats 0 and 1 give a 511-word header; 2, 3 and 6 give 610
 * words, the extra 99 being three profile maps, 48 words of levels and 48 of delays. Init has to
 * come first, because it picks the layout that the later calls write into.
 */
#include "flash16/Flash16.h"
#include "device/ZefFlashBlock.h"

#include "FlashTestSupport.h"

#include <gtest/gtest.h>

#include <numrt/Ops.h>

#include <bit>
#include <cmath>

namespace {

using numrt::column;

TEST(ZefFlashBlock, InitChoosesTheLayoutFromTheFormat)
{
    const struct
    {
        int format, version, headerWords;
    } cases[] = {{0, 0x1001, 511}, {1, 0x1001, 511}, {2, 0x1002, 610}, {3, 0x1002, 610},
                 {6, 0x1002, 610}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        CZefFlashBlock block;
        EXPECT_TRUE(block.Init(DeviceWithFlash(c.format), 96000));
        EXPECT_EQ(block.Version(), c.version);
        EXPECT_EQ(block.HeaderWords(), c.headerWords);
        // The used length is the header plus 48 words in either layout: 559 or 658.
        EXPECT_EQ(block.UsedWords(), c.headerWords + 48);
        EXPECT_TRUE(IsPartnerImage(block.Image(), block.Length()));
    }
}

TEST(ZefFlashBlock, FreshImagesHoldTheLayoutDefaults)
{
    CZefFlashBlock v2;
    v2.Init(DeviceWithFlash(3), 48000);
    EXPECT_EQ(v2.Image()[298], 1u);
    // Four channels of ten sections take five words each from word 299. The fifth word of each
    // starts at 1.0, so the first is at 303 and the last at 498.
    for (int section = 0; section < 40; ++section)
        EXPECT_EQ(v2.Image()[303 + 5 * section], std::bit_cast<DWORD>(1.0f));
    EXPECT_EQ(v2.Image()[511], 0xFDFDFDA8u);
    EXPECT_EQ(v2.Image()[512], 0xFFAA5500u);
    EXPECT_EQ(v2.Image()[513], 0xE4E4E4E4u);
    for (int w = 514; w < 562; ++w)
        EXPECT_EQ(v2.Image()[w], 0x38003800u);
    EXPECT_EQ(v2.Image()[562], 0u);

    CZefFlashBlock v1;
    v1.Init(DeviceWithFlash(1), 48000);
    EXPECT_EQ(v1.Image()[298], 1u);
    // These positions hold maps and levels only in the longer layout; here they must stay zero.
    for (int w = 511; w < 562; ++w)
        EXPECT_EQ(v1.Image()[w], 0u);
}

TEST(ZefFlashBlock, OneSegmentRecordServesBothRates)
{
    CZefFlashBlock block;
    block.Init(DeviceWithFlash(2), 48000);
    // Written through the 48 kHz setter and read through the 96 kHz getter, which shows that both
    // use the same record.
    block.SetFilterSegments48k({16, 128, 1, 4, 512});
    _FILTERSEGMENTS s{};
    block.GetFilterSegments96k(&s);
    EXPECT_EQ(s.nRTBlockSize, 16);
    EXPECT_EQ(s.nMaxLength, 512);
    // One call must update both the length in word 267 and the longest length in word 297.
    block.SetMaxFilterLength(5, 2048);
    EXPECT_EQ(block.Image()[297], 2048u);
    EXPECT_EQ(block.Image()[267], 2048u);
    EXPECT_EQ(block.GetLongestFilter(), 2048);
}

TEST(ZefFlashBlock, TweaksBecomeMapsLevelsAndDelays)
{
    CZefFlashBlock block;
    block.Init(DeviceWithFlash(2), 48000);
    ZvATweaks tweaks;
    for (int p = 0; p < 16; ++p) {
        tweaks.ZvA_FIR[p] = p % 4;
        tweaks.ZvA_IIRLeft[p] = 3;
        // Each profile takes two bits of a map word, profile 0 lowest. A choice of 2 in profile 15
        // alone is therefore 2 shifted left by 30, or 0x80000000, while p % 4 repeats as 0xE4 in
        // every byte.
        tweaks.ZvA_IIRRight[p] = p == 15 ? 2 : 0;
    }
    tweaks.ZvA_LevelTweak[0] = -6.0f;
    tweaks.ZvA_Invert[0] = 1;
    tweaks.ZvA_LevelTweak[1] = 0.0f;
    tweaks.ZvA_LevelTweak[2] = 6.0f;
    tweaks.ZvA_Mute[2] = 1;
    tweaks.ZvA_DelayTweak[0] = 100;
    tweaks.ZvA_DelayTweak[1] = -1;
    tweaks.ZvA_DelayTweak[95] = 7;
    block.SetTweaks(tweaks);
    EXPECT_EQ(block.Image()[511], 0xE4E4E4E4u);
    EXPECT_EQ(block.Image()[512], 0xFFFFFFFFu);
    EXPECT_EQ(block.Image()[513], 0x80000000u);
    const DWORD levels = block.Image()[514];
    // -6 dB is a factor of about 0.501187, and invert makes it negative. The 16-bit format rounds
    // it to about 0.50122, hence the tolerance. Entry 0 is in the low half and entry 1 in the high
    // half.
    EXPECT_NEAR(Flash16ToFloat(levels), -0.50122, 5e-5);
    EXPECT_EQ(Flash16ToFloat(levels), Flash16ToFloat(FloatToFlash16(-0.501187f)));
    EXPECT_EQ(Flash16ToFloat(levels >> 16), 1.0f);
    EXPECT_EQ(block.Image()[515] & 0xFFFF, 0u); // muted
    // Delays are packed like levels: 100 is 0x0064 in the low half and -1 is 0xFFFF in the high
    // half. Entry 95 goes to the high half of word 562 + 47 = 609.
    EXPECT_EQ(block.Image()[562], 0xFFFF0064u);
    EXPECT_EQ(block.Image()[609], 0x00070000u);
}

TEST(ZefFlashBlock, EqSectionsAndTheirCount)
{
    CZefFlashBlock block;
    block.Init(DeviceWithFlash(2), 48000);
    const double section[5] = {1.5, -0.25, 0.125, 0.75, 2.0};
    block.SetEqSection(3, 9, section);
    // The last section of the last channel starts at 299 + 5 * 39 = 494 and ends at 498, directly
    // before the filter map.
    const int first = 299 + 5 * (10 * 3 + 9);
    EXPECT_EQ(first + 4, 498);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(std::bit_cast<float>(block.Image()[first + k]), static_cast<float>(section[k]));
    block.SetEqSection(4, 0, section); // no such channel: nothing written
    // Channel 4 would start at 299 + 5 * 40 = 499, the first word of the filter map, so an
    // unchecked write would corrupt the map.
    EXPECT_EQ(block.Image()[499], 0u);
    block.SetEqSectionCount(7);
    EXPECT_EQ(block.Image()[298], 7u);
}

TEST(ZefFlashBlock, StoredScalesAreNotReadBack)
{
    CZefFlashBlock block;
    block.Init(DeviceWithFlash(1), 48000);
    block.SetFilterScales(column({0.5, 2.0}));
    EXPECT_EQ(block.Image()[268], 0x40003000u);
    // Starting from zero shows that the getter really writes both ones.
    float a = 0, b = 0;
    block.GetScalePair(0, &a, &b);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
}

TEST(ZefFlashBlock, FilterMapCountsFromOne)
{
    CZefFlashBlock block;
    block.Init(DeviceWithFlash(2), 48000);
    block.SetFilterMap(column({1, 1, 3}));
    // Two entries share a word, the first in the low half. Stored slots count from one so that
    // zero can mean none; the getter subtracts one, turning 3 into slot 2.
    EXPECT_EQ(block.Image()[499], 0x00010001u);
    EXPECT_EQ(block.Image()[500], 0x00000003u);
    EXPECT_EQ(block.GetFilterSlot(1), 0);
    EXPECT_EQ(block.GetFilterSlot(2), 2);
    EXPECT_EQ(block.GetFilterSlot(3), -1); // entry 0: no slot
}

} // namespace
