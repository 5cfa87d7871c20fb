// Reads arbitrary bytes as a design's archive block into a design with items; a block that
// loads must store and load again to the same block.
#include "FakeDesignHost.h"

#include "mfc/File.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DesignBlock block;
    int version = 0;
    try {
        CMemFile memory(data, static_cast<UINT>(size));
        CArchive ar(&memory, CArchive::load, 4096);
        version = SerializeDesignBlock(ar, block);
    } catch (const CArchiveException&) {
        return 0;
    }
    if (version <= 10 && !(block.layout == SplitterLayout{}))
        __builtin_trap();
    FakeDesignHost host(size % 3 == 0 ? 0 : 2 + static_cast<int>(size % 2));
    host.AddItem(GUID{1, 2, 3, {4}}, 7, 3);
    host.extras.resize(2);
    try {
        ApplyDesignBlock(block, version, host);
    } catch (const CArchiveException& e) {
        if (e.m_cause != CArchiveException::genericException)
            __builtin_trap();
    }
    CMemFile stored(1024);
    {
        CArchive out(&stored, CArchive::store, 4096);
        SerializeDesignBlock(out, block);
        out.Close();
    }
    stored.SeekToBegin();
    CArchive in(&stored, CArchive::load, 4096);
    DesignBlock again;
    SerializeDesignBlock(in, again);
    if (!(again == block))
        __builtin_trap();
    return 0;
}
