/*
 * Turns COM calls on a root into work on the state CRootBase holds. The file, settings and lookup
 * methods each pass a lambda to Locked, and the HRESULT of the CRootBase member called inside
 * becomes the client's answer. Identity, reference counting, event sinks and connection points are
 * answered directly, outside Locked. QueryInterface hands out the interface bases of the one
 * object, and FinalRelease takes the shared state down in a fixed order.
 */
#pragma once

// The template both root classes are built on. T derives from CRootImpl<T, IClass>, where
// IClass is its class interface (derived from _Root), and supplies the root hooks of CRootBase
// and its class values.
#include "pelmo/DataLock.h"
#include "pelmo/LiveClass.h"
#include "pelmo/LiveObject.h"
#include "pelmo/RootBase.h"

#include "com/ErrorInfo.h"

template <class T, class IClass>
class CRootImpl : public com::DispatchImpl<IClass>,
                  public ISupportErrorInfo,
                  public IConnectionPointContainer,
                  public IPelmoEventRoot,
                  public IObjectBaseAccess,
                  public CRootBase,
                  public CLiveObject,
                  public CLiveClass<T>
{
public:
    using ClassInterface = IClass;
    // UnknownToObject queries for this IID and casts the result down to T, so QueryInterface must
    // answer it with the IClass base of the object.
    static const IID& ClassInterfaceId() { return IClass::iid; }

    using CLiveClass<T>::CreateInstance;

    // ISupportErrorInfo and IConnectionPointContainer bring IUnknown bases of their own, so a
    // direct conversion would be ambiguous. Going through IClass gives the same pointer each time,
    // which identity comparisons need.
    IDispatch* Identity() override { return static_cast<IClass*>(this); }
    const IID& ClassIid() const override { return IClass::iid; }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        const HRESULT hr =
            this->template QueryClassInterface<IClass>(this, riid, IID__Root, object);
        // Only E_NOINTERFACE goes on to the root's extra interfaces; any other result, success
        // included, is returned without a further AddRef here.
        if (hr != E_NOINTERFACE)
            return hr;
        // Each interface base sits at its own address in the object, and void** converts nothing,
        // so the cast must name the interface asked for.
        if (IsEqualIID(riid, IID_IConnectionPointContainer))
            *object = static_cast<IConnectionPointContainer*>(this);
        else if (IsEqualIID(riid, IPelmoEventRoot::iid))
            *object = static_cast<IPelmoEventRoot*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // This one override serves the IUnknown part of every interface base, so references taken
    // through different interfaces share a count.
    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override { return ReleaseReference(); }

    CObjectBase* ObjectBase() override { return nullptr; }
    CRootBase* RootBase() override { return this; }

    CObjectStore* GetObjectStore() override { return &m_store; }
    std::vector<com::ComPtr<IDispatch>> GetEventSinks() override
    {
        // The list holds its own references, so a sink that disconnects while events are being
        // delivered stays alive until the list goes. Sinks without IDispatch are left out.
        std::vector<com::ComPtr<IDispatch>> sinks;
        for (const auto& sink : m_connectionPoint.Sinks())
            if (auto dispatch = com::QueryAs<IDispatch>(sink.Get()))
                sinks.push_back(dispatch);
        return sinks;
    }

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        return com::EnumerateConnectionPoints({&m_connectionPoint}, points);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override
    {
        return com::FindConnectionPointIn({&m_connectionPoint}, riid, point);
    }

    HRESULT OpenFile(BSTR path) override
    {
        // The qualification is needed: a plain OpenFile would find this override and call itself
        // without end. The same holds for the other members whose names match in both classes.
        return Locked([&] { return CRootBase::OpenFile(path); });
    }
    HRESULT SaveFile() override
    {
        return Locked([&] { return CRootBase::SaveFile(); });
    }
    HRESULT CloseFile() override
    {
        return Locked([&] { return CRootBase::CloseFile(); });
    }
    HRESULT SaveFileAs(BSTR path) override
    {
        return Locked([&] { return CRootBase::SaveFileAs(path); });
    }
    HRESULT get_AccessMode(LONG* pVal) override
    {
        return Locked([&] { return GetAccessMode(pVal); });
    }
    HRESULT put_AccessMode(LONG newVal) override
    {
        return Locked([&] { return PutAccessMode(newVal); });
    }
    HRESULT get_SafeArrayType(LONG* pVal) override
    {
        return Locked([&] { return GetSafeArrayType(pVal); });
    }
    HRESULT put_SafeArrayType(LONG newVal) override
    {
        return Locked([&] { return PutSafeArrayType(newVal); });
    }
    HRESULT get_Modified(VARIANT* pVal) override
    {
        return Locked([&] { return GetModified(pVal); });
    }
    HRESULT get_ID(BSTR* pVal) override
    {
        return Locked([&] { return GetID(pVal); });
    }
    HRESULT IsSame(IUnknown* pTest, LONG* pb) override
    {
        return Locked([&] { return TestSame(pTest, pb); });
    }
    HRESULT IsSameID(IUnknown* pTest, LONG* pb) override
    {
        return Locked([&] { return TestSameID(pTest, pb); });
    }
    HRESULT get_NewDescendantsEnum(IUnknown** pVal) override
    {
        return Locked([&] { return NewDescendantsEnum(pVal); });
    }
    HRESULT SetCacheBounds(LONG Lower, LONG Upper) override
    {
        return Locked([&] { return CRootBase::SetCacheBounds(Lower, Upper); });
    }
    HRESULT get_CacheLowerBound(LONG* pVal) override
    {
        return Locked([&] { return GetCacheLowerBound(pVal); });
    }
    HRESULT get_CacheUpperBound(LONG* pVal) override
    {
        return Locked([&] { return GetCacheUpperBound(pVal); });
    }
    HRESULT FindID(BSTR ID, VARIANT* pVal) override
    {
        return Locked([&] { return CRootBase::FindID(ID, pVal); });
    }
    HRESULT Load(BSTR ID, VARIANT* pVal) override
    {
        return Locked([&] { return LoadObject(ID, pVal); });
    }
    HRESULT get_InterfaceID(BSTR* pVal) override
    {
        return Locked([&] { return GetInterfaceID(pVal); });
    }
    HRESULT get_VersionSupport(LONG* pVal) override
    {
        return Locked([&] { return GetVersionSupport(pVal); });
    }

protected:
    CRootImpl() : CRootBase(static_cast<IConnectionPointContainer*>(this)) {}
    ~CRootImpl() override = default;

    // The root class's construction and release steps.
    virtual HRESULT FinalConstruct() = 0;
    void FinalRelease() override
    {
        // Sinks go first, while the rest of the root is still whole. The storage goes last, after
        // the store whose images are written to it.
        m_connectionPoint.UnadviseAll();
        m_node.Release();
        m_store.Clear(true);
        ReleaseStorage();
    }

    using CLiveClass<T>::Locked;
};
