/*
 * Keeps a directory of objects by id and caches their byte images in memory. The directory owns
 * the entries; those holding an image are also chained into a doubly linked list, oldest first,
 * with a running byte total. CacheImage adds to the list and, once the upper bound is reached,
 * writes images to storage until the lower bound is met or the list runs out. The list and the
 * total stay right only if images are set and dropped through LinkImage and FreeImage.
 */
#include "pelmo/ObjectStore.h"

#include "pelmo/ClassMap.h"
#include "pelmo/DataLock.h"
#include "pelmo/ErrorReport.h"

#include "com/Guid.h"

CObjectStore::CObjectStore() = default;

CObjectStore::~CObjectStore()
{
    Clear(true);
}

void CObjectStore::SetBounds(DWORD lower, DWORD upper) noexcept
{
    m_nLowerBound = lower;
    m_nUpperBound = upper;
}

// Each directory entry is charged a fixed cost, with or without an image, so a large directory can
// hold the size above a bound after all images are gone.
ULONGLONG CObjectStore::CacheSize() const noexcept
{
    return m_nCachedBytes + static_cast<ULONGLONG>(kDirectoryEntryCost) * m_directory.size();
}

ObjectEntry* CObjectStore::FindEntry(const ObjectId& id) const
{
    const auto it = m_directory.find(id);
    return it == m_directory.end() ? nullptr : it->second.get();
}

CObjectNode* CObjectStore::FindNode(const ObjectId& id) const
{
    const ObjectEntry* entry = FindEntry(id);
    return entry ? entry->node.get() : nullptr;
}

// An unknown id counts as removed.
DWORD CObjectStore::IsRemoved(const ObjectId& id) const
{
    const ObjectEntry* entry = FindEntry(id);
    return entry ? entry->removed : 1;
}

ObjectId CObjectStore::GetParentId(const ObjectId& id) const
{
    const ObjectEntry* entry = FindEntry(id);
    return entry ? entry->parentId : ObjectId{};
}

ImageBlock CObjectStore::GetImage(const ObjectId& id) const
{
    const ObjectEntry* entry = FindEntry(id);
    return entry ? entry->image : nullptr;
}

IDispatch* CObjectStore::GetObject(const ObjectId& id, IUnknown* root)
{
    ObjectEntry* entry = FindEntry(id);
    if (!entry || !entry->node)
        return nullptr;
    IDispatch* object = nullptr;
    // An existing live object is reused; otherwise the class record for the entry's interface id
    // creates one from the node.
    if (entry->node->m_pLiveObject)
        return entry->node->GetDispatch(&object);
    const ClassRecord* record = ClassMap::Get().Find(entry->classIid);
    if (!record || !record->createFromStore)
        return nullptr;
    if (FAILED(record->createFromStore(&object, entry->node.get(), root)))
        return nullptr;
    return object;
}

// A known id gets its entry revived: the removed mark is cleared and the node replaced. With
// keepParent the node's parent is not asked, so an existing entry keeps its parent id and a new
// one starts with an empty id.
void CObjectStore::RegisterNode(CObjectNode* node, bool keepParent)
{
    if (!node)
        return;
    ObjectId parentId;
    if (!keepParent && !node->GetParentId(&parentId))
        parentId = ObjectId{};
    if (ObjectEntry* entry = FindEntry(node->m_id)) {
        entry->removed = 0;
        entry->node = node;
        if (!keepParent)
            entry->parentId = parentId;
        return;
    }
    auto entry = std::make_unique<ObjectEntry>();
    entry->id = node->m_id;
    entry->node = node;
    node->GetInterfaceID(&entry->classIid);
    entry->parentId = keepParent ? ObjectId{} : parentId;
    m_directory.emplace(entry->id, std::move(entry));
}

ObjectEntry* CObjectStore::InsertEntry(const ObjectId& id, const ObjectId& parentId,
                                       const ObjectId& classIid)
{
    auto entry = std::make_unique<ObjectEntry>();
    entry->id = id;
    entry->parentId = parentId;
    entry->classIid = classIid;
    // If the id is already present, emplace keeps the old entry, and that one is returned
    // unchanged.
    return m_directory.emplace(id, std::move(entry)).first->second.get();
}

// Returns 1 when the entry moved, and 0 when newId belongs to an object that is not removed or
// oldId is unknown.
int CObjectStore::ReassignId(const ObjectId& newId, const ObjectId& oldId)
{
    ObjectEntry* taken = FindEntry(newId);
    if (taken && !taken->removed)
        return 0;
    if (!FindEntry(oldId))
        return 0;
    if (taken) {
        // The entry must leave the image list before erase destroys it, or its neighbours would
        // point at freed memory.
        FreeImage(taken);
        if (taken->node) {
            // The removed object keeps living for its holders under an identity of its own.
            GUID fresh{};
            if (SUCCEEDED(CoCreateGuid(&fresh)))
                taken->node->m_id = ToObjectId(fresh);
        }
        m_directory.erase(newId);
    }
    // Extracting the map node changes the key without moving the ObjectEntry, so list pointers to
    // it stay valid.
    auto moving = m_directory.extract(oldId);
    moving.key() = newId;
    ObjectEntry* entry = moving.mapped().get();
    entry->id = newId;
    m_directory.insert(std::move(moving));
    if (entry->node) {
        entry->node->m_id = newId;
        ObjectId parentId;
        if (entry->node->GetParentId(&parentId))
            entry->parentId = parentId;
        else
            entry->parentId = ObjectId{};
    }
    if (CEventQueue* queue = CEventQueue::GetCurrent())
        queue->RenameObjectId(oldId, newId);
    return 1;
}

// Expects an entry that has an image and is not in the list yet.
void CObjectStore::LinkImage(ObjectEntry* entry)
{
    entry->next = nullptr;
    entry->previous = m_pLastImage;
    if (m_pLastImage)
        m_pLastImage->next = entry;
    else
        m_pFirstImage = entry;
    m_pLastImage = entry;
    m_nCachedBytes += entry->image->size();
}

void CObjectStore::UnlinkImage(ObjectEntry* entry)
{
    if (!entry->image)
        return;
    if (entry->previous)
        entry->previous->next = entry->next;
    else if (m_pFirstImage == entry)
        m_pFirstImage = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    else if (m_pLastImage == entry)
        m_pLastImage = entry->previous;
    entry->next = entry->previous = nullptr;
    m_nCachedBytes -= entry->image->size();
}

void CObjectStore::FreeImage(ObjectEntry* entry)
{
    // Unlinking needs the image still in place to subtract its size.
    UnlinkImage(entry);
    entry->image.reset();
}

HRESULT CObjectStore::CacheImage(IStorage* storage, DWORD streamMode, const ObjectId& id,
                                 ImageBlock image, DWORD flags)
{
    if (!image)
        return S_OK;
    ObjectEntry* entry = FindEntry(id);
    if (!entry)
        return S_OK;
    FreeImage(entry);
    entry->image = std::move(image);
    LinkImage(entry);
    // Flags add up, so the unsaved mark of an earlier image survives when the new one comes with
    // no flags.
    entry->unsavedFlags |= flags;
    // With bounds 1000 and 5000, a size of 4999 returns here, while 5000 starts writing out and
    // goes on until the size is 1000 or less.
    if (CacheSize() < m_nUpperBound || !storage)
        return S_OK;

    HRESULT firstFailure = S_OK;
    try {
        // Newest first, the image just cached leading; an image whose write fails stays in
        // memory so that its change is not lost.
        for (ObjectEntry* candidate = m_pLastImage; candidate && CacheSize() > m_nLowerBound;) {
            // Read before FreeImage, which clears the links of the candidate.
            ObjectEntry* older = candidate->previous;
            const HRESULT hr = SaveObjectStream(storage, streamMode, candidate);
            if (SUCCEEDED(hr))
                FreeImage(candidate);
            else if (SUCCEEDED(firstFailure))
                firstFailure = hr;
            candidate = older;
        }
        const HRESULT hr = storage->Commit(STGC_DEFAULT);
        if (FAILED(hr)) {
            PropagateErrorInfo();
            if (SUCCEEDED(firstFailure))
                firstFailure = hr;
        }
    } catch (...) {
        // What was done so far stays done.
    }
    return firstFailure;
}

HRESULT CObjectStore::SaveObjectStream(IStorage* storage, DWORD streamMode, ObjectEntry* entry)
{
    if (!entry)
        return S_OK;
    // Nothing to write counts as success, so CacheImage can then drop an unchanged image without
    // touching storage.
    if (!storage || !entry->image || entry->unsavedFlags == 0 || entry->removed) {
        entry->unsavedFlags = 0;
        return S_OK;
    }
    WCHAR name[kObjectIdStreamNameLength + 1];
    EncodeObjectId(name, entry->id.data());
    IStream* stream = nullptr;
    // STGM_CREATE replaces a stream left by an earlier save of the same id.
    HRESULT hr = storage->CreateStream(name, streamMode | STGM_CREATE, 0, 0, &stream);
    if (SUCCEEDED(hr) && stream) {
        const std::vector<BYTE>& bytes = *entry->image;
        ULONG written = 0;
        hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        if (SUCCEEDED(hr) && written != bytes.size())
            hr = STG_E_MEDIUMFULL;
        stream->Release();
    } else if (SUCCEEDED(hr)) {
        hr = STG_E_WRITEFAULT;
    }
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    // Reached only after a full write; a failed one returns above with its flags kept for another
    // attempt.
    entry->unsavedFlags = 0;
    return S_OK;
}

void CObjectStore::DropImage(const ObjectId& id)
{
    if (ObjectEntry* entry = FindEntry(id))
        FreeImage(entry);
}

// The entry and its node stay in the directory, so the id is remembered as removed and GetParentId
// still answers.
void CObjectStore::MarkRemoved(const ObjectId& id)
{
    if (ObjectEntry* entry = FindEntry(id)) {
        FreeImage(entry);
        entry->removed = 1;
    }
}

// Images are dropped without being written, so unsaved changes must be stored beforehand. Without
// all, entries and nodes remain.
void CObjectStore::Clear(bool all)
{
    try {
        while (m_pFirstImage)
            FreeImage(m_pFirstImage);
        if (all) {
            // Releasing nodes can reach other objects; the directory is emptied first so that
            // nothing they do finds a half-cleared store.
            std::map<ObjectId, std::unique_ptr<ObjectEntry>> entries;
            entries.swap(m_directory);
            entries.clear();
        }
    } catch (...) {
    }
}
