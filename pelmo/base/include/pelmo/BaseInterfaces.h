/*
 * Declares the abstract, IDispatch-based contracts through which clients walk, search, copy and
 * save the object tree. An item leads to its collection and root, a collection leads to its root,
 * and searches by ID can start at any of the three levels. Results come back through out
 * parameters beside an HRESULT. A separate IUnknown-based interface leads from such a pointer back
 * to the C++ implementation object.
 */
#pragma once

// The three base interfaces of the data model: every item class interface derives from
// _Collectable, every collection class interface from _Collection and both root class
// interfaces from _Root. Members are in slot order.
#include "pelmo/TypeLib.h"

#include "com/Dispatch.h"
#include "com/TypeDescription.h"
#include "com/Variant.h"

struct _Root;
struct _Collection;

// Declaration order is the binary layout. After the seven standard IDispatch slots, counted from
// 0, these 25 methods take slots 7 to 31, so a derived interface starts at 32. Inserting, removing
// or moving a method shifts everything after it and breaks callers built against the old order.
struct _Collectable : IDispatch
{
    // Static members take no slot, so the IID and the description leave the layout alone.
    static constexpr IID iid = IID__Collectable;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Name(BSTR* pVal) = 0;
    virtual HRESULT put_Name(BSTR newVal) = 0;
    virtual HRESULT get_DisplayName(BSTR* pVal) = 0;
    virtual HRESULT get_FQName(BSTR* pVal) = 0;
    // The setter comes before the getter here, the reverse of Name and Locks; swapping them to
    // match would exchange two slots.
    virtual HRESULT put_Timestamp(DATE newVal) = 0;
    virtual HRESULT get_Timestamp(DATE* pVal) = 0;
    virtual HRESULT get_RootBase(_Root** pVal) = 0;
    virtual HRESULT get_ParentBase(_Collection** pVal) = 0;
    virtual HRESULT get_ID(BSTR* pVal) = 0;
    virtual HRESULT IsSame(IUnknown* pTest, LONG* pb) = 0;
    virtual HRESULT IsSameID(IUnknown* pTest, LONG* pb) = 0;
    virtual HRESULT get_IsLink(LONG* pVal) = 0;
    virtual HRESULT get_LinkDispatch(VARIANT* pVal) = 0;
    virtual HRESULT get_NewDescendantsEnum(IUnknown** pVal) = 0;
    virtual HRESULT get_DataSupport(LONG* pVal) = 0;
    virtual HRESULT get_Locks(LONG* pVal) = 0;
    virtual HRESULT put_Locks(LONG newVal) = 0;
    virtual HRESULT get_InterfaceID(BSTR* pVal) = 0;
    virtual HRESULT FindID(BSTR ID, VARIANT* pVal) = 0;
    virtual HRESULT get_NewDependentLinksEnum(IUnknown** pVal) = 0;
    virtual HRESULT CanCopy(_Collection* pDst, LONG* pbVal) = 0;
    virtual HRESULT CopyNoChildren(_Collection* pDst, VARIANT* pVal) = 0;
    // The destination is a root here, while the neighbouring copies take a collection.
    virtual HRESULT CopyWithParents(_Root* pDst, VARIANT* pVal) = 0;
    virtual HRESULT Copy(_Collection* pDst, VARIANT* pVal) = 0;
    // Takes an existing item as destination, so there is no VARIANT to hand back a new one.
    virtual HRESULT CopyContents(_Collectable* pDst) = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and lifetime stays with
    // Release; not virtual, because a virtual destructor would add slots.
    ~_Collectable() = default;
};

// The 17 methods take slots 7 to 23, so derived collection interfaces start at 24.
struct _Collection : IDispatch
{
    static constexpr IID iid = IID__Collection;
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Name(BSTR* pVal) = 0;
    virtual HRESULT get_DisplayName(BSTR* pVal) = 0;
    // The double underscore is the get_ prefix plus _NewEnum, the customary automation name for
    // the enumerator behind For Each.
    virtual HRESULT get__NewEnum(IUnknown** pVal) = 0;
    virtual HRESULT get_Count(LONG* pVal) = 0;
    virtual HRESULT Remove(LONG nItem) = 0;
    virtual HRESULT FindName(BSTR sName, VARIANT* pVal) = 0;
    virtual HRESULT FindNameExact(BSTR sName, VARIANT* pVal) = 0;
    virtual HRESULT NameExists(BSTR sName, LONG* pb) = 0;
    // Unlike FindID on items and roots, this one takes a flag for searching descendants, so the
    // calls are not interchangeable.
    virtual HRESULT FindID(BSTR ID, LONG bSearchDescendants, VARIANT* pVal) = 0;
    virtual HRESULT get_RootBase(_Root** pVal) = 0;
    virtual HRESULT get_ID(BSTR* pVal) = 0;
    virtual HRESULT IsSame(IUnknown* pTest, LONG* pb) = 0;
    virtual HRESULT IsSameID(IUnknown* pTest, LONG* pb) = 0;
    virtual HRESULT RemoveAll() = 0;
    virtual HRESULT get_NewDescendantsEnum(IUnknown** pVal) = 0;
    virtual HRESULT get_InterfaceID(BSTR* pVal) = 0;
    virtual HRESULT get_NewDependentLinksEnum(IUnknown** pVal) = 0;

protected:
    ~_Collection() = default;
};

// The 20 methods take slots 7 to 26, so both root class interfaces start their own at 27.
struct _Root : IDispatch
{
    static constexpr IID iid = IID__Root;
    static const com::InterfaceDescription& Description();

    virtual HRESULT OpenFile(BSTR path) = 0;
    virtual HRESULT SaveFile() = 0;
    virtual HRESULT CloseFile() = 0;
    virtual HRESULT SaveFileAs(BSTR path) = 0;
    virtual HRESULT get_AccessMode(LONG* pVal) = 0; // a PQAccessMode
    virtual HRESULT put_AccessMode(LONG newVal) = 0;
    virtual HRESULT get_SafeArrayType(LONG* pVal) = 0; // a PQArray
    virtual HRESULT put_SafeArrayType(LONG newVal) = 0;
    virtual HRESULT get_Modified(VARIANT* pVal) = 0;
    virtual HRESULT get_ID(BSTR* pVal) = 0;
    virtual HRESULT IsSame(IUnknown* pTest, LONG* pb) = 0;
    virtual HRESULT IsSameID(IUnknown* pTest, LONG* pb) = 0;
    virtual HRESULT get_NewDescendantsEnum(IUnknown** pVal) = 0;
    // Both bounds are set in one call but read back separately.
    virtual HRESULT SetCacheBounds(LONG Lower, LONG Upper) = 0;
    virtual HRESULT get_CacheLowerBound(LONG* pVal) = 0;
    virtual HRESULT get_CacheUpperBound(LONG* pVal) = 0;
    virtual HRESULT FindID(BSTR ID, VARIANT* pVal) = 0;
    virtual HRESULT Load(BSTR ID, VARIANT* pVal) = 0;
    virtual HRESULT get_InterfaceID(BSTR* pVal) = 0;
    virtual HRESULT get_VersionSupport(LONG* pVal) = 0; // a PQVersionSupport

protected:
    ~_Root() = default;
};

class CObjectBase;
class CRootBase;

// How the object base reaches the implementation behind an identity it holds (a parent, a root
// or an item of a list); answered by every item, collection and root, never by other objects.
struct IObjectBaseAccess : IUnknown
{
    // QueryInterface matches on this value, so it must stay distinct from every other interface's
    // IID.
    static constexpr IID iid{
        0x3D7C51A4, 0x96E2, 0x4B0D, {0xA1, 0x5F, 0x70, 0x2E, 0xC4, 0x19, 0x88, 0x3B}};

    // Null for a root.
    virtual CObjectBase* ObjectBase() = 0;
    // Null for an item or a collection.
    virtual CRootBase* RootBase() = 0;

protected:
    ~IObjectBaseAccess() = default;
};

// Callers must allow for null: a root has no CObjectBase, and an item or collection has no
// CRootBase.
CObjectBase* ObjectBaseOf(IUnknown* unknown) noexcept;
CRootBase* RootBaseOf(IUnknown* unknown) noexcept;
