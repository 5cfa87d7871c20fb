/*
 * Keeps a process-wide job count in an atomic, so threads can change it without a lock.
 */
#include "device/DeviceJobCounter.h"

#include <atomic>

namespace {

std::atomic<long> g_nDeviceJobs{0};

} // namespace

long DeviceJobCounter::Increment() { return ++g_nDeviceJobs; }

long DeviceJobCounter::Decrement() { return --g_nDeviceJobs; }

long DeviceJobCounter::Get() { return g_nDeviceJobs.load(); }
