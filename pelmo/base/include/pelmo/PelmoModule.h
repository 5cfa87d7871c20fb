#pragma once

// The data-model server: its two creatable classes, their class factories, the module's lock
// count and the per-user naming switch. Registration enters the classes into the in-process
// class table, where COM would find them in the system registry.
#include "com/ClassTable.h"
#include "com/Unknown.h"

// The instance-creation function of a root class; the roots' code enters it at start-up.
using RootInstanceCreator = HRESULT (*)(REFIID riid, void** object);
// E_INVALIDARG for a class that is not one of the two creatable classes.
HRESULT SetRootInstanceCreator(REFCLSID clsid, RootInstanceCreator creator);

// Server locks plus objects and class factories alive; the module may unload only at 0.
LONG PelmoModuleLockCount() noexcept;
LONG PelmoModuleLock() noexcept;
LONG PelmoModuleUnlock() noexcept;

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
// S_OK when the lock count is 0, else S_FALSE.
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();

// HKEY_CURRENT_USER\Software\Tavo\Pelmo, value "UseTypeLibNames": on only as a 4-byte
// REG_DWORD holding 1. Read once per process; the key is created when missing.
bool GetUseTypeLibNames();
// Forgets the value read, so that the next call reads the registry again (tests only).
void ResetUseTypeLibNamesCache() noexcept;
