/*
 * Gives a collection class its COM face: interface calls take the data lock through Locked and are
 * carried out by CCollectionBase, CObjectBase or the class's hooks. The list itself holds nodes,
 * not live items; the base calls back into CreateItemNode and QueryItem here when it needs a node
 * or a live object of class TItem. The GetTyped and AddTypedItem templates let a concrete class
 * interface return its own pointer types over the same untyped code. At the last release the
 * collection leaves its node before the class's hook runs.
 */
#pragma once

// The template every collection class is built on. T derives from
// CCollectionImpl<T, IClass, TItem>, where IClass is its class interface (derived from
// _Collection) and TItem its item class, and supplies the hooks of CCollectionHooks.
#include "pelmo/DataLock.h"
#include "pelmo/LiveClass.h"
#include "pelmo/LiveObject.h"
#include "pelmo/ObjectBase.h"

#include "com/ErrorInfo.h"

// Creates the live collection for a directory node: its owner (an item or the root) is
// reached through the directory and hands out the child collection of that id.
HRESULT CreateCollectionFromStore(IDispatch** out, CObjectNode* node, IUnknown* root);

// TItem has to supply ClassInterface and ClassInterfaceId, as item classes built on
// CCollectableImpl do; they set which nodes QueryItem accepts and what type it returns.
template <class T, class IClass, class TItem>
class CCollectionImpl : public com::DispatchImpl<IClass>,
                        public ISupportErrorInfo,
                        public IObjectBaseAccess,
                        public CCollectionBase,
                        public CLiveObject,
                        public CLiveClass<T>
{
public:
    using ClassInterface = IClass;
    static const IID& ClassInterfaceId() { return IClass::iid; }
    // CCollectionBase::ClassVersion returns the same value and is not overridden here, so the two
    // have to be changed together.
    static DWORD GetVersion() { return 0x80010001; }

    using CLiveClass<T>::CreateInstance;
    static HRESULT CreateFromStore(IDispatch** out, CObjectNode* node, IUnknown* root)
    {
        return CreateCollectionFromStore(out, node, root);
    }

    CNodePtr<CObjectBase>& NodePtr() { return m_node; }
    // Has to be the pointer QueryInterface gives for IUnknown, or identity comparisons between
    // references to this collection fail.
    IDispatch* Identity() override { return static_cast<IClass*>(this); }
    const IID& ClassIid() const override { return IClass::iid; }

    // The node is of class CObjectNodeT<TItem>, which is what the cast in QueryItem relies on.
    CObjectNode* CreateItemNode() override { return CObjectNodeT<TItem>::Create(); }
    const IID& ItemInterfaceId() const override { return TItem::ClassInterfaceId(); }
    HRESULT QueryItem(CObjectNode* node, IDispatch** out) override
    {
        typename TItem::ClassInterface* typed = nullptr;
        *out = nullptr;
        // The check must come before the cast below, because static_cast does not look at the
        // node's real class. *out is already null, so a refused node leaves the caller without a
        // stale pointer.
        if (HRESULT checked = CheckNodeClass(node, TItem::ClassInterfaceId()); FAILED(checked))
            return checked;
        // QueryObject fills a pointer of the item's own interface type; the assignment after it
        // then converts that to IDispatch properly, where casting the address of out would not.
        const HRESULT hr =
            static_cast<CObjectNodeT<TItem>*>(node)->QueryObject(&typed, nullptr, false);
        *out = typed;
        return hr;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return this->template QueryClassInterface<IClass>(this, riid, IID__Collection, object);
    }
    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override { return ReleaseReference(); }

    CObjectBase* ObjectBase() override { return this; }
    CRootBase* RootBase() override { return nullptr; }

    HRESULT get_Name(BSTR* pVal) override
    {
        return Locked([&] { return GetName(pVal); });
    }
    HRESULT get_DisplayName(BSTR* pVal) override
    {
        return Locked([&] { return this->DisplayName(pVal); });
    }
    HRESULT get__NewEnum(IUnknown** pVal) override
    {
        // The enumerator works on a snapshot of the list, so an item removed meanwhile can still
        // be in it; CCollectionBase::Contains tells whether a node is still listed.
        return Locked([&] { return NewEnum(pVal); });
    }
    HRESULT get_Count(LONG* pVal) override
    {
        return Locked([&] { return GetCount(pVal); });
    }
    HRESULT Remove(LONG nItem) override
    {
        // The true asks RemoveItem to raise change events, which are queued and go out at the end
        // of the outermost guard.
        return Locked([&] { return RemoveItem(nItem, true); });
    }
    // Keeps the interface's own overloads (the speakers' FindName by model) in view.
    using IClass::FindName;
    HRESULT FindName(BSTR sName, VARIANT* pVal) override
    {
        return Locked([&] { return FindByName(sName, pVal); });
    }
    HRESULT FindNameExact(BSTR sName, VARIANT* pVal) override
    {
        return Locked([&] { return FindByNameExact(sName, pVal); });
    }
    HRESULT NameExists(BSTR sName, LONG* pb) override
    {
        return Locked([&] { return TestNameExists(sName, pb); });
    }
    HRESULT FindID(BSTR ID, LONG bSearchDescendants, VARIANT* pVal) override
    {
        return Locked([&] { return FindById(ID, bSearchDescendants, pVal); });
    }
    HRESULT get_RootBase(_Root** pVal) override
    {
        return Locked([&] { return GetRootPointer(IID__Root, reinterpret_cast<void**>(pVal)); });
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
    HRESULT RemoveAll() override
    {
        // One guard spans the removal of all items, so other threads using the data lock cannot
        // see a half-emptied list.
        return Locked([&] { return RemoveAllItems(); });
    }
    HRESULT get_NewDescendantsEnum(IUnknown** pVal) override
    {
        return Locked([&] { return NewDescendantsEnum(pVal); });
    }
    HRESULT get_InterfaceID(BSTR* pVal) override
    {
        return Locked([&] { return GetInterfaceID(pVal); });
    }
    HRESULT get_NewDependentLinksEnum(IUnknown** pVal) override
    {
        return Locked([&] { return NewDependentLinksEnum(pVal); });
    }

    // The typed members of every collection class interface.
    template <class IItem> HRESULT GetTypedItem(LONG index, IItem** pVal)
    {
        // Unlike the root and parent getters, no IID is passed: the IDispatch pointer is written
        // straight into pVal's storage. This holds only when IItem is the interface QueryItem
        // returns and its IDispatch part lies at its start, as with single inheritance.
        return Locked([&] { return GetItem(index, reinterpret_cast<IDispatch**>(pVal)); });
    }
    // The same storage rule as for GetTypedItem applies: IItem has to fit TItem's class interface,
    // and nothing checks this at run time.
    template <class IItem> HRESULT AddTypedItem(BSTR name, IItem** pVal)
    {
        return Locked([&] { return AddItem(name, reinterpret_cast<IDispatch**>(pVal)); });
    }
    template <class IRoot> HRESULT GetTypedRoot(IRoot** pVal)
    {
        return Locked([&] { return GetRootPointer(IRoot::iid, reinterpret_cast<void**>(pVal)); });
    }
    // The owner of a collection may be an item or the root, so the concrete class names the
    // interface to ask for; an orphaned collection gives 4009.
    template <class IParent> HRESULT GetTypedParent(IParent** pVal)
    {
        return Locked(
            [&] { return GetParentPointer(IParent::iid, reinterpret_cast<void**>(pVal)); });
    }

protected:
    CCollectionImpl() = default;
    // Protected, so outside code cannot delete through this type; an object's life ends through
    // Release.
    ~CCollectionImpl() override = default;

    void FinalRelease() override
    {
        // The node part goes first, while the class's own state is still whole. The hook that
        // follows must not count on the collection still having its node.
        ReleaseFromNode();
        CCollectionHooks::FinalRelease();
    }

    using CLiveClass<T>::Locked;
};
