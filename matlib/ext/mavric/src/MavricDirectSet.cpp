#include "MavricStore.h"

// The program's direct write into the channel, from any thread. It takes only the module's own
// lock, never the numerical-library lock, so a cancel is never held up by a running design.
extern "C" __attribute__((visibility("default"))) void MavricDirectSet(double key, double value)
{
    std::lock_guard lock(mavric::storeMutex());
    mavric::store().set(key, value);
}
