/*
 * Copies a list of doubles into an n by 1 array; an empty list gives zero rows.
 */
#pragma once

#include <numrt/Ops.h>

#include <algorithm>
#include <vector>

// A column holding the values.
inline numrt::Array columnOf(const std::vector<double>& values)
{
    numrt::Array c = numrt::zeros(static_cast<int>(values.size()), 1);
    if (!values.empty())
        std::copy(values.begin(), values.end(), c.mutableRealData());
    return c;
}
