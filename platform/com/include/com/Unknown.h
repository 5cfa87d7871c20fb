#pragma once

// IUnknown, the class-factory interface and a counted interface pointer.
#include "com/ComTypes.h"

#include <atomic>
#include <utility>

struct IUnknown
{
    static constexpr IID iid{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

inline constexpr IID IID_IUnknown = IUnknown::iid;

struct IClassFactory : IUnknown
{
    static constexpr IID iid{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

inline constexpr IID IID_IClassFactory = IClassFactory::iid;

namespace com {

// The IID of an interface type: every interface declares it as its static member `iid`.
template <class Interface> constexpr const IID& IidOf() noexcept
{
    return Interface::iid;
}

// Holds one reference to an interface. Assignment takes the new reference before dropping
// the old one, so assigning a pointer to itself is harmless.
template <class T> class ComPtr
{
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    ComPtr(T* pointer) noexcept : m_p(pointer)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr()
    {
        if (m_p)
            m_p->Release();
    }

    ComPtr& operator=(T* pointer) noexcept
    {
        if (pointer)
            pointer->AddRef();
        T* old = std::exchange(m_p, pointer);
        if (old)
            old->Release();
        return *this;
    }
    ComPtr& operator=(const ComPtr& other) noexcept { return *this = other.m_p; }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept
    {
        Release();
        return *this;
    }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    operator T*() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // For out parameters: drops the current reference and gives the slot to fill.
    T** Put() noexcept
    {
        Release();
        return &m_p;
    }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    // Takes over a reference without adding one.
    void Attach(T* pointer) noexcept
    {
        T* old = std::exchange(m_p, pointer);
        if (old)
            old->Release();
    }
    // Gives the reference away without releasing it.
    T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    void Release() noexcept
    {
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
    }

    HRESULT CopyTo(T** out) const noexcept
    {
        if (out == nullptr)
            return E_POINTER;
        *out = m_p;
        if (m_p)
            m_p->AddRef();
        return S_OK;
    }

    template <class U> HRESULT QueryInterface(U** out) const noexcept
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (m_p == nullptr)
            return E_POINTER;
        return m_p->QueryInterface(IidOf<U>(), reinterpret_cast<void**>(out));
    }

private:
    T* m_p = nullptr;
};

// Queries `from` for U and returns the result as a ComPtr (empty when refused or null).
template <class U, class T> ComPtr<U> QueryAs(T* from) noexcept
{
    ComPtr<U> result;
    if (from)
        from->QueryInterface(IidOf<U>(), result.PutVoid());
    return result;
}

// QueryInterface for an object that is reached through one interface pointer: `self`, with a
// reference taken, for IUnknown and each of `iids`; E_NOINTERFACE and a null object otherwise.
template <class Interface, class... Iid>
HRESULT QueryInterfaceOf(Interface* self, REFIID riid, void** object, const Iid&... iids) noexcept
{
    if (object == nullptr)
        return E_POINTER;
    if (!IsEqualIID(riid, IID_IUnknown) && !(IsEqualIID(riid, iids) || ...)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = self;
    self->AddRef();
    return S_OK;
}

// Whether two interface pointers belong to one COM object (same IUnknown identity).
bool IsSameObject(IUnknown* a, IUnknown* b) noexcept;

// An atomic reference count for objects that implement interfaces by hand.
class ReferenceCount
{
public:
    ULONG Increment() noexcept { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Decrement() noexcept { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    ULONG Value() const noexcept { return m_count.load(std::memory_order_relaxed); }

private:
    std::atomic<ULONG> m_count{0};
};

} // namespace com
