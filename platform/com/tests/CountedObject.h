/*
 * Lets a test follow reference counting from outside: References reads the count, and the last
 * Release adds one to a counter the caller supplies.
 */
#pragma once

#include "com/Unknown.h"

// A bare COM object that counts its references and reports its deletion.
class CountedObject final : public IUnknown
{
public:
    explicit CountedObject(int* deleted = nullptr) : m_deleted(deleted) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return com::QueryInterfaceOf(static_cast<IUnknown*>(this), riid, object);
    }
    ULONG AddRef() override { return m_count.Increment(); }
    ULONG Release() override
    {
        // The count is held in a local because no member may be read after delete this.
        const ULONG left = m_count.Decrement();
        if (left == 0) {
            if (m_deleted)
                ++*m_deleted;
            delete this;
        }
        return left;
    }
    ULONG References() const { return m_count.Value(); }

private:
    ~CountedObject() = default;
    com::ReferenceCount m_count;
    int* m_deleted;
};
