/*
 * Implements what the objects of the tree have in common: identity, links to parent and root,
 * naming, comparison and storage. The node holds the id, name and links, while the object holds
 * its content and the flags m_bLoaded and m_bModified. Content is loaded on demand from the root's
 * image cache or else from its storage, and is saved to a stream or back into the cache. Item
 * changes are announced through the root, and an object without a root reports itself as orphaned.
 * ReleaseFromNode caches the content before it cuts the links.
 */
#include "pelmo/ObjectBase.h"

#include "pelmo/DescendantSearch.h"
#include "pelmo/ErrorReport.h"
#include "pelmo/MemoryStream.h"
#include "pelmo/RootBase.h"
#include "pelmo/StreamAdapters.h"
#include "pelmo/VersionWord.h"

#include "com/Bstr.h"
#include "com/Guid.h"

namespace {

// A null BSTR gives no name and an empty one gives an empty name; SaveToStore keeps the two apart.
std::shared_ptr<const std::u16string> NameFromBstr(BSTR text)
{
    if (!text)
        return nullptr;
    return std::make_shared<const std::u16string>(com::BstrView(text));
}

HRESULT NewBstr(std::u16string_view text, BSTR* out)
{
    *out = com::AllocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

// The pointer is not counted: the reference in access is dropped on return, so the caller must
// keep unknown alive while using it. The same holds for RootBaseOf.
CObjectBase* ObjectBaseOf(IUnknown* unknown) noexcept
{
    auto access = com::QueryAs<IObjectBaseAccess>(unknown);
    return access ? access->ObjectBase() : nullptr;
}

CRootBase* RootBaseOf(IUnknown* unknown) noexcept
{
    auto access = com::QueryAs<IObjectBaseAccess>(unknown);
    return access ? access->RootBase() : nullptr;
}

// ---- CObjectBase ----------------------------------------------------------------------------

CRootBase* CObjectBase::GetRootObject()
{
    // Cached without a reference; the node's m_pRoot is what keeps the root alive. A lookup that
    // gave null is tried again at the next call.
    if (!m_pCachedRoot && m_node)
        m_pCachedRoot = RootBaseOf(m_node->m_pRoot.Get());
    return m_pCachedRoot;
}

// The parent is either an object or a root, and the void pointer does not say which. The callers
// here only test it for null, and GetParentPointer then goes through the node's interface pointer.
void* CObjectBase::GetParentObject()
{
    if (!m_pCachedParent && m_node && m_node->m_pParent) {
        if (auto access = com::QueryAs<IObjectBaseAccess>(m_node->m_pParent.Get())) {
            if (CObjectBase* object = access->ObjectBase())
                m_pCachedParent = object;
            else
                m_pCachedParent = access->RootBase();
        }
    }
    return m_pCachedParent;
}

com::ComPtr<IUnknown> CObjectBase::GetRootUnknown() const
{
    return m_node->m_pRoot;
}

com::ComPtr<IDispatch> CObjectBase::GetParentUnknown() const
{
    return m_node->m_pParent;
}

void CObjectBase::SetRootUnknown(IUnknown* root)
{
    // The cached pointer belongs to the old root and has to go with it, or GetRootObject would
    // keep returning it.
    m_pCachedRoot = nullptr;
    m_node->m_pRoot = root;
}

void CObjectBase::SetParentUnknown(IDispatch* parent)
{
    m_pCachedParent = nullptr;
    m_node->m_pParent = parent;
}

HRESULT CObjectBase::Report(UINT errorId)
{
    return ReportError(CLSID_Project, errorId, IID_NULL, 0);
}

HRESULT CObjectBase::ReportOrphaned()
{
    return Report(IDS_E_ORPHANED);
}

HRESULT CObjectBase::GetName(BSTR* out) const
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The copied shared pointer holds the text while the BSTR is made. An object without a name
    // answers S_OK with a null BSTR.
    const auto name = m_node->m_pName;
    return name ? NewBstr(*name, out) : S_OK;
}

// A derived name takes precedence over the node's own, so what GetItemName returns and SaveToStore
// writes can differ from what PutName set.
std::shared_ptr<const std::u16string> CItemBase::ItemName()
{
    std::shared_ptr<const std::u16string> name;
    return DerivedName(&name) ? name : m_node->m_pName;
}

HRESULT CItemBase::GetItemName(BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const auto name = ItemName();
    return name ? NewBstr(*name, out) : S_OK;
}

HRESULT CObjectBase::GetID(BSTR* out) const
{
    if (!out)
        return E_POINTER;
    return NewBstr(ObjectIdToGuidText(m_node->m_id), out);
}

HRESULT CObjectBase::GetInterfaceID(BSTR* out) const
{
    if (!out)
        return E_POINTER;
    return NewBstr(ObjectIdToGuidText(ToObjectId(ClassIid())), out);
}

// Asks for the class interface first, so an object that lacks it is different without a comparison
// of identities, as is a null one. answer may be null, since S_OK and S_FALSE carry the same
// result.
HRESULT TestSameObject(IUnknown* test, const IID& classIid, IDispatch* identity, LONG* answer)
{
    LONG same = 0;
    if (test) {
        com::ComPtr<IUnknown> typed;
        if (SUCCEEDED(test->QueryInterface(classIid, typed.PutVoid())) && typed)
            same = com::IsSameObject(typed.Get(), identity) ? 1 : 0;
    }
    if (answer)
        *answer = same;
    return same ? S_OK : S_FALSE;
}

HRESULT CObjectBase::TestSame(IUnknown* test, LONG* answer)
{
    return TestSameObject(test, ClassIid(), Identity(), answer);
}

// Compares ids rather than objects, so two separate objects of the class with one id count as the
// same. The texts must match exactly, so the other id has to be in the form that
// ObjectIdToGuidText produces.
HRESULT CObjectBase::TestSameID(IUnknown* test, LONG* answer)
{
    if (!test)
        return E_POINTER;
    LONG same = 0;
    com::ComPtr<IDispatch> typed;
    if (SUCCEEDED(test->QueryInterface(ClassIid(), typed.PutVoid())) && typed) {
        com::ComVariant id;
        const HRESULT hr = com::GetPropertyByDispid(typed.Get(), PQ_DISPID, &id);
        if (FAILED(hr)) {
            PropagateErrorInfo();
            return hr;
        }
        same =
            V_VT(&id) == VT_BSTR && com::BstrView(V_BSTR(&id)) == ObjectIdToGuidText(m_node->m_id)
                ? 1
                : 0;
    }
    if (answer)
        *answer = same;
    return same ? S_OK : S_FALSE;
}

HRESULT CObjectBase::GetRootPointer(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!GetRootObject())
        return ReportOrphaned();
    return m_node->m_pRoot->QueryInterface(iid, out);
}

HRESULT CObjectBase::GetParentPointer(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!GetParentObject())
        return ReportOrphaned();
    return m_node->m_pParent->QueryInterface(iid, out);
}

HRESULT CObjectBase::NewDescendantsEnum(IUnknown** out)
{
    return CreateChildEnum(Identity(), ChildEnumKind::ChildCollections, out);
}

HRESULT CObjectBase::NewDependentLinksEnum(IUnknown** out)
{
    return CreateChildEnum(Identity(), ChildEnumKind::DependentLinks, out);
}

// Sends the content to one of two places. A stream in the storage is used only if toFile is set
// and the root has a storage that is not read-only; otherwise the content becomes an image in the
// cache. written stays false when there was nothing to do.
HRESULT CObjectBase::WriteToStore(bool toFile, bool force,
                                  const std::function<HRESULT(IStream*)>& content, bool* written)
{
    *written = false;
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    const ObjectId id = m_node->m_id;
    IStorage* storage = root->m_pStorage.Get();
    // An unchanged object that has a storage but no cached image is still written to the cache
    // when toFile is not set, so that a later load can find its content there.
    const bool cleanImage =
        storage && !m_bModified && !force && !toFile && !root->m_store.GetImage(id);
    if (!m_bModified && !force && !cleanImage)
        return S_OK;
    const bool toStream = storage && !cleanImage && !root->IsReadOnly() && toFile;

    com::ComPtr<IStream> stream;
    HRESULT hr = S_OK;
    if (toStream) {
        const std::u16string name = ObjectIdStreamName(id);
        // STGM_CREATE replaces a stream of the same name, so no tail of a longer earlier version
        // remains.
        hr = storage->CreateStream(name.c_str(), root->StreamMode() | STGM_CREATE, 0, 0,
                                   stream.Put());
    } else {
        hr = CreateMemoryStream(nullptr, false, stream.Put());
    }
    if (SUCCEEDED(hr))
        hr = content(stream.Get());
    if (SUCCEEDED(hr) && toStream)
        hr = stream->Commit(STGC_DEFAULT);
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    if (toStream) {
        // The stream is closed first. The image then has to go, because OpenStoredContent prefers
        // the cache and would return content older than the stream's.
        stream = nullptr;
        root->m_store.DropImage(id);
    } else {
        // This mark takes over from m_bModified, which is cleared below. It stays 0 on a read-only
        // root and for a forced write of unchanged content.
        const DWORD unsaved = m_bModified && !root->IsReadOnly() ? 1 : 0;
        // A failure here is another image's eviction: that image stays cached and unsaved.
        root->m_store.CacheImage(storage, root->StreamMode(), id, MemoryStreamBlock(stream.Get()),
                                 unsaved);
    }
    // A failure to create, fill or commit the stream returns earlier and leaves the flag set, so
    // the next save tries again.
    m_bModified = false;
    *written = true;
    return S_OK;
}

HRESULT CObjectBase::OpenStoredContent(CRootBase* root, com::ComPtr<IStream>* stream,
                                       bool* fromStorage, bool* found)
{
    *found = false;
    *fromStorage = false;
    const ObjectId id = m_node->m_id;
    // The cache comes first because an image may hold changes that the storage does not have yet.
    // The stream is read-only since it works on the cached block itself, not on a copy.
    if (ImageBlock image = root->m_store.GetImage(id)) {
        const HRESULT hr = CreateMemoryStream(image, true, stream->Put());
        if (FAILED(hr))
            return hr;
        *found = true;
        return S_OK;
    }
    if (!root->m_pStorage)
        return S_OK;
    const std::u16string name = ObjectIdStreamName(id);
    const HRESULT hr =
        root->m_pStorage->OpenStream(name.c_str(), nullptr, root->StreamMode(), 0, stream->Put());
    // A missing stream is no error: the result is S_OK with found still false.
    if (hr == STG_E_FILENOTFOUND)
        return S_OK;
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    *found = true;
    *fromStorage = true;
    return S_OK;
}

// S_FALSE means there is nothing to load, because the content is already loaded or neither a
// storage nor an image exists. S_OK means the lookup was made, and found tells its outcome.
HRESULT CObjectBase::BeginLoadOnDemand(CRootBase* root, com::ComPtr<IStream>* stream,
                                       bool* fromStorage, bool* found)
{
    root->m_store.RegisterNode(m_node.Get(), false);
    if (m_bLoaded)
        return S_FALSE;
    if (!root->m_pStorage && !root->m_store.GetImage(m_node->m_id))
        return S_FALSE;
    // Loading now would overwrite the changes. This test has to follow the one of m_bLoaded, since
    // a loaded object may well be modified.
    if (m_bModified)
        return Report(IDS_E_MODIFIEDBEFORELOAD);
    return OpenStoredContent(root, stream, fromStorage, found);
}

// ---- CItemBase --------------------------------------------------------------------------------

HRESULT CItemBase::SetModified(PQEventType type, bool modified, bool silent)
{
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    // The root is told first; if that fails, the flag keeps its old value. Clearing the flag or
    // passing silent skips the notice.
    if (modified && !silent) {
        const HRESULT hr = root->NotifyChange(kItemChanged, Identity(), m_node->m_id, type, true);
        if (FAILED(hr))
            return hr;
    }
    m_bModified = modified;
    return S_OK;
}

// Writes version, timestamp, name length, name and then the content from Save. ReadHeader reads in
// the same order, so the two must change together.
HRESULT CItemBase::SaveToStore(bool toFile, bool force)
{
    bool written = false;
    const HRESULT hr = WriteToStore(
        toFile, force,
        [this](IStream* stream) {
            CStreamWriter writer(stream);
            HRESULT result = writer.WriteValue<DWORD>(ClassVersion());
            if (SUCCEEDED(result))
                result = writer.WriteValue<DATE>(m_dtTimestamp);
            const auto name = ItemName();
            // The length is in bytes and includes the terminator: a name of 2 characters gives (2
            // + 1) * 2 = 6, an empty name 2, and no name 0.
            const DWORD length =
                name ? static_cast<DWORD>((name->size() + 1) * sizeof(char16_t)) : 0;
            if (SUCCEEDED(result))
                result = writer.WriteValue<DWORD>(length);
            if (SUCCEEDED(result) && name) {
                std::u16string text = *name;
                text.push_back(u'\0');
                result = writer.Write(text.data(), length);
            }
            if (SUCCEEDED(result))
                result = Save(stream);
            return result;
        },
        &written);
    if (FAILED(hr))
        return hr;
    // Runs even if this item was unchanged and skipped, because a child may have changed on its
    // own.
    return toFile ? SaveChildren(force) : S_OK;
}

HRESULT CItemBase::LoadFromStore()
{
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    com::ComPtr<IStream> stream;
    bool fromStorage = false;
    bool found = false;
    HRESULT hr = BeginLoadOnDemand(root, &stream, &fromStorage, &found);
    if (hr != S_OK)
        return SUCCEEDED(hr) ? S_OK : hr;
    // Having no stored content is a normal state: the item keeps its defaults and counts as
    // loaded, so the lookup is not repeated.
    if (!found) {
        m_bLoaded = true;
        return S_OK;
    }
    return LoadContent(
        stream.Get(), root->m_nVersionSupport,
        [this](IStream* content, DWORD schema) { return Load(content, schema, TRUE); });
}

// Timestamp and name are taken over only after the whole header was read. m_bLoaded is set last:
// if load fails it stays false, and ReleaseFromNode then saves nothing for an unmodified item.
HRESULT CItemBase::LoadContent(IStream* stream, LONG versionSupport,
                               const std::function<HRESULT(IStream*, DWORD)>& load)
{
    DWORD schema = 0;
    DATE timestamp = 0;
    std::shared_ptr<const std::u16string> name;
    bool empty = false;
    HRESULT hr = ReadHeader(stream, versionSupport, &schema, &timestamp, &name, &empty);
    if (FAILED(hr))
        return hr;
    if (empty) {
        m_bLoaded = true;
        return S_OK;
    }
    m_dtTimestamp = timestamp;
    m_node->m_pName = name;
    hr = load(stream, schema);
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    m_bLoaded = true;
    return S_OK;
}

HRESULT CItemBase::ReadHeader(IStream* stream, LONG versionSupport, DWORD* schema, DATE* timestamp,
                              std::shared_ptr<const std::u16string>* name, bool* empty)
{
    CStreamReader reader(stream);
    // An empty stream is an item that keeps its defaults; one that ends inside its version
    // word was cut short (a damaged file) and is refused.
    const ULONGLONG size = reader.Remaining();
    *empty = size == 0;
    if (*empty)
        return S_OK;
    if (size < 4)
        return STG_E_READFAULT;
    DWORD word = 0;
    HRESULT hr = reader.ReadValue(&word);
    if (FAILED(hr))
        return hr;
    // The loader later gets the verdict's contentVersion as its schema, not the raw word.
    const StoredVersionVerdict verdict =
        JudgeStoredVersion(word, VersionCurrentPart(ClassVersion()), versionSupport);
    if (!verdict.accepted)
        return ReportError(CLSID_Project, IDS_E_FORMAT, IID_NULL, 0);
    *schema = verdict.contentVersion;
    // A stream that ends inside the header is refused rather than read half.
    DWORD length = 0;
    if (FAILED(reader.ReadValue(timestamp)) || FAILED(reader.ReadValue(&length)))
        return E_FAIL;
    name->reset();
    if (length != 0) {
        // Checked before the buffer is allocated, so a damaged length cannot ask for more than the
        // stream holds. A length of 6 gives 3 characters, and 2 once the terminator is removed.
        if (length % 2 != 0 || length > reader.Remaining())
            return E_FAIL;
        std::u16string text(length / 2, u'\0');
        if (FAILED(reader.Read(text.data(), length)))
            return E_FAIL;
        text.pop_back(); // the stored terminator
        *name = std::make_shared<const std::u16string>(std::move(text));
    }
    return S_OK;
}

// Saving has to come first, because it needs the node and the root link that are cleared
// afterwards. toFile is false, so the content goes to the cache and no children are saved.
void CItemBase::ReleaseFromNode()
{
    if (!m_node)
        return;
    // An item whose stored content could not be read (a damaged stream) keeps nothing of its
    // own: an image of its defaults would take the place of what the file holds.
    if (GetParentObject() && (m_bLoaded || m_bModified))
        SaveToStore(false, false);
    // The node may outlive this object, so its pointer back must not stay set. The two setters
    // below use m_node, which is therefore released last.
    m_node->m_pLiveObject = nullptr;
    SetParentUnknown(nullptr);
    SetRootUnknown(nullptr);
    m_node.Release();
}

// Sets m_bModified only once the notice has succeeded. Without the flag, an unforced WriteToStore
// would not treat the item as changed.
HRESULT CItemBase::ReportChange(PQEventType type)
{
    CRootBase* root = GetRootObject();
    if (!root)
        return ReportOrphaned();
    const HRESULT hr = root->NotifyChange(kItemChanged, Identity(), m_node->m_id, type, true);
    if (FAILED(hr))
        return hr;
    m_bModified = true;
    return S_OK;
}

HRESULT CItemBase::PutName(BSTR name)
{
    if (!GetParentObject())
        return ReportOrphaned();
    // Stored before the notice goes out, so code reached through the root already finds the new
    // name in the node.
    m_node->m_pName = NameFromBstr(name);
    return ReportChange(PQ_EV_NAME_CHANGE);
}

HRESULT CItemBase::PutTimestamp(DATE value)
{
    if (!GetRootObject())
        return ReportOrphaned();
    m_dtTimestamp = value;
    return ReportChange(PQ_EV_NAME_CHANGE);
}

HRESULT CItemBase::GetTimestamp(DATE* out) const
{
    if (!out)
        return E_POINTER;
    *out = m_dtTimestamp;
    return S_OK;
}

HRESULT CItemBase::GetLocks(LONG* out) const
{
    if (!out)
        return E_POINTER;
    *out = m_node->m_nLocks;
    return S_OK;
}

HRESULT CItemBase::PutLocks(LONG value)
{
    m_node->m_nLocks = value;
    return ReportChange(PQ_EV_DEFAULT);
}

HRESULT CItemBase::GetIsLink(LONG* out)
{
    return IsLink(out);
}

HRESULT CItemBase::GetLinkDispatch(VARIANT* out)
{
    return LinkDispatch(out);
}

// Finds out from the type information which of two optional members the class has: a dispid that
// GetNames can name sets its bit. Without type information the answer is 0 with S_FALSE.
HRESULT CItemBase::GetDataSupport(LONG* out)
{
    if (!out)
        return E_POINTER;
    *out = 0;
    com::ComPtr<ITypeInfo> info;
    const HRESULT hr = Identity()->GetTypeInfo(0, 0x800, info.Put());
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    if (!info)
        return S_FALSE;
    LONG support = 0;
    BSTR names[1] = {nullptr};
    UINT count = 0;
    if (SUCCEEDED(info->GetNames(PQ_DISPDATA2, names, 1, &count))) {
        support |= PQ_DATA2;
        // The name itself is not used, but GetNames hands over a BSTR that the caller must free.
        SysFreeString(names[0]);
        names[0] = nullptr;
    }
    if (SUCCEEDED(info->GetNames(PQ_DISPDATANAME, names, 1, &count))) {
        support |= PQ_DATANAME;
        SysFreeString(names[0]);
    }
    *out = support;
    return S_OK;
}

// Searches only below this item; its own id is not tested. Without a match, out stays an empty
// VARIANT and the result is S_FALSE.
HRESULT CItemBase::FindDescendant(BSTR id, VARIANT* out)
{
    if (!id || !out)
        return E_POINTER;
    const ObjectId wanted = ObjectIdFromText(id);
    // FindDescendantById needs an empty result to write to. VariantInit does not release what out
    // held before, so the caller must pass a VARIANT that owns nothing.
    VariantInit(out);
    com::ComPtr<IUnknown> children;
    HRESULT hr = NewDescendantsEnum(children.Put());
    if (FAILED(hr)) {
        PropagateErrorInfo();
        return hr;
    }
    auto enumeration = com::QueryAs<IEnumVARIANT>(children.Get());
    if (!enumeration)
        return S_FALSE;
    return FindDescendantById(enumeration.Get(), wanted, out);
}
