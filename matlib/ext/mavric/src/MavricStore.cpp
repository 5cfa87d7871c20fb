/*
 * Backs the module's table with an ordered map. NaN has no place in that order, so set ignores it
 * and get reports nothing found before the map is touched.
 */
#include "MavricStore.h"

#include <cmath>

namespace mavric {

void MavricStore::set(double key, double value)
{
    if (std::isnan(key))
        return;
    m_values[key] = value;
}

std::optional<double> MavricStore::get(double key) const
{
    if (std::isnan(key))
        return std::nullopt;
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

std::mutex& storeMutex()
{
    // Built once on the first call, even when threads race to it.
    static std::mutex mutex;
    return mutex;
}

MavricStore& store()
{
    static MavricStore table;
    return table;
}

} // namespace mavric
