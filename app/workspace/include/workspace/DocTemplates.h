#pragma once

// The two document templates that join the file commands (New, Open, the recent files, the
// desktop's open) to the workspace and its projects. Opening or making a project through the
// project template always starts a fresh workspace holding that one project.
#include "workspace/ProjectDoc.h"
#include "workspace/WorkspaceDoc.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

inline constexpr char kWorkspaceExtension[] = ".pqw";
inline constexpr char kProjectAlreadyLoaded[] = "The project file is already loaded."; // 345
inline constexpr char kProjectDocumentName[] = "Project";
inline constexpr char kProjectFilterName[] = "Tavo Calibration Project Files (*.pqd)";
inline constexpr char kWorkspaceFilterName[] = "Tavo Calibration Workspace Files (*.pqw)";

// The title of a new project: the local time as "%A %B %d %Y %H%M%S".
std::string NewProjectTitle(std::time_t now);
// Only a sure match counts: the extension is the template's (compared ignoring case).
bool MatchesExtension(const std::string& path, const char* extension);

class CWspDocTemplate
{
public:
    explicit CWspDocTemplate(IWorkspaceHost& host) : m_host(host) {}
    ~CWspDocTemplate();
    CWspDocTemplate(const CWspDocTemplate&) = delete;
    CWspDocTemplate& operator=(const CWspDocTemplate&) = delete;

    CWorkspaceDoc* Document() const { return m_pDocument.get(); }
    // Shutting down closes the document itself; otherwise the workspace closes its contents
    // (asking about modified projects).
    void CloseAllDocuments(bool ending);
    // A new workspace without a path; null when it cannot be made or opened.
    CWorkspaceDoc* OpenDocumentFile(const std::string& path);
    bool MatchDocType(const std::string& path) const;
    // The views the document gets whenever it is made (the projects view).
    void SetViewAttacher(std::function<void(CWorkspaceDoc&)> attach)
    {
        m_attach = std::move(attach);
    }

private:
    IWorkspaceHost& m_host;
    std::unique_ptr<CWorkspaceDoc> m_pDocument;
    std::function<void(CWorkspaceDoc&)> m_attach;
};

class CPrjDocTemplate
{
public:
    CPrjDocTemplate(IWorkspaceHost& host, CWspDocTemplate& workspaces)
        : m_host(host), m_workspaces(workspaces)
    {
    }

    // Empty path: a new project, saved under a name the user chooses. Null when nothing was
    // opened (the user cancelled, or the messages have said why).
    CProjectDoc* OpenDocumentFile(const std::string& path);
    void SetDefaultTitle(CProjectDoc& document) const;
    bool MatchDocType(const std::string& path) const;
    // The clock of new project titles; tests fix it.
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

private:
    IWorkspaceHost& m_host;
    CWspDocTemplate& m_workspaces;
    std::function<std::time_t()> m_clock = [] { return std::time(nullptr); };
};
