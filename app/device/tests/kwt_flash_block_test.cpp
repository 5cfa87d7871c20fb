/*
 * Checks the flash image that CKwtFlashBlock builds, word by word, against the layout Init picks
 * from the device's format and the sample rate. Each test calls Init first, because the version it
 * sets decides where later setters write, or whether they write at all. Results are often read
 * twice, through a getter and as raw Image() words, so a setter and getter that share a wrong
 * offset still fail. Where two values share a word, the first is in the low 16 bits.
 */
#include "flash16/Flash16.h"
#include "device/KwtFlashBlock.h"

#include "FlashTestSupport.h"

#include <gtest/gtest.h>

#include <numrt/Ops.h>

#include <vector>

namespace {

using numrt::Array;
using numrt::column;

TEST(KwtFlashBlock, InitChoosesTheLayoutFromFormatAndRate)
{
    // The rate matters from format 5 on: at 96 kHz it moves from version 4 to version 5. Formats 3
    // and 4 keep their own layout at 96 kHz, but Init returns FALSE.
    const struct
    {
        int format, rate, version, headerWords;
        BOOL result;
    } cases[] = {
        {2, 48000, 2, 262, TRUE},  {3, 48000, 3, 292, TRUE}, {3, 96000, 3, 292, FALSE},
        {4, 48000, 4, 298, TRUE},  {4, 96000, 4, 298, FALSE}, {5, 48000, 4, 298, TRUE},
        {5, 96000, 5, 326, TRUE},  {6, 48000, 4, 298, TRUE}, {6, 96000, 5, 326, TRUE},
        // No layout is known below format 2: refused, the image still set up.
        {1, 48000, 1, 262, FALSE}, {0, 48000, 0, 262, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " at " << c.rate);
        CKwtFlashBlock block;
        const CBoxInfo info = DeviceWithFlash(c.format);
        EXPECT_EQ(block.Init(info, c.rate), c.result);
        EXPECT_EQ(block.Version(), c.version);
        EXPECT_EQ(block.HeaderWords(), c.headerWords);
        EXPECT_EQ(block.Length(), 2 * 16384);
        EXPECT_EQ(block.GetFlashConfig(), info.m_unConfig);
        // With no coefficients stored, the header and the 48 filter entries already count as used:
        // 298 + 48 = 346 words in version 4.
        EXPECT_EQ(block.UsedWords(), c.headerWords + 48);
        EXPECT_EQ(block.GetDataBytes(), (2 * 16384 - c.headerWords) * 4);
    }
}

TEST(KwtFlashBlock, InitRefusesAnImageTooSmallForItsTables)
{
    CKwtFlashBlock block;
    // The second argument of 0 gives a device whose image has no words, so Init fails and the
    // calls below must cope with an empty block.
    EXPECT_FALSE(block.Init(DeviceWithFlash(4, 0), 48000));
    EXPECT_EQ(block.Length(), 0);
    // Nothing is written or read outside the (empty) image.
    block.SetMaxFilterLength(0, 4096);
    block.SetCoefPair(0, 1.0f, 1.0f);
    EXPECT_EQ(block.GetMaxFilterLength(0), -1); // version word reads 0
}

TEST(KwtFlashBlock, HeaderWordsStayZeroUntilSegmentsAreStored)
{
    CKwtFlashBlock block;
    block.Init(DeviceWithFlash(4), 48000);
    // Filling is not enough to make the words readable; GetHeaderWord returns 0 until the segment
    // record is stored as well.
    block.FillHeaderWords(0x12345678);
    for (int bank = 0; bank < 4; ++bank)
        EXPECT_EQ(block.GetHeaderWord(bank), 0u);
    block.SetFilterSegments48k({64, 512, 1, 8, 4096});
    for (int bank = 0; bank < 4; ++bank) {
        EXPECT_EQ(block.GetHeaderWord(bank), 0x12345678u);
        EXPECT_EQ(block.Image()[2 + bank], 0x12345678u);
    }
    EXPECT_EQ(block.GetHeaderWord(4), 0u);
    _FILTERSEGMENTS s{};
    block.GetFilterSegments48k(&s);
    EXPECT_EQ(s.nRTBlockSize, 64);
    EXPECT_EQ(s.nSegmentLength, 512);
    EXPECT_EQ(s.bValid, 1);
    EXPECT_EQ(s.nSegmentCount, 8);
    EXPECT_EQ(s.nMaxLength, 4096);
    // The five fields of the record lie in declaration order in words 263 to 267, block size first
    // and longest length last.
    EXPECT_EQ(block.Image()[263], 64u);
    EXPECT_EQ(block.Image()[267], 4096u);
}

TEST(KwtFlashBlock, Version2KeepsNoRecords)
{
    CKwtFlashBlock block;
    block.Init(DeviceWithFlash(2), 48000);
    // Version 2 has no place for a bank count or a segment record. Its entry table covers words
    // 262 to 309, so writing the record at 263, as version 4 does, would overwrite filter entries.
    block.SetBankCount(1);
    block.SetFilterSegments48k({64, 512, 1, 8, 4096});
    EXPECT_TRUE(block.IsValid());
    EXPECT_EQ(block.GetBankCount(), 4);
    EXPECT_EQ(block.Image()[262], 0u); // the filter table starts here
    float a = 0, b = 0;
    block.GetScalePair(0, &a, &b);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(block.GetMaxFilterLength(0), -1);
    EXPECT_EQ(block.GetLongestFilter(), 0);
    block.SetFilterScales(column({2.0, 4.0}));
    EXPECT_EQ(block.GetFilterScale(1), 1.0f);
}

TEST(KwtFlashBlock, Version3ReportsOneLongestLengthForEveryOutput)
{
    CKwtFlashBlock block;
    block.Init(DeviceWithFlash(3), 48000);
    // Version 3 has no length per output, so the record's nMaxLength answers for all six.
    block.SetFilterSegments48k({64, 512, 1, 8, 3000});
    block.SetMaxFilterLength(0, 8000); // stores nothing in version 3
    for (int output = 0; output < 6; ++output)
        EXPECT_EQ(block.GetMaxFilterLength(output), 3000);
    EXPECT_EQ(block.GetLongestFilter(), 3000);
}

TEST(KwtFlashBlock, Version4LongestFiltersRaiseTheRecord)
{
    CKwtFlashBlock block;
    block.Init(DeviceWithFlash(4), 48000);
    block.SetFilterSegments48k({64, 512, 1, 8, 1000});
    block.SetMaxFilterLength(0, 4096);
    block.SetMaxFilterLength(1, 2048);
    EXPECT_EQ(block.Image()[292], 4096u);
    EXPECT_EQ(block.Image()[293], 2048u);
    // The record holds the largest length seen: 4096 replaces the initial 1000, and the later 2048
    // does not lower it.
    EXPECT_EQ(block.Image()[267], 4096u);
    EXPECT_EQ(block.GetMaxFilterLength(1), 2048);
    EXPECT_EQ(block.GetLongestFilter(), 4096);
    // Lengths take words 292 to 297. A seventh would land on 298, the first filter entry.
    block.SetMaxFilterLength(6, 99999); // no such output
    EXPECT_EQ(block.Image()[298], 0u);
}

TEST(KwtFlashBlock, Version5LongestFiltersFilterMapAndResamplerWords)
{
    CKwtFlashBlock block;
    block.Init(DeviceWithFlash(5), 96000);
    block.SetFilterSegments96k({32, 256, 1, 16, 100});
    block.SetMaxFilterLength(2, 4864);
    // Version 5 keeps the lengths from word 303, so output 2 is at 305. Word 294, its place in
    // version 4, must stay untouched.
    EXPECT_EQ(block.Image()[294], 0u);
    EXPECT_EQ(block.Image()[305], 4864u);
    EXPECT_EQ(block.Image()[302], 4864u);
    _FILTERSEGMENTS s{};
    block.GetFilterSegments96k(&s);
    EXPECT_EQ(s.nMaxLength, 4864);

    std::vector<double> map(24);
    for (int k = 0; k < 24; ++k)
        map[k] = k + 1;
    block.SetFilterMap(numrt::column(map));
    // The map is stored one-based, two slots to a word, and GetFilterSlot subtracts one: the
    // stored 1 reads back as slot 0.
    EXPECT_EQ(block.Image()[309], 0x00020001u);
    EXPECT_EQ(block.GetFilterSlot(0), 0);
    EXPECT_EQ(block.GetFilterSlot(1), 1);
    EXPECT_EQ(block.GetFilterSlot(23), 23);
    EXPECT_EQ(block.GetFilterSlot(24), -1);

    block.SetResamplerWords(column({1.0, 0.5}), column({12.9, -3.0}), column({5, 6}),
                            column({7, 64}), column({0, 136}));
    // In this 16-bit float form 1.0 is 0x3800, and halving it takes off 0x0800, giving 0x3000 for
    // 0.5.
    EXPECT_EQ(block.Image()[321], 0x30003800u);
    EXPECT_EQ(block.Image()[322], 0xFFFD000Cu); // truncated toward zero, 16 bits each
    EXPECT_EQ(block.Image()[323], 0x00060005u);
    EXPECT_EQ(block.Image()[324], 0x00400007u);
    EXPECT_EQ(block.Image()[325], 0x00880000u);
}

TEST(KwtFlashBlock, ScalePairsAndFilterScales)
{
    CKwtFlashBlock block;
    block.Init(DeviceWithFlash(4), 48000);
    std::vector<double> scales(48, 1.0);
    scales[0] = 0.5;
    scales[1] = 2.0;
    scales[47] = 0.25;
    block.SetFilterScales(numrt::column(scales));
    EXPECT_EQ(block.Image()[268], 0x40003000u);
    EXPECT_EQ(block.GetFilterScale(0), 0.5f);
    EXPECT_EQ(block.GetFilterScale(1), 2.0f);
    EXPECT_EQ(block.GetFilterScale(47), 0.25f);
    // A longer array stays within the 24 scale words.
    block.SetFilterScales(numrt::ones(60, 1) * Array(4.0));
    EXPECT_EQ(block.Image()[292], 0u);
}

TEST(KwtFlashBlock, EntriesRefuseValuesThatDoNotFitTheirHalves)
{
    CKwtFlashBlock block;
    block.Init(DeviceWithFlash(4), 48000);
    EXPECT_TRUE(block.SetIndexPair(3, 64, 10));
    // The count goes in the low half and the offset in the high half, so each must fit 16 unsigned
    // bits.
    EXPECT_EQ(block.Image()[298 + 3], (10u << 16) | 64u);
    WORD count = 0, offset = 0;
    block.GetIndexPair(3, &count, &offset);
    EXPECT_EQ(count, 64);
    EXPECT_EQ(offset, 10);
    EXPECT_FALSE(block.SetIndexPair(48, 2, 0));
    EXPECT_FALSE(block.SetIndexPair(0, 65536, 0));
    EXPECT_FALSE(block.SetIndexPair(0, 2, 65536));
    EXPECT_FALSE(block.SetIndexPair(0, -2, 0));
    // A refused pair leaves its entry as it was, with neither half written.
    EXPECT_EQ(block.Image()[298], 0u);
}

TEST(KwtFlashBlock, UsedWordsCountTheCoefficientPairs)
{
    CKwtFlashBlock block;
    block.Init(DeviceWithFlash(4), 48000);
    for (int pair = 0; pair < 100; ++pair)
        block.SetCoefPair(pair, 0.25f, -0.25f);
    EXPECT_EQ(block.UsedWords(), 446);
    // Coefficients start right after the entries, at word 298 + 48 = 346.
    EXPECT_EQ(block.Image()[346], Flash16Pair(0.25f, -0.25f));
    float a = 0, b = 0;
    block.GetCoefPair(99, &a, &b);
    EXPECT_EQ(a, 0.25f);
    EXPECT_EQ(b, -0.25f);
}

TEST(KwtFlashBlock, CopiesBankNamesIntoTheirAreaOnly)
{
    CKwtFlashBlock block;
    block.Init(DeviceWithFlash(4), 48000);
    std::vector<BYTE> names(2000, 0xAB);
    // The name area is words 6 to 261, or 1024 bytes. The remaining 976 bytes must be dropped, or
    // they would spill into word 262 and the records after it.
    block.CopyToData(names.data(), static_cast<int>(names.size()));
    EXPECT_EQ(block.Image()[6], 0xABABABABu);
    EXPECT_EQ(block.Image()[261], 0xABABABABu);
    EXPECT_EQ(block.Image()[262], 0u);
    EXPECT_EQ(block.GetDataPointer(), block.Image() + 6);
}

} // namespace
