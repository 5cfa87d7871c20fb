#pragma once

// Helpers for the windows that show data-model objects: the tree image of an object, the
// default name of a new member of a collection, type-information lookups. An object's kind is
// known only from the interfaces it answers.
#include "com/Dispatch.h"
#include "pelmo/BaseInterfaces.h"

#include <initializer_list>
#include <string>

// Whether the object answers any of the interfaces.
inline bool AnswersAny(IUnknown* object, std::initializer_list<IID> iids)
{
    for (const IID& iid : iids) {
        IUnknown* answer = nullptr;
        if (SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&answer))) && answer) {
            answer->Release();
            return true;
        }
    }
    return false;
}

// The image index of the object in every data-model tree; -1 when asking fails.
void GetItemImage(int* image, IUnknown* object);

// The format string of a new member's name by string id; empty for an unknown id.
std::string ItemNameFormat(UINT formatId);
// Mode 0: the format with the number; mode 1: with the number's letter code (1 "A" ... 26 "Z",
// then "AA", "AB", ...); mode 2: the base text followed by the number.
std::string FormatItemName(const std::string& base, UINT formatId, unsigned number, int mode);
// The string id of the default-name format for a new member of the collection.
UINT ItemNameFormatId(_Collection* collection);
// A default name that no member of the collection has yet (in mode 2 `name` is the base text).
// Data-model failures throw _com_error.
BOOL MakeUniqueItemName(_Collection* collection, std::string* name, int mode);

BOOL HasDispatchName(IDispatch* object, const char16_t* name);

// What a walk callback answers for an item: go on into its descendants (0), abort the walk (1),
// remove the item from its parent (2), stop the walk (4).
inline constexpr int kWalkAbort = 1;
inline constexpr int kWalkRemove = 2;
inline constexpr int kWalkStop = 4;
using ItemCallback = int (*)(_Collectable* item, void* user);

// Calls the callback for every link below the reference object's root (or in the given
// enumerator) whose target is the reference object. FALSE only when something throws.
BOOL ForEachCollectionItem(IUnknown* reference, ItemCallback callback, IUnknown* enumerator,
                           void* user);
// The same walk with the callback for every collectable item.
BOOL ForEachItem(IUnknown* reference, ItemCallback callback, IUnknown* enumerator, void* user);

// TRUE and the member id when a function of the object's type information has the name (exact,
// case-sensitive; a null name matches a function without a name); the first match wins.
BOOL FindDispatchMember(IDispatch* object, const char16_t* name, DISPID* member);
// The name of the object's interface from its type information; empty when it has none.
std::u16string GetDispatchTypeName(IDispatch* object);
