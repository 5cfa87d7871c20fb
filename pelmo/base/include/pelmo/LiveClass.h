#pragma once

// What the item, collection and root templates share: the instance-creation function of a
// class T and the data lock around every interface method.
#include "pelmo/DataLock.h"

#include "win/WinTypes.h"

#include <new>

template <class T> class CLiveClass
{
public:
    // The instance-creation function of the class.
    static HRESULT CreateInstance(REFIID riid, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        T* created = new (std::nothrow) T();
        if (!created)
            return E_OUTOFMEMORY;
        created->AddRef();
        HRESULT hr = created->FinalConstruct();
        if (SUCCEEDED(hr))
            hr = created->QueryInterface(riid, object);
        created->Release();
        return hr;
    }

protected:
    CLiveClass() = default;
    ~CLiveClass() = default;

    template <class F> static HRESULT Locked(F&& body)
    {
        CDataLock lock;
        return body();
    }
};
