// Filters packed by the numerical library and stored by the image builders come back from the
// image as the device would read them: within the flash coefficient's precision and the
// trimming at the chosen signal-to-noise level.

#include "device/KwtFlashBlock.h"
#include "device/ZefFlashBlock.h"
#include "flash16/Flash16.h"

#include "FlashTestSupport.h"

#include <gtest/gtest.h>
#include <testing/TempFolder.h>

#include <rindle/Rindle.h>

#include <numrt/MatFile.h>
#include <numrt/Ops.h>

#include "shell/DebugDump.h"

#include <cmath>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

using numrt::Array;

// Fixed resampling filters for the packing: two decaying responses of 120 taps, and delays and
// fold points the layout stores as integers.
void FixedResamplers(rindle::Call& call)
{
    Array h = numrt::zeros(120, 2);
    for (int k = 1; k <= 120; ++k) {
        h(k, 1) = Array(0.5 * std::exp(-k / 10.0) * std::cos(k * 0.3));
        h(k, 2) = Array(0.8 * std::exp(-k / 20.0) * std::sin(k * 0.2 + 0.1));
    }
    call.output(1) = h;
    call.output(2) = numrt::row({60, 119}); // hfold
    call.output(3) = numrt::row({3, 4});    // hDelay
}

class PackRoundTrip : public testing::Test
{
protected:
    void SetUp() override
    {
        RindleInitialize();
        m_previous = rindle::detail::replaceBody(rindle::FunctionId::createresamplingfilters,
                                                 FixedResamplers);
    }
    void TearDown() override
    {
        rindle::detail::replaceBody(rindle::FunctionId::createresamplingfilters, m_previous);
        RindleTerminate();
    }

private:
    rindle::Body m_previous = nullptr;
};

std::vector<double> Response(int n, unsigned seed, double peak)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss;
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        v[static_cast<std::size_t>(k)] =
            k < 7 ? 0.0 : gauss(random) * std::exp(-(k - 7) / (n / 10.0));
    double m = 0;
    for (double s : v)
        m = std::max(m, std::fabs(s));
    for (double& s : v)
        s *= peak / m;
    return v;
}

// 24 filters (4 banks x 6 outputs), as the configuration worker hands them: a cell {bank,
// output} for layout 5, with two pages of sample rates for the older layouts; the partner gets a
// 24-column matrix.
struct Configuration
{
    std::vector<std::vector<double>> filters; // bank-major
    Array input;
};

Configuration MakeConfiguration(int pages, bool asMatrix, int taps)
{
    Configuration c;
    for (int k = 0; k < 24; ++k)
        c.filters.push_back(Response(taps - 8 * (k % 5), 300 + k, 0.2 + 0.03 * k));
    c.filters[9] = c.filters[2]; // a duplicate output
    if (asMatrix) {
        c.input = numrt::zeros(taps, 24);
        for (int k = 0; k < 24; ++k)
            for (std::size_t t = 0; t < c.filters[k].size(); ++t)
                c.input(static_cast<int>(t) + 1, k + 1) = Array(c.filters[k][t]);
        return c;
    }
    c.input = numrt::cell(Array(4.0), Array(6.0));
    for (int r = 1; r <= pages; ++r)
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 6; ++j) {
                Array one = numrt::cell(Array(1.0), Array(1.0));
                one.content(1) =
                    numrt::column(c.filters[static_cast<std::size_t>((i - 1) * 6 + j - 1)]);
                c.input(i, j, r) = one;
            }
    return c;
}

void ExpectFiltersBack(const CFilterFlashBlock& block, const Configuration& c, float scale,
                       double tolerance)
{
    const int longest = 4096;
    std::vector<float> out(static_cast<std::size_t>(longest));
    for (int filter = 0; filter < 24; ++filter) {
        SCOPED_TRACE(filter);
        const int length = block.UnpackFilter(filter, out.data(), longest);
        ASSERT_GE(length, 0);
        const auto& want = c.filters[static_cast<std::size_t>(filter)];
        for (std::size_t t = 0; t < want.size(); ++t)
            ASSERT_NEAR(out[t] * scale, want[t], tolerance) << "tap " << t;
        for (int t = static_cast<int>(want.size()); t < longest; ++t)
            ASSERT_EQ(out[static_cast<std::size_t>(t)], 0.0f) << "tap " << t;
    }
    for (int slot = 0; slot < 48; ++slot) {
        WORD count = 0, offset = 0;
        block.GetIndexPair(slot, &count, &offset);
        EXPECT_TRUE(count == 0 || (count >= 32 && count % 8 == 0)) << slot << ": " << count;
    }
}

TEST_F(PackRoundTrip, EveryOwnLayoutGivesTheFiltersBack)
{
    const struct
    {
        int format, rate, version;
    } layouts[] = {{2, 48000, 2}, {3, 48000, 3}, {4, 48000, 4}, {5, 96000, 5}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.version);
        const Configuration c = MakeConfiguration(l.version == 5 ? 1 : 2, false, 512);
        CKwtFlashBlock block;
        ASSERT_TRUE(block.Init(DeviceWithFlash(l.format), l.rate));
        block.SetBankCount(4);
        block.SetFilterSegments48k({64, 512, 1, 8, 512});
        float scale = 0;
        ASSERT_TRUE(block.PackFilters(c.input, 4, 6, &scale));
        EXPECT_EQ(scale, 1.0f); // every peak is below 1
        // Unit peaks at most 0.89: the flash coefficient keeps 11 bits, the trimming cuts
        // below 1e-7.
        ExpectFiltersBack(block, c, scale, 0.9 / 2048);
        if (l.version == 5) {
            EXPECT_EQ(block.GetFilterSlot(9), 2);
            EXPECT_EQ(block.Image()[322], 0x00040003u);
            EXPECT_EQ(block.Image()[323], 0x0077003Cu);
        }
        EXPECT_GT(block.UsedWords(), block.HeaderWords() + 48);
        // The same image read back counts the same words as used, resampling segments
        // included, so its copy equals the one written.
        CKwtFlashBlock read;
        ASSERT_TRUE(read.Load(block.Length(), block.Image()));
        EXPECT_EQ(read.UsedWords(), block.UsedWords());
    }
}

TEST_F(PackRoundTrip, PartnerLayoutsGiveTheFiltersBack)
{
    for (int format : {1, 2}) {
        SCOPED_TRACE(format);
        const Configuration c = MakeConfiguration(1, true, 384);
        CZefFlashBlock block;
        ASSERT_TRUE(block.Init(DeviceWithFlash(format), 48000));
        block.SetBankCount(4);
        block.SetFilterSegments48k({64, 512, 1, 8, 512});
        float scale = 0;
        ASSERT_TRUE(block.PackFilters(c.input, 4, 6, &scale));
        // The partner's packing reports the peak and divides nothing by it; its device applies
        // each filter's scale itself, and the image reads back without it, so compare against
        // the filters divided by their per-slot scale.
        EXPECT_NEAR(scale, 0.2 + 0.03 * 23, 1e-6);
        std::vector<float> out(384);
        for (int filter = 0; filter < 24; ++filter) {
            const int slot = block.GetFilterSlot(filter);
            ASSERT_GE(slot, 0);
            const DWORD scaleWord = block.Image()[268 + slot / 2];
            const float vscale = Flash16ToFloat(slot % 2 ? scaleWord >> 16 : scaleWord);
            ASSERT_GE(block.UnpackFilter(filter, out.data(), 384), 0);
            const auto& want = c.filters[static_cast<std::size_t>(filter)];
            for (std::size_t t = 0; t < want.size(); ++t)
                ASSERT_NEAR(out[t] * vscale, want[t], 0.9 / 2048) << filter << " tap " << t;
        }
    }
}

TEST_F(PackRoundTrip, ResultsThatDoNotFitAreRefused)
{
    // An image with room for little more than its tables.
    const Configuration c = MakeConfiguration(2, false, 512);
    CKwtFlashBlock block;
    ASSERT_TRUE(block.Init(DeviceWithFlash(4, 1), 48000));
    std::vector<DWORD> words(16384, 0);
    words[0] = 4;
    block.Load(400, words.data()); // 400 words: 54 for coefficients
    EXPECT_FALSE(block.PackFilters(c.input, 4, 6, nullptr));
    EXPECT_EQ(block.UsedWords(), block.HeaderWords() + 48);
    // Limits other than 4 x 6 give a filter table of the wrong size.
    CKwtFlashBlock other;
    ASSERT_TRUE(other.Init(DeviceWithFlash(5), 96000));
    const Configuration single = MakeConfiguration(1, false, 512);
    EXPECT_FALSE(other.PackFilters(single.input, 4, 5, nullptr));
    EXPECT_EQ(other.UsedWords(), other.HeaderWords() + 48);
}

// A packing result whose entries do not fit the entry word: a count or an offset above 65535
// would wrap into its neighbour's half, and an odd count is no whole number of pairs.
numrt::Array g_entries;

void PackedWithEntries(rindle::Call& call)
{
    call.output(1) = numrt::zeros(8, 1); // y
    call.output(2) = g_entries;          // NNS
    call.output(3) = numrt::Array(1.0);  // scale
    call.output(4) = numrt::ones(48, 1); // svscale
    call.output(7) = numrt::column({1});
}

TEST_F(PackRoundTrip, EntriesThatDoNotFitTheirHalvesAreRefused)
{
    const rindle::Body packer =
        rindle::detail::replaceBody(rindle::FunctionId::fcompress, PackedWithEntries);
    const struct
    {
        double count, offset;
        BOOL stored;
    } cases[] = {{8, 0, TRUE}, {65536, 0, FALSE}, {8, 65536, FALSE}, {7, 0, FALSE}, {-8, 0, FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.offset);
        g_entries = numrt::zeros(96, 1);
        g_entries(1) = numrt::Array(c.count);
        g_entries(2) = numrt::Array(c.offset);
        CKwtFlashBlock block;
        ASSERT_TRUE(block.Init(DeviceWithFlash(4), 48000));
        const Configuration config = MakeConfiguration(2, false, 512);
        EXPECT_EQ(block.PackFilters(config.input, 4, 6, nullptr), c.stored);
        WORD count = 1, offset = 1;
        block.GetIndexPair(0, &count, &offset);
        EXPECT_EQ(count, c.stored ? 8 : 0);
        EXPECT_EQ(block.UsedWords(), block.HeaderWords() + 48 + (c.stored ? 4 : 0));
    }
    rindle::detail::replaceBody(rindle::FunctionId::fcompress, packer);
}

TEST_F(PackRoundTrip, PackingDumpsItsInputsOnlyWhileLoggingIsOn)
{
    const sorvan::testing::TempFolder temp("flash-dump");
    const std::filesystem::path& folder = temp.Path();
    const Configuration c = MakeConfiguration(2, false, 512);
    for (bool logging : {false, true}) {
        SetMatlabDebugLog(logging, folder.string());
        CKwtFlashBlock own;
        ASSERT_TRUE(own.Init(DeviceWithFlash(4), 48000));
        ASSERT_TRUE(own.PackFilters(c.input, 4, 6, nullptr));
        EXPECT_EQ(std::filesystem::exists(folder / "fcompress.mat"), logging);
        const Configuration partnerInput = MakeConfiguration(1, true, 384);
        CZefFlashBlock partner;
        ASSERT_TRUE(partner.Init(DeviceWithFlash(2), 48000));
        ASSERT_TRUE(partner.PackFilters(partnerInput.input, 4, 6, nullptr));
        EXPECT_EQ(std::filesystem::exists(folder / "zeffcompress.mat"), logging);
    }
    const auto dump = numrt::loadMatFile((folder / "fcompress.mat").string());
    EXPECT_EQ(dump.size(), 7u);
    SetMatlabDebugLog(false, "");
}

} // namespace
