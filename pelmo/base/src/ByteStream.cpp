/*
 * Reads bytes from a block in memory and appends bytes to a growing buffer.
 */
#include "pelmo/ByteStream.h"

HRESULT CByteSpanReader::Read(void* dest, ULONG size)
{
    if (size > Remaining()) {
        // After a short read nothing is left, so later non-empty reads fail too.
        m_nPosition = m_nSize;
        return STG_E_READFAULT;
    }
    if (size)
        std::memcpy(dest, m_pData + m_nPosition, size);
    m_nPosition += size;
    return S_OK;
}

HRESULT CByteVectorWriter::Write(const void* source, ULONG size)
{
    const BYTE* bytes = static_cast<const BYTE*>(source);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    return S_OK;
}
