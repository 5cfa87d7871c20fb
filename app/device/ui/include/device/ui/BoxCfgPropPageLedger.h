/*
 * Forwards the pages' questions and changes to the shared sheet model, so that the page models
 * need only the IBoxCfgPropShtLedger interface. The inline calls cache nothing, and a change made
 * through one page's ledger reaches the same sheet model that the other pages use. Settings from
 * outside the sheet come through a separate set of callbacks, which must be installed before a
 * page calls them.
 */
#pragma once

// The output sheet as its limit-filter, time/level and advanced pages see it,
// and the program settings those pages read.
#include "device/BoxCfgPropSht.h"
#include "device/BoxCfgPropShtLedger.h"
#include "link/BoxInfo.h"

#include <functional>

// The callbacks start empty, and calling an empty std::function throws std::bad_function_call, so
// whoever installs the services should fill each one the pages use.
struct BoxCfgPageServices
{
    // The description of a firmware target (0: the connected device).
    std::function<CBoxInfo(float target)> boxInfo;
    // The distance unit: 1 feet, anything else metres.
    std::function<int()> units;
    std::function<float()> xoverMaxFreq;
};
void SetBoxCfgPageServices(BoxCfgPageServices services);
const BoxCfgPageServices& GetBoxCfgPageServices();

class CBoxCfgPropPageLedger final : public IBoxCfgPropShtLedger
{
public:
    explicit CBoxCfgPropPageLedger(CBoxCfgPropShtModel& sheet) : m_sheet(sheet) {}

    int GetConfigKind() const override { return m_sheet.GetConfigKind(); }
    int GetChannelCount() const override { return m_sheet.GetChannelCount(); }
    float GetSampleRate() const override { return m_sheet.GetSampleRate(); }
    float MaxFilterDelayMs(int channel) const override { return m_sheet.MaxFilterDelayMs(channel); }
    float MaxFilterLengthMs(int channel) const override
    {
        return m_sheet.MaxFilterLengthMs(channel);
    }
    // The one query that is not a plain inline forward; its result is worked out in the source
    // file.
    float MaxSportDelayMs() const override;
    bool IsFilterActive() const override { return m_sheet.IsFilterActive(); }
    IBoxCfgSpkr* GetOutput() const override { return m_sheet.GetOutput(); }
    float GetTotalDelay(int channel) override { return m_sheet.GetTotalDelay(channel); }
    float GetLimitDelay(int channel) override { return m_sheet.GetLimitDelay(channel); }
    void SetLimitDelay(int channel, float ms) override { m_sheet.SetLimitDelay(channel, ms); }
    void ClearLimitDelays() override { m_sheet.ClearLimitDelays(); }
    // Returns the sheet's own answer, so a refusal there reaches the caller unchanged.
    bool SetFilterSide(int side, float frequency, float slope, int position, int method,
                       float q) override
    {
        return m_sheet.SetFilterSide(side, frequency, slope, position, method, q);
    }
    void ClearFilterSide(int side, int position) override
    {
        m_sheet.ClearFilterSide(side, position);
    }

private:
    // Held by reference and not owned: the sheet model must outlive every ledger made on it.
    CBoxCfgPropShtModel& m_sheet;
};
