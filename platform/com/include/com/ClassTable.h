#pragma once

// Creation of objects by class id or ProgID. What COM finds in the system registry lives here
// in an in-process table: a server enters each creatable class with the function that hands
// out its class factory.
#include "com/Unknown.h"

#include <atomic>
#include <string>

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_SERVER =
    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

// Per-thread counts only: S_OK on a thread's first call, S_FALSE after it. Nothing else.
HRESULT CoInitialize(void* reserved) noexcept;
HRESULT CoInitializeEx(void* reserved, DWORD flags) noexcept;
void CoUninitialize() noexcept;
HRESULT OleInitialize(void* reserved) noexcept;
void OleUninitialize() noexcept;
// In-process objects are running once created.
HRESULT OleRun(IUnknown* object) noexcept;

// REGDB_E_CLASSNOTREG for a class the table does not hold.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid,
                         void** object) noexcept;
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object) noexcept;
// Either ProgID of a class (versioned or version-independent). CO_E_CLASSSTRING when unknown.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) noexcept;
// The versioned ProgID, allocated with CoTaskMemAlloc. REGDB_E_CLASSNOTREG when unknown.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) noexcept;

namespace com {

// Hands out the class factory of a class, as a server's DllGetClassObject does.
using GetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);

struct ClassEntry
{
    CLSID clsid;
    std::u16string progId;                   // "Server.Class.1"
    std::u16string versionIndependentProgId; // "Server.Class"
    std::u16string description;              // "Class Class"
    GetClassObjectFunction getClassObject = nullptr;
};

// Enters or replaces the class (an entry with the same CLSID is replaced whole).
HRESULT RegisterClass(const ClassEntry& entry);
// S_FALSE when the class was not in the table.
HRESULT UnregisterClass(REFCLSID clsid);
bool FindClass(REFCLSID clsid, ClassEntry* entry);

// Makes a new object and answers `riid` on it (the object's own reference is the caller's).
using CreateInstanceFunction = HRESULT (*)(REFIID riid, void** object);

// A class factory that lives as long as the server: its count only tells whether clients hold
// it. Aggregation is refused (CLASS_E_NOAGGREGATION). LockServer counts in `serverLocks`.
class ClassFactory final : public IClassFactory
{
public:
    ClassFactory(CreateInstanceFunction create, std::atomic<LONG>* serverLocks = nullptr) noexcept
        : m_create(create), m_serverLocks(serverLocks)
    {
    }
    ~ClassFactory() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return m_count.Increment(); }
    ULONG Release() override { return m_count.Decrement(); }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

    ULONG References() const noexcept { return m_count.Value(); }

private:
    CreateInstanceFunction m_create;
    std::atomic<LONG>* m_serverLocks;
    ReferenceCount m_count;
};

} // namespace com
