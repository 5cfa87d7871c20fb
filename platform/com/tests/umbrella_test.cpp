// The umbrella header stands on its own.
#include "com/Com.h"

#include <gtest/gtest.h>

TEST(Umbrella, DeclaresTheWholeLayer)
{
    com::ComVariant value(LONG(1));
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_TRUE(IsEqualIID(IEnumVARIANT::iid, IID_IEnumVARIANT));
}
