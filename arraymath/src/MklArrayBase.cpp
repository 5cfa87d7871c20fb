/*
 * Gives arrays storage blocks that can be shared, transposition without moving elements, and
 * locked element copies. An array reaches its elements through m_data, which may be null or shared
 * with other arrays, and through m_map, whose two entries swap to transpose. RawAssign and
 * _DoCallback lock the arrays involved, settle type and shape, and call TakePrivateCopy if the
 * target shares its block with an input; they then write and end with _AssignData.
 * RemoveLazyOperations and _LazyCopy use TakePrivateCopy too, to detach an array from a shared
 * block.
 */
#include "arraymath/MklArrayBase.h"

#include "MklOperandLocks.h"
#include "arraymath/MklArray.h"
#include "arraymath/MklException.h"
#include "arraymath/MklKernels.h"
#include "arraymath/MklSubArray.h"
#include "arraymath/MklVarargin.h"
#include "common/SorvanException.h"

#include <algorithm>

MKL_IMPLEMENT_RUNTIME_CLASS(CMklArrayBase, CMklObject)

// Built in this order when the library is loaded: the argument constant refers to the array
// constant.
const CMklArray CMklArrayBase::DIN;
const CMklVarargin CMklVarargin::DIN{CMklVarargin::DinTag{}};

CMklArrayBase::CMklArrayBase() : m_lock(new CMklCriticalSection) {}

// The new array gets its own critical section and copies nothing from the argument here, so
// locking one array does not lock the other.
CMklArrayBase::CMklArrayBase(const CMklArrayBase&)
    : CMklObject(), CInstance(), m_lock(new CMklCriticalSection)
{
}

CMklArrayBase::~CMklArrayBase() = default;

CMklData* CMklArrayBase::GetIndexData() const
{
    return nullptr;
}

CMklData* CMklArrayBase::GetRawData() const
{
    return m_data.get();
}

// Only the map is reset; no element moves, so the block must already hold its elements in
// untransposed order when this is called.
void CMklArrayBase::_ClearTranspose()
{
    m_map[1] = 1;
    m_map[2] = 2;
}

void CMklArrayBase::_AssignData() {}

// CMklCriticalSection counts the holds: a thread that locks twice must unlock twice before another
// can enter.
void CMklArrayBase::LockData() const
{
    m_lock->Lock();
}

void CMklArrayBase::UnlockData() const
{
    m_lock->Unlock();
}

int CMklArrayBase::IsMatrix() const
{
    return std::min(Size(1), Size(2)) != 1;
}

int CMklArrayBase::IsReal() const
{
    CMklOwnLock lock(*this);
    return !m_data || m_data->GetDataType() != MklComplex;
}

int CMklArrayBase::IsEmpty() const
{
    CMklOwnLock lock(*this);
    return Size(1) * Size(2) == 0;
}

int CMklArrayBase::GetDataType() const
{
    CMklOwnLock lock(*this);
    return m_data ? m_data->GetDataType() : MklDouble;
}

int CMklArrayBase::GetStorageType() const
{
    CMklOwnLock lock(*this);
    return m_data ? m_data->GetStorageType() : MklStorageDense;
}

int CMklArrayBase::IsTransposed() const
{
    CMklOwnLock lock(*this);
    return m_map[1] == 2;
}

// Swaps the two dimension numbers in constant time; the block and its other owners are untouched,
// and a second call restores the earlier view.
void CMklArrayBase::TransposeInPlace()
{
    CMklOwnLock lock(*this);
    std::swap(m_map[1], m_map[2]);
}

// Turns one-based row and col into a zero-based offset in a column-by-column block. A transposed
// 2x3 view lies over a block whose columns are 3 long, so (2, 1) gives 1 + 3 * 1 - 1 = 3;
// untransposed it gives 2 + 2 * 0 - 1 = 1.
int CMklArrayBase::GetRawIndex(int row, int col) const
{
    CMklOwnLock lock(*this);
    if (m_map[1] == 2)
        return col + Size(2) * (row - 1) - 1;
    return row + Size(1) * (col - 1) - 1;
}

// Identity is by address, so a copy of DIN is an ordinary array.
int CMklArrayBase::IsDIN() const
{
    return this == &DIN;
}

int CMklArrayBase::ValidateRange(const CMklRange& range, int dim, int allowGrow) const
{
    // Both ends are checked: a descending range starts at its largest index.
    const int low = std::min(range.GetStart().i, range.GetEnd().i);
    const int high = std::max(range.GetStart().i, range.GetEnd().i);
    switch (range.GetType()) {
    case MklIndexRange:
        return range.GetCount() == 0 || (low > 0 && (allowGrow || high <= Size(dim)));
    case MklIndexArray:
        return range.GetStart().i > 0;
    case MklLinearRange:
        // A linear range counts through all elements: in a 2x3 array index 6 passes and 7 fails
        // unless allowGrow is set.
        return range.GetCount() == 0 || (low > 0 && (allowGrow || high <= Size(1) * Size(2)));
    case MklAllRange:
        return 1;
    default:
        return 0;
    }
}

void CMklArrayBase::TakePrivateCopy(MklDataType type)
{
    // The flag is read before _ClearTranspose resets it, and handed to Copy so that the new block
    // can be used with the plain map.
    const int transposed = IsTransposed();
    // This reference keeps the old block alive while _NewData replaces m_data; other owners go on
    // using it unchanged.
    TInstancePtr<CMklData> old = m_data;
    if (type == MklNoType)
        type = static_cast<MklDataType>(old->GetDataType());
    _NewData();
    m_data->Copy(old.get(), type, transposed);
    _ClearTranspose();
}

void CMklArrayBase::RemoveLazyOperations(MklDataType type)
{
    CMklOperandLocks locks{this};
    if (!IsEmpty()) {
        if (IsTransposed() || m_data->GetOwners() >= 2)
            TakePrivateCopy(type);
    } else if (m_data->GetOwners() >= 2) {
        _ClearTranspose();
        _NewData();
    }
}

void CMklArrayBase::_LazyCopy(MklDataType type)
{
    CMklOperandLocks locks{this};
    // Unlike in RemoveLazyOperations, a transposed map alone does not force a copy here; sharing
    // or a different type does.
    if (m_data->GetOwners() <= 1 && (type == MklNoType || type == m_data->GetDataType()))
        return;
    TakePrivateCopy(type);
}

namespace {

template <class T> T* TypedPointer(CMklRawView& v);
template <> int* TypedPointer<int>(CMklRawView& v)
{
    return v.m_pInteger;
}
template <> double* TypedPointer<double>(CMklRawView& v)
{
    return v.m_pDouble;
}
template <> complexd* TypedPointer<complexd>(CMklRawView& v)
{
    return v.m_pComplex;
}

// Copies rows x cols elements between two raw views of the same element type: one strided
// copy per column when rows >= cols, one per row otherwise.
template <class T> void CopyElements(CMklRawView& dst, CMklRawView& src, int rows, int cols)
{
    T* d = TypedPointer<T>(dst);
    T* s = TypedPointer<T>(src);
    if (src.m_pIndex) {
        for (int j = 0; j < cols; ++j)
            for (int i = 0; i < rows; ++i)
                d[dst.Element(i, j)] = s[src.Element(i, j)];
        return;
    }
    // Running along the longer dimension needs fewer copy calls: a 1x1000 row takes one call
    // instead of 1000.
    if (rows >= cols)
        for (int j = 0; j < cols; ++j)
            StridedCopy(rows, s + src.Position(0, j), src.m_nRowInc, d + dst.Position(0, j),
                        dst.m_nRowInc);
    else
        for (int i = 0; i < rows; ++i)
            StridedCopy(cols, s + src.Position(i, 0), src.m_nColInc, d + dst.Position(i, 0),
                        dst.m_nColInc);
}

} // namespace

void CMklArrayBase::RawAssign(const CMklArrayBase* src, int allowGrow)
{
    if (!src)
        throw CSorvanException(CSorvanException::kMissingObject);
    if (src == this)
        return;
    CMklOperandLocks locks{src, this};

    const bool srcEmpty = src->IsEmpty(), thisEmpty = IsEmpty();
    // Exactly one side is empty here. With allowGrow a 0x3 target takes a 2x3 source but refuses a
    // 2x2 one; without it the shapes must be equal, which an empty and a filled array cannot be.
    if (srcEmpty != thisEmpty) {
        const bool proceed =
            allowGrow ? (srcEmpty || (src->Size(1) >= Size(1) && src->Size(2) >= Size(2)))
                      : (src->Size(1) == Size(1) && src->Size(2) == Size(2));
        if (!proceed)
            throw CMklException(MklIndexError, 6u);
    }
    if (srcEmpty) {
        if (allowGrow) {
            _NewData();
            _ClearTranspose();
        }
        return;
    }

    const int srcType = src->GetDataType();
    if (thisEmpty && GetDataType() != srcType) {
        // An empty block shared with other arrays keeps its type for them.
        if (m_data->GetOwners() >= 2)
            _NewData();
        m_data->SetDataType(srcType);
    }
    // Writing into a block that is also the source could overwrite elements before they are read,
    // as when assigning an array to its own transpose; src keeps the old block.
    if (m_data.get() == src->GetRawData())
        TakePrivateCopy(MklNoType);
    const int changed = _GrowArray(src->Size(1), src->Size(2), MklNoType);
    if (changed && !allowGrow)
        throw CMklException(MklStaticGrowth, 15u);
    // Element (i, j) goes to element (i, j): the shapes must agree after any growth.
    if (Size(1) != src->Size(1) || Size(2) != src->Size(2))
        throw CMklException(MklIndexError, 6u);
    if (GetIndexData() && srcType != MklDouble)
        throw CMklException(MklIndirectIndex,
                            "Indirect index only supported for double return type");
    if (GetDataType() < srcType)
        m_data->SetDataType(srcType);
    const int type = GetDataType();
    // Past this test the types are equal, or doubles go into a complex target.
    if (type != srcType && !(type == MklComplex && srcType == MklDouble))
        throw CMklException(MklInternalError, 12u);

    {
        const int rows = Size(1), cols = Size(2);
        CMklRawView d(this);
        CMklRawView s(src);
        if (type == MklInteger) {
            CopyElements<int>(d, s, rows, cols);
        } else if (type == MklComplex && srcType == MklComplex) {
            CopyElements<complexd>(d, s, rows, cols);
        } else if (type == MklComplex) {
            // The real parts receive the doubles; the imaginary parts keep their values.
            for (int j = 0; j < cols; ++j)
                for (int i = 0; i < rows; ++i)
                    d.m_pComplex[d.Element(i, j)].re = s.m_pDouble[s.Element(i, j)];
        } else if (d.m_pIndex && !s.m_pIndex) {
            // Scatter through the index block; every index was checked by the raw view.
            const int limit = m_data->GetDimSize(1) * m_data->GetDimSize(2);
            for (int j = 0; j < cols; ++j)
                if (!dindrd(d.m_pDouble, limit, s.m_pDouble + s.Position(0, j), s.m_nRowInc,
                            d.m_pIndex + d.Position(0, j), d.m_nRowInc, rows))
                    throw CMklException(MklIndexError, 6u);
        } else if (d.m_pIndex) {
            for (int j = 0; j < cols; ++j)
                for (int i = 0; i < rows; ++i)
                    d.m_pDouble[d.Element(i, j)] = s.m_pDouble[s.Element(i, j)];
        } else {
            CopyElements<double>(d, s, rows, cols);
        }
    }
    _AssignData();
}

void CMklArrayBase::_DoCallback(Kernel kernel, int rows, int cols, MklDataType type,
                                const CMklArrayBase** inputs, int count, int allowGrow, void* user)
{
    const CMklArrayBase* self = this;
    CMklOperandLocks locks(&self, 1, inputs, count);

    if (IsEmpty() && GetDataType() != type) {
        if (!m_data)
            _NewData();
        if (m_data->GetOwners() >= 2)
            _NewData();
        m_data->SetDataType(type);
    }
    const int changed = _GrowArray(rows, cols, MklNoType);
    if (changed && !allowGrow)
        throw CMklException(MklInternalError, 12u);
    for (int k = 0; k < count; ++k) {
        if (inputs[k] && inputs[k]->GetRawData() == m_data.get()) {
            // The inputs keep reading the old block.
            TakePrivateCopy(MklNoType);
            break;
        }
    }
    // Only widens: a target already of a later type keeps it, so the kernel may meet a type other
    // than the one asked for.
    if (GetDataType() < type)
        m_data->SetDataType(type);
    kernel(this, inputs, count, user);
    _AssignData();
}
