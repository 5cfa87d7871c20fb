/*
 * Carries the polarity and processing choice of each driver between an output's filter positions
 * and the page. OnSetActive loads the choices, OnApply writes them back, and the configuration
 * kind decides which positions take part and which controls show. The woofer is at position 1; the
 * tweeter is at 2 in a bi-amp but at 3 in a tri-amp, where the midrange takes 2. Errors are
 * reported here and come back as false.
 */
#include "device/BoxCfgPropTweaksModel.h"

#include "device/PageReport.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "shell/ComError.h"

#include <algorithm>
#include <iterator>

namespace {

template <std::size_t N> bool IsOneOf(int control, const int (&controls)[N])
{
    return std::find(std::begin(controls), std::end(controls), control) != std::end(controls);
}

void Read(IBoxCfgSpkr* output, SHORT position, CBoxCfgPropTweaksModel::Choice& choice)
{
    LONG invert = 0, tweak = 0;
    ThrowIfFailed(output->get_FilterInvert(position, &invert));
    // The polarity is stored as 0 or 1 whatever non-zero value the output gives, so an invert of
    // -1 also becomes 1.
    choice.polarity = invert != 0 ? 1 : 0;
    ThrowIfFailed(output->get_FilterTweak(position, &tweak));
    choice.processing = static_cast<int>(tweak);
}

void Write(IBoxCfgSpkr* output, SHORT position, const CBoxCfgPropTweaksModel::Choice& choice)
{
    ThrowIfFailed(output->put_FilterInvert(position, choice.polarity));
    ThrowIfFailed(output->put_FilterTweak(position, choice.processing));
}

} // namespace

CBoxCfgPropTweaksModel::CBoxCfgPropTweaksModel(IBoxCfgPropShtLedger& sheet) : m_sheet(sheet) {}

bool CBoxCfgPropTweaksModel::IsSingleDriver() const
{
    const int kind = m_sheet.GetConfigKind();
    return kind == PQ_SINGLEAMP || kind == PQ_SUBWOOFER;
}

bool CBoxCfgPropTweaksModel::OnSetActive()
{
    // Taken before the null check, so IsEnabled follows the current state even when there is no
    // output to read.
    m_bActive = m_sheet.IsFilterActive();
    IBoxCfgSpkr* output = m_sheet.GetOutput();
    if (output == nullptr)
        return true;
    try {
        Read(output, 1, m_choices[Woofer]);
        if (m_sheet.GetConfigKind() == PQ_BIAMP) {
            Read(output, 2, m_choices[Tweeter]);
        } else if (m_sheet.GetConfigKind() == PQ_TRIAMP) {
            Read(output, 2, m_choices[Midrange]);
            Read(output, 3, m_choices[Tweeter]);
        }
    } catch (...) {
        ReportPageException();
        return false;
    }
    return true;
}

// Writes position by position without undo: if position 2 fails, the new values of position 1 stay
// on the output.
bool CBoxCfgPropTweaksModel::OnApply()
{
    IBoxCfgSpkr* output = m_sheet.GetOutput();
    if (output == nullptr)
        return true;
    try {
        ThrowIfFailed(output->put_FilterInvert(1, m_choices[Woofer].polarity));
        // A single driver's processing override is neither shown nor written.
        switch (m_sheet.GetConfigKind()) {
        case PQ_BIAMP:
            ThrowIfFailed(output->put_FilterTweak(1, m_choices[Woofer].processing));
            Write(output, 2, m_choices[Tweeter]);
            break;
        case PQ_TRIAMP:
            ThrowIfFailed(output->put_FilterTweak(1, m_choices[Woofer].processing));
            Write(output, 2, m_choices[Midrange]);
            Write(output, 3, m_choices[Tweeter]);
            break;
        default:
            break;
        }
    } catch (...) {
        ReportPageException();
        return false;
    }
    return true;
}

// A single driver loses the tweeter, the midrange, the woofer's processing and the texts; a bi-amp
// loses just the midrange. The woofer's polarity controls stay for every kind, and a control that
// no rule names is shown.
bool CBoxCfgPropTweaksModel::IsShown(int control) const
{
    const bool single = IsSingleDriver();
    const bool tweeter =
        control == IDC_TWEAK_TWEETER_POLARITY_LABEL || control == IDC_TWEAK_TWEETER_PROCESS_LABEL ||
        IsOneOf(control, IDC_TWEAK_TWEETER_POLARITY) || IsOneOf(control, IDC_TWEAK_TWEETER_PROCESS);
    const bool wooferProcessing =
        control == IDC_TWEAK_WOOFER_PROCESS_LABEL || IsOneOf(control, IDC_TWEAK_WOOFER_PROCESS);
    const bool midrange =
        control == IDC_TWEAK_MID_POLARITY_LABEL || control == IDC_TWEAK_MID_PROCESS_LABEL ||
        IsOneOf(control, IDC_TWEAK_MID_POLARITY) || IsOneOf(control, IDC_TWEAK_MID_PROCESS);
    if (single && (tweeter || wooferProcessing || IsOneOf(control, IDC_TWEAK_TEXTS)))
        return false;
    if (midrange && (single || m_sheet.GetConfigKind() == PQ_BIAMP))
        return false;
    return true;
}

// Labels and other controls stay enabled; the radio buttons follow the flag taken at the last
// OnSetActive.
bool CBoxCfgPropTweaksModel::IsEnabled(int control) const
{
    const bool radio =
        IsOneOf(control, IDC_TWEAK_TWEETER_POLARITY) || IsOneOf(control, IDC_TWEAK_MID_POLARITY) ||
        IsOneOf(control, IDC_TWEAK_WOOFER_POLARITY) ||
        IsOneOf(control, IDC_TWEAK_TWEETER_PROCESS) || IsOneOf(control, IDC_TWEAK_MID_PROCESS) ||
        IsOneOf(control, IDC_TWEAK_WOOFER_PROCESS);
    return !radio || m_bActive;
}

std::string CBoxCfgPropTweaksModel::WooferPolarityLabel() const
{
    switch (m_sheet.GetConfigKind()) {
    case PQ_SINGLEAMP:
        return "FullRange";
    case PQ_SUBWOOFER:
        return "Subwoofer";
    default:
        // The ampersand marks W as the keyboard mnemonic, which the single-driver labels do
        // without.
        return "&Woofer";
    }
}
