/*
 * Lets C++ objects answer Automation calls from a table of members instead of a compiled type
 * library. A Builder gathers the members, and InterfaceDescription takes them over, puts those of
 * the base interface in front and then builds a type information object that reads from the
 * finished table. At call time Invoke selects a member by dispid and kind, checks the argument
 * count and passes control to the function stored with that member. The helpers in detail pick
 * out, convert or default single VARIANT arguments. Descriptions and type information refer to
 * each other by plain pointers and references, so a description must stay at its address.
 */
#include "com/TypeDescription.h"

#include "com/ErrorInfo.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace com {

namespace {

// Folds only A to Z, so any other letter, accented ones included, has to match exactly in
// SameName.
char16_t FoldAscii(char16_t c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c - 'A' + 'a') : c;
}

// Automation looks names up without regard to case.
bool SameName(std::u16string_view a, LPCOLESTR b)
{
    // b has no length, so the test for its terminator comes before the comparison and stops the
    // loop from running past its end. The final check rejects a longer b: "Count" against
    // "Counter" passes all five rounds, then finds 'e' where the terminator should be.
    std::size_t i = 0;
    for (; i < a.size(); ++i)
        if (b[i] == 0 || FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return b[i] == 0;
}

// C++ types shared by two Automation types (DOUBLE for VT_R8 and VT_DATE, and so on).
bool SameStorage(VARTYPE a, VARTYPE b)
{
    auto group = [](VARTYPE vt) {
        switch (vt) {
        case VT_R8:
        case VT_DATE:
            return 1;
        case VT_I2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_INT:
        case VT_ERROR:
            return 3;
        case VT_UI4:
        case VT_UINT:
            return 4;
        default:
            // Types without a group get a number of their own above the shared ones, so they match
            // only themselves: VT_BSTR is 8 and gives 108.
            return 100 + vt;
        }
    };
    return group(a) == group(b);
}

BSTR CopyOrNull(const std::u16string& text)
{
    return AllocBstr(text);
}

// Type information keeps no count of its own: it lives as long as what it describes.
class TypeInfoBase : public ITypeInfo
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return QueryInterfaceOf(static_cast<ITypeInfo*>(this), riid, object, IID_ITypeInfo);
    }
    // The counts are constants and Release deletes nothing, so a caller's unbalanced calls cannot
    // end the object's life. A pointer obtained from here is good only while the owner exists: the
    // InterfaceDescription, or the table in TypeInfoForIid.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT GetTypeAttr(TYPEATTR** attributes) override
    {
        // The caller gets a pointer to the member itself, not a copy, which is why ReleaseTypeAttr
        // has nothing to free. FUNCDESC pointers work the same way.
        if (attributes == nullptr)
            return E_INVALIDARG;
        *attributes = &m_attributes;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR*) override {}
    void ReleaseFuncDesc(FUNCDESC*) override {}

protected:
    // Protected and not virtual: code holding only a TypeInfoBase pointer cannot delete through
    // it. The final classes declare public destructors so that unique_ptr can destroy them by
    // their exact type.
    ~TypeInfoBase() = default;
    TYPEATTR m_attributes{};
};

// Stands in for an interface of which only the IID is known, so that a reference to it can still
// be resolved. It reports its GUID and perhaps a name; every query about members, references or
// implemented types fails with a "not found" code, after clearing the outputs where the method has
// a defined empty value for them.
class IidOnlyTypeInfo final : public TypeInfoBase
{
public:
    IidOnlyTypeInfo(REFIID iid, std::u16string name) : m_name(std::move(name))
    {
        m_attributes.guid = iid;
        m_attributes.typekind = TKIND_INTERFACE;
        m_attributes.memidConstructor = MEMBERID_NIL;
        m_attributes.memidDestructor = MEMBERID_NIL;
        m_attributes.cbAlignment = alignof(void*);
    }
    ~IidOnlyTypeInfo() = default;

    HRESULT GetFuncDesc(UINT, FUNCDESC** description) override
    {
        if (description)
            *description = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetNames(MEMBERID, BSTR*, UINT, UINT* count) override
    {
        if (count)
            *count = 0;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetRefTypeOfImplType(UINT, HREFTYPE*) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT GetImplTypeFlags(UINT, INT*) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT GetIDsOfNames(LPOLESTR*, UINT count, MEMBERID* memids) override
    {
        for (UINT i = 0; memids && i < count; ++i)
            memids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext,
                             BSTR* helpFile) override
    {
        if (memid != MEMBERID_NIL)
            return TYPE_E_ELEMENTNOTFOUND;
        // An interface without a known name still succeeds here, with a null name. Callers have to
        // accept that.
        if (name)
            *name = m_name.empty() ? nullptr : CopyOrNull(m_name);
        if (docString)
            *docString = nullptr;
        if (helpContext)
            *helpContext = 0;
        if (helpFile)
            *helpFile = nullptr;
        return S_OK;
    }
    HRESULT GetRefTypeInfo(HREFTYPE, ITypeInfo** typeInfo) override
    {
        if (typeInfo)
            *typeInfo = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }

private:
    std::u16string m_name;
};

} // namespace

namespace detail {

// Presents an InterfaceDescription as ITypeInfo. All FUNCDESC data is laid out once in the
// constructor, and afterwards the queries only read. Name lookup and Invoke go back to the
// description, so both routes follow the same rules.
class DescriptionTypeInfo final : public TypeInfoBase
{
public:
    explicit DescriptionTypeInfo(const InterfaceDescription& description)
        : m_description(description)
    {
        m_attributes.guid = description.m_iid;
        m_attributes.lcid = 0;
        m_attributes.memidConstructor = MEMBERID_NIL;
        m_attributes.memidDestructor = MEMBERID_NIL;
        m_attributes.typekind = TKIND_DISPATCH;
        // Counts inherited members too, since the description has already put the base's members
        // in front of its own.
        m_attributes.cFuncs = static_cast<WORD>(description.m_members.size());
        m_attributes.cImplTypes = 1;
        // Seven slots: three from IUnknown and four from IDispatch. With 8-byte pointers that is
        // 56 bytes.
        m_attributes.cbSizeVft = 7 * sizeof(void*);
        m_attributes.cbAlignment = alignof(void*);
        m_attributes.wTypeFlags = description.m_typeFlags;
        m_attributes.wMajorVerNum = description.m_major;
        m_attributes.wMinorVerNum = description.m_minor;

        // Reference 0 is the base interface.
        if (description.m_base)
            m_references.push_back({description.m_base().Iid(), description.m_base});
        else
            m_references.push_back({IID_IDispatch, nullptr});

        // Sized once before any Describe call. GetFuncDesc hands out addresses inside this vector,
        // so it must not grow or be reordered later.
        m_functions.resize(description.m_members.size());
        for (std::size_t i = 0; i < description.m_members.size(); ++i)
            Describe(description.m_members[i], m_functions[i]);
    }
    ~DescriptionTypeInfo() = default;

    HRESULT GetFuncDesc(UINT index, FUNCDESC** description) override
    {
        if (description == nullptr)
            return E_INVALIDARG;
        *description = nullptr;
        if (index >= m_functions.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *description = &m_functions[index].function;
        return S_OK;
    }

    // Gives the member's name first, then its parameter names, cut off at maxNames. Unnamed
    // parameters are skipped, so with parameters "x", unnamed and "z" the result is the member,
    // "x" and "z", and a position in the array is not a parameter index. A null names array is
    // accepted only with maxNames 0, which yields a count of 0.
    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override
    {
        if (count == nullptr || (names == nullptr && maxNames > 0))
            return E_INVALIDARG;
        *count = 0;
        const MemberDescription* member = Named(memid);
        if (member == nullptr)
            return TYPE_E_ELEMENTNOTFOUND;
        std::vector<const std::u16string*> all{&member->name};
        for (const ParameterDescription& parameter : member->parameters)
            if (!parameter.name.empty())
                all.push_back(&parameter.name);
        for (std::size_t i = 0; i < all.size() && i < maxNames; ++i) {
            names[i] = CopyOrNull(*all[i]);
            ++*count;
        }
        return S_OK;
    }

    // There is one implemented type, the base interface, and its reference is 0 because the
    // constructor stores it before Describe can add others.
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* reference) override
    {
        if (reference == nullptr)
            return E_INVALIDARG;
        if (index != 0)
            return TYPE_E_ELEMENTNOTFOUND;
        *reference = 0;
        return S_OK;
    }

    HRESULT GetImplTypeFlags(UINT index, INT* flags) override
    {
        if (flags == nullptr)
            return E_INVALIDARG;
        if (index != 0)
            return TYPE_E_ELEMENTNOTFOUND;
        *flags = 0;
        return S_OK;
    }

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* memids) override
    {
        return m_description.GetIDsOfNames(names, count, memids);
    }

    HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override
    {
        if (instance == nullptr)
            return E_INVALIDARG;
        // instance is an untyped interface pointer, so the description's own conversion must turn
        // it into an IDispatch pointer first. IID_NULL is the one riid that the description's
        // Invoke accepts.
        return m_description.Invoke(m_description.m_toDispatch(instance), memid, IID_NULL, flags,
                                    params, result, exception, argumentError);
    }

    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext,
                             BSTR* helpFile) override
    {
        const std::u16string* memberName = &m_description.m_name;
        const std::u16string* help = &m_description.m_helpString;
        // MEMBERID_NIL asks about the interface itself, so the name and help text set above stay
        // in place; any other id must belong to a member.
        if (memid != MEMBERID_NIL) {
            const MemberDescription* member = Named(memid);
            if (member == nullptr)
                return TYPE_E_ELEMENTNOTFOUND;
            memberName = &member->name;
            help = &member->helpString;
        }
        if (name)
            *name = CopyOrNull(*memberName);
        if (docString)
            *docString = help->empty() ? nullptr : CopyOrNull(*help);
        if (helpContext)
            *helpContext = 0;
        if (helpFile)
            *helpFile = nullptr;
        return S_OK;
    }

    HRESULT GetRefTypeInfo(HREFTYPE reference, ITypeInfo** typeInfo) override
    {
        if (typeInfo == nullptr)
            return E_INVALIDARG;
        *typeInfo = nullptr;
        if (reference >= m_references.size())
            return TYPE_E_ELEMENTNOTFOUND;
        // A described interface gives its full type information, one known only by IID gets the
        // reduced object. The describe function is first called for a parameter or result type
        // here, not while the references are collected, so building one description does not build
        // those its members mention.
        const Reference& target = m_references[reference];
        *typeInfo = target.describe ? target.describe().TypeInfo() : TypeInfoForIid(target.iid);
        if (*typeInfo == nullptr)
            return E_OUTOFMEMORY;
        (*typeInfo)->AddRef();
        return S_OK;
    }

private:
    // A type that members refer to. describe is null when only the IID is known.
    struct Reference
    {
        IID iid;
        DescriptionFunction describe;
    };

    // Storage that the FUNCDESC of one member points into.
    struct Function
    {
        FUNCDESC function{};
        std::vector<ELEMDESC> parameters;
        std::vector<TYPEDESC> pointees; // what VT_PTR entries point to
        std::vector<PARAMDESCEX> defaults;
    };

    // Returns the index of the entry for iid, adding one if needed, so a type used by several
    // members is stored once and the first describe function given for it is kept. The search
    // starts at 1 because slot 0 is reserved for the base.
    HREFTYPE ReferenceTo(REFIID iid, DescriptionFunction describe)
    {
        for (std::size_t i = 1; i < m_references.size(); ++i)
            if (IsEqualIID(m_references[i].iid, iid))
                return static_cast<HREFTYPE>(i);
        m_references.push_back({iid, describe});
        return static_cast<HREFTYPE>(m_references.size() - 1);
    }

    // An interface type cannot be written as a plain VARTYPE: it becomes VT_PTR to a
    // VT_USERDEFINED entry that carries the reference. pointee is storage supplied by the caller,
    // must outlive type, and is left untouched for other types.
    void SetType(TYPEDESC& type, TYPEDESC& pointee, VARTYPE vt, REFIID iid,
                 DescriptionFunction describe)
    {
        if (vt == VT_USERDEFINED) {
            pointee.vt = VT_USERDEFINED;
            pointee.hreftype = ReferenceTo(iid, describe);
            type.vt = VT_PTR;
            type.lptdesc = &pointee;
        } else {
            type.vt = vt;
            type.lptdesc = nullptr;
        }
    }

    void Describe(const MemberDescription& member, Function& out)
    {
        const std::size_t count = member.parameters.size();
        out.parameters.resize(count);
        // One slot per parameter plus a last one for the result. With two parameters, slots 0 and
        // 1 serve them and slot 2 serves the result.
        out.pointees.resize(count + 1); // stable from here on: SetType keeps pointers into it
        out.defaults.resize(count);
        SHORT optional = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const ParameterDescription& parameter = member.parameters[i];
            ELEMDESC& element = out.parameters[i];
            SetType(element.tdesc, out.pointees[i], parameter.vt, parameter.iid,
                    parameter.describe);
            element.paramdesc.wParamFlags = PARAMFLAG_FIN;
            element.paramdesc.pparamdescex = nullptr;
            // DefaultValue sets optional as well, so parameters with a default are included in
            // cParamsOpt.
            if (parameter.optional) {
                element.paramdesc.wParamFlags |= PARAMFLAG_FOPT;
                ++optional;
            }
            if (parameter.hasDefault) {
                element.paramdesc.wParamFlags |= PARAMFLAG_FHASDEFAULT;
                out.defaults[i].cBytes = sizeof(PARAMDESCEX);
                out.defaults[i].varDefaultValue = *parameter.defaultValue; // shared, not owned
                element.paramdesc.pparamdescex = &out.defaults[i];
            }
        }
        FUNCDESC& f = out.function;
        f.memid = member.dispid;
        f.lprgscode = nullptr;
        f.lprgelemdescParam = count ? out.parameters.data() : nullptr;
        f.funckind = FUNC_DISPATCH;
        f.invkind = member.kind;
        f.callconv = CC_STDCALL;
        f.cParams = static_cast<SHORT>(count);
        f.cParamsOpt = optional;
        f.oVft = 0;
        f.cScodes = 0;
        SetType(f.elemdescFunc.tdesc, out.pointees[count], member.resultType, member.resultIid,
                member.resultDescribe);
        f.elemdescFunc.paramdesc.wParamFlags = PARAMFLAG_NONE;
        f.elemdescFunc.paramdesc.pparamdescex = nullptr;
        f.wFuncFlags = 0;
    }

    // The member that answers for a dispid in name queries: its get or method before its put.
    const MemberDescription* Named(MEMBERID memid) const
    {
        // A put is only remembered while the search goes on, since a get or method with the same
        // dispid may come later in the list and has to win.
        const MemberDescription* put = nullptr;
        for (const MemberDescription& member : m_description.m_members) {
            if (member.dispid != memid)
                continue;
            if (member.kind != INVOKE_PROPERTYPUT && member.kind != INVOKE_PROPERTYPUTREF)
                return &member;
            if (put == nullptr)
                put = &member;
        }
        return put;
    }

    const InterfaceDescription& m_description;
    std::vector<Reference> m_references;
    std::vector<Function> m_functions;
};

// Supplies the value for an argument the caller left out. A default is converted to the parameter
// type at each call; for a VT_VARIANT parameter it keeps its own type. An optional VT_VARIANT
// without default receives the same "not found" marker that IsOmitted recognises, so the member
// can tell it was omitted. value must be an initialised VARIANT, because both VariantChangeType
// and VariantClear release what it holds.
HRESULT MissingArgument(const ParameterDescription& parameter, VARIANT* value)
{
    if (!parameter.optional)
        return DISP_E_PARAMNOTOPTIONAL;
    if (parameter.hasDefault)
        return VariantChangeType(value, parameter.defaultValue.get(), 0,
                                 parameter.vt == VT_VARIANT ? parameter.defaultValue->vt
                                                            : parameter.vt);
    VariantClear(value);
    if (parameter.vt == VT_VARIANT) {
        value->vt = VT_ERROR;
        value->scode = DISP_E_PARAMNOTFOUND;
    } else if (parameter.vt == VT_BSTR) {
        value->vt = VT_BSTR;
        value->bstrVal = nullptr;
    } else {
        value->vt = parameter.vt; // zero of the type
    }
    return S_OK;
}

// Only running out of memory and overflow keep their own codes; other failures become a type
// mismatch. Converting 70000 to VT_I2 reports DISP_E_OVERFLOW, the text "abc" to VT_I4 reports
// DISP_E_TYPEMISMATCH.
HRESULT CoerceArgument(const VARIANT& argument, VARTYPE vt, VARIANT* value)
{
    const HRESULT hr = VariantChangeType(value, &argument, 0, vt);
    if (hr == E_OUTOFMEMORY || hr == DISP_E_OVERFLOW)
        return hr;
    return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
}

// Extracts an interface pointer from an argument, directly, by reference, or inside one level of
// referenced VARIANT. VT_EMPTY and null pointers succeed with a null object, so callers must check
// for it. A non-null result carries a reference that the caller has to release.
HRESULT ArgumentInterface(const VARIANT& argument, REFIID iid, bool queryAlways, void** object)
{
    *object = nullptr;
    // A plain copy of the structure that takes no reference, so it must not be cleared: the
    // pointer in it still belongs to the caller's argument.
    VARIANT value = argument;
    if (argument.vt == (VT_BYREF | VT_VARIANT) && argument.pvarVal)
        value = *argument.pvarVal;
    IUnknown* given = nullptr;
    if (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH)
        given = value.punkVal;
    else if (value.vt == (VT_BYREF | VT_UNKNOWN) || value.vt == (VT_BYREF | VT_DISPATCH))
        given = value.ppunkVal ? *value.ppunkVal : nullptr;
    else if (value.vt != VT_EMPTY)
        return DISP_E_TYPEMISMATCH;
    if (given == nullptr)
        return S_OK;
    // Without queryAlways the pointer is passed on as it came and iid is not consulted. The AddRef
    // matches the reference QueryInterface would have added, so both paths leave the caller the
    // same duty to release.
    if (!queryAlways) {
        *object = given;
        given->AddRef();
        return S_OK;
    }
    const HRESULT hr = given->QueryInterface(iid, object);
    return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
}

const VARIANT* ArgumentAt(DISPPARAMS* params, std::size_t index, std::size_t)
{
    if (params == nullptr || params->rgvarg == nullptr || index >= params->cArgs)
        return nullptr;
    // Automation stores arguments last to first. With three arguments, index 0 reads rgvarg[2] and
    // index 2 reads rgvarg[0]. An index past the passed arguments gives null, which IsOmitted
    // counts as omitted.
    return &params->rgvarg[params->cArgs - 1 - index];
}

// Trailing arguments may simply be absent, but one skipped in the middle must keep its place, so
// callers pass VT_ERROR with DISP_E_PARAMNOTFOUND there.
bool IsOmitted(const VARIANT* argument)
{
    return argument == nullptr ||
           (argument->vt == VT_ERROR && argument->scode == DISP_E_PARAMNOTFOUND);
}

HRESULT ArgumentHolder<VARIANT>::Load(const VARIANT* argument,
                                      const ParameterDescription& parameter)
{
    if (IsOmitted(argument)) {
        const HRESULT hr = MissingArgument(parameter, &m_default);
        if (SUCCEEDED(hr))
            m_shared = m_default;
        return hr;
    }
    // Copies the structure without taking ownership: strings and objects in m_shared belong to the
    // caller's argument, or to m_default when the argument was omitted. m_shared must therefore
    // never be cleared, nor used after its source is gone.
    m_shared = *argument;
    if (argument->vt == (VT_BYREF | VT_VARIANT) && argument->pvarVal)
        m_shared = *argument->pvarVal;
    return S_OK;
}

} // namespace detail

InterfaceDescription::Builder::Builder(const IID& iid, std::u16string name,
                                       std::u16string helpString)
    : m_iid(iid), m_name(std::move(name)), m_helpString(std::move(helpString))
{
}

// Like the other steps, works on the builder in place and returns a reference to that same object,
// not a new one. A chain that starts from a temporary has to be consumed within the same
// expression.
InterfaceDescription::Builder&& InterfaceDescription::Builder::Inherits(DescriptionFunction base) &&
{
    m_base = base;
    return std::move(*this);
}

// The refining steps apply to the member added last, so their place in the chain matters: each
// must follow its member and come before the next one.
MemberDescription& InterfaceDescription::Builder::LastMember()
{
    if (m_members.empty())
        throw std::logic_error("describe a member before refining it");
    return m_members.back();
}

void InterfaceDescription::Builder::CheckMember(const MemberDescription& member) const
{
    if (member.kind == INVOKE_PROPERTYGET && member.resultType == VT_VOID)
        throw std::logic_error("a property get needs a result");
    if (member.kind == INVOKE_PROPERTYPUT &&
        (member.parameters.empty() || member.resultType != VT_VOID))
        throw std::logic_error("a property put takes the value and gives no result");
}

InterfaceDescription::Builder&& InterfaceDescription::Builder::Optional(std::size_t count) &&
{
    MemberDescription& member = LastMember();
    if (count > member.parameters.size())
        throw std::logic_error("more optional parameters than parameters");
    // Marks parameters from the end, as callers can leave out only trailing arguments without a
    // marker. Optional(2) on three parameters starts at 3 - 2 = 1 and marks indexes 1 and 2. A
    // count of 0 changes nothing.
    for (std::size_t i = member.parameters.size() - count; i < member.parameters.size(); ++i)
        member.parameters[i].optional = true;
    return std::move(*this);
}

InterfaceDescription::Builder&& InterfaceDescription::Builder::DefaultValue(std::size_t parameter,
                                                                            const VARIANT& value) &&
{
    MemberDescription& member = LastMember();
    if (parameter >= member.parameters.size())
        throw std::logic_error("no such parameter");
    // Shared because derived descriptions copy the base's members, and all copies then use one
    // VARIANT. The deleter clears it first, since deleting the structure alone would not free a
    // string or release an object inside.
    auto copy = std::shared_ptr<VARIANT>(new VARIANT, [](VARIANT* v) {
        VariantClear(v);
        delete v;
    });
    // VariantCopy clears its destination before copying, so the new VARIANT needs a valid type
    // first.
    VariantInit(copy.get());
    if (FAILED(VariantCopy(copy.get(), &value)))
        throw std::bad_alloc();
    ParameterDescription& p = member.parameters[parameter];
    p.optional = true;
    p.hasDefault = true;
    p.defaultValue = std::move(copy);
    return std::move(*this);
}

InterfaceDescription::Builder&&
InterfaceDescription::Builder::ParameterNames(std::initializer_list<std::u16string_view> names) &&
{
    MemberDescription& member = LastMember();
    if (names.size() > member.parameters.size())
        throw std::logic_error("more names than parameters");
    // Names are assigned from the first parameter on. Giving fewer names than parameters is
    // allowed; the rest stay unnamed and cannot be found by name.
    std::size_t i = 0;
    for (std::u16string_view name : names)
        member.parameters[i++].name = std::u16string(name);
    return std::move(*this);
}

InterfaceDescription::Builder&& InterfaceDescription::Builder::ValueType(VARTYPE vt) &&
{
    MemberDescription& member = LastMember();
    // The value of a put is its last parameter, while other members carry their value in the
    // result. This relies on a put having at least one parameter, which CheckMember tests.
    VARTYPE* target =
        member.kind == INVOKE_PROPERTYPUT ? &member.parameters.back().vt : &member.resultType;
    // Only the Automation type may change, not the C++ type behind it: VT_R8 can become VT_DATE,
    // but not VT_I4.
    if (!SameStorage(*target, vt))
        throw std::logic_error("the value type does not fit the member's C++ type");
    *target = vt;
    return std::move(*this);
}

InterfaceDescription::Builder&& InterfaceDescription::Builder::ParamType(std::size_t parameter,
                                                                         VARTYPE vt) &&
{
    MemberDescription& member = LastMember();
    if (parameter >= member.parameters.size() || !SameStorage(member.parameters[parameter].vt, vt))
        throw std::logic_error("the parameter type does not fit the member's C++ type");
    member.parameters[parameter].vt = vt;
    return std::move(*this);
}

InterfaceDescription::Builder&& InterfaceDescription::Builder::TypeFlags(WORD flags) &&
{
    m_typeFlags = flags;
    return std::move(*this);
}

InterfaceDescription::Builder&& InterfaceDescription::Builder::Version(WORD major, WORD minor) &&
{
    m_major = major;
    m_minor = minor;
    return std::move(*this);
}

InterfaceDescription::InterfaceDescription(Builder&& builder)
    : m_iid(builder.m_iid), m_name(std::move(builder.m_name)),
      m_helpString(std::move(builder.m_helpString)), m_base(builder.m_base),
      m_toDispatch(builder.m_toDispatch), m_typeFlags(builder.m_typeFlags),
      m_major(builder.m_major), m_minor(builder.m_minor)
{
    // The base's members are copied, as the base stays in use, and they come first. Find and the
    // name lookup take the first match, so on equal dispid and kind, or equal name, the inherited
    // member is the one found.
    if (m_base)
        m_members = m_base().Members();
    for (MemberDescription& member : builder.m_members)
        m_members.push_back(std::move(member));
    // Must come last: the type information's constructor already reads the complete member list
    // and the other fields through the reference it is given.
    m_typeInfo = std::make_unique<detail::DescriptionTypeInfo>(*this);
}

InterfaceDescription::~InterfaceDescription() = default;

const MemberDescription* InterfaceDescription::Find(DISPID dispid, INVOKEKIND kind) const noexcept
{
    for (const MemberDescription& member : m_members)
        if (member.dispid == dispid && member.kind == kind)
            return &member;
    return nullptr;
}

ITypeInfo* InterfaceDescription::TypeInfo() const noexcept
{
    return m_typeInfo.get();
}

// Checks the call against the description before any member code runs. The stored invoke function
// can therefore rely on a non-null object and params, and on an argument count within the member's
// limits.
HRESULT InterfaceDescription::Invoke(IDispatch* object, DISPID dispid, REFIID riid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                     UINT* argumentError) const
{
    if (!IsEqualIID(riid, IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    if (object == nullptr)
        return E_POINTER;
    // A put flag decides the search even if other flags are set. A put by reference falls back to
    // the ordinary put. Callers that cannot tell a get from a method call often set both flags,
    // and then the get is tried first.
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    const MemberDescription* member = nullptr;
    if (put) {
        if (flags & DISPATCH_PROPERTYPUTREF)
            member = Find(dispid, INVOKE_PROPERTYPUTREF);
        if (member == nullptr)
            member = Find(dispid, INVOKE_PROPERTYPUT);
    } else {
        if (flags & DISPATCH_PROPERTYGET)
            member = Find(dispid, INVOKE_PROPERTYGET);
        if (member == nullptr && (flags & DISPATCH_METHOD))
            member = Find(dispid, INVOKE_FUNC);
    }
    if (member == nullptr)
        return DISP_E_MEMBERNOTFOUND;

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (params == nullptr)
        params = &none;
    if (params->cNamedArgs > 0) {
        // The value of a put is the one named argument Automation allows here.
        const bool putValue = put && params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                              params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        if (!putValue)
            return DISP_E_NONAMEDARGS;
    }
    if (params->cArgs > 0 && params->rgvarg == nullptr)
        return E_INVALIDARG;
    // The value of a put counts as a parameter here. For three parameters with the last one
    // optional, required is 2, so calls with 2 or 3 arguments pass.
    std::size_t required = 0;
    for (const ParameterDescription& parameter : member->parameters)
        if (!parameter.optional)
            ++required;
    if (params->cArgs > member->parameters.size() || params->cArgs < required)
        return DISP_E_BADPARAMCOUNT;
    return member->invoke(object, *member, params, result, argumentError);
}

HRESULT InterfaceDescription::GetIDsOfNames(LPOLESTR* names, UINT count,
                                            DISPID* dispids) const noexcept
{
    if (names == nullptr || dispids == nullptr || count == 0)
        return E_INVALIDARG;
    // Filled in first so that each entry has a defined value on the failure paths below.
    for (UINT i = 0; i < count; ++i)
        dispids[i] = DISPID_UNKNOWN;
    if (names[0] == nullptr)
        return DISP_E_UNKNOWNNAME;
    const MemberDescription* found = nullptr;
    for (const MemberDescription& member : m_members)
        if (SameName(member.name, names[0])) {
            found = &member;
            break;
        }
    if (found == nullptr)
        return DISP_E_UNKNOWNNAME;
    dispids[0] = found->dispid;
    HRESULT hr = S_OK;
    // The remaining names are parameters of the member found, and their ids are positions: for a
    // member with parameters "x" and "y", asking for "y" gives 1. Members that share the dispid,
    // such as a get and its put, are searched in turn until one knows the name. An unknown name
    // makes the whole call report failure, yet the others are still resolved.
    for (UINT i = 1; i < count; ++i) {
        bool known = false;
        for (const MemberDescription& member : m_members) {
            if (member.dispid != found->dispid)
                continue;
            for (std::size_t k = 0; !known && k < member.parameters.size(); ++k)
                if (names[i] && !member.parameters[k].name.empty() &&
                    SameName(member.parameters[k].name, names[i])) {
                    dispids[i] = static_cast<DISPID>(k);
                    known = true;
                }
        }
        if (!known)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

ITypeInfo* TypeInfoForIid(REFIID iid) noexcept
{
    static std::mutex lock;
    // Entries are never removed, and adding to a std::map does not move existing ones, so returned
    // pointers stay valid without reference counting and each IID has one object.
    static std::map<IID, std::unique_ptr<IidOnlyTypeInfo>> known;
    try {
        std::lock_guard<std::mutex> guard(lock);
        // Creates an empty entry for a new IID. If building the object then throws, the entry
        // stays empty and the next call tries again.
        auto& entry = known[iid];
        if (!entry) {
            std::u16string name;
            if (IsEqualIID(iid, IID_IDispatch))
                name = u"IDispatch";
            else if (IsEqualIID(iid, IID_IUnknown))
                name = u"IUnknown";
            entry = std::make_unique<IidOnlyTypeInfo>(iid, std::move(name));
        }
        return entry.get();
    } catch (...) {
        // The function is noexcept, so a failed allocation or lock has to end here. GetRefTypeInfo
        // turns the null into E_OUTOFMEMORY.
        return nullptr;
    }
}

} // namespace com
