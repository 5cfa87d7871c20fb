/*
 * Supplies the layout-dependent operations that CFilterFlashBlock declares virtual, so code
 * holding the base can set, pack and read the image without knowing which model it is for. The
 * filter map and the resampler words are not overrides, so whoever sets them needs this concrete
 * type.
 */
#pragma once

// The filter flash image of the maker's own device model, layout versions 2 to 5, packed by the
// numerical library's fcompress with the fixed resampling filters.

#include "device/FilterFlashBlock.h"

class CKwtFlashBlock final : public CFilterFlashBlock
{
public:
    CKwtFlashBlock() = default;
    ~CKwtFlashBlock() = default;

    BOOL Init(const CBoxInfo& info, int sampleRate) override;
    void SetBankCount(int banks) override;
    void SetFilterSegments48k(_FILTERSEGMENTS segments) override;
    void SetFilterSegments96k(_FILTERSEGMENTS segments) override;
    BOOL PackFilters(const numrt::Array& filters, int bankLimit, int filterLimit,
                     float* scale) override;
    void SetMaxFilterLength(int output, int taps) override;
    int GetBankCount() const override;
    void GetFilterSegments48k(_FILTERSEGMENTS* segments) const override;
    void GetFilterSegments96k(_FILTERSEGMENTS* segments) const override;
    int GetMaxFilterLength(int output) const override;
    int GetFilterSlot(int filter) const override;
    int HeaderWords() const override;
    void SetFilterScales(const numrt::Array& svscale) override;
    void GetScalePair(int pair, float* first, float* second) const override;
    // A version change needs no extra step for these layouts, whereas CZefFlashBlock has a body of
    // its own for it.
    void OnVersionChanged() override {}

    void SetFilterMap(const numrt::Array& SMapping);
    void SetResamplerWords(const numrt::Array& resamplingvscale, const numrt::Array& hDelay,
                           const numrt::Array& hfold, const numrt::Array& NNh2,
                           const numrt::Array& NNh160);

protected:
    bool KnowsLayout() const override;
    // CZefFlashBlock does not override this, so a change here affects this model's image alone.
    int TrailingCoefWords() const override;
};
