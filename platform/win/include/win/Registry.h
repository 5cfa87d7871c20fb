#pragma once

// The registry of the current user, kept where Linux programs keep settings: the key
// HKEY_CURRENT_USER\Software\<vendor>\<product> is the INI file
// $XDG_CONFIG_HOME/<vendor>/<product>.ini (XDG default ~/.config), its subkeys are groups.
// Every component of the suite and every process of the user share that store. Values keep their
// type (DWORD, string, binary) across a round trip; each write is saved atomically and merged
// with what other processes saved meanwhile. Key and value names are case-insensitive, as on
// Windows. Failures come back as the Windows error codes.
#include "win/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_KEY_HAS_CHILDREN = 1020;
inline constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
inline constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

using REGSAM = DWORD;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// The predefined roots. Only the current user's key holds anything; the others exist so that
// code written for them compiles, and every operation on them is refused.
enum class HKEY_ROOT : std::uintptr_t {
    ClassesRoot = 0x80000000,
    CurrentUser = 0x80000001,
    LocalMachine = 0x80000002,
};
inline constexpr HKEY_ROOT HKEY_CLASSES_ROOT = HKEY_ROOT::ClassesRoot;
inline constexpr HKEY_ROOT HKEY_CURRENT_USER = HKEY_ROOT::CurrentUser;
inline constexpr HKEY_ROOT HKEY_LOCAL_MACHINE = HKEY_ROOT::LocalMachine;

// One open key; closed when destroyed. Paths use "\" between key names, as on Windows.
class CRegKey
{
public:
    CRegKey() = default;
    CRegKey(CRegKey&& other) noexcept = default;
    CRegKey& operator=(CRegKey&& other) noexcept = default;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey() = default;

    // Opens the key, creating it and the keys above it when missing.
    LONG Create(HKEY_ROOT root, const std::string& path, REGSAM access = KEY_READ | KEY_WRITE,
                DWORD* disposition = nullptr);
    LONG Create(const CRegKey& parent, const std::string& path,
                REGSAM access = KEY_READ | KEY_WRITE, DWORD* disposition = nullptr);
    // ERROR_FILE_NOT_FOUND when the key does not exist.
    LONG Open(HKEY_ROOT root, const std::string& path, REGSAM access = KEY_READ | KEY_WRITE);
    LONG Open(const CRegKey& parent, const std::string& path, REGSAM access = KEY_READ | KEY_WRITE);
    LONG Close();
    bool IsOpen() const { return m_bOpen; }
    // The key's path below its root, as opened.
    std::string GetPath() const;

    // The raw form of RegQueryValueEx: the value's type and bytes (a string's bytes end with one
    // NUL). With data null only the type and size are given; a buffer too small gives
    // ERROR_MORE_DATA with the size needed.
    LONG QueryValue(const std::string& name, DWORD* type, void* data, ULONG* bytes) const;

    LONG QueryDWORDValue(const std::string& name, DWORD& value) const;
    LONG QueryStringValue(const std::string& name, std::string& value) const;
    // Any size; ERROR_INVALID_DATA when the value is not binary.
    LONG QueryBinaryValue(const std::string& name, std::vector<BYTE>& value) const;
    // Exactly `size` bytes: a value of another size is refused with ERROR_INVALID_DATA and the
    // buffer is left untouched.
    LONG QueryBinaryValue(const std::string& name, void* data, ULONG size) const;

    LONG SetDWORDValue(const std::string& name, DWORD value);
    LONG SetStringValue(const std::string& name, const std::string& value);
    LONG SetBinaryValue(const std::string& name, const void* data, ULONG size);

    LONG DeleteValue(const std::string& name);
    // Deletes a subkey that has no subkeys of its own (ERROR_KEY_HAS_CHILDREN otherwise).
    LONG DeleteSubKey(const std::string& path);
    // Deletes a subkey with everything below it.
    LONG RecurseDeleteKey(const std::string& path);

    // The index-th subkey or value name, in a stable order; ERROR_NO_MORE_ITEMS past the end.
    LONG EnumKey(DWORD index, std::string& name) const;
    LONG EnumValue(DWORD index, std::string& name, DWORD* type = nullptr) const;

private:
    LONG OpenPath(HKEY_ROOT root, std::vector<std::string> path, REGSAM access, bool create,
                  DWORD* disposition);
    // ERROR_SUCCESS, or why this key's values cannot be read (written).
    LONG CheckCanQueryValues() const;
    LONG CheckCanSetValues() const;

    bool m_bOpen = false;
    HKEY_ROOT m_root = HKEY_CURRENT_USER;
    std::vector<std::string> m_path; // key names as stored (their stored spelling)
    REGSAM m_access = 0;
};

// Holds back the registry changes the calling thread makes while it lives (the outermost batch
// of nested ones): the thread reads them back at once, other threads and processes see them
// when the batch commits, each settings file in one safe replacement. A crash before then leaves
// every file as it was. Changes made inside a batch report only whether they are valid; whether
// they were saved is what Commit (or the destructor, which commits what is left) tells.
class CRegistryBatch
{
public:
    CRegistryBatch();
    CRegistryBatch(const CRegistryBatch&) = delete;
    CRegistryBatch& operator=(const CRegistryBatch&) = delete;
    ~CRegistryBatch();

    // Saves what the outermost batch holds (an inner batch leaves it to the outermost):
    // ERROR_SUCCESS or the first failure; a file that failed keeps its changes for a later try.
    LONG Commit();
    // After a Commit that failed: the first settings file it could not save and the system's
    // reason (an errno value).
    const std::string& FailedFile() const { return m_failedFile; }
    int FailedError() const { return m_nFailedError; }

private:
    bool m_bOuter;
    std::string m_failedFile;
    int m_nFailedError = 0;
};

// The folder that holds the INI files of `vendor` ($XDG_CONFIG_HOME/<vendor>).
std::string RegistryFolder(const std::string& vendor);
