/*
 * Answers run-time type questions by following a chain of class descriptors from an object's own
 * descriptor through its bases.
 */
#include "arraymath/MklObject.h"

#include <cstring>

const CMklRuntimeClass CMklObject::classCMklObject = {"CObject", 0xFFFF, nullptr};

bool CMklRuntimeClass::IsDerivedFrom(const CMklRuntimeClass* base) const
{
    // The walk starts at this, so a class counts as derived from itself; a null base matches
    // nothing.
    for (const CMklRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

CMklObject::~CMklObject() = default;

const CMklRuntimeClass* CMklObject::GetRuntimeClass() const
{
    return &classCMklObject;
}

bool CMklObject::IsKindOf(const CMklRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}
