#pragma once

// The global name library: the data model's specifications root kept in one file. A file that
// exists but is not a readable name library is never deleted or overwritten: the user is told,
// and a new, empty library is kept in a new file beside it.
#include "halvane/AppServices.h"

#include <functional>
#include <string>

class CNameLibrary
{
public:
    explicit CNameLibrary(IDataModel& dataModel) : m_dataModel(dataModel) {}

    // `path` may change: to the new file beside an unreadable one.
    BOOL Open(std::string& path);
    // Saves the root to the path, closes and releases it; data-model failures are thrown as
    // _com_error. TRUE when the root has been released.
    BOOL Close(const std::string& path);
    // Another file picked by the user: created when missing. `closeWorkspace` lets an open
    // workspace save and close (FALSE: the user cancelled); `reopen` opens it again.
    BOOL Change(std::string& currentPath, const std::string& newPath,
                const std::function<BOOL()>& closeWorkspace,
                const std::function<void()>& reopenWorkspace);

    bool IsOpen() const { return static_cast<bool>(m_spRoot); }
    ISpecifications* Root() const { return m_spRoot.Get(); }

    // "<name>-<n><extension>" beside the file, the first that does not exist.
    static std::string NewFileBeside(const std::string& path);

private:
    HRESULT CreateRoot(com::ComPtr<ISpecifications>& root);

    IDataModel& m_dataModel;
    com::ComPtr<ISpecifications> m_spRoot;
};
