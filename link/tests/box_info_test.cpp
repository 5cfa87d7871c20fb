/*
 * Checks how a box description decodes its packed version word, which features and size limits
 * follow from it, and how it is stored as a fixed 184-byte record. Most cases build a description
 * from major, minor and hardware numbers through two small helpers, then compare the answers just
 * below and at the firmware version where they change. Hardware codes 2 and 80 stand for two
 * product lines with thresholds of their own. The record tests check byte offsets and a full round
 * trip, so a changed layout fails here.
 */
#include "link/BoxInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A code version word for firmware major.minor on a hardware code, model 0.
int CodeVersion(int major, int minor, int hardware)
{
    // Each decimal digit gets its own 4-bit group above the hardware byte: 43.13 on hardware 2
    // becomes 0x00431302, and 105.0 on hardware 80 becomes 0x01050050. The minor must stay below
    // 100 and the hardware code below 256, or they spill into the neighbouring group.
    return ((major / 100) << 24) | ((major / 10 % 10) << 20) | ((major % 10) << 16) |
           ((minor / 10) << 12) | ((minor % 10) << 8) | hardware;
}

CBoxInfo Firmware(int major, int minor, int hardware)
{
    // The last two arguments are the words the layout test expects at offsets 160 and 164 of a
    // default description, so these cases vary the code version alone.
    return CBoxInfo(CodeVersion(major, minor, hardware), 0x00364100, 2);
}

TEST(CBoxInfoTest, DefaultsDescribeAnUnidentifiedDevice)
{
    const CBoxInfo info;
    EXPECT_EQ(info.KwtNotConnectedYet(), 1);
    EXPECT_EQ(info.GetMajorFirmwareVersion(), 59);
    EXPECT_EQ(info.GetMinorFirmwareVersion(), 7);
    EXPECT_EQ(info.GetModelVersion(), 0);
    EXPECT_EQ(info.GetHardwareVersion(), 6);
    EXPECT_EQ(info.GetBankNameSize(), 256);
    EXPECT_EQ(info.GetNumBanks(), 4);
    EXPECT_EQ(info.GetNumChannels(), 6);
    EXPECT_EQ(info.GetFiltFlashSizeInBytes(), 196608);
    // The same size counted in 4-byte words: 49152 * 4 = 196608.
    EXPECT_EQ(info.GetFiltFlashSizeInWords(), 49152);
    EXPECT_EQ(info.m_unFComp, 2u);
}

TEST(CBoxInfoTest, DecodesTheVersionWords)
{
    {
        SCOPED_TRACE("43.13 on hardware 2");
        const CBoxInfo info = Firmware(43, 13, 2);
        EXPECT_EQ(info.SupportsXmodem1k(), 1);
        EXPECT_EQ(info.AllHexNumsAre32Bits(), 1);
        // Firmware 43.13 is past the 43.10 threshold for 32-bit hex numbers but short of 46.0,
        // where mono support begins on this line.
        EXPECT_EQ(info.SupportMono(), 0);
        EXPECT_EQ(info.GetParaeqFormat(), 1);
        EXPECT_EQ(info.ErrorNibbleCount(), 8);
    }
    {
        SCOPED_TRACE("43.9 on hardware 2");
        const CBoxInfo info = Firmware(43, 9, 2);
        EXPECT_EQ(info.SupportsMeasThroughBox(), 1);
        // Minor 9 comes before minor 10, so the hex numbers are not yet all 32 bits wide and the
        // error field has 2 nibbles instead of 8.
        EXPECT_EQ(info.AllHexNumsAre32Bits(), 0);
        EXPECT_EQ(info.MStateNibbleCount(), 2);
        EXPECT_EQ(info.MTypeNibbleCount(), 2);
        EXPECT_EQ(info.ErrorNibbleCount(), 2);
    }
    {
        SCOPED_TRACE("105.0 on hardware 80");
        const CBoxInfo info = Firmware(105, 0, 80);
        EXPECT_EQ(info.IsZvA(), 1);
        // Hardware code 80 belongs to the partner line and is reported as version 1, not as the
        // raw code.
        EXPECT_EQ(info.GetHardwareVersion(), 1);
        EXPECT_EQ(info.SupportsXmodem1k(), 1);
        // The partner line gets this feature at 106.3, so 105.0 lacks it although its major is far
        // above the 59.7 needed on the own line.
        EXPECT_EQ(info.Supports96kFiltering(), 0);
        EXPECT_EQ(info.GetMajorFirmwareVersion(), 105);
    }
    // A raw hardware code of 0 is reported as 2, while 79, the last code before the partner line,
    // passes through unchanged.
    EXPECT_EQ(Firmware(50, 0, 0).GetHardwareVersion(), 2);
    EXPECT_EQ(Firmware(50, 0, 79).GetHardwareVersion(), 79);
    EXPECT_EQ(Firmware(50, 0, 79).IsZvA(), 0);
    EXPECT_EQ(Firmware(42, 99, 2).GetParaeqFormat(), 0);
    // The top 4 bits hold the model: 0x7 here, above the same 43.13 firmware digits.
    EXPECT_EQ(CBoxInfo(static_cast<int>(0x70431302u), 0, 0).GetModelVersion(), 7);

    // Each 4-bit group counts with its own value, also above 9: minor digits (0, 10) read 10.
    const CBoxInfo groups(0x00430A02, 0x00364100, 2);
    EXPECT_EQ(groups.GetMinorFirmwareVersion(), 10);
    EXPECT_EQ(groups.AllHexNumsAre32Bits(), 1);
    EXPECT_EQ(CBoxInfo(0x00FA0000, 0, 0).GetMajorFirmwareVersion(), 0 * 100 + 15 * 10 + 10);
}

TEST(CBoxInfoTest, EveryFeatureThresholdOnBothLines)
{
    using Test = int (CBoxInfo::*)() const;
    const struct
    {
        const char* name;
        Test test;
        // The first version that has the feature, for each line. The 999.9 entries still go
        // through all three checks below: their next major, 1000, packs its hundreds as the single
        // group 10, which decodes back to 10 * 100.
        int ownMajor, ownMinor, partnerMajor, partnerMinor;
    } features[] = {
        {"NoFilteringWithXModem", &CBoxInfo::NoFilteringWithXModem, 36, 0, 105, 0},
        {"IsGetSrcTypeReliable", &CBoxInfo::IsGetSrcTypeReliable, 37, 0, 105, 0},
        {"SupportsCycleTime", &CBoxInfo::SupportsCycleTime, 43, 0, 105, 0},
        {"SafeModeCorrectlyIdentifiesPrevAssert", &CBoxInfo::SafeModeCorrectlyIdentifiesPrevAssert,
         43, 0, 105, 0},
        {"SupportsStatus2", &CBoxInfo::SupportsStatus2, 43, 5, 105, 0},
        {"SupportsXmodem1k", &CBoxInfo::SupportsXmodem1k, 43, 6, 105, 0},
        {"SupportsMeasThroughBox", &CBoxInfo::SupportsMeasThroughBox, 43, 9, 106, 3},
        {"SupportsRoomMeasurements", &CBoxInfo::SupportsRoomMeasurements, 43, 9, 106, 3},
        {"AllHexNumsAre32Bits", &CBoxInfo::AllHexNumsAre32Bits, 43, 10, 105, 0},
        {"SupportsCompressedMSignals", &CBoxInfo::SupportsCompressedMSignals, 44, 3, 105, 0},
        {"IsMeasureDelayValid", &CBoxInfo::IsMeasureDelayValid, 45, 8, 105, 0},
        {"SupportMono", &CBoxInfo::SupportMono, 46, 0, 105, 0},
        {"SupportAnalog96K", &CBoxInfo::SupportAnalog96K, 46, 0, 106, 3},
        {"SupportNewMuteCommands", &CBoxInfo::SupportNewMuteCommands, 52, 3, 105, 0},
        {"SupportFPDisable", &CBoxInfo::SupportFPDisable, 53, 4, 105, 0},
        {"SupportRCDisable", &CBoxInfo::SupportRCDisable, 58, 0, 105, 0},
        {"SupportsRTDelay", &CBoxInfo::SupportsRTDelay, 59, 3, 105, 0},
        {"Supports96kMeasurement", &CBoxInfo::Supports96kMeasurement, 59, 4, 105, 0},
        {"Supports96kFiltering", &CBoxInfo::Supports96kFiltering, 59, 7, 106, 3},
        {"Supports96kMeasThroughBox", &CBoxInfo::Supports96kMeasThroughBox, 59, 10, 106, 3},
        {"SupportsRoomMeasWithPara", &CBoxInfo::SupportsRoomMeasWithPara, 60, 0, 106, 3},
        {"SupportsClipRegister", &CBoxInfo::SupportsClipRegister, 60, 4, 999, 9},
        {"SupportLEDFadeDisable", &CBoxInfo::SupportLEDFadeDisable, 60, 8, 999, 9},
        {"SupportAnDigVol", &CBoxInfo::SupportAnDigVol, 62, 2, 999, 9},
        {"SupportMonoRight", &CBoxInfo::SupportMonoRight, 62, 2, 999, 9},
        {"SupportOutGain", &CBoxInfo::SupportOutGain, 62, 3, 999, 9},
    };
    // One step below M.m: the minor before it, or the last minor of the major before.
    auto below = [](int major, int minor) {
        // For 43.10 this gives 43.9, and for 46.0 it gives 45.99, the highest minor that two
        // decimal digits can hold.
        return minor > 0 ? std::pair{major, minor - 1} : std::pair{major - 1, 99};
    };
    for (const auto& f : features) {
        SCOPED_TRACE(f.name);
        for (const int hardware : {2, 80}) {
            SCOPED_TRACE(hardware);
            const int major = hardware < 80 ? f.ownMajor : f.partnerMajor;
            const int minor = hardware < 80 ? f.ownMinor : f.partnerMinor;
            const auto [belowMajor, belowMinor] = below(major, minor);
            EXPECT_EQ((Firmware(belowMajor, belowMinor, hardware).*f.test)(), 0);
            EXPECT_EQ((Firmware(major, minor, hardware).*f.test)(), 1);
            // The next major with minor 0 must pass too. For 59.10 that is 60.0, which a check
            // comparing the minors on their own would refuse.
            EXPECT_EQ((Firmware(major + 1, 0, hardware).*f.test)(), 1);
        }
    }
    // A minor threshold of 10 is not reached by minor 9 of the same major.
    EXPECT_EQ(Firmware(59, 9, 2).Supports96kMeasThroughBox(), 0);
}

TEST(CBoxInfoTest, LimitsBySampleRate)
{
    // 59.7 is the first own-line firmware with 96 kHz filtering, so both rates have limits here.
    const CBoxInfo capable = Firmware(59, 7, 2);
    const _FILTERSEGMENTS at48 = capable.MaxFSegments(48000);
    EXPECT_EQ(at48.nRTBlockSize, 64);
    EXPECT_EQ(at48.nSegmentLength, 256);
    EXPECT_EQ(at48.bValid, 1);
    EXPECT_EQ(at48.nSegmentCount, 3);
    EXPECT_EQ(at48.nMaxLength, 4096);
    const _FILTERSEGMENTS at96 = capable.MaxFSegments(96000);
    EXPECT_EQ(at96.nRTBlockSize, 128);
    EXPECT_EQ(at96.nSegmentLength, 512);
    EXPECT_EQ(at96.nSegmentCount, 1);
    EXPECT_EQ(at96.nMaxLength, 4864);

    EXPECT_EQ(capable.MaxFilterLength(48000, 0), 4096);
    EXPECT_EQ(capable.MaxFilterLength(96000, 0), 4864);
    EXPECT_EQ(capable.MaxFilterLength(96000, 1), 1280);
    // Any nonzero second argument tried here selects the shorter limit at 96 kHz; at 48 kHz it
    // changes nothing.
    EXPECT_EQ(capable.MaxFilterLength(96000, -1), 1280);
    EXPECT_EQ(capable.MaxFilterLength(48000, 1), 4096);
    EXPECT_EQ(capable.MaxNonRTFilterLength(48000), 16896);
    EXPECT_EQ(capable.MaxNonRTFilterLength(96000), 30464);
    EXPECT_EQ(capable.MaxFilterDelay(48000, 0), 2048);
    EXPECT_EQ(capable.MaxFilterDelay(96000, 0), 2305);
    EXPECT_EQ(capable.MaxFilterDelay(96000, 1), 513);
    EXPECT_EQ(capable.MaxSPORTDelayMS(48000), 100.0f);
    EXPECT_EQ(capable.RTDelayBlockSize(48000), 0);
    EXPECT_EQ(capable.RTDelayBlockSize(96000), 128);

    // One minor earlier the 96 kHz limits drop to 0 while the 48 kHz filter length stays at 4096.
    // The delay limit is then 2048 samples, about 42.67 ms at 48 kHz, instead of a flat 100 ms.
    const CBoxInfo older = Firmware(59, 6, 2);
    EXPECT_EQ(older.MaxFSegments(48000).nMaxLength, 4096);
    EXPECT_EQ(older.MaxFSegments(96000).nMaxLength, 0);
    EXPECT_EQ(older.MaxFilterLength(96000, 1), 0);
    EXPECT_NEAR(older.MaxSPORTDelayMS(48000), 2048.0f * 1000.0f / 48000.0f, 1e-4);
    // A rate of 0 must give 0 rather than a division by zero.
    EXPECT_EQ(older.MaxSPORTDelayMS(0), 0.0f);

    const CBoxInfo oldest = Firmware(35, 99, 2);
    EXPECT_EQ(oldest.MaxFSegments(48000).nMaxLength, 0);
    // With argument 1 the maximum grows in steps: 64 at 35.99, 128 from 36.0 and 256 by 53.0.
    // Argument 0 still gives 128 at 53.0.
    EXPECT_EQ(oldest.MaximumMeasurementLength(1), 64);
    EXPECT_EQ(Firmware(36, 0, 2).MaximumMeasurementLength(1), 128);
    EXPECT_EQ(Firmware(53, 0, 2).MaximumMeasurementLength(1), 256);
    EXPECT_EQ(Firmware(53, 0, 2).MaximumMeasurementLength(0), 128);
    EXPECT_EQ(Firmware(53, 0, 2).MinimumMeasurementLength(), 64);

    for (const int rate : {44100, 88200, 0, -48000}) {
        SCOPED_TRACE(rate);
        const _FILTERSEGMENTS none = capable.MaxFSegments(rate);
        // The OR of the five fields is 0 only when each of them is 0, so one comparison covers the
        // whole structure.
        EXPECT_EQ(none.nRTBlockSize | none.nSegmentLength | none.bValid | none.nSegmentCount |
                      none.nMaxLength,
                  0);
        EXPECT_EQ(capable.MaxFilterDelay(rate, 0), 0);
    }
}

TEST(CBoxInfoTest, SequenceLengthsByDesignType)
{
    const CBoxInfo capable = Firmware(59, 7, 2);
    const struct
    {
        int type;
        int lengths[3];
        int total;
    } cases[] = {
        {0, {4864, 0, 0}, 4864},
        {1, {4864, 1280, 4864}, 4864},
        {2, {4864, 1280, 4864}, 4864},
        {3, {4864, 0, 0}, 4864},
        {4, {0, 0, 0}, -7}, // total untouched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The 9s and the -7 are values no result uses, so they show what the call wrote: type 4
        // clears all three lengths but leaves the total alone.
        int lengths[3] = {9, 9, 9};
        int total = -7;
        capable.SetMaxSEQLengths(c.type, 96000, lengths, &total);
        EXPECT_EQ(lengths[0], c.lengths[0]);
        EXPECT_EQ(lengths[1], c.lengths[1]);
        EXPECT_EQ(lengths[2], c.lengths[2]);
        EXPECT_EQ(total, c.total);
    }
}

TEST(CBoxInfoTest, StoredRecordIsTheDocumentedLayout)
{
    const CBoxInfo::Record record = CBoxInfo().ToRecord();
    // This must stop the test on a wrong size, because the readers below index the record without
    // a bounds check.
    ASSERT_EQ(record.size(), 184u);
    // Builds the word from single bytes, least significant first, so the check does not depend on
    // the byte order of the machine.
    auto u32 = [&](std::size_t offset) {
        return static_cast<std::uint32_t>(record[offset]) |
               (static_cast<std::uint32_t>(record[offset + 1]) << 8) |
               (static_cast<std::uint32_t>(record[offset + 2]) << 16) |
               (static_cast<std::uint32_t>(record[offset + 3]) << 24);
    };
    auto f64 = [&](std::size_t offset) {
        const std::uint64_t bits = static_cast<std::uint64_t>(u32(offset)) |
                                   (static_cast<std::uint64_t>(u32(offset + 4)) << 32);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    EXPECT_EQ(u32(0), 0u);
    EXPECT_EQ(u32(4), 0u);
    EXPECT_EQ(u32(8), 0u);
    const double pairsA[8] = {40.7, 40.7, 40.8, 40.8, 43.3828125, 43.3828125, 87.515625, 87.515625};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f64(16 + 8 * i), pairsA[i]);
        EXPECT_EQ(f64(80 + 8 * i), 0.0);
    }
    EXPECT_EQ(u32(144), 112u);
    EXPECT_EQ(u32(148), 112u);
    EXPECT_EQ(u32(152), 147u);
    EXPECT_EQ(u32(156), 147u);
    EXPECT_EQ(u32(160), 0x00364100u);
    EXPECT_EQ(u32(164), 2u);
    EXPECT_EQ(u32(168), 0u);
    EXPECT_EQ(u32(172), 0u);
    EXPECT_EQ(u32(176), 0x00590706u);
    // The exact bytes of the code version word, least significant first.
    EXPECT_EQ(record[176], 0x06);
    EXPECT_EQ(record[177], 0x07);
    EXPECT_EQ(record[178], 0x59);
    EXPECT_EQ(record[179], 0x00);
}

TEST(CBoxInfoTest, StoredRecordRoundTripsByteForByte)
{
    CBoxInfo::Record original{};
    // The step 37 is odd, so all 184 bytes differ modulo 256 and a swapped or shifted byte cannot
    // go unnoticed. Bytes the layout test does not look at, such as offsets 12 and 180, must
    // survive as well.
    for (std::size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<BYTE>(i * 37 + 11);
    CBoxInfo info;
    ASSERT_TRUE(info.FromRecord(original.data(), original.size()));
    EXPECT_EQ(info.ToRecord(), original);
    // With this fill, bytes 176 to 179 are 0x7B, 0xA0, 0xC5 and 0xEA, so the version word is
    // 0xEAC5A07B.
    EXPECT_EQ(info.m_unCodeVersion,
              static_cast<std::uint32_t>(original[176] | original[177] << 8 | original[178] << 16 |
                                         original[179] << 24));

    CBoxInfo copy;
    copy = info;
    EXPECT_EQ(copy.ToRecord(), original);
    // Compares the raw objects, so assignment has to reproduce every byte, not just the fields
    // that go into the record.
    EXPECT_EQ(std::memcmp(&copy, &info, sizeof info), 0);

    // A record of any other size is refused and leaves the description as it was.
    const std::vector<BYTE> shortRecord(183, 0xFF);
    CBoxInfo untouched;
    EXPECT_FALSE(untouched.FromRecord(shortRecord.data(), shortRecord.size()));
    // The size is right here, so the null pointer alone must cause the refusal.
    EXPECT_FALSE(untouched.FromRecord(nullptr, 184));
    EXPECT_EQ(untouched.ToRecord(), CBoxInfo().ToRecord());
}

} // namespace
