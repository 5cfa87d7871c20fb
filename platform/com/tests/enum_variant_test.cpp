/*
 * Checks enumerators that hand out VARIANTs through a cursor. Most of the cases run on a fixed
 * list of the LONG 1, the string "two" and the double 3.0, which Next, Skip, Reset and Clone move
 * through. One case changes the source list after creation, and another derives from
 * VariantEnumeratorBase with an ItemAt that fails on purpose. A test builds its own enumerator, so
 * no cursor position carries over from one to the next.
 */
#include "com/Bstr.h"
#include "com/EnumVariant.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using com::ComPtr;
using com::ComVariant;

ComPtr<IEnumVARIANT> ThreeItems()
{
    std::vector<ComVariant> items;
    items.emplace_back(LONG(1));
    items.emplace_back(u"two");
    items.emplace_back(3.0);
    ComPtr<IEnumVARIANT> enumerator;
    EXPECT_EQ(com::CreateVariantEnumerator(items, enumerator.Put()), S_OK);
    return enumerator;
}

TEST(EnumVariant, NextGivesSFalseWhenItRunsOut)
{
    ComPtr<IEnumVARIANT> e = ThreeItems();
    VARIANT items[2];
    ULONG fetched = 99;
    ASSERT_EQ(e->Next(2, items, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(items[0].lVal, 1);
    EXPECT_EQ(com::BstrView(items[1].bstrVal), u"two");
    VariantClear(&items[0]);
    VariantClear(&items[1]);

    // One item is left when two are asked for, so only items[0] is filled and only it needs
    // clearing.
    ASSERT_EQ(e->Next(2, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(items[0].dblVal, 3.0);
    VariantClear(&items[0]);
    // The count may be null when one item is asked for, because S_OK or S_FALSE already tells
    // whether it came. With two items, as in the last check below, a null count is refused.
    ASSERT_EQ(e->Next(1, items, nullptr), S_FALSE);
    ASSERT_EQ(e->Next(1, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    EXPECT_EQ(e->Next(0, nullptr, &fetched), S_OK);
    EXPECT_EQ(e->Next(2, items, nullptr), E_INVALIDARG);
}

TEST(EnumVariant, SkipResetAndClone)
{
    ComPtr<IEnumVARIANT> e = ThreeItems();
    EXPECT_EQ(e->Skip(2), S_OK);
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(e->Clone(clone.Put()), S_OK);
    EXPECT_EQ(e->Skip(2), S_FALSE); // only one left

    ComVariant item;
    ASSERT_EQ(clone->Next(1, &item, nullptr), S_OK); // the clone kept its place
    EXPECT_EQ(item.dblVal, 3.0);
    EXPECT_EQ(e->Reset(), S_OK);
    item.Clear();
    ASSERT_EQ(e->Next(1, &item, nullptr), S_OK);
    EXPECT_EQ(item.lVal, 1);
    EXPECT_EQ(e->Skip(0), S_OK);
}

TEST(EnumVariant, SnapshotIsIndependentOfTheSource)
{
    std::vector<ComVariant> items;
    items.emplace_back(u"before");
    ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(com::CreateVariantEnumerator(items, e.Put()), S_OK);
    // Both the element and the vector change after creation, so getting "before" back proves the
    // enumerator holds its own copy of the string.
    items[0] = ComVariant(u"after");
    items.clear();
    ComVariant item;
    ASSERT_EQ(e->Next(1, &item, nullptr), S_OK);
    EXPECT_EQ(com::BstrView(item.bstrVal), u"before");

    ComPtr<IEnumVARIANT> empty;
    ASSERT_EQ(com::CreateVariantEnumerator(nullptr, 0, empty.Put()), S_OK);
    ComVariant none;
    EXPECT_EQ(empty->Next(1, &none, nullptr), S_FALSE);
    EXPECT_EQ(none.vt, VT_EMPTY);
}

// An enumerator whose element 1 cannot be had.
class BrokenEnumerator final : public com::VariantEnumeratorBase
{
protected:
    HRESULT ItemAt(ULONG index, VARIANT* item) override
    {
        if (index == 1)
            return E_UNEXPECTED;
        // Ends the sequence after index 2, so index 1 is the only position that gives an error.
        if (index > 2)
            return S_FALSE;
        item->vt = VT_BSTR;
        item->bstrVal = SysAllocString(u"held");
        return S_OK;
    }
    HRESULT CreateClone(VariantEnumeratorBase** copy) override
    {
        *copy = new BrokenEnumerator;
        return S_OK;
    }
};

TEST(EnumVariant, FailureHandsNothingOutAndKeepsThePlace)
{
    ComPtr<IEnumVARIANT> e(new BrokenEnumerator);
    VARIANT items[3];
    ULONG fetched = 5;
    // Index 0 yields a string and index 1 fails, so the whole call fails with a count of 0. The
    // cursor stays at index 0, which is why the next call gets "held".
    EXPECT_EQ(e->Next(3, items, &fetched), E_UNEXPECTED);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(items[0].vt, VT_EMPTY); // the string fetched first was given back
    ComVariant first;
    ASSERT_EQ(e->Next(1, &first, nullptr), S_OK);
    EXPECT_EQ(com::BstrView(first.bstrVal), u"held");
    // The cursor now stands at index 1, so Skip has to report that element's error instead of
    // stepping over it.
    EXPECT_EQ(e->Skip(1), E_UNEXPECTED);
}

} // namespace
