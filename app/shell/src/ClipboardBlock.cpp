#include "shell/ClipboardBlock.h"

#include "mfc/Archive.h"
#include "shell/ArchiveHelpers.h"
#include "shell/IdFromText.h"

namespace {

constexpr LONG kBlockVersion = 1;

GUID IdOrZero(const char* text)
{
    GUID id{};
    if (!IdFromText(&id, text))
        id = GUID{};
    return id;
}

} // namespace

CClipboardIds ClipboardIdsFromText(const char* root, const char* item, const char* interfaceId)
{
    return {IdOrZero(root), IdOrZero(item), IdOrZero(interfaceId)};
}

std::vector<BYTE> EncodeClipboardBlock(const CClipboardIds& ids)
{
    CMemFile file(1024);
    CArchive ar(&file, CArchive::store, 4096);
    CClipboardIds copy = ids;
    ar << kBlockVersion;
    SerializeGuid(ar, copy.root);
    SerializeGuid(ar, copy.item);
    SerializeGuid(ar, copy.interfaceId);
    ar.Close();
    return file.Detach();
}

bool DecodeClipboardBlock(std::span<const BYTE> block, CClipboardIds* ids)
{
    if (!ids || block.size() < kClipboardBlockSize)
        return false;
    try {
        CMemFile file(block.data(), static_cast<UINT>(block.size()));
        CArchive ar(&file, CArchive::load, 4096);
        LONG version = 0;
        ar >> version;
        if (version != kBlockVersion)
            return false;
        CClipboardIds read;
        SerializeGuid(ar, read.root);
        SerializeGuid(ar, read.item);
        SerializeGuid(ar, read.interfaceId);
        *ids = read;
        return true;
    } catch (const CException&) {
        return false;
    }
}
