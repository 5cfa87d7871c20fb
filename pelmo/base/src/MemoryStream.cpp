/*
 * Offers a block of bytes in memory as an IStream. CreateMemoryStream wraps a given block or a new
 * empty one, reads and writes work on it directly from one current position, and MemoryStreamBlock
 * hands the same block back, so finished content can be kept without a copy. The reference count
 * is atomic, but the position and the bytes have no lock, so calls on one stream must not overlap.
 */
#include "pelmo/MemoryStream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>

namespace {

class CMemoryStream final : public IStream
{
public:
    CMemoryStream(ImageBlock block, bool readOnly)
        : m_block(std::move(block)), m_bReadOnly(readOnly)
    {
    }

    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override
    {
        const ULONG count = --m_nRefs;
        if (count == 0)
            delete this;
        return count;
    }

    // A read at the end is short but still S_OK: with 10 bytes, position 8 and cb 5 it copies 2.
    // Callers have to look at pcbRead.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        const std::size_t size = m_block->size();
        const std::size_t available = m_nPosition < size ? size - m_nPosition : 0;
        const ULONG n = static_cast<ULONG>(std::min<std::size_t>(cb, available));
        if (n)
            std::memcpy(pv, m_block->data() + m_nPosition, n);
        m_nPosition += n;
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (m_bReadOnly)
            return STG_E_ACCESSDENIED;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        try {
            // A Seek may have left the position beyond the end, and resize fills the gap with
            // zeros. With size 4, position 6 and cb 2 the block grows to 8, and bytes 4 and 5 are
            // 0.
            if (m_block->size() < m_nPosition + cb)
                m_block->resize(m_nPosition + cb);
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        // The address is taken after the resize, which may have moved the bytes.
        if (cb)
            std::memcpy(m_block->data() + m_nPosition, pv, cb);
        m_nPosition += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override
    {
        LONGLONG base = 0;
        if (origin == STREAM_SEEK_CUR)
            base = static_cast<LONGLONG>(m_nPosition);
        else if (origin == STREAM_SEEK_END)
            base = static_cast<LONGLONG>(m_block->size());
        else if (origin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        const LONGLONG target = base + move;
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        // A target beyond the end is accepted; the block grows at the next Write, not here.
        m_nPosition = static_cast<std::size_t>(target);
        if (newPosition)
            *newPosition = m_nPosition;
        return S_OK;
    }

    HRESULT SetSize(ULONGLONG newSize) override
    {
        if (m_bReadOnly)
            return STG_E_ACCESSDENIED;
        if (newSize > std::numeric_limits<ULONG>::max())
            return STG_E_MEDIUMFULL;
        try {
            // The position stays as it is. If it now lies past the end, reads give 0 bytes.
            m_block->resize(static_cast<std::size_t>(newSize));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }

    HRESULT CopyTo(IStream* target, ULONGLONG cb, ULONGLONG* pcbRead,
                   ULONGLONG* pcbWritten) override
    {
        if (!target)
            return STG_E_INVALIDPOINTER;
        const std::size_t size = m_block->size();
        const std::size_t available = m_nPosition < size ? size - m_nPosition : 0;
        // cb may be far larger than the block, so it is cut to what is left and to what a single
        // Write can take as a ULONG.
        const ULONG n = static_cast<ULONG>(
            std::min<ULONGLONG>({cb, available, std::numeric_limits<ULONG>::max()}));
        ULONG written = 0;
        const HRESULT hr = n ? target->Write(m_block->data() + m_nPosition, n, &written) : S_OK;
        m_nPosition += n;
        if (pcbRead)
            *pcbRead = n;
        if (pcbWritten)
            *pcbWritten = written;
        return hr;
    }

    // Writes reach the block at once, so there is nothing to commit and nothing that Revert could
    // undo.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        // pwcsName stays null whatever the flags ask for, so the caller has no name to free.
        stat->type = STGTY_STREAM;
        stat->cbSize = m_block->size();
        stat->grfMode = m_bReadOnly ? STGM_READ : STGM_READWRITE;
        return S_OK;
    }

    const ImageBlock& Block() const noexcept { return m_block; }

private:
    ~CMemoryStream() override = default;

    // Starts with the creator's reference, so CreateMemoryStream does no AddRef.
    std::atomic<ULONG> m_nRefs{1};
    // Shared with other holders, not copied: a write through this stream changes what they see.
    ImageBlock m_block;
    bool m_bReadOnly;
    std::size_t m_nPosition = 0;
};

} // namespace

HRESULT CreateMemoryStream(ImageBlock block, bool readOnly, IStream** stream)
{
    if (!stream)
        return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    try {
        // The stream's methods use the block without a null check, so a missing one is replaced
        // here.
        if (!block)
            block = std::make_shared<std::vector<BYTE>>();
        *stream = new CMemoryStream(std::move(block), readOnly);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

ImageBlock MemoryStreamBlock(IStream* stream)
{
    // The cast gives null for a null stream and for a stream of another class.
    if (auto* memory = dynamic_cast<CMemoryStream*>(stream))
        return memory->Block();
    return nullptr;
}
