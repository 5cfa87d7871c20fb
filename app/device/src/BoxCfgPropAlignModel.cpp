/*
 * Edits the delay and gain of a loudspeaker output as text fields, with the delay in milliseconds
 * or as a distance in metres or feet. Values are read from the output on opening, pass through
 * Exchange in both directions, and are written back by OnApply. m_fDelay and m_fMaxInUnit are held
 * in the unit on display and have to be converted together, while the output is given
 * milliseconds.
 */
#include "device/BoxCfgPropAlignModel.h"

#include "device/PageReport.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "shell/ComError.h"
#include "tesk/DialogExchange.h"

#include <cstdio>

namespace {

std::string TwoDecimals(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

} // namespace

CBoxCfgPropAlignModel::CBoxCfgPropAlignModel(IBoxCfgPropShtLedger& sheet, int units)
    : m_sheet(sheet), m_bFeet(units == 1)
{
}

void CBoxCfgPropAlignModel::OnInitDialog()
{
    // m_fMaxDelay stays in milliseconds as the base for later conversions, and only m_fMaxInUnit
    // follows the unit.
    m_fMaxDelay = m_sheet.MaxSportDelayMs();
    m_fMaxInUnit = m_fMaxDelay;
    maxText = TwoDecimals(m_fMaxInUnit);
    if (IBoxCfgSpkr* output = m_sheet.GetOutput()) {
        try {
            float delay = 0, gain = 0;
            ThrowIfFailed(output->get_DelayMs(&delay));
            // Stored only after the call succeeded, so a failed read keeps the earlier value.
            m_fDelay = delay;
            ThrowIfFailed(output->get_GaindB(&gain));
            m_fGain = gain;
        } catch (...) {
            ReportPageException();
        }
    }
    ShowValues();
}

void CBoxCfgPropAlignModel::OnSetActive()
{
    m_bActive = m_sheet.IsFilterActive();
}

bool CBoxCfgPropAlignModel::IsEnabled(int control) const
{
    switch (control) {
    case IDC_ALIGN_DELAY:
    case IDC_ALIGN_MS:
    case IDC_ALIGN_DISTANCE:
        return m_bActive;
    default:
        return true;
    }
}

void CBoxCfgPropAlignModel::ShowValues()
{
    CDialogExchange dx(false);
    Exchange(dx);
    delayText = dx.m_texts[IDC_ALIGN_DELAY].str();
    gainText = dx.m_texts[IDC_ALIGN_GAIN].str();
    radioUnit = m_nUnit;
}

bool CBoxCfgPropAlignModel::Exchange(CDialogExchange& dx)
{
    if (dx.IsSaving()) {
        dx.m_texts[IDC_ALIGN_DELAY] = delayText.c_str();
        dx.m_texts[IDC_ALIGN_GAIN] = gainText.c_str();
    }
    // Works on copies, so a rejected entry leaves m_fDelay and m_fGain as they were.
    float delay = m_fDelay, gain = m_fGain;
    if (dx.Float(IDC_ALIGN_DELAY, delay))
        dx.MinMaxFloat(IDC_ALIGN_DELAY, delay, 0.0f, m_fMaxInUnit);
    if (dx.Float(IDC_ALIGN_GAIN, gain))
        dx.MinMaxFloat(IDC_ALIGN_GAIN, gain, -20.0f, 20.0f);
    if (!dx.IsSaving())
        return true;
    if (dx.Failed()) {
        ShowPageWarning(dx.GetMessage().str());
        return false;
    }
    m_nUnit = radioUnit;
    m_fDelay = delay;
    m_fGain = gain;
    return true;
}

bool CBoxCfgPropAlignModel::TakeControls()
{
    // The values are checked in the unit they were typed in.
    const int chosen = radioUnit;
    // Exchange copies radioUnit into m_nUnit, so the old unit is put back until the check has
    // passed.
    radioUnit = m_nUnit;
    CDialogExchange dx(true);
    if (!Exchange(dx))
        return false;
    m_nUnit = chosen;
    radioUnit = chosen;
    return true;
}

bool CBoxCfgPropAlignModel::SwitchUnit(int unit)
{
    radioUnit = unit;
    if (!TakeControls()) {
        radioUnit = m_nUnit;
        return false;
    }
    // m_nPrevUnit is the unit m_fDelay is still in. Converting without a change of unit would
    // scale the value again.
    if (m_nUnit == m_nPrevUnit)
        return true;
    if (m_nUnit == Milliseconds) {
        // The limit is taken afresh from m_fMaxDelay, so rounding doesn't build up over repeated
        // switches.
        m_fMaxInUnit = m_fMaxDelay;
        m_fDelay *= kMsPerMetre;
        if (m_bFeet)
            m_fDelay *= kMetresPerFoot;
    } else {
        m_fDelay *= kMetresPerMs;
        m_fMaxInUnit = m_fMaxDelay * kMetresPerMs;
        if (m_bFeet) {
            m_fDelay *= kFeetPerMetre;
            m_fMaxInUnit *= kFeetPerMetre;
        }
    }
    maxText = TwoDecimals(m_fMaxInUnit);
    ShowValues();
    m_nPrevUnit = m_nUnit;
    return true;
}

bool CBoxCfgPropAlignModel::OnApply()
{
    if (!TakeControls())
        return false;
    IBoxCfgSpkr* output = m_sheet.GetOutput();
    if (output == nullptr)
        return true;
    // A distance of 10 feet becomes 10 * kMetresPerFoot metres, and that times kMsPerMetre gives
    // the delay.
    const float delayMs = m_nUnit == Milliseconds
                              ? m_fDelay
                              : m_fDelay * (m_bFeet ? kMetresPerFoot : 1.0f) * kMsPerMetre;
    try {
        ThrowIfFailed(output->put_DelayMs(delayMs));
        ThrowIfFailed(output->put_GaindB(m_fGain));
    } catch (...) {
        ReportPageException();
        return false;
    }
    return true;
}
