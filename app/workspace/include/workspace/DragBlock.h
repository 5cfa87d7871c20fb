#pragma once

// The drag block under the format "Tavo::RCF_PELMO": the identifiers of the dragged object's root
// and of the object (32 bytes), and how a drop finds the live object again in the roots open in
// the workspace. The clipboard's 52-byte block is shell/ClipboardBlock.h; both are refused
// unless they have exactly their size.
#include "com/ComTypes.h"
#include "com/Unknown.h"
#include "pelmo/BaseInterfaces.h"
#include "win/WinTypes.h"

#include <span>
#include <string>
#include <vector>

inline constexpr std::size_t kDragBlockSize = 32;

struct CDragIds
{
    GUID root{};
    GUID item{};
};

// The identifier written for an ID text: 16 zero bytes for a missing or unreadable text.
GUID BlockIdFromText(const char* text);
GUID BlockIdFromText(BSTR text);
// The identifier of a data-model item, from its ID; 16 zero bytes when it has none.
GUID BlockIdOfItem(IUnknown* object);

std::vector<BYTE> EncodeDragBlock(const CDragIds& ids);
// FALSE for a block that is not exactly 32 bytes.
bool DecodeDragBlock(std::span<const BYTE> block, CDragIds* ids);

// The drag block of an item (a link is replaced by its target), a collection or a root (its own
// identifier twice), tried in that order. FALSE, with nothing produced, for an object that is
// none of them or when the data model fails.
BOOL DragBlockFromObject(IUnknown* object, std::vector<BYTE>* block);

// The index of the first project root whose ID text equals the identifier's GUID text; -1 when
// none. Entries may be null (a project without its document).
int FindProjectIndexById(const GUID& id, std::span<_Root* const> projectRoots);
// The open root that a block's root identifier names: the catalogue root when its identifier
// matches, else the project found by FindProjectIndexById; null when none (or no catalogue).
com::ComPtr<_Root> ResolveBlockRoot(const GUID& rootId, _Root* catalogue,
                                    std::span<_Root* const> projectRoots);
// The object that `root` loads for the item identifier; null when it loads nothing.
com::ComPtr<IUnknown> LoadBlockItem(_Root* root, const GUID& itemId);
