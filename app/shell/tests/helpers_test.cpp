/*
 * Checks the small conversion helpers, the microphone scale, the choice of plot colours and the
 * built-in test signals, mostly against hand-made tables. The signal tests go through
 * LoadTestSignal, which takes a resource id and hands back a pointer to the samples and their
 * count, or null and 0 for an unknown id. They cover length, sample values, the memory that holds
 * the samples and the identity word derived from an id.
 */
#include "ClassTestSupport.h"

#include "pelmo/classes/CatalogueInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "shell/SmallHelpers.h"
#include "shell/TestSignals.h"
#include "tesk/Colors.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(SmallHelpers, RoundingAndFrequencyText)
{
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(RoundFloat(2.5f), 3);
    EXPECT_EQ(RoundFloat(-2.5f), -3);
    EXPECT_EQ(RoundFloat(2.49f), 2);
    // A k in either case multiplies by 1000 and may stand in for the decimal point: "2K5" is 2.5 *
    // 1000 = 2500. Fractions of a hertz are cut off, so "10.5" gives 10. Text without a number, or
    // with one too large such as "1e99", gives 0.
    const struct
    {
        const char* text;
        int hz;
    } cases[] = {{"1khz", 1000}, {"250Hz", 250}, {"10.5", 10}, {"2K5", 2500}, {"1.5K", 1500},
                 {"", 0},        {"abc", 0},     {"1e99", 0},  {" 20 Hz", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFrequency(c.text), c.hz);
    }
    std::string now;
    FormatCurrentDateTime(&now);
    EXPECT_FALSE(now.empty());
}

TEST(SmallHelpers, AveragesAndRates)
{
    const int averages[] = {1, 3, 9, 18, 36, 60}, gains[] = {4, 8, 13, 16, 19, 21};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(IndexToAverages(i), averages[i]);
        EXPECT_EQ(AveragesToIndex(averages[i]), i);
        EXPECT_EQ(AveragesSnrGain(i), gains[i]);
    }
    // A count that is not in the table still gets an index: 10 lies between 9 and 18 and gets 3,
    // the index of 18. An index outside the table, here -1, gives 60.
    EXPECT_EQ(AveragesToIndex(10), 3);
    EXPECT_EQ(IndexToAverages(3), 18);
    EXPECT_EQ(IndexToAverages(-1), 60);
    EXPECT_EQ(SampleRateCode(48000), 0);
    EXPECT_EQ(SampleRateCode(44100), 1);
    EXPECT_EQ(SampleRateCode(96000), 2);
    // An unlisted rate shares code 0 with 48000, so going to a code and back does not preserve it.
    // An unknown code gives the rate 0.
    EXPECT_EQ(SampleRateCode(22050), 0);
    EXPECT_EQ(SampleRateFromCode(0), 48000);
    EXPECT_EQ(SampleRateFromCode(1), 44100);
    EXPECT_EQ(SampleRateFromCode(2), 96000);
    EXPECT_EQ(SampleRateFromCode(3), 0);
}

TEST(SmallHelpers, MicrophoneScale)
{
    const auto specifications = class_test::NewSpecifications();
    com::ComPtr<IMicrophones> microphones;
    ASSERT_EQ(specifications->get_Microphones(microphones.Put()), S_OK);
    com::ComPtr<IMicrophone> mic;
    com::ComBstr serial(u"123");
    ASSERT_EQ(microphones->Add(serial.Get(), mic.Put()), S_OK);
    const double base = std::pow(10.0, 6.26);
    ASSERT_EQ(mic->put_CalibrationMethod(0), S_OK);
    ASSERT_EQ(mic->put_Scale(2.0f), S_OK);
    // With calibration method 0 the scale multiplies the base, or divides it when the flag is
    // TRUE: a scale of 2 gives base * 2 or base * 0.5.
    EXPECT_NEAR(GetMicrophoneSplScale(mic.Get(), FALSE), base * 2, 1e-6);
    EXPECT_NEAR(GetMicrophoneSplScale(mic.Get(), TRUE), base * 0.5, 1e-6);
    ASSERT_EQ(mic->put_CalibrationMethod(1), S_OK);
    EXPECT_NEAR(GetMicrophoneSplScale(mic.Get(), FALSE), base, 1e-6) << "scale ignored";
    EXPECT_NEAR(GetMicrophoneSplScale(nullptr, TRUE), base / 4, 1e-6);
}

TEST(SmallHelpers, PlotColoursSkipThePalettesColourOne)
{
    CColors palette(CColors::PS_16);
    int index = 15;
    COLORREF colour = 0;
    ASSERT_TRUE(GetNextPlotColor(&index, palette, &colour));
    EXPECT_NE(colour, palette.GetColor(1));
    // The index wraps after 15. If entry 15 was usable, the next index is 0; if it matched the
    // palette's colour 1, entry 0 was taken instead and the next index is 1.
    EXPECT_EQ(index, colour == PlotColors().GetColor(15) ? 0 : 1);
    index = 1;
    ASSERT_TRUE(GetNextPlotColor(&index, PlotColors(), &colour));
    EXPECT_EQ(colour, PlotColors().GetColor(2)) << "entry 1 is the palette's colour 1";
    EXPECT_EQ(index, 3);
    // A timeout of 0 makes a second lock fail at once instead of waiting, even on the same thread.
    // The semaphore is shared by its callers, so the test has to release it.
    EXPECT_TRUE(MeasurementSemaphore().Lock(0));
    EXPECT_FALSE(MeasurementSemaphore().Lock(0)) << "one measurement at a time";
    MeasurementSemaphore().Unlock();
}

TEST(TestSignals, FortySignalsOfTheListedLengths)
{
    const struct
    {
        UINT first;
        int length;
    } families[] = {{1910, 16384}, {1903, 32768}, {1904, 65536},  {1905, 131072}, {29, 262144},
                    {1933, 16384}, {1928, 32768}, {1930, 131072}, {1931, 262144}, {28, 262144},
                    {1911, 16384}, {30, 262144},  {1935, 16384},  {1939, 262144}, {27, 262144}};
    for (const auto& f : families) {
        SCOPED_TRACE(f.first);
        int count = 0;
        const float* samples = LoadTestSignal(f.first, &count);
        ASSERT_NE(samples, nullptr);
        EXPECT_EQ(count, f.length);
    }
    int count = 0;
    const float* impulse = LoadTestSignal(27, &count);
    ASSERT_NE(impulse, nullptr);
    EXPECT_EQ(impulse[0], 1.0f);
    EXPECT_EQ(impulse[1], 0.0f);
    const float* sweep = LoadTestSignal(1930, &count);
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(sweep[0], 0.0f) << "faded in";
    float peak = 0;
    for (int n = 0; n < count; ++n)
        peak = std::max(peak, std::fabs(sweep[n]));
    EXPECT_NEAR(peak, 0.5f, 1e-3);
    // The count still holds the sweep's length here, so the 0 below shows that a failed lookup
    // resets it.
    EXPECT_EQ(LoadTestSignal(1, &count), nullptr);
    EXPECT_EQ(count, 0);
    int total = 0;
    for (UINT id = 0; id < 2000; ++id)
        total += LoadTestSignal(id, nullptr) != nullptr;
    EXPECT_EQ(total, 40);
}

TEST(TestSignals, SamplesAreThePacksFilePagesNotACopy)
{
    int count = 0;
    const float* sweep = LoadTestSignal(1930, &count);
    ASSERT_NE(sweep, nullptr);
    // The mapping that holds the samples is the pack file's own.
    const auto address = reinterpret_cast<std::uintptr_t>(sweep);
    // Linux lists one mapping per line, starting with its address range in hex, the end excluded,
    // and ending with the path of the mapped file. Samples copied to the heap would lie in a
    // mapping without the pack's name.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::string holder;
    while (std::getline(maps, line)) {
        std::uintptr_t from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &from, &to) == 2 &&
            address >= from && address < to) {
            holder = line;
            break;
        }
    }
    EXPECT_NE(holder.find("FPSIGNALS.res"), std::string::npos) << holder;
}

TEST(TestSignals, IdentityWordsKeepTheFilteredBitClearAndStayDistinct)
{
    // Every built-in resource id; the 48 kHz ones from 1897 to 1916 all have bit 0x20 set.
    std::vector<UINT> ids;
    for (UINT id = 0; id < 2000; ++id)
        if (LoadTestSignal(id, nullptr) != nullptr)
            ids.push_back(id);
    ASSERT_EQ(ids.size(), 40u);
    std::set<UINT> words;
    for (const UINT id : ids) {
        SCOPED_TRACE(id);
        const UINT word = TestSignalIdentity(id);
        EXPECT_EQ(word & 0x20, 0u);
        words.insert(word);
    }
    EXPECT_EQ(words.size(), ids.size());
    // The low five bits stay and the bits from 0x20 upwards move one place left, which frees bit
    // 0x20 without merging two ids. For 0x3F, the low part 0x1F stays and 0x20 becomes 0x40,
    // giving 0x5F. 27 is below 0x20 and does not change.
    const struct
    {
        UINT id, word;
    } hand[] = {{1903, 0xECF}, {1911, 0xED7}, {1920, 0xF00}, {27, 27}, {0x3F, 0x5F}};
    for (const auto& h : hand)
        EXPECT_EQ(TestSignalIdentity(h.id), h.word) << h.id;
}

} // namespace
