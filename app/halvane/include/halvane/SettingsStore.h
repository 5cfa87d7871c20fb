#pragma once

// Where the application keeps its settings: sections of integers, texts and binary values. The
// program uses the profile in the per-user registry; tests wrap it to log what is written.
#include "mfc/Profile.h"
#include "win/Registry.h"
#include "win/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class ISettingsStore
{
public:
    virtual int GetInt(const std::string& section, const std::string& name, int fallback) = 0;
    virtual void WriteInt(const std::string& section, const std::string& name, int value) = 0;
    virtual std::string GetString(const std::string& section, const std::string& name,
                                  const std::string& fallback) = 0;
    virtual void WriteString(const std::string& section, const std::string& name,
                             const std::string& value) = 0;
    // FALSE (and the data emptied) when there is no binary value of that name.
    virtual BOOL GetBinary(const std::string& section, const std::string& name,
                           std::vector<BYTE>& data) = 0;
    virtual void WriteBinary(const std::string& section, const std::string& name,
                             const std::vector<BYTE>& data) = 0;
    // Removes a section with everything below it; and whether one exists.
    virtual void DeleteSection(const std::string& section) = 0;
    virtual bool SectionExists(const std::string& section) = 0;
    // Every write of the registry is on disk when it returns; a store that buffers writes
    // makes them durable here.
    virtual void Flush(const std::string& section) = 0;
    // The writes between the two are saved together when the outermost pair ends, so a crash
    // meanwhile leaves the old settings; false when that save failed. A store that does not
    // batch saves each write at once.
    virtual void BeginBatch() {}
    virtual bool EndBatch() { return true; }

protected:
    ~ISettingsStore() = default;
};

// The store over the per-user registry: HKEY_CURRENT_USER\Software\<key>\<application name>.
class CRegistrySettingsStore final : public ISettingsStore
{
public:
    CRegistrySettingsStore(std::string registryKey, std::string applicationName);

    void SetApplicationName(const std::string& name);
    const ApplicationProfile& Profile() const { return m_profile; }

    int GetInt(const std::string& section, const std::string& name, int fallback) override;
    void WriteInt(const std::string& section, const std::string& name, int value) override;
    std::string GetString(const std::string& section, const std::string& name,
                          const std::string& fallback) override;
    void WriteString(const std::string& section, const std::string& name,
                     const std::string& value) override;
    BOOL GetBinary(const std::string& section, const std::string& name,
                   std::vector<BYTE>& data) override;
    void WriteBinary(const std::string& section, const std::string& name,
                     const std::vector<BYTE>& data) override;
    void DeleteSection(const std::string& section) override;
    bool SectionExists(const std::string& section) override;
    void Flush(const std::string&) override {}
    void BeginBatch() override;
    bool EndBatch() override;

private:
    ApplicationProfile m_profile;
    std::vector<std::unique_ptr<CRegistryBatch>> m_batches; // innermost last
};
