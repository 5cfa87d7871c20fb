#pragma once

#include "arraymath/MklObject.h"

#include "common/Instance.h"
#include "common/InstancePtr.h"

#include <atomic>
#include <mutex>
#include <thread>

// The lock of every array: recursive per thread, with a hold count that is the owning
// thread's nesting depth, and an intrusive reference count.
class CMklCriticalSection : public CMklObject, public CInstance
{
    MKL_DECLARE_RUNTIME_CLASS(CMklCriticalSection)
public:
    CMklCriticalSection();
    ~CMklCriticalSection() override;

    int Lock();
    // Takes the lock only when no other thread holds it; the hold count is then raised.
    bool TryLock();
    int Unlock();

    std::int32_t AddRef() override;
    std::int32_t Release() override;

    int GetHoldCount() const { return m_nHolds.load(); }
    bool IsHeldByThisThread() const { return m_owner.load() == std::this_thread::get_id(); }

    int UnwindLock(int holds);
    void UnwindRelease(int refs);

private:
    std::recursive_mutex m_section;
    std::atomic<int> m_nHolds{0};
    std::atomic<std::thread::id> m_owner{};
};

class CMklUnwindObject : public CMklObject
{
    MKL_DECLARE_RUNTIME_CLASS(CMklUnwindObject)
public:
    CMklUnwindObject() = default;
    ~CMklUnwindObject() override = default;
    virtual void Unwind() = 0;
};

// Returns a lock to the holds and references it had when the guard was made, whatever
// happened in between; destroyed during stack unwinding it releases what a failing
// operation still held.
class CMklUnwindSection : public CMklUnwindObject
{
    MKL_DECLARE_RUNTIME_CLASS(CMklUnwindSection)
public:
    explicit CMklUnwindSection(CMklCriticalSection* cs);
    CMklUnwindSection(const CMklUnwindSection&) = delete;
    CMklUnwindSection& operator=(const CMklUnwindSection&) = delete;
    ~CMklUnwindSection() override;

    void Unwind() override;

private:
    TInstancePtr<CMklCriticalSection> m_section;
    int m_nRefs = 0;
    int m_nHolds = 0;
};

// The process-wide walk lock: held only while a walker takes or drops its snapshot and while
// an unwind section records its state. It is the innermost lock: nothing is locked under it.
std::mutex& MklWalkLock();
