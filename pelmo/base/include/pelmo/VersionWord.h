#pragma once

// Version words: bit 31 marks the two-part form, bits 16-30 the oldest reader version, bits
// 0-15 the current version of a class's stream layout.
#include "pelmo/TypeLibEnums.h"
#include "win/WinTypes.h"

constexpr DWORD kVersionFormBit = 0x80000000u;

constexpr DWORD VersionCurrentPart(DWORD word) noexcept
{
    return word & 0xFFFFu;
}

constexpr DWORD VersionOldestReaderPart(DWORD word) noexcept
{
    return (word >> 16) & 0x7FFFu;
}

// One entry of a file's version table judged against the running class's word: the bits to OR
// into the file's support value, or PQ_VER_FAILLOAD for a damaged entry.
LONG JudgeVersionTableEntry(DWORD fileWord, DWORD classWord) noexcept;

struct StoredVersionVerdict
{
    bool accepted = false;
    DWORD contentVersion = 0; // the schema version handed to the class's Load
};

// Whether a reader of current version C reads an object stream whose stored word is W, in a
// file whose version support is S.
StoredVersionVerdict JudgeStoredVersion(DWORD storedWord, DWORD readerCurrent,
                                        LONG fileSupport) noexcept;
