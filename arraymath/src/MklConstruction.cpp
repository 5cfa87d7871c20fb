// Construction and shape functions.
#include "MklFunctionSupport.h"
#include "arraymath/MklFunctions.h"
#include "arraymath/MklKernels.h"
#include "mathkernel/Blas.h"

#include <climits>
#include <cmath>
#include <vector>


using namespace mkl::detail;

namespace mkl {

void error(const char* text)
{
    throw CMklException(MklUserError, text);
}

CMklArray find(const CMklVarargin& x)
{
    CMklArrayLock lock(x);
    lock.Lock();
    // Tested before the types, so an empty integer or complex array gives an empty result instead
    // of an exception.
    if (x.IsEmpty())
        return CMklArray();
    if (x.GetDataType() == MklInteger)
        throw CMklException(MklTypeError, 11u, "find");
    if (x.GetDataType() == MklComplex)
        throw CMklException(MklTypeError, 14u, "find");
    // Positions count over x's own shape, column after column.
    CMklArray X;
    PrepareOperand(x, X, MklDouble, "find");
    const int n = X.Length();
    std::vector<int> positions(static_cast<std::size_t>(n));
    int found;
    {
        Reader<double> in(X);
        found = findnz(positions.data(), in.get(), 1, n);
    }
    CMklArray result;
    if (found == 0)
        return result;
    // A row keeps its orientation, so four hits in a 1x9 array give 1x4; a column or a matrix
    // gives found x 1.
    if (x.Size(1) == 1)
        result.ReDim(1, found, MklInteger);
    else
        result.ReDim(found, 1, MklInteger);
    Writer<int> out(result);
    for (int k = 0; k < found; ++k)
        out[k] = positions[k];
    return result;
}

int any(const CMklVarargin& x)
{
    return !find(x).IsEmpty();
}

// Compares counts: for the elements 1, 0, 2 find returns two positions against a length of 3, so
// the answer is 0. As with any, the type limits of find apply.
int all(const CMklVarargin& x)
{
    return find(x).Length() == x.Length();
}

double pi()
{
    return std::acos(-1.0);
}

CMklArray empty()
{
    return CMklArray();
}

// The flip on the copy only changes its map; RemoveLazyOperations then rewrites the elements in
// the new order when the map is left transposed, so callers can read the block directly.
CMklArray transpose(const CMklArray& a)
{
    CMklArray t(a);
    t.TransposeInPlace();
    t.RemoveLazyOperations(MklNoType);
    return t;
}

int nextpow2(int n)
{
    if (n == 0)
        return 0;
    // Negating in long long keeps INT_MIN representable; its target of 2147483648 then fails the
    // INT_MAX test below. Both 5 and -5 give 8.
    const long long target = n < 0 ? -static_cast<long long>(n) : n;
    long long p = 1;
    while (p < target)
        p *= 2;
    if (p > INT_MAX)
        throw CMklException(MklIndexError, 3u);
    return static_cast<int>(p);
}

double nextpow2(double x)
{
    if (x == 0.0 || std::isnan(x))
        return 0.0;
    const double magnitude = std::fabs(x);
    // Beyond 2^62 the integer part no longer fits; the next power of two is the answer there.
    if (magnitude >= 4611686018427387904.0)
        return std::isinf(magnitude) ? magnitude : std::exp2(std::ceil(std::log2(magnitude)));
    const long long t = static_cast<long long>(magnitude);
    long long p = 1;
    // For t of 1 or more, stops at the largest power not above t: for 6 that is 4, which is below
    // 6 and so doubles to 8, while 8 stays 8. With t below 2^62 the product p * 2 cannot overflow.
    while (p * 2 <= t)
        p *= 2;
    return static_cast<double>(p < t ? 2 * p : p);
}

// Works on the element count, not the values: a 3x4 array gives the power for 12, which is 16.
int nextpow2(const CMklVarargin& x)
{
    return nextpow2(x.Size(1) * x.Size(2));
}

CMklArray zeros(int rows, int cols)
{
    return CMklArray(rows, cols, nullptr, nullptr);
}

CMklArray ones(int rows, int cols)
{
    CMklArray a = zeros(rows, cols);
    a.Assign(1.0);
    return a;
}

namespace {

// Builds one tall strip, m copies down, then repeats it n - 1 times to the right. With the column
// 1, 2 and m = n = 2, tallRows is 4, the first loops write 1 2 1 2, and the last loops copy these
// 4 elements to offsets 4 to 7. x must already hold elements of type T in plain column order.
template <class T> void Tile(const CMklArray& x, CMklArray& result, int m, int n)
{
    const int r = Rows(x), c = Cols(x);
    const long long tallRows = static_cast<long long>(m) * r;
    Reader<T> in(x);
    Writer<T> out(result);
    for (int j = 0; j < c; ++j)
        for (int copy = 0; copy < m; ++copy)
            for (int i = 0; i < r; ++i)
                out[j * tallRows + copy * r + i] = in[static_cast<long long>(j) * r + i];
    const long long block = tallRows * c;
    for (int copy = 1; copy < n; ++copy)
        for (long long k = 0; k < block; ++k)
            out[copy * block + k] = out[k];
}

} // namespace

CMklArray repmat(const CMklVarargin& x, int m, int n)
{
    CMklArrayLock lock(x);
    lock.Lock();
    // Counts below 1 are treated as 1, so m = 0 still gives one copy.
    m = m < 1 ? 1 : m;
    n = n < 1 ? 1 : n;
    CMklArray result = zeros(m * Rows(x), n * Cols(x));
    if (m == 1 && n == 1) {
        result.ChangeType(static_cast<MklDataType>(x.GetDataType()));
        result.Assign(x, 0);
        return result;
    }
    if (x.IsEmpty())
        return result;
    const MklDataType type = static_cast<MklDataType>(x.GetDataType());
    CMklArray X;
    PrepareOperand(x, X, type, "repmat");
    result.ChangeType(type);
    if (type == MklInteger)
        Tile<int>(X, result, m, n);
    else if (type == MklComplex)
        Tile<complexd>(X, result, m, n);
    else
        Tile<double>(X, result, m, n);
    return result;
}

namespace {

CMklArray Concatenate(int dim, const CMklVarargin* const* args)
{
    std::vector<const CMklArrayBase*> given;
    // DIN marks the first omitted argument, and whatever follows it is ignored. Without a DIN,
    // args must hold 16 entries.
    for (int k = 0; k < 16; ++k) {
        const CMklArrayBase* a = *args[k];
        if (a == &CMklArrayBase::DIN)
            break;
        given.push_back(a);
    }
    if (given.empty())
        return CMklArray();
    CMklOperandLocks locks(nullptr, 0, given.data(), static_cast<int>(given.size()));
    // dim 2 joins side by side: rows must agree; dim 1 joins one above the other.
    const int across = dim == 2 ? 1 : 2;
    const int along = dim == 2 ? 2 : 1;
    const int fixed = given.front()->Size(across);
    int total = 0;
    for (const CMklArrayBase* a : given) {
        if (a->Size(across) != fixed && !a->IsEmpty())
            throw CMklException(MklIndexError, 6u);
        total += a->Size(along);
    }
    CMklArray result = dim == 2 ? zeros(fixed, total) : zeros(total, fixed);
    // v counts the columns or rows already filled. Joining 2x2 and 2x3 side by side gives a 2x5
    // result, with spans 1 to 2 and then 3 to 5.
    int v = 0;
    for (const CMklArrayBase* a : given) {
        if (a->IsEmpty())
            continue;
        const int count = a->Size(along);
        // A wider argument widens the result; a narrower one (other than doubles into a
        // complex result) is refused by the assignment.
        if (dim == 2)
            result(All(), Span(v + 1, v + count)).Assign(a, 0);
        else
            result(Span(v + 1, v + count), All()).Assign(a, 0);
        v += count;
    }
    return result;
}

} // namespace

CMklArray horzcat(const CMklVarargin& a1, const CMklVarargin& a2, const CMklVarargin& a3,
                  const CMklVarargin& a4, const CMklVarargin& a5, const CMklVarargin& a6,
                  const CMklVarargin& a7, const CMklVarargin& a8, const CMklVarargin& a9,
                  const CMklVarargin& a10, const CMklVarargin& a11, const CMklVarargin& a12,
                  const CMklVarargin& a13, const CMklVarargin& a14, const CMklVarargin& a15,
                  const CMklVarargin& a16)
{
    const CMklVarargin* args[] = {&a1, &a2,  &a3,  &a4,  &a5,  &a6,  &a7,  &a8,
                                  &a9, &a10, &a11, &a12, &a13, &a14, &a15, &a16};
    return Concatenate(2, args);
}

CMklArray vertcat(const CMklVarargin& a1, const CMklVarargin& a2, const CMklVarargin& a3,
                  const CMklVarargin& a4, const CMklVarargin& a5, const CMklVarargin& a6,
                  const CMklVarargin& a7, const CMklVarargin& a8, const CMklVarargin& a9,
                  const CMklVarargin& a10, const CMklVarargin& a11, const CMklVarargin& a12,
                  const CMklVarargin& a13, const CMklVarargin& a14, const CMklVarargin& a15,
                  const CMklVarargin& a16)
{
    const CMklVarargin* args[] = {&a1, &a2,  &a3,  &a4,  &a5,  &a6,  &a7,  &a8,
                                  &a9, &a10, &a11, &a12, &a13, &a14, &a15, &a16};
    return Concatenate(1, args);
}

CMklArray cat(int dim, const CMklVarargin& a1, const CMklVarargin& a2, const CMklVarargin& a3,
              const CMklVarargin& a4, const CMklVarargin& a5, const CMklVarargin& a6,
              const CMklVarargin& a7, const CMklVarargin& a8, const CMklVarargin& a9,
              const CMklVarargin& a10, const CMklVarargin& a11, const CMklVarargin& a12,
              const CMklVarargin& a13, const CMklVarargin& a14, const CMklVarargin& a15,
              const CMklVarargin& a16)
{
    // Concatenate treats any value other than 2 as 1, so other values must be stopped here.
    if (dim != 1 && dim != 2)
        throw CMklException(MklIndexError, 6u);
    const CMklVarargin* args[] = {&a1, &a2,  &a3,  &a4,  &a5,  &a6,  &a7,  &a8,
                                  &a9, &a10, &a11, &a12, &a13, &a14, &a15, &a16};
    return Concatenate(dim, args);
}

// Joins side by side, putting zero rows under the shorter array first because horzcat needs equal
// row counts. With a 3x1 and b 1x2, b gets zeros(2, 2) below it and the result is 3x3.
CMklArray smartcat(const CMklArray& a, const CMklArray& b)
{
    if (a.IsEmpty())
        return CMklArray(b);
    if (b.IsEmpty())
        return CMklArray(a);
    if (Rows(b) < Rows(a))
        return horzcat(a, vertcat(b, zeros(Rows(a) - Rows(b), Cols(b))));
    if (Rows(a) < Rows(b))
        return horzcat(vertcat(a, zeros(Rows(b) - Rows(a), Cols(a))), b);
    return horzcat(a, b);
}

namespace {

CMklArray Part(const CMklVarargin& x, int part, const char* name)
{
    CMklArrayLock lock(x);
    lock.Lock();
    // The type test comes before the empty test, so even an empty integer array is refused, unlike
    // in find.
    if (x.GetDataType() == MklInteger)
        throw CMklException(MklTypeError, 11u, name);
    if (x.GetDataType() == MklDouble) {
        CMklArray copy;
        if (part == 0)
            x.CopyTo(copy);
        return copy;
    }
    CMklArray result;
    if (x.IsEmpty())
        return result;
    CMklArray X;
    PrepareOperand(x, X, MklComplex, name);
    result.ReDim(Rows(X), Cols(X), MklDouble);
    Reader<complexd> in(X);
    Writer<double> out(result);
    // Reads the complex block as pairs of doubles, real part first: for 1+2i, 3+4i the doubles are
    // 1 2 3 4, and part = 1 with a step of 2 picks 2 and 4.
    mathkernel::dcopy(X.Length(), reinterpret_cast<const double*>(in.get()) + part, 2, out.get(),
                      1);
    return result;
}

} // namespace

CMklArray real(const CMklVarargin& x)
{
    return Part(x, 0, "real");
}

CMklArray imag(const CMklVarargin& x)
{
    return Part(x, 1, "imag");
}

CMklArray conj(const CMklVarargin& x)
{
    CMklArrayLock lock(x);
    lock.Lock();
    CMklArray result;
    // Values without an imaginary part are their own conjugate, so integers pass here although
    // real and imag refuse them.
    if (x.GetDataType() != MklComplex || x.IsEmpty()) {
        x.CopyTo(result);
        return result;
    }
    PrepareOperand(x, result, MklComplex, "conj");
    Writer<complexd> out(result);
    // Starting one double in and stepping by 2 touches only the imaginary parts: 1, 2, 3, 4
    // becomes 1, -2, 3, -4.
    mathkernel::dscal(result.Length(), -1.0, reinterpret_cast<double*>(out.get()) + 1, 2);
    return result;
}

} // namespace mkl
