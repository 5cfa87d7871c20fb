#pragma once

// Copy, paste and drop of data-model objects in a tree: which objects may be copied, which
// folder accepts which object, the copy itself, and the drop target's side of a drag under the
// format "Tavo::RCF_PELMO". Only identifiers travel, so a drop or paste finds its object only
// in the roots open in this program.
#include "workspace/DragBlock.h"

#include "com/Unknown.h"
#include "pelmo/BaseInterfaces.h"
#include "shell/ClipboardBlock.h"
#include "win/WinTypes.h"

#include <functional>
#include <span>
#include <vector>

// Copy is offered for an item or a collection; a root (the catalogue, a project) is neither.
bool CanCopyObject(IUnknown* object);

// Whether the target folder (the drop-highlighted item's object, else the caret item's) takes
// a copy of the object: banks, outputs of banks, speaker-EQ and crossover configurations never
// do, whatever the data model allows. Data-model failures throw _com_error.
BOOL CanAcceptItem(IUnknown* object, IUnknown* targetFolder);
// The copy of the object in the target folder, named "Copy of " + the copy's own name; null
// when the folder does not take it. Data-model failures throw _com_error.
com::ComPtr<_Collectable> PasteItem(IUnknown* object, IUnknown* targetFolder);

// The index of the first open project root that is the identified object or holds it; -1 when
// none. Entries may be null (a project without its document).
int FindItemById(const GUID& id, std::span<_Root* const> projectRoots);
// The paste side's root lookup: the catalogue when the identifier is its own, else the open
// project found by FindItemById.
ClipboardRootFinder PasteRootFinder(_Root* catalogue, std::span<_Root* const> projectRoots);

// The clipboard is the window library's: it sets how the block under the format is read, and
// until it does (the engines' tests) the clipboard holds no data-model object.
struct PelmClipboardReader
{
    // Whether the clipboard offers the format.
    std::function<bool()> hasBlock;
    // The block under the format; empty when there is none.
    std::function<std::vector<BYTE>()> block;
};
void SetPelmClipboardReader(PelmClipboardReader reader);

bool ClipboardHasPelmObject();
// TRUE with the live object the clipboard names (VT_DISPATCH, not null); else FALSE with the
// VARIANT cleared.
BOOL PasteItemFromClipboard(VARIANT* item, const ClipboardRootFinder& findRoot);
// The live object the clipboard names, found among the workspace's catalogue and open
// projects; null when there is none.
com::ComPtr<IUnknown> WorkspaceClipboardItem();

// The drop side of a drag: the identifiers of the block under the cursor and, while a drag is
// over the window, the open root they name and the object it loads.
class CPelmDropTarget
{
public:
    // FALSE (no drop effect; the window is not asked) when the data offers no readable block.
    // A root no longer open, or an item it cannot load, leaves the dragged item null.
    BOOL OnDragEnter(std::span<const BYTE> block, _Root* catalogue,
                     std::span<_Root* const> projectRoots);
    void OnDragLeave();
    // The window performs the drop first (it may still ask for the dragged item), then the
    // references go.
    template <class Drop> auto OnDrop(Drop&& drop)
    {
        struct Release
        {
            CPelmDropTarget* target;
            ~Release() { target->OnDragLeave(); }
        } release{this};
        return drop();
    }

    // The dragged item (a reference added), or null when the drag carries none.
    com::ComPtr<IUnknown> GetDragItem() const { return m_spDragItem; }
    com::ComPtr<_Root> GetRoot() const { return m_spRoot; }
    // The identifiers of the last drag; kept after it.
    const CDragIds& Ids() const { return m_ids; }

private:
    CDragIds m_ids;
    com::ComPtr<_Root> m_spRoot;
    com::ComPtr<IUnknown> m_spDragItem;
};
