/*
 * Keeps settings in the registry by section and name, passing reads and writes on to m_profile.
 * BeginBatch and EndBatch bracket a group of writes; the open batches form a stack, so pairs may
 * nest, and EndBatch commits the innermost one.
 */
#include "halvane/SettingsStore.h"

#include "win/Registry.h"

CRegistrySettingsStore::CRegistrySettingsStore(std::string registryKey, std::string applicationName)
    : m_profile(std::move(registryKey), std::move(applicationName))
{
}

void CRegistrySettingsStore::SetApplicationName(const std::string& name)
{
    m_profile.SetProfileName(name);
}

int CRegistrySettingsStore::GetInt(const std::string& section, const std::string& name,
                                   int fallback)
{
    return static_cast<int>(m_profile.GetProfileInt(section.c_str(), name.c_str(), fallback));
}

void CRegistrySettingsStore::WriteInt(const std::string& section, const std::string& name,
                                      int value)
{
    m_profile.WriteProfileInt(section.c_str(), name.c_str(), value);
}

std::string CRegistrySettingsStore::GetString(const std::string& section, const std::string& name,
                                              const std::string& fallback)
{
    return m_profile.GetProfileString(section.c_str(), name.c_str(), fallback.c_str()).str();
}

void CRegistrySettingsStore::WriteString(const std::string& section, const std::string& name,
                                         const std::string& value)
{
    // c_str() ends the value at its first NUL, so data that may contain zero bytes belongs in
    // WriteBinary.
    m_profile.WriteProfileString(section.c_str(), name.c_str(), value.c_str());
}

BOOL CRegistrySettingsStore::GetBinary(const std::string& section, const std::string& name,
                                       std::vector<BYTE>& data)
{
    return m_profile.GetProfileBinary(section.c_str(), name.c_str(), data);
}

void CRegistrySettingsStore::WriteBinary(const std::string& section, const std::string& name,
                                         const std::vector<BYTE>& data)
{
    m_profile.WriteProfileBinary(section.c_str(), name.c_str(), data.data(),
                                 static_cast<UINT>(data.size()));
}

void CRegistrySettingsStore::DeleteSection(const std::string& section)
{
    // A null entry name stands for the whole section, as in MFC's WriteProfileString.
    m_profile.WriteProfileString(section.c_str(), nullptr, nullptr);
}

bool CRegistrySettingsStore::SectionExists(const std::string& section)
{
    CRegKey key;
    // Opening a key, unlike creating one, leaves the registry as it was. A key that can't be
    // opened for reading, for whatever reason, counts as absent.
    return key.Open(HKEY_CURRENT_USER, m_profile.GetAppRegistryPath() + "\\" + section, KEY_READ) ==
           ERROR_SUCCESS;
}

void CRegistrySettingsStore::BeginBatch()
{
    m_batches.push_back(std::make_unique<CRegistryBatch>());
}

bool CRegistrySettingsStore::EndBatch()
{
    // An end without a begin has nothing to commit and reports success.
    if (m_batches.empty())
        return true;
    const LONG saved = m_batches.back()->Commit();
    // The batch is dropped even if Commit failed, which keeps begins and ends paired; the failure
    // shows only in the result.
    m_batches.pop_back();
    return saved == ERROR_SUCCESS;
}
