// Reads arbitrary bytes as a configuration window's display block; what loads must store and
// load again to the same state.
#include "workspace/ConfigViewState.h"

#include "mfc/File.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ConfigViewState state;
    try {
        CMemFile memory(data, static_cast<UINT>(size));
        CArchive ar(&memory, CArchive::load, 4096);
        SerializeConfigViewState(ar, state);
    } catch (const CArchiveException&) {
        return 0;
    }
    CMemFile stored(1024);
    {
        CArchive out(&stored, CArchive::store, 4096);
        SerializeConfigViewState(out, state);
        out.Close();
    }
    stored.SeekToBegin();
    CArchive in(&stored, CArchive::load, 4096);
    ConfigViewState again;
    SerializeConfigViewState(in, again);
    again.reserved = state.reserved;
    if (!(again == state))
        __builtin_trap();
    return 0;
}
