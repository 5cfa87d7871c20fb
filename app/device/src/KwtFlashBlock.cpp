/*
 * Builds and reads the flash image that holds the filters for one sample rate. Init allocates it
 * and picks a layout version, and from then on that version decides which header words the other
 * methods touch, so Init has to run first. PackFilters gets packed data from the fcompress
 * routine, stores the map, scales and resampler words through the setters here, and writes the
 * filters last. Setters for a record the current layout lacks leave its words alone, and the
 * matching getters return a neutral value.
 */
#include "device/KwtFlashBlock.h"

#include "flash16/Flash16.h"

#include "shell/DebugDump.h"
#include "shell/RindleCalls.h"

#include <numrt/Ops.h>

namespace {

// These are word offsets into the image, and each block starts where the one before it ends. The
// scale pairs run from 268 to 291, so the version 4 lengths start at 292, and the filter map runs
// from 309 to 320, so the resampler starts at 321. Changing one size means moving what follows and
// updating HeaderWords.
constexpr int kBankCountWord = 262;
constexpr int kSegments48k = 263;
constexpr int kScalePairs = 268;
constexpr int kScalePairWords = 24;
constexpr int kLongest4 = 292;
constexpr int kSegments96k = 298;
constexpr int kLongest5 = 303;
constexpr int kFilterMap = 309;
constexpr int kFilterMapWords = 12;
constexpr int kResampler = 321;
// The longest length is the fifth word of a segment record: 263 + 4 gives 267, the last word
// before the scale pairs.
constexpr int kMaxLengthOf(int record)
{
    return record + 4;
}

} // namespace

bool CKwtFlashBlock::KnowsLayout() const
{
    return Version() >= 2 && Version() <= 5;
}

int CKwtFlashBlock::TrailingCoefWords() const
{
    // Version 5 keeps the two resampling segments after the filters; their lengths are the
    // high halves of the resampler words.
    if (Version() != 5)
        return 0;
    // Two values share one word, so an odd total rounds up: lengths 5 and 8 make 13 values and
    // take 7 words.
    const long long values = (Word(kResampler + 3) >> 16) + (Word(kResampler + 4) >> 16);
    return static_cast<int>((values + 1) / 2);
}

BOOL CKwtFlashBlock::Init(const CBoxInfo& info, int sampleRate)
{
    // The image must exist before the checks at the end, which compare its length with the header
    // size.
    Allocate(info.GetFiltFlashSizeInWords());
    const int format = static_cast<int>(info.m_unFComp);
    int version = 0;
    BOOL result = TRUE;
    // Formats up to 4 serve directly as the layout version. Above that the sample rate chooses:
    // 96000 gives version 5, any other rate version 4.
    if (format <= 4) {
        version = format;
        // These layouts hold no 96 kHz filters.
        result = sampleRate == 96000 ? FALSE : TRUE;
    } else {
        version = sampleRate == 96000 ? 5 : 4;
    }
    // KnowsLayout and HeaderWords both read the version, so it is set even when the result is
    // already FALSE.
    SetVersion(version);
    SetFlashConfig(info.m_unConfig);
    // A device reporting a format below 2 has no layout this builder knows, and an image too
    // small for its header and filter table cannot take filters.
    if (!KnowsLayout() || Length() < HeaderWords() + kSlots)
        result = FALSE;
    return result;
}

void CKwtFlashBlock::SetBankCount(int banks)
{
    if (Version() >= 3)
        SetWord(kBankCountWord, static_cast<DWORD>(banks));
}

int CKwtFlashBlock::GetBankCount() const
{
    // Version 2 has no bank count word and reports a fixed four banks.
    return Version() >= 3 ? static_cast<int>(Word(kBankCountWord)) : 4;
}

void CKwtFlashBlock::SetFilterSegments48k(_FILTERSEGMENTS segments)
{
    if (Version() >= 3)
        SetSegmentRecord(kSegments48k, segments);
    // The image is marked valid even if this layout has no segment record to fill.
    MarkValid();
}

void CKwtFlashBlock::SetFilterSegments96k(_FILTERSEGMENTS segments)
{
    if (Version() == 5)
        SetSegmentRecord(kSegments96k, segments);
    MarkValid();
}

// Layouts without a record report an empty one.
void CKwtFlashBlock::GetFilterSegments48k(_FILTERSEGMENTS* segments) const
{
    *segments = Version() >= 3 ? SegmentRecord(kSegments48k) : _FILTERSEGMENTS{};
}

void CKwtFlashBlock::GetFilterSegments96k(_FILTERSEGMENTS* segments) const
{
    *segments = Version() == 5 ? SegmentRecord(kSegments96k) : _FILTERSEGMENTS{};
}

// Version 4 keeps a length per output in the 48 kHz words. Version 5 clears that word and uses the
// 96 kHz one instead, so GetMaxFilterLength must read the same block for the same version. In both
// cases the segment record's shared length is passed the value too. Other versions store nothing.
void CKwtFlashBlock::SetMaxFilterLength(int output, int taps)
{
    if (output < 0 || output >= kOutputs)
        return;
    const auto value = static_cast<DWORD>(taps);
    if (Version() == 4) {
        SetWord(kLongest4 + output, value);
        RaiseWord(kMaxLengthOf(kSegments48k), value);
    } else if (Version() == 5) {
        SetWord(kLongest4 + output, 0);
        SetWord(kLongest5 + output, value);
        RaiseWord(kMaxLengthOf(kSegments96k), value);
    }
}

// Version 3 has a single length, so each valid output gets the same answer; -1 means a bad output
// or a layout without lengths.
int CKwtFlashBlock::GetMaxFilterLength(int output) const
{
    if (output < 0 || output >= kOutputs)
        return -1;
    switch (Version()) {
    case 3:
        return static_cast<int>(Word(kMaxLengthOf(kSegments48k)));
    case 4:
        return static_cast<int>(Word(kLongest4 + output));
    case 5:
        return static_cast<int>(Word(kLongest5 + output));
    default:
        return -1;
    }
}

int CKwtFlashBlock::GetFilterSlot(int filter) const
{
    // Without a map the filter number is its own slot, returned without a range check.
    if (Version() != 5)
        return filter;
    if (filter < 0 || filter >= 2 * kFilterMapWords)
        return -1;
    // Two entries share a word, the even filter in the low half, and each is stored as slot + 1 so
    // that zero can mean no slot. Filter 5 reads the high half of word 311, where 7 means slot 6
    // and 0 gives -1.
    const DWORD w = Word(kFilterMap + filter / 2);
    return static_cast<int>(filter % 2 ? w >> 16 : w & 0xFFFF) - 1;
}

// The sizes follow from the offsets above: 268 + 24 is 292 for version 3, and 321 + 5 is 326 for
// version 5.
int CKwtFlashBlock::HeaderWords() const
{
    switch (Version()) {
    case 3:
        return 292;
    case 4:
        return 298;
    case 5:
        return 326;
    default:
        return 262;
    }
}

void CKwtFlashBlock::SetFilterScales(const numrt::Array& svscale)
{
    if (Version() >= 3)
        StoreScalePairs(kScalePairs, kScalePairWords, svscale);
}

void CKwtFlashBlock::GetScalePair(int pair, float* first, float* second) const
{
    // A scale of 1 leaves values unchanged, so callers need not test for layouts without scales.
    if (Version() < 3 || pair < 0 || pair >= kScalePairWords) {
        *first = *second = 1.0f;
        return;
    }
    const DWORD w = Word(kScalePairs + pair);
    *first = Flash16ToFloat(w);
    *second = Flash16ToFloat(w >> 16);
}

void CKwtFlashBlock::SetFilterMap(const numrt::Array& SMapping)
{
    if (Version() == 5)
        StoreIntegerPairs(kFilterMap, kFilterMapWords, SMapping);
}

void CKwtFlashBlock::SetResamplerWords(const numrt::Array& resamplingvscale,
                                       const numrt::Array& hDelay, const numrt::Array& hfold,
                                       const numrt::Array& NNh2, const numrt::Array& NNh160)
{
    if (Version() != 5)
        return;
    // The last two of these five words, 324 and 325, are where TrailingCoefWords finds the segment
    // lengths.
    StoreScalePairs(kResampler, 1, resamplingvscale);
    StoreIntegerPairs(kResampler + 1, 1, hDelay);
    StoreIntegerPairs(kResampler + 2, 1, hfold);
    StoreIntegerPairs(kResampler + 3, 1, NNh2);
    StoreIntegerPairs(kResampler + 4, 1, NNh160);
}

BOOL CKwtFlashBlock::PackFilters(const numrt::Array& filters, int bankLimit, int filterLimit,
                                 float* scale)
{
    if (!KnowsLayout())
        return FALSE;
    const numrt::Array fsize(static_cast<double>(GetDataBytes()));
    IRindleCalls& calls = GetRindleCalls();
    const std::vector<numrt::Array> resamplers = calls.Call("createresamplingfilters", 3, {});
    // These references point into the result vector, which has to stay alive until the resampler
    // words are stored.
    const numrt::Array &h = resamplers[0], &hfold = resamplers[1], &hDelay = resamplers[2];
    const numrt::Array MaxBanks(static_cast<double>(bankLimit));
    const numrt::Array MaxFilters(static_cast<double>(filterLimit));
    const numrt::Array version(static_cast<double>(Version()));
    const numrt::Array noOptions("");
    SaveMatlabDebugFile("fcompress.mat", {{"x", &filters},
                                          {"hresamp", &h},
                                          {"MaxBanks", &MaxBanks},
                                          {"MaxFilters", &MaxFilters},
                                          {"Version", &version},
                                          {"fsize", &fsize},
                                          {"OPTIONS", &noOptions}});
    const std::vector<numrt::Array> packed =
        calls.Call("fcompress", 10, {filters, h, MaxBanks, MaxFilters, version, fsize});
    const numrt::Array &y = packed[0], &NNS = packed[1], &packScale = packed[2],
                       &svscale = packed[3], &SMapping = packed[6], &resamplingvscale = packed[7],
                       &NNh2 = packed[8], &NNh160 = packed[9];
    // The caller's scale stays untouched if the routine returns none, so it should be set
    // beforehand.
    if (scale && !packScale.isEmpty())
        *scale = static_cast<float>(packScale.scalar());
    // Each setter checks the version itself, so a version 2 image takes only the filters. The
    // header words are already changed if StoreFilterPairs then returns FALSE.
    SetFilterMap(SMapping);
    SetFilterScales(svscale);
    SetResamplerWords(resamplingvscale, hDelay, hfold, NNh2, NNh160);
    return StoreFilterPairs(NNS, y);
}
