/*
 * Keeps the order of the steps in the design step bar and decides where the user can go from the
 * current one. Rebuild sets the list from the mode and the number of result groups, and the
 * navigation methods then move m_nCurrent within it. The functions in design_steps hold no state:
 * they turn stored values into slider positions and UTF-8 table text, and read the figures from
 * correction objects. A failed COM read leaves them as an exception.
 */
#include "design/DesignStepBarModel.h"

#include "design/DesignPlots.h"
#include "design/ItemDispatch.h"

#include "com/Variant.h"
#include "pelmo/TypeLibEnums.h"
#include "shell/ComError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The step stays in m_steps for these modes as well. Only Neighbour passes over it, so positions
// in the list do not depend on the mode.
bool SkipsCrossover(int mode)
{
    return mode == kDesignSingleAmp || mode == kDesignSubwoofer;
}

// Text beyond 63 characters is cut off, which is enough for the short labels here. The arguments
// must match the format, as nothing checks them.
template <class... Args> std::string Format(const char* format, Args... args)
{
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

} // namespace

// The four fixed steps come first, followed by one step per group numbered from kStepResultsBase +
// 1.
void DesignStepBarModel::Rebuild(int mode, int groups)
{
    m_nMode = mode;
    m_steps = {kStepWindow, kStepSmoothing, kStepCrossover, kStepLimits};
    for (int n = 1; n <= groups; ++n)
        m_steps.push_back(kStepResultsBase + n);
    // A removed group's step leaves the user on the nearest step before it.
    if (std::find(m_steps.begin(), m_steps.end(), m_nCurrent) == m_steps.end()) {
        // The loop keeps the last step below the current one, so it needs the ids in m_steps to be
        // in ascending order. If the user is on group 3 and only one group remains, the result is
        // kStepResultsBase + 1.
        int kept = kStepWindow;
        for (int step : m_steps)
            if (step < m_nCurrent)
                kept = step;
        m_nCurrent = kept;
    }
}

// Subtracts the four fixed steps that Rebuild puts in front. Adding a fixed step there means
// changing this number too.
int DesignStepBarModel::GetGroupCount() const
{
    return static_cast<int>(m_steps.size()) - 4;
}

// The direction must be 1 or -1. For a single amp, going forward from smoothing passes over the
// crossover step and returns the limits step. Past either end the result is empty. The index is
// signed so that a step back from 0 gives -1 and ends the loop.
std::optional<int> DesignStepBarModel::Neighbour(int direction) const
{
    const auto at = std::find(m_steps.begin(), m_steps.end(), m_nCurrent);
    if (at == m_steps.end())
        return std::nullopt;
    auto index = at - m_steps.begin();
    const auto count = static_cast<std::ptrdiff_t>(m_steps.size());
    for (index += direction; index >= 0 && index < count; index += direction) {
        const int step = m_steps[static_cast<std::size_t>(index)];
        if (step == kStepCrossover && SkipsCrossover(m_nMode))
            continue;
        return step;
    }
    return std::nullopt;
}

// At the end of the list the current step stays and the result is false.
bool DesignStepBarModel::GoNext()
{
    const std::optional<int> step = NextStep();
    if (step)
        m_nCurrent = *step;
    return step.has_value();
}

bool DesignStepBarModel::GoBack()
{
    const std::optional<int> step = PrevStep();
    if (step)
        m_nCurrent = *step;
    return step.has_value();
}

// Refuses a step that is not in the list, such as that of a removed group, so m_nCurrent keeps
// pointing at a listed step.
bool DesignStepBarModel::ShowStep(int step)
{
    if (std::find(m_steps.begin(), m_steps.end(), step) == m_steps.end())
        return false;
    m_nCurrent = step;
    return true;
}

// The upper bound keeps out the result steps, since their ids begin one above kStepResultsBase.
bool DesignStepBarModel::CanFinish(const FinishConditions& c) const
{
    // The correction is designed from the smoothing, crossover or limits step only.
    const bool designStep = m_nCurrent >= 1 && m_nCurrent <= kStepResultsBase;
    return c.hasWorker && c.running && !c.designPending && !c.cancelled &&
           !c.correctionWizardOpen && designStep;
}

bool DesignStepBarModel::CanVerify(const VerifyConditions& c)
{
    return !c.designPending && c.groups > 0 && !c.measureWizardOpen && c.canLaunchVerify;
}

namespace design_steps {

// Rounds to the nearest position, since cutting off could move the slider down by one when a value
// from SmoothingOfPosition comes back slightly low. Values outside 0 to 1 end at the nearest end
// of the slider.
int SmoothingPosition(float measSmooth)
{
    const long position = std::lround(measSmooth * kSmoothingMaximum);
    return static_cast<int>(std::clamp(position, 0L, static_cast<long>(kSmoothingMaximum)));
}

float SmoothingOfPosition(int position)
{
    // The cast comes before the division, so the fraction is kept even if the maximum is an
    // integer.
    return static_cast<float>(position) / kSmoothingMaximum;
}

// The position is printed as it is, so the label is a true percentage only while kSmoothingMaximum
// is 100.
std::string SmoothingLabel(int position)
{
    return Format("%d%%", position);
}

// The order here defines the index that CrossoverChoiceIndex returns. The list is built once, so
// the reference stays valid.
const std::vector<CrossoverChoice>& CrossoverChoices()
{
    static const std::vector<CrossoverChoice> choices{{"Linear-phase", PQ_LINEAR_PHASE},
                                                      {"No Crossovers", PQ_NONE}};
    return choices;
}

// Returns -1 for a type that is not offered as a choice.
int CrossoverChoiceIndex(LONG type)
{
    const auto& choices = CrossoverChoices();
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].type == type)
            return static_cast<int>(i);
    return -1;
}

bool ShowsLowerCrossover(int mode)
{
    return mode == kDesignTriAmp;
}

// The number depends on the mode as well as the control. The controls ending in 2 give 2 for
// bi-amp and 1 for tri-amp, and those ending in 1 give 0 for tri-amp only. An empty result means
// the readout shows no crossover in this mode.
std::optional<int> CrossoverOfReadout(unsigned control, int mode)
{
    switch (control) {
    case IDC_XOVER_FREQ_2:
    case IDC_XOVER_SLOPE_2:
    case IDC_XOVER_DELAY_2:
    case IDC_XOVER_MAXDELAY_2:
        if (mode == kDesignBiAmp)
            return 2;
        if (mode == kDesignTriAmp)
            return 1;
        return std::nullopt;
    case IDC_XOVER_FREQ_1:
    case IDC_XOVER_SLOPE_1:
    case IDC_XOVER_DELAY_1:
    case IDC_XOVER_MAXDELAY_1:
        if (mode == kDesignTriAmp)
            return 0;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The order must match the values that ResultRowOf puts in a row.
const ResultRow& ResultColumns()
{
    static const ResultRow columns{"Filter", "Delay", "Mag", "GD"};
    return columns;
}

const ParameterRow& ParameterColumns()
{
    static const ParameterRow columns{"Parameter", "Value"};
    return columns;
}

// The bytes C2 B1 are the plus-minus sign in UTF-8. A hex escape runs on through any hex digits
// after it, so a letter from a to f must not follow directly. A delay of 12.34 reads "12.3ms".
ResultRow ResultRowOf(const CorrectionFigures& figures)
{
    return {figures.name, Format("%.1fms", figures.actDelay),
            Format("\xC2\xB1%.1fdB", figures.actMagError),
            Format("\xC2\xB1%.1fms", figures.actGDError)};
}

// 0 stands for automatic, and 3 reads "3.x+". The number is rounded, so 2.6 also gives "3.x+".
std::string FirmwareTargetText(float target)
{
    return target == 0.0f ? std::string("Auto") : Format("%.0f.x+", target);
}

// Each row follows the order of ParameterColumns. Any method other than PQ_OM_MINERROR is shown as
// "Min delay", and a smoothing of 0.25 reads "25 %".
std::vector<ParameterRow> ParameterRowsOf(const TemplateFigures& f)
{
    return {
        {"Sample rate", Format("%.0f Hz", f.sampleRate)},
        {"GD Tolerance", Format("\xC2\xB1%.1f ms", f.gdTol)},
        {"Mag Tolerance", Format("\xC2\xB1%.1f dB", f.magTol)},
        {"Max Delay", Format("%.1f ms", f.maxDelay)},
        {"Firmware Target", FirmwareTargetText(f.fwTarget)},
        {"Optimize for", f.optMethod == PQ_OM_MINERROR ? "Min error" : "Min delay"},
        {"Smoothing", Format("%d %%", static_cast<int>(std::lround(f.measSmooth * 100)))},
        {"Truncation", Format("%.1f ms", f.measureEnd)},
    };
}

// Groups and their children count from 1, and a number outside that range gives an empty list.
// Children that do not offer ICorrection are left out.
std::vector<com::ComPtr<ICorrection>> CorrectionsOfGroup(const CLinkArray& groups, int n)
{
    std::vector<com::ComPtr<ICorrection>> corrections;
    if (n < 1 || n > groups.GetCount())
        return corrections;
    const CLinkArray children = groups.GetItem(n).GetChildren();
    for (int c = 1; c <= children.GetCount(); ++c)
        if (auto correction = com::QueryAs<ICorrection>(children.GetItem(c).GetTarget().Get()))
            corrections.push_back(std::move(correction));
    return corrections;
}

// The pointer must not be null. The first read that fails throws, so the caller gets either all
// the figures or none.
CorrectionFigures ReadCorrectionFigures(ICorrection* correction)
{
    CorrectionFigures figures;
    figures.name = CItemDispatch(correction).GetName();
    ThrowIfFailed(correction->get_ActDelay(&figures.actDelay));
    ThrowIfFailed(correction->get_ActMagError(&figures.actMagError));
    ThrowIfFailed(correction->get_ActGDError(&figures.actGDError));
    return figures;
}

TemplateFigures ReadTemplateFigures(ICorrection* correction)
{
    TemplateFigures f;
    // The rate is read as a LONG, the type the getter writes, and then converted to the type of
    // the field.
    LONG rate = 0;
    ThrowIfFailed(correction->get_SampleRate(&rate));
    f.sampleRate = rate;
    ThrowIfFailed(correction->get_GDTol(&f.gdTol));
    ThrowIfFailed(correction->get_MagTol(&f.magTol));
    ThrowIfFailed(correction->get_MaxDelay(&f.maxDelay));
    ThrowIfFailed(correction->get_FWTarget(&f.fwTarget));
    ThrowIfFailed(correction->get_OptMethod(&f.optMethod));
    ThrowIfFailed(correction->get_MeasSmooth(&f.measSmooth));
    ThrowIfFailed(correction->get_MeasureEnd(&f.measureEnd));
    return f;
}

// A correction counts as verified once it holds a verification measurement. An unset value can
// come back as either VT_EMPTY or VT_NULL, so both are checked.
bool IsVerified(ICorrection* correction)
{
    com::ComVariant measured;
    ThrowIfFailed(correction->get_VerifyMeas(&measured));
    return V_VT(&measured) != VT_EMPTY && V_VT(&measured) != VT_NULL;
}

// Follows the order of the list and passes over null entries. Null as the result means nothing is
// left to verify.
com::ComPtr<ICorrection> FirstUnverified(const std::vector<com::ComPtr<ICorrection>>& corrections)
{
    for (const auto& correction : corrections)
        if (correction && !IsVerified(correction.Get()))
            return correction;
    return nullptr;
}

} // namespace design_steps
