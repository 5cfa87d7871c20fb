#pragma once

// The one set of conversions between the data model's safe arrays (doubles or floats, one or two
// dimensions, column-major), the numeric run time's arrays, the array library's CMklArray and
// the chart library's float and double arrays. Conversions that touch run-time arrays hold the
// numerical lock for their whole duration; the safe-array/CMklArray pair relies on the array
// library's own data lock.
//
// Shape rule from a safe array: one dimension of n gives an n x 1 column; two dimensions d1 x d2
// give d1 x d2, or, when d2 is more than 100, the transposed d2 x d1 (long series arrive as
// columns). Unsupported dimension counts or element types throw CNotSupportedException.
#include "arraymath/MklArray.h"
#include "numrt/Array.h"
#include "tesk/FloatArray.h"
#include "tesk/OleSafeArray.h"

#include <cstddef>

COleSafeArray& MatlabToSafeArray(const numrt::Array& source, COleSafeArray& dest);
COleSafeArray& MklToSafeArray(CMklArray& source, COleSafeArray& dest);
// The destination is left as it was when the source holds no elements.
numrt::Array& SafeArrayToMatlab(const VARIANT& source, numrt::Array& dest);
// An empty source gives an empty double array.
CMklArray& SafeArrayToMkl(const VARIANT& source, CMklArray& dest);
// An empty source gives a 0 x 0 real matrix.
numrt::Array& MklToMatlab(CMklArray& source, numrt::Array& dest);
CMklArray& MatlabToMkl(const numrt::Array& source, CMklArray& dest);

// 1 x n rows.
numrt::Array DoublesToMatlab(const double* values, int count);
numrt::Array FloatsToMatlab(const float* values, int count);
numrt::Array DoubleArrayToMatlab(const CDoubleArray& source);
numrt::Array FloatArrayToMatlab(const CFloatArray& source);

// Copies the real rows x columns doubles in storage order; throws CInvalidArgException when the
// buffer holds fewer. Returns the count copied.
std::size_t MatlabToDoubles(const numrt::Array& source, double* buffer, std::size_t capacity);
// A vector gives its values; any other shape gives size 0.
CDoubleArray& MatlabToDoubleArray(const numrt::Array& source, CDoubleArray& dest);
CFloatArray& MatlabToFloatArray(const numrt::Array& source, CFloatArray& dest);

// Upper bound - lower bound + 1 of dimension `dim` (1-based); 0 for an empty VARIANT.
int GetSafeArrayDimSize(const VARIANT& source, int dim);
