#include "device/KwtFlashBlock.h"
#include "device/ZefFlashBlock.h"
#include "flash16/Flash16.h"

#include "FlashTestSupport.h"

#include "shell/DebugDump.h"

#include <gtest/gtest.h>
#include <testing/TempFolder.h>

#include <numrt/Ops.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Version 4 image with hand-placed filters: slot 0 has 4 taps at offset 2, slot 1 none, slot 2
// 2 taps at offset 0 with scale 2.
void HandBuildImage(CKwtFlashBlock& block)
{
    block.Init(DeviceWithFlash(4), 48000);
    block.SetFilterSegments48k({64, 512, 1, 8, 16});
    block.SetIndexPair(0, 4, 2);
    block.SetIndexPair(1, 0, 5);
    block.SetIndexPair(2, 2, 0);
    block.SetCoefPair(0, 0.5f, -0.25f);
    block.SetCoefPair(1, 0.125f, 1.0f);
    block.SetCoefPair(2, 3.0f, -3.0f);
    std::vector<double> scales(48, 1.0);
    scales[2] = 2.0;
    block.SetFilterScales(numrt::column(scales));
}

TEST(UnpackFilter, DecodesOffsetsCountsAndScales)
{
    CKwtFlashBlock block;
    HandBuildImage(block);
    std::vector<float> out(8, 99.0f);
    EXPECT_EQ(block.UnpackFilter(0, out.data(), 8), 6);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0.5f, -0.25f, 0.125f, 1.0f, 0, 0}));
    EXPECT_EQ(block.UnpackFilter(1, out.data(), 8), 5);
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));
    EXPECT_EQ(block.UnpackFilter(2, out.data(), 8), 2);
    EXPECT_EQ(out[0], 6.0f);
    EXPECT_EQ(out[1], -6.0f);
    // A shorter buffer cuts the filter but the length still counts every tap.
    std::vector<float> shortOut(3);
    EXPECT_EQ(block.UnpackFilter(0, shortOut.data(), 3), 6);
    EXPECT_EQ(shortOut, (std::vector<float>{0, 0, 0.5f}));
}

TEST(UnpackFilter, ADamagedImageIsAnErrorNeverAnOutOfRangeRead)
{
    CKwtFlashBlock good;
    HandBuildImage(good);
    std::vector<DWORD> words(good.Image(), good.Image() + good.Length());
    std::vector<float> out(16);

    // Counts that reach past the image.
    std::vector<DWORD> damaged = words;
    for (int slot = 0; slot < 48; ++slot)
        damaged[298 + slot] = 0xFFFF;
    CKwtFlashBlock block;
    block.Load(static_cast<int>(damaged.size()), damaged.data());
    EXPECT_EQ(block.UnpackFilter(47, out.data(), 16), -1);
    EXPECT_EQ(out, std::vector<float>(16, 0.0f));

    // An image shorter than its own header.
    CKwtFlashBlock tiny;
    tiny.Load(300, words.data());
    EXPECT_EQ(tiny.UnpackFilter(0, out.data(), 16), -1);

    // A layout the builder does not know.
    damaged = words;
    damaged[0] = 7;
    CKwtFlashBlock unknown;
    unknown.Load(static_cast<int>(damaged.size()), damaged.data());
    EXPECT_EQ(unknown.UnpackFilter(0, out.data(), 16), -1);

    // A version 5 image read back whose resampling segments claim more than it holds: what
    // counts as used stays within the image.
    CKwtFlashBlock five;
    ASSERT_TRUE(five.Init(DeviceWithFlash(5), 96000));
    std::vector<DWORD> claims(five.Image(), five.Image() + five.Length());
    claims[324] = claims[325] = 0xFFFF0000u;
    CKwtFlashBlock readBack;
    readBack.Load(static_cast<int>(claims.size()), claims.data());
    EXPECT_EQ(readBack.UsedWords(), readBack.Length());

    // A partner image whose map names no slot.
    CZefFlashBlock partner;
    partner.Init(DeviceWithFlash(2), 48000);
    EXPECT_EQ(partner.UnpackFilter(0, out.data(), 16), -1);
}

TEST(UnpackFilter, AFilterEndingOnTheImagesLastWordUnpacksWholeOneWordShortIsRefused)
{
    CKwtFlashBlock good;
    HandBuildImage(good);
    const std::vector<DWORD> words(good.Image(), good.Image() + good.Length());
    const int coefficients = good.HeaderWords() + CFilterFlashBlock::kSlots;
    // Slot 0: 4 taps in pairs 0 and 1; slot 2: 2 taps in pair 2. The bound counts pairs.
    const struct
    {
        int filter, words, result;
    } cases[] = {
        {0, coefficients + 2, 6}, {0, coefficients + 1, -1}, {0, coefficients + 3, 6},
        {2, coefficients + 3, 2}, {2, coefficients + 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << ", " << c.words << " words");
        CKwtFlashBlock block;
        block.Load(c.words, words.data());
        ASSERT_EQ(block.Length(), c.words);
        std::vector<float> out(8, 99.0f);
        EXPECT_EQ(block.UnpackFilter(c.filter, out.data(), 8), c.result);
        const std::vector<float> expected =
            c.result < 0    ? std::vector<float>(8, 0.0f)
            : c.filter == 0 ? std::vector<float>{0, 0, 0.5f, -0.25f, 0.125f, 1.0f, 0, 0}
                            : std::vector<float>{6.0f, -6.0f, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(out, expected);
    }
}

TEST(UnpackFilter, ABufferEndingInsideAPairIsNeverWrittenPast)
{
    CKwtFlashBlock block;
    HandBuildImage(block);
    // Slot 0's taps 2..5 in a buffer of 3, 4 and 5: the floats beyond the given length stay.
    for (int length : {3, 4, 5}) {
        SCOPED_TRACE(length);
        std::vector<float> out(8, 99.0f);
        EXPECT_EQ(block.UnpackFilter(0, out.data(), length), 6);
        const std::vector<float> whole{0, 0, 0.5f, -0.25f, 0.125f, 1.0f, 0, 0};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[static_cast<std::size_t>(i)],
                      i < length ? whole[static_cast<std::size_t>(i)] : 99.0f)
                << i;
    }
}

TEST(UnpackFilter, LongestFilterIsBoundedByWhatAnImageCanDescribe)
{
    CKwtFlashBlock good;
    HandBuildImage(good);
    std::vector<DWORD> words(good.Image(), good.Image() + good.Length());
    words[292] = 0x7FFFFFF0; // a damaged longest-filter word
    CKwtFlashBlock block;
    block.Load(static_cast<int>(words.size()), words.data());
    EXPECT_EQ(block.GetLongestFilter(), CFilterFlashBlock::kLongestDescribableFilter);
    words[292] = 0x80000000; // reads as negative
    for (int w = 293; w < 298; ++w)
        words[w] = 0;
    block.Load(static_cast<int>(words.size()), words.data());
    EXPECT_EQ(block.GetLongestFilter(), 0);
}

TEST(SaveToFile, WritesTheUsedWordsIntoTheLogFolder)
{
    const sorvan::testing::TempFolder temp("flash-log");
    const std::filesystem::path& folder = temp.Path();
    CKwtFlashBlock block;
    HandBuildImage(block);
    SetMatlabDebugLog(false, folder.string());
    EXPECT_TRUE(block.SaveToFile("MeasureBlock.bin"));
    const auto path = folder / "MeasureBlock.bin";
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(block.UsedWords()) * 4);
    std::ifstream in(path, std::ios::binary);
    unsigned char first[4] = {};
    in.read(reinterpret_cast<char*>(first), 4);
    EXPECT_EQ(first[0], 4); // version 4, little-endian
    EXPECT_EQ(first[1], 0);

    const auto full = folder / "elsewhere.bin";
    SetMatlabDebugLog(false, "/nonexistent-folder");
    block.SaveToFile(full.string());
    EXPECT_TRUE(std::filesystem::exists(full));
    // An unwritable place is reported with its cause and leaves nothing behind.
    int cause = 0;
    EXPECT_FALSE(block.SaveToFile("x.bin", &cause));
    EXPECT_NE(cause, 0);
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/x.bin"));
    SetMatlabDebugLog(false, "");
}

} // namespace
