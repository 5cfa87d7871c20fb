/*
 * Turns the state and hooks of an item class into a complete COM object by forwarding interface
 * calls to shared code in its bases. A property or copy call enters through the class interface,
 * takes the data lock through Locked and runs a member of CItemBase, CObjectBase or the class's
 * hooks; its result is fixed before the lock ends and the thread's queued events go out. The node
 * in m_node ties the live object to its stored form. The object lives by its own reference count,
 * and at 0 FinalRelease takes it off its node before it is deleted.
 */
#pragma once

// The template every item class is built on. T derives from CCollectableImpl<T, IClass>,
// where IClass is its class interface (derived from _Collectable, with Parent and Root at its
// own slots), and supplies the class hooks of CCollectableHooks, its version word and
// its class record.
#include "pelmo/DataLock.h"
#include "pelmo/LiveClass.h"
#include "pelmo/LiveObject.h"
#include "pelmo/ObjectBase.h"

#include "com/ErrorInfo.h"

// Creates the live item for a directory node: its parent collection is reached through the
// directory and binds the node.
HRESULT CreateItemFromStore(IDispatch** out, CObjectNode* node, IUnknown* root);

// Three of the bases are COM interfaces, each bringing its own IUnknown. The one QueryInterface,
// AddRef and Release below override them all, so a single count serves whichever pointer a client
// holds.
template <class T, class IClass>
class CCollectableImpl : public com::DispatchImpl<IClass>,
                         public ISupportErrorInfo,
                         public IObjectBaseAccess,
                         public CItemBase,
                         public CLiveObject,
                         public CLiveClass<T>
{
public:
    using ClassInterface = IClass;
    static const IID& ClassInterfaceId() { return IClass::iid; }

    using CLiveClass<T>::CreateInstance;
    // The create-from-store function of the class record.
    static HRESULT CreateFromStore(IDispatch** out, CObjectNode* node, IUnknown* root)
    {
        return CreateItemFromStore(out, node, root);
    }

    CNodePtr<CObjectBase>& NodePtr() { return m_node; }
    // The cast picks one of several possible IDispatch or IUnknown views. It must stay the same
    // pointer that QueryInterface returns for IUnknown, because COM clients compare that pointer
    // to decide whether two references mean one object.
    IDispatch* Identity() override { return static_cast<IClass*>(this); }
    const IID& ClassIid() const override { return IClass::iid; }
    DWORD ClassVersion() const override { return T::GetVersion(); }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        // Runs without the data lock: it only compares IIDs, casts and raises the atomic count.
        // IID__Collectable is the base interface answered besides IClass itself.
        return this->template QueryClassInterface<IClass>(this, riid, IID__Collectable, object);
    }
    ULONG AddRef() override { return AddReference(); }
    // Takes no guard here; ReleaseReference holds the data lock itself when the count reaches 0.
    ULONG Release() override { return ReleaseReference(); }

    CObjectBase* ObjectBase() override { return this; }
    // Null tells callers that reached the object through IObjectBaseAccess that it is an item and
    // not a root.
    CRootBase* RootBase() override { return nullptr; }

    HRESULT get_Name(BSTR* pVal) override
    {
        return Locked([&] { return GetItemName(pVal); });
    }
    HRESULT put_Name(BSTR newVal) override
    {
        return Locked([&] { return PutName(newVal); });
    }
    HRESULT get_DisplayName(BSTR* pVal) override
    {
        // Reaches the virtual hook, so a class that overrides DisplayName supplies the text;
        // otherwise CItemBase answers with the Name.
        return Locked([&] { return this->DisplayName(pVal); });
    }
    HRESULT get_FQName(BSTR* pVal) override
    {
        return Locked([&] { return this->FQName(pVal); });
    }
    HRESULT put_Timestamp(DATE newVal) override
    {
        return Locked([&] { return PutTimestamp(newVal); });
    }
    HRESULT get_Timestamp(DATE* pVal) override
    {
        return Locked([&] { return GetTimestamp(pVal); });
    }
    HRESULT get_RootBase(_Root** pVal) override
    {
        // The IID passed has to match the type of pVal, since the cast to void** removes the
        // compiler's check. An orphaned item gives 4009.
        return Locked([&] { return GetRootPointer(IID__Root, reinterpret_cast<void**>(pVal)); });
    }
    HRESULT get_ParentBase(_Collection** pVal) override
    {
        return Locked(
            [&] { return GetParentPointer(IID__Collection, reinterpret_cast<void**>(pVal)); });
    }
    HRESULT get_ID(BSTR* pVal) override
    {
        return Locked([&] { return GetID(pVal); });
    }
    HRESULT IsSame(IUnknown* pTest, LONG* pb) override
    {
        // The answers are S_OK with 1 and S_FALSE with 0. Both count as success, so a caller has
        // to look at *pb or the exact code.
        return Locked([&] { return TestSame(pTest, pb); });
    }
    HRESULT IsSameID(IUnknown* pTest, LONG* pb) override
    {
        return Locked([&] { return TestSameID(pTest, pb); });
    }
    HRESULT get_IsLink(LONG* pVal) override
    {
        return Locked([&] { return GetIsLink(pVal); });
    }
    HRESULT get_LinkDispatch(VARIANT* pVal) override
    {
        return Locked([&] { return GetLinkDispatch(pVal); });
    }
    HRESULT get_NewDescendantsEnum(IUnknown** pVal) override
    {
        // Only the creation of the enumerator runs under this guard; its elements are asked for
        // later, at each Next.
        return Locked([&] { return NewDescendantsEnum(pVal); });
    }
    HRESULT get_DataSupport(LONG* pVal) override
    {
        return Locked([&] { return GetDataSupport(pVal); });
    }
    HRESULT get_Locks(LONG* pVal) override
    {
        return Locked([&] { return GetLocks(pVal); });
    }
    HRESULT put_Locks(LONG newVal) override
    {
        return Locked([&] { return PutLocks(newVal); });
    }
    HRESULT get_InterfaceID(BSTR* pVal) override
    {
        return Locked([&] { return GetInterfaceID(pVal); });
    }
    HRESULT FindID(BSTR ID, VARIANT* pVal) override
    {
        return Locked([&] { return FindDescendant(ID, pVal); });
    }
    HRESULT get_NewDependentLinksEnum(IUnknown** pVal) override
    {
        return Locked([&] { return NewDependentLinksEnum(pVal); });
    }

    HRESULT CanCopy(_Collection* pDst, LONG* pbVal) override
    {
        return Locked([&] { return CanCopyImpl(pDst, pbVal); });
    }
    HRESULT CopyNoChildren(_Collection* pDst, VARIANT* pVal) override
    {
        return Locked([&] { return CopyObjectTree(pDst, false, pVal); });
    }
    HRESULT CopyWithParents(_Root* pDst, VARIANT* pVal) override
    {
        return Locked([&] { return CopyWithParentsImpl(pDst, pVal); });
    }
    HRESULT Copy(_Collection* pDst, VARIANT* pVal) override
    {
        // The whole tree is copied under one guard. An interface method called on the way raises
        // the depth from 1 to 2 and delivers nothing when it returns; events wait for the
        // outermost level. CopyNoChildren differs only in passing false.
        return Locked([&] { return CopyObjectTree(pDst, true, pVal); });
    }
    HRESULT CopyContents(_Collectable* pDst) override
    {
        return Locked([&] { return CopyContentsImpl(pDst); });
    }

    CObjectNode* CreateNodeOfClass() override { return CObjectNodeT<T>::Create(); }
    HRESULT CreateObjectOfClass(CObjectNode* node, IDispatch** out) override
    {
        IClass* typed = nullptr;
        // The cast is unchecked, so the node must be of class T, as one from CreateNodeOfClass is.
        // The typed pointer starts as null, so a failure that leaves it untouched hands null to
        // the caller.
        const HRESULT hr = static_cast<CObjectNodeT<T>*>(node)->QueryObject(&typed, nullptr, false);
        *out = typed;
        return hr;
    }

    // The typed Root and Parent of every item class interface.
    template <class IRoot> HRESULT GetTypedRoot(IRoot** pVal)
    {
        return Locked([&] { return GetRootPointer(IRoot::iid, reinterpret_cast<void**>(pVal)); });
    }
    template <class IParent> HRESULT GetTypedParent(IParent** pVal)
    {
        return Locked(
            [&] { return GetParentPointer(IParent::iid, reinterpret_cast<void**>(pVal)); });
    }

protected:
    // The count starts at 0; CreateInstance takes a reference before FinalConstruct, so references
    // taken and dropped there cannot bring it back to 0 and delete the object.
    CCollectableImpl() = default;
    ~CCollectableImpl() override = default;

    void FinalRelease() override
    {
        // The base saves a still attached item here, so it must run before the class's hook, which
        // may drop state that the save needs. ReleaseReference already holds the data lock.
        ReleaseFromNode();
        CCollectableHooks::FinalRelease();
    }

    using CLiveClass<T>::Locked;
};
