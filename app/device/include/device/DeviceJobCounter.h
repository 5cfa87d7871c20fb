#pragma once

// The program-wide count of running device jobs: measurements, configuration jobs and the
// firmware upgrade. While it is above 0 the I/O manager leaves the device's filtering alone.
class DeviceJobCounter
{
public:
    // Each returns the count after the change.
    static long Increment();
    static long Decrement();
    static long Get();
};
