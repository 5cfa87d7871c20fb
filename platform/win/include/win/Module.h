#pragma once

// Loading extension modules by name. A module is looked up only in the program's module folder
// (the folder that holds this library, where every library and plug-in of the suite is
// installed), never in the working directory or along a search path, so a file planted
// elsewhere is never loaded.
#include <string>

class CModule
{
public:
    CModule() = default;
    CModule(CModule&& other) noexcept;
    CModule& operator=(CModule&& other) noexcept;
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;
    ~CModule(); // unloads

    // Loads "<module folder>/<name>.so", else "<module folder>/lib<name>.so"; a trailing
    // ".dll" or ".so" of the name is dropped first. A name that holds a folder ("/", "\" or
    // "..") or is empty is refused. FALSE with GetLastErrorText on failure.
    bool Load(const std::string& name);
    void Free();
    bool IsLoaded() const { return m_pHandle != nullptr; }
    // The file that was loaded.
    const std::string& GetPath() const { return m_strPath; }

    // The entry point of that name, or null.
    void* GetProcAddress(const char* name) const;
    template <typename Function> Function* GetProc(const char* name) const
    {
        return reinterpret_cast<Function*>(GetProcAddress(name));
    }

    const std::string& GetLastErrorText() const { return m_strError; }

private:
    void* m_pHandle = nullptr;
    std::string m_strPath;
    mutable std::string m_strError;
};

// The folder of the suite's libraries and plug-ins.
std::string GetModuleFolder();
// The full path of the running program.
std::string GetModuleFileName();
