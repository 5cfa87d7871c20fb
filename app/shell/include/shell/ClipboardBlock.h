#pragma once

// The block under the clipboard format "Tavo::RCF_PELMO": version 1, then the identifiers of the
// object's root, of the object and of its class interface (52 bytes, little-endian). Only
// identities travel; Paste finds the live object again in the open workspace.
#include "com/ComTypes.h"
#include "win/WinTypes.h"

#include <span>
#include <vector>

inline constexpr const char* kPelmoClipboardFormat = "Tavo::RCF_PELMO";
inline constexpr std::size_t kClipboardBlockSize = 52;

struct CClipboardIds
{
    GUID root{};
    GUID item{};
    GUID interfaceId{};
};

// The ids from their GUID texts; a text that cannot be read becomes 16 zero bytes.
CClipboardIds ClipboardIdsFromText(const char* root, const char* item, const char* interfaceId);
std::vector<BYTE> EncodeClipboardBlock(const CClipboardIds& ids);
// FALSE for a block that is not exactly 52 bytes or has another version word.
bool DecodeClipboardBlock(std::span<const BYTE> block, CClipboardIds* ids);

// The clipboard's side of Copy and Paste without the clipboard itself (the GUI moves the bytes).
#include "pelmo/BaseInterfaces.h"

#include <functional>

// The block naming the item (a link is replaced by its target) or the collection; FALSE when
// the data model fails (nothing is produced).
BOOL ClipboardBlockFromItem(_Collectable* item, std::vector<BYTE>* block);
BOOL ClipboardBlockFromCollection(_Collection* collection, std::vector<BYTE>* block);
// The open root (workspace data root or a project) that holds an object with the root id.
using ClipboardRootFinder = std::function<com::ComPtr<_Root>(const GUID& rootId)>;
// TRUE with the live object (VT_DISPATCH, not null) that the block names; else FALSE with the
// VARIANT cleared. Every failure is swallowed.
BOOL ItemFromClipboardBlock(std::span<const BYTE> block, const ClipboardRootFinder& findRoot,
                            VARIANT* item);
