#pragma once

// The speaker design and the room design reach their data-model objects alike: their
// collections of measurement links (positions), correction groups and group children carry the
// same property ids, so one typed adapter over those properties serves both. `CItemDispatch`
// holds one item, `CLinkArray` one collection (or a list of items gathered by the caller),
// `CEnumWrap` walks an enumerator.
#include "com/Dispatch.h"
#include "com/EnumVariant.h"
#include "com/Unknown.h"
#include "com/Variant.h"
#include "pelmo/BaseInterfaces.h"

#include <string>
#include <vector>

// Typed reads of a data-model object's properties by their ids in the data model's own property
// tables. Failures throw _com_error.
namespace pelm_props {

com::ComVariant Read(IDispatch* object, DISPID member);
std::string ReadText(IDispatch* object, DISPID member);
float ReadFloat(IDispatch* object, DISPID member);
LONG ReadLong(IDispatch* object, DISPID member);
// Null when the property is empty.
com::ComPtr<IDispatch> ReadObject(IDispatch* object, DISPID member);

} // namespace pelm_props

class CLinkArray;

class CItemDispatch
{
public:
    CItemDispatch() = default;
    explicit CItemDispatch(IUnknown* item) { Attach(item); }

    // Takes its own reference; an item that is no collectable leaves the wrapper empty.
    void Attach(IUnknown* item);
    // With a new reference; null when empty.
    com::ComPtr<_Collectable> GetDispatch() const { return m_item; }
    bool IsEmpty() const { return !m_item; }

    std::string GetName() const;
    std::string GetFQName() const;
    std::string GetDisplayName() const;
    // The link's target for a link, else the item; null when empty.
    com::ComPtr<_Collectable> GetTarget() const;
    // The target's identifier; all zero when empty or when its ID text cannot be read.
    GUID GetID() const;
    // The target's Data as doubles; false when it is empty.
    bool GetData(com::ComVariant& data) const;
    // GetData with every error counted as no data.
    bool HasData() const;
    float GetSampleRate() const;
    float GetScale() const;
    // The item's collection of correction links (or corrections), live.
    CLinkArray GetChildren() const;
    bool HasMeasurement() const;
    // The target's Measurement; empty when it has none.
    CItemDispatch GetMeasurement() const;

private:
    com::ComPtr<IDispatch> TargetDispatch() const;

    com::ComPtr<_Collectable> m_item;
};

enum class LinkArrayKind { measureLinks, correctionGroups, groupChildren };

class CLinkArray
{
public:
    // An empty list that items are added to.
    CLinkArray() = default;
    // The design object's measurement links (positions) or correction groups; an empty wrapper
    // for a null object. A refusal other than E_NOINTERFACE throws _com_error.
    CLinkArray(IUnknown* design, LinkArrayKind kind);
    // A group's children, live.
    static CLinkArray ChildrenOf(IDispatch* group);

    CLinkArray(const CLinkArray& other);
    CLinkArray& operator=(const CLinkArray& other);
    CLinkArray(CLinkArray&&) = default;
    CLinkArray& operator=(CLinkArray&&) = default;
    ~CLinkArray() = default;

    int GetCount() const;
    // 1-based.
    com::ComPtr<_Collectable> GetAt(int n) const;
    CItemDispatch GetItem(int n) const { return CItemDispatch(GetAt(n).Get()); }
    // Once an item is added, counts and items come from the added items alone.
    void Add(IUnknown* item);
    // False when not found and on any error.
    bool FindById(const GUID& id, com::ComPtr<_Collectable>& found) const;

private:
    bool FindLinkByTarget(const std::string& idText, com::ComPtr<_Collectable>& found) const;

    LinkArrayKind m_kind = LinkArrayKind::measureLinks;
    com::ComPtr<_Collection> m_collection;
    std::vector<com::ComPtr<_Collectable>> m_cache;
};

class CEnumWrap
{
public:
    // Takes over the reference.
    explicit CEnumWrap(IEnumVARIANT* enumerator) : m_enum(enumerator) {}
    virtual ~CEnumWrap();
    CEnumWrap(const CEnumWrap&) = delete;
    CEnumWrap& operator=(const CEnumWrap&) = delete;
    // The next element when it is a non-null object, else null.
    com::ComPtr<IUnknown> Next();

private:
    IEnumVARIANT* m_enum;
};
