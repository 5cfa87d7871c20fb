/*
 * Turns the class version table and the object directory into flat streams and back. Both start
 * with a DWORD count followed by that many fixed-size records, so a reader takes what the count
 * promises and fails when the stream ends early. The IStream overloads wrap the stream in an
 * adapter, take the map from ClassMap::Get() where one is needed, and leave the work to the
 * overloads on byte readers and writers.
 */
#include "pelmo/StoreStreams.h"

#include "pelmo/ClassMap.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/ObjectStore.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/VersionWord.h"

HRESULT WriteVersionInfo(const ClassMap& classes, CByteWriter& writer)
{
    HRESULT hr = writer.WriteValue<DWORD>(static_cast<DWORD>(classes.Records().size()));
    for (const auto& [iid, record] : classes.Records()) {
        if (FAILED(hr))
            break;
        hr = writer.Write(iid.data(), 16);
        // A class without getVersion is stored as version 0, the same value ReadVersionInfo
        // assumes for it.
        if (SUCCEEDED(hr))
            hr = writer.WriteValue<DWORD>(record.getVersion ? record.getVersion() : 0);
    }
    return hr;
}

PQVersionSupport ReadVersionInfo(const ClassMap& classes, CByteReader& reader)
{
    DWORD count = 0;
    if (FAILED(reader.ReadValue(&count)))
        return PQ_VER_FAILLOAD;
    // Verdicts are ORed together, so a restriction found in one entry survives whatever later
    // entries say.
    LONG result = PQ_VER_RW_COMPATIBLE;
    for (DWORD k = 0; k < count && result != PQ_VER_INCOMPATIBLE; ++k) {
        ObjectId iid;
        DWORD word = 0;
        if (FAILED(reader.Read(iid.data(), 16)) || FAILED(reader.ReadValue(&word)))
            return PQ_VER_FAILLOAD;
        const ClassRecord* record = classes.Find(iid);
        // A class the map does not know does not count against the file. Its 20 bytes are already
        // consumed, so the next record still lines up.
        if (!record)
            continue;
        const LONG bits =
            JudgeVersionTableEntry(word, record->getVersion ? record->getVersion() : 0);
        // Returned as it is, before the OR could mix it with the compatibility bits.
        if (bits == PQ_VER_FAILLOAD)
            return PQ_VER_FAILLOAD;
        result |= bits;
    }
    return static_cast<PQVersionSupport>(result);
}

HRESULT WriteRootDir(const CObjectStore& store, CByteWriter& writer)
{
    HRESULT hr = writer.WriteValue<DWORD>(static_cast<DWORD>(store.Directory().size()));
    for (const auto& [id, entry] : store.Directory()) {
        if (FAILED(hr))
            break;
        // Layout: id at 0, parent id at 16, class iid at 32, removed flag as a DWORD at 48.
        // ReadRootDir relies on the same offsets.
        BYTE raw[52];
        std::memcpy(raw, entry->id.data(), 16);
        std::memcpy(raw + 16, entry->parentId.data(), 16);
        std::memcpy(raw + 32, entry->classIid.data(), 16);
        const DWORD removed = entry->removed ? 1 : 0;
        std::memcpy(raw + 48, &removed, 4);
        hr = writer.Write(raw, sizeof raw);
    }
    return hr;
}

// Entries taken in before a failed read stay in the store, so OpenAttempt runs the directory
// through a scratch store first.
HRESULT ReadRootDir(CObjectStore& store, const ClassMap& classes, CByteReader& reader)
{
    DWORD count = 0;
    HRESULT hr = reader.ReadValue(&count);
    if (FAILED(hr))
        return hr;
    // The count is the file's word; each entry is read, nothing is allocated for it up front.
    for (DWORD k = 0; k < count; ++k) {
        BYTE raw[52];
        if (FAILED(hr = reader.Read(raw, sizeof raw)))
            return hr;
        const ObjectId id = ObjectId::FromBytes(raw);
        const ObjectId parentId = ObjectId::FromBytes(raw + 16);
        const ObjectId classIid = ObjectId::FromBytes(raw + 32);
        DWORD removed = 0;
        std::memcpy(&removed, raw + 48, 4);
        const ClassRecord* record = classes.Find(classIid);
        if (removed != 0 || !record)
            continue;
        // An id already in the store keeps its entry and any node it has, and takes only the
        // parent from the file.
        ObjectEntry* entry = store.FindEntry(id);
        if (entry)
            entry->parentId = parentId;
        else
            entry = store.InsertEntry(id, parentId, classIid);
        if (!entry->node) {
            CObjectNode* node = record->createNode ? record->createNode() : nullptr;
            if (!node)
                throw CSorvanException(CSorvanException::kMissingObject);
            node->m_id = id;
            entry->node = node;
            node->Release(); // the entry holds it now
        }
    }
    return S_OK;
}

HRESULT WriteVersionInfo(IStream* stream)
{
    CStreamWriter writer(stream);
    const HRESULT hr = WriteVersionInfo(ClassMap::Get(), writer);
    if (FAILED(hr))
        PropagateErrorInfo();
    return hr;
}

PQVersionSupport ReadVersionInfo(IStream* stream)
{
    CStreamReader reader(stream);
    return ReadVersionInfo(ClassMap::Get(), reader);
}

HRESULT WriteRootDir(const CObjectStore& store, IStream* stream)
{
    CStreamWriter writer(stream);
    const HRESULT hr = WriteRootDir(store, writer);
    if (FAILED(hr))
        PropagateErrorInfo();
    return hr;
}

HRESULT ReadRootDir(CObjectStore& store, IStream* stream)
{
    CStreamReader reader(stream);
    const HRESULT hr = ReadRootDir(store, ClassMap::Get(), reader);
    if (FAILED(hr))
        PropagateErrorInfo();
    return hr;
}
