#pragma once

#include "common/SorvanException.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// Reference counting for objects whose count changes inside their own recursive lock. The
// caller deletes the object only after ReleaseUnderLock has returned, so no thread is ever
// inside a destroyed lock.
inline std::int32_t AddRefUnderLock(std::recursive_mutex& lock, std::atomic<std::int32_t>& count)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (count.load() < 0)
        throw CSorvanException(CSorvanException::kReferenceCount);
    return ++count;
}

inline std::int32_t ReleaseUnderLock(std::recursive_mutex& lock, std::atomic<std::int32_t>& count)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (count.load() == 0)
        throw CSorvanException(CSorvanException::kReferenceCount);
    return --count;
}
