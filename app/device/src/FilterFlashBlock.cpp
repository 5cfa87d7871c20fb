/*
 * Holds a filter image as 32-bit words and reads, fills, unpacks and saves it. Word 0 is the
 * version, word 1 the flash configuration, words 2 to 5 the mode words of four banks, and the
 * bank-name area starts at word 6. After HeaderWords() come kSlots index words and then the
 * coefficients, two 16-bit floats to a word. Allocate or Load must size the image first: Word
 * returns 0 outside it, and SetWord drops the write.
 */
#include "device/FilterFlashBlock.h"
#include "common/ReplaceFile.h"

#include "flash16/Flash16.h"
#include "mfc/Exception.h"
#include "shell/DebugDump.h"
#include "win/Path.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr int kFlashConfigWord = 1;
constexpr int kModeWords = 2;
constexpr int kBanks = 4;
constexpr int kBankNameArea = 6;

// An integer from a numeric array as the image stores it: truncated toward zero; values that no
// integer type holds become a value every 16-bit check refuses.
long long TruncatedInteger(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e15)
        return std::numeric_limits<int>::min();
    return static_cast<long long>(std::trunc(value));
}

} // namespace

DWORD CFilterFlashBlock::Word(int index) const
{
    if (index < 0 || index >= Length())
        return 0;
    return m_image[static_cast<std::size_t>(index)];
}

void CFilterFlashBlock::SetWord(int index, DWORD value)
{
    if (index >= 0 && index < Length())
        m_image[static_cast<std::size_t>(index)] = value;
}

void CFilterFlashBlock::RaiseWord(int index, DWORD value)
{
    // Keeps the larger of the two as unsigned values, so repeated calls collect a maximum.
    SetWord(index, std::max(Word(index), value));
}

void CFilterFlashBlock::SetSegmentRecord(int first, const _FILTERSEGMENTS& s)
{
    // SegmentRecord reads these five words back by position, so both must keep the same order.
    const int values[] = {s.nRTBlockSize, s.nSegmentLength, s.bValid, s.nSegmentCount,
                          s.nMaxLength};
    for (int k = 0; k < 5; ++k)
        SetWord(first + k, static_cast<DWORD>(values[k]));
}

_FILTERSEGMENTS CFilterFlashBlock::SegmentRecord(int first) const
{
    _FILTERSEGMENTS s{};
    s.nRTBlockSize = static_cast<int>(Word(first));
    s.nSegmentLength = static_cast<int>(Word(first + 1));
    s.bValid = static_cast<int>(Word(first + 2));
    s.nSegmentCount = static_cast<int>(Word(first + 3));
    s.nMaxLength = static_cast<int>(Word(first + 4));
    return s;
}

void CFilterFlashBlock::StoreScalePairs(int first, int words, const numrt::Array& svscale)
{
    const int n = svscale.numel();
    const double* v = svscale.realData();
    // Two values share a word, so k / 2 is the word index. An odd last value is paired with 0, and
    // values beyond the given words are dropped: five values with words = 2 store four.
    for (int k = 0; k < n && k / 2 < words; k += 2) {
        const float a = static_cast<float>(v[k]);
        const float b = k + 1 < n ? static_cast<float>(v[k + 1]) : 0.0f;
        SetWord(first + k / 2, Flash16Pair(a, b));
    }
}

void CFilterFlashBlock::StoreIntegerPairs(int first, int words, const numrt::Array& values)
{
    const int n = values.numel();
    const double* v = values.realData();
    for (int k = 0; k < n && k / 2 < words; k += 2) {
        // Masking keeps the low 16 bits: -1 is stored as 0xFFFF, and a non-finite value, which
        // became the smallest int, as 0.
        const auto low = static_cast<DWORD>(TruncatedInteger(v[k]) & 0xFFFF);
        const auto high =
            k + 1 < n ? static_cast<DWORD>(TruncatedInteger(v[k + 1]) & 0xFFFF) : DWORD{0};
        SetWord(first + k / 2, high << 16 | low);
    }
}

void CFilterFlashBlock::FillHeaderWords(DWORD modeWord)
{
    for (int bank = 0; bank < kBanks; ++bank)
        SetWord(kModeWords + bank, modeWord);
}

DWORD CFilterFlashBlock::GetFlashConfig() const
{
    return Word(kFlashConfigWord);
}

void CFilterFlashBlock::SetFlashConfig(DWORD config)
{
    SetWord(kFlashConfigWord, config);
}

DWORD CFilterFlashBlock::GetHeaderWord(int bank) const
{
    // Until the image is marked valid this answers 0, whatever FillHeaderWords has written.
    if (!m_bValid || bank < 0 || bank >= kBanks)
        return 0;
    return Word(kModeWords + bank);
}

void CFilterFlashBlock::GetCoefPair(int pair, float* first, float* second) const
{
    // A small negative pair would land on the index words in front of the coefficients, so it is
    // decoded from 0 instead.
    const DWORD w = pair >= 0 ? Word(HeaderWords() + kSlots + pair) : 0;
    *first = Flash16ToFloat(w);
    *second = Flash16ToFloat(w >> 16);
}

void CFilterFlashBlock::SetCoefPair(int pair, float first, float second)
{
    if (pair < 0)
        return;
    SetWord(HeaderWords() + kSlots + pair, Flash16Pair(first, second));
    // Tracks the highest pair written, not the number of writes: pair 9 alone makes ten words
    // count as used.
    m_nCoefWords = std::max(m_nCoefWords, pair + 1);
}

int CFilterFlashBlock::UsedWords() const
{
    return HeaderWords() + kSlots + m_nCoefWords;
}

DWORD* CFilterFlashBlock::GetDataPointer()
{
    // Null when the image ends before the bank-name area.
    return Length() > kBankNameArea ? m_image.data() + kBankNameArea : nullptr;
}

BOOL CFilterFlashBlock::SetIndexPair(int slot, int count, int offset)
{
    if (slot < 0 || slot >= kSlots || count < 0 || count > 0xFFFF || offset < 0 || offset > 0xFFFF)
        return FALSE;
    // Count goes in the low half and offset in the high half: count 512 with offset 64 gives
    // 0x00400200.
    SetWord(HeaderWords() + slot,
            (static_cast<DWORD>(offset) & 0xFFFF) << 16 | (static_cast<DWORD>(count) & 0xFFFF));
    return TRUE;
}

void CFilterFlashBlock::GetIndexPair(int slot, WORD* count, WORD* offset) const
{
    const DWORD w = slot >= 0 && slot < kSlots ? Word(HeaderWords() + slot) : 0;
    *count = static_cast<WORD>(w & 0xFFFF);
    *offset = static_cast<WORD>(w >> 16);
}

void CFilterFlashBlock::SetVersion(int version)
{
    // The new version is already in the image when OnVersionChanged runs.
    SetWord(0, static_cast<DWORD>(version));
    OnVersionChanged();
}

void CFilterFlashBlock::Allocate(int words)
{
    // A negative size counts as 0. Assigning may move the storage, so the header pointers have to
    // be set again afterwards.
    m_image.assign(static_cast<std::size_t>(std::max(words, 0)), 0);
    SetHeader(m_image.data());
    m_pHeader = GetHeader();
    m_nCoefWords = 0;
}

BOOL CFilterFlashBlock::Load(int words, const DWORD* source)
{
    Allocate(words);
    if (words > 0)
        std::memcpy(m_image.data(), source, static_cast<std::size_t>(words) * sizeof(DWORD));
    m_bValid = true;
    // The coefficients the entry table describes, and those the layout keeps after them, count
    // as used, so that a copy of an image read back holds them; never more than the image has
    // room for.
    long long pairs = TrailingCoefWords();
    for (int slot = 0; slot < kSlots; ++slot) {
        WORD count = 0, offset = 0;
        GetIndexPair(slot, &count, &offset);
        // Counts are in coefficients and two fit in a word, so each slot adds half its count.
        pairs += count / 2;
    }
    const long long room = std::max(Length() - HeaderWords() - kSlots, 0);
    m_nCoefWords = static_cast<int>(std::min(pairs, room));
    return TRUE;
}

void CFilterFlashBlock::CopyToData(const BYTE* source, int bytes)
{
    // The bank-name area only: never into the layout's words or past the image.
    const int room = std::clamp((Length() - kBankNameArea) * 4, 0, kBankNameBytes);
    const int n = std::clamp(bytes, 0, room);
    if (n > 0)
        std::memcpy(m_image.data() + kBankNameArea, source, static_cast<std::size_t>(n));
}

float CFilterFlashBlock::GetFilterScale(int slot) const
{
    // Slots share scale pairs by twos: slot 5 takes the second value of pair 2. The 1.0 values
    // hold wherever GetScalePair writes nothing.
    float first = 1.0f, second = 1.0f;
    GetScalePair(slot / 2, &first, &second);
    return slot % 2 ? second : first;
}

int CFilterFlashBlock::GetLongestFilter() const
{
    int longest = 0;
    for (int output = 0; output < kOutputs; ++output)
        longest = std::max(longest, GetMaxFilterLength(output));
    // The word comes from the image: a caller sizes its buffer by it.
    return std::min(longest, kLongestDescribableFilter);
}

int CFilterFlashBlock::GetDataBytes() const
{
    return std::max(Length() - HeaderWords(), 0) * 4;
}

std::string CFilterFlashBlock::SavePath(const std::string& fileName)
{
    // Relative names go into the log folder if there is one; other names are used as given.
    const std::string folder = GetLogFolder();
    return PathIsRelative(fileName) && !folder.empty() ? PathAppend(folder, fileName) : fileName;
}

BOOL CFilterFlashBlock::SaveToFile(const std::string& fileName, int* cause, int* error) const
{
    auto failed = [cause, error](int reason, int systemError) {
        if (cause)
            *cause = reason;
        if (error)
            *error = systemError;
        return FALSE;
    };
    // Both outputs are optional and reset first, so after a success they read none and 0.
    if (cause)
        *cause = CFileException::none;
    if (error)
        *error = 0;
    if (fileName.empty())
        return failed(CFileException::badPath, ENOENT);
    const std::string path = SavePath(fileName);
    // UsedWords can exceed the image, because SetCoefPair also counts pairs that SetWord dropped;
    // without the limit the loop would read past the end.
    const int used = std::min(UsedWords(), Length());
    std::vector<char> bytes;
    bytes.reserve(static_cast<std::size_t>(std::max(used, 0)) * 4);
    for (int i = 0; i < used; ++i) {
        const DWORD w = m_image[static_cast<std::size_t>(i)];
        // Bytes go out lowest first on any host: 0x11223344 is written as 44 33 22 11.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>(w >> shift & 0xFF));
    }
    // Replaced as a whole, so a reader or a crash never leaves half an image.
    if (const int reason = sorvan::files::ReplaceFileContents(path, bytes.data(), bytes.size());
        reason != 0)
        return failed(CFileException::OsErrorToCause(reason), reason);
    return TRUE;
}

BOOL CFilterFlashBlock::StoreFilterPairs(const numrt::Array& NNS, const numrt::Array& y)
{
    // All checks come before the first write, so a FALSE leaves the image untouched. The entry
    // array must hold a count and an offset for each slot.
    if (NNS.numel() != 2 * kSlots || NNS.isComplex() || y.isComplex())
        return FALSE;
    // Rounded up, so five coefficients take three words; the missing sixth is stored as 0 below.
    const int pairs = (y.numel() + 1) / 2;
    if (HeaderWords() + kSlots + pairs > Length())
        return FALSE;
    const double* entries = NNS.realData();
    for (int k = 0; k < 2 * kSlots; k += 2) {
        const long long count = TruncatedInteger(entries[k]);
        const long long offset = TruncatedInteger(entries[k + 1]);
        // Each half of an entry word is 16 bits; a value that does not fit would wrap into
        // another filter's place, and counts are stored in whole pairs.
        if (count < 0 || count > 0xFFFF || offset < 0 || offset > 0xFFFF || count % 2 != 0)
            return FALSE;
    }
    // The result of SetIndexPair can be ignored, since the loop above has already tested the same
    // ranges.
    for (int k = 0; k < 2 * kSlots; k += 2)
        SetIndexPair(k / 2, static_cast<int>(TruncatedInteger(entries[k])),
                     static_cast<int>(TruncatedInteger(entries[k + 1])));
    const double* v = y.realData();
    const int n = y.numel();
    for (int j = 0; j < n; j += 2)
        SetCoefPair(j / 2, static_cast<float>(v[j]),
                    j + 1 < n ? static_cast<float>(v[j + 1]) : 0.0f);
    return TRUE;
}

int CFilterFlashBlock::UnpackFilter(int filter, float* out, int outLength) const
{
    const int length = std::max(outLength, 0);
    // Cleared before any check, so a caller that gets -1 still finds zeros in its buffer.
    std::fill(out, out + length, 0.0f);
    if (!KnowsLayout())
        return -1;
    const int slot = GetFilterSlot(filter);
    if (slot < 0 || slot >= kSlots)
        return -1;
    // Coefficients lie slot after slot, so a filter starts after the halved counts of all earlier
    // slots. Counts of 512 and 256 in slots 0 and 1 put slot 2 at pair 384.
    long long start = 0;
    for (int s = 0; s < slot; ++s) {
        WORD count = 0, offset = 0;
        GetIndexPair(s, &count, &offset);
        start += count / 2;
    }
    WORD count = 0, offset = 0;
    GetIndexPair(slot, &count, &offset);
    const long long firstWord = HeaderWords() + kSlots + start;
    // The counts come from the image, so the filter's end is compared with the real length before
    // anything is read.
    if (firstWord + count / 2 > Length())
        return -1;
    const float scale = GetFilterScale(slot);
    for (int j = 0; j < count / 2; ++j) {
        float a = 0.0f, b = 0.0f;
        GetCoefPair(static_cast<int>(start) + j, &a, &b);
        // The offset is the position of the first stored tap; those before it stay 0. Taps beyond
        // outLength are skipped.
        const int tap = offset + 2 * j;
        if (tap < length)
            out[tap] = a * scale;
        if (tap + 1 < length)
            out[tap + 1] = b * scale;
    }
    // The full length, even if the buffer was shorter: offset 10 with count 4 fills taps 10 to 13
    // and returns 14. A result above outLength therefore tells the caller that taps were left out.
    return offset + count;
}

bool IsPartnerImage(const DWORD* image, int words)
{
    // Word 0 is where SetVersion puts the version; exactly 0x1000 does not count yet. The size is
    // tested first, so an empty image is not read.
    return words > 0 && image[0] > 0x1000;
}
