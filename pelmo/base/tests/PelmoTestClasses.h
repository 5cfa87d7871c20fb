/*
 * Supplies COM objects that tests can create from a class record, link to nodes and send events
 * to. CTestObject is instantiated once per traits struct and provides the functions its
 * ClassRecord points to; on its final release it clears the node's pointer back to it. CTestRoot
 * hands out a store and a list of sinks under an interface id chosen at run time. CRecordingSink
 * checks the form of an event call before recording it, then runs the test's reaction. References
 * are counted by hand, and the starting count differs between the classes.
 */
#pragma once

// Small data-model classes for the object base's own tests: an item class, a collection class
// and a root that answers the event delivery, each a minimal COM object.
#include "pelmo/ClassMap.h"
#include "pelmo/DataLock.h"
#include "pelmo/ObjectNode.h"
#include "pelmo/ObjectStore.h"
#include "pelmo/TypeLib.h"

#include "com/Bstr.h"
#include "com/Dispatch.h"
#include "com/Variant.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pelmo_test {

// Answers IUnknown and IDispatch; Invoke gives the ID property (dispid 42) as GUID text.
template <class Interface> class CDispatchBase : public Interface
{
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    // This failure makes GetTypeLibName skip its member search and use the class map when such an
    // object is the parent.
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                   EXCEPINFO*, UINT*) override
    {
        // Only a property read of PQ_DISPID with somewhere to put the result is answered. The
        // derived class supplies the id through IdForDispatch.
        if (member != PQ_DISPID || !(flags & DISPATCH_PROPERTYGET) || !result)
            return DISP_E_MEMBERNOTFOUND;
        const std::u16string text = ObjectIdToGuidText(IdForDispatch());
        V_VT(result) = VT_BSTR;
        // The string belongs to the caller's VARIANT, and clearing that frees it.
        V_BSTR(result) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    }

protected:
    virtual ObjectId IdForDispatch() = 0;
};

// Traits: Iid (class interface IID), Name, Version.
template <class Traits> struct ITestInterface : IDispatch
{
    static constexpr IID iid = Traits::kIid;

protected:
    // Protected and not virtual, so nobody can delete through the interface; the final class
    // deletes itself in Release.
    ~ITestInterface() = default;
};

template <class Traits> class CTestObject final : public CDispatchBase<ITestInterface<Traits>>
{
public:
    using ClassInterface = ITestInterface<Traits>;

    static const IID& ClassInterfaceId() { return ClassInterface::iid; }
    static HRESULT CreateInstance(REFIID riid, void** object)
    {
        if (s_failCreation)
            return E_OUTOFMEMORY;
        auto* created = new CTestObject();
        // The count starts at zero, so this reference keeps the object alive during
        // QueryInterface. The Release below leaves the caller as sole owner, or destroys the
        // object if the interface was refused.
        created->AddRef();
        const HRESULT hr = created->QueryInterface(riid, object);
        created->Release();
        return hr;
    }
    static HRESULT CreateFromStore(IDispatch** out, CObjectNode* node, IUnknown* root)
    {
        ClassInterface* typed = nullptr;
        // The cast is valid only for a node made by CObjectNodeT<CTestObject>::Create, which is
        // the node factory placed in the same ClassRecord.
        const HRESULT hr =
            static_cast<CObjectNodeT<CTestObject>*>(node)->QueryObject(&typed, root, false);
        if (FAILED(hr))
            return hr;
        *out = typed; // the class interface is also the IDispatch
        return S_OK;
    }
    static DWORD GetVersion() { return Traits::kVersion; }
    static ClassRecord Record()
    {
        return ClassRecord{Traits::kName, &CreateFromStore, &GetVersion,
                           &CObjectNodeT<CTestObject>::Create};
    }

    // Returned by reference so that the link can be set from outside the class.
    CNodePtr<CTestObject>& NodePtr() { return m_node; }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // One pointer answers all three ids, so comparing pointers is enough to compare identity.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, ClassInterface::iid)) {
            *object = static_cast<ClassInterface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        // Kept in a local because the member is gone after delete this. The node has to be
        // detached before that, or it would keep a pointer to freed memory.
        const ULONG count = --m_nRefs;
        if (count == 0) {
            // The final release detaches the object from its node.
            if (m_node)
                m_node->m_pLiveObject = nullptr;
            delete this;
        }
        return count;
    }

    // Counts live objects separately for each traits struct, so a test can see whether everything
    // was released.
    static inline std::atomic<int> s_alive{0};
    // While set, CreateInstance returns E_OUTOFMEMORY. It is static and stays set until a test
    // clears it.
    static inline bool s_failCreation = false;

private:
    CTestObject() { ++s_alive; }
    ~CTestObject() { --s_alive; }
    // An object without a node reports a default id.
    ObjectId IdForDispatch() override { return m_node ? m_node->m_id : ObjectId{}; }

    // Starts at zero, unlike the root and the sink; CreateInstance takes the first reference.
    std::atomic<ULONG> m_nRefs{0};
    CNodePtr<CTestObject> m_node;
};

// Each traits struct has its own interface id, so an object of one class refuses a query for
// another class's interface.
struct ItemTraits
{
    static constexpr IID kIid = ToGuid(MakeObjectId("{8A1F0B2C-0000-4000-8000-000000000001}"));
    static constexpr const char* kName = "CTestItem";
    static constexpr DWORD kVersion = 0x80000002;
};
struct CollectionTraits
{
    static constexpr IID kIid = ToGuid(MakeObjectId("{1B2C3D4E-0000-4000-8000-000000000002}"));
    static constexpr const char* kName = "CTestItems";
    static constexpr DWORD kVersion = 0x80010001;
};
// An item class with a newer layout: current 11, readable from version 8.
struct NewerItemTraits
{
    static constexpr IID kIid = ToGuid(MakeObjectId("{F0E0D0C0-0000-4000-8000-000000000003}"));
    static constexpr const char* kName = "CTestBank";
    static constexpr DWORD kVersion = 0x8008000A;
};

using CTestItem = CTestObject<ItemTraits>;
using CTestItems = CTestObject<CollectionTraits>;
using CTestBank = CTestObject<NewerItemTraits>;

// A stand-in for IProject or ISpecifications.
template <const IID& Iid> struct IRootInterface : IDispatch
{
    static constexpr IID iid = Iid;

protected:
    ~IRootInterface() = default;
};

// A root as event delivery sees it: a typed root interface, a directory and sinks.
class CTestRoot final : public CDispatchBase<IRootInterface<IID_IProject>>, public IPelmoEventRoot
{
public:
    // The base class is fixed to IID_IProject at compile time, but QueryInterface compares with
    // this id, so one class can pose as different kinds of root.
    explicit CTestRoot(const IID& rootInterface = IID_IProject) : m_rootIid(rootInterface) {}

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // The IDispatch base is used for IUnknown as well, so the identity pointer is the same on
        // every query. Clearing m_bAnswersRootInterface makes the object refuse its root interface
        // while the other ids still work.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            (m_bAnswersRootInterface && IsEqualIID(riid, m_rootIid)))
            *object = static_cast<IDispatch*>(this);
        else if (IsEqualIID(riid, IPelmoEventRoot::iid))
            *object = static_cast<IPelmoEventRoot*>(this);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG count = --m_nRefs;
        if (count == 0)
            delete this;
        return count;
    }

    CObjectStore* GetObjectStore() override { return &m_store; }
    // Returns a copy, so a sink that changes m_sinks during delivery does not disturb the list
    // being walked.
    std::vector<com::ComPtr<IDispatch>> GetEventSinks() override { return m_sinks; }

    // The same pointer that QueryInterface gives for IID_IUnknown, but with no reference added;
    // the caller must not release it.
    IUnknown* Identity() { return static_cast<IDispatch*>(this); }

    CObjectStore m_store;
    std::vector<com::ComPtr<IDispatch>> m_sinks;
    ObjectId m_id;
    bool m_bAnswersRootInterface = true;

private:
    // Private, so a root has to be created with new and ended through Release.
    ~CTestRoot() = default;
    ObjectId IdForDispatch() override { return m_id; }

    IID m_rootIid;
    // The creator owns this first reference and must release it.
    std::atomic<ULONG> m_nRefs{1};
};

struct ReceivedEvent
{
    // The dispid as called, or -1 if the interface id, locale or flags were wrong, or -2 if the
    // member or its arguments were.
    DISPID kind;
    IUnknown* root; // as passed; compared by identity only
    // Neither pointer holds a reference, so the record does not keep the object alive.
    IUnknown* item;
    // Stays -1 for member 3, which carries no type, and for malformed calls.
    LONG eventType;
    bool operator==(const ReceivedEvent&) const = default;
};

// A sink that records every event it hears, optionally running a reaction inside the call.
class CRecordingSink final : public IDispatch
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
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
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT*,
                   EXCEPINFO*, UINT*) override
    {
        ReceivedEvent event{member, nullptr, nullptr, -1};
        // Malformed calls are recorded too, so a test that compares event lists fails instead of
        // missing them.
        if (!IsEqualIID(riid, IID_NULL) || lcid != kPelmoCallLocale || flags != DISPATCH_METHOD)
            event.kind = -1;
        else if ((member == 1 || member == 2) && params->cArgs == 3 &&
                 V_VT(&params->rgvarg[0]) == VT_I4 && V_VT(&params->rgvarg[1]) == VT_UNKNOWN &&
                 V_VT(&params->rgvarg[2]) == VT_UNKNOWN) {
            // DISPPARAMS holds arguments in reverse order: the last one, the event type, is at
            // index 0 and the first, the root, at index 2.
            event.eventType = V_I4(&params->rgvarg[0]);
            event.item = V_UNKNOWN(&params->rgvarg[1]);
            event.root = V_UNKNOWN(&params->rgvarg[2]);
        } else if (member == 3 && params->cArgs == 1 && V_VT(&params->rgvarg[0]) == VT_UNKNOWN) {
            event.item = V_UNKNOWN(&params->rgvarg[0]);
        } else {
            event.kind = -2;
        }
        {
            // The lock covers only the append. The reaction runs after it is released, so it may
            // call Events or cause a nested event without deadlock.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(event);
        }
        if (m_reaction)
            m_reaction(event);
        return m_hrResult;
    }

    // Returns a copy taken under the lock, which stays valid while further events arrive.
    std::vector<ReceivedEvent> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

    // Invoke reads this and m_hrResult outside the mutex, so set both before events can come from
    // another thread.
    std::function<void(const ReceivedEvent&)> m_reaction;
    HRESULT m_hrResult = S_OK;

private:
    std::mutex m_mutex;
    std::vector<ReceivedEvent> m_events;
    std::atomic<ULONG> m_nRefs{1};
};

// A node of a test class with an id, registered in a store.
template <class T> TInstancePtr<CObjectNode> MakeNode(const ObjectId& id)
{
    CObjectNode* node = CObjectNodeT<T>::Create();
    node->m_id = id;
    TInstancePtr<CObjectNode> held(node);
    // Gives up the reference that came from Create; the one in held keeps the node alive.
    node->Release();
    return held;
}

// Spreads the number over the first and last bytes: 0x0102 gives 2 in byte 0 and 1 in byte 15.
// Values from 0 to 65535 therefore give distinct ids.
inline ObjectId IdOf(int n)
{
    ObjectId id;
    id.bytes[0] = static_cast<BYTE>(n);
    id.bytes[15] = static_cast<BYTE>(n >> 8);
    return id;
}

} // namespace pelmo_test
