#pragma once

// The device's filter flash image: an array of 32-bit little-endian words holding the header
// (layout version, flash configuration, mode words, bank names and the layout's own words), the
// filter-entry table (48 slots: coefficient count in the low half, offset of the first stored
// tap in the high half) and the coefficient pairs. A builder per device model lays it out and
// packs filters into it; the same builder decodes images read back from the device.
//
// Words come from the device when an image is read back, so every word index, count and offset
// taken from an image is bounded by the image: reading outside it gives 0, writing outside it
// is ignored, and a filter whose coefficients lie outside the image is reported as damaged.

#include "link/BoxInfo.h"
#include "win/WinTypes.h"

#include <numrt/Array.h>

#include <cstdint>
#include <string>
#include <vector>

class CFilterFlashBlock
{
public:
    static constexpr int kSlots = 48;
    static constexpr int kOutputs = 6;
    static constexpr int kBankNameBytes = 1024;
    // The largest filter length an image can describe: a 16-bit offset plus a 16-bit count.
    static constexpr int kLongestDescribableFilter = 2 * 0xFFFF;

    virtual BOOL Init(const CBoxInfo& info, int sampleRate) = 0;
    virtual void FillHeaderWords(DWORD modeWord);
    virtual void SetBankCount(int banks) = 0;
    virtual void SetFilterSegments48k(_FILTERSEGMENTS segments) = 0;
    virtual void SetFilterSegments96k(_FILTERSEGMENTS segments) = 0;
    virtual BOOL PackFilters(const numrt::Array& filters, int bankLimit, int filterLimit,
                             float* scale) = 0;
    virtual void SetMaxFilterLength(int output, int taps) = 0;
    virtual DWORD GetFlashConfig() const;
    virtual DWORD GetHeaderWord(int bank) const;
    virtual int GetBankCount() const = 0;
    virtual void GetFilterSegments48k(_FILTERSEGMENTS* segments) const = 0;
    virtual void GetFilterSegments96k(_FILTERSEGMENTS* segments) const = 0;
    virtual void GetCoefPair(int pair, float* first, float* second) const;
    virtual int GetMaxFilterLength(int output) const = 0;
    // The filter-entry slot of a logical filter; -1 when the image maps it to no slot.
    virtual int GetFilterSlot(int filter) const = 0;
    virtual int HeaderWords() const = 0;
    virtual int UsedWords() const;
    virtual DWORD* GetDataPointer();
    virtual void SetFilterScales(const numrt::Array& svscale) = 0;
    // False (and nothing stored) for a slot outside the table or a count or offset that does
    // not fit its 16 bits.
    virtual BOOL SetIndexPair(int slot, int count, int offset);
    virtual void SetFlashConfig(DWORD config);
    virtual void GetIndexPair(int slot, WORD* count, WORD* offset) const;
    virtual void GetScalePair(int pair, float* first, float* second) const = 0;
    virtual DWORD* GetHeader() { return m_pHeader; }
    virtual void SetHeader(DWORD* header) { m_pHeader = header; }
    virtual void SetVersion(int version);
    virtual void OnVersionChanged() = 0;
    virtual void SetCoefPair(int pair, float first, float second);

    void Allocate(int words);
    BOOL Load(int words, const DWORD* source);
    void CopyToData(const BYTE* source, int bytes);
    float GetFilterScale(int slot) const;
    int GetLongestFilter() const;
    int GetDataBytes() const;
    // A bare file name goes into the program's log folder (shell/DebugDump.h). FALSE, with the
    // file exception's cause in `cause` and the system's error (errno) in `error`, when the file
    // could not be written; nothing is left behind then and a file it was to replace is as it
    // was.
    BOOL SaveToFile(const std::string& fileName, int* cause = nullptr, int* error = nullptr) const;
    // The file SaveToFile writes for `fileName`.
    static std::string SavePath(const std::string& fileName);
    // Decodes one logical filter into `out` (outLength floats, zeroed first) and returns its
    // length with the leading zeros, offset + count; taps at or beyond outLength are cut.
    // -1 (with `out` zeroed) when the image is damaged: no slot for the filter, or coefficients
    // outside the image, or a layout this builder does not know.
    int UnpackFilter(int filter, float* out, int outLength) const;

    int Version() const { return static_cast<int>(Word(0)); }
    int Length() const { return static_cast<int>(m_image.size()); }
    const DWORD* Image() const { return m_image.data(); }
    bool IsValid() const { return m_bValid; }

protected:
    CFilterFlashBlock() = default;
    ~CFilterFlashBlock() = default;
    CFilterFlashBlock(const CFilterFlashBlock&) = delete;
    CFilterFlashBlock& operator=(const CFilterFlashBlock&) = delete;

    // Whether the builder knows the layout of the image's version.
    virtual bool KnowsLayout() const = 0;
    // Coefficient words the layout stores after the filters' own (none unless it says so).
    virtual int TrailingCoefWords() const { return 0; }

    DWORD Word(int index) const;
    void SetWord(int index, DWORD value);
    void RaiseWord(int index, DWORD value);
    void SetSegmentRecord(int first, const _FILTERSEGMENTS& segments);
    _FILTERSEGMENTS SegmentRecord(int first) const;
    // Two flash16 scales per word from `first` on, at most `words` words.
    void StoreScalePairs(int first, int words, const numrt::Array& svscale);
    // Two 16-bit integers per word from `first` on, at most `words` words.
    void StoreIntegerPairs(int first, int words, const numrt::Array& values);
    void MarkValid() { m_bValid = true; }

    // The checks of a packing result and the storing of its entries and coefficients: NNS must
    // hold 96 values (count and offset of 48 slots, each fitting 16 bits, counts even) and the
    // coefficients must fit into the image. False, with nothing stored, otherwise.
    BOOL StoreFilterPairs(const numrt::Array& NNS, const numrt::Array& y);

private:
    std::vector<DWORD> m_image;
    DWORD* m_pHeader = nullptr;
    int m_nCoefWords = 0;
    bool m_bValid = false;
};

// The builder that decodes an image read back from a device: the partner model's for a word 0
// above 0x1000, the own model's otherwise.
bool IsPartnerImage(const DWORD* image, int words);
