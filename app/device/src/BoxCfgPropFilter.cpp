/*
 * Translates between four choices on a page and the filter mode of a loudspeaker output. Init
 * reads the mode and disables the choices that the configuration has no use for. Apply runs the
 * callback for a correction or crossover first, then writes the mode, and finally clears leftover
 * crossover sides where they no longer belong.
 */
#include "device/BoxCfgPropFilter.h"

#include "shell/ErrorReport.h"

CBoxCfgPropFilterModel::CBoxCfgPropFilterModel(CBoxCfgPropShtModel& sheet)
    : m_sheet(sheet),
      m_astrTexts{"Use a &correction filter for this loudspeaker",
                  "Use a c&rossover filter for this loudspeaker only",
                  "&Bypass correction or crossover for this loudspeaker, but still use limit "
                  "filters",
                  "&Disable the processor outputs for this loudspeaker"}
{
}

// Inverse of ModeOfChoice. A mode that isn't listed counts as disabled.
int CBoxCfgPropFilterModel::ChoiceOfMode(LONG mode)
{
    switch (mode) {
    case PQ_FM_CROSSOVER:
        return CBoxCfgPropShtModel::kChoiceCrossover;
    case PQ_FM_BYPASS:
        return CBoxCfgPropShtModel::kChoiceBypass;
    case PQ_FM_CORRECTION:
        return CBoxCfgPropShtModel::kChoiceCorrection;
    default:
        return CBoxCfgPropShtModel::kChoiceDisabled;
    }
}

LONG CBoxCfgPropFilterModel::ModeOfChoice(int choice)
{
    switch (choice) {
    case CBoxCfgPropShtModel::kChoiceCorrection:
        return PQ_FM_CORRECTION;
    case CBoxCfgPropShtModel::kChoiceCrossover:
        return PQ_FM_CROSSOVER;
    case CBoxCfgPropShtModel::kChoiceBypass:
        return PQ_FM_BYPASS;
    default:
        return PQ_FM_DISABLE;
    }
}

void CBoxCfgPropFilterModel::Init()
{
    IBoxCfgSpkr* output = m_sheet.GetOutput();
    const int kind = m_sheet.GetConfigKind();
    // The mode is written before it is read below, so the choice shown still comes from the
    // output.
    if (m_sheet.HasOnlyMainFilter()) {
        if (output)
            PutMode(PQ_FM_CORRECTION);
        m_abEnabled[1] = m_abEnabled[2] = m_abEnabled[3] = false;
    } else if (kind == PQ_SINGLEAMP || kind == PQ_SUBWOOFER) {
        m_abEnabled[1] = false;
        m_astrTexts[2] = "&Bypass correction for this loudspeaker, but still use limit filters";
    }
    // With no output, or after a failed read, this value makes the page show the disabled choice.
    LONG mode = PQ_FM_DISABLE;
    if (output) {
        try {
            ThrowIfFailed(output->get_Mode(&mode));
        } catch (const _com_error& e) {
            ReportComError(e, 0);
        }
    }
    SetChoice(ChoiceOfMode(mode));
}

void CBoxCfgPropFilterModel::SetChoice(int choice)
{
    m_nChoice = choice;
    // Choice and active flag are passed on together, so the sheet can't hold a pair that
    // disagrees.
    m_sheet.SetFilterChoice(choice);
    m_sheet.SetFilterActive(choice != CBoxCfgPropShtModel::kChoiceDisabled);
}

bool CBoxCfgPropFilterModel::IsChoiceEnabled(int choice) const
{
    return choice >= 0 && choice < 4 && m_abEnabled[choice];
}

const std::string& CBoxCfgPropFilterModel::ChoiceText(int choice) const
{
    // An index outside 0 to 3 gets the first text, which keeps the returned reference valid.
    return m_astrTexts[choice >= 0 && choice < 4 ? choice : 0];
}

// Requires an output in the sheet; Init and Apply both check for one before calling.
bool CBoxCfgPropFilterModel::PutMode(LONG mode)
{
    try {
        ThrowIfFailed(m_sheet.GetOutput()->put_Mode(mode));
    } catch (const _com_error& e) {
        ReportComError(e, 0);
        return false;
    }
    return true;
}

void CBoxCfgPropFilterModel::ClearCrossoverSides()
{
    using Sht = CBoxCfgPropShtModel;
    // Clears the sides that meet between neighbouring positions: low-pass of 1 with high-pass of
    // 2, and for three ways also low-pass of 2 with high-pass of 3. The outer sides, high-pass of
    // 1 and low-pass of the last position, are left alone because the limit filters use them.
    if (m_sheet.GetConfigKind() == PQ_BIAMP) {
        m_sheet.ClearFilterSide(Sht::kLowPass, 1);
        m_sheet.ClearFilterSide(Sht::kHighPass, 2);
    } else if (m_sheet.GetConfigKind() == PQ_TRIAMP) {
        m_sheet.ClearFilterSide(Sht::kLowPass, 1);
        m_sheet.ClearFilterSide(Sht::kHighPass, 2);
        m_sheet.ClearFilterSide(Sht::kLowPass, 2);
        m_sheet.ClearFilterSide(Sht::kHighPass, 3);
    }
}

bool CBoxCfgPropFilterModel::Apply(const std::function<bool()>& applyCorrection,
                                   const std::function<bool()>& applyCrossover)
{
    if (!m_sheet.GetOutput())
        return false;
    bool result = true;
    switch (m_nChoice) {
    case CBoxCfgPropShtModel::kChoiceCorrection:
        // If the callback fails, the mode is not written and the output keeps its old one.
        result = applyCorrection() && PutMode(PQ_FM_CORRECTION);
        break;
    case CBoxCfgPropShtModel::kChoiceCrossover:
        // Returns at once, because the clearing below would remove the sides a crossover needs.
        return applyCrossover() && PutMode(PQ_FM_CROSSOVER);
    case CBoxCfgPropShtModel::kChoiceBypass:
        result = PutMode(PQ_FM_BYPASS);
        break;
    default:
        result = PutMode(PQ_FM_DISABLE);
        break;
    }
    if (result)
        ClearCrossoverSides();
    return result;
}
