#pragma once

// Helpers for entry points that pass arrays by pointer: inputs are lent (nullptr when omitted),
// results are new arrays owned by the caller.

#include "numrt/Array.h"

#include <initializer_list>

namespace numrt {

// The number of inputs given: omitted inputs at the end do not count.
int countInputs(std::initializer_list<const Array*> inputs);

// The input, or the run time's undefined-variable error naming it when it was omitted.
const Array& required(const Array* input, const char* name);

// The input, or its default when it was omitted.
inline Array valueOr(const Array* input, const Array& fallback)
{
    return input ? *input : fallback;
}

// A result handed to the caller, who frees it with destroyArray.
Array* newArray(Array value);
void destroyArray(Array* array);

} // namespace numrt
