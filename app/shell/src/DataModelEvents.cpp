/*
 * Passes data model events on to any number of listeners. One COM sink, owned here, is advised on
 * each root's connection point; Invoke checks the arguments and hands the event to Deliver, which
 * calls the subscribed listeners. Advise and Unadvise manage the roots, Subscribe and Unsubscribe
 * the listeners, and the two lists are independent. Both the sink's owner pointer and the
 * listeners are raw pointers, so the order of teardown matters.
 */
#include "shell/DataModelEvents.h"

#include "com/ConnectionPoint.h"
#include "com/Variant.h"
#include "pelmo/PelmoEvents.h"
#include "win/WinError.h"

#include <algorithm>
#include <atomic>

// The dispatch sink the data model calls by dispid: 1 CollectionChanged, 2 ItemChanged (root,
// item, type; the arguments come last first), 3 RootChanged (root).
class CDataModelEvents::Sink final : public IDispatch
{
public:
    // The reference count starts at 1, which is the owner's reference, released in its destructor.
    // Connection points may add their own, so the sink can outlive its owner.
    explicit Sink(CDataModelEvents& owner) : m_pOwner(&owner) {}
    void Detach() { m_pOwner = nullptr; }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // The event interface is answered with the plain IDispatch pointer, because events arrive
        // through Invoke.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, IID__IPELMEvents)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG count = --m_nRefs;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override
    {
        // After Detach, late events are accepted and dropped instead of being reported as errors.
        if (m_pOwner == nullptr || params == nullptr)
            return S_OK;
        // Gives a borrowed pointer, or null when the argument is not an object. A listener that
        // keeps it beyond the call must add its own reference.
        const auto unknownAt = [params](UINT i) -> IUnknown* {
            const VARIANT& v = params->rgvarg[i];
            return V_VT(&v) == VT_UNKNOWN || V_VT(&v) == VT_DISPATCH ? V_UNKNOWN(&v) : nullptr;
        };
        // With arguments in reverse order, index 2 is the root, 1 the item and 0 the type. A wrong
        // count or a type that is not VT_I4 falls through to DISP_E_MEMBERNOTFOUND.
        if ((member == 1 || member == 2) && params->cArgs == 3 &&
            V_VT(&params->rgvarg[0]) == VT_I4) {
            IUnknown* root = unknownAt(2);
            IUnknown* item = unknownAt(1);
            const LONG type = V_I4(&params->rgvarg[0]);
            if (member == 1)
                m_pOwner->Deliver(
                    [&](IDataModelListener* l) { l->OnCollectionChanged(root, item, type); });
            else
                m_pOwner->Deliver(
                    [&](IDataModelListener* l) { l->OnItemChanged(root, item, type); });
            return S_OK;
        }
        if (member == 3 && params->cArgs == 1) {
            IUnknown* root = unknownAt(0);
            m_pOwner->Deliver([&](IDataModelListener* l) { l->OnRootChanged(root); });
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    CDataModelEvents* m_pOwner;
    std::atomic<ULONG> m_nRefs{1};
};

struct CDataModelEvents::Connection
{
    IUnknown* root; // identity only; the connection point keeps the root alive
    com::ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
};

CDataModelEvents::CDataModelEvents() : m_pSink(new Sink(*this)) {}

CDataModelEvents::~CDataModelEvents()
{
    // Connections go first, while their points and cookies still exist. Then the sink is detached
    // and our reference released, which deletes it if no one else holds one.
    for (const auto& connection : m_connections)
        connection->point->Unadvise(connection->cookie);
    m_connections.clear();
    // The data model may still hold the sink for a moment; it must not call back into us.
    m_pSink->Detach();
    m_pSink->Release();
}

HRESULT CDataModelEvents::Advise(IUnknown* root)
{
    if (root == nullptr)
        return E_POINTER;
    if (IsAdvised(root))
        return S_OK;
    auto container = com::QueryAs<IConnectionPointContainer>(root);
    if (!container)
        return E_NOINTERFACE;
    auto connection = std::make_unique<Connection>();
    // COM returns the same IUnknown for an object whichever interface is asked, so comparing this
    // pointer recognises a root passed in by another interface.
    connection->root = com::QueryAs<IUnknown>(root).Get();
    HRESULT hr = container->FindConnectionPoint(IID__IPELMEvents, connection->point.Put());
    if (FAILED(hr))
        return hr;
    hr = connection->point->Advise(static_cast<IDispatch*>(m_pSink), &connection->cookie);
    if (FAILED(hr))
        return hr;
    // Stored only after Advise succeeded, so each entry has a cookie that can be passed to
    // Unadvise. Advising a root a second time returns S_OK without adding a connection.
    m_connections.push_back(std::move(connection));
    return S_OK;
}

void CDataModelEvents::Unadvise(IUnknown* root)
{
    const auto identity = com::QueryAs<IUnknown>(root);
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                    [&](const auto& c) { return c->root == identity.Get(); });
    if (found == m_connections.end())
        return;
    (*found)->point->Unadvise((*found)->cookie);
    m_connections.erase(found);
}

bool CDataModelEvents::IsAdvised(IUnknown* root) const
{
    const auto identity = com::QueryAs<IUnknown>(root);
    return std::any_of(m_connections.begin(), m_connections.end(),
                       [&](const auto& c) { return c->root == identity.Get(); });
}

// Null and duplicates are ignored, so a listener gets an event once. It must unsubscribe before it
// is destroyed, as only its pointer is kept.
void CDataModelEvents::Subscribe(IDataModelListener* listener)
{
    if (listener != nullptr &&
        std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CDataModelEvents::Unsubscribe(IDataModelListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener),
                      m_listeners.end());
}

template <class Call> void CDataModelEvents::Deliver(Call call)
{
    // Works on a copy because a listener may subscribe or unsubscribe during its call. The lookup
    // in the live list skips those already removed: if A unsubscribes B, B is not called.
    // Listeners added meanwhile wait for the next event.
    const std::vector<IDataModelListener*> listeners = m_listeners;
    for (IDataModelListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            call(listener);
}
