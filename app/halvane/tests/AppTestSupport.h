#pragma once

// Small helpers of the program's tests: a private settings and data folder, a store that logs
// what is written, and fakes of the parts that start-up reaches.
#include "halvane/AppServices.h"
#include "halvane/LinkOwner.h"
#include "halvane/SettingsStore.h"
#include "halvane/VeskelApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace app_test {

namespace fs = std::filesystem;

// A folder of the test's own; the settings and run-time folders point into it.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "halvane-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// The settings of a test live in its own XDG folders.
class PrivateSettings
{
public:
    PrivateSettings()
    {
        fs::create_directories(m_folder.Path() / "config");
        fs::create_directories(m_folder.Path() / "data");
        fs::create_directories(m_folder.Path() / "documents");
        setenv("XDG_CONFIG_HOME", (m_folder.Path() / "config").c_str(), 1);
    }
    CAppFolders Folders() const
    {
        return {(m_folder.Path() / "data" / "Tavo").string(),
                (m_folder.Path() / "documents" / "Tavo").string()};
    }
    const TempFolder& Folder() const { return m_folder; }

private:
    TempFolder m_folder;
};

// The registry store, with every call logged in order.
class LoggingStore final : public ISettingsStore
{
public:
    explicit LoggingStore(std::vector<std::string>& log, const std::string& application = "Test V1")
        : m_log(log), m_store(kRegistryKey, application)
    {
    }
    int GetInt(const std::string& s, const std::string& n, int f) override
    {
        return m_store.GetInt(s, n, f);
    }
    void WriteInt(const std::string& s, const std::string& n, int v) override
    {
        if (n == "LastExitOK")
            m_log.push_back("settings: LastExitOK " + std::to_string(v));
        else if (n == "RunOnce")
            m_log.push_back("settings: save");
        m_store.WriteInt(s, n, v);
    }
    std::string GetString(const std::string& s, const std::string& n,
                          const std::string& f) override
    {
        return m_store.GetString(s, n, f);
    }
    void WriteString(const std::string& s, const std::string& n, const std::string& v) override
    {
        m_store.WriteString(s, n, v);
    }
    BOOL GetBinary(const std::string& s, const std::string& n, std::vector<BYTE>& d) override
    {
        return m_store.GetBinary(s, n, d);
    }
    void WriteBinary(const std::string& s, const std::string& n,
                     const std::vector<BYTE>& d) override
    {
        m_store.WriteBinary(s, n, d);
    }
    void DeleteSection(const std::string& s) override { m_store.DeleteSection(s); }
    bool SectionExists(const std::string& s) override { return m_store.SectionExists(s); }
    void Flush(const std::string& s) override
    {
        m_log.push_back("settings: flush " + s);
        m_store.Flush(s);
    }
    CRegistrySettingsStore& Store() { return m_store; }

private:
    std::vector<std::string>& m_log;
    CRegistrySettingsStore m_store;
};

} // namespace app_test
