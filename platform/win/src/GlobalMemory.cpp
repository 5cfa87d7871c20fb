/*
 * Provides memory blocks whose handle is a small heap record pointing to the data, so the data can
 * move while the handle stays the same. Locks are only counted: neither resizing nor freeing looks
 * at the count.
 */
#include "win/GlobalMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

struct GlobalMemoryBlock
{
    unsigned char* data;
    std::size_t size;
    UINT flags;
    UINT locks;
};

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) noexcept
{
    auto* block = new (std::nothrow) GlobalMemoryBlock{nullptr, bytes, flags, 0};
    if (block == nullptr)
        return nullptr;
    // A block of 0 bytes still has an address, so locking it succeeds.
    block->data = static_cast<unsigned char*>(
        flags & GMEM_ZEROINIT ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1));
    if (block->data == nullptr) {
        delete block;
        return nullptr;
    }
    return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) noexcept
{
    if (block == nullptr)
        return nullptr;
    // The data may move, so pointers from an earlier GlobalLock must be fetched again. On failure
    // the old data and size stay as they were.
    auto* data = static_cast<unsigned char*>(std::realloc(block->data, bytes ? bytes : 1));
    if (data == nullptr)
        return nullptr;
    if ((flags & GMEM_ZEROINIT) && bytes > block->size)
        std::memset(data + block->size, 0, bytes - block->size);
    block->data = data;
    block->size = bytes;
    return block;
}

HGLOBAL GlobalFree(HGLOBAL block) noexcept
{
    if (block != nullptr) {
        std::free(block->data);
        delete block;
    }
    return nullptr;
}

void* GlobalLock(HGLOBAL block) noexcept
{
    if (block == nullptr)
        return nullptr;
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL block) noexcept
{
    if (block == nullptr || block->locks == 0)
        return FALSE;
    --block->locks;
    // TRUE means still locked: after two locks the first unlock gives TRUE and the second FALSE,
    // the same answer as for a block that was not locked.
    return block->locks != 0 ? TRUE : FALSE;
}

std::size_t GlobalSize(HGLOBAL block) noexcept
{
    return block != nullptr ? block->size : 0;
}

UINT GlobalFlags(HGLOBAL block) noexcept
{
    // The low byte carries the lock count modulo 256.
    return block != nullptr ? ((block->flags & ~0xFFu) | (block->locks & 0xFFu)) : 0;
}
