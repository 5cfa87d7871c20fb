/*
 * Keeps one atomic count that the CDeviceBusy constructor raises and the destructor lowers, for
 * DeviceBusyCount to read.
 */
#include "measure/DeviceBusy.h"

#include <atomic>

namespace {

std::atomic<long>& Count()
{
    static std::atomic<long> count{0};
    return count;
}

} // namespace

long DeviceBusyCount() { return Count().load(std::memory_order_acquire); }

CDeviceBusy::CDeviceBusy() { Count().fetch_add(1, std::memory_order_acq_rel); }

CDeviceBusy::~CDeviceBusy() { Count().fetch_sub(1, std::memory_order_acq_rel); }
