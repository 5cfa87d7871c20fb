#pragma once

// Atomic operations on plain LONG counters, for fields that the data layout keeps as LONG
// (wizard and job counters, commands in flight) and that several threads change.
#include "win/WinTypes.h"

#include <atomic>

// The new value.
inline LONG InterlockedIncrement(LONG* target)
{
    return std::atomic_ref<LONG>(*target).fetch_add(1) + 1;
}

inline LONG InterlockedDecrement(LONG* target)
{
    return std::atomic_ref<LONG>(*target).fetch_sub(1) - 1;
}

// The old value.
inline LONG InterlockedExchange(LONG* target, LONG value)
{
    return std::atomic_ref<LONG>(*target).exchange(value);
}

inline LONG InterlockedExchangeAdd(LONG* target, LONG value)
{
    return std::atomic_ref<LONG>(*target).fetch_add(value);
}

// Stores `exchange` when the value equals `comparand`; returns the value found.
inline LONG InterlockedCompareExchange(LONG* target, LONG exchange, LONG comparand)
{
    std::atomic_ref<LONG>(*target).compare_exchange_strong(comparand, exchange);
    return comparand;
}
