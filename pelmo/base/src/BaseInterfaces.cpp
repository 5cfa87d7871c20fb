/*
 * Describes three COM interfaces at run time: each Description() ties member function pointers to
 * UTF-16 names and dispatch IDs, so that late-bound callers can reach a member without knowing its
 * vtable slot. The three functions work alike. One builder chain fills a static local on the first
 * call, and later calls return a reference to that same object. The type library version comes
 * from the same two constants in all three chains, so the descriptions cannot disagree on it.
 */
#include "pelmo/BaseInterfaces.h"

#include "com/EnumVariant.h"

// A get and a put of one property are two entries that share a name and a dispatch ID, as with
// Name, Timestamp and Locks; IDispatch callers tell them apart by the invoke flags. A property
// with a get entry alone, such as ID, is described as read-only.
const com::InterfaceDescription& _Collectable::Description()
{
    // ParamType and ValueType qualify the entry just before them, so they must stay directly
    // behind the put and the get of Timestamp. DATE is a typedef of double, so the C++ signature
    // alone could not tell a date from a plain number.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<_Collectable>(u"_Collectable", u"Collectable Interface")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .PropertyGet<&_Collectable::get_Name>(u"Name", PQ_DISPNAME)
            .PropertyPut<&_Collectable::put_Name>(u"Name", PQ_DISPNAME)
            .PropertyGet<&_Collectable::get_DisplayName>(u"DisplayName", PQ_DISPDISPLAYNAME)
            .PropertyGet<&_Collectable::get_FQName>(u"FQName", PQ_DISPFQNAME)
            .PropertyPut<&_Collectable::put_Timestamp>(u"Timestamp", PQ_DISPTIMESTAMP)
            .ParamType(0, VT_DATE)
            .PropertyGet<&_Collectable::get_Timestamp>(u"Timestamp", PQ_DISPTIMESTAMP)
            .ValueType(VT_DATE)
            .PropertyGet<&_Collectable::get_RootBase>(u"RootBase", PQ_DISPROOTBASE)
            .PropertyGet<&_Collectable::get_ParentBase>(u"ParentBase", PQ_DISPPARENTBASE)
            .PropertyGet<&_Collectable::get_ID>(u"ID", PQ_DISPID)
            .Method<&_Collectable::IsSame>(u"IsSame", PQ_DISPISSAME)
            .Method<&_Collectable::IsSameID>(u"IsSameID", PQ_DISPISSAMEID)
            .PropertyGet<&_Collectable::get_IsLink>(u"IsLink", PQ_DISPISLINK)
            .PropertyGet<&_Collectable::get_LinkDispatch>(u"LinkDispatch", PQ_DISPLINKDISPATCH)
            .PropertyGet<&_Collectable::get_NewDescendantsEnum>(u"NewDescendantsEnum", PQ_DISPENUM)
            .PropertyGet<&_Collectable::get_DataSupport>(u"DataSupport", PQ_DISPDATASUPPORT)
            .PropertyGet<&_Collectable::get_Locks>(u"Locks", PQ_DISPLOCKS)
            .PropertyPut<&_Collectable::put_Locks>(u"Locks", PQ_DISPLOCKS)
            .PropertyGet<&_Collectable::get_InterfaceID>(u"InterfaceID", PQ_DISPIID)
            .Method<&_Collectable::FindID>(u"FindID", PQ_DISPFINDID)
            .PropertyGet<&_Collectable::get_NewDependentLinksEnum>(u"NewDependentLinksEnum",
                                                                   PQ_DISPLINKSENUM)
            .Method<&_Collectable::CanCopy>(u"CanCopy", PQ_DISPCANCOPY)
            .Method<&_Collectable::CopyNoChildren>(u"CopyNoChildren", PQ_DISPCOPYNOCHILDREN)
            .Method<&_Collectable::CopyWithParents>(u"CopyWithParents", PQ_DISPCOPYWITHPARENTS)
            .Method<&_Collectable::Copy>(u"Copy", PQ_DISPCOPY)
            .Method<&_Collectable::CopyContents>(u"CopyContents", PQ_DISPCOPYCONTENTS);
    // The reference stays valid until static objects are destroyed at exit, so callers need no
    // copy.
    return description;
}

// DISPID_NEWENUM is the ID that COM clients ask for to run a For Each loop, so _NewEnum must keep
// it. Members that _Collectable has too, such as ID, IsSame and FindID, use the same ID constants
// here, so that a number means the same on either interface.
const com::InterfaceDescription& _Collection::Description()
{
    // Name has no put entry here, unlike in _Collectable, so a late-bound caller can read a
    // collection's name through this description but not set it.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<_Collection>(u"_Collection", u"Collection Interface")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .PropertyGet<&_Collection::get_Name>(u"Name", PQ_DISPNAME)
            .PropertyGet<&_Collection::get_DisplayName>(u"DisplayName", PQ_DISPDISPLAYNAME)
            .PropertyGet<&_Collection::get__NewEnum>(u"_NewEnum", DISPID_NEWENUM)
            .PropertyGet<&_Collection::get_Count>(u"Count", PQ_DISPCOUNT)
            .Method<&_Collection::Remove>(u"Remove", PQ_DISPREMOVE)
            .Method<&_Collection::FindName>(u"FindName", PQ_DISPFINDNAME)
            .Method<&_Collection::FindNameExact>(u"FindNameExact", PQ_DISPFINDNAME2)
            .Method<&_Collection::NameExists>(u"NameExists", PQ_DISPNAMEEXISTS)
            .Method<&_Collection::FindID>(u"FindID", PQ_DISPFINDID)
            .PropertyGet<&_Collection::get_RootBase>(u"RootBase", PQ_DISPROOTBASE)
            .PropertyGet<&_Collection::get_ID>(u"ID", PQ_DISPID)
            .Method<&_Collection::IsSame>(u"IsSame", PQ_DISPISSAME)
            .Method<&_Collection::IsSameID>(u"IsSameID", PQ_DISPISSAMEID)
            .Method<&_Collection::RemoveAll>(u"RemoveAll", PQ_DISPREMOVEALL)
            .PropertyGet<&_Collection::get_NewDescendantsEnum>(u"NewDescendantsEnum", PQ_DISPENUM)
            .PropertyGet<&_Collection::get_InterfaceID>(u"InterfaceID", PQ_DISPIID)
            .PropertyGet<&_Collection::get_NewDependentLinksEnum>(u"NewDependentLinksEnum",
                                                                  PQ_DISPLINKSENUM);
    return description;
}

// The cache bounds have get entries alone, with SetCacheBounds as a method beside them, whereas
// AccessMode and SafeArrayType have both a get and a put.
const com::InterfaceDescription& _Root::Description()
{
    // C++ initialises a static local once, even when several threads make the first call together.
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<_Root>(u"_Root", u"Root Interface")
            .Version(kPelmoTypeLibMajor, kPelmoTypeLibMinor)
            .Method<&_Root::OpenFile>(u"OpenFile", PQ_DISPOPENFILE)
            .Method<&_Root::SaveFile>(u"SaveFile", PQ_DISPSAVEFILE)
            .Method<&_Root::CloseFile>(u"CloseFile", PQ_DISPCLOSEFILE)
            .Method<&_Root::SaveFileAs>(u"SaveFileAs", PQ_DISPSAVEFILEAS)
            .PropertyGet<&_Root::get_AccessMode>(u"AccessMode", PQ_DISPMODE)
            .PropertyPut<&_Root::put_AccessMode>(u"AccessMode", PQ_DISPMODE)
            .PropertyGet<&_Root::get_SafeArrayType>(u"SafeArrayType", PQ_DISPSATYPE)
            .PropertyPut<&_Root::put_SafeArrayType>(u"SafeArrayType", PQ_DISPSATYPE)
            .PropertyGet<&_Root::get_Modified>(u"Modified", PQ_DISPMODIFIED)
            .PropertyGet<&_Root::get_ID>(u"ID", PQ_DISPID)
            .Method<&_Root::IsSame>(u"IsSame", PQ_DISPISSAME)
            .Method<&_Root::IsSameID>(u"IsSameID", PQ_DISPISSAMEID)
            .PropertyGet<&_Root::get_NewDescendantsEnum>(u"NewDescendantsEnum", PQ_DISPENUM)
            .Method<&_Root::SetCacheBounds>(u"SetCacheBounds", PQ_DISPCACHESETBOUNDS)
            .PropertyGet<&_Root::get_CacheLowerBound>(u"CacheLowerBound", PQ_DISPCACHELOWER)
            .PropertyGet<&_Root::get_CacheUpperBound>(u"CacheUpperBound", PQ_DISPCACHEUPPER)
            .Method<&_Root::FindID>(u"FindID", PQ_DISPFINDID)
            .Method<&_Root::Load>(u"Load", PQ_DISPLOAD)
            .PropertyGet<&_Root::get_InterfaceID>(u"InterfaceID", PQ_DISPIID)
            .PropertyGet<&_Root::get_VersionSupport>(u"VersionSupport", PQ_DISPVERSUPPORT);
    return description;
}
