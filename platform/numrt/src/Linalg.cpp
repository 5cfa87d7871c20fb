#include "numrt/Linalg.h"

#include "numrt/Error.h"
#include "numrt/Ops.h"

namespace numrt {

Array mldivide(const Array& a, const Array& b)
{
    if (a.numel() == 1)
        return rdivide(b, a);
    error("Matrix division is not available yet.");
}

Array mrdivide(const Array& b, const Array& a)
{
    if (a.numel() == 1)
        return rdivide(b, a);
    return mldivide(a.transpose(), b.transpose()).transpose();
}

Array inv(const Array& a)
{
    if (a.numel() == 1)
        return rdivide(1.0, a);
    error("Matrix inverse is not available yet.");
}

Array det(const Array& a)
{
    if (a.numel() == 1)
        return a;
    error("Matrix determinant is not available yet.");
}

} // namespace numrt
