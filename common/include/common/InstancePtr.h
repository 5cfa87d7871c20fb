/*
 * Keeps a counted object alive by holding one reference to it and giving that back when another
 * object is stored or the pointer dies. Raw pointers and copies go through Assign, which takes a
 * new reference; moves hand over the existing one and leave the source null. Null is a valid state
 * that get and the tests for null accept, while * and -> go through Deref and throw on it.
 */
#pragma once

#include "common/Instance.h"
#include "common/SorvanException.h"

#include <type_traits>
#include <utility>

// Smart pointer holding one CInstance reference. The new object is referenced and stored
// before the old one is released, so an object released to 0 is never reachable through it.
template <class T>
class TInstancePtr
{
public:
    TInstancePtr() noexcept = default;
    TInstancePtr(T* p) { Assign(p); }
    TInstancePtr(const TInstancePtr& other) { Assign(other.m_p); }
    TInstancePtr(TInstancePtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TInstancePtr(const TInstancePtr<U>& other)
    {
        Assign(other.get());
    }
    ~TInstancePtr()
    {
        if (m_p)
            m_p->Release();
    }

    TInstancePtr& operator=(T* p)
    {
        Assign(p);
        return *this;
    }
    TInstancePtr& operator=(const TInstancePtr& other)
    {
        Assign(other.m_p);
        return *this;
    }
    TInstancePtr& operator=(TInstancePtr&& other)
    {
        if (this != &other) {
            // If both pointers held the same object at count 2, the release below leaves 1, held
            // by this one.
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }

    void Assign(T* p)
    {
        // Storing the object already held leaves the count alone. The constructors come here with
        // m_p still null.
        if (p == m_p)
            return;
        if (p)
            p->AddRef();
        T* old = std::exchange(m_p, p);
        if (old)
            old->Release();
    }

    T* operator->() const { return &Deref(); }
    T& operator*() const { return Deref(); }
    T* get() const noexcept { return m_p; }
    bool IsNull() const noexcept { return m_p == nullptr; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

private:
    T& Deref() const
    {
        if (!m_p)
            throw CSorvanException(CSorvanException::kMissingObject);
        return *m_p;
    }

    T* m_p = nullptr;
};
