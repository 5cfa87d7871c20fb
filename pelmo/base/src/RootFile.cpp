#include "pelmo/RootBase.h"

#include "pelmo/ErrorReport.h"
#include "pelmo/MemoryStream.h"
#include "pelmo/StoreStreams.h"
#include "pelmo/StreamAdapters.h"

#include "com/Bstr.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Direct mode writes into the file as it goes, so a save that failed halfway would be left
// in it. The file is therefore always opened transacted: its commit is the one switch from
// the old content to the new, and what a failed save wrote never reaches the file.
DWORD StorageOpenMode(DWORD accessMode)
{
    return accessMode | STGM_TRANSACTED;
}

HRESULT ReadAll(IStream* stream, ImageBlock* block)
{
    CStreamReader reader(stream);
    const ULONGLONG remaining = reader.Remaining();
    if (remaining > 0x7FFFFFFF)
        return STG_E_READFAULT;
    auto bytes = std::make_shared<std::vector<BYTE>>(static_cast<std::size_t>(remaining));
    if (remaining) {
        const HRESULT hr = reader.Read(bytes->data(), static_cast<ULONG>(remaining));
        if (FAILED(hr))
            return hr;
    }
    *block = std::move(bytes);
    return S_OK;
}

} // namespace

RootVersionVerdict JudgeRootVersion(DWORD storedWord, DWORD currentRootVersion,
                                    LONG versionSupport) noexcept
{
    const DWORD v = storedWord & 0x7FFFFFFFu;
    const DWORD lo = v & 0xFFFFu;
    const DWORD hi = v >> 16;
    if (versionSupport == PQ_VER_DEPRECATED)
        return {lo <= currentRootVersion, v};
    if ((storedWord & 0x80000000u) == 0)
        return {lo <= currentRootVersion && (v & 0xFFF60000u) == 0, v};
    return {hi <= lo && hi <= currentRootVersion, lo < currentRootVersion ? v : currentRootVersion};
}

HRESULT CRootBase::OpenFile(BSTR path)
{
    if (!path)
        return E_POINTER;
    if (m_bModified || m_pStorage)
        return Report(IDS_E_MODIFIEDBEFORELOAD);
    const HRESULT hr = OpenAttempt(path);
    if (FAILED(hr))
        PropagateErrorInfo();
    return hr;
}

// Everything that can fail is read and checked before the root changes, so that a file that
// cannot be opened leaves the root as it was (only the version support tells why).
HRESULT CRootBase::OpenAttempt(BSTR path)
{
    com::ComPtr<IStorage> storage;
    HRESULT hr =
        StgOpenStorage(path, nullptr, StorageOpenMode(m_dwAccessMode), nullptr, 0, storage.Put());
    if (FAILED(hr))
        return hr;

    LONG support = PQ_VER_DEPRECATED;
    com::ComPtr<IStream> stream;
    if (SUCCEEDED(
            storage->OpenStream(kVersionInfoStreamName, nullptr, StreamMode(), 0, stream.Put())))
        support = ReadVersionInfo(stream.Get());
    if (support < 0 || support == PQ_VER_INCOMPATIBLE) {
        m_nVersionSupport = support;
        return Report(IDS_E_FORMAT);
    }

    DWORD loadVersion = 1;
    stream = nullptr;
    if (SUCCEEDED(
            storage->OpenStream(kRootV200StreamName, nullptr, StreamMode(), 0, stream.Put()))) {
        CStreamReader reader(stream.Get());
        DWORD word = 0;
        hr = reader.ReadValue(&word);
        if (FAILED(hr)) {
            m_nVersionSupport = PQ_VER_INCOMPATIBLE;
            return hr;
        }
        const RootVersionVerdict verdict = JudgeRootVersion(word, CurrentRootVersion(), support);
        if (!verdict.accepted) {
            m_nVersionSupport = PQ_VER_INCOMPATIBLE;
            return Report(IDS_E_FORMAT);
        }
        loadVersion = verdict.loadVersion;
    } else {
        hr = storage->OpenStream(kRootStreamName, nullptr, StreamMode(), 0, stream.Put());
        if (FAILED(hr))
            return hr;
    }
    BYTE rawId[16];
    LONG locks = 0;
    CStreamReader rootReader(stream.Get());
    hr = rootReader.Read(rawId, sizeof rawId);
    if (SUCCEEDED(hr))
        hr = rootReader.ReadValue(&locks);
    ImageBlock content;
    if (SUCCEEDED(hr))
        hr = ReadAll(stream.Get(), &content);
    if (FAILED(hr))
        return hr;

    com::ComPtr<IStream> directory;
    const bool hasDirectory = SUCCEEDED(
        storage->OpenStream(kRootDirStreamName, nullptr, StreamMode(), 0, directory.Put()));
    if (hasDirectory) {
        CObjectStore scratch;
        hr = ReadRootDir(scratch, directory.Get());
        if (SUCCEEDED(hr))
            hr = directory->Seek(0, STREAM_SEEK_SET, nullptr);
        if (FAILED(hr))
            return hr;
    }

    // The root content first: a root class's LoadRoot takes nothing over when it fails.
    com::ComPtr<IStream> contentStream;
    hr = CreateMemoryStream(content, true, contentStream.Put());
    if (SUCCEEDED(hr))
        hr = LoadRoot(contentStream.Get(), loadVersion, TRUE);
    if (FAILED(hr))
        return hr;

    // From here on the root takes the file's identity; a failure puts the old one back.
    const LONG oldSupport = m_nVersionSupport;
    const ObjectId oldId = m_node->m_id;
    const LONG oldLocks = m_node->m_nLocks;
    auto restore = [&] {
        m_store.MarkRemoved(m_node->m_id);
        m_node->m_id = oldId;
        m_node->m_nLocks = oldLocks;
        m_store.RegisterNode(m_node.Get(), true);
        m_nVersionSupport = oldSupport;
    };
    m_nVersionSupport = support;
    m_store.MarkRemoved(oldId);
    m_node->m_id = ObjectId::FromBytes(rawId);
    m_node->m_nLocks = locks;
    m_store.RegisterNode(m_node.Get(), true);

    if (hasDirectory) {
        hr = ReadRootDir(m_store, directory.Get());
    } else {
        m_pStorage = storage;
        hr = WalkTree();
        m_pStorage = nullptr;
    }
    if (FAILED(hr)) {
        restore();
        return hr;
    }
    m_path = std::u16string(com::BstrView(path));
    m_pStorage = storage;
    return S_OK;
}

HRESULT CRootBase::SaveFile()
{
    if (!m_pStorage)
        return Report(IDS_E_NOFILEOPEN);
    if (IsReadOnly())
        return STG_E_ACCESSDENIED;
    return SaveRootFile(true, false);
}

HRESULT CRootBase::WriteRootStream(const char16_t* name, bool withVersion)
{
    com::ComPtr<IStream> stream;
    HRESULT hr = m_pStorage->CreateStream(name, StreamMode() | STGM_CREATE, 0, 0, stream.Put());
    if (FAILED(hr))
        return hr;
    if (withVersion) {
        CStreamWriter writer(stream.Get());
        hr = writer.WriteValue<DWORD>(RootVersionWord());
    }
    if (SUCCEEDED(hr))
        hr = m_node->WriteIdentity(stream.Get());
    if (SUCCEEDED(hr))
        hr = SaveRoot(stream.Get());
    if (SUCCEEDED(hr))
        hr = stream->Commit(STGC_DEFAULT);
    return hr;
}

// A failure leaves what was written inside the storage's pending transaction, where the next
// successful save overwrites or commits it; the file itself keeps its last committed content.
// (Reverting would also throw away the streams of objects that this save has already marked
// clean, and the next save would not write them again.)
HRESULT CRootBase::SaveRootFile(bool clearImages, bool saveAll)
{
    IStorage* storage = m_pStorage.Get();
    // What an earlier failed save left pending goes first; when that cannot reach the file
    // (medium full, another writer committed), this save would fail the same way at its end.
    HRESULT hr = storage->Commit(STGC_DEFAULT);
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    hr = WriteRootStream(kRootStreamName, false);
    if (SUCCEEDED(hr))
        hr = WriteRootStream(kRootV200StreamName, true);
    if (SUCCEEDED(hr))
        hr = FlushChildren(saveAll ? TRUE : FALSE);
    for (ObjectEntry* entry = m_store.FirstImage(); SUCCEEDED(hr) && entry;) {
        ObjectEntry* next = entry->next;
        hr = m_store.SaveObjectStream(storage, StreamMode(), entry);
        entry = next;
    }
    com::ComPtr<IStream> stream;
    if (SUCCEEDED(hr))
        hr = storage->CreateStream(kRootDirStreamName, StreamMode() | STGM_CREATE, 0, 0,
                                   stream.Put());
    if (SUCCEEDED(hr))
        hr = WriteRootDir(m_store, stream.Get());
    if (SUCCEEDED(hr))
        hr = stream->Commit(STGC_DEFAULT);
    if (SUCCEEDED(hr))
        hr = storage->CreateStream(kVersionInfoStreamName, StreamMode() | STGM_CREATE, 0, 0,
                                   stream.Put());
    if (SUCCEEDED(hr))
        hr = WriteVersionInfo(stream.Get());
    if (SUCCEEDED(hr))
        hr = stream->Commit(STGC_DEFAULT);
    stream = nullptr;
    if (SUCCEEDED(hr))
        hr = storage->Commit(STGC_DEFAULT);
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    if (clearImages)
        m_store.Clear(false);
    m_bModified = false;
    return S_OK;
}

HRESULT CRootBase::SaveFileAs(BSTR path)
{
    if (!path)
        return E_POINTER;
    if (IsReadOnly())
        return STG_E_ACCESSDENIED;
    const std::u16string newPath(com::BstrView(path));
    if (m_pStorage)
        return SaveWholeTree(newPath);

    com::ComPtr<IStorage> created;
    HRESULT hr =
        StgCreateDocfile(path, StorageOpenMode(m_dwAccessMode) | STGM_CREATE, 0, created.Put());
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    created->Commit(STGC_DEFAULT);
    m_pStorage = created;
    m_path = newPath;
    return SaveRootFile(false, true);
}

// With a file attached, every save writes a whole new file. Saved again to the attached file,
// the storage replaces it as it replaces any file it creates over another: the new one is
// written beside it and takes its place by one rename at the commit that completes it;
// committing into the old file would change it (reused free sectors, a longer file) before a
// failure (a full disk) could stop the save. The old file stays attached until then; a failed
// save drops the new one and keeps the old. What a failed save marked clean is written again
// by the next one, a whole save too.
HRESULT CRootBase::SaveWholeTree(const std::u16string& newPath)
{
    const bool again = m_path && *m_path == newPath;
    // Every object that is not in memory is read from the old file into an image, to be
    // copied into the new one; the cache may not evict any of them meanwhile (an eviction
    // commits, and the first commit with content is the one that replaces the file). An object
    // that cannot be read (a damaged file) stops the save before anything is written.
    const DWORD lower = m_store.LowerBound();
    const DWORD upper = m_store.UpperBound();
    m_store.SetBounds(kDefaultCacheBound, kDefaultCacheBound);
    HRESULT hr = WalkTree();
    if (FAILED(hr)) {
        m_store.SetBounds(lower, upper);
        return hr;
    }
    for (ObjectEntry* entry = m_store.FirstImage(); entry; entry = entry->next)
        entry->unsavedFlags = 1;

    // A new file that the save could not complete is not left behind either.
    const std::string named = com::Utf8FromUtf16(newPath);
    struct stat before = {};
    const bool existed = again || ::lstat(named.c_str(), &before) == 0;
    const DWORD mode = StorageOpenMode(m_dwAccessMode) | STGM_CREATE;
    com::ComPtr<IStorage> created;
    hr = again ? StgCreateDocfileOver(m_pStorage.Get(), mode, created.Put())
               : StgCreateDocfile(newPath.c_str(), mode, 0, created.Put());
    if (FAILED(hr)) {
        m_store.SetBounds(lower, upper);
        PropagateErrorInfo();
        return hr;
    }
    created->Commit(STGC_DEFAULT);
    com::ComPtr<IStorage> old = m_pStorage;
    m_pStorage = created;
    hr = SaveRootFile(false, true);
    m_store.SetBounds(lower, upper);
    if (FAILED(hr)) {
        m_pStorage = old;
        created = nullptr;
        if (!existed)
            ::unlink(named.c_str());
        return hr;
    }
    m_path = newPath;
    return S_OK;
}

HRESULT CRootBase::CloseFile()
{
    if (!IsReadOnly() && m_pStorage) {
        com::ComPtr<IStorage> held = m_pStorage;
        m_pStorage = nullptr;
        const HRESULT hr = FlushChildren(FALSE);
        if (FAILED(hr)) {
            held = nullptr;
            PropagateErrorInfo();
            return hr;
        }
        m_pStorage = held;
        m_bModified = false;
    }
    m_store.Clear(false);
    ReleaseStorage();
    return S_OK;
}

void CRootBase::ReleaseStorage()
{
    m_pStorage = nullptr;
}
