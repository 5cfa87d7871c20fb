/*
 * Inserts another array's elements by opening a zeroed gap and then filling it.
 */
#include "tesk/FloatArray.h"

void CFloatArray::InsertAt(int index, const CFloatArray* source)
{
    if (source == nullptr || source->GetSize() <= 0)
        return;
    const int count = source->GetSize();
    InsertAt(index, 0.0f, count);
    for (int i = 0; i < count; ++i)
        SetAt(index + i, source->GetAt(i));
}
