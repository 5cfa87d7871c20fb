#pragma once

#include "numrt/Array.h"

#include <string>
#include <vector>

namespace numrt {

// Storage behind an Array. Double, character and logical arrays keep their values as doubles
// (characters as UTF-16 code units, logicals as 0 and 1) so that one set of kernels serves all
// three; imaginary parts are kept apart and only while the array is complex. A cell keeps one
// array per element; a struct keeps, per element, one array per field in field order.
struct ArrayData
{
    ClassId cls = ClassId::Double;
    Dims dims;
    std::vector<double> re;
    std::vector<double> im;
    std::vector<Array> items;
    std::vector<std::string> fields;

    int numel() const { return static_cast<int>(dims.numel()); }
    bool complex() const { return !im.empty(); }
    bool numericLike() const { return cls != ClassId::Cell && cls != ClassId::Struct; }
    int itemsPerElement() const
    {
        return cls == ClassId::Struct ? static_cast<int>(fields.size()) : 1;
    }

    // Resizes the element storage to dims (values undefined until written).
    void allocate(Dims d);
};

// The largest number of elements an array may hold; larger sizes raise an error.
constexpr long long kMaxElements = 0x7fffffffLL;

// Checks a requested size and raises the run time's error when it is too large or negative.
Dims checkedDims(long long rows, long long cols, long long pages = 1);

// Copies element `from` of s to element `to` of d (same class; numeric parts widened).
void copyElement(const ArrayData& s, std::size_t from, ArrayData& d, std::size_t to);
// Fresh storage of s's class, fields and complexity with the given size.
std::shared_ptr<ArrayData> like(const ArrayData& s, Dims dims);

// Drops imaginary parts that are all exactly zero (results of arithmetic are real then).
void demote(ArrayData& d);

} // namespace numrt
