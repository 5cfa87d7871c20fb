#pragma once

// The registry of persistent classes, keyed by the class interface's IID, through which the
// store creates objects of the right class and the version table is written.
#include "pelmo/ObjectId.h"
#include "pelmo/ObjectNode.h"

#include "com/Dispatch.h"

#include <map>

class CObjectNode;

struct ClassRecord
{
    const char* className; // narrow text, for example "CBoxCfg"
    // Creates the live object for a node of the directory, loading it on demand.
    HRESULT (*createFromStore)(IDispatch** out, CObjectNode* node, IUnknown* root);
    DWORD (*getVersion)();
    // A new, empty node of the class with one reference held by the caller.
    CObjectNode* (*createNode)();
};

// Filled by the classes' static registrations before any object exists; read-only afterwards,
// so it needs no lock.
class ClassMap
{
public:
    static ClassMap& Get();

    // A second registration under the same IID keeps the first.
    void Register(const ObjectId& iid, const ClassRecord& record);

    const ClassRecord* Find(const ObjectId& iid) const;
    // Null / 0 for an IID that is not registered.
    const char* GetClassName(const ObjectId& iid) const;
    DWORD GetClassVersion(const ObjectId& iid) const;

    // Ascending by the IID's bytes compared unsigned, the order of the version table.
    const std::map<ObjectId, ClassRecord>& Records() const noexcept { return m_records; }

private:
    std::map<ObjectId, ClassRecord> m_records;
};

// One static object of this type per class source file enters the class's record.
struct ClassRegistration
{
    ClassRegistration(const ObjectId& iid, const ClassRecord& record)
    {
        ClassMap::Get().Register(iid, record);
    }
};

// The record of an item, collection or link class T under its class name: its create-from-store
// function, its version function and its node factory.
template <class T> ClassRecord ClassRecordOf(const char* name)
{
    return ClassRecord{name, &T::CreateFromStore, &T::GetVersion, &CObjectNodeT<T>::Create};
}
