/*
 * Implements the COM server entry points for two creatable classes and counts what keeps the
 * module loaded. DllGetClassObject finds a class in a static map and hands out the factory inside
 * it, and that factory calls a creator function installed earlier through SetRootInstanceCreator.
 * Factory references and LockServer feed one lock count, which DllCanUnloadNow tests. A separate
 * cached registry setting is read by GetUseTypeLibNames.
 */
#include "pelmo/PelmoModule.h"

#include "pelmo/TypeLib.h"

#include "win/Registry.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<LONG> g_lockCount{0};
// 0 = not yet read, 1 = on, 2 = off. Two threads reading it first both store the same value.
std::atomic<LONG> g_useTypeLibNames{0};

class CRootClassFactory final : public IClassFactory
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // The first external reference holds the module; the factory itself lives until unload.
    ULONG AddRef() override
    {
        const ULONG count = ++m_nRefs;
        if (count == 1)
            PelmoModuleLock();
        return count;
    }
    // Reaching zero gives back the module lock but deletes nothing, so the same factory can be
    // handed out again and takes the lock anew.
    ULONG Release() override
    {
        const ULONG count = --m_nRefs;
        if (count == 0)
            PelmoModuleUnlock();
        return count;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Loaded once into a local, so the null test and the call use the same pointer even if
        // another thread installs a new one.
        const RootInstanceCreator creator = m_creator.load();
        if (!creator)
            return CLASS_E_CLASSNOTAVAILABLE;
        return creator(riid, object);
    }

    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            PelmoModuleLock();
        else
            PelmoModuleUnlock();
        return S_OK;
    }

    // Null until SetRootInstanceCreator runs; CreateInstance reports the class as unavailable
    // until then.
    std::atomic<RootInstanceCreator> m_creator{nullptr};

private:
    std::atomic<ULONG> m_nRefs{0};
};

// The factory sits inside the entry and its atomics cannot be copied, so loops must take entries
// by reference.
struct ObjectMapEntry
{
    const CLSID* clsid;
    const char16_t* progId;
    const char16_t* versionIndependentProgId;
    const char16_t* description;
    CRootClassFactory factory;
};

// In this order: Project, then Specifications.
ObjectMapEntry g_objectMap[2] = {
    {&CLSID_Project, kProjectProgId, kProjectVersionIndependentProgId, u"Project Class", {}},
    {&CLSID_Specifications,
     kSpecificationsProgId,
     kSpecificationsVersionIndependentProgId,
     u"Specifications Class",
     {}},
};

ObjectMapEntry* FindEntry(REFCLSID clsid)
{
    for (ObjectMapEntry& entry : g_objectMap)
        if (IsEqualCLSID(*entry.clsid, clsid))
            return &entry;
    return nullptr;
}

} // namespace

HRESULT SetRootInstanceCreator(REFCLSID clsid, RootInstanceCreator creator)
{
    ObjectMapEntry* entry = FindEntry(clsid);
    if (!entry)
        return E_INVALIDARG;
    entry->factory.m_creator = creator;
    return S_OK;
}

LONG PelmoModuleLockCount() noexcept
{
    return g_lockCount.load();
}

LONG PelmoModuleLock() noexcept
{
    return ++g_lockCount;
}

LONG PelmoModuleUnlock() noexcept
{
    return --g_lockCount;
}

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ObjectMapEntry* entry = FindEntry(clsid);
    if (!entry)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The factories are static objects, made before anyone can ask: nothing to create here.
    return entry->factory.QueryInterface(riid, object);
}

HRESULT DllCanUnloadNow()
{
    return g_lockCount.load() == 0 ? S_OK : S_FALSE;
}

// Stops at the first failure; classes registered before it stay registered.
HRESULT DllRegisterServer()
{
    for (const ObjectMapEntry& entry : g_objectMap) {
        com::ClassEntry classEntry;
        classEntry.clsid = *entry.clsid;
        classEntry.progId = entry.progId;
        classEntry.versionIndependentProgId = entry.versionIndependentProgId;
        classEntry.description = entry.description;
        classEntry.getClassObject = &DllGetClassObject;
        const HRESULT hr = com::RegisterClass(classEntry);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Results are not checked, so one class that cannot be unregistered does not keep the other from
// being tried.
HRESULT DllUnregisterServer()
{
    for (const ObjectMapEntry& entry : g_objectMap)
        com::UnregisterClass(*entry.clsid);
    return S_OK;
}

// Reads the setting once and then answers from the cache. Only a REG_DWORD of exactly 1 turns it
// on; a missing key or value, another type or size, or a number such as 2 means off, and that
// answer is cached too.
bool GetUseTypeLibNames()
{
    const LONG cached = g_useTypeLibNames.load();
    if (cached == 1 || cached == 2)
        return cached == 1;
    bool on = false;
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, "Software\\Tavo\\Pelmo", KEY_READ | KEY_WRITE) ==
        ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD value = 0;
        ULONG size = sizeof value;
        BYTE buffer[4] = {};
        if (key.QueryValue("UseTypeLibNames", &type, buffer, &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == 4) {
            std::memcpy(&value, buffer, 4);
            on = value == 1;
        }
        key.Close();
    }
    g_useTypeLibNames.store(on ? 1 : 2);
    return on;
}

// Makes the next GetUseTypeLibNames call read the registry again.
void ResetUseTypeLibNamesCache() noexcept
{
    g_useTypeLibNames.store(0);
}
