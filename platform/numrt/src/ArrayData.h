#pragma once

#include "numrt/Array.h"

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace numrt {

// Element storage is aligned for the vector units (and FFTW's SIMD plans); resize() leaves new
// doubles uninitialised, so kernels that write every element skip a zeroing pass.
template <class T> struct AlignedAllocator
{
    using value_type = T;
    static constexpr std::align_val_t kAlignment{64};

    AlignedAllocator() = default;
    template <class U> AlignedAllocator(const AlignedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        return static_cast<T*>(::operator new(n * sizeof(T), kAlignment));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, kAlignment); }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U> bool operator==(const AlignedAllocator<U>&) const noexcept { return true; }
};

using Doubles = std::vector<double, AlignedAllocator<double>>;

// Storage behind an Array. Double, character and logical arrays keep their values as doubles
// (characters as UTF-16 code units, logicals as 0 and 1) so that one set of kernels serves all
// three; imaginary parts are kept apart and only while the array is complex. A cell keeps one
// array per element; a struct keeps, per element, one array per field in field order.
struct ArrayData
{
    ClassId cls = ClassId::Double;
    Dims dims;
    Doubles re;
    Doubles im;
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
// Copies elements from ... from + count - 1 of s to elements to ... of d, as copyElement.
void copyElements(const ArrayData& s, std::size_t from, ArrayData& d, std::size_t to,
                  std::size_t count);
// Copies elements base + pos[k] of s to elements to + k of d, k = 0 ... count - 1, as copyElement.
void copyPositions(const ArrayData& s, const int* pos, int count, ArrayData& d, std::size_t to,
                   std::size_t base = 0);
// Fresh storage of s's class, fields and complexity with the given size.
std::shared_ptr<ArrayData> like(const ArrayData& s, Dims dims);

// Drops imaginary parts that are all exactly zero (results of arithmetic are real then).
void demote(ArrayData& d);

} // namespace numrt
