/*
 * Writes named arrays to a MAT file in a configured folder while logging is switched on. The
 * switch and the folder are shared between threads under one mutex, and a failed write shows only
 * as a FALSE result.
 */
#include "shell/DebugDump.h"

#include "numrt/MatFile.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
bool g_bEnabled = false;
std::string g_strFolder;

} // namespace

void SetMatlabDebugLog(bool enabled, const std::string& folder)
{
    std::lock_guard lock(g_mutex);
    g_bEnabled = enabled;
    g_strFolder = folder;
}

std::string GetLogFolder()
{
    std::lock_guard lock(g_mutex);
    return g_strFolder;
}

BOOL SaveMatlabDebugFile(const char* fileName, std::initializer_list<DebugVariable> variables)
{
    std::string folder;
    {
        // The folder is copied under the lock so that the file write runs without holding it.
        std::lock_guard lock(g_mutex);
        if (!g_bEnabled)
            return FALSE;
        folder = g_strFolder;
    }
    if (!fileName || !*fileName || folder.empty())
        return FALSE;
    try {
        std::vector<numrt::NamedArray> named;
        for (const auto& [name, array] : variables) {
            if (!name)
                continue;
            if (named.size() == kMaxDebugVariables)
                break;
            // A null array pointer still gets an entry, so its name is not lost.
            named.emplace_back(name, array ? *array : numrt::Array());
        }
        numrt::saveMatFile((std::filesystem::path(folder) / fileName).string(), named);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}
