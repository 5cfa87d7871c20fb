/*
 * Inserts another array's elements by opening a gap of that size and then filling it.
 */
#include "tesk/FloatArray.h"

void CDoubleArray::InsertAt(int index, const CDoubleArray* source)
{
    if (source == nullptr || source->GetSize() <= 0)
        return;
    const int count = source->GetSize();
    InsertAt(index, source->GetAt(0), count);
    for (int i = 0; i < count; ++i)
        SetAt(index + i, source->GetAt(i));
}
