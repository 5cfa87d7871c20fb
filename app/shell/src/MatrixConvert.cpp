/*
 * Copies numeric matrices between COM safe arrays, MKL arrays, numrt arrays and flat buffers of
 * doubles or floats. Matrix elements run down the columns on both sides, so most conversions are
 * one block copy. For a safe array source, ShapeOf first checks the type and settles the shape,
 * then ReadSafeElements copies by that shape. Conversions that touch a numrt array hold the
 * numeric lock, which has to nest because MatlabToSafeArray takes it again through
 * MatlabToDoubles.
 */
#include "shell/MatrixConvert.h"

#include "shell/NumericLock.h"

#include <algorithm>
#include <cstring>

using numrt::Array;

namespace {

// The shape a safe array converts to and where each of its elements goes.
struct SafeShape
{
    int rows = 0;
    int cols = 0;
    bool transpose = false; // storage of d1 x d2 becomes d2 x d1
    VARTYPE type = VT_EMPTY;
    // Borrowed from the source VARIANT, which has to outlive the shape.
    SAFEARRAY* array = nullptr;
};

SAFEARRAY* ArrayOf(const VARIANT& v)
{
    // With VT_BYREF the union holds a pointer to the array pointer, so reading parray would be
    // wrong; such a VARIANT counts as holding no array.
    if (!(v.vt & VT_ARRAY) || (v.vt & VT_BYREF))
        return nullptr;
    return v.parray;
}

int DimSize(SAFEARRAY* array, UINT dim)
{
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, dim, &lower)) ||
        FAILED(SafeArrayGetUBound(array, dim, &upper)))
        return 0;
    // Both bounds are inclusive: 0 and 9 give 10 elements, and an empty dimension with bounds 0
    // and -1 gives 0.
    return static_cast<int>(upper - lower + 1);
}

// Null shape (rows x cols 0) when the source holds no elements.
SafeShape ShapeOf(const VARIANT& source)
{
    SafeShape shape;
    if (source.vt == VT_EMPTY)
        return shape;
    SAFEARRAY* array = ArrayOf(source);
    if (!array)
        throw CNotSupportedException();
    const UINT dims = SafeArrayGetDim(array);
    if (dims != 1 && dims != 2)
        throw CNotSupportedException();
    const VARTYPE type = static_cast<VARTYPE>(source.vt & VT_TYPEMASK);
    if (type != VT_R8 && type != VT_R4)
        throw CNotSupportedException();
    // The elements are read as the VARIANT's type says: the array must hold that type.
    VARTYPE stored = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &stored)) || stored != type ||
        SafeArrayGetElemsize(array) != (type == VT_R8 ? sizeof(double) : sizeof(float)))
        throw CNotSupportedException();
    shape.type = type;
    shape.array = array;
    if (dims == 1) {
        shape.rows = DimSize(array, 1);
        // A one-dimensional array becomes a single column; an empty one becomes 0 x 0.
        shape.cols = shape.rows > 0 ? 1 : 0;
        return shape;
    }
    const int d1 = DimSize(array, 1), d2 = DimSize(array, 2);
    if (d1 == 0 || d2 == 0)
        return shape;
    // A second dimension above 100 is taken as the long side and turned into rows: 2 x 4096
    // becomes 4096 x 2, while 4096 x 2 stays as it is. The limit is strict, so 2 x 100 is not
    // turned. The first dimension plays no part in the choice, so 4096 x 200 is turned as well.
    if (d2 > 100) {
        shape.rows = d2;
        shape.cols = d1;
        // A single row lies in memory exactly like a single column, so only the shape changes and
        // the plain copy will do.
        shape.transpose = d1 > 1;
    } else {
        shape.rows = d1;
        shape.cols = d2;
    }
    return shape;
}

// Ends the safe array's data access on every way out.
class SafeAccess
{
public:
    explicit SafeAccess(SAFEARRAY* array) : m_pArray(array)
    {
        const HRESULT hr = SafeArrayAccessData(array, &m_pData);
        // When a constructor throws, the destructor does not run, so a failed access is not ended
        // by mistake.
        if (FAILED(hr))
            throw COleException(hr);
    }
    ~SafeAccess() { SafeArrayUnaccessData(m_pArray); }
    SafeAccess(const SafeAccess&) = delete;
    SafeAccess& operator=(const SafeAccess&) = delete;
    void* data() const { return m_pData; }

private:
    SAFEARRAY* m_pArray;
    void* m_pData = nullptr;
};

// Pairs AccessData with UnaccessData on every way out. It keeps a reference, so the array has to
// outlive it.
class MklAccess
{
public:
    template <class T> MklAccess(CMklArray& array, T** data) : m_array(array)
    {
        array.AccessData(data);
    }
    ~MklAccess() { m_array.UnaccessData(); }
    MklAccess(const MklAccess&) = delete;
    MklAccess& operator=(const MklAccess&) = delete;

private:
    CMklArray& m_array;
};

// The safe array's elements as doubles in the destination's column-major order.
void ReadSafeElements(const SafeShape& shape, double* dest)
{
    SafeAccess access(shape.array);
    const std::size_t n =
        static_cast<std::size_t>(shape.rows) * static_cast<std::size_t>(shape.cols);
    const auto value = [&](std::size_t k) {
        return shape.type == VT_R8
                   ? static_cast<const double*>(access.data())[k]
                   : static_cast<double>(static_cast<const float*>(access.data())[k]);
    };
    if (!shape.transpose) {
        // Stored doubles are copied as one block; floats have to be widened one at a time.
        if (shape.type == VT_R8)
            std::memcpy(dest, access.data(), n * sizeof(double));
        else
            for (std::size_t k = 0; k < n; ++k)
                dest[k] = value(k);
        return;
    }
    // Source d1 x d2 (d1 = shape.cols) read down its columns; destination d2 x d1.
    const std::size_t d1 = static_cast<std::size_t>(shape.cols),
                      d2 = static_cast<std::size_t>(shape.rows);
    // With d1 = 2 and d2 = 200, source element i = 1, j = 3 is read at 1 + 3 * 2 = 7 and written
    // at 3 + 1 * 200 = 203, which is row 3 of column 1.
    for (std::size_t j = 0; j < d2; ++j)
        for (std::size_t i = 0; i < d1; ++i)
            dest[j + i * d2] = value(i + j * d1);
}

void CreateDoubles(COleSafeArray& dest, int rows, int cols)
{
    dest.Clear();
    // Each bound is an element count followed by a lower bound of 0. A single column is created
    // one-dimensional, the form ShapeOf turns back into a column.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 0}, {static_cast<ULONG>(cols), 0}};
    dest.Create(VT_R8, cols == 1 ? 1 : 2, bounds);
}

template <class Dest> Dest& VectorToArray(const Array& source, Dest& dest)
{
    CNumericLockScope lock;
    // Only a row or a column can be flattened. A true matrix, and also a 0 x 0 array, gives an
    // empty destination instead of an error.
    if (source.rows() != 1 && source.cols() != 1) {
        dest.SetSize(0, -1);
        return dest;
    }
    const int n = source.rows() * source.cols();
    dest.SetSize(n, -1);
    const double* values = source.realData();
    for (int k = 0; k < n; ++k)
        dest.GetData()[k] =
            static_cast<typename std::remove_pointer_t<decltype(dest.GetData())>>(values[k]);
    return dest;
}

template <class T> Array RowFrom(const T* values, int count)
{
    CNumericLockScope lock;
    // A negative count gives a 1 x 0 row, and the loop below then does not run.
    Array row(numrt::ClassId::Double, numrt::Dims{1, std::max(count, 0), 1});
    double* data = row.mutableRealData();
    for (int k = 0; k < count; ++k)
        data[k] = static_cast<double>(values[k]);
    return row;
}

} // namespace

int GetSafeArrayDimSize(const VARIANT& source, int dim)
{
    SAFEARRAY* array = ArrayOf(source);
    // Dimensions count from 1. A missing array, a by-reference one or an unknown dimension gives 0
    // instead of an exception.
    if (source.vt == VT_EMPTY || !array || dim < 1)
        return 0;
    return DimSize(array, static_cast<UINT>(dim));
}

std::size_t MatlabToDoubles(const Array& source, double* buffer, std::size_t capacity)
{
    CNumericLockScope lock;
    const std::size_t n =
        static_cast<std::size_t>(source.rows()) * static_cast<std::size_t>(source.cols());
    // Tested before the arguments, so an empty source is accepted even with a null buffer.
    if (n == 0)
        return 0;
    if (!buffer || capacity < n || !source.isNumeric())
        throw CInvalidArgException();
    // Only the real part is copied; an imaginary part is dropped.
    std::memcpy(buffer, source.realData(), n * sizeof(double));
    return n;
}

COleSafeArray& MatlabToSafeArray(const Array& source, COleSafeArray& dest)
{
    CNumericLockScope lock;
    const int rows = source.rows(), cols = source.cols();
    CreateDoubles(dest, rows, cols);
    // The destination already has its zero extent here, and there are no elements to access.
    if (rows * cols == 0)
        return dest;
    SafeAccess access(dest.GetArray());
    MatlabToDoubles(source, static_cast<double*>(access.data()),
                    static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    return dest;
}

COleSafeArray& MklToSafeArray(CMklArray& source, COleSafeArray& dest)
{
    const int rows = source.Size(1), cols = source.Size(2);
    CreateDoubles(dest, rows, cols);
    if (rows * cols == 0)
        return dest;
    SafeAccess access(dest.GetArray());
    double* values = nullptr;
    // Declared after the safe array's access, so it is released first.
    MklAccess mkl(source, &values);
    std::memcpy(access.data(), values,
                static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * sizeof(double));
    return dest;
}

Array& SafeArrayToMatlab(const VARIANT& source, Array& dest)
{
    CNumericLockScope lock;
    const SafeShape shape = ShapeOf(source);
    // An empty source leaves the destination as it was, unlike SafeArrayToMkl, which has emptied
    // it by this point.
    if (shape.rows * shape.cols == 0)
        return dest;
    Array result(numrt::ClassId::Double, numrt::Dims{shape.rows, shape.cols, 1});
    ReadSafeElements(shape, result.mutableRealData());
    // Assigned only once the copy is complete, so an exception on the way leaves the old contents
    // in place.
    dest = result;
    return dest;
}

CMklArray& SafeArrayToMkl(const VARIANT& source, CMklArray& dest)
{
    // Emptied before the source is examined, so the destination is also empty when ShapeOf throws.
    dest.ReDim(0, 0, MklDouble);
    dest.ChangeType(MklDouble);
    const SafeShape shape = ShapeOf(source);
    if (shape.rows * shape.cols == 0)
        return dest;
    std::vector<double> values(static_cast<std::size_t>(shape.rows) *
                               static_cast<std::size_t>(shape.cols));
    ReadSafeElements(shape, values.data());
    dest = CMklArray(shape.rows, shape.cols, values.data(), nullptr);
    return dest;
}

Array& MklToMatlab(CMklArray& source, Array& dest)
{
    CNumericLockScope lock;
    dest = Array(numrt::ClassId::Double, numrt::Dims{0, 0, 1});
    if (source.IsEmpty())
        return dest;
    const int rows = source.Size(1), cols = source.Size(2);
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    Array result(numrt::ClassId::Double, numrt::Dims{rows, cols, 1});
    // The MKL side stores each complex element as a re, im pair while numrt keeps two separate
    // blocks, so the values are split one by one. Real data needs no splitting and goes over as a
    // block.
    if (source.GetDataType() == MklComplex) {
        complexd* values = nullptr;
        MklAccess access(source, &values);
        double* re = result.mutableRealData();
        double* im = result.mutableImagData();
        for (std::size_t k = 0; k < n; ++k) {
            re[k] = values[k].re;
            im[k] = values[k].im;
        }
    } else {
        double* values = nullptr;
        MklAccess access(source, &values);
        std::memcpy(result.mutableRealData(), values, n * sizeof(double));
    }
    dest = result;
    return dest;
}

CMklArray& MatlabToMkl(const Array& source, CMklArray& dest)
{
    CNumericLockScope lock;
    dest.ReDim(0, 0, MklDouble);
    const int rows = source.rows(), cols = source.cols();
    // A non-numeric source gives an empty double array here, where MatlabToDoubles throws.
    if (rows * cols == 0 || !source.isNumeric()) {
        dest.ChangeType(MklDouble);
        return dest;
    }
    dest = CMklArray(rows, cols, source.realData(), source.imagData());
    return dest;
}

Array DoublesToMatlab(const double* values, int count)
{
    // A null pointer gives an empty row whatever the count says.
    return RowFrom(values, values ? count : 0);
}

Array FloatsToMatlab(const float* values, int count)
{
    return RowFrom(values, values ? count : 0);
}

Array DoubleArrayToMatlab(const CDoubleArray& source)
{
    return RowFrom(source.GetData(), source.GetSize());
}

Array FloatArrayToMatlab(const CFloatArray& source)
{
    return RowFrom(source.GetData(), source.GetSize());
}

CDoubleArray& MatlabToDoubleArray(const Array& source, CDoubleArray& dest)
{
    return VectorToArray(source, dest);
}

CFloatArray& MatlabToFloatArray(const Array& source, CFloatArray& dest)
{
    return VectorToArray(source, dest);
}
