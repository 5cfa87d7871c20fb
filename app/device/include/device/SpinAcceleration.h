#pragma once

// How far one repeat of a held spin arrow moves: the longer the arrow is held, the more steps
// each repeat takes, so a long range is crossed quickly without losing the single step.
#include <cstdint>
#include <vector>

class CSpinAcceleration
{
public:
    struct Stage
    {
        std::uint64_t afterMs; // held at least this long
        int steps;
    };
    // Stages in rising order of time; one step before the first.
    explicit CSpinAcceleration(std::vector<Stage> stages);
    // The delay spins: 2 steps after 2 s, 4 after 3 s and 10 after 5 s.
    static std::vector<Stage> DelayStages();

    // An arrow (mouse button or key) went down: a hold starts, unless one is running.
    void Press(std::uint64_t nowMs);
    void Release() { m_bHeld = false; }
    bool IsHeld() const { return m_bHeld; }
    // The steps of one repeat now; 1 without a hold.
    int Steps(std::uint64_t nowMs) const;

private:
    std::vector<Stage> m_stages;
    bool m_bHeld = false;
    std::uint64_t m_pressedMs = 0;
};
