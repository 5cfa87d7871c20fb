#pragma once

// The application's profile as the framework's profile functions keep it: section S of the
// application A of registry key K is HKEY_CURRENT_USER\Software\K\A\S. Integers are DWORD
// values, strings string values, binary values binary; a value of another type reads as missing.
#include "mfc/String.h"
#include "win/Registry.h"
#include "win/WinTypes.h"

#include <string>
#include <vector>

class ApplicationProfile
{
public:
    ApplicationProfile() = default;
    ApplicationProfile(std::string registryKey, std::string profileName)
        : m_strRegistryKey(std::move(registryKey)), m_strProfileName(std::move(profileName))
    {
    }

    void SetRegistryKey(const std::string& registryKey) { m_strRegistryKey = registryKey; }
    void SetProfileName(const std::string& profileName) { m_strProfileName = profileName; }
    // "Software\<registry key>\<profile name>".
    std::string GetAppRegistryPath() const;

    UINT GetProfileInt(const char* section, const char* entry, int defaultValue) const;
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    CString GetProfileString(const char* section, const char* entry,
                             const char* defaultValue = "") const;
    // A null value deletes the entry; a null entry deletes the whole section.
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    // A binary value of any size; FALSE (and the data emptied) when there is none.
    BOOL GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data) const;
    BOOL WriteProfileBinary(const char* section, const char* entry, const void* data, UINT bytes);

private:
    LONG OpenSection(const char* section, bool create, CRegKey& key) const;

    std::string m_strRegistryKey;
    std::string m_strProfileName;
};
