/*
 * Reads, overwrites or erases the elements of an array that a stored subscript list selects;
 * compound assignments fetch the selection, compute, then store through plain assignment.
 */
#include "numrt/Array.h"
#include "numrt/Ops.h"

namespace numrt {

Ref::Ref(Array& target, std::initializer_list<Index> subs) : target_(target), subs_(subs) {}

Ref& Ref::operator=(const Array& value)
{
    target_.subsasgn(subs_.data(), count(), value);
    return *this;
}

Ref& Ref::operator+=(const Array& value)
{
    return *this = get() + value;
}
Ref& Ref::operator-=(const Array& value)
{
    return *this = get() - value;
}

void Ref::erase()
{
    target_.subsdelete(subs_.data(), count());
}

} // namespace numrt
