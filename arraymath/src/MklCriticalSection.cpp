#include "arraymath/MklCriticalSection.h"


MKL_IMPLEMENT_RUNTIME_CLASS(CMklCriticalSection, CMklObject)
MKL_IMPLEMENT_RUNTIME_CLASS(CMklUnwindObject, CMklObject)
MKL_IMPLEMENT_RUNTIME_CLASS(CMklUnwindSection, CMklUnwindObject)

std::mutex& MklWalkLock()
{
    static std::mutex walkLock;
    return walkLock;
}

CMklCriticalSection::CMklCriticalSection() = default;

CMklCriticalSection::~CMklCriticalSection()
{
    // Only the owning thread can give its holds back.
    if (IsHeldByThisThread())
        while (m_nHolds.load() > 0)
            Unlock();
}

int CMklCriticalSection::Lock()
{
    m_section.lock();
    m_owner.store(std::this_thread::get_id());
    return ++m_nHolds;
}

bool CMklCriticalSection::TryLock()
{
    if (!m_section.try_lock())
        return false;
    m_owner.store(std::this_thread::get_id());
    ++m_nHolds;
    return true;
}

int CMklCriticalSection::Unlock()
{
    // Leaving a section this thread does not hold would corrupt it.
    if (!IsHeldByThisThread())
        return m_nHolds.load();
    const int remaining = --m_nHolds;
    if (remaining == 0)
        m_owner.store(std::thread::id());
    m_section.unlock();
    return remaining;
}

// The count is atomic and takes no lock: a reference can be taken or dropped while any
// other lock is held, so counting never adds an edge to the lock order.
std::int32_t CMklCriticalSection::AddRef()
{
    return CInstance::AddRef();
}

std::int32_t CMklCriticalSection::Release()
{
    return CInstance::Release();
}

int CMklCriticalSection::UnwindLock(int holds)
{
    int result = 0;
    if (!IsHeldByThisThread())
        return result;
    while (m_nHolds.load() > holds)
        result = Unlock();
    return result;
}

void CMklCriticalSection::UnwindRelease(int refs)
{
    while (m_nRefCount.load() > refs)
        Release();
}

CMklUnwindSection::CMklUnwindSection(CMklCriticalSection* cs) : m_section(cs)
{
    if (!cs)
        return;
    // The section is entered before the walk lock, so the walk lock never waits on it.
    cs->Lock();
    std::lock_guard<std::mutex> walk(MklWalkLock());
    m_nRefs = cs->GetRefCount();
    m_nHolds = cs->Unlock();
}

CMklUnwindSection::~CMklUnwindSection()
{
    if (m_section)
        Unwind();
}

void CMklUnwindSection::Unwind()
{
    CMklCriticalSection& cs = *m_section;
    cs.UnwindLock(m_nHolds);
    cs.UnwindRelease(m_nRefs);
}
