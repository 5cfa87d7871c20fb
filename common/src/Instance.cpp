#include "common/Instance.h"

#include "common/SorvanException.h"

// The check and the update are one atomic step, so two threads can never both pass the
// guard and take the count past its rule.
std::int32_t CInstance::AddRef()
{
    std::int32_t count = m_nRefCount.load();
    do {
        if (count < 0)
            throw CSorvanException(CSorvanException::kReferenceCount);
    } while (!m_nRefCount.compare_exchange_weak(count, count + 1));
    return count + 1;
}

std::int32_t CInstance::Release()
{
    std::int32_t count = m_nRefCount.load();
    do {
        if (count == 0)
            throw CSorvanException(CSorvanException::kReferenceCount);
    } while (!m_nRefCount.compare_exchange_weak(count, count - 1));
    if (count - 1 == 0)
        Delete();
    return count - 1;
}

CInstance::~CInstance() = default;

void CInstance::Delete()
{
    delete this;
}
