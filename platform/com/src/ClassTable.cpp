/*
 * Keeps a process-wide table of COM classes and serves the Co and Ole calls from it. RegisterClass
 * fills the table; CoCreateInstance gets a factory from CoGetClassObject, which finds the entry
 * through FindClass and calls its getClassObject. One mutex guards the map, and FindClass copies
 * the entry out so that class code runs with the mutex free. Initialization is a per-thread
 * counter that the other calls do not consult.
 */
#include "com/ClassTable.h"

#include "com/Guid.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

struct ClassTable
{
    std::mutex lock;
    std::map<CLSID, com::ClassEntry> entries;
};

ClassTable& Table()
{
    // Built on first use, so a class can register from a static initializer in another source file
    // whatever the initialization order.
    static ClassTable table;
    return table;
}

thread_local int t_initializeCount = 0;

std::u16string_view View(LPCOLESTR text)
{
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return {text, n};
}

} // namespace

HRESULT CoInitialize(void* reserved) noexcept
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void*, DWORD) noexcept
{
    // A call that returns S_FALSE counts too: two calls give S_OK, then S_FALSE, and need two
    // CoUninitialize calls to reach 0 again.
    return t_initializeCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() noexcept
{
    if (t_initializeCount > 0)
        --t_initializeCount;
}

HRESULT OleInitialize(void* reserved) noexcept
{
    return CoInitialize(reserved);
}

void OleUninitialize() noexcept
{
    CoUninitialize();
}

HRESULT OleRun(IUnknown* object) noexcept
{
    return object ? S_OK : E_INVALIDARG;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) noexcept
{
    if (object == nullptr)
        return E_INVALIDARG;
    *object = nullptr;
    if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)))
        return REGDB_E_CLASSNOTREG;
    com::ClassEntry entry;
    // entry is a copy, so getClassObject may itself register or look up classes without
    // deadlocking on the table's mutex.
    if (!com::FindClass(clsid, &entry) || entry.getClassObject == nullptr)
        return REGDB_E_CLASSNOTREG;
    return entry.getClassObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object) noexcept
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    com::ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.PutVoid());
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(outer, riid, object);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) noexcept
{
    if (progId == nullptr || clsid == nullptr)
        return E_INVALIDARG;
    const std::u16string_view name = View(progId);
    ClassTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // Linear search in the map's CLSID order with exact, case-sensitive comparison; when two
    // classes share a version-independent name, the first in that order wins.
    for (const auto& [id, entry] : table.entries) {
        if (entry.progId == name || entry.versionIndependentProgId == name) {
            *clsid = id;
            return S_OK;
        }
    }
    return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) noexcept
{
    if (progId == nullptr)
        return E_INVALIDARG;
    *progId = nullptr;
    com::ClassEntry entry;
    if (!com::FindClass(clsid, &entry) || entry.progId.empty())
        return REGDB_E_CLASSNOTREG;
    // Counts the terminator, which c_str() supplies: a 3-character ProgID takes 8 bytes. The
    // caller frees the block with CoTaskMemFree.
    const std::size_t bytes = (entry.progId.size() + 1) * sizeof(OLECHAR);
    *progId = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (*progId == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(*progId, entry.progId.c_str(), bytes);
    return S_OK;
}

namespace com {

HRESULT RegisterClass(const ClassEntry& entry)
{
    if (entry.getClassObject == nullptr)
        return E_INVALIDARG;
    try {
        ClassTable& table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        // Registering a CLSID again replaces its entry.
        table.entries[entry.clsid] = entry;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UnregisterClass(REFCLSID clsid)
{
    ClassTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.entries.erase(clsid) ? S_OK : S_FALSE;
}

bool FindClass(REFCLSID clsid, ClassEntry* entry)
{
    ClassTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto it = table.entries.find(clsid);
    if (it == table.entries.end())
        return false;
    // A null entry makes this a plain existence test. A copy that throws is reported as not found.
    if (entry) {
        try {
            *entry = it->second;
        } catch (...) {
            return false;
        }
    }
    return true;
}

HRESULT ClassFactory::QueryInterface(REFIID riid, void** object)
{
    return QueryInterfaceOf(static_cast<IClassFactory*>(this), riid, object, IID_IClassFactory);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    return m_create(riid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
    // Without a counter to adjust, locking has no effect but still succeeds.
    if (m_serverLocks)
        lock ? ++*m_serverLocks : --*m_serverLocks;
    return S_OK;
}

} // namespace com
