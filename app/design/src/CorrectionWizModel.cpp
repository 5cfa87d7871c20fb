/*
 * Runs the correction wizard's logic without windows, using the design interface as the shared
 * store for the parameters and the worker. The parameter model loads its values from the design,
 * holds the maximum delay to what the crossover or the filter length leaves, checks the typed
 * texts and writes the accepted values back. The progress model then starts the calculation and
 * follows the worker by polling on a timer. When the worker is done, it copies the result flags to
 * the sheet model, which decides whether a further page follows. The values must be stored before
 * the progress page is activated, because the start call passes no parameters.
 */
#include "design/CorrectionWizModel.h"

#include "design/DesignRules.h"
#include "widgets/WizardModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using design_rules::kBiAmp;
using design_rules::kTriAmp;

// The crossover point whose delay counts: a bi-amp design's one point, a tri-amp design's
// upper one.
std::optional<int> CrossoverIndex(int mode)
{
    if (mode == kBiAmp)
        return 2;
    if (mode == kTriAmp)
        return 1;
    return std::nullopt;
}

// The whole text is a number.
std::optional<float> ParseNumber(const std::string& text)
{
    // strtof skips leading white space, and the loop below allows trailing blanks and tabs, so "
    // 2.5 " is read as 2.5 while "2.5 ms" is refused. Overflowing input becomes infinite and is
    // refused with "inf" and "nan".
    const char* begin = text.c_str();
    char* end = nullptr;
    const float value = std::strtof(begin, &end);
    if (end == begin)
        return std::nullopt;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

bool CrossoverCannotBeRealised(const ICorrectionWizDesign& design)
{
    // Modes without a crossover index give false here. Equal delays still count as realisable.
    const auto k = CrossoverIndex(design.GetMode());
    return k && design.GetMaxCrossoverDelay(*k) < design.GetCrossoverPointDelay(*k);
}

float AllowedMaxDelay(const ICorrectionWizDesign& design)
{
    float allowed = 0;
    if (const auto k = CrossoverIndex(design.GetMode())) {
        allowed = design.GetMaxCrossoverDelay(*k) - design.GetCrossoverPointDelay(*k);
    } else {
        // Without a crossover index the filter length sets the bound, converted from samples to
        // milliseconds: 480 samples at 48000 Hz give 10 ms. A rate of zero or less gives 0 instead
        // of a division by zero.
        const int rate = design.GetSampleRate();
        allowed = rate > 0 ? static_cast<float>(design.GetMaxFilterDelay(rate)) * 1000.0f /
                                 static_cast<float>(rate)
                           : 0.0f;
    }
    // The crossover's own delay can exceed the maximum, which would leave a negative bound that no
    // entry could meet.
    return allowed < 0 ? 0.0f : allowed;
}

float LimitMaxDelay(float maxDelay, float allowed)
{
    // A value within the bound keeps its full precision. One above it falls to the bound rounded
    // down to tenths, so 5 with 2.37 allowed becomes 2.3.
    if (!(maxDelay > allowed))
        return maxDelay;
    // A whisker over the tenths keeps an allowed 2.3 ms, stored as 2.2999999, at 2.3.
    return static_cast<float>(std::floor(static_cast<double>(allowed) * 10.0 + 1e-4) / 10.0);
}

// The crossover test is made here, when the model is built; NextTarget reads the stored answer and
// does not ask the design again.
CCorrectionWizModel::CCorrectionWizModel(ICorrectionWizDesign& design)
    : m_design(design), m_bCrossoverErrorOnly(CrossoverCannotBeRealised(design))
{
}

void CCorrectionWizModel::CopyFlags(int partial, int limitWarning)
{
    m_nPartial = partial;
    m_nLimitWarning = limitWarning;
}

std::optional<int> CCorrectionWizModel::NextTarget(int active) const
{
    if (m_bCrossoverErrorOnly)
        return std::nullopt;
    if (active == kParam)
        return kProgress;
    if (active == kProgress && NeedsPostError())
        return kPostError;
    return std::nullopt;
}

void CCorrectionWizModel::Cancel()
{
    if (m_design.IsWorkerBusy())
        m_design.CancelWorker();
}

CCorrectionWizParamModel::CCorrectionWizParamModel(ICorrectionWizDesign& design) : m_design(design)
{
}

void CCorrectionWizParamModel::Init()
{
    m_fMaxDelay = m_design.GetMaxDelay();
    m_fGDTol = m_design.GetGDTol();
    m_fMagTol = m_design.GetMagTol();
    m_nStepResponseCorr = m_design.GetStepResponseCorr();
    m_fGDRangeMin = m_design.GetGDRangeMin();
    const bool hasSets = m_design.GetCorrectionSetCount() > 0;
    // Overwriting is preselected when the design asks for it and a set exists to overwrite;
    // otherwise the choice falls back to a new set.
    m_nChoice = hasSets && m_design.GetReuseLastSet() ? kOverwrite : kNewSet;
    m_bCanOverwrite = hasSets;
    // The bound must be known before the stored delay is limited to it, and Validate later uses
    // the same bound.
    m_fAllowedMax = AllowedMaxDelay(m_design);
    m_fMaxDelay = LimitMaxDelay(m_fMaxDelay, m_fAllowedMax);
    m_strSetName = m_design.GetNewSetName();
}

void CCorrectionWizParamModel::Activate()
{
    m_strSetName = m_design.GetNewSetName();
}

std::string CCorrectionWizParamModel::Shown(float value)
{
    // Six significant digits hide float noise and drop trailing zeros, so 2.29999995 reads "2.3"
    // and 0 reads "0".
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return text;
}

std::optional<CCorrectionWizParamModel::Failure>
CCorrectionWizParamModel::Validate(const std::string& maxDelay, const std::string& gdTol,
                                   const std::string& magTol)
{
    struct Check
    {
        Field field;
        const std::string& text;
        float high;
    };
    const Check checks[] = {{kMaxDelayField, maxDelay, m_fAllowedMax},
                            {kGDTolField, gdTol, kMaxTolerance},
                            {kMagTolField, magTol, kMaxTolerance}};
    // Values are collected locally and reach the members after the three checks pass, so a failure
    // leaves the earlier values untouched. The first bad field in table order is reported; both
    // ends of a range are accepted.
    float values[3] = {};
    for (int i = 0; i < 3; ++i) {
        const Check& check = checks[i];
        const auto value = ParseNumber(check.text);
        if (!value)
            return Failure{check.field, "Please enter a number."};
        if (*value < 0.0f || *value > check.high)
            return Failure{check.field, "Please enter a number between " + Shown(0.0f) + " and " +
                                            Shown(check.high) + "."};
        values[i] = *value;
    }
    m_fMaxDelay = values[0];
    m_fGDTol = values[1];
    m_fMagTol = values[2];
    return std::nullopt;
}

void CCorrectionWizParamModel::Store()
{
    m_design.SetGDTol(m_fGDTol);
    m_design.SetMagTol(m_fMagTol);
    m_design.SetMaxDelay(m_fMaxDelay);
    // Minimum error.
    m_design.SetOptMethod(1);
    m_design.SetStepResponseCorr(m_nStepResponseCorr);
    m_design.SetGDRangeMin(m_fGDRangeMin);
    m_design.SetReuseLastSet(m_nChoice == kOverwrite);
    m_design.SetPendingSetName(m_strSetName);
}

CCorrectionWizProgressModel::CCorrectionWizProgressModel(CCorrectionWizModel& sheet)
    : CProgress(kStepLines), m_sheet(sheet)
{
}

void CCorrectionWizProgressModel::Init()
{
    SetStepText(0, "Prepare measurement data");
    SetStepText(1, "Calibrating magnitude response");
    SetStepText(2, "Calibrating phase response");
    SetStepText(3, "Finished");
}

void CCorrectionWizProgressModel::Activate()
{
    Init();
    m_nButtons = PSWIZB_BACK;
    m_sheet.Design().StartCalculation();
    SetCurrentStep(0);
    m_nPosition = 0;
    m_bTimer = true;
}

CCorrectionWizProgressModel::Tick CCorrectionWizProgressModel::OnTimer()
{
    // A tick that arrives after the timer was switched off, for example by Leave, asks for the
    // stop again without touching the worker.
    if (!m_bTimer)
        return {true, std::nullopt, false};
    try {
        return Poll();
    } catch (...) {
        // Switching off here means an exception is reported once; later ticks take the early
        // return above.
        m_bTimer = false;
        return {true, std::nullopt, true};
    }
}

CCorrectionWizProgressModel::Tick CCorrectionWizProgressModel::Poll()
{
    ICorrectionWizDesign& design = m_sheet.Design();
    Tick tick;
    if (!design.IsWorkerRunning()) {
        m_bTimer = false;
        tick.stopTimer = true;
        return tick;
    }
    const int before = CurrentStep();
    const int status = design.GetWorkerStatus();
    switch (status) {
    case 0:
    case kTarget:
    case kCorrection:
        // The status doubles as the step number. While it stays the same the bar cycles 0, 5 up to
        // 100, then 105 wraps to 4; a new step restarts it at 0.
        m_nPosition = status == before ? m_nPosition + 5 : 0;
        m_nPosition %= 101;
        SetCurrentStep(status);
        break;
    case kDone:
        m_nPosition = 100;
        SetCurrentStep(kDone);
        // The flags go to the sheet before it is asked about the post-error page, so it answers
        // with this run's results in place.
        m_sheet.CopyFlags(design.GetPartialFlag(), design.GetLimitWarning());
        m_nButtons = PSWIZB_BACK | (m_sheet.NeedsPostError() ? PSWIZB_NEXT : PSWIZB_FINISH);
        m_bTimer = false;
        tick.stopTimer = true;
        break;
    case kError:
        // The timer stays on after an error; polling ends at the first tick that finds the worker
        // no longer running.
        SetCurrentStep(0);
        m_nPosition = 0;
        SetStepText(0, kCorrectionWizError);
        break;
    default:
        break;
    }
    // The pair holds the step before this tick and the one after it, so a jump from 0 to 2 between
    // two polls gives 0 and 2. No range is given when the step stays or falls back.
    if (CurrentStep() > before)
        tick.redraw = std::pair{before, CurrentStep()};
    return tick;
}

void CCorrectionWizProgressModel::Leave()
{
    // The timer goes off before the cancel, so a late tick does not poll a worker that is being
    // stopped.
    m_bTimer = false;
    if (m_sheet.Design().IsWorkerBusy())
        m_sheet.Design().CancelWorker();
}
