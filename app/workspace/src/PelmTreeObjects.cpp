/*
 * Gives the tree one way to question data-model objects whose kind is not known beforehand. Most
 * helpers try the collectable interface first, then the collection, then the root where that
 * applies, and call the matching method on the first that answers. Failures do not throw: they
 * come back as an empty list, an empty string, no value, false or zero. Lists are read in full
 * through a COM enumerator, so callers can recurse or change the tree without holding it open.
 */
#include "workspace/PelmTreeObjects.h"

#include "com/Bstr.h"
#include "com/EnumVariant.h"
#include "com/Guid.h"
#include "com/Variant.h"

namespace pelm_tree {

namespace {

std::vector<com::ComPtr<IUnknown>> Enumerate(IUnknown* unknown)
{
    std::vector<com::ComPtr<IUnknown>> entries;
    const auto items = com::QueryAs<IEnumVARIANT>(unknown);
    if (!items)
        return entries;
    for (;;) {
        // A new variant for each turn releases the previous element. The loop ends at the first
        // answer other than S_OK, so a failure midway still returns the entries read so far.
        com::ComVariant element;
        ULONG fetched = 0;
        if (items->Next(1, &element, &fetched) != S_OK || fetched == 0)
            break;
        // Both kinds can be read through punkVal, because the variant's members share storage and
        // IDispatch derives from IUnknown. Elements of other types and null pointers are skipped.
        if ((element.vt == VT_DISPATCH || element.vt == VT_UNKNOWN) && element.punkVal)
            entries.emplace_back(element.punkVal);
    }
    return entries;
}

} // namespace

std::vector<com::ComPtr<IUnknown>> Members(IUnknown* collection)
{
    com::ComPtr<IUnknown> unknown;
    if (auto members = com::QueryAs<_Collection>(collection);
        !members || FAILED(members->get__NewEnum(unknown.Put())))
        return {};
    return Enumerate(unknown.Get());
}

std::vector<com::ComPtr<IUnknown>> Descendants(IUnknown* object)
{
    com::ComPtr<IUnknown> unknown;
    HRESULT hr = E_NOINTERFACE;
    if (auto item = com::QueryAs<_Collectable>(object))
        hr = item->get_NewDescendantsEnum(unknown.Put());
    else if (auto collection = com::QueryAs<_Collection>(object))
        hr = collection->get_NewDescendantsEnum(unknown.Put());
    else if (auto root = com::QueryAs<_Root>(object))
        hr = root->get_NewDescendantsEnum(unknown.Put());
    if (FAILED(hr))
        return {};
    return Enumerate(unknown.Get());
}

std::u16string DisplayName(IUnknown* object)
{
    com::ComBstr text;
    if (auto item = com::QueryAs<_Collectable>(object))
        item->get_DisplayName(text.Put());
    else if (auto collection = com::QueryAs<_Collection>(object))
        collection->get_DisplayName(text.Put());
    return std::u16string(text.View());
}

std::u16string Name(IUnknown* object)
{
    com::ComBstr text;
    if (auto item = com::QueryAs<_Collectable>(object))
        item->get_Name(text.Put());
    else if (auto collection = com::QueryAs<_Collection>(object))
        collection->get_Name(text.Put());
    return std::u16string(text.View());
}

std::optional<GUID> InterfaceId(IUnknown* object)
{
    com::ComBstr text;
    HRESULT hr = E_NOINTERFACE;
    if (auto item = com::QueryAs<_Collectable>(object))
        hr = item->get_InterfaceID(text.Put());
    else if (auto collection = com::QueryAs<_Collection>(object))
        hr = collection->get_InterfaceID(text.Put());
    else if (auto root = com::QueryAs<_Root>(object))
        hr = root->get_InterfaceID(text.Put());
    if (FAILED(hr))
        return std::nullopt;
    return com::GuidFromString(text.View());
}

// Lets the object compare itself in the data model's terms, and falls back to COM identity only
// for an object with none of the three interfaces. Two null pointers do not count as the same.
bool IsSame(IUnknown* object, IUnknown* other)
{
    if (!object || !other)
        return false;
    LONG same = 0;
    HRESULT hr = E_NOINTERFACE;
    if (auto item = com::QueryAs<_Collectable>(object))
        hr = item->IsSame(other, &same);
    else if (auto collection = com::QueryAs<_Collection>(object))
        hr = collection->IsSame(other, &same);
    else if (auto root = com::QueryAs<_Root>(object))
        hr = root->IsSame(other, &same);
    else
        return com::IsSameObject(object, other);
    // S_OK is required in addition to the flag, so another success code such as S_FALSE means not
    // the same.
    return hr == S_OK && same;
}

// A collectable or collection is asked for its root; a root answers for itself. The result is null
// if none of this works.
com::ComPtr<_Root> RootOf(IUnknown* object)
{
    com::ComPtr<_Root> root;
    if (auto item = com::QueryAs<_Collectable>(object))
        item->get_RootBase(root.Put());
    else if (auto collection = com::QueryAs<_Collection>(object))
        collection->get_RootBase(root.Put());
    else
        root = com::QueryAs<_Root>(object);
    return root;
}

long Count(IUnknown* collection)
{
    LONG count = 0;
    if (auto members = com::QueryAs<_Collection>(collection); members)
        if (FAILED(members->get_Count(&count)))
            count = 0;
    return count;
}

bool HasMember(IUnknown* object, MEMBERID member)
{
    auto dispatch = com::QueryAs<IDispatch>(object);
    com::ComPtr<ITypeInfo> type;
    if (!dispatch || FAILED(dispatch->GetTypeInfo(0, 0, type.Put())) || !type)
        return false;
    com::ComBstr name;
    UINT count = 0;
    // The type information is asked for the member's name; a member it does not know yields no
    // name. An object without IDispatch or type information has no members here.
    return SUCCEEDED(type->GetNames(member, name.Put(), 1, &count)) && count > 0;
}

} // namespace pelm_tree
