#include "pelmo/LiveObject.h"

#include "pelmo/DataLock.h"
#include "pelmo/PelmoModule.h"

namespace {

// Held while FinalRelease runs, so that a temporary reference cannot bring the count to 0.
constexpr ULONG kReleasing = 0x40000000u;

} // namespace

CLiveObject::CLiveObject() noexcept
{
    PelmoModuleLock();
}

CLiveObject::~CLiveObject()
{
    PelmoModuleUnlock();
}

ULONG CLiveObject::AddReference() noexcept
{
    return m_nRefs.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG CLiveObject::ReleaseReference()
{
    const ULONG count = m_nRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count != 0)
        return count;
    CDataLock lock;
    m_nRefs.store(kReleasing);
    try {
        FinalRelease();
    } catch (...) {
        delete this;
        throw;
    }
    delete this;
    return 0;
}
