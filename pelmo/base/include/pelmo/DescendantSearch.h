#pragma once

// The enumerators of an object's child collections and dependent links, and the depth-first
// search of a tree for an object id.
#include "pelmo/ObjectId.h"

#include "com/EnumVariant.h"

enum class ChildEnumKind {
    ChildCollections, // an item's or collection's child collections, or a root's children
    DependentLinks,   // the objects an item refers to
};

// An enumerator over the positions of `source` (an item, a collection or a root), returned as
// its IUnknown. Elements are asked for at each Next, not at creation.
HRESULT CreateChildEnum(IUnknown* source, ChildEnumKind kind, IUnknown** out);

// S_OK with `result` holding the object (VT_DISPATCH) when an object below the enumeration
// has the id, S_FALSE when none has, or the failure of a call at the top level. Ids are
// compared as ids, so every text form of a GUID finds its object.
HRESULT FindDescendantById(IEnumVARIANT* enumeration, const ObjectId& id, VARIANT* result);
