/*
 * Moves exact byte counts through an IStream: a short transfer is a failure, and a failure already
 * in m_hrStatus is returned without touching the stream.
 */
#include "pelmo/StreamAdapters.h"

HRESULT CStreamReader::Read(void* dest, ULONG size)
{
    if (FAILED(m_hrStatus))
        return m_hrStatus;
    if (!m_pStream)
        return Note(E_POINTER);
    ULONG read = 0;
    const HRESULT hr = m_pStream->Read(dest, size, &read);
    if (FAILED(hr))
        return Note(hr);
    // A stream may report success at its end with fewer bytes: 10 of 16 becomes STG_E_READFAULT.
    return Note(read == size ? S_OK : STG_E_READFAULT);
}

ULONGLONG CStreamReader::Remaining() const
{
    if (!m_pStream)
        return 0;
    ULONGLONG position = 0;
    STATSTG stat;
    // Seeking by zero only reports the position.
    if (FAILED(m_pStream->Seek(0, STREAM_SEEK_CUR, &position)) ||
        FAILED(m_pStream->Stat(&stat, STATFLAG_NONAME)))
        return 0;
    return stat.cbSize > position ? stat.cbSize - position : 0;
}

HRESULT CStreamWriter::Write(const void* source, ULONG size)
{
    if (FAILED(m_hrStatus))
        return m_hrStatus;
    if (!m_pStream)
        return Note(E_POINTER);
    ULONG written = 0;
    const HRESULT hr = m_pStream->Write(source, size, &written);
    if (FAILED(hr))
        return Note(hr);
    return Note(written == size ? S_OK : STG_E_MEDIUMFULL);
}
