#pragma once

#include <atomic>
#include <cstdint>

// Intrusive reference-count base. A new object has count 0; whoever stores it takes the first
// reference. The count is atomic so that objects can be shared between threads.
class CInstance
{
public:
    CInstance() noexcept = default;
    // A copy is a new object: it starts unowned, whatever the source's count was.
    CInstance(const CInstance&) noexcept {}
    CInstance& operator=(const CInstance&) noexcept { return *this; }

    virtual std::int32_t AddRef();
    virtual std::int32_t Release();
    virtual ~CInstance();
    virtual void Delete();

    std::int32_t GetRefCount() const noexcept { return m_nRefCount.load(); }

protected:
    std::atomic<std::int32_t> m_nRefCount{0};
};
