#pragma once

// The scalar property get and put of the data-model classes. Classes differ in two choices,
// given as parameters: which tie an orphaned object must still have, and what an equal value
// does; and the put names the change event it raises.
#include "pelmo/ObjectBase.h"
#include "pelmo/TypeLibEnums.h"

namespace pelmo {

// What an object without its tie answers with (ReportOrphaned) before the value is touched.
enum class OrphanTest { None, Parent, Root };

// What putting the value a property already holds does.
enum class OnEqual {
    Store,       // stored again and the change raised as for any value
    ReturnOk,    // nothing happens; S_OK
    ReturnFalse, // nothing happens; S_FALSE
};

struct PutRule
{
    OrphanTest orphan = OrphanTest::None;
    OnEqual equal = OnEqual::Store;
};

// An equal value is no change: S_FALSE, no event.
inline constexpr PutRule kPutUnlessEqual{OrphanTest::None, OnEqual::ReturnFalse};

inline bool IsOrphaned(CObjectBase& object, OrphanTest test)
{
    switch (test) {
    case OrphanTest::Parent:
        return !object.GetParentObject();
    case OrphanTest::Root:
        return !object.GetRootObject();
    case OrphanTest::None:
        break;
    }
    return false;
}

template <class T>
HRESULT GetProperty(CObjectBase& object, const T& field, T* out,
                    OrphanTest orphan = OrphanTest::None)
{
    if (IsOrphaned(object, orphan))
        return CObjectBase::ReportOrphaned();
    if (!out)
        return E_POINTER;
    *out = field;
    return S_OK;
}

// Stores the value, marks the object modified and raises `type`.
template <class T>
HRESULT PutProperty(CObjectBase& object, T& field, T value, PutRule rule = {},
                    PQEventType type = PQ_EV_DEFAULT)
{
    if (IsOrphaned(object, rule.orphan))
        return CObjectBase::ReportOrphaned();
    if (rule.equal != OnEqual::Store && field == value)
        return rule.equal == OnEqual::ReturnFalse ? S_FALSE : S_OK;
    field = value;
    return object.SetModified(type, true, false);
}

} // namespace pelmo
