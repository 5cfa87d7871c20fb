// Reads arbitrary bytes as a workspace file beside a workspace in /tmp.
#include "workspace/WorkspaceFile.h"

#include "mfc/File.h"

#include <cstdint>

// Loads the input as a workspace file and traps if ChooseActiveProject picks an index past the
// records or one that holds no project; an archive exception is an accepted outcome.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMemFile memory(data, static_cast<UINT>(size));
    CArchive ar(&memory, CArchive::load, 4096);
    try {
        const WorkspaceFileRead read = LoadWorkspaceFile(ar, "/tmp/fuzz/Workspace.pqw");
        std::vector<bool> holds;
        // An odd name length also counts as holding a project, so the input can mix held and empty
        // records without files on disk.
        for (const WorkspaceRecord& record : read.records)
            holds.push_back(record.found || record.name.size() % 2 == 1);
        const int active = ChooseActiveProject(read.activeIndex, holds);
        if (active >= static_cast<int>(holds.size()) || (active >= 0 && !holds[active]))
            __builtin_trap();
    } catch (const CArchiveException&) {
    }
    return 0;
}
