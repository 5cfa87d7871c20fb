#pragma once

// The count of objects that use the device: while it is above 0 the control panel neither polls
// the device nor restores its filtering.

// The present count.
long DeviceBusyCount();

// Holds one count for its lifetime.
class CDeviceBusy
{
public:
    CDeviceBusy();
    ~CDeviceBusy();
    CDeviceBusy(const CDeviceBusy&) = delete;
    CDeviceBusy& operator=(const CDeviceBusy&) = delete;
};
