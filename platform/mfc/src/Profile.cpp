/*
 * Keeps an application's settings as named values in section keys under HKEY_CURRENT_USER. Each
 * call opens its own key through OpenSection, or the application key when a whole section is
 * removed, and then works on a single entry or section. Reads open existing keys and fall back to
 * the default or FALSE, while writes create the section when it is missing.
 */
#include "mfc/Profile.h"

std::string ApplicationProfile::GetAppRegistryPath() const
{
    return "Software\\" + m_strRegistryKey + "\\" + m_strProfileName;
}

LONG ApplicationProfile::OpenSection(const char* section, bool create, CRegKey& key) const
{
    // An empty registry key or profile name would leave a gap in the path, so nothing is opened
    // until both are set.
    if (m_strRegistryKey.empty() || m_strProfileName.empty() || section == nullptr)
        return ERROR_INVALID_PARAMETER;
    // With the key "Vendor", the profile "App" and the section "View" this gives
    // Software\Vendor\App\View.
    const std::string path = GetAppRegistryPath() + "\\" + section;
    return create ? key.Create(HKEY_CURRENT_USER, path) : key.Open(HKEY_CURRENT_USER, path);
}

UINT ApplicationProfile::GetProfileInt(const char* section, const char* entry,
                                       int defaultValue) const
{
    CRegKey key;
    DWORD value = 0;
    // The tests run left to right, so a null entry is turned away before the registry is touched.
    // A default of -1 comes back as 4294967295.
    if (entry == nullptr || OpenSection(section, false, key) != ERROR_SUCCESS ||
        key.QueryDWORDValue(entry, value) != ERROR_SUCCESS)
        return static_cast<UINT>(defaultValue);
    return value;
}

BOOL ApplicationProfile::WriteProfileInt(const char* section, const char* entry, int value)
{
    CRegKey key;
    return entry != nullptr && OpenSection(section, true, key) == ERROR_SUCCESS &&
           key.SetDWORDValue(entry, static_cast<DWORD>(value)) == ERROR_SUCCESS;
}

CString ApplicationProfile::GetProfileString(const char* section, const char* entry,
                                             const char* defaultValue) const
{
    CRegKey key;
    std::string value;
    if (entry == nullptr || OpenSection(section, false, key) != ERROR_SUCCESS ||
        key.QueryStringValue(entry, value) != ERROR_SUCCESS)
        return CString(defaultValue);
    return CString(std::move(value));
}

BOOL ApplicationProfile::WriteProfileString(const char* section, const char* entry,
                                            const char* value)
{
    // A null entry removes the whole section with its subkeys, whereas a null value further down
    // removes just that entry.
    if (entry == nullptr) {
        if (section == nullptr)
            return FALSE;
        CRegKey application;
        if (application.Open(HKEY_CURRENT_USER, GetAppRegistryPath()) != ERROR_SUCCESS)
            return FALSE;
        return application.RecurseDeleteKey(section) == ERROR_SUCCESS;
    }
    CRegKey key;
    if (value == nullptr) {
        // Opened without creating, so that deleting an entry does not leave a new empty section
        // behind.
        if (OpenSection(section, false, key) != ERROR_SUCCESS)
            return FALSE;
        return key.DeleteValue(entry) == ERROR_SUCCESS;
    }
    return OpenSection(section, true, key) == ERROR_SUCCESS &&
           key.SetStringValue(entry, value) == ERROR_SUCCESS;
}

BOOL ApplicationProfile::GetProfileBinary(const char* section, const char* entry,
                                          std::vector<BYTE>& data) const
{
    data.clear();
    CRegKey key;
    if (entry == nullptr || OpenSection(section, false, key) != ERROR_SUCCESS)
        return FALSE;
    if (key.QueryBinaryValue(entry, data) != ERROR_SUCCESS) {
        // A failed query may have left bytes in the vector, so the caller gets an empty one along
        // with FALSE.
        data.clear();
        return FALSE;
    }
    return TRUE;
}

BOOL ApplicationProfile::WriteProfileBinary(const char* section, const char* entry,
                                            const void* data, UINT bytes)
{
    CRegKey key;
    return entry != nullptr && OpenSection(section, true, key) == ERROR_SUCCESS &&
           key.SetBinaryValue(entry, data, bytes) == ERROR_SUCCESS;
}
