#pragma once

#include <map>
#include <mutex>
#include <optional>

namespace mavric {

// The module's process-wide table of numbers under numeric keys. Every access from either
// entry point happens under storeMutex(); callers hold it for their whole call.
// Lock order: the program's numerical-library lock, when held, comes before storeMutex(); no
// other lock is taken while storeMutex() is held.
class MavricStore
{
public:
    // Keys compare as doubles: a NaN key equals nothing, so it is neither stored nor found.
    void set(double key, double value);
    std::optional<double> get(double key) const;

private:
    std::map<double, double> m_values;
};

std::mutex& storeMutex();
MavricStore& store(); // only with storeMutex() held

} // namespace mavric
