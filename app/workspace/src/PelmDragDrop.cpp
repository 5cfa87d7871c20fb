/*
 * Decides what may be copied into a folder, makes the copy, and recovers the dragged or copied
 * object from its ID block. A drop target decodes the block on entry and holds the root and item
 * until the drag leaves; the clipboard path gets its block through a replaceable reader and finds
 * the root with a function built by PasteRootFinder. Both search the catalogue before the open
 * projects. The reader is one shared object for the whole process, so setting it affects later
 * clipboard calls everywhere.
 */
#include "workspace/PelmDragDrop.h"

#include "com/Bstr.h"
#include "com/Guid.h"
#include "com/Variant.h"
#include "pelmo/classes/BoxCfgInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ComError.h"
#include "workspace/WorkspaceDoc.h"

namespace {

template <class Interface> bool Answers(IUnknown* object)
{
    return static_cast<bool>(com::QueryAs<Interface>(object));
}

} // namespace

// An object that is just a root answers neither interface and so can't be copied.
bool CanCopyObject(IUnknown* object)
{
    return Answers<_Collectable>(object) || Answers<_Collection>(object);
}

BOOL CanAcceptItem(IUnknown* object, IUnknown* targetFolder)
{
    if (!object)
        return FALSE;
    // These are never copied through the tree.
    if (Answers<IBoxCfgBank>(object) || Answers<IBoxCfgSpkr>(object) ||
        Answers<ISpkrEQConfig>(object) || Answers<ICrossoverConfig>(object))
        return FALSE;
    // QueryAs gives a null pointer when the interface is missing, so an object that is no item, or
    // a target that is no folder, is refused before the model is asked.
    const auto item = com::QueryAs<_Collectable>(object);
    if (!item)
        return FALSE;
    const auto folder = com::QueryAs<_Collection>(targetFolder);
    if (!folder)
        return FALSE;
    LONG canCopy = 0;
    // The final word is the item's own, for this particular folder. A failing call throws, so
    // callers need to handle exceptions as well as FALSE.
    ThrowIfFailed(item->CanCopy(folder.Get(), &canCopy));
    return canCopy ? TRUE : FALSE;
}

// Checks acceptance again itself, so it may be called without CanAcceptItem. An empty result means
// refused or no usable copy; failing model calls throw.
com::ComPtr<_Collectable> PasteItem(IUnknown* object, IUnknown* targetFolder)
{
    if (!CanAcceptItem(object, targetFolder))
        return {};
    const auto item = com::QueryAs<_Collectable>(object);
    const auto folder = com::QueryAs<_Collection>(targetFolder);
    com::ComVariant result;
    ThrowIfFailed(item->Copy(folder.Get(), &result));
    if ((result.vt != VT_DISPATCH && result.vt != VT_UNKNOWN) || !result.punkVal)
        return {};
    auto copy = com::QueryAs<_Collectable>(result.punkVal);
    if (!copy)
        return {};
    com::ComBstr name;
    // The prefix goes on the name the copy reports, not the source's: a copy named "Main" becomes
    // "Copy of Main".
    ThrowIfFailed(copy->get_Name(name.Put()));
    const std::u16string copyName = u"Copy of " + std::u16string(name.View());
    ThrowIfFailed(copy->put_Name(com::ComBstr(copyName).Get()));
    return copy;
}

int FindItemById(const GUID& id, std::span<_Root* const> projectRoots)
{
    // The zero GUID is what unreadable ID text turns into, so it must not match a project.
    if (id == GUID{})
        return -1;
    // Roots' own IDs are checked across all projects before the slower search inside each, so a
    // project is found by its own ID even if an earlier one contains an item with that ID.
    const int own = FindProjectIndexById(id, projectRoots);
    if (own >= 0)
        return own;
    const com::ComBstr text(com::GuidToString(id));
    for (std::size_t i = 0; i < projectRoots.size(); ++i) {
        if (!projectRoots[i])
            continue;
        com::ComVariant found;
        if (SUCCEEDED(projectRoots[i]->FindID(text.Get(), &found)) &&
            (found.vt == VT_DISPATCH || found.vt == VT_UNKNOWN) && found.punkVal)
            return static_cast<int>(i);
    }
    return -1;
}

// The returned function may outlive the caller's pointers, so it captures counted references to
// the catalogue and projects rather than the span.
ClipboardRootFinder PasteRootFinder(_Root* catalogue, std::span<_Root* const> projectRoots)
{
    com::ComPtr<_Root> keptCatalogue(catalogue);
    std::vector<com::ComPtr<_Root>> kept(projectRoots.begin(), projectRoots.end());
    return [keptCatalogue, kept](const GUID& rootId) -> com::ComPtr<_Root> {
        if (!keptCatalogue)
            return {};
        com::ComBstr text;
        if (SUCCEEDED(keptCatalogue->get_ID(text.Put())) && BlockIdFromText(text.Get()) == rootId)
            return keptCatalogue;
        // FindItemById takes raw pointers, so they are gathered per call. Null roots are copied
        // too, which keeps the index valid for kept.
        std::vector<_Root*> roots;
        for (const auto& root : kept)
            roots.push_back(root.Get());
        const int index = FindItemById(rootId, roots);
        return index < 0 ? com::ComPtr<_Root>() : kept[static_cast<std::size_t>(index)];
    };
}

BOOL CPelmDropTarget::OnDragEnter(std::span<const BYTE> block, _Root* catalogue,
                                  std::span<_Root* const> projectRoots)
{
    CDragIds ids;
    if (!DecodeDragBlock(block, &ids))
        return FALSE;
    m_ids = ids;
    // Releases what an earlier drag left behind. If the new root isn't found, the old item must
    // not remain as the dragged one.
    OnDragLeave();
    m_spRoot = ResolveBlockRoot(ids.root, catalogue, projectRoots);
    if (m_spRoot)
        m_spDragItem = LoadBlockItem(m_spRoot.Get(), ids.item);
    // TRUE says that the block was well formed, not that its item was found; m_spRoot and
    // m_spDragItem may both be null here.
    return TRUE;
}

void CPelmDropTarget::OnDragLeave()
{
    m_spRoot = nullptr;
    m_spDragItem = nullptr;
}

namespace {

PelmClipboardReader& ClipboardReader()
{
    // A local static is built on first use, so the reader can be set from other static
    // initialisers whatever their order.
    static PelmClipboardReader reader;
    return reader;
}

} // namespace

void SetPelmClipboardReader(PelmClipboardReader reader)
{
    ClipboardReader() = std::move(reader);
}

bool ClipboardHasPelmObject()
{
    const PelmClipboardReader& reader = ClipboardReader();
    return reader.hasBlock && reader.hasBlock();
}

BOOL PasteItemFromClipboard(VARIANT* item, const ClipboardRootFinder& findRoot)
{
    if (!item)
        return FALSE;
    // VariantClear releases what the variant holds, so the caller must pass an initialised one. It
    // is left empty when there is no block.
    VariantClear(item);
    const PelmClipboardReader& reader = ClipboardReader();
    const std::vector<BYTE> block = reader.block ? reader.block() : std::vector<BYTE>{};
    if (block.empty())
        return FALSE;
    return ItemFromClipboardBlock(block, findRoot, item);
}

com::ComPtr<IUnknown> WorkspaceClipboardItem()
{
    if (!ClipboardHasPelmObject())
        return {};
    CWorkspaceDoc* workspace = CWorkspaceDoc::Get();
    if (workspace == nullptr)
        return {};
    std::vector<_Root*> projects;
    // The pointers are borrowed from the workspace's project list; PasteRootFinder takes its own
    // references before they are used.
    for (int index = 0; index < workspace->GetProjectCount(); ++index)
        projects.push_back(workspace->GetProjectData(index)->root.Get());
    com::ComVariant item;
    if (!PasteItemFromClipboard(&item, PasteRootFinder(workspace->Root(), projects)))
        return {};
    return com::ComPtr<IUnknown>(item.pdispVal);
}
