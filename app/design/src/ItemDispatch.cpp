/*
 * Reads items of a COM object model through their dispatch interfaces and turns the results into
 * plain C++ values. The pelm_props readers fetch a property by its dispatch id and convert it, and
 * the two classes build on them. CItemDispatch takes names and children from the attached item
 * itself, but id, data, sample rate and scale from the item that a link points to. CLinkArray is a
 * list backed either by a COM collection or by its own cache; as soon as the cache holds an entry,
 * counting, indexing and searching use it alone. COM failures surface as _com_error, except where
 * a search or a test answers false instead.
 */
#include "design/ItemDispatch.h"

#include "com/Bstr.h"
#include "com/Guid.h"
#include "pelmo/TypeLibEnums.h"
#include "pelmo/classes/CorrectionInterfaces.h"
#include "pelmo/classes/MeasureLinkInterfaces.h"
#include "pelmo/classes/SpeakerInterfaces.h"
#include "shell/ComError.h"
#include "shell/DataModelHelpers.h"
#include "shell/IdFromText.h"
#include "shell/SafeArrayType.h"

#include <algorithm>

namespace pelm_props {

com::ComVariant Read(IDispatch* object, DISPID member)
{
    // The object's own dispatch, which knows every member of its class.
    const auto dispatch = com::QueryAs<IDispatch>(object);
    if (!dispatch)
        throw _com_error(E_POINTER);
    com::ComVariant value;
    ThrowIfFailed(com::GetPropertyByDispid(dispatch.Get(), member, &value));
    return value;
}

// The variant is converted, not required to be text: a number comes back in its printed form and
// an empty variant as an empty string. A value that has no text form makes the conversion fail,
// and that is thrown.
std::string ReadText(IDispatch* object, DISPID member)
{
    com::ComVariant value = Read(object, member);
    com::ComVariant text;
    ThrowIfFailed(VariantChangeType(&text, &value, 0, VT_BSTR));
    return com::Utf8FromBstr(V_BSTR(&text));
}

float ReadFloat(IDispatch* object, DISPID member)
{
    com::ComVariant value = Read(object, member);
    com::ComVariant number;
    ThrowIfFailed(VariantChangeType(&number, &value, 0, VT_R4));
    return V_R4(&number);
}

// Conversion to VT_I4 rounds fractions, with halves going to the even neighbour, so 2.5 reads as
// 2. An empty variant reads as 0, while text that is no number throws.
LONG ReadLong(IDispatch* object, DISPID member)
{
    com::ComVariant value = Read(object, member);
    com::ComVariant number;
    ThrowIfFailed(VariantChangeType(&number, &value, 0, VT_I4));
    return V_I4(&number);
}

// A property may deliver its object as VT_DISPATCH or as VT_UNKNOWN, and only the second needs
// another query. A value of another type gives a null pointer, whereas a failed read still throws
// from Read.
com::ComPtr<IDispatch> ReadObject(IDispatch* object, DISPID member)
{
    com::ComVariant value = Read(object, member);
    if (V_VT(&value) == VT_DISPATCH)
        return com::ComPtr<IDispatch>(V_DISPATCH(&value));
    if (V_VT(&value) == VT_UNKNOWN)
        return com::QueryAs<IDispatch>(V_UNKNOWN(&value));
    return {};
}

} // namespace pelm_props

namespace {

// The named member of the object's type information, read as an object.
com::ComPtr<IDispatch> ReadNamedObject(IDispatch* object, const char16_t* name)
{
    DISPID member = 0;
    const auto dispatch = com::QueryAs<IDispatch>(object);
    // A member the object does not have gives null and no exception, so callers can probe objects
    // of different classes. Once the member is found, a failure to read it does throw.
    if (!dispatch || !FindDispatchMember(dispatch.Get(), name, &member))
        return {};
    return pelm_props::ReadObject(dispatch.Get(), member);
}

// A null item, a failed get_ID and a null string all end as empty text, so callers handle one case
// for "no id".
std::string IdTextOf(_Collectable* item)
{
    com::ComBstr text;
    if (item == nullptr || FAILED(item->get_ID(text.Put())) || !text.Get())
        return {};
    return com::Utf8FromBstr(text.Get());
}

template <class Q> com::ComPtr<Q> QueryStrict(IUnknown* object)
{
    com::ComPtr<Q> result;
    if (object == nullptr)
        return result;
    // Only E_NOINTERFACE counts as "this object is something else" and yields null. Other failures
    // are thrown, so a broken connection, for example, is not mistaken for an empty list.
    const HRESULT hr = object->QueryInterface(com::IidOf<Q>(), result.PutVoid());
    if (FAILED(hr) && hr != E_NOINTERFACE)
        throw _com_error(hr);
    return result;
}

} // namespace

void CItemDispatch::Attach(IUnknown* item)
{
    m_item = com::QueryAs<_Collectable>(item);
}

std::string CItemDispatch::GetName() const
{
    // The name belongs to the attached item, so a link reports its own name and not that of its
    // target. Without an item the result is empty text.
    return m_item ? pelm_props::ReadText(m_item.Get(), PQ_DISPNAME) : std::string();
}

std::string CItemDispatch::GetFQName() const
{
    return m_item ? pelm_props::ReadText(m_item.Get(), PQ_DISPFQNAME) : std::string();
}

std::string CItemDispatch::GetDisplayName() const
{
    return m_item ? pelm_props::ReadText(m_item.Get(), PQ_DISPDISPLAYNAME) : std::string();
}

// Follows a single level of linking: an item that is no link is its own target, and a link gives
// the object from get_LinkDispatch, even if that were a link again. Null comes back when nothing
// is attached or the link holds no object.
com::ComPtr<_Collectable> CItemDispatch::GetTarget() const
{
    if (!m_item)
        return {};
    LONG isLink = 0;
    ThrowIfFailed(m_item->get_IsLink(&isLink));
    if (!isLink)
        return m_item;
    com::ComVariant target;
    ThrowIfFailed(m_item->get_LinkDispatch(&target));
    if (V_VT(&target) == VT_DISPATCH)
        return com::QueryAs<_Collectable>(V_DISPATCH(&target));
    if (V_VT(&target) == VT_UNKNOWN)
        return com::QueryAs<_Collectable>(V_UNKNOWN(&target));
    return {};
}

com::ComPtr<IDispatch> CItemDispatch::TargetDispatch() const
{
    return com::QueryAs<IDispatch>(GetTarget().Get());
}

// Since the id is the target's, a link and the item it points to compare as equal. An absent
// target or an id text that does not parse gives the all-zero GUID, so callers must not take that
// value for a real id.
GUID CItemDispatch::GetID() const
{
    GUID id{};
    const com::ComPtr<_Collectable> target = GetTarget();
    if (!target || !IdFromText(&id, IdTextOf(target.Get()).c_str()))
        return GUID{};
    return id;
}

bool CItemDispatch::GetData(com::ComVariant& data) const
{
    const com::ComPtr<_Collectable> target = GetTarget();
    if (!target)
        return false;
    // This scope has to outlive the read below, because it sets the array element type asked of
    // the target while PQ_DISPDATA is fetched.
    const CSafeArrayTypeScope doubles(target.Get(), PQ_R8);
    data = pelm_props::Read(target.Get(), PQ_DISPDATA);
    // Only an empty variant counts as no data. The caller's variant has been overwritten by then,
    // whichever answer is returned.
    return V_VT(&data) != VT_EMPTY;
}

// Fetches the complete data just to test for it, so it costs as much as GetData. An exception on
// the way is answered with false.
bool CItemDispatch::HasData() const
{
    try {
        com::ComVariant scratch;
        return GetData(scratch);
    } catch (...) {
        return false;
    }
}

float CItemDispatch::GetSampleRate() const
{
    const com::ComPtr<IDispatch> target = TargetDispatch();
    // The default applies only when there is no target. A target whose property cannot be read or
    // converted throws instead of falling back to 48000.
    return target ? pelm_props::ReadFloat(target.Get(), PQ_DISPSAMPLERATE) : 48000.0f;
}

float CItemDispatch::GetScale() const
{
    const com::ComPtr<IDispatch> target = TargetDispatch();
    return target ? pelm_props::ReadFloat(target.Get(), PQ_DISPSCALE) : 1.0f;
}

CLinkArray CItemDispatch::GetChildren() const
{
    return CLinkArray::ChildrenOf(m_item.Get());
}

// Tests whether the target's type has a member of this name, without reading it. The value may
// still be null, in which case GetMeasurement wraps nothing.
bool CItemDispatch::HasMeasurement() const
{
    DISPID member = 0;
    const com::ComPtr<IDispatch> target = TargetDispatch();
    return target && FindDispatchMember(target.Get(), u"Measurement", &member);
}

CItemDispatch CItemDispatch::GetMeasurement() const
{
    return CItemDispatch(ReadNamedObject(TargetDispatch().Get(), u"Measurement").Get());
}

CLinkArray::CLinkArray(IUnknown* design, LinkArrayKind kind) : m_kind(kind)
{
    const auto object = com::QueryAs<IDispatch>(design);
    if (!object)
        return;
    // Every kind other than correctionGroups selects the measurements here. Lists of a group's
    // children come from ChildrenOf, which reads a different property.
    const DISPID member =
        kind == LinkArrayKind::correctionGroups ? PQ_DISPCORRECTIONGROUPS : PQ_DISPMEASUREMENTS;
    const com::ComPtr<IDispatch> collection = pelm_props::ReadObject(object.Get(), member);
    m_collection = QueryStrict<_Collection>(collection.Get());
}

CLinkArray CLinkArray::ChildrenOf(IDispatch* group)
{
    CLinkArray children;
    // The kind must be set even for a null group, since FindById uses it to decide whether entries
    // are compared by their target.
    children.m_kind = LinkArrayKind::groupChildren;
    if (group != nullptr)
        children.m_collection =
            QueryStrict<_Collection>(pelm_props::ReadObject(group, PQ_DISPCORRECTIONS).Get());
    return children;
}

// Both copies refer to the same COM collection, but each has its own cache, so a later Add to one
// does not show in the other.
CLinkArray::CLinkArray(const CLinkArray& other)
    : m_kind(other.m_kind), m_collection(other.m_collection), m_cache(other.m_cache)
{
}

CLinkArray& CLinkArray::operator=(const CLinkArray& other)
{
    if (this != &other) {
        m_kind = other.m_kind;
        m_collection = other.m_collection;
        m_cache = other.m_cache;
    }
    return *this;
}

int CLinkArray::GetCount() const
{
    if (!m_cache.empty())
        return static_cast<int>(m_cache.size());
    if (!m_collection)
        return 0;
    LONG count = 0;
    ThrowIfFailed(m_collection->get_Count(&count));
    return static_cast<int>(count);
}

// Positions start at 1 for both sources. The cache checks the range itself and throws
// E_INVALIDARG; for the collection, n is passed on and a refusal comes back as a thrown failure.
com::ComPtr<_Collectable> CLinkArray::GetAt(int n) const
{
    if (!m_cache.empty()) {
        if (n < 1 || n > static_cast<int>(m_cache.size()))
            throw _com_error(E_INVALIDARG);
        return m_cache[static_cast<std::size_t>(n - 1)];
    }
    if (!m_collection)
        throw _com_error(E_POINTER);
    // A plain VARIANT is enough for the index, as a VT_I4 value owns nothing that would need
    // clearing.
    VARIANT index{};
    V_VT(&index) = VT_I4;
    V_I4(&index) = n;
    com::ComVariant value;
    ThrowIfFailed(com::InvokeByDispid(m_collection.Get(), PQ_DISPITEM, DISPATCH_PROPERTYGET,
                                      {index}, &value));
    if (V_VT(&value) == VT_DISPATCH)
        return com::QueryAs<_Collectable>(V_DISPATCH(&value));
    return com::QueryAs<_Collectable>(V_VT(&value) == VT_UNKNOWN ? V_UNKNOWN(&value) : nullptr);
}

void CLinkArray::Add(IUnknown* item)
{
    // The list grows by an eighth of its size, at least 4 and at most 1024 entries at a time.
    if (m_cache.size() == m_cache.capacity())
        m_cache.reserve(m_cache.size() + std::clamp<std::size_t>(m_cache.size() / 8, 4, 1024));
    m_cache.push_back(com::QueryAs<_Collectable>(item));
}

// Walks the links one by one and compares the id of the object each points to, because a link's
// own id differs from its target's. Ids are parsed and compared as GUIDs, not as text. Without a
// match, found is left as it was.
bool CLinkArray::FindLinkByTarget(const std::string& idText, com::ComPtr<_Collectable>& found) const
{
    const char16_t* member = m_kind == LinkArrayKind::measureLinks ? u"Measurement" : u"Correction";
    const int count = GetCount();
    for (int n = 1; n <= count; ++n) {
        const com::ComPtr<_Collectable> link = GetAt(n);
        const auto target = com::QueryAs<_Collectable>(ReadNamedObject(link.Get(), member).Get());
        GUID a{}, b{};
        if (target && IdFromText(&a, IdTextOf(target.Get()).c_str()) &&
            IdFromText(&b, idText.c_str()) && a == b) {
            found = link;
            return true;
        }
    }
    return false;
}

bool CLinkArray::FindById(const GUID& id, com::ComPtr<_Collectable>& found) const
{
    try {
        if (!m_cache.empty()) {
            // GetID resolves links, so a cached link is found under the id of its target.
            for (const com::ComPtr<_Collectable>& item : m_cache)
                if (CItemDispatch(item.Get()).GetID() == id) {
                    found = item;
                    return true;
                }
            return false;
        }
        if (!m_collection)
            return false;
        // The registry form of a GUID takes 38 characters and a terminator, so 64 leaves room to
        // spare.
        OLECHAR text[64] = {};
        if (StringFromGUID2(id, text, 64) == 0)
            return false;
        const std::string idText = com::Utf8FromBstr(com::ComBstr(text).Get());
        // Both the kind and the collection's actual interface must say that the entries are links.
        // Otherwise the collection's own FindID does the search.
        const bool links =
            m_kind == LinkArrayKind::measureLinks
                ? static_cast<bool>(com::QueryAs<ISpkrMeasureLinks>(m_collection.Get()))
                : m_kind == LinkArrayKind::groupChildren &&
                      static_cast<bool>(com::QueryAs<ISpkrCorrectionLinks>(m_collection.Get()));
        if (links)
            return FindLinkByTarget(idText, found);
        com::ComVariant result;
        // Comparing with S_OK also turns away success codes such as S_FALSE.
        if (m_collection->FindID(com::ComBstr(text), FALSE, &result) != S_OK)
            return false;
        if (V_VT(&result) == VT_DISPATCH && V_DISPATCH(&result))
            found = com::QueryAs<_Collectable>(V_DISPATCH(&result));
        return static_cast<bool>(found);
    } catch (...) {
        // A failing call reads as "not found", so callers cannot tell the two apart.
        return false;
    }
}

CEnumWrap::~CEnumWrap()
{
    if (m_enum != nullptr)
        m_enum->Release();
}

// Null marks the end, but also an element that is no dispatch object, so a loop that runs until
// null stops at such an element as well.
com::ComPtr<IUnknown> CEnumWrap::Next()
{
    if (m_enum == nullptr)
        return {};
    com::ComVariant element;
    ULONG fetched = 0;
    if (m_enum->Next(1, &element, &fetched) != S_OK || fetched != 1)
        return {};
    if (V_VT(&element) != VT_DISPATCH || V_DISPATCH(&element) == nullptr)
        return {};
    return com::ComPtr<IUnknown>(V_DISPATCH(&element));
}
