/*
 * Turns a draggable object into a fixed-size block of two GUIDs, its root's and its own, and finds
 * the object again from such a block. DragBlockFromObject gathers the IDs and EncodeDragBlock
 * writes them; on the receiving side DecodeDragBlock reads them, ResolveBlockRoot picks the
 * catalogue or a project, and LoadBlockItem asks that root for the item. The block holds no
 * pointers, so the objects must still be reachable through the roots given at that time.
 */
#include "workspace/DragBlock.h"

#include "com/Bstr.h"
#include "com/Guid.h"
#include "com/Variant.h"
#include "mfc/Ansi.h"
#include "mfc/Archive.h"
#include "shell/ArchiveHelpers.h"
#include "shell/ComError.h"
#include "shell/IdFromText.h"

namespace {

template <class T> GUID IdOf(T* object)
{
    com::ComBstr text;
    ThrowIfFailed(object->get_ID(text.Put()));
    return BlockIdFromText(text.Get());
}

template <class T> CDragIds IdsOf(T* object)
{
    com::ComPtr<_Root> root;
    ThrowIfFailed(object->get_RootBase(root.Put()));
    CDragIds ids;
    // An object without a root is allowed; ids.root then keeps its initial value.
    if (root)
        ids.root = IdOf(root.Get());
    ids.item = IdOf(object);
    return ids;
}

// A missing interface is no error; any other failure of the query is.
template <class T> com::ComPtr<T> Query(IUnknown* object)
{
    com::ComPtr<T> result;
    const HRESULT hr = object->QueryInterface(com::IidOf<T>(), result.PutVoid());
    if (hr != E_NOINTERFACE)
        ThrowIfFailed(hr);
    return result;
}

} // namespace

GUID BlockIdFromText(const char* text)
{
    GUID id{};
    if (!IdFromText(&id, text))
        id = GUID{};
    return id;
}

GUID BlockIdFromText(BSTR text)
{
    if (!text)
        return GUID{};
    return BlockIdFromText(Utf16ToUtf8(std::u16string_view(text)).c_str());
}

std::vector<BYTE> EncodeDragBlock(const CDragIds& ids)
{
    CMemFile file(1024);
    CArchive ar(&file, CArchive::store, 4096);
    // The same SerializeGuid call reads and writes, so it needs an object it may change, and ids
    // is const.
    CDragIds copy = ids;
    SerializeGuid(ar, copy.root);
    SerializeGuid(ar, copy.item);
    // Closing flushes the archive's buffer into the file; detaching before that would lose the
    // bytes still held there.
    ar.Close();
    return file.Detach();
}

bool DecodeDragBlock(std::span<const BYTE> block, CDragIds* ids)
{
    // Only the exact length is accepted, so shorter or longer data is refused before reading
    // starts.
    if (!ids || block.size() != kDragBlockSize)
        return false;
    CMemFile file(block.data(), static_cast<UINT>(block.size()));
    CArchive ar(&file, CArchive::load, 4096);
    CDragIds read;
    SerializeGuid(ar, read.root);
    SerializeGuid(ar, read.item);
    *ids = read;
    return true;
}

// Tries the item, collection and root interfaces in that order. Failures on the way, thrown ones
// included, become FALSE, and the block is assigned only once all IDs have been read.
BOOL DragBlockFromObject(IUnknown* object, std::vector<BYTE>* block)
{
    if (!object || !block)
        return FALSE;
    try {
        if (auto item = Query<_Collectable>(object)) {
            LONG isLink = 0;
            ThrowIfFailed(item->get_IsLink(&isLink));
            // A link is replaced by its target, so the block carries the target's root and ID, not
            // the link's own.
            if (isLink) {
                com::ComVariant target;
                ThrowIfFailed(item->get_LinkDispatch(&target));
                if (target.vt != VT_DISPATCH || !target.pdispVal)
                    return FALSE;
                item = Query<_Collectable>(target.pdispVal);
                if (!item)
                    return FALSE;
            }
            *block = EncodeDragBlock(IdsOf(item.Get()));
            return TRUE;
        }
        if (auto collection = Query<_Collection>(object)) {
            *block = EncodeDragBlock(IdsOf(collection.Get()));
            return TRUE;
        }
        if (auto root = Query<_Root>(object)) {
            // A root is its own container, so both halves of the block hold the same ID.
            const GUID id = IdOf(root.Get());
            *block = EncodeDragBlock({id, id});
            return TRUE;
        }
    } catch (...) {
    }
    return FALSE;
}

// Compares IDs as text and returns the index in the span as given. Null entries and roots whose ID
// can't be read are skipped but still count: with a null at 0 and a match at 1, the result is 1.
int FindProjectIndexById(const GUID& id, std::span<_Root* const> projectRoots)
{
    const std::u16string text = com::GuidToString(id);
    for (std::size_t i = 0; i < projectRoots.size(); ++i) {
        if (!projectRoots[i])
            continue;
        com::ComBstr rootText;
        if (FAILED(projectRoots[i]->get_ID(rootText.Put())) || !rootText.Get())
            continue;
        if (std::u16string_view(rootText.Get()) == text)
            return static_cast<int>(i);
    }
    return -1;
}

com::ComPtr<_Root> ResolveBlockRoot(const GUID& rootId, _Root* catalogue,
                                    std::span<_Root* const> projectRoots)
{
    if (!catalogue)
        return {};
    com::ComBstr text;
    const GUID catalogueId =
        SUCCEEDED(catalogue->get_ID(text.Put())) ? BlockIdFromText(text.Get()) : GUID{};
    // The catalogue is tried first and is returned without searching the projects.
    if (catalogueId == rootId)
        return com::ComPtr<_Root>(catalogue);
    const int index = FindProjectIndexById(rootId, projectRoots);
    if (index < 0)
        return {};
    return com::ComPtr<_Root>(projectRoots[static_cast<std::size_t>(index)]);
}

com::ComPtr<IUnknown> LoadBlockItem(_Root* root, const GUID& itemId)
{
    if (!root)
        return {};
    com::ComBstr text(com::GuidToString(itemId).c_str());
    com::ComVariant found;
    if (FAILED(root->Load(text.Get(), &found)))
        return {};
    // IDispatch derives from IUnknown and both pointers share the variant's union, so punkVal is
    // valid for either type.
    if ((found.vt != VT_DISPATCH && found.vt != VT_UNKNOWN) || !found.punkVal)
        return {};
    com::ComPtr<IUnknown> object;
    // Asking for IUnknown yields the object's COM identity pointer, whichever interface the root
    // handed out.
    if (FAILED(found.punkVal->QueryInterface(IID_IUnknown, object.PutVoid())))
        return {};
    return object;
}

GUID BlockIdOfItem(IUnknown* object)
{
    auto item = com::QueryAs<_Collectable>(object);
    com::ComBstr text;
    if (!item || FAILED(item->get_ID(text.Put())) || !text.Get())
        return GUID{};
    return BlockIdFromText(text.Get());
}
