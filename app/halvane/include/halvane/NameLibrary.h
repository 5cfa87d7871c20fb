#pragma once

// The global name library: the data model's specifications root kept in one file. A file that
// exists but is not a readable name library is never deleted or overwritten: the user is told,
// and a new, empty library is kept in a new file beside it. A library that another copy of the
// program holds (it may be saving it as it shuts down) is waited for a while, then opened
// read-only: it is never taken for unreadable.
#include "halvane/AppServices.h"

#include <functional>
#include <string>

class CNameLibrary
{
public:
    explicit CNameLibrary(IDataModel& dataModel) : m_dataModel(dataModel) {}

    // `path` may change: to the new file beside an unreadable one.
    BOOL Open(std::string& path);
    // Saves the root to the path (not one opened read-only; not when `save` is false, as when
    // it was just saved), closes and releases it; data-model failures are thrown as _com_error.
    // TRUE when the root has been released.
    BOOL Close(const std::string& path, bool save = true);
    // Another file picked by the user: created when missing. `closeWorkspace` lets an open
    // workspace save and close (FALSE: the user cancelled); `reopen` opens it again.
    BOOL Change(std::string& currentPath, const std::string& newPath,
                const std::function<BOOL()>& closeWorkspace,
                const std::function<void()>& reopenWorkspace);

    bool IsOpen() const { return static_cast<bool>(m_spRoot); }
    // Opened while another copy held the file for writing: it is not saved here.
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetBusyWait(int milliseconds) { m_nBusyWaitMs = milliseconds; }
    ISpecifications* Root() const { return m_spRoot.Get(); }

    // "<name>-<n><extension>" beside the file, the first that does not exist.
    static std::string NewFileBeside(const std::string& path);

private:
    HRESULT CreateRoot(com::ComPtr<ISpecifications>& root, LONG accessMode);
    // The root of the file, waiting for a busy one and then reading it read-only.
    com::ComPtr<ISpecifications> OpenExisting(const std::string& path);

    IDataModel& m_dataModel;
    com::ComPtr<ISpecifications> m_spRoot;
    bool m_bReadOnly = false;
    int m_nBusyWaitMs = 10000; // longer than a copy takes to shut down
};
