/*
 * Makes a held spin button take larger steps the longer it is down.
 */
#include "device/SpinAcceleration.h"

#include <utility>

CSpinAcceleration::CSpinAcceleration(std::vector<Stage> stages) : m_stages(std::move(stages)) {}

std::vector<CSpinAcceleration::Stage> CSpinAcceleration::DelayStages()
{
    return {{2000, 2}, {3000, 4}, {5000, 10}};
}

void CSpinAcceleration::Press(std::uint64_t nowMs)
{
    // Repeated presses must not restart the hold time.
    if (m_bHeld)
        return;
    m_bHeld = true;
    m_pressedMs = nowMs;
}

int CSpinAcceleration::Steps(std::uint64_t nowMs) const
{
    if (!m_bHeld || nowMs < m_pressedMs)
        return 1;
    const std::uint64_t held = nowMs - m_pressedMs;
    int steps = 1;
    // The last stage reached wins, so stages must be in rising order: 3500 ms gives 4 steps.
    for (const Stage& stage : m_stages)
        if (held >= stage.afterMs)
            steps = stage.steps;
    return steps;
}
