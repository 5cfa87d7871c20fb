/*
 * Implements the owning array, which pairs a reference to a CMklData block with an orientation in
 * m_map. Assigning one array to another shares the block and raises its owner count; operations
 * that write first obtain a block of their own, so other owners keep their values. Raw element
 * pointers are bracketed by AccessData and UnaccessData, which nest and hold the array's lock in
 * between. The CreateSubArray overloads build views that refer to the block and leave the array
 * locked. Public operations take the operand locks first, since their steps read sizes and owner
 * counts that must not change midway.
 */
#include "arraymath/MklArray.h"

#include "MklOperandLocks.h"
#include "arraymath/MklException.h"
#include "common/SorvanException.h"
#include "mathkernel/Blas.h"

#include <algorithm>
#include <cstring>

MKL_IMPLEMENT_RUNTIME_CLASS(CMklArray, CMklArrayBase)

namespace {

// An index range helper for the library's own use (client code derives its own).
struct Span : CMklRange
{
    explicit Span(int i) : CMklRange(i) {}
    Span(int start, int inc, int end, MklRangeType type) : CMklRange(start, inc, end, type) {}
};

// The owner count is separate from the reference count: it tells how many arrays use the block as
// their data. The block comes back with one owner already counted, so the array that stores it
// must not call AddOwner again.
TInstancePtr<CMklData> NewOwnedBlock()
{
    TInstancePtr<CMklData> block(new CMklData);
    block->AddOwner();
    return block;
}

} // namespace

CMklArray::CMklArray()
{
    m_data = NewOwnedBlock();
}

// Delegating to the default constructor means the object counts as constructed before the body
// runs, so if the body throws, the destructor still gives up the block's ownership.
CMklArray::CMklArray(double x) : CMklArray()
{
    m_data->SetDim(1, 1);
    *static_cast<double*>(const_cast<void*>(m_data->RawPointer())) = x;
}

CMklArray::CMklArray(complexd z) : CMklArray()
{
    // The type is set while the block is empty, so there are no elements to convert and SetDim
    // sizes the storage for complex elements.
    m_data->SetDataType(MklComplex);
    m_data->SetDim(1, 1);
    *static_cast<complexd*>(const_cast<void*>(m_data->RawPointer())) = z;
}

// Takes column-major data with separate real and imaginary parts. Either pointer may be null:
// without im the array is real, and a null re leaves the real parts as SetDim made them.
CMklArray::CMklArray(int rows, int cols, const double* re, const double* im) : CMklArray()
{
    if (rows < 0 || cols < 0)
        throw CMklException(MklIndexError, 3u);
    if (im)
        m_data->SetDataType(MklComplex);
    m_data->SetDim(rows, cols);
    if (m_data->IsEmpty())
        return;
    const int n = rows * cols;
    void* p = const_cast<void*>(m_data->RawPointer());
    if (im) {
        // Complex elements are interleaved, so each part is copied with a step of 2. With re = {1,
        // 2} and im = {3, 4} the block holds 1, 3, 2, 4.
        double* z = static_cast<double*>(p);
        if (re)
            mathkernel::dcopy(n, re, 1, z, 2);
        mathkernel::dcopy(n, im, 1, z + 1, 2);
    } else if (re) {
        std::memcpy(p, re, static_cast<std::size_t>(n) * sizeof(double));
    }
}

CMklArray::CMklArray(const CMklArray& other) : CMklArrayBase(other)
{
    // This block is a placeholder: Assign gives it up and joins the other array's block as a
    // further owner, so no elements are copied.
    m_data = NewOwnedBlock();
    Assign(&other);
}

CMklArray::CMklArray(const CMklSubArray& view) : CMklArray()
{
    Assign(&view);
}

CMklArray::CMklArray(const CMklRange& range) : CMklArray()
{
    Assign(range);
}

CMklArray::~CMklArray()
{
    // Gives up ownership only. The reference is dropped by m_data itself, so a view that still
    // refers to the block keeps it alive. Without this step the remaining owners would go on
    // copying a block that is no longer shared.
    if (m_data)
        m_data->ReleaseOwner();
}

CMklArray& CMklArray::operator=(double x)
{
    return Assign(x);
}

CMklArray& CMklArray::operator=(complexd z)
{
    return Assign(z);
}

CMklArray& CMklArray::operator=(const CMklArray& other)
{
    return Assign(&other);
}

CMklArray& CMklArray::operator=(const CMklSubArray& view)
{
    return Assign(&view);
}

CMklArray& CMklArray::operator=(const CMklRange& range)
{
    return Assign(range);
}

// Shares the source's block instead of copying elements; the copy is made later, by whichever
// owner writes first.
CMklArray& CMklArray::Assign(const CMklArray* src)
{
    if (!src)
        throw CSorvanException(CSorvanException::kMissingObject);
    if (src == this)
        return *this;
    CMklOperandLocks locks{this, src};
    CMklData* block = src->GetRawData();
    if (!block)
        throw CSorvanException(CSorvanException::kMissingObject);
    // When both arrays already use the same block, as in a = a.Transpose(), the owner count must
    // stay as it is and the orientation alone changes.
    if (block != m_data.get()) {
        block->AddOwner();
        if (m_data)
            m_data->ReleaseOwner();
        m_data = block;
    }
    m_map[1] = src->m_map[1];
    m_map[2] = src->m_map[2];
    return *this;
}

// Accepts any array object. A view is recognised by its run-time class, which makes the
// static_cast below valid, and is read through a private copy.
CMklArray& CMklArray::Assign(const CMklArrayBase* src, int allowGrow)
{
    if (!src)
        throw CSorvanException(CSorvanException::kMissingObject);
    if (src->IsKindOf(&CMklSubArray::classCMklSubArray)) {
        CMklOperandLocks locks{src, this};
        CMklSubArray copy(*static_cast<const CMklSubArray*>(src));
        // InitRHS prepares the view for reading and may change it, so it runs on the copy and the
        // const source stays untouched.
        copy.InitRHS();
        RawAssign(&copy, allowGrow);
        return *this;
    }
    RawAssign(src, allowGrow);
    return *this;
}

CMklArray& CMklArray::Assign(const CMklSubArray* src)
{
    if (!src)
        throw CSorvanException(CSorvanException::kMissingObject);
    CMklOperandLocks locks{this, src};
    CMklSubArray copy(*src);
    copy.InitRHS();
    RawAssign(&copy, 1);
    return *this;
}

// Sets every element to one value and keeps the shape; an empty array becomes 1 by 1. The existing
// block is reused only when this array is its sole owner and the type already fits. Otherwise a
// fresh block is cheaper than a private copy, as all old values are overwritten anyway.
void CMklArray::AssignScalar(double re, double im, MklDataType type)
{
    CMklOperandLocks locks{this};
    if (IsEmpty()) {
        _ClearTranspose();
        _NewData();
        m_data->SetDataType(type);
        m_data->SetDim(1, 1);
    } else if (!(m_data->GetOwners() == 1 && m_data->GetDataType() == type)) {
        // The logical size must be read before the two calls below discard the orientation and the
        // block. A transposed 2 by 3 block is replaced by an upright 3 by 2 one.
        const int rows = Size(1), cols = Size(2);
        _ClearTranspose();
        _NewData();
        m_data->SetDataType(type);
        m_data->SetDim(rows, cols);
    }
    RemoveLazyOperations(MklNoType);
    const int n = m_data->GetDimSize(1) * m_data->GetDimSize(2);
    if (type == MklComplex) {
        const double z[2] = {re, im};
        complexd* p = nullptr;
        m_data->AccessData(&p);
        // A source step of 0 makes the copy read the same value for each of the n elements.
        mathkernel::zcopy(n, z, 0, reinterpret_cast<double*>(p), 1);
        m_data->UnaccessData();
    } else {
        double* p = nullptr;
        m_data->AccessData(&p);
        mathkernel::dcopy(n, &re, 0, p, 1);
        m_data->UnaccessData();
    }
}

CMklArray& CMklArray::Assign(double x)
{
    AssignScalar(x, 0.0, MklDouble);
    return *this;
}

CMklArray& CMklArray::Assign(complexd z)
{
    AssignScalar(z.re, z.im, MklComplex);
    return *this;
}

// Fills a row vector from an arithmetic range. Other range types describe a selection inside some
// array and have no values of their own, so they are refused.
CMklArray& CMklArray::Assign(const CMklRange& range)
{
    if (range.GetType() != MklIndexRange && range.GetType() != MklValueRange)
        throw CMklException(MklTypeError, 0u);
    CMklOperandLocks locks{this};
    // Saved because _NewData installs a new block, which starts out with the default type.
    const int type = m_data->GetDataType();
    _ClearTranspose();
    _NewData();
    m_data->SetDataType(type);
    const int count = range.GetCount();
    m_data->SetDim(1, count);
    // A range of count 0 ends here; further down, p[count - 1] would index element -1.
    if (m_data->IsEmpty())
        return *this;
    double* p = nullptr;
    m_data->AccessData(&p);
    if (range.GetType() == MklIndexRange) {
        // The running value is 64 bits wide, so stepping close to the limits of int cannot
        // overflow.
        long long value = range.GetStart().i;
        for (int k = 0; k < count - 1; ++k, value += range.GetInc().i)
            p[k] = static_cast<double>(value);
        p[count - 1] = range.GetEnd().i;
    } else {
        double value = range.GetStart().d;
        for (int k = 0; k < count - 1; ++k, value += range.GetInc().d)
            p[k] = value;
        // The last element is taken from the stored end and not from the running sum, which
        // gathers rounding errors: three steps of 0.1 from 0 add up to 0.30000000000000004, not
        // 0.3.
        p[count - 1] = range.GetEnd().d;
    }
    m_data->UnaccessData();
    return *this;
}

// Adds x to every element. An empty array counts as zero and becomes the 1 by 1 array x.
CMklArray& CMklArray::operator+=(double x)
{
    CMklOperandLocks locks{this};
    if (IsEmpty())
        return Assign(x);
    // The shared block must not be changed in place. Integer elements are widened to double,
    // because daxpy works on doubles and x may have a fraction.
    _LazyCopy(m_data->GetDataType() == MklInteger ? MklDouble : MklNoType);
    const int n = m_data->GetDimSize(1) * m_data->GetDimSize(2);
    if (m_data->GetDataType() == MklComplex) {
        // A real scalar moves the real parts only.
        complexd* p = nullptr;
        m_data->AccessData(&p);
        mathkernel::daxpy(n, 1.0, &x, 0, reinterpret_cast<double*>(p), 2);
        m_data->UnaccessData();
    } else {
        double* p = nullptr;
        m_data->AccessData(&p);
        mathkernel::daxpy(n, 1.0, &x, 0, p, 1);
        m_data->UnaccessData();
    }
    return *this;
}

// Multiplies all elements in place and, unlike operator+=, leaves an empty array empty. The
// orientation does not matter, since the whole block is scaled.
void CMklArray::Scale(double factor)
{
    CMklOperandLocks locks{this};
    if (IsEmpty())
        return;
    _LazyCopy(m_data->GetDataType() == MklInteger ? MklDouble : MklNoType);
    const int n = m_data->GetDimSize(1) * m_data->GetDimSize(2);
    if (m_data->GetDataType() == MklComplex) {
        complexd* p = nullptr;
        m_data->AccessData(&p);
        // A real factor scales both parts alike, so n complex elements are handled as 2 * n
        // doubles.
        mathkernel::dscal(2 * n, factor, reinterpret_cast<double*>(p), 1);
        m_data->UnaccessData();
    } else {
        double* p = nullptr;
        m_data->AccessData(&p);
        mathkernel::dscal(n, factor, p, 1);
        m_data->UnaccessData();
    }
}

CMklArray& CMklArray::operator*=(double x)
{
    Scale(x);
    return *this;
}

// Computes one reciprocal and multiplies by it. With x = 0 the factor is infinite, so non-zero
// elements become infinite and zeros become NaN.
CMklArray& CMklArray::operator/=(double x)
{
    Scale(1.0 / x);
    return *this;
}

namespace {

// Reads one element by its 0-based position in the block and widens it to a double pair without
// converting the block. The caller must hold the lock and have checked the index.
MklElement ReadElement(const CMklData& block, int index)
{
    const void* p = block.RawPointer();
    switch (block.GetDataType()) {
    case MklInteger:
        return {static_cast<double>(static_cast<const int*>(p)[index]), 0.0};
    case MklComplex: {
        const complexd z = static_cast<const complexd*>(p)[index];
        return {z.re, z.im};
    }
    default:
        return {static_cast<const double*>(p)[index], 0.0};
    }
}

} // namespace

// Reads by 1-based position in column-major order of the logical shape. In a 2 by 3 array, i = 4
// gives row 3 % 2 + 1 = 2 and column 3 / 2 + 1 = 2. The size test also keeps rows = 0 from
// reaching the division.
MklElement CMklArray::GetAt(int i) const
{
    CMklOperandLocks locks{this};
    const int rows = Size(1), cols = Size(2);
    if (rows * cols == 0 || i < 1 || i > rows * cols)
        throw CMklException(MklIndexError, 6u);
    return ReadElement(*m_data, GetRawIndex((i - 1) % rows + 1, (i - 1) / rows + 1));
}

MklElement CMklArray::GetAt(int row, int col) const
{
    CMklOperandLocks locks{this};
    if (row < 1 || row > Size(1) || col < 1 || col > Size(2))
        throw CMklException(MklIndexError, 6u);
    return ReadElement(*m_data, GetRawIndex(row, col));
}

// Prepares the block for a raw pointer. The caller may write through it and expects plain column
// order, so a transposed or shared block is replaced by a private copy first.
void CMklArray::_InitAccessData()
{
    if (IsEmpty())
        throw CMklException(MklEmptyArray, 1u);
    if (IsTransposed() || m_data->GetOwners() >= 2)
        TakePrivateCopy(MklNoType);
}

// Opens an access that may nest. The first one takes the block's own access and remembers the
// block; inner ones just fetch the pointer. Each call adds one to the count and one lock hold, and
// both are undone by a matching UnaccessData.
template <class T> int CMklArray::AccessTyped(T** data)
{
    {
        CMklArrayLock lock(this);
        lock.Lock();
        if (m_nAccessCount == 0) {
            _InitAccessData();
            m_data->AccessData(data);
            m_pAccessBlock = m_data.get();
        } else {
            // The first access holds the block; this one only checks the type and widens.
            m_data->AccessData(data);
            m_data->UnaccessData();
        }
        // This hold outlasts the local lock and keeps other threads out until UnaccessData. It is
        // taken after the block access has succeeded, so a refused access leaves the count
        // unchanged.
        LockData();
        ++m_nAccessCount;
    }
    return 1;
}

int CMklArray::AccessData(double** data)
{
    return AccessTyped(data);
}

int CMklArray::AccessData(int** data)
{
    return AccessTyped(data);
}

int CMklArray::AccessData(complexd** data)
{
    return AccessTyped(data);
}

// Ends one access and does nothing when none is open. The outermost call also ends the access on
// the remembered block, which is why m_pAccessBlock is used here and not m_data.
int CMklArray::UnaccessData()
{
    if (m_nAccessCount == 0)
        return 0;
    if (m_nAccessCount == 1 && m_pAccessBlock) {
        CMklData* block = m_pAccessBlock;
        m_pAccessBlock = nullptr;
        block->UnaccessData();
    }
    --m_nAccessCount;
    UnlockData();
    return 0;
}

void CMklArray::ReDim(int rows, int cols, MklDataType type)
{
    CMklOperandLocks locks{this};
    if (!m_data)
        _NewData();
    // Resizing acts on the block itself, so a block with other owners has to be detached first or
    // their shape would change too.
    if (m_data->GetOwners() >= 2)
        RemoveLazyOperations(type);
    // An empty array gets its type before it is sized, which spares a conversion. For one with
    // elements, the ChangeType at the end converts after resizing; it returns at once if the type
    // already matches.
    if (IsEmpty() && type != MklNoType)
        ChangeType(type);
    if (rows == 0 && cols == 0)
        _ClearTranspose();
    // The arguments are logical sizes, so a transposed array that is to be 2 by 3 needs a 3 by 2
    // block.
    if (IsTransposed())
        m_data->SetDim(cols, rows);
    else
        m_data->SetDim(rows, cols);
    if (type != MklNoType)
        ChangeType(type);
}

void CMklArray::ChangeType(MklDataType type)
{
    CMklOperandLocks locks{this};
    const int current = m_data->GetDataType();
    if (type == MklNoType || type == current)
        return;
    if (type != MklInteger && type != MklDouble && type != MklComplex)
        throw CMklException(MklInternalError, 12u);
    // The numeric order of the types is the widening order. With elements present, double to
    // integer is the one narrowing allowed; complex cannot be narrowed, as the imaginary parts
    // would be lost. An empty array may take any type.
    if (!IsEmpty() && type < current) {
        if (current == MklComplex && type == MklInteger)
            throw CMklException(MklTypeError, 8u);
        if (current == MklComplex && type == MklDouble)
            throw CMklException(MklTypeError, 2u);
        if (!(current == MklDouble && type == MklInteger))
            throw CMklException(MklInternalError, 12u);
    }
    // A block shared with other arrays is copied first: the change stays with this array.
    if (m_data->GetOwners() >= 2) {
        if (IsEmpty()) {
            _ClearTranspose();
            _NewData();
        } else {
            // The copy is made in the new type, so no conversion remains to be done.
            TakePrivateCopy(type);
            return;
        }
    }
    m_data->SetDataType(type);
}

// The copy shares this array's block but has its own orientation, so this array is not affected.
CMklArray CMklArray::Transpose() const
{
    CMklArray t(*this);
    t.TransposeInPlace();
    return t;
}

// Maps a logical dimension to one of the block. For a transposed 2 by 3 block m_map[1] is 2, so
// Size(1) is 3 and Size(2) is 2. A dim other than 1 is treated as 2.
int CMklArray::Size(int dim) const
{
    CMklOwnLock lock(*this);
    if (!m_data)
        return 0;
    return m_map[dim == 1 ? 1 : 2] == 1 ? m_data->GetDimSize(1) : m_data->GetDimSize(2);
}

// Gives the distance in elements between neighbours along a dimension. In an upright 2 by 3 block
// it is 1 down a column and 2 along a row; transposed, the two change places. An empty array gives
// 0.
int CMklArray::GetInc(int dim) const
{
    CMklOwnLock lock(*this);
    if (!m_data || m_data->IsEmpty())
        return 0;
    const bool transposed = m_map[1] == 2;
    if (dim == 1)
        return transposed ? m_data->GetDimSize(1) : 1;
    return transposed ? 1 : m_data->GetDimSize(1);
}

int CMklArray::GetOffset(int) const
{
    return 0;
}

// Reports the block's own dimension regardless of orientation, unlike Size.
int CMklArray::_RawDimSize(int dim) const
{
    if (!m_data)
        return 0;
    return m_data->GetDimSize(dim == 1 ? 1 : 2);
}

int CMklArray::_LowerBound(int) const
{
    return 0;
}

int CMklArray::_UpperBound(int dim) const
{
    return Size(dim);
}

// Replaces the block with an empty one. Open accesses are ended first, since their pointers and
// lock holds belong to the old block. The new block is made before the old one is given up, so a
// failed allocation leaves the array with a block it still owns.
void CMklArray::_NewData()
{
    while (m_nAccessCount > 0)
        UnaccessData();
    TInstancePtr<CMklData> fresh = NewOwnedBlock();
    if (m_data)
        m_data->ReleaseOwner();
    m_data = fresh;
}

// Brings the array to the given shape and type and returns whether the shape changed. Sharing,
// transposition and a type change are resolved before SetDim, which works on the block directly.
int CMklArray::_GrowArray(int rows, int cols, MklDataType type)
{
    CMklOperandLocks locks{this};
    const int changed = m_data && (Size(1) != rows || Size(2) != cols);
    if (m_data->GetOwners() >= 2 || IsTransposed() ||
        (type != MklNoType && type != m_data->GetDataType()))
        RemoveLazyOperations(type);
    if (changed) {
        // Only an empty array can still be transposed here; its shape is set afresh.
        _ClearTranspose();
        m_data->SetDim(rows, cols);
    }
    return changed;
}

CMklSubArray CMklArray::operator()(const CMklRange& r1, const CMklRange& r2)
{
    return CreateSubArray(r1, r2, 1);
}

// An int index becomes a one-element range, so the mixed forms all go through the two-range
// CreateSubArray.
CMklSubArray CMklArray::operator()(const CMklRange& r, int col)
{
    return CreateSubArray(r, Span(col), 1);
}

CMklSubArray CMklArray::operator()(int row, const CMklRange& r)
{
    return CreateSubArray(Span(row), r, 1);
}

CMklSubArray CMklArray::operator()(int row, int col)
{
    return CreateSubArray(Span(row), Span(col), 1);
}

CMklSubArray CMklArray::operator()(const CMklRange& r)
{
    return CreateSubArray(r, 1);
}

CMklSubArray CMklArray::operator()(int i)
{
    return CreateSubArray(Span(i, 1, i, MklIndexRange), 1);
}

CMklSubArray CMklArray::operator()(const CMklArrayBase& index)
{
    return CreateSubArray(index, 0);
}

// Builds a view from two logical ranges without copying elements. The view holds a plain pointer
// to this array, so the array must outlive it.
CMklSubArray CMklArray::CreateSubArray(const CMklRange& r1, const CMklRange& r2, int allowGrow)
{
    CMklOperandLocks locks{this};
    if (!ValidateRange(r1, 1, allowGrow) || !ValidateRange(r2, 2, allowGrow))
        throw CMklException(MklIndexError, 6u);
    CMklSubArray view;
    view.m_map[1] = m_map[1];
    view.m_map[2] = m_map[2];
    // Ranges are stored by block dimension: for a transposed array r1 lands in m_ranges[2]. An
    // all-range is turned into 1 ... Size now, so the view keeps the extent it had when it was
    // made.
    view.m_ranges[m_map[1]] =
        r1.GetType() == MklAllRange ? CMklRange::Extent(Size(1), MklAllRange) : r1;
    view.m_ranges[m_map[2]] =
        r2.GetType() == MklAllRange ? CMklRange::Extent(Size(2), MklAllRange) : r2;
    // The view takes a reference but no AddOwner: counting it as an owner would make a write
    // through the view look like a write to a shared block.
    view.m_data = m_data;
    view.m_pParent = this;
    LockData();
    return view;
}

// Selects by position over all elements. A row or column vector is passed on to the two-range form
// along its long dimension, with a fixed index 1 for the other; a 1 by 1 array is treated as a
// row.
CMklSubArray CMklArray::CreateSubArray(const CMklRange& r, int allowGrow)
{
    CMklOperandLocks locks{this};
    if (r.GetType() != MklAllRange) {
        if (Size(1) == 1)
            return CreateSubArray(Span(1, 1, 1, MklIndexRange), r, allowGrow);
        if (Size(2) == 1)
            return CreateSubArray(r, Span(1, 1, 1, MklIndexRange), allowGrow);
    }
    const int total = Size(1) * Size(2);
    // A range may run downwards, so the bounds are ordered first: 5, 4, ..., 1 gives low = 1 and
    // high = 5.
    const int low = std::min(r.GetStart().i, r.GetEnd().i);
    const int high = std::max(r.GetStart().i, r.GetEnd().i);
    if (r.GetType() == MklValueRange || r.GetType() == MklIndexArray ||
        r.GetType() == MklLinearRange) {
        if (r.GetCount() > 0 && (low < 1 || high > total))
            throw CMklException(MklIndexError, 6u);
    }
    if (r.GetType() == MklValueRange)
        throw CMklException(MklIndexError, 6u);
    CMklSubArray view;
    if (r.GetType() == MklAllRange)
        view.m_ranges[1] = CMklRange::Extent(total, MklLinearRange);
    else
        view.m_ranges[1] = r.Retyped(MklLinearRange);
    // A second range of length 1 gives the view the shape of a single column.
    view.m_ranges[2] = CMklRange::Extent(1, MklLinearRange);
    view.m_data = m_data;
    view.m_pParent = this;
    LockData();
    return view;
}

// Selects elements through an integer index array; the view takes the shape of that array. The
// growth argument is ignored.
CMklSubArray CMklArray::CreateSubArray(const CMklArrayBase& index, int)
{
    CMklOperandLocks locks{this, &index};
    if (index.GetDataType() != MklInteger)
        throw CMklException(MklTypeError, 16u);
    // The view keeps its own untransposed copy of the indices.
    CMklArray indices;
    // A view or transposed index array needs its elements laid out afresh. A plain one can share
    // its block, because copy on write protects the indices from later changes.
    if (index.IsKindOf(&CMklSubArray::classCMklSubArray) || index.IsTransposed())
        indices.Assign(&index, 1);
    else
        indices.Assign(static_cast<const CMklArray*>(&index));
    if (m_data->GetDataType() != MklDouble)
        throw CMklException(MklIndirectIndex,
                            "Indirect index only supported for double return type");
    const int rows = indices.Size(1), cols = indices.Size(2);
    CMklSubArray view;
    view.m_ranges[1] = CMklRange::Extent(rows, MklIndexArray);
    view.m_ranges[2] = CMklRange::Extent(cols, MklIndexArray);
    // Entry 0 covers all indices, and its type is what IsIndexView tests.
    view.m_ranges[0] = CMklRange::Extent(rows * cols, MklIndexArray);
    view.m_indexData = indices.GetRawData();
    // The local array gives up its ownership on return. The view's own share keeps the count up,
    // so a later write to the caller's index array makes a copy and does not alter the selection.
    view.m_indexData->AddOwner();
    view.m_data = m_data;
    view.m_pParent = this;
    LockData();
    return view;
}
