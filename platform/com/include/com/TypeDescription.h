#pragma once

// One description per dispatch interface: its members with name, dispid, kind, parameter and
// result types, the interface a result points to and a help string. IDispatch (Invoke,
// GetIDsOfNames) and the type information (ITypeInfo) are both served from that one table,
// so an interface becomes callable by dispid by being described, and by nothing else.
//
//     const com::InterfaceDescription& IThing::Description()
//     {
//         static const com::InterfaceDescription description =
//             com::InterfaceDescription::Build<IThing>(u"IThing", u"Thing Interface")
//                 .Inherits(&IBase::Description)
//                 .PropertyGet<&IThing::get_Name>(u"Name", 0, u"The name")
//                 .PropertyPut<&IThing::put_Name>(u"Name", 0)
//                 .Method<&IThing::Scale>(u"Scale", 5).Optional(1);
//         return description;
//     }
//
// and a class implementing IThing derives from com::DispatchImpl<IThing>.
//
// Parameter types: LONG, ULONG, SHORT, BYTE, FLOAT, DOUBLE, BSTR, VARIANT, IUnknown*,
// IDispatch* and pointers to described interfaces. A last parameter that points to one of
// these is the result ([out, retval]). DATE and VARIANT_BOOL share their C++ types with DOUBLE
// and SHORT: mark them with ValueType / ParamType.
#include "com/Bstr.h"
#include "com/Dispatch.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace com {

class InterfaceDescription;
struct MemberDescription;

using DescriptionFunction = const InterfaceDescription& (*)();
using MemberInvoker = HRESULT (*)(IDispatch* object, const MemberDescription& member,
                                  DISPPARAMS* params, VARIANT* result, UINT* argumentError);

struct ParameterDescription
{
    std::u16string name;
    VARTYPE vt = VT_EMPTY; // VT_USERDEFINED: a pointer to the interface `iid`
    IID iid = IID_NULL;
    DescriptionFunction describe = nullptr;
    bool optional = false;
    bool hasDefault = false;
    std::shared_ptr<const VARIANT> defaultValue; // owned copy, cleared when the last user goes
};

struct MemberDescription
{
    std::u16string name;
    DISPID dispid = DISPID_UNKNOWN;
    INVOKEKIND kind = INVOKE_FUNC;
    std::vector<ParameterDescription> parameters; // what callers pass, first one first
    VARTYPE resultType = VT_VOID;                 // VT_USERDEFINED: a pointer to `resultIid`
    IID resultIid = IID_NULL;
    DescriptionFunction resultDescribe = nullptr;
    std::u16string helpString;
    MemberInvoker invoke = nullptr;
};

namespace detail {

template <class T>
concept DescribedInterface = std::is_base_of_v<IUnknown, T> && requires
{
    T::iid;
};

template <class T> constexpr bool kDescribable = requires
{
    &T::Description;
};

// How a C++ parameter type travels in a VARIANT.
template <class T> struct ValueKind
{
    static constexpr bool valid = false;
};
// A type that travels as `V`.
template <VARTYPE V> struct ValueKindOf
{
    static constexpr bool valid = true;
    static constexpr VARTYPE vt = V;
};
template <> struct ValueKind<LONG> : ValueKindOf<VT_I4>
{
};
template <> struct ValueKind<ULONG> : ValueKindOf<VT_UI4>
{
};
template <> struct ValueKind<SHORT> : ValueKindOf<VT_I2>
{
};
template <> struct ValueKind<BYTE> : ValueKindOf<VT_UI1>
{
};
template <> struct ValueKind<FLOAT> : ValueKindOf<VT_R4>
{
};
template <> struct ValueKind<DOUBLE> : ValueKindOf<VT_R8>
{
};
template <> struct ValueKind<BSTR> : ValueKindOf<VT_BSTR>
{
};
template <> struct ValueKind<VARIANT> : ValueKindOf<VT_VARIANT>
{
};
template <class J>
requires DescribedInterface<J>
struct ValueKind<J*> : ValueKindOf<std::is_same_v<J, IUnknown>    ? VT_UNKNOWN
                                   : std::is_same_v<J, IDispatch> ? VT_DISPATCH
                                                                  : VT_USERDEFINED>
{
};

template <class T> struct ResultKind
{
    static constexpr bool isResult = false;
};
template <class T> struct ResultKind<T*>
{
    static constexpr bool isResult = ValueKind<T>::valid;
    using Value = T;
};

template <class... A> struct LastOf
{
    using Type = void;
};
template <class A> struct LastOf<A>
{
    using Type = A;
};
template <class A, class B, class... C> struct LastOf<A, B, C...> : LastOf<B, C...>
{
};

// Fills the type fields of a parameter or result from the C++ type.
template <class T> void DescribeType(VARTYPE* vt, IID* iid, DescriptionFunction* describe)
{
    *vt = ValueKind<T>::vt;
    if constexpr (ValueKind<T>::vt == VT_USERDEFINED) {
        using J = std::remove_pointer_t<T>;
        *iid = J::iid;
        if constexpr (kDescribable<J>)
            *describe = &J::Description;
    }
}

HRESULT MissingArgument(const ParameterDescription& parameter, VARIANT* value);
HRESULT CoerceArgument(const VARIANT& argument, VARTYPE vt, VARIANT* value);
HRESULT ArgumentInterface(const VARIANT& argument, REFIID iid, bool queryAlways, void** object);
const VARIANT* ArgumentAt(DISPPARAMS* params, std::size_t index, std::size_t declared);
bool IsOmitted(const VARIANT* argument);

// Holds one converted in-argument for the duration of a call.
template <class T> class ArgumentHolder
{
public:
    HRESULT Load(const VARIANT* argument, const ParameterDescription& parameter)
    {
        if (IsOmitted(argument))
            return MissingArgument(parameter, &m_value);
        return CoerceArgument(*argument, parameter.vt, &m_value);
    }
    T Value() const
    {
        if constexpr (std::is_same_v<T, BSTR>)
            return m_value.bstrVal;
        else if constexpr (std::is_same_v<T, DOUBLE>)
            return m_value.dblVal;
        else if constexpr (std::is_same_v<T, FLOAT>)
            return m_value.fltVal;
        else if constexpr (std::is_same_v<T, LONG>)
            return m_value.lVal;
        else if constexpr (std::is_same_v<T, ULONG>)
            return m_value.ulVal;
        else if constexpr (std::is_same_v<T, SHORT>)
            return m_value.iVal;
        else
            return m_value.bVal;
    }

private:
    ComVariant m_value;
};

template <> class ArgumentHolder<VARIANT>
{
public:
    HRESULT Load(const VARIANT* argument, const ParameterDescription& parameter);
    // The caller's VARIANT, shared for the call as COM in-parameters are.
    VARIANT Value() const { return m_shared; }

private:
    VARIANT m_shared{};
    ComVariant m_default;
};

template <class J>
requires DescribedInterface<J>
class ArgumentHolder<J*>
{
public:
    HRESULT Load(const VARIANT* argument, const ParameterDescription& parameter)
    {
        if (IsOmitted(argument))
            return parameter.optional ? S_OK : DISP_E_PARAMNOTOPTIONAL;
        return ArgumentInterface(*argument, J::iid, !std::is_same_v<J, IUnknown>,
                                 reinterpret_cast<void**>(m_object.Put()));
    }
    J* Value() const { return m_object.Get(); }

private:
    ComPtr<J> m_object;
};

// Receives the result of a call and hands it to the caller's VARIANT.
template <class T> class ResultHolder
{
public:
    ResultHolder() { std::memset(&m_value, 0, sizeof m_value); }
    ResultHolder(const ResultHolder&) = delete;
    ResultHolder& operator=(const ResultHolder&) = delete;
    ~ResultHolder() { Discard(); }
    T* Slot() { return &m_value; }

    void MoveTo(VARIANT* result, VARTYPE vt)
    {
        if (result == nullptr)
            return;
        if constexpr (std::is_same_v<T, VARIANT>) {
            *result = m_value;
            VariantInit(&m_value);
            return;
        } else {
            VariantInit(result);
            if constexpr (std::is_pointer_v<T>) {
                using J = std::remove_pointer_t<T>;
                if constexpr (std::is_same_v<T, BSTR>) {
                    result->vt = VT_BSTR;
                    result->bstrVal = std::exchange(m_value, nullptr);
                } else if constexpr (std::is_base_of_v<IDispatch, J>) {
                    result->vt = VT_DISPATCH;
                    result->pdispVal = static_cast<IDispatch*>(std::exchange(m_value, nullptr));
                } else {
                    result->vt = VT_UNKNOWN;
                    result->punkVal = static_cast<IUnknown*>(std::exchange(m_value, nullptr));
                }
            } else {
                result->vt = vt;
                std::memcpy(&result->llVal, &m_value, sizeof m_value);
            }
        }
    }

private:
    void Discard()
    {
        if constexpr (std::is_same_v<T, VARIANT>) {
            VariantClear(&m_value);
        } else if constexpr (std::is_same_v<T, BSTR>) {
            SysFreeString(std::exchange(m_value, nullptr));
        } else if constexpr (std::is_pointer_v<T>) {
            if (auto* object = std::exchange(m_value, nullptr))
                object->Release();
        }
    }
    T m_value;
};

template <auto Member> struct MemberTraits;

template <class I, class... A, HRESULT (I::*Member)(A...)> struct MemberTraits<Member>
{
    using Interface = I;
    using Last = typename LastOf<A...>::Type;
    static constexpr bool hasResult = sizeof...(A) > 0 && ResultKind<Last>::isResult;
    static constexpr std::size_t inCount = hasResult ? sizeof...(A) - 1 : sizeof...(A);
    using Arguments = std::tuple<A...>;

    template <std::size_t K> using Arg = std::tuple_element_t<K, Arguments>;

    static void Describe(MemberDescription& member)
    {
        DescribeParameters(member, std::make_index_sequence<inCount>());
        if constexpr (hasResult)
            DescribeType<typename ResultKind<Last>::Value>(&member.resultType, &member.resultIid,
                                                           &member.resultDescribe);
    }

    template <std::size_t... K>
    static void DescribeParameters(MemberDescription& member, std::index_sequence<K...>)
    {
        member.parameters.resize(inCount);
        (DescribeParameter<Arg<K>>(member.parameters[K]), ...);
    }

    template <class T> static void DescribeParameter(ParameterDescription& parameter)
    {
        static_assert(ValueKind<T>::valid, "this parameter type cannot travel in a VARIANT");
        DescribeType<T>(&parameter.vt, &parameter.iid, &parameter.describe);
    }

    static HRESULT Invoke(IDispatch* object, const MemberDescription& member, DISPPARAMS* params,
                          VARIANT* result, UINT* argumentError)
    {
        return Call(static_cast<I*>(object), member, params, result, argumentError,
                    std::make_index_sequence<inCount>());
    }

    template <std::size_t... K>
    static HRESULT Call(I* target, const MemberDescription& member, DISPPARAMS* params,
                        VARIANT* result, UINT* argumentError, std::index_sequence<K...>)
    {
        (void)params; // unused by members without arguments
        (void)argumentError;
        std::tuple<ArgumentHolder<Arg<K>>...> holders;
        HRESULT hr = S_OK;
        const bool loaded =
            ((hr = LoadArgument<K>(holders, member, params, argumentError), SUCCEEDED(hr)) && ...);
        if (!loaded)
            return hr;
        if constexpr (hasResult) {
            ResultHolder<typename ResultKind<Last>::Value> out;
            hr = (target->*Member)(std::get<K>(holders).Value()..., out.Slot());
            if (SUCCEEDED(hr))
                out.MoveTo(result, member.resultType);
            return hr;
        } else {
            return (target->*Member)(std::get<K>(holders).Value()...);
        }
    }

    template <std::size_t K, class Holders>
    static HRESULT LoadArgument(Holders& holders, const MemberDescription& member,
                                DISPPARAMS* params, UINT* argumentError)
    {
        const VARIANT* argument = ArgumentAt(params, K, inCount);
        const HRESULT hr = std::get<K>(holders).Load(argument, member.parameters[K]);
        if (FAILED(hr) && argumentError && params && K < params->cArgs)
            *argumentError = static_cast<UINT>(params->cArgs - 1 - K);
        return hr;
    }
};

class DescriptionTypeInfo;

} // namespace detail

class InterfaceDescription
{
public:
    class Builder
    {
    public:
        Builder(const IID& iid, std::u16string name, std::u16string helpString);

        // The members of the base interface come first, as the dispatch view of a derived
        // interface lists them. Pass the base's Description function.
        Builder&& Inherits(DescriptionFunction base) &&;
        template <auto Member>
        Builder&& Method(std::u16string name, DISPID dispid, std::u16string help = {}) &&
        {
            return std::move(*this).template Add<Member>(std::move(name), dispid, INVOKE_FUNC,
                                                         std::move(help));
        }
        template <auto Member>
        Builder&& PropertyGet(std::u16string name, DISPID dispid, std::u16string help = {}) &&
        {
            return std::move(*this).template Add<Member>(std::move(name), dispid,
                                                         INVOKE_PROPERTYGET, std::move(help));
        }
        template <auto Member>
        Builder&& PropertyPut(std::u16string name, DISPID dispid, std::u16string help = {}) &&
        {
            return std::move(*this).template Add<Member>(std::move(name), dispid,
                                                         INVOKE_PROPERTYPUT, std::move(help));
        }
        // These refine the member added last.
        // The last `count` parameters may be left out (VARIANTs then arrive as VT_ERROR with
        // DISP_E_PARAMNOTFOUND, other types as their default or zero).
        Builder&& Optional(std::size_t count) &&;
        Builder&& DefaultValue(std::size_t parameter, const VARIANT& value) &&;
        Builder&& ParameterNames(std::initializer_list<std::u16string_view> names) &&;
        // VT_DATE for a DOUBLE, VT_BOOL for a SHORT: the property's value type (result of a
        // get, value of a put) or one parameter's type.
        Builder&& ValueType(VARTYPE vt) &&;
        Builder&& ParamType(std::size_t parameter, VARTYPE vt) &&;
        Builder&& TypeFlags(WORD flags) &&;
        Builder&& Version(WORD major, WORD minor) &&;

    private:
        friend class InterfaceDescription;
        template <auto Member>
        Builder&& Add(std::u16string name, DISPID dispid, INVOKEKIND kind, std::u16string help) &&
        {
            using Traits = detail::MemberTraits<Member>;
            MemberDescription member;
            member.name = std::move(name);
            member.dispid = dispid;
            member.kind = kind;
            member.helpString = std::move(help);
            member.invoke = &Traits::Invoke;
            Traits::Describe(member);
            CheckMember(member);
            m_members.push_back(std::move(member));
            return std::move(*this);
        }
        void CheckMember(const MemberDescription& member) const;
        MemberDescription& LastMember();

        IID m_iid;
        std::u16string m_name;
        std::u16string m_helpString;
        DescriptionFunction m_base = nullptr;
        IDispatch* (*m_toDispatch)(void*) = nullptr;
        WORD m_typeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
        WORD m_major = 0;
        WORD m_minor = 0;
        std::vector<MemberDescription> m_members;
    };

    template <class I> static Builder Build(std::u16string name, std::u16string helpString = {})
    {
        static_assert(std::is_base_of_v<IDispatch, I>, "a described interface is an IDispatch");
        Builder builder(I::iid, std::move(name), std::move(helpString));
        builder.m_toDispatch = [](void* instance) -> IDispatch* {
            return static_cast<I*>(instance);
        };
        return builder;
    }

    InterfaceDescription(Builder&& builder);
    ~InterfaceDescription();
    InterfaceDescription(const InterfaceDescription&) = delete;
    InterfaceDescription& operator=(const InterfaceDescription&) = delete;

    const IID& Iid() const noexcept { return m_iid; }
    const std::u16string& Name() const noexcept { return m_name; }
    const std::u16string& HelpString() const noexcept { return m_helpString; }
    // Own and inherited members, the inherited ones first.
    const std::vector<MemberDescription>& Members() const noexcept { return m_members; }
    const MemberDescription* Find(DISPID dispid, INVOKEKIND kind) const noexcept;
    // Lives as long as the description; AddRef and Release are harmless.
    ITypeInfo* TypeInfo() const noexcept;

    // IDispatch::Invoke for `object`, which must be this interface (as its IDispatch base).
    // `result` is written as an out value: whatever it held is not cleared.
    // The member's own HRESULT comes back unchanged; with a failure the thread's error object
    // stays in place, and a given EXCEPINFO receives its description and the code.
    HRESULT Invoke(IDispatch* object, DISPID member, REFIID riid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) const;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* dispids) const noexcept;

private:
    friend class detail::DescriptionTypeInfo;
    IID m_iid;
    std::u16string m_name;
    std::u16string m_helpString;
    DescriptionFunction m_base;
    IDispatch* (*m_toDispatch)(void*);
    WORD m_typeFlags;
    WORD m_major;
    WORD m_minor;
    std::vector<MemberDescription> m_members;
    std::unique_ptr<detail::DescriptionTypeInfo> m_typeInfo;
};

// Type information for an interface that has no description: only its IID is known.
ITypeInfo* TypeInfoForIid(REFIID iid) noexcept;

// IDispatch of a described interface I; the class implements I's own members.
template <class I> class DispatchImpl : public I
{
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** typeInfo) override
    {
        if (typeInfo == nullptr)
            return E_POINTER;
        *typeInfo = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        *typeInfo = I::Description().TypeInfo();
        (*typeInfo)->AddRef();
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* dispids) override
    {
        if (!IsEqualIID(riid, IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        return I::Description().GetIDsOfNames(names, count, dispids);
    }
    HRESULT Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override
    {
        return I::Description().Invoke(static_cast<IDispatch*>(static_cast<I*>(this)), member, riid,
                                       flags, params, result, exception, argumentError);
    }
};

} // namespace com
