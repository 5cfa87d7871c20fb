#pragma once

// A root's directory of every object of its file, with the bounded cache of serialised object
// images that are not yet written to their streams.
#include "pelmo/MemoryStream.h"
#include "pelmo/ObjectId.h"
#include "pelmo/ObjectNode.h"

#include "common/InstancePtr.h"

#include <map>
#include <memory>

struct IDispatch;
struct IUnknown;

struct ObjectEntry
{
    ImageBlock image; // the serialised object, or none
    ObjectId id;
    ObjectId parentId;      // all zero when not known
    ObjectId classIid;      // the key into ClassMap
    DWORD unsavedFlags = 0; // non-zero: the image is not yet in the object's stream
    DWORD removed = 0;
    TInstancePtr<CObjectNode> node;
    ObjectEntry* next = nullptr; // image list links (none without an image)
    ObjectEntry* previous = nullptr;
};

// Every directory entry is charged this much on top of the image bytes.
inline constexpr DWORD kDirectoryEntryCost = 92;
inline constexpr DWORD kDefaultCacheBound = 0x7FFFFFFF;

// Runs under the data lock taken by the interface method that calls it; no lock of its own.
class CObjectStore
{
public:
    CObjectStore();
    CObjectStore(const CObjectStore&) = delete;
    CObjectStore& operator=(const CObjectStore&) = delete;
    ~CObjectStore();

    DWORD LowerBound() const noexcept { return m_nLowerBound; }
    DWORD UpperBound() const noexcept { return m_nUpperBound; }
    // The root accepts only 1 <= lower < upper before calling this.
    void SetBounds(DWORD lower, DWORD upper) noexcept;

    // Cached image bytes plus kDirectoryEntryCost per directory entry.
    ULONGLONG CacheSize() const noexcept;
    ULONGLONG CachedBytes() const noexcept { return m_nCachedBytes; }

    ObjectEntry* FindEntry(const ObjectId& id) const;
    CObjectNode* FindNode(const ObjectId& id) const;
    // 1 when the id is unknown, else the entry's flag.
    DWORD IsRemoved(const ObjectId& id) const;
    ObjectId GetParentId(const ObjectId& id) const;
    ImageBlock GetImage(const ObjectId& id) const;

    // The live object of an id (a counted reference), created through the entry's class
    // when the node has none; null when the id is unknown or has no node.
    IDispatch* GetObject(const ObjectId& id, IUnknown* root);

    void RegisterNode(CObjectNode* node, bool keepParent);
    // Directory entry for an id named by the file's directory stream.
    ObjectEntry* InsertEntry(const ObjectId& id, const ObjectId& parentId,
                             const ObjectId& classIid);
    // 1 when done, 0 when refused.
    int ReassignId(const ObjectId& newId, const ObjectId& oldId);

    // Takes over an image for an id and evicts when the upper bound is reached. An image
    // whose write fails stays cached and unsaved; the first failure is returned and left in
    // the thread's error information.
    HRESULT CacheImage(IStorage* storage, DWORD streamMode, const ObjectId& id, ImageBlock image,
                       DWORD flags);
    HRESULT SaveObjectStream(IStorage* storage, DWORD streamMode, ObjectEntry* entry);
    void DropImage(const ObjectId& id);
    void MarkRemoved(const ObjectId& id);
    void Clear(bool all);

    const std::map<ObjectId, std::unique_ptr<ObjectEntry>>& Directory() const noexcept
    {
        return m_directory;
    }
    // The image list, oldest first.
    ObjectEntry* FirstImage() const noexcept { return m_pFirstImage; }
    ObjectEntry* LastImage() const noexcept { return m_pLastImage; }

private:
    void LinkImage(ObjectEntry* entry);
    void UnlinkImage(ObjectEntry* entry);
    void FreeImage(ObjectEntry* entry);

    DWORD m_nLowerBound = kDefaultCacheBound;
    DWORD m_nUpperBound = kDefaultCacheBound;
    ULONGLONG m_nCachedBytes = 0;
    std::map<ObjectId, std::unique_ptr<ObjectEntry>> m_directory;
    ObjectEntry* m_pFirstImage = nullptr;
    ObjectEntry* m_pLastImage = nullptr;
};
