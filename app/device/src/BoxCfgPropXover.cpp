/*
 * Keeps the crossover rows of a page in step with the delay that the channels can still afford.
 * After a change, ComputeDelays reads the controls and posts the rows' delays to the sheet,
 * UpdateMaxima works out from the sheet what each row may use, and RefillSlopes offers slopes for
 * that limit. Each step uses the result of the one before, so the order matters. Apply repeats the
 * check and then writes each crossover to the two filter positions it joins.
 */
#include "device/BoxCfgPropXover.h"

#include "shell/ErrorReport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::string TwoDecimals(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

} // namespace

CBoxCfgPropXoverModel::CBoxCfgPropXoverModel(CBoxCfgPropShtModel& sheet) : m_sheet(sheet)
{
    m_rows[0].label = "&Tweeter/Midrange:";
    m_rows[1].label = "&Midrange/Woofer:";
}

void CBoxCfgPropXoverModel::Init()
{
    m_rows[0].frequency = m_sheet.GetXoverMinFreq();
    switch (m_sheet.GetConfigKind()) {
    case PQ_SINGLEAMP:
    case PQ_SUBWOOFER:
        m_bEmpty = true;
        return;
    case PQ_BIAMP:
        m_rows[0].label = "Woofer/Tweeter";
        m_rows[0].frequency = 2000;
        m_rows[0].slope = 96;
        break;
    case PQ_TRIAMP:
        m_rows[0].label = "Woofer/Midrange";
        m_rows[1].label = "Midrange/Tweeter";
        m_rows[0].frequency = 500;
        m_rows[0].slope = 48;
        m_rows[1].frequency = 2000;
        m_rows[1].slope = 96;
        break;
    default:
        break;
    }
    for (Row& row : m_rows) {
        row.methods.FillMethods();
        row.methods.SetCurSel(0);
    }
    // The order counts: stored values replace the defaults first, the slope lists are filled from
    // the limits, and LoadControls then selects in those lists. ComputeDelays reads the controls
    // back, so it has to wait for LoadControls, and the last call brings the limits up to date
    // with the delays just posted.
    LoadFromOutput();
    UpdateMaxima();
    RefillSlopes();
    LoadControls();
    ComputeDelays();
    UpdateMaxima();
}

// Takes each crossover from the low-pass side of its lower band: row 0 from position 1, row 1 from
// position 2. A disabled position keeps the defaults set in Init.
void CBoxCfgPropXoverModel::LoadFromOutput()
{
    IBoxCfgSpkr* output = m_sheet.GetOutput();
    if (!output)
        return;
    try {
        for (int r = 0; r < RowCount(); ++r) {
            const SHORT position = static_cast<SHORT>(r + 1);
            LONG enabled = 0;
            ThrowIfFailed(output->get_FilterEnable(position, &enabled));
            if (!enabled)
                continue;
            Row& row = m_rows[static_cast<std::size_t>(r)];
            LONG method = 0;
            ThrowIfFailed(output->get_FilterFrequencyLo(position, &row.frequency));
            ThrowIfFailed(output->get_FilterSlopeLo(position, &row.slope));
            ThrowIfFailed(output->get_FilterMethodLo(position, &method));
            row.methods.SetCurSel(static_cast<int>(method));
        }
    } catch (const _com_error& e) {
        ReportComError(e, 0);
    }
}

void CBoxCfgPropXoverModel::ComputeDelays()
{
    ReadControls();
    const float rate = m_sheet.GetSampleRate();
    for (int r = 0; r < RowCount(); ++r) {
        Row& row = m_rows[static_cast<std::size_t>(r)];
        if (row.slope != 0) {
            row.delay = row.methods.GetDelayMs(row.frequency, row.slope, rate);
            row.delayText = TwoDecimals(row.delay);
        } else {
            row.delayText = "???";
        }
    }
    // Old entries go first, so a channel that gets no crossover below does not keep an earlier
    // delay.
    m_sheet.ClearCrossoverDelays();
    switch (m_sheet.GetConfigKind()) {
    case PQ_BIAMP:
        m_sheet.SetCrossoverDelay(0, m_rows[0].delay);
        m_sheet.SetCrossoverDelay(1, m_rows[0].delay);
        break;
    case PQ_TRIAMP:
        m_sheet.SetCrossoverDelay(0, m_rows[0].delay);
        // Channel 2 lies between both crossovers and pays for both: with rows of 3 ms and 2 ms,
        // channel 0 gets 3, channel 1 gets 2 and channel 2 gets 5.
        m_sheet.SetCrossoverDelay(2, m_rows[0].delay + m_rows[1].delay);
        m_sheet.SetCrossoverDelay(1, m_rows[1].delay);
        break;
    default:
        break;
    }
}

// The total already contains the crossover's own delay, so it is added back to leave what the
// other filters use. With a maximum of 20 ms and a total of 12 ms, 5 of them from the crossover,
// 13 ms are free. An overdrawn channel gives 0, not a negative limit.
float CBoxCfgPropXoverModel::AvailableDelay(int channel)
{
    const float free = m_sheet.MaxFilterDelayMs(channel) - m_sheet.GetTotalDelay(channel) +
                       m_sheet.GetCrossoverDelay(channel);
    return free > 0 ? free : 0.0f;
}

float CBoxCfgPropXoverModel::AvailableLength(int channel)
{
    const float free = m_sheet.MaxFilterLengthMs(channel) - m_sheet.GetTotalDelay(channel) +
                       m_sheet.GetCrossoverDelay(channel);
    return free > 0 ? free : 0.0f;
}

// Index 1 means the second row, 0 and 2 the first, and anything else gives 0. The delay is worked
// out afresh from the row's settings rather than taken from row.delay, so UpdateMaxima can use it
// before the first ComputeDelays.
float CBoxCfgPropXoverModel::RowDelay(int k) const
{
    if (k < 0 || k > 2)
        return 0.0f;
    const Row& row = m_rows[k == 1 ? 1 : 0];
    return LinearPhaseDelayMs(row.methods.GetCurSel(), row.frequency, m_sheet.GetSampleRate(),
                              row.slope);
}

void CBoxCfgPropXoverModel::UpdateMaxima()
{
    Row& first = m_rows[0];
    Row& second = m_rows[1];
    switch (m_sheet.GetConfigKind()) {
    case PQ_BIAMP:
        first.maxDelay = std::min(AvailableDelay(0), AvailableDelay(1));
        first.maxLength = std::min(AvailableLength(0), AvailableLength(1));
        break;
    case PQ_TRIAMP:
        // The midrange channel carries both crossovers.
        first.maxDelay =
            std::max(0.0f, std::min(AvailableDelay(0), AvailableDelay(2) - RowDelay(1)));
        // If channel 2 has 10 ms free and the first row uses 4, the second row may use 6 at most,
        // even where channel 1 would allow 9.
        second.maxDelay =
            std::max(0.0f, std::min(AvailableDelay(1), AvailableDelay(2) - RowDelay(0)));
        first.maxLength =
            std::max(0.0f, std::min(AvailableLength(0), AvailableLength(2) - RowDelay(1)));
        second.maxLength =
            std::max(0.0f, std::min(AvailableLength(1), AvailableLength(2) - RowDelay(0)));
        break;
    default:
        first.maxDelay = second.maxDelay = 0;
        first.maxLength = second.maxLength = 0;
        break;
    }
    first.maxDelayText = TwoDecimals(first.maxDelay);
    second.maxDelayText = TwoDecimals(second.maxDelay);
}

void CBoxCfgPropXoverModel::RefillSlopes()
{
    const float rate = m_sheet.GetSampleRate();
    for (int r = 0; r < RowCount(); ++r) {
        Row& row = m_rows[static_cast<std::size_t>(r)];
        row.slopes.UpdateSlopes(row.methods.GetCurSel(), row.frequency, row.maxDelay, rate,
                                row.maxLength);
    }
}

// The second pass reads the slopes back from the refilled lists, so the delays and limits match
// what the lists then hold.
void CBoxCfgPropXoverModel::Refresh()
{
    ComputeDelays();
    UpdateMaxima();
    RefillSlopes();
    ComputeDelays();
    UpdateMaxima();
}

void CBoxCfgPropXoverModel::OnListChanged()
{
    ComputeDelays();
    UpdateMaxima();
    RefillSlopes();
}

void CBoxCfgPropXoverModel::SetFrequencyText(int row, const std::string& text)
{
    m_rows[static_cast<std::size_t>(row)].frequencyText = text;
    ReadControls();
    OnListChanged();
}

void CBoxCfgPropXoverModel::SetSlopeText(int row, const std::string& text)
{
    m_rows[static_cast<std::size_t>(row)].slopes.SetEditText(text);
    OnListChanged();
}

void CBoxCfgPropXoverModel::SelectSlope(int row, int index)
{
    m_rows[static_cast<std::size_t>(row)].slopes.SetCurSel(index);
    OnListChanged();
}

void CBoxCfgPropXoverModel::SelectMethod(int row, int index)
{
    m_rows[static_cast<std::size_t>(row)].methods.SetCurSel(index);
    OnListChanged();
}

// Compares the stored figures without working them out again, unlike IsRealisable, so it is as
// current as the last recalculation.
bool CBoxCfgPropXoverModel::IsRowOverBudget(int row) const
{
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    return r.delay > r.maxDelay;
}

bool CBoxCfgPropXoverModel::IsRealisable()
{
    ComputeDelays();
    UpdateMaxima();
    for (int r = 0; r < RowCount(); ++r) {
        const Row& row = m_rows[static_cast<std::size_t>(r)];
        // A delay equal to the limit still passes; a slope text outside the list or a frequency of
        // 0 does not.
        if (row.delay > row.maxDelay || !row.slopes.IsTextInList() || row.frequency == 0)
            return false;
    }
    return true;
}

CBoxCfgPropXoverModel::ApplyResult CBoxCfgPropXoverModel::Apply()
{
    if (!IsRealisable())
        return ApplyResult::Unrealisable;
    using Sht = CBoxCfgPropShtModel;
    const Row& first = m_rows[0];
    const Row& second = m_rows[1];
    struct SideWrite
    {
        int side;
        int position;
        const Row* row;
    };
    // Each crossover is written twice, as the low-pass of the lower band and the high-pass of the
    // upper one. In a tri-amp the first row goes to positions 1 and 2 and the second to 2 and 3.
    // Position 2 thus receives both sides, which SetFilterSide joins into a band-pass.
    std::vector<SideWrite> writes{{Sht::kLowPass, 1, &first}};
    if (m_sheet.GetConfigKind() == PQ_BIAMP) {
        writes.push_back({Sht::kHighPass, 2, &first});
    } else if (m_sheet.GetConfigKind() == PQ_TRIAMP) {
        writes.push_back({Sht::kHighPass, 2, &first});
        writes.push_back({Sht::kLowPass, 2, &second});
        writes.push_back({Sht::kHighPass, 3, &second});
    }
    // A failed write ends the apply: the page must not then switch the output to a crossover
    // whose sides were never written.
    for (const SideWrite& w : writes)
        if (!m_sheet.SetFilterSide(w.side, w.row->frequency, w.row->slope, w.position,
                                   w.row->methods.GetCurSel(), kCrossoverQ))
            return ApplyResult::DataModelError;
    return ApplyResult::Applied;
}
