/*
 * Reads and writes a rectangular, strided or indexed selection of another array without copying it
 * first. The first range selects along the rows of the data block and the second along its
 * columns, while m_map says which of them serves each dimension of the view, so a transposed view
 * keeps its ranges and swaps the map. A write first calls _GrowArray, which may replace or enlarge
 * the block, then stores the elements, and last calls _AssignData to hand a replaced block to the
 * parent. That order matters, because positions taken before _GrowArray could refer to the old
 * block. Reading goes through InitRHS, which settles index arrays and checks bounds.
 */
#include "arraymath/MklSubArray.h"

#include "MklOperandLocks.h"
#include "arraymath/MklArray.h"
#include "arraymath/MklException.h"
#include "arraymath/MklKernels.h"
#include "common/SorvanException.h"

#include <algorithm>
#include <optional>

MKL_IMPLEMENT_RUNTIME_CLASS(CMklSubArray, CMklArrayBase)

namespace {

const char kIndirectText[] = "Indirect index only supported for double return type";

} // namespace

CMklSubArray::CMklSubArray() = default;

CMklSubArray::CMklSubArray(const CMklSubArray& other) : CMklArrayBase(other)
{
    CMklOwnLock lock(other);
    m_map[1] = other.m_map[1];
    m_map[2] = other.m_map[2];
    for (int k = 0; k < 3; ++k)
        m_ranges[k] = other.m_ranges[k];
    m_pParent = other.m_pParent;
    // Each copy takes its own data lock on the parent, and the destructor gives back one, so
    // copies can end in any sequence.
    if (m_pParent)
        m_pParent->LockData();
    m_data = other.m_data;
    m_indexData = other.m_indexData;
    // Owners are counted by hand: the copy becomes an owner of the index block and releases it in
    // the destructor or in InitRHS. No owner is added here for the data block.
    if (m_indexData)
        m_indexData->AddOwner();
    m_bFlipParent = other.m_bFlipParent;
}

CMklSubArray::~CMklSubArray()
{
    if (m_pParent)
        m_pParent->UnlockData();
    if (m_indexData)
        m_indexData->ReleaseOwner();
}

CMklSubArray& CMklSubArray::operator=(double x)
{
    Assign(x);
    return *this;
}

CMklSubArray& CMklSubArray::operator=(complexd z)
{
    Assign(z);
    return *this;
}

// Assignment stores into the selected elements; it does not make this view refer to what src
// refers to.
CMklSubArray& CMklSubArray::operator=(const CMklSubArray& src)
{
    Assign(src, 1);
    return *this;
}

CMklSubArray& CMklSubArray::operator=(const CMklArray& src)
{
    Assign(src, 1);
    return *this;
}

CMklSubArray CMklSubArray::Transpose() const
{
    CMklSubArray t(*this);
    t.TransposeInPlace();
    return t;
}

int CMklSubArray::Size(int dim) const
{
    CMklOwnLock lock(*this);
    if (!m_data || m_data->IsEmpty())
        return 0;
    // Any dim other than 1 is taken as 2. The length comes from the range that the map assigns to
    // this dimension, so transposing needs no change to the ranges.
    return m_ranges[m_map[dim == 1 ? 1 : 2]].GetCount();
}

CMklData* CMklSubArray::GetIndexData() const
{
    return m_indexData.get();
}

// Distance in stored elements between neighbours along a view dimension. A step of 2 along the
// columns of a block with 4 rows gives 4 * 2 = 8, along its rows just 2. For an index array the
// distance is measured inside the index block, not in the data.
int CMklSubArray::GetInc(int dim) const
{
    CMklOwnLock lock(*this);
    if (!m_data || m_data->IsEmpty())
        return 0;
    const int b = m_map[dim == 1 ? 1 : 2];
    const CMklRange& range = m_ranges[b];
    const int inc = range.GetInc().i;
    if (b == 1)
        return inc;
    if (range.GetType() == MklIndexArray)
        // Columns of the index array lie one index column apart.
        return m_indexData ? m_indexData->GetDimSize(1) * inc : 0;
    if (range.GetType() == MklLinearRange)
        return Size(1) * Size(2) * inc;
    return m_data->GetDimSize(1) * inc;
}

int CMklSubArray::GetOffset(int dim) const
{
    // Turns the 1-based start into a 0-based offset, counted in lines of the dimension and not in
    // elements.
    return m_ranges[m_map[dim == 1 ? 1 : 2]].GetStart().i - 1;
}

long long CMklSubArray::_FirstPosition() const
{
    CMklOwnLock lock(*this);
    if (!m_data)
        return 0;
    // One unit step along data rows is one element, along data columns one column; the start
    // is counted in units, whatever the range's step.
    long long columnUnit;
    if (m_ranges[2].GetType() == MklIndexArray)
        columnUnit = m_indexData ? m_indexData->GetDimSize(1) : 0;
    else if (m_ranges[2].GetType() == MklLinearRange)
        columnUnit = 0;
    else
        columnUnit = m_data->GetDimSize(1);
    // In a block with 4 rows, starts 2 and 3 give 1 + 4 * 2 = 9, the 0-based position of row 2,
    // column 3.
    return static_cast<long long>(m_ranges[1].GetStart().i - 1) +
           columnUnit * (m_ranges[2].GetStart().i - 1);
}

// A range with a negative step ends below its start, so the bounds take the smaller and the larger
// of the two: 5 down to 2 has lower bound 2 and upper bound 5.
int CMklSubArray::_LowerBound(int dim) const
{
    const CMklRange& r = m_ranges[m_map[dim == 1 ? 1 : 2]];
    return std::min(r.GetStart().i, r.GetEnd().i);
}

int CMklSubArray::_UpperBound(int dim) const
{
    const CMklRange& r = m_ranges[m_map[dim == 1 ? 1 : 2]];
    return std::max(r.GetStart().i, r.GetEnd().i);
}

void CMklSubArray::_ClearTranspose()
{
    // Called once the block has been copied in the view's orientation. The ranges trade places so
    // that they still select the same elements, and the flag records that the new block is turned
    // relative to the parent's, which _AssignData settles.
    if (m_map[1] == 2) {
        std::swap(m_ranges[1], m_ranges[2]);
        m_bFlipParent = !m_bFlipParent;
    }
    CMklArrayBase::_ClearTranspose();
}

void CMklSubArray::_NewData()
{
    m_data = new CMklData;
}

void CMklSubArray::_AssignData()
{
    // Nothing is handed over when the stores went straight into the parent's own block.
    if (!m_pParent || !m_data || m_pParent->m_data.get() == m_data.get())
        return;
    // The parent becomes an owner of the new block and gives up its share of the old one. Until
    // this point it still refers to the old block, so an exception between detaching and here
    // leaves its elements as they were.
    m_data->AddOwner();
    if (m_pParent->m_data)
        m_pParent->m_data->ReleaseOwner();
    m_pParent->m_data = m_data;
    // The new block already has the view's orientation, so the parent is turned once to match;
    // clearing the flag keeps a later call from turning it again.
    if (m_bFlipParent)
        m_pParent->TransposeInPlace();
    m_bFlipParent = false;
}

int CMklSubArray::_RawDimSize(int dim) const
{
    const int b = m_map[dim == 1 ? 1 : 2];
    const CMklRange& r = m_ranges[b];
    if (!m_data)
        return 0;
    // A linear range counts through the whole block in column order, so a 3 by 4 block offers it
    // 12 positions in the first slot and a single column in the second.
    if (r.GetType() == MklLinearRange)
        return b == 1 ? m_data->GetDimSize(1) * m_data->GetDimSize(2) : 1;
    if (r.GetType() == MklIndexArray)
        return m_indexData ? m_indexData->GetDimSize(b == 1 ? 1 : 2) : 0;
    return m_data->GetDimSize(dim == 1 ? 1 : 2);
}

// Prepares the block for a store: detaches it if needed, then enlarges it to hold the view's upper
// bounds. Returns 1 if it grew and 0 otherwise. Callers must take raw pointers only afterwards.
int CMklSubArray::_GrowArray(int rows, int cols, MklDataType type)
{
    CMklOperandLocks locks{this};
    rows = std::max(rows, _UpperBound(1));
    cols = std::max(cols, _UpperBound(2));
    // Both sizes are read through the map before _ClearTranspose can change it, because rows and
    // cols are given in view dimensions. Index views never grow.
    const int along1 = m_data ? m_data->GetDimSize(m_map[1]) : 0;
    const int along2 = m_data ? m_data->GetDimSize(m_map[2]) : 0;
    const bool grow = m_data && !m_indexData && (along1 < rows || along2 < cols);

    // A block with a second owner must not show this store to the other array, so the view moves
    // to its own copy. The same copy serves to undo a transposition or to change the element type,
    // even when no growth follows.
    if (m_data->GetOwners() >= 2 || IsTransposed() ||
        (type != MklNoType && type != m_data->GetDataType())) {
        const int transposed = IsTransposed();
        // Keeps the previous block at hand as the source of the copy after _NewData has replaced
        // m_data.
        TInstancePtr<CMklData> old = m_data;
        _NewData();
        m_data->Copy(old.get(), type, transposed);
        _ClearTranspose();
    }
    if (!grow)
        return 0;
    const bool plain =
        (m_ranges[1].GetType() == MklIndexRange || m_ranges[1].GetType() == MklAllRange) &&
        (m_ranges[2].GetType() == MklIndexRange || m_ranges[2].GetType() == MklAllRange);
    if (!plain)
        throw CMklException(MklStaticGrowth, 15u);
    // The map is the identity now: view dimensions are data dimensions.
    const int newRows = std::max(m_data->GetDimSize(1), rows);
    // Each dimension takes the larger of old and wanted size, so growth never cuts anything off:
    // writing row 4, column 2 of a 2 by 3 block makes it 4 by 3.
    const int newCols = std::max(m_data->GetDimSize(2), cols);
    m_data->SetDim(newRows, newCols);
    // A range over everything is replaced by explicit positions that cover the enlarged dimension.
    if (m_ranges[1].GetType() == MklAllRange)
        m_ranges[1] = CMklRange::Extent(newRows, MklIndexRange);
    if (m_ranges[2].GetType() == MklAllRange)
        m_ranges[2] = CMklRange::Extent(newCols, MklIndexRange);
    return 1;
}

void CMklSubArray::InitRHS()
{
    // The parent's ranges are checked below: its section is taken here, together with the
    // view's, never later while the view's block (the parent's) is held.
    std::optional<CMklOperandLocks> locks;
    if (m_pParent)
        locks.emplace(std::initializer_list<const CMklArrayBase*>{this, m_pParent});
    else
        locks.emplace(std::initializer_list<const CMklArrayBase*>{this});
    // An index view is gathered column by column into a block of its own and then becomes an
    // ordinary view of all of it. The index block is needed until the gathering is done and is
    // released only after that.
    if (IsIndexView()) {
        const int rows = Size(1), cols = Size(2);
        CMklArray gathered;
        if (rows * cols > 0) {
            if (GetDataType() != MklDouble)
                throw CMklException(MklIndirectIndex, kIndirectText);
            gathered.ReDim(rows, cols, MklDouble);
            CMklRawView source(this); // checks every index against the parent's elements
            double* out = nullptr;
            gathered.AccessData(&out);
            const int count = m_data->GetDimSize(1) * m_data->GetDimSize(2);
            bool done = true;
            for (int j = 0; j < cols && done; ++j)
                done = dindxd(out + static_cast<long long>(j) * rows, 1, source.m_pDouble, count,
                              source.m_pIndex + source.Position(0, j), source.m_nRowInc, rows) != 0;
            // Access is ended before the failure is reported, so that the throw does not leave the
            // array open.
            gathered.UnaccessData();
            if (!done)
                throw CMklException(MklIndexError, 6u);
        }
        m_data = gathered.GetRawData();
        CMklArrayBase::_ClearTranspose();
        m_ranges[0] = CMklRange();
        m_ranges[1] = CMklRange::Extent(rows, MklIndexRange);
        m_ranges[2] = CMklRange::Extent(cols, MklIndexRange);
        if (m_indexData)
            m_indexData->ReleaseOwner();
        m_indexData = nullptr;
        return;
    }
    if (IsEmpty())
        return;
    for (int b = 1; b <= 2; ++b)
        if (m_ranges[b].GetType() == MklAllRange)
            m_ranges[b] = m_ranges[b].Retyped(MklIndexRange);
    if (!m_pParent)
        return;
    // Slot map(d) selects along the parent's dimension d (the view copied the parent's map).
    const int ok1 = m_pParent->ValidateRange(m_ranges[m_map[1]], 1, 0);
    const int ok2 = m_pParent->ValidateRange(m_ranges[m_map[2]], 2, 0);
    if (!ok1 || !ok2)
        throw CMklException(MklIndexError, 6u);
}

// Chooses the overload by runtime class: whatever is not a subarray is treated as a CMklArray. A
// null source throws.
void CMklSubArray::Assign(const CMklArrayBase* src, int allowGrow)
{
    if (!src)
        throw CSorvanException(CSorvanException::kMissingObject);
    if (src->IsKindOf(&CMklSubArray::classCMklSubArray))
        Assign(*static_cast<const CMklSubArray*>(src), allowGrow);
    else
        Assign(*static_cast<const CMklArray*>(src), allowGrow);
}

// The single value is copied out before anything is stored, so the source may be one of the
// elements about to be overwritten.
void CMklSubArray::BroadcastFrom(const CMklArrayBase& src)
{
    CMklArray one;
    one.Assign(&src, 1);
    const MklElement e = one.GetAt(1);
    if (one.GetDataType() == MklComplex)
        Assign(complexd{e.re, e.im});
    else
        Assign(e.re);
}

void CMklSubArray::Assign(const CMklSubArray& src, int allowGrow)
{
    CMklOperandLocks locks{this, &src};
    m_nGrow = allowGrow;
    if (src.IsScalar()) {
        BroadcastFrom(src);
        return;
    }
    // InitRHS rewrites ranges and may drop the index block, so it works on a copy and src keeps
    // its selection.
    CMklSubArray copy(src);
    copy.InitRHS();
    RawAssign(&copy, allowGrow);
}

void CMklSubArray::Assign(const CMklArray& src, int allowGrow)
{
    CMklOperandLocks locks{this, &src};
    m_nGrow = allowGrow;
    if (src.IsScalar()) {
        BroadcastFrom(src);
        return;
    }
    RawAssign(&src, allowGrow);
}

namespace {

// Sets every element of a raw view to one value, one strided copy per row or per column
// along the longer dimension.
template <class T> void Fill(T* p, const CMklRawView& v, const T& value)
{
    // The source increment of 0 repeats the one value. Running along the longer side keeps the
    // calls few: 2 for a 1000 by 2 view.
    if (v.m_nRows >= v.m_nCols)
        for (int j = 0; j < v.m_nCols; ++j)
            StridedCopy(v.m_nRows, &value, 0, p + v.Position(0, j), v.m_nRowInc);
    else
        for (int i = 0; i < v.m_nRows; ++i)
            StridedCopy(v.m_nCols, &value, 0, p + v.Position(i, 0), v.m_nColInc);
}

} // namespace

void CMklSubArray::Assign(double x)
{
    CMklOperandLocks locks{this};
    // A complex target stays complex and receives x with a zero imaginary part.
    if (GetDataType() == MklComplex) {
        Assign(complexd{x, 0.0});
        return;
    }
    // An empty index selects nothing, so the method leaves before _GrowArray could copy the block.
    if (m_indexData && m_indexData->IsEmpty())
        return;
    _GrowArray(_UpperBound(1), _UpperBound(2), MklDouble);
    if (Size(1) * Size(2) > 0) {
        CMklRawView v(this); // an index view has every index checked here, before any store
        if (v.m_pIndex) {
            // The kernel gets the element count of the whole block as its limit, since an index
            // may point anywhere in it.
            const int count = m_data->GetDimSize(1) * m_data->GetDimSize(2);
            for (int j = 0; j < v.m_nCols; ++j)
                if (!dindrd(v.m_pDouble, count, &x, 0, v.m_pIndex + v.Position(0, j), v.m_nRowInc,
                            v.m_nRows))
                    throw CMklException(MklIndexError, 6u);
        } else {
            Fill(v.m_pDouble, v, x);
        }
    }
    _AssignData();
}

void CMklSubArray::Assign(complexd z)
{
    CMklOperandLocks locks{this};
    // The scatter kernel moves doubles only.
    if (m_indexData)
        throw CMklException(MklIndirectIndex, kIndirectText);
    // Asking for the complex type converts the entire block, not just the selected part: one
    // complex value stored through a view of a double array makes the parent complex once
    // _AssignData has run.
    _GrowArray(_UpperBound(1), _UpperBound(2), MklComplex);
    if (Size(1) * Size(2) > 0) {
        CMklRawView v(this);
        Fill(v.m_pComplex, v, z);
    }
    _AssignData();
}
