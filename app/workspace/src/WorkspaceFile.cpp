/*
 * Reads and writes the workspace file: a schema version, an untitled counter, a project count and
 * an active index, then a path, a name and a counted blob for each project. Paths are stored
 * relative to the workspace file where possible and resolved against its folder on loading.
 */
#include "workspace/WorkspaceFile.h"

#include "shell/ArchiveHelpers.h"
#include "win/Path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kNewestVersion = kWorkspaceSchema & 0xFF;

// The error_code overload does not throw, so a path that cannot be checked counts as not found.
bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

// Falls back to the full path when no relative one can be formed.
std::string WorkspaceStoredPath(const std::string& workspacePath, const std::string& projectPath)
{
    if (auto relative = PathRelativePathTo(workspacePath, false, projectPath, false))
        return *relative;
    return projectPath;
}

std::string WorkspaceResolvedPath(const std::string& workspacePath, const std::string& stored)
{
    if (!PathIsRelative(stored))
        return stored;
    const std::string folder = PathRemoveFileName(workspacePath);
    if (folder.empty())
        return stored;
    if (auto resolved = PathResolve(folder, stored))
        return *resolved;
    return stored;
}

void StoreWorkspaceFile(CArchive& ar, const std::string& workspacePath,
                        const WorkspaceFileContents& contents)
{
    SerializeSchemaVersion(ar, kWorkspaceSchema);
    ar << contents.untitledCounter << static_cast<LONG>(contents.projects.size())
       << contents.activeIndex;
    for (const WorkspaceProject& project : contents.projects) {
        ar.WriteCountedString(WorkspaceStoredPath(workspacePath, project.path));
        ar.WriteCountedString(project.name);
        // A blob length of zero, which LoadWorkspaceFile reads as a count and then skips no bytes.
        ar << LONG{0};
    }
}

WorkspaceFileRead LoadWorkspaceFile(CArchive& ar, const std::string& workspacePath)
{
    WorkspaceFileRead read;
    read.version = SerializeSchemaVersion(ar, kWorkspaceSchema);
    // The shared routine lets a one-byte word of 0 through; this file never had a version 0.
    if (read.version < 1 || read.version > kNewestVersion)
        throw CArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    ar >> read.untitledCounter;
    const LONG count = ReadArchiveCount(ar);
    // Version 1 files hold no active index, so the default stays.
    if (read.version != 1)
        ar >> read.activeIndex;
    for (LONG n = 0; n < count; ++n) {
        WorkspaceRecord record;
        record.storedPath = ar.ReadCountedString();
        // Cuts the path at its first NUL. Without one, find returns npos and min keeps the whole
        // size.
        record.storedPath.resize(std::min(record.storedPath.size(), record.storedPath.find('\0')));
        record.name = ar.ReadCountedString();
        // The blob is passed over for every record, so a record left out cannot shift the rest.
        SkipArchiveBytes(ar, ReadArchiveCount(ar));
        if (record.storedPath.empty())
            continue;
        record.path = WorkspaceResolvedPath(workspacePath, record.storedPath);
        record.found = Exists(record.path);
        read.records.push_back(std::move(record));
    }
    return read;
}

// Searches from the stored index to the end, then backwards. With projects at 0 and 2 only, a
// stored 1 gives 2; with one at 0 only, it gives 0. An index past the end starts from the last
// entry.
int ChooseActiveProject(LONG storedIndex, const std::vector<bool>& holdsProject)
{
    const long long count = static_cast<long long>(holdsProject.size());
    const long long start = std::max<long long>(storedIndex, 0);
    for (long long i = start; i < count; ++i)
        if (holdsProject[static_cast<std::size_t>(i)])
            return static_cast<int>(i);
    for (long long i = std::min(start, count) - 1; i >= 0; --i)
        if (holdsProject[static_cast<std::size_t>(i)])
            return static_cast<int>(i);
    return -1;
}
