#pragma once

// The filter flash image of the partner's device model, layouts 0x1001 and 0x1002, packed by the
// numerical library's zeffcompress. Its header also carries the parametric-EQ sections and, in
// 0x1002, the per-profile filter choices, levels and delays.

#include "device/FilterFlashBlock.h"
#include "device/ZvATweaks.h"

class CZefFlashBlock final : public CFilterFlashBlock
{
public:
    static constexpr int kEqChannels = 4;
    static constexpr int kEqPoints = 10;

    CZefFlashBlock() = default;
    ~CZefFlashBlock() = default;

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
    void OnVersionChanged() override;

    void SetTweaks(const ZvATweaks& tweaks);
    void SetEqSection(int channel, int point, const double coefficients[5]);
    void SetEqSectionCount(int count);
    void SetFilterMap(const numrt::Array& SMapping);

protected:
    bool KnowsLayout() const override;
};
