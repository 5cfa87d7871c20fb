#pragma once

// Argument checks and element access shared by the cepstrum, transform and prototype
// operations (rceps ... lp2bs, datawrap).

#include <numrt/Numrt.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace rindle::xform {

using Complex = std::complex<double>;
using ComplexVector = std::vector<Complex>;

// Double or logical: the operations compute on the values.
inline void requireNumeric(const numrt::Array& a, const char* what)
{
    if (!(a.isNumeric() || a.isLogical()))
        numrt::error("%s must be numeric.", numrt::Array(what));
}

inline void requireNumericVector(const numrt::Array& a, const char* what)
{
    requireNumeric(a, what);
    if (a.isEmpty() || !a.isVector() || a.ndims() > 2)
        numrt::error("%s must be a non-empty vector.", numrt::Array(what));
}

// A real finite whole number of at least `lowest`, given as one value.
inline int integerScalar(const numrt::Array& a, const char* what, int lowest)
{
    requireNumeric(a, what);
    if (a.numel() != 1 || a.isComplex())
        numrt::error("%s must be a real scalar.", numrt::Array(what));
    const double v = a.value(1);
    if (!std::isfinite(v) || v != std::floor(v) || v < lowest || v > 1e9)
        numrt::error("%s must be a whole number of at least %d.", numrt::Array(what),
                     numrt::Array(lowest));
    return static_cast<int>(v);
}

inline Complex complexScalar(const numrt::Array& a, const char* what)
{
    requireNumeric(a, what);
    if (a.numel() != 1)
        numrt::error("%s must be a scalar.", numrt::Array(what));
    return a.complexValue(1);
}

inline ComplexVector complexValues(const numrt::Array& a)
{
    ComplexVector v(static_cast<std::size_t>(a.numel()));
    for (int k = 1; k <= a.numel(); ++k)
        v[static_cast<std::size_t>(k - 1)] = a.complexValue(k);
    return v;
}

// An array of the given size from column-major values; real when no imaginary part is set.
inline numrt::Array fromComplex(const ComplexVector& v, int rows, int cols)
{
    numrt::Array a(numrt::ClassId::Double, {rows, cols});
    bool complexValued = false;
    for (const Complex& c : v)
        complexValued = complexValued || c.imag() != 0.0;
    double* re = v.empty() ? nullptr : a.mutableRealData();
    for (std::size_t k = 0; k < v.size(); ++k)
        re[k] = v[k].real();
    if (complexValued) {
        double* im = a.mutableImagData();
        for (std::size_t k = 0; k < v.size(); ++k)
            im[k] = v[k].imag();
    }
    return a;
}

inline numrt::Array fromReal(const std::vector<double>& v, int rows, int cols)
{
    numrt::Array a(numrt::ClassId::Double, {rows, cols});
    if (!v.empty()) {
        double* re = a.mutableRealData();
        for (std::size_t k = 0; k < v.size(); ++k)
            re[k] = v[k];
    }
    return a;
}

} // namespace rindle::xform
