#pragma once

// Every persistent class of the data model with its class interface's IID and its version
// word. Both are written into every project file (the version table and the object directory),
// so they are fixed here once for the class code and the store.
#include "pelmo/ObjectId.h"

#include <span>

enum class PelmoClassKind { Root, Item, Collection };

struct PelmoClassInfo
{
    const char* className;     // as in the class record, for example "CBoxCfg"
    const char* interfaceName; // the class interface, for example "IBoxCfg"
    ObjectId iid;              // the class interface's IID, in memory form
    DWORD version;             // the class's version word
    PelmoClassKind kind;
};

std::span<const PelmoClassInfo> PelmoClassCatalogue() noexcept;
// Null when the name is not a class of the data model.
const PelmoClassInfo* FindPelmoClass(const char* className) noexcept;
const PelmoClassInfo* FindPelmoClassByIid(const ObjectId& iid) noexcept;
