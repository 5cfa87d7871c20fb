/*
 * Keeps the texts and the current position of a list of steps, and works out the look of a line
 * each time it is asked for. Texts come in directly or through one string loader shared by all
 * instances.
 */
#include "widgets/ProgressModel.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<CProgress::StringLoader> g_loader{nullptr};
}

void CProgress::SetStringLoader(StringLoader loader)
{
    g_loader.store(loader);
}

CProgress::CProgress(int stepCount) : m_nStepCount(std::clamp(stepCount, 0, kMaxProgressSteps)) {}

void CProgress::SetStepText(int step, std::string text)
{
    if (step >= 0 && step < m_nStepCount)
        m_strSteps[static_cast<std::size_t>(step)] = std::move(text);
}

void CProgress::LoadStepText(int step, unsigned stringId)
{
    // Read once, so that the test and the call use the same pointer even if the loader is replaced
    // between them. Without a loader the text becomes empty, which hides the line.
    const StringLoader loader = g_loader.load();
    SetStepText(step, loader ? loader(stringId) : std::string());
}

void CProgress::ClearStepTexts()
{
    for (std::string& text : m_strSteps)
        text.clear();
}

StepLine CProgress::Line(int step) const
{
    StepLine line;
    if (step < 0 || step >= m_nStepCount || m_strSteps[static_cast<std::size_t>(step)].empty())
        return line;
    line.visible = true;
    line.text = m_strSteps[static_cast<std::size_t>(step)];
    // The error flag changes the current step only; earlier steps stay done and later ones
    // pending.
    if (step == m_nCurrentStep) {
        line.bold = true;
        line.mark = m_bError ? StepMark::Failed : StepMark::Running;
        if (m_bError)
            line.text += std::string(" (") + kProgressError + ")";
    } else {
        line.mark = step < m_nCurrentStep ? StepMark::Done : StepMark::Pending;
    }
    return line;
}
