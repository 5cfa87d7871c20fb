#pragma once

// What the data-model trees ask of an object: its members, its descendants, its labels and
// whether two references name the same object. An object's kind is known only from the
// interfaces it answers. Every call swallows the data model's failures: a failing list is empty,
// a failing text is empty, a failing comparison is no match.
#include "com/Unknown.h"
#include "pelmo/BaseInterfaces.h"

#include <optional>
#include <string>
#include <vector>

namespace pelm_tree {

template <class Interface> bool Answers(IUnknown* object)
{
    return static_cast<bool>(com::QueryAs<Interface>(object));
}

// The members of a collection, in its _NewEnum order.
std::vector<com::ComPtr<IUnknown>> Members(IUnknown* collection);
// The entries of the object's NewDescendantsEnum (item, collection or root), in order.
std::vector<com::ComPtr<IUnknown>> Descendants(IUnknown* object);
std::u16string DisplayName(IUnknown* object);
std::u16string Name(IUnknown* object);
// The identifier of the object's class interface.
std::optional<GUID> InterfaceId(IUnknown* object);
// IsSame of the interface the object answers (item, collection, then root).
bool IsSame(IUnknown* object, IUnknown* other);
// The root that holds the object (the object itself for a root); null when none.
com::ComPtr<_Root> RootOf(IUnknown* object);
// The collection's Count; 0 when it cannot be read.
long Count(IUnknown* collection);
// Whether the object's type information has a member with the dispatch id.
bool HasMember(IUnknown* object, MEMBERID member);

} // namespace pelm_tree
