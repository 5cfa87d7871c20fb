#pragma once

// The workspace file (".pqw"): the untitled-project counter, the open projects by path relative
// to the workspace file with their titles, and the active project.
//
// Paths: a project is stored relative to the workspace file (".\" or "..\" and names joined with
// "\", so files stay readable by builds on the first platform), or absolute when no relative path
// exists (another drive). On reading both "\" and "/" separate names; a relative path is resolved
// against the workspace file's folder. An absolute path is used as it stands: one from another
// machine (a drive letter, a server name) that does not exist here is marked not found, so the
// caller can report it; no other place is guessed for it.
#include "mfc/Archive.h"
#include "win/WinTypes.h"

#include <string>
#include <vector>

inline constexpr WORD kWorkspaceSchema = 0x0305;

struct WorkspaceProject
{
    std::string path; // the project file's full path
    std::string name; // the document's title, as the framework holds it
};

struct WorkspaceFileContents
{
    LONG untitledCounter = 0;
    LONG activeIndex = -1;
    std::vector<WorkspaceProject> projects;
};

struct WorkspaceRecord
{
    std::string storedPath; // as the file holds it, up to its first NUL
    std::string path;       // the file to open here
    std::string name;
    bool found = false; // whether `path` exists here
};

struct WorkspaceFileRead
{
    int version = 0;
    LONG untitledCounter = 0;
    LONG activeIndex = 0;                 // 0 for a version 1 file, which has none
    std::vector<WorkspaceRecord> records; // records with an empty path are left out
};

// Writes the file for a workspace file at `workspacePath`.
void StoreWorkspaceFile(CArchive& ar, const std::string& workspacePath,
                        const WorkspaceFileContents& contents);
// Throws CArchiveException: badSchema for a refused schema word, badIndex for a negative count or
// length, endOfFile for a file that ends early.
WorkspaceFileRead LoadWorkspaceFile(CArchive& ar, const std::string& workspacePath);

// The path written for a project: relative to the workspace file when one exists, else absolute.
std::string WorkspaceStoredPath(const std::string& workspacePath, const std::string& projectPath);
// The path to open for a stored one (see the top of this file).
std::string WorkspaceResolvedPath(const std::string& workspacePath, const std::string& stored);

// The project to make active after a read: from the stored index (0 when negative) upwards, the
// first whose document holds its project; else downwards from the index before it. -1 for none.
// `holdsProject` has one entry per project actually opened, in list order.
int ChooseActiveProject(LONG storedIndex, const std::vector<bool>& holdsProject);
