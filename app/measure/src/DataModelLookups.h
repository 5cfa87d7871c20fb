#pragma once

// The small data-model look-ups the measurement wizard's pages share: names, members of a
// collection, objects by identifier, and the list rules of their combo boxes.
#include "com/Bstr.h"
#include "com/Unknown.h"
#include "com/Variant.h"
#include "pelmo/BaseInterfaces.h"
#include "pelmo/classes/RootInterfaces.h"
#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"

#include <algorithm>
#include <string>
#include <vector>

// The collection's member count; a data-model failure throws.
inline LONG CountOf(_Collection* collection)
{
    LONG count = 0;
    ThrowIfFailed(collection->get_Count(&count));
    return count;
}

template <class Item> std::string ItemName(Item* item)
{
    com::ComBstr name;
    ThrowIfFailed(item->get_Name(name.Put()));
    return com::Utf8FromBstr(name.Get());
}

inline std::string ConfigName(IConfig* config)
{
    return ItemName(config);
}

// Members 1 to Count of a typed collection.
template <class Collection, class Item>
std::vector<com::ComPtr<Item>> CollectionItems(Collection* collection)
{
    LONG count = 0;
    ThrowIfFailed(collection->get_Count(&count));
    std::vector<com::ComPtr<Item>> items;
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<Item> item;
        ThrowIfFailed(collection->get_Item(i, item.Put()));
        items.push_back(item);
    }
    return items;
}

// The member of that identifier text; null when there is none.
template <class Item> com::ComPtr<Item> FindById(_Collection* collection, const std::string& id)
{
    com::ComVariant found;
    const com::ComBstr text(com::Utf16FromUtf8(id));
    if (collection->FindID(text.Get(), 0, &found) != S_OK || V_VT(&found) != VT_DISPATCH)
        return nullptr;
    return com::QueryAs<Item>(V_DISPATCH(&found));
}

// The object a FindName call found; null for "not found", which the collections answer with
// S_FALSE and no object rather than with a failure.
inline com::ComPtr<IDispatch> FoundObject(HRESULT hr, const VARIANT& found)
{
    ThrowIfFailed(hr);
    if (V_VT(&found) != VT_DISPATCH || !V_DISPATCH(&found))
        return nullptr;
    return com::ComPtr<IDispatch>(V_DISPATCH(&found));
}

std::string TrimBlanks(const std::string& text);
bool SameIgnoringCase(const std::string& a, const std::string& b);
bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix);

// The rules of a sorted combo box of data-model objects.
template <class Entry> void SortByName(std::vector<Entry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        std::string x = a.name, y = b.name;
        for (auto* s : {&x, &y})
            std::transform(s->begin(), s->end(), s->begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return x < y;
    });
}

template <class Entry> int IndexOfObject(const std::vector<Entry>& entries, IUnknown* object)
{
    if (!object)
        return -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (com::IsSameObject(entries[i].object.Get(), object))
            return static_cast<int>(i);
    return -1;
}

// The exact (case-blind) match of a typed text, as the list's exact search answers.
template <class Entry> int IndexOfName(const std::vector<Entry>& entries, const std::string& text)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (SameIgnoringCase(entries[i].name, text))
            return static_cast<int>(i);
    return -1;
}
