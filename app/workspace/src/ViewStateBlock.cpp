/*
 * Stores and loads a workspace's view state as one archive block: a schema version, the counts and
 * the current design, then a record per design followed by a record per configuration. A record is
 * a lone 0 for an entry without a window, or else a 1, the item's GUID and a length-prefixed
 * nested archive. Because the length is known, loading can step over an item it does not recognise
 * and still find the next record. Everything else goes to the restorer in stored order.
 */
#include "workspace/ViewStateBlock.h"

#include "shell/ArchiveHelpers.h"

namespace {

void StoreEntry(CArchive& ar, const ViewStateEntry& entry)
{
    if (!entry.hasWindow) {
        ar << LONG{0};
        return;
    }
    ar << LONG{1};
    // The serializers work in both directions and take a mutable reference, so const data is
    // copied first.
    GUID item = entry.item;
    SerializeGuid(ar, item);
    CMemFile memory(1024);
    {
        CArchive sub(&memory, CArchive::store, 4096);
        if (entry.serializeState)
            entry.serializeState(sub);
        sub << LONG{1};
        ViewStateWindow window = entry.window;
        SerializePlacement(sub, window.placement);
        SerializeSplitterLayout(sub, window.layout);
        // Closing flushes the nested archive's buffer; detaching the memory before this would lose
        // the tail.
        sub.Close();
    }
    const std::vector<BYTE> bytes = memory.Detach();
    ar << static_cast<LONG>(bytes.size());
    ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

} // namespace

void StoreViewState(CArchive& ar, LONG currentDesign, std::span<const ViewStateEntry> designs,
                    std::span<const ViewStateEntry> configurations)
{
    SerializeSchemaVersion(ar, kViewStateSchema);
    ar << static_cast<LONG>(designs.size()) << currentDesign
       << static_cast<LONG>(configurations.size()) << LONG{0};
    for (const ViewStateEntry& entry : designs)
        StoreEntry(ar, entry);
    for (const ViewStateEntry& entry : configurations)
        StoreEntry(ar, entry);
}

std::vector<BYTE> ViewStateBytes(LONG currentDesign, std::span<const ViewStateEntry> designs,
                                 std::span<const ViewStateEntry> configurations)
{
    CMemFile memory(1024);
    CArchive ar(&memory, CArchive::store, 4096);
    StoreViewState(ar, currentDesign, designs, configurations);
    ar.Close();
    return memory.Detach();
}

ViewStateHead LoadViewState(CArchive& ar, IViewStateRestorer& restorer)
{
    ViewStateHead head;
    head.version = SerializeSchemaVersion(ar, kViewStateSchema);
    head.designCount = ReadArchiveCount(ar);
    ar >> head.currentDesign;
    // Older blocks hold neither the configuration count nor the reserved value, so reading them
    // there would eat into the first record.
    if (head.version >= 3) {
        head.configurationCount = ReadArchiveCount(ar);
        LONG reserved = 0;
        ar >> reserved;
    }
    const long long entries = static_cast<long long>(head.designCount) + head.configurationCount;
    for (long long position = 0; position < entries; ++position) {
        LONG present = 0;
        ar >> present;
        if (present == 0)
            continue;
        GUID item{};
        SerializeGuid(ar, item);
        const std::vector<BYTE> bytes = ReadArchiveBytes(ar, ReadArchiveCount(ar));
        const ViewStateItemKind kind = restorer.KindOf(item);
        if (kind == ViewStateItemKind::other)
            continue;
        // With 2 designs and 1 configuration, positions 0 and 1 must hold designs and position 2 a
        // configuration; a mismatch ends the load.
        const bool designPosition = position < head.designCount;
        if ((kind == ViewStateItemKind::speakerDesign) != designPosition)
            throw CArchiveException(CArchiveException::badIndex, ar.m_strFileName);

        CMemFile memory(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive sub(&memory, CArchive::load, 4096);
        sub.m_strFileName = ar.m_strFileName;
        if (kind == ViewStateItemKind::speakerDesign)
            restorer.RestoreDesign(item, sub);
        else
            restorer.RestoreConfiguration(item, sub);
        // The flag directly follows the item's own state, so the restorer must consume exactly
        // what serializeState wrote.
        LONG hasWindow = 0;
        sub >> hasWindow;
        if (hasWindow != 0) {
            ViewStateWindow window;
            SerializePlacement(sub, window.placement);
            SerializeSplitterLayout(sub, window.layout);
            restorer.RestoreWindow(kind, window);
        }
    }
    return head;
}

ViewStateHead LoadViewState(std::span<const BYTE> block, IViewStateRestorer& restorer)
{
    CMemFile memory(block.data(), static_cast<UINT>(block.size()));
    CArchive ar(&memory, CArchive::load, 4096);
    return LoadViewState(ar, restorer);
}
