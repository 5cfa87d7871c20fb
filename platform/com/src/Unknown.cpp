/*
 * Two interface pointers name one object when their IUnknown pointers match, because COM fixes
 * that identity per object.
 */
#include "com/Unknown.h"

namespace com {

bool IsSameObject(IUnknown* a, IUnknown* b) noexcept
{
    if (a == nullptr || b == nullptr)
        return a == b;
    ComPtr<IUnknown> identityA = QueryAs<IUnknown>(a);
    ComPtr<IUnknown> identityB = QueryAs<IUnknown>(b);
    return identityA && identityA.Get() == identityB.Get();
}

} // namespace com
