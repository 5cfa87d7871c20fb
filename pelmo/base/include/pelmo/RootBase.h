#pragma once

// What both roots share: the tree's object store, the attached compound file, the settings
// every object below consults, the tree's modified flag, change notification and the event
// connection point; and the file members that open, save and close the root's file.
#include "pelmo/BaseInterfaces.h"
#include "pelmo/DataLock.h"
#include "pelmo/ObjectBase.h"
#include "pelmo/ObjectStore.h"

#include "com/ConnectionPoint.h"
#include "storage/Storage.h"

#include <atomic>
#include <deque>
#include <optional>
#include <string>

inline constexpr char16_t kRootStreamName[] = u"ROOT";
inline constexpr char16_t kRootV200StreamName[] = u"ROOT-V200";

inline constexpr DWORD kAccessModeExclusive = 0x12;
inline constexpr DWORD kAccessModeShareReadWrite = 0x10022;
inline constexpr DWORD kAccessModeShareRead = 0x10040;

// The load version that the root's content is read with, or a refusal.
struct RootVersionVerdict
{
    bool accepted = false;
    DWORD loadVersion = 0;
};
RootVersionVerdict JudgeRootVersion(DWORD storedWord, DWORD currentRootVersion,
                                    LONG versionSupport) noexcept;

class CRootBase
{
public:
    explicit CRootBase(IConnectionPointContainer* container);
    CRootBase(const CRootBase&) = delete;
    CRootBase& operator=(const CRootBase&) = delete;
    virtual ~CRootBase();

    // The root's identity (its class interface), not counted.
    virtual IDispatch* Identity() = 0;
    virtual const IID& ClassIid() const = 0;
    virtual const CLSID& ClassId() const = 0;
    virtual DWORD RootVersionWord() const = 0;
    virtual LONG ChildCount() const = 0;

    // Hooks of the root class. LoadRoot reads the root content after the stream's header and
    // takes nothing over when it fails, so that a file that cannot be opened leaves the root
    // as it was.
    virtual HRESULT LoadRoot(IStream* stream, DWORD loadVersion, BOOL fromStore) = 0;
    virtual HRESULT SaveRoot(IStream* stream) = 0;
    virtual HRESULT FlushChildren(BOOL force) = 0;
    virtual HRESULT GetChildCollection(LONG position, VARIANT* out) = 0;

    DWORD CurrentRootVersion() const { return RootVersionWord() & 0xFFFF; }

    // Sets the tree's modified flag and queues one event record for kinds 1 to 3.
    HRESULT NotifyChange(LONG kind, IUnknown* item, const ObjectId& id, PQEventType type,
                         bool modified);
    HRESULT Report(UINT errorId);

    // _Root members (the template forwards to these).
    HRESULT OpenFile(BSTR path);
    HRESULT SaveFile();
    HRESULT CloseFile();
    HRESULT SaveFileAs(BSTR path);
    HRESULT GetAccessMode(LONG* out);
    HRESULT PutAccessMode(LONG mode);
    HRESULT GetSafeArrayType(LONG* out);
    HRESULT PutSafeArrayType(LONG type);
    HRESULT GetModified(VARIANT* out);
    HRESULT GetID(BSTR* out);
    HRESULT TestSame(IUnknown* test, LONG* answer);
    HRESULT TestSameID(IUnknown* test, LONG* answer);
    HRESULT NewDescendantsEnum(IUnknown** out);
    HRESULT SetCacheBounds(LONG lower, LONG upper);
    HRESULT GetCacheLowerBound(LONG* out);
    HRESULT GetCacheUpperBound(LONG* out);
    HRESULT FindID(BSTR id, VARIANT* out);
    HRESULT LoadObject(BSTR id, VARIANT* out);
    HRESULT GetInterfaceID(BSTR* out);
    HRESULT GetVersionSupport(LONG* out);

    // Gives every id of the renew-id queue a fresh one and releases the kept objects.
    void AssignCopyIds();

    // The save sequence into the attached storage.
    HRESULT SaveRootFile(bool clearImages, bool saveAll);
    HRESULT SaveWholeTree(const std::u16string& path);
    void ReleaseStorage();
    // Walks the whole tree so that every object is bound and entered in the directory; a child
    // collection that was never made stays unmade. The first object that cannot be read ends
    // the walk with its failure; `owner` then names the item it belongs to (nullopt: the root's
    // own part; empty: an item without a name).
    HRESULT WalkTree(std::optional<std::u16string>* owner = nullptr);
    // Creates the root's own node with a fresh id and registers it (the root classes'
    // construction).
    HRESULT CreateRootNode(CObjectNode* node, const char16_t* name);

    bool IsReadOnly() const noexcept { return m_dwAccessMode == kAccessModeShareRead; }
    DWORD StreamMode() const noexcept { return (m_dwAccessMode & 3) | STGM_SHARE_EXCLUSIVE; }

    CObjectStore m_store;
    com::ComPtr<IStorage> m_pStorage;
    std::optional<std::u16string> m_path;
    LONG m_nArrayType = PQ_R4;
    DWORD m_dwAccessMode = kAccessModeExclusive;
    CNodePtr<CObjectBase> m_node;
    LONG m_nCopyDepth = 0;
    LONG m_nVersionSupport = PQ_VER_DEPRECATED;
    std::deque<com::ComPtr<IUnknown>> m_keepAlive;
    std::deque<ObjectId> m_renewIds;
    std::atomic<bool> m_bModified{false};
    com::ConnectionPoint m_connectionPoint;

private:
    HRESULT WriteRootStream(const char16_t* name, bool withVersion);
    HRESULT OpenAttempt(BSTR path);
};
