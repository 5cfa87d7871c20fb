/*
 * Checks the type information that the test objects give through IDispatch. Two helpers walk it as
 * a client would: one asks whether members exist by their memid, the other searches the function
 * descriptions for a member that returns a given interface. The fixture supplies an item and a
 * child added to it, and the tests then read names, attributes, parameters, base types and
 * documentation and make a call through the type information. Attributes and descriptions are
 * borrowed from the ITypeInfo that gave them and go back to the same one.
 */
#include "TestObjects.h"

#include "com/Guid.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using com::ComBstr;
using com::ComPtr;

// Index 0 is the only one these objects offer. A failure is recorded but does not stop the test,
// so the caller could receive a null pointer.
ComPtr<ITypeInfo> TypeInfoOf(IDispatch* object)
{
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(object->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.Put()), S_OK);
    return info;
}

// The data-support answer: bit 1 when member 66 exists, bit 2 when member 38 exists.
LONG DataSupport(IDispatch* object)
{
    ComPtr<ITypeInfo> info = TypeInfoOf(object);
    LONG support = 0;
    // With both members present the answer is 1 | 2 = 3; with neither it is 0.
    for (auto [memid, bit] : {std::pair{kDispidData2, 1}, std::pair{kDispidDataName, 2}}) {
        BSTR name = nullptr;
        UINT count = 0;
        if (SUCCEEDED(info->GetNames(memid, &name, 1, &count)))
            support |= bit;
        // The name is still null when the lookup failed, and SysFreeString accepts null.
        SysFreeString(name);
    }
    return support;
}

// The name of the first property whose result points to `iid`, found by walking the function
// descriptions and their referenced type information, as a parent names its children.
std::optional<std::u16string> PropertyReturning(IDispatch* parent, REFIID iid)
{
    ComPtr<ITypeInfo> info = TypeInfoOf(parent);
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes)))
        return std::nullopt;
    // The count is copied out first because the attributes may not be read after their release.
    const WORD functions = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);
    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function)))
            continue;
        std::optional<std::u16string> found;
        // Only a pointer result has a further description behind it, so the type is checked before
        // lptdesc is followed to the referenced type.
        if (function->elemdescFunc.tdesc.vt == VT_PTR) {
            ComPtr<ITypeInfo> referenced;
            // The handle has a meaning only for the type information it came from, so the same
            // object must resolve it.
            if (SUCCEEDED(info->GetRefTypeInfo(function->elemdescFunc.tdesc.lptdesc->hreftype,
                                               referenced.Put()))) {
                TYPEATTR* target = nullptr;
                if (SUCCEEDED(referenced->GetTypeAttr(&target))) {
                    if (IsEqualGUID(target->guid, iid)) {
                        ComBstr name;
                        info->GetDocumentation(function->memid, name.Put(), nullptr, nullptr,
                                               nullptr);
                        // Takes a copy of the text, because the ComBstr ends with this block.
                        found = std::u16string(name.View());
                    }
                    referenced->ReleaseTypeAttr(target);
                }
            }
        }
        // The description is released before the result is looked at, so leaving early does not
        // skip the release. The first match wins, which makes the order of the descriptions matter
        // when several members return the same interface.
        info->ReleaseFuncDesc(function);
        if (found)
            return found;
    }
    return std::nullopt;
}

// Holds an item with one child, built anew for each test.
class TypeInfoWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        item = new TestItem(u"Item");
        ComPtr<ITestChild> added;
        // A fatal failure here keeps the test body from running, so the tests can use child
        // without checking it.
        ASSERT_EQ(item->Add(ComBstr(u"Child"), VARIANT{}, added.Put()), S_OK);
        child = added;
    }
    ComPtr<ITestItem> item;
    ComPtr<ITestChild> child;
};

TEST_F(TypeInfoWalk, MemberPresenceByMemid)
{
    // The item has both data members, hence 1 | 2 = 3, and the child has neither.
    EXPECT_EQ(DataSupport(item), 3);
    EXPECT_EQ(DataSupport(child), 0);

    ComPtr<ITypeInfo> info = TypeInfoOf(item);
    // A member the interface lacks, as the copy engine asks for member 86.
    BSTR name = nullptr;
    // Starts at 5 so that the 0 below proves the failed call wrote the count.
    UINT count = 5;
    EXPECT_EQ(info->GetNames(86, &name, 1, &count), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(info->GetDocumentation(86, &name, nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);

    // Names of a member: its own, then its parameters'.
    BSTR names[3] = {};
    // Three slots are just enough for the method's name and its two parameters.
    ASSERT_EQ(info->GetNames(kDispidSum, names, 3, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(com::BstrView(names[0]), u"Sum");
    EXPECT_EQ(com::BstrView(names[1]), u"a");
    EXPECT_EQ(com::BstrView(names[2]), u"b");
    for (BSTR n : names)
        SysFreeString(n);
    // A property's get and put share the dispid; the name is the property's.
    ASSERT_EQ(info->GetNames(kDispidGain, names, 1, &count), S_OK);
    EXPECT_EQ(com::BstrView(names[0]), u"Gain");
    SysFreeString(names[0]);
}

TEST_F(TypeInfoWalk, FindsThePropertyReturningAnInterface)
{
    EXPECT_EQ(PropertyReturning(item, ITestChild::iid), u"Measurements");
    // No member of the item returns the item's own interface, so the walk runs to its end without
    // a match.
    EXPECT_EQ(PropertyReturning(item, ITestItem::iid), std::nullopt);
    EXPECT_EQ(PropertyReturning(child, ITestChild::iid), std::nullopt);
}

TEST_F(TypeInfoWalk, AttributesAndFunctionDescriptions)
{
    ComPtr<ITypeInfo> info = TypeInfoOf(item);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, ITestItem::iid));
    EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
    // The 4 members of the base and 11 of its own make 15, so valid indexes run from 0 to 14 and
    // index 15 below is the first to be refused.
    EXPECT_EQ(attributes->cFuncs, 4 + 11); // the base's members come first
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
    info->ReleaseTypeAttr(attributes);

    FUNCDESC* first = nullptr;
    ASSERT_EQ(info->GetFuncDesc(0, &first), S_OK);
    // Dispid 0 is the default member of a dispatch interface, here a string property that comes
    // from the base.
    EXPECT_EQ(first->memid, 0);
    EXPECT_EQ(first->invkind, INVOKE_PROPERTYGET);
    EXPECT_EQ(first->elemdescFunc.tdesc.vt, VT_BSTR);
    info->ReleaseFuncDesc(first);
    FUNCDESC* none = nullptr;
    EXPECT_EQ(info->GetFuncDesc(15, &none), TYPE_E_ELEMENTNOTFOUND);

    // Find Sum and Add among the descriptions.
    const FUNCDESC* sum = nullptr;
    const FUNCDESC* add = nullptr;
    const FUNCDESC* timestamp = nullptr;
    // The descriptions are looked up by memid and not by position, so the order of the members may
    // change without breaking these checks.
    for (UINT i = 0; i < 15; ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        if (f->memid == kDispidSum)
            sum = f;
        if (f->memid == kDispidAdd)
            add = f;
        if (f->memid == kDispidTimestamp)
            timestamp = f;
    }
    ASSERT_TRUE(sum && add && timestamp);
    EXPECT_EQ(sum->invkind, INVOKE_FUNC);
    EXPECT_EQ(sum->cParams, 2);
    // Of the two parameters only b is optional.
    EXPECT_EQ(sum->cParamsOpt, 1);
    EXPECT_EQ(sum->lprgelemdescParam[0].tdesc.vt, VT_I4);
    const PARAMDESC& b = sum->lprgelemdescParam[1].paramdesc;
    EXPECT_TRUE(b.wParamFlags & PARAMFLAG_FOPT);
    // The flag must be checked first, because pparamdescex is meaningful only when a default value
    // is present.
    ASSERT_TRUE(b.wParamFlags & PARAMFLAG_FHASDEFAULT);
    EXPECT_EQ(b.pparamdescex->varDefaultValue.lVal, 10);
    EXPECT_EQ(sum->elemdescFunc.tdesc.vt, VT_I4);
    EXPECT_EQ(add->lprgelemdescParam[0].tdesc.vt, VT_BSTR);
    EXPECT_EQ(add->lprgelemdescParam[1].tdesc.vt, VT_VARIANT);
    // An interface result takes two steps: a pointer, then the user-defined type it points to.
    // This is the shape that PropertyReturning follows.
    EXPECT_EQ(add->elemdescFunc.tdesc.vt, VT_PTR);
    EXPECT_EQ(add->elemdescFunc.tdesc.lptdesc->vt, VT_USERDEFINED);
    EXPECT_EQ(timestamp->elemdescFunc.tdesc.vt, VT_DATE);
}

TEST_F(TypeInfoWalk, DocumentationBaseAndReferencedTypes)
{
    ComPtr<ITypeInfo> info = TypeInfoOf(item);
    ComBstr name, help;
    // MEMBERID_NIL asks about the interface itself and not about one of its members.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, name.Put(), help.Put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.View(), u"ITestItem");
    EXPECT_EQ(help.View(), u"Test item interface");
    ASSERT_EQ(info->GetDocumentation(kDispidMeasurements, name.Put(), help.Put(), nullptr, nullptr),
              S_OK);
    EXPECT_EQ(name.View(), u"Measurements");
    EXPECT_EQ(help.View(), u"The measurements of the item");

    HREFTYPE base = 99;
    // Gives only a handle to the base interface; the type information behind it has to be fetched
    // from the same object with GetRefTypeInfo.
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &base), S_OK);
    ComPtr<ITypeInfo> baseInfo;
    ASSERT_EQ(info->GetRefTypeInfo(base, baseInfo.Put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(baseInfo->GetTypeAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, ITestBase::iid));
    EXPECT_EQ(attributes->cFuncs, 4);
    baseInfo->ReleaseTypeAttr(attributes);
    // No referenced type has this handle, so the lookup must fail and not return some other type.
    EXPECT_EQ(info->GetRefTypeInfo(1000, baseInfo.Put()), TYPE_E_ELEMENTNOTFOUND);

    // An interface without a description still has its IID for the walk.
    ITypeInfo* bare = com::TypeInfoForIid(ITestItem::iid);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->GetTypeAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, ITestItem::iid));
    // Without a description there are no functions to list, in contrast to the 15 found through
    // the object itself.
    EXPECT_EQ(attributes->cFuncs, 0);
    // A second request gives the same pointer, so the type information is kept and not built per
    // call. The test does not release it.
    EXPECT_EQ(bare, com::TypeInfoForIid(ITestItem::iid));

    UINT count = 0;
    EXPECT_EQ(item->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // With a count of 1 only index 0 is valid.
    EXPECT_EQ(item->GetTypeInfo(1, 0, baseInfo.Put()), DISP_E_BADINDEX);
}

TEST_F(TypeInfoWalk, InvokeThroughTheTypeInfo)
{
    ComPtr<ITypeInfo> info = TypeInfoOf(item);
    VARIANT arguments[2];
    VariantInit(&arguments[0]);
    VariantInit(&arguments[1]);
    arguments[0].vt = VT_I4; // b, the last argument first
    arguments[0].lVal = 1;
    arguments[1].vt = VT_I4;
    // Arguments are stored in reverse, so slot 1 holds a = 41 and slot 0 holds b = 1, which gives
    // 42.
    arguments[1].lVal = 41;
    // Two arguments are passed, none of them by name.
    DISPPARAMS params{arguments, nullptr, 2, 0};
    com::ComVariant result;
    // Invoke takes the object as an untyped pointer, so it must be exactly the interface that the
    // type information describes. The cast makes that choice visible.
    ASSERT_EQ(info->Invoke(static_cast<ITestItem*>(item.Get()), kDispidSum, DISPATCH_METHOD,
                           &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.lVal, 42);

    MEMBERID id = 0;
    // The name is given in lower case and must still lead to the dispid.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"timestamp")};
    ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, kDispidTimestamp);
}

} // namespace
