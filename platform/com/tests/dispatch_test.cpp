/*
 * Compares calls made through IDispatch::Invoke with the same calls made directly on ITestItem, in
 * return code and in result. The fixture's Invoke helper takes arguments in natural order and
 * builds the DISPPARAMS that the object expects. Tables of cases cover successful calls, refusals
 * and name lookups, and separate tests look at omitted arguments, property puts and error objects.
 * TearDown counts deleted objects, so a leaked result or argument reference fails the test that
 * caused it.
 */
#include "TestObjects.h"

#include "com/Guid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using com::ComPtr;
using com::ComVariant;

VARIANT Long(LONG value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Arguments are lent to Invoke, so the strings they carry are kept here for the whole run.
VARIANT Text(const char16_t* text)
{
    static std::vector<com::ComBstr> kept;
    kept.emplace_back(text);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = kept.back().Get();
    return v;
}

// An error VARIANT with this code is how Automation callers mark an optional argument they leave
// out while keeping its position.
VARIANT Omitted()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

// Lends the pointer without AddRef. Null is allowed and still has the type VT_UNKNOWN.
VARIANT Object(IUnknown* object)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = object;
    return v;
}

// Equal type and value; strings by content and null-ness, objects by identity, and for a
// child object by its label.
::testing::AssertionResult SameValue(const VARIANT& a, const VARIANT& b)
{
    // Types are compared first because the value members share storage, and reading one of them is
    // only meaningful for the matching type.
    if (a.vt != b.vt)
        return ::testing::AssertionFailure() << "types " << a.vt << " and " << b.vt;
    switch (a.vt) {
    case VT_EMPTY:
        return ::testing::AssertionSuccess();
    case VT_BSTR:
        // A null BSTR and an empty one both read as empty text, so null-ness needs its own
        // comparison.
        if ((a.bstrVal == nullptr) != (b.bstrVal == nullptr) ||
            com::BstrView(a.bstrVal) != com::BstrView(b.bstrVal))
            return ::testing::AssertionFailure()
                   << "texts \"" << com::Utf8FromBstr(a.bstrVal) << "\" and \""
                   << com::Utf8FromBstr(b.bstrVal) << "\"";
        return ::testing::AssertionSuccess();
    case VT_DISPATCH: {
        // The same object is enough. Otherwise labels are compared, because Add makes a new child
        // each time and the direct and dispatched calls can never return the same one.
        if (com::IsSameObject(a.pdispVal, b.pdispVal))
            return ::testing::AssertionSuccess();
        ComPtr<ITestChild> ca = com::QueryAs<ITestChild>(a.pdispVal);
        ComPtr<ITestChild> cb = com::QueryAs<ITestChild>(b.pdispVal);
        com::ComBstr la, lb;
        if (ca && cb && SUCCEEDED(ca->get_Label(la.Put())) && SUCCEEDED(cb->get_Label(lb.Put())) &&
            la.View() == lb.View())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "different objects";
    }
    case VT_R8:
    // A DATE is a double, so the two types can share this comparison. Their types were already
    // found equal above.
    case VT_DATE:
        return a.dblVal == b.dblVal
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << a.dblVal << " vs " << b.dblVal;
    case VT_I4:
        return a.lVal == b.lVal ? ::testing::AssertionSuccess()
                                : ::testing::AssertionFailure() << a.lVal << " vs " << b.lVal;
    case VT_BOOL:
        return a.boolVal == b.boolVal ? ::testing::AssertionSuccess()
                                      : ::testing::AssertionFailure() << "booleans differ";
    default:
        return ::testing::AssertionFailure() << "unexpected type " << a.vt;
    }
}

struct Call
{
    // Names the failing row through SCOPED_TRACE.
    const char* name;
    DISPID dispid;
    WORD flags;
    // Lent to the call, so the row does not own the strings and objects in it.
    std::vector<VARIANT> arguments; // first argument first
    // The same call made through the interface; fills `result` as Invoke would.
    std::function<HRESULT(ITestItem*, VARIANT* result)> direct;
};

// `value` is read after `hr` has been computed, so it holds what the call wrote.
template <class T> HRESULT Into(HRESULT hr, VARTYPE vt, const T& value, VARIANT* result)
{
    // Taking the value by reference makes the order in which the arguments are evaluated harmless,
    // as it is read only in here.
    VariantInit(result);
    if (SUCCEEDED(hr)) {
        result->vt = vt;
        // The members of the VARIANT's value union start at the same address, so copying the
        // value's own size fills the right one, two bytes for a VARIANT_BOOL and eight for a
        // double. A string or object now belongs to the result, which has to clear it. After a
        // failed call the result stays empty.
        std::memcpy(&result->llVal, &value, sizeof value);
    }
    return hr;
}

// Holds two items that share one deletion counter. Tests that add children have to raise
// addedChildren by the same number, or TearDown fails.
class DispatchCall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        item = new TestItem(u"Item", &deleted);
        other = new TestItem(u"Other", &deleted);
        ComPtr<ITestChild> child;
        // This child is the one that addedChildren starts with.
        ASSERT_EQ(item->Add(com::ComBstr(u"First"), Omitted(), child.Put()), S_OK);
    }
    void TearDown() override
    {
        // The items are released first because the count below is only complete once they and
        // their children are gone.
        item = nullptr;
        other = nullptr;
        EXPECT_EQ(deleted, 2 + addedChildren); // both items and every child they made
        // The error object belongs to the thread and would otherwise be carried into the next
        // test.
        SetErrorInfo(0, nullptr);
    }

    // Takes the arguments by value, so reversing them leaves the caller's list as it was. The
    // error index is optional and goes to a local when the test does not ask for it.
    HRESULT Invoke(DISPID dispid, WORD flags, std::vector<VARIANT> arguments, VARIANT* result,
                   UINT* argumentError = nullptr)
    {
        // DISPPARAMS wants the last argument first, so Sum(2, 3) is sent as 3, 2.
        std::reverse(arguments.begin(), arguments.end());
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
        // A property put has to mark its new value with the name DISPID_PROPERTYPUT. Named
        // arguments come first in the array, and the value, as the last argument, is already
        // there.
        if (flags & DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
        UINT error = 0;
        // Releases what an earlier call left in the result, because an out value is overwritten
        // without being freed.
        if (result)
            VariantClear(result); // Invoke writes its result as an out value
        return item->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr,
                            argumentError ? argumentError : &error);
    }

    int deleted = 0;
    int addedChildren = 1;
    ComPtr<ITestItem> item;
    ComPtr<ITestItem> other;
};

TEST_F(DispatchCall, GivesTheSameResultAndCodeAsTheDirectCall)
{
    // Each row gives a dispatch call and a lambda that makes the same call through the interface.
    // The expected outcome is therefore whatever the direct call returns, failures and success
    // codes other than S_OK included.
    const std::vector<Call> calls = {
        {"Name",
         0,
         DISPATCH_PROPERTYGET,
         {},
         [](ITestItem* i, VARIANT* r) {
             BSTR s = nullptr;
             return Into(i->get_Name(&s), VT_BSTR, s, r);
         }},
        {"Name as method or get",
         0,
         DISPATCH_METHOD | DISPATCH_PROPERTYGET,
         {},
         [](ITestItem* i, VARIANT* r) {
             // Some callers cannot tell a property read from a call without arguments and send
             // both flags, so the pair has to work like a plain read.
             BSTR s = nullptr;
             return Into(i->get_Name(&s), VT_BSTR, s, r);
         }},
        {"ID",
         kDispidId,
         DISPATCH_PROPERTYGET,
         {},
         [](ITestItem* i, VARIANT* r) {
             BSTR s = nullptr;
             return Into(i->get_ID(&s), VT_BSTR, s, r);
         }},
        {"Gain",
         kDispidGain,
         DISPATCH_PROPERTYGET,
         {},
         [](ITestItem* i, VARIANT* r) {
             double g = 0;
             return Into(i->get_Gain(&g), VT_R8, g, r);
         }},
        {"Gain put refused",
         kDispidGain,
         DISPATCH_PROPERTYPUT,
         {Long(-1)},
         [](ITestItem* i, VARIANT* r) {
             // A put has no value to return, so the result must be empty on both sides, also when
             // the value is refused.
             VariantInit(r);
             return i->put_Gain(-1);
         }},
        {"Timestamp is a date",
         kDispidTimestamp,
         DISPATCH_PROPERTYGET,
         {},
         [](ITestItem* i, VARIANT* r) {
             DATE d = 0;
             return Into(i->get_Timestamp(&d), VT_DATE, d, r);
         }},
        {"Enabled is a boolean",
         kDispidEnabled,
         DISPATCH_PROPERTYGET,
         {},
         [](ITestItem* i, VARIANT* r) {
             VARIANT_BOOL b = 0;
             return Into(i->get_Enabled(&b), VT_BOOL, b, r);
         }},
        {"Measurements returns the child",
         kDispidMeasurements,
         DISPATCH_PROPERTYGET,
         {},
         [](ITestItem* i, VARIANT* r) {
             ITestChild* c = nullptr;
             return Into(i->get_Measurements(&c), VT_DISPATCH, c, r);
         }},
        {"Data2 empty with S_FALSE",
         kDispidData2,
         DISPATCH_PROPERTYGET,
         {},
         [](ITestItem* i, VARIANT* r) { return i->get_Data2(r); }},
        {"DataName null text",
         kDispidDataName,
         DISPATCH_PROPERTYGET,
         {},
         [](ITestItem* i, VARIANT* r) {
             // The text stays null, and the dispatched result must then be a VT_BSTR holding null
             // rather than an empty string or an empty VARIANT.
             BSTR s = nullptr;
             return Into(i->get_DataName(&s), VT_BSTR, s, r);
         }},
        {"Sum with the default",
         kDispidSum,
         DISPATCH_METHOD,
         {Long(2)},
         [](ITestItem* i, VARIANT* r) {
             // The dispatched call sends only the 2, so equal results show that Invoke filled in
             // the default of 10 for the second parameter.
             LONG t = 0;
             return Into(i->Sum(2, 10, &t), VT_I4, t, r);
         }},
        {"Sum of two",
         kDispidSum,
         DISPATCH_METHOD,
         {Long(2), Long(3)},
         [](ITestItem* i, VARIANT* r) {
             LONG t = 0;
             return Into(i->Sum(2, 3, &t), VT_I4, t, r);
         }},
        {"Sum with a marked-omitted second",
         kDispidSum,
         DISPATCH_METHOD,
         {Long(2), Omitted()},
         [](ITestItem* i, VARIANT* r) {
             // An argument marked as omitted has to take the default just like one that was not
             // sent, giving Sum(2, 10) again.
             LONG t = 0;
             return Into(i->Sum(2, 10, &t), VT_I4, t, r);
         }},
        {"Sum coerces text",
         kDispidSum,
         DISPATCH_METHOD,
         {Text(u"7"), Long(1)},
         [](ITestItem* i, VARIANT* r) {
             // The text "7" has to be converted to the LONG that the parameter needs before the
             // member is called.
             LONG t = 0;
             return Into(i->Sum(7, 1, &t), VT_I4, t, r);
         }},
        {"Add without the optional tag",
         kDispidAdd,
         DISPATCH_METHOD,
         {Text(u"Second")},
         [](ITestItem* i, VARIANT* r) {
             // Passing the omitted marker by hand is what Invoke has to do by itself when the
             // optional VARIANT is not sent.
             ITestChild* c = nullptr;
             return Into(i->Add(com::ComBstr(u"Second"), Omitted(), &c), VT_DISPATCH, c, r);
         }},
        {"Fail",
         kDispidFail,
         DISPATCH_METHOD,
         {},
         [](ITestItem* i, VARIANT* r) {
             VariantInit(r);
             return i->Fail();
         }},
        {"IsSame itself",
         kDispidIsSame,
         DISPATCH_METHOD,
         {},
         [](ITestItem* i, VARIANT* r) {
             LONG s = 0;
             return Into(i->IsSame(i, &s), VT_I4, s, r);
         }},
    };
    // IsSame needs the object itself as its argument.
    addedChildren += 2; // "Second", once directly and once by dispatch
    // Copied rather than referenced, because the IsSame row gets its argument only here, where the
    // item exists.
    for (Call call : calls) {
        SCOPED_TRACE(call.name);
        if (call.dispid == kDispidIsSame)
            call.arguments = {Object(item.Get())};
        // Both live for one turn only, so strings and children returned by a row are released
        // before the next one.
        ComVariant direct, invoked;
        const HRESULT directResult = call.direct(item, &direct);
        const HRESULT invokeResult = Invoke(call.dispid, call.flags, call.arguments, &invoked);
        EXPECT_EQ(invokeResult, directResult);
        EXPECT_TRUE(SameValue(invoked, direct));
    }
}

TEST_F(DispatchCall, PassesOmittedOptionalsAsCallersExpect)
{
    ComVariant result;
    addedChildren += 2;
    ASSERT_EQ(Invoke(kDispidAdd, DISPATCH_METHOD, {Text(u"Tagless")}, &result), S_OK);
    // Reaches past the interface to the fields in which the item notes what its last call
    // received.
    auto* impl = static_cast<TestItem*>(item.Get());
    EXPECT_EQ(impl->lastTagType, VT_ERROR);
    EXPECT_EQ(impl->lastTagCode, DISP_E_PARAMNOTFOUND);
    ASSERT_EQ(Invoke(kDispidAdd, DISPATCH_METHOD, {Text(u"Tagged"), Long(4)}, &result), S_OK);
    EXPECT_EQ(impl->lastTagType, VT_I4);

    // A non-VARIANT optional without a default arrives as zero.
    ASSERT_EQ(Invoke(kDispidScale, DISPATCH_METHOD, {Long(2)}, nullptr), S_OK);
    // Only one argument was sent, so the step count the member saw came from Invoke.
    EXPECT_EQ(impl->lastSteps, 0);
    double gain = 0;
    item->get_Gain(&gain);
    EXPECT_EQ(gain, 5.0);

    // IsSame with another object: S_FALSE and 0, a success code passed through unchanged.
    ASSERT_EQ(Invoke(kDispidIsSame, DISPATCH_METHOD, {Object(other.Get())}, &result), S_FALSE);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 0);
}

TEST_F(DispatchCall, PutsThroughTheNamedValueArgument)
{
    com::ComBstr renamed(u"Renamed");
    ASSERT_EQ(Invoke(0, DISPATCH_PROPERTYPUT, {Text(renamed.Get())}, nullptr), S_OK);
    com::ComBstr name;
    item->get_Name(name.Put());
    EXPECT_EQ(name.View(), u"Renamed");

    // A null BSTR put by dispatch reaches the member as null, not as "".
    VARIANT nullText;
    VariantInit(&nullText);
    nullText.vt = VT_BSTR;
    ASSERT_EQ(Invoke(0, DISPATCH_PROPERTYPUT, {nullText}, nullptr), S_OK);
    ASSERT_EQ(item->get_Name(name.Put()), S_OK);
    EXPECT_TRUE(name.IsNull());

    // The member takes a double, so the text has to be converted on the way in, as for method
    // arguments.
    ASSERT_EQ(Invoke(kDispidGain, DISPATCH_PROPERTYPUT, {Text(u"0.5")}, nullptr), S_OK);
    double gain = 0;
    item->get_Gain(&gain);
    EXPECT_EQ(gain, 0.5);
}

TEST_F(DispatchCall, FailureKeepsTheErrorObjectOnTheThread)
{
    // Clearing first ensures that the error object found below was set by this call.
    SetErrorInfo(0, nullptr);
    ComVariant result;
    EXPECT_EQ(Invoke(kDispidFail, DISPATCH_METHOD, {}, &result), kOrphaned);
    ComPtr<IErrorInfo> info;
    // GetErrorInfo hands the object over and clears it from the thread, so it can be fetched once
    // per failure.
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    com::ComBstr description;
    info->GetDescription(description.Put());
    EXPECT_EQ(description.View(), u"Released higher level containers have orphaned object.");
}

struct Refusal
{
    const char* name;
    DISPID dispid;
    WORD flags;
    std::vector<VARIANT> arguments;
    HRESULT expected;
    // Counted in the reversed order of DISPPARAMS. With two arguments the first one has index 1
    // and the second has index 0.
    UINT argumentError; // checked for type mismatches
};

TEST_F(DispatchCall, RefusesWhatTheMemberCannotTake)
{
    // Several rows differ in one detail to keep similar codes apart. No argument at all is a bad
    // count, while one marked as omitted is a parameter that is not optional. Text that is no
    // number is a type mismatch, while "1e20" is a number too big for a LONG and gives an
    // overflow.
    const Refusal refusals[] = {
        {"unknown dispid", 999, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 0},
        {"property called as a method only",
         kDispidGain,
         DISPATCH_METHOD,
         {},
         DISP_E_MEMBERNOTFOUND,
         0},
        {"method read as a property",
         kDispidSum,
         DISPATCH_PROPERTYGET,
         {Long(1)},
         DISP_E_MEMBERNOTFOUND,
         0},
        {"put of a read-only property",
         kDispidId,
         DISPATCH_PROPERTYPUT,
         {Long(1)},
         DISP_E_MEMBERNOTFOUND,
         0},
        {"too many arguments",
         kDispidSum,
         DISPATCH_METHOD,
         {Long(1), Long(2), Long(3)},
         DISP_E_BADPARAMCOUNT,
         0},
        {"too few arguments", kDispidSum, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT, 0},
        {"required argument marked omitted",
         kDispidSum,
         DISPATCH_METHOD,
         {Omitted()},
         DISP_E_PARAMNOTOPTIONAL,
         0},
        {"first of two not a number",
         kDispidSum,
         DISPATCH_METHOD,
         {Text(u"x"), Long(1)},
         DISP_E_TYPEMISMATCH,
         1},
        {"second of two not a number",
         kDispidSum,
         DISPATCH_METHOD,
         {Long(1), Text(u"x")},
         DISP_E_TYPEMISMATCH,
         0},
        {"number too big", kDispidSum, DISPATCH_METHOD, {Text(u"1e20")}, DISP_E_OVERFLOW, 0},
        {"an object for a number",
         kDispidGain,
         DISPATCH_PROPERTYPUT,
         {Object(nullptr)},
         DISP_E_TYPEMISMATCH,
         0},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        ComVariant result;
        // A start value that matches no row's index, so an index that was never written does not
        // pass for a real one.
        UINT argumentError = 77;
        EXPECT_EQ(Invoke(r.dispid, r.flags, r.arguments, &result, &argumentError), r.expected);
        // A refused call must leave nothing in the result for the caller to use or free.
        EXPECT_EQ(result.vt, VT_EMPTY);
        if (r.expected == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(argumentError, r.argumentError);
        }
    }

    // Named arguments other than a put's value, and interfaces other than IID_NULL.
    VARIANT argument = Long(1);
    DISPID named = 0;
    // One argument that is also named, by the position of the first parameter. Only the name of a
    // put's value is accepted, so this is refused.
    DISPPARAMS params{&argument, &named, 1, 1};
    EXPECT_EQ(
        item->Invoke(kDispidSum, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
        DISP_E_NONAMEDARGS);
    // The argument is now positional and would be accepted, which leaves the interface id as the
    // only reason to refuse.
    params.cNamedArgs = 0;
    EXPECT_EQ(item->Invoke(kDispidSum, ITestItem::iid, 0, DISPATCH_METHOD, &params, nullptr,
                           nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST_F(DispatchCall, NamesToDispids)
{
    struct Lookup
    {
        std::vector<const char16_t*> names;
        // The first name is a member and gives its dispid. Later names are parameters of that
        // member and give their positions from zero, so "B" is 1 and "a" is 0. Case does not
        // matter, but a shortened name such as "Nam" matches nothing.
        std::vector<DISPID> expected;
        HRESULT result;
    };
    const Lookup lookups[] = {
        {{u"Name"}, {0}, S_OK},
        {{u"gain"}, {kDispidGain}, S_OK},
        {{u"MEASUREMENTS"}, {kDispidMeasurements}, S_OK},
        {{u"Sum", u"B", u"a"}, {kDispidSum, 1, 0}, S_OK},
        {{u"Sum", u"c"}, {kDispidSum, DISPID_UNKNOWN}, DISP_E_UNKNOWNNAME},
        {{u"Nothing"}, {DISPID_UNKNOWN}, DISP_E_UNKNOWNNAME},
        {{u"Nam"}, {DISPID_UNKNOWN}, DISP_E_UNKNOWNNAME},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(com::Utf8FromUtf16(l.names[0]));
        std::vector<LPOLESTR> names;
        for (const char16_t* n : l.names)
            names.push_back(const_cast<LPOLESTR>(n));
        // Filled with a number that no row expects, so every entry has to be written, also when a
        // name is unknown.
        std::vector<DISPID> ids(names.size(), 12345);
        EXPECT_EQ(item->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()),
                                      LOCALE_USER_DEFAULT, ids.data()),
                  l.result);
        EXPECT_EQ(ids, l.expected);
    }
}

TEST_F(DispatchCall, ObjectConvertsThroughItsValueProperty)
{
    ComVariant object(static_cast<IDispatch*>(item.Get()));
    ComVariant text;
    // The object has no text form of its own, so the conversion reads its default property, dispid
    // 0, which is the name.
    ASSERT_EQ(VariantChangeType(&text, &object, 0, VT_BSTR), S_OK);
    EXPECT_EQ(com::BstrView(text.bstrVal), u"Item");
    // The flag forbids reading the default property, and without it no way from an object to text
    // is left.
    EXPECT_EQ(VariantChangeType(&text, &object, VARIANT_NOVALUEPROP, VT_BSTR), DISP_E_TYPEMISMATCH);
    ComVariant unknown;
    ASSERT_EQ(VariantChangeType(&unknown, &object, 0, VT_UNKNOWN), S_OK);
    // Turning IDispatch into IUnknown needs no property, and the result is still the same COM
    // object.
    EXPECT_TRUE(com::IsSameObject(unknown.punkVal, item.Get()));
}

// The free helpers build the DISPPARAMS themselves, so a caller writes the arguments in the order
// of the declaration.
TEST(DispatchHelpers, InvokeByDispidReversesTheArguments)
{
    ComPtr<ITestItem> item(new TestItem(u"Item"));
    ComVariant result;
    // Sum(a, b) with a = 40 and b = 2 in natural order.
    ASSERT_EQ(com::InvokeByDispid(item, kDispidSum, DISPATCH_METHOD, {Long(40), Long(2)}, &result),
              S_OK);
    EXPECT_EQ(result.lVal, 42);
    // Dispid 0 is the name, read here without arguments or flags from the caller.
    ASSERT_EQ(com::GetPropertyByDispid(item, 0, &result), S_OK);
    EXPECT_EQ(com::BstrView(result.bstrVal), u"Item");
    // The caller gives just the new value, and the LONG 4 arrives at the member as the double 4.0.
    ASSERT_EQ(com::InvokeByDispid(item, kDispidGain, DISPATCH_PROPERTYPUT, {Long(4)}, nullptr),
              S_OK);
    double gain = 0;
    item->get_Gain(&gain);
    EXPECT_EQ(gain, 4.0);
}

} // namespace
