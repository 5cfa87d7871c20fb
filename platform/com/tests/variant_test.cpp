/*
 * Checks how a VARIANT owns, copies and converts what it holds, through both ComVariant and the
 * plain Variant functions. The conversion tests are driven by a table: a row's maker builds a raw
 * VARIANT, a ComVariant takes it over, and VariantChangeType writes into a destination already
 * holding a marker value. The outcome is then compared as a number, as text or, for a failure,
 * with the untouched marker. The remaining tests cover reference counts, null against empty
 * strings, conversion in place and VT_BYREF values.
 */
#include "com/Bstr.h"
#include "com/OleDate.h"
#include "com/SafeArray.h"
#include "com/Variant.h"

#include "CountedObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using com::ComVariant;

TEST(Variant, InitAndClearOwnership)
{
    int deleted = 0;
    auto* object = new CountedObject(&deleted);
    // This reference belongs to the test and outlives the block below, so the count can still be
    // read once both variants are gone: it falls from 3 to 1, and the last Release deletes the
    // object.
    object->AddRef();
    {
        ComVariant held(static_cast<IUnknown*>(object));
        EXPECT_EQ(held.vt, VT_UNKNOWN);
        EXPECT_EQ(object->References(), 2u);
        ComVariant copy = held;
        EXPECT_EQ(object->References(), 3u);
    }
    EXPECT_EQ(object->References(), 1u);
    object->Release();
    EXPECT_EQ(deleted, 1);

    // A plain VARIANT, so no destructor tries to clear the invalid type again at the end of the
    // test.
    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(bad.vt, 0x0FFF);
}

TEST(Variant, CopyKeepsNullStringApartFromEmpty)
{
    // The cast gives the null pointer a string type, so the variant becomes a VT_BSTR whose
    // pointer is null rather than some other kind of value.
    ComVariant nullText(static_cast<const OLECHAR*>(nullptr));
    ComVariant emptyText(u"");
    ASSERT_EQ(nullText.vt, VT_BSTR);
    ASSERT_EQ(nullText.bstrVal, nullptr);
    ASSERT_NE(emptyText.bstrVal, nullptr);

    ComVariant a, b;
    ASSERT_EQ(VariantCopy(&a, &nullText), S_OK);
    ASSERT_EQ(VariantCopy(&b, &emptyText), S_OK);
    EXPECT_EQ(a.vt, VT_BSTR);
    EXPECT_EQ(a.bstrVal, nullptr);
    EXPECT_NE(b.bstrVal, nullptr);
    EXPECT_NE(b.bstrVal, emptyText.bstrVal); // a copy, not a share
    EXPECT_EQ(SysStringLen(b.bstrVal), 0u);

    // The same after a change of type to itself.
    EXPECT_EQ(a.ChangeType(VT_BSTR), S_OK);
    EXPECT_EQ(a.bstrVal, nullptr);
    // Copying onto itself changes nothing.
    EXPECT_EQ(VariantCopy(&b, &b), S_OK);
    // A copy that cleared its destination before reading the source would lose the string here,
    // since both are the same variant.
    EXPECT_NE(b.bstrVal, nullptr);
}

struct Conversion
{
    const char* name;
    // A function rather than a stored value, so a row's string or array is allocated only when the
    // loop reaches it and has one owner.
    VARIANT (*make)();
    VARTYPE target;
    HRESULT expected;
    double number;        // for numeric targets
    const char16_t* text; // for VT_BSTR targets
};

// Builds a VARIANT of type vt from x, which must fit that type because the casts do not check.
// Types without a case, such as VT_EMPTY and VT_NULL, carry no value, so x is ignored for them.
VARIANT Make(VARTYPE vt, double x)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    switch (vt) {
    case VT_I2:
        v.iVal = static_cast<SHORT>(x);
        break;
    case VT_I4:
        v.lVal = static_cast<LONG>(x);
        break;
    case VT_R4:
        v.fltVal = static_cast<float>(x);
        break;
    case VT_R8:
    case VT_DATE:
        v.dblVal = x;
        break;
    case VT_BOOL:
        v.boolVal = x != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VT_UI1:
        v.bVal = static_cast<BYTE>(x);
        break;
    default:
        break;
    }
    return v;
}

// The caller owns the string allocated here and must clear the VARIANT or hand it to a ComVariant.
VARIANT Text(const char16_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

// Widens any numeric payload to double so one comparison serves all numeric rows. Another type
// gives NAN, which equals nothing, so the comparison fails instead of passing by accident.
double NumberOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I2:
        return v.iVal;
    case VT_I4:
        return v.lVal;
    case VT_R4:
        return v.fltVal;
    case VT_R8:
    case VT_DATE:
        return v.dblVal;
    case VT_BOOL:
        // VARIANT_TRUE is -1, which is why the rows that yield a true BOOL expect -1 and not 1.
        return v.boolVal;
    case VT_UI1:
        return v.bVal;
    default:
        return NAN;
    }
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Dates count days with the time as
// a fraction, so 36526.75 is 1 January 2000 plus three quarters of a day, 6 PM. In failing rows
// the number is only a filler, as the loop never reads it.
const Conversion kConversions[] = {
    {"I4 to R8", [] { return Make(VT_I4, 7); }, VT_R8, S_OK, 7, nullptr},
    {"R8 2.5 rounds to even", [] { return Make(VT_R8, 2.5); }, VT_I4, S_OK, 2, nullptr},
    {"R8 3.5 rounds to even", [] { return Make(VT_R8, 3.5); }, VT_I4, S_OK, 4, nullptr},
    {"R8 -2.5 rounds to even", [] { return Make(VT_R8, -2.5); }, VT_I4, S_OK, -2, nullptr},
    {"R8 2.6 rounds up", [] { return Make(VT_R8, 2.6); }, VT_I2, S_OK, 3, nullptr},
    {"R8 too big for I4", [] { return Make(VT_R8, 3e9); }, VT_I4, DISP_E_OVERFLOW, 0, nullptr},
    {"R8 too big for UI1", [] { return Make(VT_R8, 256); }, VT_UI1, DISP_E_OVERFLOW, 0, nullptr},
    {"negative to UI1", [] { return Make(VT_I4, -1); }, VT_UI1, DISP_E_OVERFLOW, 0, nullptr},
    {"R8 too big for R4", [] { return Make(VT_R8, 1e300); }, VT_R4, DISP_E_OVERFLOW, 0, nullptr},
    {"R4 to R8", [] { return Make(VT_R4, 0.5); }, VT_R8, S_OK, 0.5, nullptr},
    {"BOOL true to I4", [] { return Make(VT_BOOL, 1); }, VT_I4, S_OK, -1, nullptr},
    {"I4 to BOOL", [] { return Make(VT_I4, 5); }, VT_BOOL, S_OK, -1, nullptr},
    {"EMPTY to I4", [] { return Make(VT_EMPTY, 0); }, VT_I4, S_OK, 0, nullptr},
    {"NULL to I4", [] { return Make(VT_NULL, 0); }, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"text to I4", [] { return Text(u" 42 "); }, VT_I4, S_OK, 42, nullptr},
    {"text to R8", [] { return Text(u"-1.25e2"); }, VT_R8, S_OK, -125, nullptr},
    {"bad text to I4", [] { return Text(u"4x2"); }, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"empty text to I4", [] { return Text(u""); }, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"text True to BOOL", [] { return Text(u"True"); }, VT_BOOL, S_OK, -1, nullptr},
    {"I4 to text", [] { return Make(VT_I4, -17); }, VT_BSTR, S_OK, 0, u"-17"},
    {"R8 to text", [] { return Make(VT_R8, 1.5); }, VT_BSTR, S_OK, 0, u"1.5"},
    {"R8 tenth to text", [] { return Make(VT_R8, 0.1); }, VT_BSTR, S_OK, 0, u"0.1"},
    {"BOOL to text", [] { return Make(VT_BOOL, 1); }, VT_BSTR, S_OK, 0, u"-1"},
    {"EMPTY to text", [] { return Make(VT_EMPTY, 0); }, VT_BSTR, S_OK, 0, u""},
    {"DATE to text", [] { return Make(VT_DATE, 36526.75); }, VT_BSTR, S_OK, 0,
     u"1/1/2000 6:00:00 PM"},
    {"R8 to DATE", [] { return Make(VT_R8, 36526.5); }, VT_DATE, S_OK, 36526.5, nullptr},
    {"R8 out of DATE range", [] { return Make(VT_R8, 3e6); }, VT_DATE, DISP_E_OVERFLOW, 0, nullptr},
    {"array to I4",
     [] {
         VARIANT v;
         VariantInit(&v);
         v.vt = VT_ARRAY | VT_R8;
         v.parray = SafeArrayCreateVector(VT_R8, 0, 1);
         return v;
     },
     VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
};

TEST(VariantChangeType, ConvertsByTheTable)
{
    for (const Conversion& c : kConversions) {
        SCOPED_TRACE(c.name);
        ComVariant source;
        // Writing through the base class moves the raw value in without copying, so source becomes
        // the owner of any string or array and frees it at the end of the pass. This relies on
        // source being empty beforehand.
        static_cast<VARIANT&>(source) = c.make();
        ComVariant result;
        // The marker for failures. No failing row targets VT_I2, so a destination changed too
        // early would show.
        result.vt = VT_I2;
        result.iVal = 99;
        const HRESULT hr = VariantChangeType(&result, &source, 0, c.target);
        EXPECT_EQ(hr, c.expected);
        if (FAILED(hr)) {
            // A failed conversion leaves the destination as it was.
            EXPECT_EQ(result.vt, VT_I2);
            EXPECT_EQ(result.iVal, 99);
            continue;
        }
        // Stops the test on a wrong type, because the code below reads the union member that
        // belongs to the target type.
        ASSERT_EQ(result.vt, c.target);
        if (c.target == VT_BSTR) {
            ASSERT_NE(result.bstrVal, nullptr);
            EXPECT_EQ(com::BstrView(result.bstrVal), std::u16string_view(c.text));
        } else {
            // Exact comparison works because every expected number in the table, such as 0.5 or
            // 36526.5, has an exact double.
            EXPECT_EQ(NumberOf(result), c.number);
        }
    }
}

TEST(VariantChangeType, InPlaceAndFlags)
{
    ComVariant value(u"12");
    EXPECT_EQ(value.ChangeType(VT_I4), S_OK); // the string is freed (the leak checker watches)
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 12);

    ComVariant truth(true);
    ComVariant text;
    // The flag selects the word; the table's BOOL to text row passes 0 and gets "-1" for the same
    // value.
    EXPECT_EQ(VariantChangeType(&text, &truth, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(com::BstrView(text.bstrVal), u"True");
}

TEST(VariantChangeType, ReadsThroughReferences)
{
    LONG stored = 41;
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_I4;
    reference.plVal = &stored;
    ComVariant result;
    ASSERT_EQ(VariantChangeType(&result, &reference, 0, VT_R8), S_OK);
    EXPECT_EQ(result.dblVal, 41.0);

    // Clearing a reference frees nothing it points to.
    BSTR text = SysAllocString(u"kept");
    VARIANT textReference;
    VariantInit(&textReference);
    textReference.vt = VT_BYREF | VT_BSTR;
    textReference.pbstrVal = &text;
    ComVariant copy;
    // VariantCopyInd follows the pointer and allocates a string of its own, whereas VariantCopy
    // below copies only the pointer and keeps VT_BYREF.
    ASSERT_EQ(VariantCopyInd(&copy, &textReference), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text);
    EXPECT_EQ(com::BstrView(copy.bstrVal), u"kept");
    ComVariant shallow;
    ASSERT_EQ(VariantCopy(&shallow, &textReference), S_OK);
    EXPECT_EQ(shallow.vt, VT_BYREF | VT_BSTR);
    EXPECT_EQ(VariantClear(&textReference), S_OK);
    shallow.Clear();
    EXPECT_EQ(com::BstrView(text), u"kept");
    // Neither clear released the string, so the test still owns it and frees it here.
    SysFreeString(text);
}

} // namespace
