/*
 * Keeps one process-wide map from interface ID to class record, filled by Register and read
 * through Find, on which the other lookups are built.
 */
#include "pelmo/ClassMap.h"

ClassMap& ClassMap::Get()
{
    // Built on first use, so that registrations from any static initialiser find it.
    static ClassMap map;
    return map;
}

void ClassMap::Register(const ObjectId& iid, const ClassRecord& record)
{
    // emplace keeps the first record if an ID is registered twice.
    m_records.emplace(iid, record);
}

const ClassRecord* ClassMap::Find(const ObjectId& iid) const
{
    const auto it = m_records.find(iid);
    return it == m_records.end() ? nullptr : &it->second;
}

const char* ClassMap::GetClassName(const ObjectId& iid) const
{
    const ClassRecord* record = Find(iid);
    return record ? record->className : nullptr;
}

DWORD ClassMap::GetClassVersion(const ObjectId& iid) const
{
    const ClassRecord* record = Find(iid);
    return record && record->getVersion ? record->getVersion() : 0;
}
