/*
 * Builds the header and filter data of a flash image as 32-bit words at fixed offsets. Init picks
 * one of two layouts, OnVersionChanged writes the starting values for it, and the setters then
 * replace single fields. PackFilters has the Rindle routine compress the filters and stores its
 * filter map, scales and data. The offsets follow on from each other, so a field that grows moves
 * those behind it and the length in HeaderWords.
 */
#include "device/ZefFlashBlock.h"

#include "flash16/Flash16.h"

#include "shell/DebugDump.h"
#include "shell/RindleCalls.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr int kLayout1 = 0x1001;
constexpr int kLayout2 = 0x1002;
constexpr int kBankCountWord = 262;
constexpr int kSegments = 263;
constexpr int kScalePairs = 268;
constexpr int kScalePairWords = 24;
constexpr int kLongest = 292;
constexpr int kEqSectionCount = 298;
// Five words to a section: the 200 words up to the filter map at 499 hold 40 sections.
constexpr int kEqSections = 299;
constexpr int kFilterMap = 499;
constexpr int kFilterMapWords = 12;
constexpr int kFilterChoice = 511;
constexpr int kLevelPairs = 514;
constexpr int kDelayPairs = 562;
constexpr int kPairWords = ZvATweaks::kEntries / 2;

// Does no range check of its own; SetEqSection makes it. Channel 1, point 2 is section 12, at word
// 299 + 60 = 359.
int SectionWord(int channel, int point) { return kEqSections + 5 * (10 * channel + point); }

DWORD ChoiceMap(const std::int32_t (&values)[ZvATweaks::kProfiles])
{
    DWORD w = 0;
    // Running from the last profile down leaves profile 0 in the lowest two bits: 1 for profile 0,
    // 2 for profile 1 and 0 for the rest give 9. A value outside 0 to 3 keeps just its low two
    // bits, so 5 packs as 1.
    for (int profile = ZvATweaks::kProfiles - 1; profile >= 0; --profile)
        w = w << 2 | (static_cast<DWORD>(values[profile]) & 3);
    return w;
}

} // namespace

bool CZefFlashBlock::KnowsLayout() const
{
    return Version() == kLayout1 || Version() == kLayout2;
}

BOOL CZefFlashBlock::Init(const CBoxInfo& info, int /*sampleRate*/)
{
    Allocate(info.GetFiltFlashSizeInWords());
    // Format 0 is taken as 1: a layout number of 0x1000 would read back as the own model's.
    const int format = std::clamp(static_cast<int>(info.m_unFComp), 1, 2);
    // A format above 2 is taken as 2, so format 4 gives 0x1002. KnowsLayout accepts both possible
    // results.
    SetVersion(0x1000 + format);
    SetFlashConfig(info.m_unConfig);
    return TRUE;
}

void CZefFlashBlock::OnVersionChanged()
{
    // One section counts until SetEqSectionCount says otherwise. The loop below writes the fifth
    // word of each section and leaves the other four as they are.
    SetWord(kEqSectionCount, 1);
    for (int section = 0; section < kEqChannels * kEqPoints; ++section)
        SetWord(kEqSections + 5 * section + 4, std::bit_cast<DWORD>(1.0f));
    if (Version() == kLayout2) {
        // Starting choices in the form that ChoiceMap builds; SetTweaks replaces them.
        SetWord(kFilterChoice, 0xFDFDFDA8);
        SetWord(kFilterChoice + 1, 0xFFAA5500);
        SetWord(kFilterChoice + 2, 0xE4E4E4E4);
        for (int j = 0; j < kPairWords; ++j)
            SetWord(kLevelPairs + j, Flash16Pair(1.0f, 1.0f));
    }
}

void CZefFlashBlock::SetBankCount(int banks) { SetWord(kBankCountWord, static_cast<DWORD>(banks)); }

int CZefFlashBlock::GetBankCount() const { return static_cast<int>(Word(kBankCountWord)); }

// One record serves both rates.
void CZefFlashBlock::SetFilterSegments96k(_FILTERSEGMENTS segments)
{
    SetSegmentRecord(kSegments, segments);
    MarkValid();
}

void CZefFlashBlock::SetFilterSegments48k(_FILTERSEGMENTS segments)
{
    // Whichever of the two rates is set last is what both getters return.
    SetFilterSegments96k(segments);
}

void CZefFlashBlock::GetFilterSegments96k(_FILTERSEGMENTS* segments) const
{
    *segments = SegmentRecord(kSegments);
}

void CZefFlashBlock::GetFilterSegments48k(_FILTERSEGMENTS* segments) const
{
    GetFilterSegments96k(segments);
}

void CZefFlashBlock::SetMaxFilterLength(int output, int taps)
{
    if (output < 0 || output >= kOutputs)
        return;
    SetWord(kLongest + output, static_cast<DWORD>(taps));
    // The length also goes to word 267, inside the segment record and shared by the outputs,
    // unlike the word above.
    RaiseWord(kSegments + 4, static_cast<DWORD>(taps));
}

int CZefFlashBlock::GetMaxFilterLength(int output) const
{
    if (output < 0 || output >= kOutputs)
        return -1;
    return static_cast<int>(Word(kLongest + output));
}

int CZefFlashBlock::GetFilterSlot(int filter) const
{
    if (filter < 0 || filter >= 2 * kFilterMapWords)
        return -1;
    // Two filters share a word, the even one in the low half, and slots are stored counting from
    // 1. Filter 5 is the high half of word 501; a 7 there means slot 6, and a 0 gives -1, as does
    // a filter out of range.
    const DWORD w = Word(kFilterMap + filter / 2);
    return static_cast<int>(filter % 2 ? w >> 16 : w & 0xFFFF) - 1;
}

// Layout 1 ends just before the filter choices at word 511; layout 2 goes on through choices,
// levels and delays.
int CZefFlashBlock::HeaderWords() const { return Version() == kLayout1 ? 511 : 610; }

void CZefFlashBlock::SetFilterScales(const numrt::Array& svscale)
{
    StoreScalePairs(kScalePairs, kScalePairWords, svscale);
}

// The partner device applies no stored scale on read-back.
void CZefFlashBlock::GetScalePair(int /*pair*/, float* first, float* second) const
{
    *first = *second = 1.0f;
}

void CZefFlashBlock::SetTweaks(const ZvATweaks& tweaks)
{
    SetWord(kFilterChoice, ChoiceMap(tweaks.ZvA_FIR));
    SetWord(kFilterChoice + 1, ChoiceMap(tweaks.ZvA_IIRLeft));
    SetWord(kFilterChoice + 2, ChoiceMap(tweaks.ZvA_IIRRight));
    auto level = [&](int e) {
        // Decibels to a linear factor: -20 gives 0.1, and -0.1 when inverted.
        float v = static_cast<float>(std::pow(10.0, tweaks.ZvA_LevelTweak[e] * 0.05));
        if (tweaks.ZvA_Invert[e] != 0)
            v = -v;
        // Comes after the inversion, so a muted entry is 0 whatever its level and sign.
        if (tweaks.ZvA_Mute[e] != 0)
            v = 0.0f;
        return v;
    };
    for (int j = 0; j < kPairWords; ++j) {
        SetWord(kLevelPairs + j, Flash16Pair(level(2 * j), level(2 * j + 1)));
        // The odd entry takes the high half: delays 3 and 5 give 0x00050003. The masks keep the
        // sign bits of a negative delay out of its neighbour's half.
        SetWord(kDelayPairs + j,
                (static_cast<DWORD>(tweaks.ZvA_DelayTweak[2 * j + 1]) & 0xFFFF) << 16 |
                    (static_cast<DWORD>(tweaks.ZvA_DelayTweak[2 * j]) & 0xFFFF));
    }
}

void CZefFlashBlock::SetEqSection(int channel, int point, const double coefficients[5])
{
    if (channel < 0 || channel >= kEqChannels || point < 0 || point >= kEqPoints)
        return;
    for (int k = 0; k < 5; ++k)
        SetWord(SectionWord(channel, point) + k,
                std::bit_cast<DWORD>(static_cast<float>(coefficients[k])));
}

void CZefFlashBlock::SetEqSectionCount(int count)
{
    SetWord(kEqSectionCount, static_cast<DWORD>(count));
}

void CZefFlashBlock::SetFilterMap(const numrt::Array& SMapping)
{
    StoreIntegerPairs(kFilterMap, kFilterMapWords, SMapping);
}

BOOL CZefFlashBlock::PackFilters(const numrt::Array& filters, int bankLimit, int filterLimit,
                                 float* scale)
{
    if (!KnowsLayout())
        return FALSE;
    // The sizes and limits become arrays because the Rindle call takes its arguments in that form.
    // The layout goes in as 1 or 2.
    const numrt::Array fsize(static_cast<double>(GetDataBytes()));
    const numrt::Array MaxBanks(static_cast<double>(bankLimit));
    const numrt::Array MaxFilters(static_cast<double>(filterLimit));
    const numrt::Array version(static_cast<double>(Version() - 0x1000));
    const numrt::Array noOptions("");
    SaveMatlabDebugFile("zeffcompress.mat", {
        {"x", &filters},
        {"MaxBanks", &MaxBanks},
        {"MaxFilters", &MaxFilters},
        {"Version", &version},
        {"fsize", &fsize},
        {"OPTIONS", &noOptions}});
    const std::vector<numrt::Array> packed =
        GetRindleCalls().Call("zeffcompress", 7, {filters, MaxBanks, MaxFilters, version, fsize});
    const numrt::Array &y = packed[0], &NNS = packed[1], &packScale = packed[2],
                       &svscale = packed[3], &SMapping = packed[6];
    // The caller may pass null, and an empty result leaves the caller's value as it was.
    if (scale && !packScale.isEmpty())
        *scale = static_cast<float>(packScale.scalar());
    SetFilterMap(SMapping);
    SetFilterScales(svscale);
    // The map and scales are already in the header by now, so a FALSE from here does not mean an
    // untouched block.
    return StoreFilterPairs(NNS, y);
}
