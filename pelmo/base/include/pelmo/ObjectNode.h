#pragma once

// The persistent half of a data-model object: its identity, name, Locks count and links to its
// root and parent. Nodes outlive the live COM objects, which come and go as clients reach them.
#include "pelmo/ObjectId.h"
#include "pelmo/TypeLib.h"

#include "com/Dispatch.h"
#include "com/Unknown.h"
#include "common/Instance.h"
#include "common/SorvanException.h"

#include <memory>
#include <string>

class IStream;

class CObjectNode : public CInstance
{
public:
    CObjectNode() = default;
    CObjectNode(const CObjectNode&) = delete;
    CObjectNode& operator=(const CObjectNode&) = delete;
    ~CObjectNode() override;

    // The parent's ID property converted to an id; false (dest untouched) when there is no
    // parent or its ID does not answer S_OK with GUID text.
    virtual bool GetParentId(ObjectId* dest);
    // The live object's IDispatch (a counted reference), or null.
    virtual IDispatch* GetDispatch(IDispatch** out);
    // The IID of the class interface of the node's class.
    virtual ObjectId* GetInterfaceID(ObjectId* dest) const = 0;
    // The node's live object as IDispatch (a counted reference), created when there is none;
    // the typed QueryObject of the node's class, for callers that know the class by IID only.
    // A node without a class answers E_NOINTERFACE.
    virtual HRESULT QueryLiveObject(IDispatch** out, IUnknown* root, bool requireRoot);

    // 16 id bytes, then Locks (4 bytes, little-endian).
    HRESULT WriteIdentity(IStream* stream) const;

    ObjectId m_id;
    LONG m_nLocks = 0;
    // Null when never set, which differs from an empty name.
    std::shared_ptr<const std::u16string> m_pName;
    // The root's identity (also its IProject or ISpecifications interface); null when detached.
    com::ComPtr<IUnknown> m_pRoot;
    // For an item: the parent collection's class interface; for a collection: the owning item's
    // or the root's class interface.
    com::ComPtr<IDispatch> m_pParent;
    // Not counted: the live object's life is decided by its clients alone.
    IUnknown* m_pLiveObject = nullptr;
    // Set once the content the file gave the object has been checked against the rest of the
    // tree, or when the object was made in this session: what the session itself stores and
    // reads back later is not judged again, so that it does not depend on who held the object.
    bool m_bFileContentChecked = false;
};

// The member through which a live object holds its node. Dereferencing an empty one throws
// CSorvanException code 1: that is how a method of an object that lost its node fails.
template <class T> class CNodePtr
{
public:
    CNodePtr() noexcept = default;
    CNodePtr(const CNodePtr&) = delete;
    CNodePtr& operator=(const CNodePtr&) = delete;
    ~CNodePtr() { Release(); }

    // Takes a reference on the new node before dropping the one on the old.
    void Assign(CObjectNode* node)
    {
        if (node == m_p)
            return;
        if (node)
            node->AddRef();
        Release();
        m_p = node;
    }
    // Takes over a reference the caller holds.
    void Attach(CObjectNode* node)
    {
        if (m_p && m_p != node)
            throw CSorvanException(CSorvanException::kAlreadyHolding);
        if (m_p == node && node)
            node->Release(); // already held: the caller's extra reference goes
        m_p = node;
    }
    CObjectNode* Detach() noexcept
    {
        CObjectNode* node = m_p;
        m_p = nullptr;
        return node;
    }
    void Release()
    {
        if (CObjectNode* node = Detach())
            node->Release();
    }

    CObjectNode* Get() const noexcept { return m_p; }
    CObjectNode* operator->() const { return &Deref(); }
    CObjectNode& operator*() const { return Deref(); }
    explicit operator bool() const noexcept { return m_p != nullptr; }

private:
    CObjectNode& Deref() const
    {
        if (!m_p)
            throw CSorvanException(CSorvanException::kMissingObject);
        return *m_p;
    }

    CObjectNode* m_p = nullptr;
};

// What a data-model class T offers its node:
//   typename T::ClassInterface               the class interface (derived from IDispatch)
//   static const IID& T::ClassInterfaceId()  its IID
//   static HRESULT T::CreateInstance(REFIID, void**)  the instance-creation function
//   CNodePtr<T>& T::NodePtr()                the object's node member
// A class interface pointer of T is also the object's identity and converts to T by a cast.
template <class T> T* UnknownToObject(IUnknown* unknown) noexcept
{
    if (!unknown)
        return nullptr;
    typename T::ClassInterface* typed = nullptr;
    if (FAILED(unknown->QueryInterface(T::ClassInterfaceId(), reinterpret_cast<void**>(&typed))) ||
        !typed)
        return nullptr;
    typed->Release();
    return static_cast<T*>(typed);
}

HRESULT PropagateErrorInfo();

// Gives the node a fresh id from the platform's GUID generator; on failure the node keeps its
// old id, the error information is passed on and the failure returned.
HRESULT NewObjectID(CObjectNode* node);

template <class T> class CObjectNodeT : public CObjectNode
{
public:
    // The node factory: a new node, all fields empty, one reference held by the caller.
    static CObjectNode* Create()
    {
        CObjectNode* node = new CObjectNodeT<T>();
        node->AddRef();
        return node;
    }

    ObjectId* GetInterfaceID(ObjectId* dest) const override
    {
        *dest = ToObjectId(T::ClassInterfaceId());
        return dest;
    }

    HRESULT QueryLiveObject(IDispatch** out, IUnknown* root, bool requireRoot) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Roots are never made from a node.
        if constexpr (requires(T * object) { object->NodePtr(); }) {
            typename T::ClassInterface* typed = nullptr;
            const HRESULT hr = QueryObject(&typed, root, requireRoot);
            *out = typed;
            return hr;
        } else {
            return E_NOINTERFACE;
        }
    }

    // The node's live object, created when there is none. Neither loads it nor sets its
    // parent: binding and the child-collection getters do that.
    HRESULT QueryObject(typename T::ClassInterface** out, IUnknown* root, bool requireRoot)
    {
        if (!out)
            return E_POINTER;
        if (!m_pRoot) {
            if (root)
                m_pRoot = root;
            else if (requireRoot)
                return E_POINTER;
        }
        *out = nullptr;
        HRESULT hr = S_OK;
        if (m_pLiveObject) {
            hr =
                m_pLiveObject->QueryInterface(T::ClassInterfaceId(), reinterpret_cast<void**>(out));
            if (FAILED(hr))
                PropagateErrorInfo();
            return hr;
        }
        hr = T::CreateInstance(T::ClassInterfaceId(), reinterpret_cast<void**>(out));
        if (FAILED(hr) || !*out) {
            PropagateErrorInfo();
            return FAILED(hr) ? hr : E_POINTER;
        }
        T* object = static_cast<T*>(*out);
        if (object->NodePtr().Get() != this)
            object->NodePtr().Assign(this);
        m_pLiveObject = *out;
        return S_OK;
    }
};
