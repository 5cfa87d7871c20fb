/*
 * Manages a high-pass and a low-pass limit filter for a loudspeaker and works out whether their
 * delays fit into what its channels have left. Opening the page sets defaults, loads the output's
 * filters and fills the slope lists. A change is then carried through delays, budgets and slope
 * lists in that order, since each step uses the result of the one before. The delays are entered
 * in the sheet's ledger, from which the budgets read them back. OnApply checks the entries and
 * sets or clears each filter side.
 */
#include "device/BoxCfgPropLmtFiltersModel.h"

#include "device/PageReport.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "shell/ComError.h"
#include "tesk/DialogExchange.h"
#include "tesk/TextConversion.h"

#include <cstdio>

namespace {

std::string TwoDecimals(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

// Which sides of a position filter: enabled, and its mode that side or band-pass.
bool SideInUse(IBoxCfgSpkr* output, SHORT position, LONG side)
{
    // A failed call throws, and Load catches it and reports it.
    LONG enabled = 0;
    ThrowIfFailed(output->get_FilterEnable(position, &enabled));
    if (enabled == 0)
        return false;
    LONG mode = 0;
    ThrowIfFailed(output->get_FilterMode(position, &mode));
    return mode == side || mode == PQ_LFM_BANDPASS;
}

} // namespace

CBoxCfgPropLmtFiltersModel::CBoxCfgPropLmtFiltersModel(IBoxCfgPropShtLedger& sheet,
                                                       Settings settings)
    : m_sheet(sheet), m_settings(settings)
{
    m_high.frequency = m_settings.xoverMinFreq;
    m_low.frequency = m_settings.xoverMinFreq;
}

int CBoxCfgPropLmtFiltersModel::LowPassChannel() const
{
    // With several channels the low-pass goes on the second one; with a single channel it shares
    // channel 0 with the high-pass.
    return m_sheet.GetChannelCount() > 1 ? 1 : 0;
}

void CBoxCfgPropLmtFiltersModel::SetDefaults()
{
    const int kind = m_sheet.GetConfigKind();
    int lowType = kLinearPhase;
    if (kind == PQ_SUBWOOFER) {
        m_high.frequency = 20.0f;
        m_high.slope = 12.0f;
        m_low.frequency = 100.0f;
        m_low.slope = 24.0f;
        lowType = kLinkwitzRiley;
    } else {
        m_high.frequency = 100.0f;
        m_high.slope = 24.0f;
        m_low.frequency = 20000.0f;
        m_low.slope = 96.0f;
    }
    // The low-pass belongs to the last position of the configuration, so 2 for two ways and 3 for
    // three, while the high-pass uses position 1. Zero means there is no place for a low-pass, and
    // Load then leaves it off.
    switch (kind) {
    case PQ_BIAMP:
        m_nLowPosition = 2;
        break;
    case PQ_TRIAMP:
        m_nLowPosition = 3;
        break;
    case PQ_SINGLEAMP:
    case PQ_SUBWOOFER:
        m_nLowPosition = 1;
        break;
    default:
        m_nLowPosition = 0;
        break;
    }
    // The lists need their entries before one can be selected.
    m_high.types.FillMethods();
    m_low.types.FillMethods();
    m_high.types.SetCurSel(kLinkwitzRiley);
    m_low.types.SetCurSel(lowType);
}

void CBoxCfgPropLmtFiltersModel::Load()
{
    IBoxCfgSpkr* output = m_sheet.GetOutput();
    if (output == nullptr)
        return;
    try {
        m_high.enabled = SideInUse(output, 1, PQ_LFM_HIGHPASS);
        m_low.enabled = m_nLowPosition > 0 &&
                        SideInUse(output, static_cast<SHORT>(m_nLowPosition), PQ_LFM_LOWPASS);
        // The four values are read into locals and stored together, so a failed call leaves this
        // filter's defaults in place instead of a mixture.
        if (m_high.enabled) {
            float frequency = 0, slope = 0, q = 0;
            LONG method = 0;
            ThrowIfFailed(output->get_FilterFrequencyHi(1, &frequency));
            ThrowIfFailed(output->get_FilterSlopeHi(1, &slope));
            ThrowIfFailed(output->get_FilterQHi(1, &q));
            ThrowIfFailed(output->get_FilterMethodHi(1, &method));
            m_high.frequency = frequency;
            m_high.slope = slope;
            m_high.q = q;
            // The method number serves directly as list index, and OnApply writes the index back
            // as method. The order of the list must therefore match the method numbers.
            m_high.types.SetCurSel(static_cast<int>(method));
        }
        if (m_low.enabled) {
            const SHORT position = static_cast<SHORT>(m_nLowPosition);
            float frequency = 0, slope = 0, q = 0;
            LONG method = 0;
            ThrowIfFailed(output->get_FilterFrequencyLo(position, &frequency));
            ThrowIfFailed(output->get_FilterSlopeLo(position, &slope));
            ThrowIfFailed(output->get_FilterQLo(position, &q));
            ThrowIfFailed(output->get_FilterMethodLo(position, &method));
            m_low.frequency = frequency;
            m_low.slope = slope;
            m_low.q = q;
            m_low.types.SetCurSel(static_cast<int>(method));
        }
    } catch (...) {
        ReportPageException();
    }
}

void CBoxCfgPropLmtFiltersModel::ShowValues()
{
    for (Filter* filter : {&m_high, &m_low}) {
        filter->frequencyText = FloatToDialogText(filter->frequency).str();
        filter->qText = FloatToDialogText(filter->q).str();
        // The slope can only be selected if the list already holds it, so RefillSlopes has to run
        // before this.
        filter->slopes.SelectValue(filter->slope);
    }
}

void CBoxCfgPropLmtFiltersModel::OnInitDialog()
{
    SetDefaults();
    Load();
    // The first pass gives RefillSlopes its limits. ShowValues then fills the controls, which
    // ComputeDelays reads back, and the second pass works with the delays of the slopes actually
    // selected.
    ComputeBudgets();
    RefillSlopes();
    ShowValues();
    ComputeDelays();
    ComputeBudgets();
    Enable({IDC_LMT_HP_ENABLE, IDC_LMT_LP_ENABLE, IDC_LMT_HP_TYPE, IDC_LMT_LP_TYPE}, true);
    EnableControls();
}

void CBoxCfgPropLmtFiltersModel::ReadControls()
{
    // Q is not taken here; its text is only read and checked in TakeControls.
    for (Filter* filter : {&m_high, &m_low}) {
        filter->frequency = FrequencyStrToFloat(CString(filter->frequencyText.c_str()));
        filter->slope = filter->slopes.GetValue();
    }
}

void CBoxCfgPropLmtFiltersModel::ComputeDelays()
{
    ReadControls();
    const float fs = m_sheet.GetSampleRate();
    for (Filter* filter : {&m_high, &m_low}) {
        // A slope of 0 means there is nothing to compute, so the filter counts as having no delay
        // and the text shows that it is unknown.
        if (filter->slope != 0) {
            filter->delay = filter->types.GetDelayMs(filter->frequency, filter->slope, fs);
            filter->delayText = TwoDecimals(filter->delay);
        } else {
            filter->delay = 0;
            filter->delayText = "???";
        }
    }
    // The ledger must be emptied first, because the low-pass is added to what its channel already
    // holds. With 3 ms for the high-pass and 2 ms for the low-pass, a single channel ends up with
    // 5 ms, while two channels get 3 and 2.
    m_sheet.ClearLimitDelays();
    m_sheet.SetLimitDelay(0, m_high.enabled ? m_high.delay : 0.0f);
    if (m_low.enabled) {
        const int channel = LowPassChannel();
        m_sheet.SetLimitDelay(channel, m_sheet.GetLimitDelay(channel) + m_low.delay);
    }
}

void CBoxCfgPropLmtFiltersModel::ComputeBudgets()
{
    const int g = LowPassChannel();
    const bool single = g == 0;
    // The total includes the limit delays, so they are added back to find the room these filters
    // may use. With a maximum of 20 ms and a total of 12 ms, 5 of them from limit filters, 20 - 12
    // + 5 leaves 13 ms.
    m_high.maxDelay =
        m_sheet.MaxFilterDelayMs(0) - m_sheet.GetTotalDelay(0) + m_sheet.GetLimitDelay(0);
    m_low.maxDelay =
        m_sheet.MaxFilterDelayMs(g) - m_sheet.GetTotalDelay(g) + m_sheet.GetLimitDelay(g);
    m_high.maxLength = m_sheet.MaxFilterLengthMs(0) - m_high.delay;
    m_low.maxLength = m_sheet.MaxFilterLengthMs(g) - m_low.delay;
    // One channel carries both filters: each leaves the other less.
    if (single) {
        // Continuing with 13 ms of room, a 3 ms high-pass and a 2 ms low-pass, the high-pass may
        // take 13 - 2 = 11 ms and the low-pass 13 - 3 = 10 ms.
        if (m_low.enabled) {
            m_high.maxDelay -= m_low.delay;
            m_high.maxLength -= m_low.delay;
        }
        if (m_high.enabled) {
            m_low.maxDelay -= m_high.delay;
            m_low.maxLength -= m_high.delay;
        }
    }
    for (Filter* filter : {&m_high, &m_low}) {
        // An overbooked channel gets a budget of 0 instead of a negative one, so an enabled filter
        // with some delay still shows as red.
        if (filter->maxDelay <= 0)
            filter->maxDelay = 0;
        if (filter->maxLength < 0)
            filter->maxLength = 0;
        filter->maxDelayText = TwoDecimals(filter->maxDelay);
    }
}

void CBoxCfgPropLmtFiltersModel::RefillSlopes()
{
    const float fs = m_sheet.GetSampleRate();
    // The slopes on offer depend on both budgets, so ComputeBudgets has to be up to date when this
    // runs.
    for (Filter* filter : {&m_high, &m_low})
        filter->slopes.UpdateSlopes(filter->types.GetCurSel(), filter->frequency, filter->maxDelay,
                                    fs, filter->maxLength);
}

void CBoxCfgPropLmtFiltersModel::Enable(std::initializer_list<int> controls, bool on)
{
    for (int control : controls)
        m_enabled[control] = on;
}

void CBoxCfgPropLmtFiltersModel::EnableControls()
{
    // Q can be edited only for a Butterworth filter with a slope above 6.
    const auto qAllowed = [](const Filter& filter) {
        return filter.types.GetCurSel() == kButterworth && filter.slopes.GetSelectedData() > 6;
    };
    // The type list follows the filter's own tick, which overrides the general enabling done by
    // the callers. The two enable boxes are not touched here, so a filter that is off can be
    // switched on again.
    Enable(
        {IDC_LMT_HP_FREQ, IDC_LMT_HP_SLOPE, IDC_LMT_HP_DELAY, IDC_LMT_HP_MAXDELAY, IDC_LMT_HP_TYPE},
        m_high.enabled);
    Enable({IDC_LMT_HP_Q}, m_high.enabled && qAllowed(m_high));
    Enable(
        {IDC_LMT_LP_FREQ, IDC_LMT_LP_SLOPE, IDC_LMT_LP_DELAY, IDC_LMT_LP_MAXDELAY, IDC_LMT_LP_TYPE},
        m_low.enabled);
    Enable({IDC_LMT_LP_Q}, m_low.enabled && qAllowed(m_low));
}

void CBoxCfgPropLmtFiltersModel::OnFilterChanged()
{
    ReadControls();
    ComputeDelays();
    ComputeBudgets();
    RefillSlopes();
    EnableControls();
}

void CBoxCfgPropLmtFiltersModel::OnSetActive()
{
    // Other pages may have changed the totals in the sheet since the last visit. The second round
    // of delays and budgets takes in whatever slope is selected after the refill.
    ComputeDelays();
    ComputeBudgets();
    RefillSlopes();
    ComputeDelays();
    ComputeBudgets();
    const bool active = m_sheet.IsFilterActive();
    Enable({IDC_LMT_HP_ENABLE, IDC_LMT_LP_ENABLE, IDC_LMT_HP_TYPE, IDC_LMT_LP_TYPE}, active);
    if (active)
        EnableControls();
    else
        Enable({IDC_LMT_HP_FREQ, IDC_LMT_HP_SLOPE, IDC_LMT_HP_DELAY, IDC_LMT_HP_MAXDELAY,
                IDC_LMT_LP_MAXDELAY, IDC_LMT_LP_FREQ, IDC_LMT_LP_SLOPE, IDC_LMT_LP_DELAY,
                IDC_LMT_LP_Q, IDC_LMT_HP_Q},
               false);
}

bool CBoxCfgPropLmtFiltersModel::IsEnabled(int control) const
{
    const auto found = m_enabled.find(control);
    // A control that was never given a state counts as disabled.
    return found != m_enabled.end() && found->second;
}

bool CBoxCfgPropLmtFiltersModel::IsRed(int control) const
{
    switch (control) {
    case IDC_LMT_HP_DELAY:
    case IDC_LMT_HP_MAXDELAY:
        // A delay exactly equal to the budget is still accepted, here as in TakeControls.
        return m_high.enabled && m_high.delay > m_high.maxDelay;
    case IDC_LMT_LP_DELAY:
    case IDC_LMT_LP_MAXDELAY:
        return m_low.enabled && m_low.delay > m_low.maxDelay;
    default:
        return false;
    }
}

bool CBoxCfgPropLmtFiltersModel::TakeControls()
{
    CDialogExchange dx(true);
    dx.m_texts[IDC_LMT_HP_FREQ] = m_high.frequencyText.c_str();
    dx.m_texts[IDC_LMT_LP_FREQ] = m_low.frequencyText.c_str();
    dx.m_texts[IDC_LMT_HP_Q] = m_high.qText.c_str();
    dx.m_texts[IDC_LMT_LP_Q] = m_low.qText.c_str();
    // Uses the same parser as ReadControls, which runs again within ComputeDelays and so arrives
    // at the same frequency.
    float highFrequency = FrequencyStrToFloat(dx.m_texts[IDC_LMT_HP_FREQ]);
    float lowFrequency = FrequencyStrToFloat(dx.m_texts[IDC_LMT_LP_FREQ]);
    float highQ = m_high.q, lowQ = m_low.q;
    dx.MinMaxFloat(IDC_LMT_HP_FREQ, highFrequency, m_settings.xoverMinFreq,
                   m_settings.xoverMaxFreq);
    dx.MinMaxFloat(IDC_LMT_LP_FREQ, lowFrequency, m_settings.xoverMinFreq, m_settings.xoverMaxFreq);
    // Range checks apply to a filter that is off as well, whereas the test for unrealisable
    // filters below skips it.
    if (dx.Float(IDC_LMT_HP_Q, highQ))
        dx.MinMaxFloat(IDC_LMT_HP_Q, highQ, 0.5f, 4.0f);
    if (dx.Float(IDC_LMT_LP_Q, lowQ))
        dx.MinMaxFloat(IDC_LMT_LP_Q, lowQ, 0.5f, 4.0f);
    // Nothing is stored unless all fields pass. The delays and budgets are then renewed, because
    // the test that follows compares them.
    if (!dx.Failed()) {
        m_high.frequency = highFrequency;
        m_low.frequency = lowFrequency;
        m_high.q = highQ;
        m_low.q = lowQ;
        ComputeDelays();
        ComputeBudgets();
        // An enabled filter is refused if its delay exceeds the budget, its frequency is 0 or its
        // slope is not among those on offer.
        const auto unrealisable = [](const Filter& filter) {
            return filter.enabled && (filter.delay > filter.maxDelay || filter.frequency == 0 ||
                                      !filter.slopes.IsTextInList());
        };
        if (unrealisable(m_high) || unrealisable(m_low))
            dx.Fail(IDC_LMT_LP_MAXDELAY, kUnrealisableLimitFilters);
    }
    if (!dx.Failed())
        return true;
    ShowPageWarning(dx.GetMessage().str());
    return false;
}

bool CBoxCfgPropLmtFiltersModel::OnApply()
{
    if (!TakeControls())
        return false;
    // Setting and clearing both name the side, because in a configuration with one position the
    // two filters share position 1 and switching one off must not take the other along.
    if (m_high.enabled) {
        if (!m_sheet.SetFilterSide(PQ_LFM_HIGHPASS, m_high.frequency, m_high.slope, 1,
                                   m_high.types.GetCurSel(), m_high.q))
            return false;
    } else {
        m_sheet.ClearFilterSide(PQ_LFM_HIGHPASS, 1);
    }
    if (m_low.enabled)
        return m_sheet.SetFilterSide(PQ_LFM_LOWPASS, m_low.frequency, m_low.slope, m_nLowPosition,
                                     m_low.types.GetCurSel(), m_low.q);
    m_sheet.ClearFilterSide(PQ_LFM_LOWPASS, m_nLowPosition);
    return true;
}
