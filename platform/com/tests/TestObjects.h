/*
 * Provides a parent and child pair of dispatch objects with fixed, easily checked behaviour. Each
 * interface has a Description that ties its C++ methods to names and dispatch ids, and TestItem
 * and TestChild implement those interfaces through DispatchImpl. A TestItem creates children in
 * Add and holds counted references to them, while a child holds an uncounted pointer back that the
 * item's destructor clears. Both classes delete themselves on the last Release and add to the same
 * optional counter, which must outlive them.
 */
#pragma once

// A small described object graph: an item with properties, methods, optional arguments and a
// property that returns a child interface, shaped like the data model's items.
#include "com/Bstr.h"
#include "com/ErrorInfo.h"
#include "com/TypeDescription.h"

#include <string>
#include <vector>

struct ITestChild : IDispatch
{
    static constexpr IID iid{
        0x6A7B0C11, 0x1D2E, 0x4F30, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Label(BSTR* label) = 0;
    virtual HRESULT get_Parent(IDispatch** parent) = 0;
};

// What the data model's base interfaces are to its class interfaces.
struct ITestBase : IDispatch
{
    static constexpr IID iid{
        0x6A7B0C12, 0x1D2E, 0x4F30, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_ID(BSTR* id) = 0;
    virtual HRESULT IsSame(IUnknown* test, LONG* same) = 0;
};

// Adds members whose signatures differ on purpose in shape: values, a child interface, a VARIANT,
// several arguments and a call that fails.
struct ITestItem : ITestBase
{
    static constexpr IID iid{
        0x6A7B0C13, 0x1D2E, 0x4F30, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
    static const com::InterfaceDescription& Description();

    virtual HRESULT get_Gain(DOUBLE* gain) = 0;
    virtual HRESULT put_Gain(DOUBLE gain) = 0;
    virtual HRESULT get_Timestamp(DATE* timestamp) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT get_Measurements(ITestChild** child) = 0;
    virtual HRESULT get_Data2(VARIANT* data) = 0;
    virtual HRESULT get_DataName(BSTR* name) = 0;
    virtual HRESULT Add(BSTR name, VARIANT tag, ITestChild** added) = 0;
    virtual HRESULT Sum(LONG a, LONG b, LONG* total) = 0;
    virtual HRESULT Fail() = 0;
    virtual HRESULT Scale(FLOAT factor, SHORT steps) = 0;
};

// The descriptions below bind these ids to members. Name and Label use 0 instead, which is
// DISPID_VALUE, so they are the default properties read when an object is converted to a plain
// value.
inline constexpr DISPID kDispidGain = 5;
inline constexpr DISPID kDispidEnabled = 6;
inline constexpr DISPID kDispidSum = 7;
inline constexpr DISPID kDispidFail = 8;
inline constexpr DISPID kDispidScale = 9;
inline constexpr DISPID kDispidAdd = 36;
inline constexpr DISPID kDispidTimestamp = 37;
inline constexpr DISPID kDispidDataName = 38;
inline constexpr DISPID kDispidParent = 40;
inline constexpr DISPID kDispidId = 42;
inline constexpr DISPID kDispidIsSame = 45;
inline constexpr DISPID kDispidData2 = 66;
inline constexpr DISPID kDispidMeasurements = 71;
// A failure code outside the standard set. It is returned when a child has lost its parent, when
// an item has no children to give, and by Fail.
inline constexpr HRESULT kOrphaned = MakeHResult(0x80040FA9);

// The local static is built on the first call and shared afterwards, so the returned reference
// stays valid until program exit.
inline const com::InterfaceDescription& ITestChild::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ITestChild>(u"ITestChild", u"Test child")
            .PropertyGet<&ITestChild::get_Label>(u"Label", 0, u"What the child is called")
            .PropertyGet<&ITestChild::get_Parent>(u"Parent", kDispidParent);
    return description;
}

inline const com::InterfaceDescription& ITestBase::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ITestBase>(u"ITestBase")
            .PropertyGet<&ITestBase::get_Name>(u"Name", 0, u"The name")
            .PropertyPut<&ITestBase::put_Name>(u"Name", 0)
            .PropertyGet<&ITestBase::get_ID>(u"ID", kDispidId)
            .Method<&ITestBase::IsSame>(u"IsSame", kDispidIsSame)
            .ParameterNames({u"pTest"});
    return description;
}

// Calls such as ValueType, Optional and DefaultValue follow the member they qualify, so their
// order matters. ValueType is needed because DATE is a double and VARIANT_BOOL a short in C++, and
// the method signature cannot tell them apart. The base is passed as a function, not as a finished
// description.
inline const com::InterfaceDescription& ITestItem::Description()
{
    static const com::InterfaceDescription description =
        com::InterfaceDescription::Build<ITestItem>(u"ITestItem", u"Test item interface")
            .Inherits(&ITestBase::Description)
            .PropertyGet<&ITestItem::get_Gain>(u"Gain", kDispidGain)
            .PropertyPut<&ITestItem::put_Gain>(u"Gain", kDispidGain)
            .PropertyGet<&ITestItem::get_Timestamp>(u"Timestamp", kDispidTimestamp)
            .ValueType(VT_DATE)
            .PropertyGet<&ITestItem::get_Enabled>(u"Enabled", kDispidEnabled)
            .ValueType(VT_BOOL)
            .PropertyGet<&ITestItem::get_Measurements>(u"Measurements", kDispidMeasurements,
                                                       u"The measurements of the item")
            .PropertyGet<&ITestItem::get_Data2>(u"Data2", kDispidData2)
            .PropertyGet<&ITestItem::get_DataName>(u"DataName", kDispidDataName)
            .Method<&ITestItem::Add>(u"Add", kDispidAdd)
            .Optional(1)
            .Method<&ITestItem::Sum>(u"Sum", kDispidSum)
            .ParameterNames({u"a", u"b"})
            .DefaultValue(1, com::ComVariant(LONG(10)))
            .Method<&ITestItem::Fail>(u"Fail", kDispidFail)
            .Method<&ITestItem::Scale>(u"Scale", kDispidScale)
            .Optional(1);
    return description;
}

// TestChild needs only a pointer to its parent, so a declaration is enough until get_Parent, which
// is defined once TestItem is complete.
class TestItem;

class TestChild final : public com::DispatchImpl<ITestChild>
{
public:
    TestChild(TestItem* parent, std::u16string label, int* deleted)
        : m_parent(parent), m_label(std::move(label)), m_deleted(deleted)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return com::QueryInterfaceOf(static_cast<ITestChild*>(this), riid, object, IID_IDispatch,
                                     ITestChild::iid);
    }
    ULONG AddRef() override { return m_count.Increment(); }
    ULONG Release() override
    {
        const ULONG left = m_count.Decrement();
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT get_Label(BSTR* label) override
    {
        if (label == nullptr)
            return E_POINTER;
        *label = com::AllocBstr(m_label);
        return S_OK;
    }
    HRESULT get_Parent(IDispatch** parent) override;

    // The parent owns its children; a child only points back, and forgets the parent when it goes.
    void Detach() { m_parent = nullptr; }

private:
    // Private, so that a child can be destroyed only through Release and not by a stack object or
    // an outside delete.
    ~TestChild()
    {
        if (m_deleted)
            ++*m_deleted;
    }
    com::ReferenceCount m_count;
    // Not counted: the parent already holds a reference to the child, and one in the other
    // direction would keep both alive for good. Null after Detach.
    TestItem* m_parent;
    std::u16string m_label;
    int* m_deleted;
};

// Inherits IUnknown twice, through ITestItem and ISupportErrorInfo, with one reference count
// behind both.
class TestItem final : public com::DispatchImpl<ITestItem>, public ISupportErrorInfo
{
public:
    explicit TestItem(std::u16string name, int* deleted = nullptr)
        : m_name(std::u16string_view(name)), m_deleted(deleted)
    {
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // IUnknown is answered with the ITestItem pointer every time. IsSameObject compares these
        // pointers, so handing out the ISupportErrorInfo side for some requests would make one
        // object look like two.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, ITestBase::iid) || IsEqualIID(riid, ITestItem::iid))
            *object = static_cast<ITestItem*>(this);
        else if (IsEqualIID(riid, IID_ISupportErrorInfo))
            *object = static_cast<ISupportErrorInfo*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The reference belongs to the caller. An unknown interface has returned before this point
        // with a null pointer and no reference added.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_count.Increment(); }
    ULONG Release() override
    {
        const ULONG left = m_count.Decrement();
        if (left == 0)
            delete this;
        return left;
    }
    // Says yes for the two item interfaces, whose methods may leave error details behind as Fail
    // does.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return IsEqualIID(riid, ITestItem::iid) || IsEqualIID(riid, ITestBase::iid) ? S_OK
                                                                                    : S_FALSE;
    }

    HRESULT get_Name(BSTR* name) override
    {
        if (name == nullptr)
            return E_POINTER;
        *name = m_name.Copy();
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override
    {
        m_name = com::ComBstr(com::BstrView(name));
        // Makes a null name end as a null string, apart from one that is merely empty.
        if (name == nullptr)
            m_name.Attach(nullptr);
        return S_OK;
    }
    HRESULT get_ID(BSTR* id) override
    {
        if (id == nullptr)
            return E_POINTER;
        *id = SysAllocString(u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
        return S_OK;
    }
    HRESULT IsSame(IUnknown* test, LONG* same) override
    {
        // The cast chooses one of the two IUnknown bases, since a direct conversion would be
        // ambiguous. A null test never matches, because this object is not null.
        const bool yes = com::IsSameObject(test, static_cast<ITestItem*>(this));
        if (same)
            *same = yes ? 1 : 0;
        // The answer is also in the return code. S_FALSE is a success code, so SUCCEEDED cannot
        // tell the two answers apart.
        return yes ? S_OK : S_FALSE;
    }
    HRESULT get_Gain(DOUBLE* gain) override
    {
        if (gain == nullptr)
            return E_POINTER;
        *gain = m_gain;
        return S_OK;
    }
    HRESULT put_Gain(DOUBLE gain) override
    {
        // A negative gain is refused before the field is touched, so the old value survives.
        if (gain < 0)
            return E_INVALIDARG;
        m_gain = gain;
        return S_OK;
    }
    // The whole part is nonzero and the .5 means noon, so converting this to text shows both a
    // date and a time.
    HRESULT get_Timestamp(DATE* timestamp) override
    {
        *timestamp = 36526.5;
        return S_OK;
    }
    HRESULT get_Enabled(VARIANT_BOOL* enabled) override
    {
        *enabled = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_Measurements(ITestChild** child) override
    {
        if (child == nullptr)
            return E_POINTER;
        // With no children the result is null together with a failure. Otherwise the first child
        // added is returned, with a reference for the caller.
        if (m_children.empty()) {
            *child = nullptr;
            return kOrphaned;
        }
        return m_children.front().CopyTo(child);
    }
    HRESULT get_Data2(VARIANT* data) override
    {
        // An empty value with a success code other than S_OK, so a caller that compares with S_OK
        // alone takes it for a failure.
        VariantInit(data);
        return S_FALSE; // nothing stored
    }
    // A null BSTR with S_OK is a valid empty string in Automation.
    HRESULT get_DataName(BSTR* name) override
    {
        *name = nullptr;
        return S_OK;
    }
    HRESULT Add(BSTR name, VARIANT tag, ITestChild** added) override
    {
        if (added == nullptr)
            return E_POINTER;
        // Keeps what arrived for tag so that a test can inspect it. By Automation convention an
        // omitted optional argument comes as VT_ERROR, and scode is read only then because it
        // shares storage with the other values.
        lastTagType = tag.vt;
        lastTagCode = tag.vt == VT_ERROR ? tag.scode : 0;
        // The name is copied into the child, so the caller may free its BSTR afterwards. The child
        // also receives the item's deletion counter.
        com::ComPtr<ITestChild> child(
            new TestChild(this, std::u16string(com::BstrView(name)), m_deleted));
        // The list and the caller each hold a reference, so the child can outlive the item.
        m_children.push_back(child);
        return child.CopyTo(added);
    }
    HRESULT Sum(LONG a, LONG b, LONG* total) override
    {
        if (total == nullptr)
            return E_POINTER;
        *total = a + b;
        return S_OK;
    }
    HRESULT Fail() override
    {
        // The error details are set before the failing return so that the caller can fetch them on
        // seeing the code.
        com::SetErrorInfoFields(GUID_NULL, nullptr,
                                u"Released higher level containers have orphaned object.");
        return kOrphaned;
    }
    HRESULT Scale(FLOAT factor, SHORT steps) override
    {
        // The factor applies to the current gain, so a first call with 2 turns the initial 2.5
        // into 5.
        m_gain *= factor;
        lastSteps = steps;
        return S_OK;
    }

    // Public so that a test can read what Add and Scale last received. The -1 shows that Scale has
    // not run, as long as no test passes that value.
    VARTYPE lastTagType = VT_EMPTY;
    SCODE lastTagCode = 0;
    SHORT lastSteps = -1;

private:
    ~TestItem()
    {
        // Runs before the list releases its references. A child still held elsewhere then reports
        // kOrphaned instead of following a pointer to a destroyed item. The cast holds because Add
        // is the only place that fills the list, and it stores TestChild objects.
        for (auto& child : m_children)
            static_cast<TestChild*>(child.Get())->Detach();
        if (m_deleted)
            ++*m_deleted;
    }
    com::ReferenceCount m_count;
    com::ComBstr m_name;
    double m_gain = 2.5;
    std::vector<com::ComPtr<ITestChild>> m_children;
    int* m_deleted;
};

inline HRESULT TestChild::get_Parent(IDispatch** parent)
{
    if (parent == nullptr)
        return E_POINTER;
    *parent = nullptr;
    // The result has already been set to null, so an orphaned child leaves no stale pointer with
    // the caller. A living parent is returned with an added reference, although the child itself
    // holds none.
    if (m_parent == nullptr)
        return kOrphaned;
    *parent = static_cast<ITestItem*>(m_parent);
    (*parent)->AddRef();
    return S_OK;
}
