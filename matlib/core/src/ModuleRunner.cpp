/*
 * Loads extension modules from the folder of this library and calls their mexFunction. A name is
 * checked, looked up among the modules already loaded and, failing that, opened as a shared
 * object.
 */
#include "ModuleRunner.h"

#include "rindle/Rindle.h"

#include <numrt/Error.h>

#include <dlfcn.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace rindle::detail {

namespace {

using ModuleEntry = void (*)(int nlhs, numrt::Array plhs[], int nrhs,
                             const numrt::Array* const prhs[]);

// Finds the folder through the address of a function in this library, so the working directory at
// load time aside, it follows where the library lies. An empty path means it could not be found.
std::filesystem::path moduleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&RindleInitialize), &info) == 0 || !info.dli_fname)
        return {};
    return std::filesystem::absolute(info.dli_fname).parent_path();
}

// A module name is a plain file name: never a path out of the module folder.
bool isPlainName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

ModuleEntry findModule(std::string_view name)
{
    if (!isPlainName(name))
        numrt::error("\"" + std::string(name) + "\" is not the name of an extension module.");

    static std::mutex mutex;
    // The transparent comparison lets find take a string_view without building a string.
    static std::map<std::string, ModuleEntry, std::less<>> loaded;
    std::lock_guard lock(mutex);
    if (const auto it = loaded.find(name); it != loaded.end())
        return it->second;

    const std::filesystem::path folder = moduleFolder();
    const std::filesystem::path file = folder / (std::string(name) + ".so");
    // An empty folder must not reach dlopen, which would search the system's library paths for a
    // bare file name. RTLD_LOCAL keeps the mexFunction symbols of different modules apart.
    void* handle = folder.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        numrt::error("The extension module \"" + std::string(name) +
                     "\" cannot be loaded from the module folder.");
    auto entry = reinterpret_cast<ModuleEntry>(dlsym(handle, "mexFunction"));
    if (!entry)
        numrt::error("The extension module \"" + std::string(name) + "\" has no entry point.");
    // Modules stay loaded for the life of the process: the program writes into Mavric's table
    // directly at any time.
    loaded.emplace(std::string(name), entry);
    return entry;
}

} // namespace

void executeModule(std::string_view name, int nlhs, numrt::Array plhs[], int nrhs,
                   const numrt::Array* const prhs[])
{
    // The lock is released once findModule returns, so a module does not run under it.
    findModule(name)(nlhs, plhs, nrhs, prhs);
}

} // namespace rindle::detail
