/*
 * Small helpers for calls whose optional arguments arrive as pointers, and for creating and
 * freeing heap-held arrays.
 */
#include "numrt/Call.h"

#include "numrt/Error.h"

namespace numrt {

int countInputs(std::initializer_list<const Array*> inputs)
{
    int n = 0, k = 0;
    for (const Array* input : inputs) {
        ++k;
        // The last non-null position wins, so {a, null, c} counts as 3.
        if (input)
            n = k;
    }
    return n;
}

const Array& required(const Array* input, const char* name)
{
    if (!input)
        undefinedVariable(name);
    return *input;
}

Array* newArray(Array value)
{
    return new Array(std::move(value));
}
void destroyArray(Array* array)
{
    delete array;
}

} // namespace numrt
