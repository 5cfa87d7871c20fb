#pragma once

// Waits for something another thread or process brings about: polls until it holds or the time
// is up, and looks once more at the end so that a late success still counts.
#include <chrono>
#include <thread>

namespace sorvan::testing {

template <class Condition> bool WaitFor(Condition condition, int timeoutMs, int pollMs = 2)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return condition();
}

} // namespace sorvan::testing
