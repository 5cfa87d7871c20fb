#pragma once

// The reference count and module lock that every live data-model object (item, collection,
// root, enumerator) carries. The count is atomic: the last reference may be dropped on any
// thread, while another thread still works with the object.
#include "win/WinTypes.h"

#include <atomic>

class CLiveObject
{
public:
    CLiveObject(const CLiveObject&) = delete;
    CLiveObject& operator=(const CLiveObject&) = delete;

protected:
    // A live object counts in the module's lock count from construction to destruction.
    CLiveObject() noexcept;
    virtual ~CLiveObject();

    ULONG AddReference() noexcept;
    // At 0 the object's FinalRelease runs and the object is deleted, both under the data lock.
    // References taken and dropped again inside FinalRelease do not start a second one.
    ULONG ReleaseReference();
    ULONG ReferenceCount() const noexcept { return m_nRefs.load(); }

    virtual void FinalRelease() {}

private:
    std::atomic<ULONG> m_nRefs{0};
};
