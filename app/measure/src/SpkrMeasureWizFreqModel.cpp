/*
 * Holds the lower frequency limits and filter switches of three drivers while a wizard page is
 * edited. The typed texts are kept per driver and judged on each change to decide whether Next is
 * offered. The switches live in the shared sheet and change at once, whereas the limits reach it
 * only after OnWizardNext has passed its questions.
 */
#include "measure/SpkrMeasureWizFreqModel.h"

#include "widgets/WizardModel.h"
#include "shell/SmallHelpers.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>

namespace {

// Indexed by Driver, so the order must follow the enumeration, as must the flags in Checked.
constexpr int kInitialLimits[3] = {750, 250, 250};
// Recommendation spells this 40 out in its text, so the two change together.
constexpr int kLowestLimit = 40;
// 5/12 in single precision: the product is a float, 20000 at 48 kHz and 40000 at 96 kHz.
constexpr float kHighestLimitFactor = 0.41666666f;
// Below this a tweeter limit asks first.
constexpr int kSafeTweeterLimit = 250;

std::string HzText(int hz)
{
    char text[32];
    std::snprintf(text, sizeof text, "%dHz", hz);
    return text;
}

// The leading integer of the text, as the C library reads it; 0 when there is none.
int LeadingInteger(const std::string& text)
{
    // Reading stops at the unit, so "750Hz" gives 750.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

} // namespace

void CSpkrMeasureWizFreqModel::Initialise()
{
    for (int driver = Tweeter; driver <= Woofer; ++driver)
        m_texts[driver] = HzText(kInitialLimits[driver]);
    m_sheet.m_bTweeterFilter = 1;
    m_sheet.m_bMidFilter = 0;
    m_sheet.m_bWooferFilter = 0;
}

int& CSpkrMeasureWizFreqModel::Flag(Driver driver)
{
    switch (driver) {
    case Tweeter:
        return m_sheet.m_bTweeterFilter;
    case Midrange:
        return m_sheet.m_bMidFilter;
    default:
        return m_sheet.m_bWooferFilter;
    }
}

bool CSpkrMeasureWizFreqModel::Checked(Driver driver) const
{
    const int flags[3] = {m_sheet.m_bTweeterFilter, m_sheet.m_bMidFilter, m_sheet.m_bWooferFilter};
    return flags[driver] != 0;
}

bool CSpkrMeasureWizFreqModel::Shown(Driver driver) const
{
    return driver == Tweeter || (driver == Midrange && m_nConfigId == 3);
}

std::string CSpkrMeasureWizFreqModel::Recommendation(Driver driver)
{
    char text[48];
    std::snprintf(text, sizeof text, "Rec. %dHz (min. 40Hz)", kInitialLimits[driver]);
    return text;
}

void CSpkrMeasureWizFreqModel::OnSetActive(long configId, float sampleRate)
{
    m_nConfigId = configId;
    m_fSampleRate = sampleRate;
    // The upper bound depends on the sample rate, so the kept texts are judged again.
    UpdateButtons();
}

bool CSpkrMeasureWizFreqModel::Valid(int limit, float sampleRate)
{
    const float highest = kHighestLimitFactor * sampleRate;
    // Both ends are allowed: at 48 kHz, 40 and 20000 pass while 39 and 20001 do not.
    return limit >= kLowestLimit && static_cast<float>(limit) <= highest;
}

void CSpkrMeasureWizFreqModel::UpdateButtons()
{
    // An unchecked driver cannot hold Next back, and the midrange text counts only in
    // configuration 3, where Shown reports it. The woofer is not consulted.
    const bool tweeter =
        !Checked(Tweeter) || Valid(ParseFrequency(m_texts[Tweeter]), m_fSampleRate);
    const bool midrange = !Checked(Midrange) || m_nConfigId != 3 ||
                          Valid(ParseFrequency(m_texts[Midrange]), m_fSampleRate);
    m_nButtons = PSWIZB_BACK | (tweeter && midrange ? PSWIZB_NEXT : 0u);
}

void CSpkrMeasureWizFreqModel::OnLimitChange(Driver driver, const std::string& text)
{
    m_texts[driver] = text;
    UpdateButtons();
}

void CSpkrMeasureWizFreqModel::OnLimitKillFocus(Driver driver)
{
    const int hz = ParseFrequency(m_texts[driver]);
    // Zero leaves the text as typed instead of turning it into "0Hz".
    if (hz != 0)
        m_texts[driver] = HzText(hz);
}

void CSpkrMeasureWizFreqModel::OnCheck(Driver driver, bool checked)
{
    // The button rule follows only the edits' changes, as the page's notices do.
    Flag(driver) = checked ? 1 : 0;
}

bool CSpkrMeasureWizFreqModel::OnWizardNext(const Ask& ask)
{
    float limits[3];
    // An unchecked driver gets FLT_MIN, the smallest normal positive float, whatever its text
    // says.
    for (int driver = Tweeter; driver <= Woofer; ++driver)
        limits[driver] = Checked(static_cast<Driver>(driver))
                             ? static_cast<float>(LeadingInteger(m_texts[driver]))
                             : FLT_MIN;
    // A refused question returns before the limits are stored, so the sheet keeps its earlier
    // ones. With the filter on, 249 asks and 250 does not.
    if (!Checked(Tweeter)) {
        if (!ask(kNoTweeterFilterWarning,
                 "You have opted to not use a tweeter high pass filter during measurement.  Bass "
                 "frequencies can damage your tweeter.  Choose OK to continue, or Cancel to "
                 "change it."))
            return false;
    } else if (limits[Tweeter] < kSafeTweeterLimit) {
        if (!ask(kLowTweeterLimitWarning,
                 "The lower frequency limit that you have entered is low.  Bass frequencies can "
                 "damage your tweeter.  Choose OK to continue, or Cancel to change it."))
            return false;
    }
    m_sheet.m_fTweeterLimit = limits[Tweeter];
    m_sheet.m_fMidLimit = limits[Midrange];
    m_sheet.m_fWooferLimit = limits[Woofer];
    return true;
}
