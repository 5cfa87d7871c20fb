#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A manual-reset event: once set it stays set, releasing every waiter, until reset.
class LinkEvent
{
public:
    explicit LinkEvent(bool initiallySet = false) : m_bSet(initiallySet) {}

    void Set()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bSet = true;
        }
        m_changed.notify_all();
    }

    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSet = false;
    }

    bool IsSet() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bSet;
    }

    // True when the event was set within the bound.
    bool Wait(std::uint32_t timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return m_bSet; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bSet;
};
