#include "pelmo/LiveObject.h"

#include "pelmo/DataLock.h"
#include "pelmo/LiveEnum.h"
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
    // Above 1 the count drops without the lock. The last reference is dropped under the data
    // lock: a node's uncounted pointer lets a thread holding the lock take a new reference on
    // the object, which must not happen between the count reaching 0 and FinalRelease.
    ULONG current = m_nRefs.load(std::memory_order_relaxed);
    while (current > 1)
        if (m_nRefs.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel))
            return current - 1;
    CDataLock lock;
    const ULONG count = m_nRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count != 0)
        return count;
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

CLiveEnum::CLiveEnum() noexcept
{
    PelmoModuleLock();
}

CLiveEnum::~CLiveEnum()
{
    PelmoModuleUnlock();
}

HRESULT CLiveEnum::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IEnumVARIANT))
        return E_NOINTERFACE;
    *object = static_cast<IEnumVARIANT*>(this);
    AddRef();
    return S_OK;
}

ULONG CLiveEnum::AddRef()
{
    return m_count.Increment();
}

ULONG CLiveEnum::Release()
{
    const ULONG count = m_count.Decrement();
    if (count == 0)
        delete this;
    return count;
}
