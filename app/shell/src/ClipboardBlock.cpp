/*
 * Turns a data model object into a small binary block for the clipboard and finds the object again
 * from such a block. The block holds no object data, just a version and the IDs of the root, the
 * item and its interface, so pasting works only while the caller's root finder can supply that
 * root. Encoding and decoding share SerializeGuid and must keep the same field order.
 */
#include "shell/ClipboardBlock.h"

#include "mfc/Archive.h"
#include "shell/ArchiveHelpers.h"
#include "shell/IdFromText.h"

namespace {

constexpr LONG kBlockVersion = 1;

// Text that does not parse gives the zero GUID, whatever the failed attempt left in id.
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
    // Closing flushes the archive's buffer into the memory file; detaching earlier would lose the
    // buffered bytes.
    ar.Close();
    return file.Detach();
}

bool DecodeClipboardBlock(std::span<const BYTE> block, CClipboardIds* ids)
{
    if (!ids || block.size() != kClipboardBlockSize)
        return false;
    try {
        CMemFile file(block.data(), static_cast<UINT>(block.size()));
        CArchive ar(&file, CArchive::load, 4096);
        LONG version = 0;
        ar >> version;
        if (version != kBlockVersion)
            return false;
        // Filled completely before it is copied out, so the caller's ids stay unchanged when
        // decoding fails.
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

#include "com/Bstr.h"
#include "com/Guid.h"
#include "mfc/Ansi.h"
#include "shell/ComError.h"

namespace {

GUID IdOfText(BSTR text)
{
    GUID id{};
    if (!text || !IdFromText(&id, Utf16ToUtf8(std::u16string_view(text)).c_str()))
        id = GUID{};
    return id;
}

// Serves items and collections alike, since both offer the same three getters. A missing root is
// allowed and leaves a zero root ID. The block is assigned last, so a failure leaves it untouched.
template <class T> BOOL BlockOf(T* object, std::vector<BYTE>* block)
{
    if (!object || !block)
        return FALSE;
    try {
        com::ComPtr<_Root> root;
        ThrowIfFailed(object->get_RootBase(root.Put()));
        com::ComBstr rootId, id, interfaceId;
        if (root)
            ThrowIfFailed(root->get_ID(rootId.Put()));
        ThrowIfFailed(object->get_ID(id.Put()));
        ThrowIfFailed(object->get_InterfaceID(interfaceId.Put()));
        *block = EncodeClipboardBlock(
            {IdOfText(rootId.Get()), IdOfText(id.Get()), IdOfText(interfaceId.Get())});
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

} // namespace

BOOL ClipboardBlockFromItem(_Collectable* item, std::vector<BYTE>* block)
{
    if (!item)
        return FALSE;
    try {
        LONG isLink = 0;
        // A link is followed one step, and the root ID then comes from the target rather than from
        // the link. If IsLink cannot be read, the item counts as a real object.
        if (item->get_IsLink(&isLink) == S_OK && isLink) {
            // The clipboard always names the real object.
            com::ComVariant target;
            ThrowIfFailed(item->get_LinkDispatch(&target));
            const auto real = target.vt == VT_DISPATCH ? com::QueryAs<_Collectable>(target.pdispVal)
                                                       : com::ComPtr<_Collectable>();
            if (!real)
                return FALSE;
            return BlockOf(real.Get(), block);
        }
    } catch (...) {
        return FALSE;
    }
    return BlockOf(item, block);
}

BOOL ClipboardBlockFromCollection(_Collection* collection, std::vector<BYTE>* block)
{
    return BlockOf(collection, block);
}

BOOL ItemFromClipboardBlock(std::span<const BYTE> block, const ClipboardRootFinder& findRoot,
                            VARIANT* item)
{
    if (!item)
        return FALSE;
    // Clears the old value first, so item must be an initialised VARIANT and is empty after a
    // failure.
    VariantClear(item);
    try {
        CClipboardIds ids;
        if (!DecodeClipboardBlock(block, &ids) || !findRoot)
            return FALSE;
        const com::ComPtr<_Root> root = findRoot(ids.root);
        if (!root)
            return FALSE;
        com::ComBstr text(com::GuidToString(ids.item).c_str());
        com::ComVariant found;
        // Success alone is not enough: the root must also hand back a non-null object. The
        // interface ID in the block is not compared.
        if (FAILED(root->Load(text.Get(), &found)) || found.vt != VT_DISPATCH || !found.pdispVal)
            return FALSE;
        *item = found.Detach();
        return TRUE;
    } catch (...) {
        VariantClear(item);
        return FALSE;
    }
}
