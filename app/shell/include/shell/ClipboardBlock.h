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
// FALSE for a short block or another version word.
bool DecodeClipboardBlock(std::span<const BYTE> block, CClipboardIds* ids);
