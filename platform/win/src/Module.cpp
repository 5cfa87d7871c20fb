/*
 * Finds and loads shared libraries from the folder this code itself was loaded from, and looks up
 * entry points in them. A CModule owns one dlopen handle, which passes on when the object is moved
 * and is closed by Free, by the next Load or by the destructor. Failures leave a text in
 * m_strError.
 */
#include "win/Module.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <dlfcn.h>

namespace fs = std::filesystem;

std::string GetModuleFolder()
{
    Dl_info info{};
    // Asking for the address of a function in here gives the library that contains it, which need
    // not be the main program.
    if (dladdr(reinterpret_cast<void*>(&GetModuleFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code error;
    const fs::path library = fs::canonical(info.dli_fname, error);
    // If links cannot be resolved, the path as the loader reported it is used.
    return error ? fs::path(info.dli_fname).parent_path().string() : library.parent_path().string();
}

std::string GetModuleFileName()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.string();
}

CModule::CModule(CModule&& other) noexcept
    : m_pHandle(std::exchange(other.m_pHandle, nullptr)), m_strPath(std::move(other.m_strPath)),
      m_strError(std::move(other.m_strError))
{
}

CModule& CModule::operator=(CModule&& other) noexcept
{
    // Without this check a self-move would close the very handle it is meant to keep.
    if (this != &other) {
        Free();
        m_pHandle = std::exchange(other.m_pHandle, nullptr);
        m_strPath = std::move(other.m_strPath);
        m_strError = std::move(other.m_strError);
    }
    return *this;
}

CModule::~CModule()
{
    Free();
}

bool CModule::Load(const std::string& name)
{
    // The former module goes first, so even a rejected name leaves nothing loaded.
    Free();
    std::string base = name;
    for (const char* extension : {".dll", ".DLL", ".so"}) {
        const std::string ext(extension);
        // One ending at most is removed: "foo.dll" leads to "foo.so", then "libfoo.so".
        if (base.size() > ext.size() && base.ends_with(ext)) {
            base.resize(base.size() - ext.size());
            break;
        }
    }
    // Separators or ".." could lead out of the folder, and a zero byte would cut the path short at
    // c_str.
    if (base.empty() || base.find('/') != std::string::npos ||
        base.find('\\') != std::string::npos || base.find("..") != std::string::npos ||
        base.find('\0') != std::string::npos) {
        m_strError = "invalid module name: " + name;
        return false;
    }
    const std::string folder = GetModuleFolder();
    if (folder.empty()) {
        m_strError = "the module folder is unknown";
        return false;
    }
    m_strError.clear();
    for (const std::string& file : {base + ".so", "lib" + base + ".so"}) {
        const std::string path = (fs::path(folder) / file).string();
        std::error_code error;
        if (!fs::is_regular_file(path, error))
            continue;
        // An absolute path, so dlopen never searches.
        m_pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_pHandle != nullptr) {
            m_strPath = path;
            return true;
        }
        // The first file that exists decides; if it does not load, the "lib" form is not tried.
        const char* reason = dlerror();
        m_strError = reason != nullptr ? reason : "cannot load " + path;
        return false;
    }
    m_strError = "module not found: " + name;
    return false;
}

void CModule::Free()
{
    // Pointers obtained from GetProcAddress must not be used after this.
    if (m_pHandle != nullptr)
        dlclose(m_pHandle);
    m_pHandle = nullptr;
    m_strPath.clear();
}

void* CModule::GetProcAddress(const char* name) const
{
    if (m_pHandle == nullptr || name == nullptr) {
        m_strError = "no module loaded";
        return nullptr;
    }
    // Clears any older message, so that the one read after a failed dlsym belongs to this lookup.
    dlerror();
    void* entry = dlsym(m_pHandle, name);
    if (entry == nullptr) {
        const char* reason = dlerror();
        m_strError = reason != nullptr ? reason : std::string("no entry point ") + name;
    }
    return entry;
}
