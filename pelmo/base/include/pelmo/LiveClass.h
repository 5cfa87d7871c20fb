#pragma once

// What the item, collection and root templates share: the instance-creation function of a
// class T, the interfaces every data-model object answers, and the data lock around every
// interface method.
#include "pelmo/BaseInterfaces.h"
#include "pelmo/DataLock.h"

#include "com/ErrorInfo.h"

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

    // The class interface answers for IUnknown, IDispatch, the base interface (_Collectable,
    // _Collection or _Root) and itself; E_NOINTERFACE leaves the rest to the caller.
    template <class IClass, class Self>
    static HRESULT QueryClassInterface(Self* self, REFIID riid, const IID& baseIid, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, baseIid) || IsEqualIID(riid, IClass::iid))
            *object = static_cast<IClass*>(self);
        else if (IsEqualIID(riid, IID_ISupportErrorInfo))
            *object = static_cast<ISupportErrorInfo*>(self);
        else if (IsEqualIID(riid, IObjectBaseAccess::iid))
            *object = static_cast<IObjectBaseAccess*>(self);
        else
            return E_NOINTERFACE;
        self->AddRef();
        return S_OK;
    }

    template <class F> static HRESULT Locked(F&& body)
    {
        CDataLock lock;
        return body();
    }
};
