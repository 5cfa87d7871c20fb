#pragma once

// Movable memory blocks handed around by handle, as the chart's complex vector and memory file
// keep their contents: a block is locked to get its address and unlocked when done; it may
// move while unlocked. Failures return null/FALSE as the system calls do.
#include "win/WinTypes.h"

#include <cstddef>

struct GlobalMemoryBlock;
using HGLOBAL = GlobalMemoryBlock*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) noexcept;
// The contents are kept up to the smaller size; null (and the block unchanged) on failure.
HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) noexcept;
// Null on success, the block itself on failure (as the system call).
HGLOBAL GlobalFree(HGLOBAL block) noexcept;
void* GlobalLock(HGLOBAL block) noexcept;
// TRUE while the block is still locked afterwards.
BOOL GlobalUnlock(HGLOBAL block) noexcept;
std::size_t GlobalSize(HGLOBAL block) noexcept;
// The flags given at allocation (above the low byte), with the lock count in the low byte.
UINT GlobalFlags(HGLOBAL block) noexcept;
