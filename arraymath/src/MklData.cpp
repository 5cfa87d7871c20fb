/*
 * Stores a matrix of integers, doubles or complex numbers by columns in one aligned heap buffer
 * whose element type can change in place. A caller asks for a typed pointer, which takes the
 * block's recursive lock and a reference, widens the elements if the pointer type needs it, and
 * holds both until the same thread calls UnaccessData. Resizing, type changes and copying hold the
 * same pair through a scope guard. A type code doubles as a size, since an element takes four
 * times its code in bytes. An emptied block is kept as 0 by 0 with no buffer.
 */
#include "arraymath/MklData.h"

#include "arraymath/MklException.h"
#include "common/InstancePtr.h"
#include "common/SorvanException.h"
#include "mathkernel/Blas.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

MKL_IMPLEMENT_RUNTIME_CLASS(CMklData, CMklObject)

namespace {

constexpr std::uintptr_t kAlignment = 64;

// Byte size of a rows-by-cols block of the given type, refused when it does not fit an int.
int ByteSize(int rows, int cols, int type)
{
    if (rows < 0 || cols < 0)
        throw CMklException(MklIndexError, 3u);
    // The limit leaves 64 bytes for alignment padding: 16384 by 16384 doubles need 2147483648
    // bytes, above the limit of 2147483583, and are refused like a failed allocation.
    const long long bytes = static_cast<long long>(rows) * cols * 4 * type;
    if (bytes > INT_MAX - static_cast<long long>(kAlignment))
        throw std::bad_alloc();
    return static_cast<int>(bytes);
}

// Truncation toward zero; values an int cannot hold saturate and NaN becomes 0, where a plain
// conversion would be undefined.
int TruncateToInteger(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return INT_MAX;
    if (x <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(x);
}

// Holds a block's lock and one reference for a scope.
class BlockAccess
{
public:
    explicit BlockAccess(CMklData& block) : m_block(block)
    {
        m_block.Lock();
        m_block.AddRef();
    }
    BlockAccess(const BlockAccess&) = delete;
    BlockAccess& operator=(const BlockAccess&) = delete;
    ~BlockAccess() { m_block.UnaccessData(); }

private:
    CMklData& m_block;
};

} // namespace

CMklData::CMklData() = default;

CMklData::~CMklData()
{
    Free();
}

// Takes no lock itself, so a caller must hold it on a shared block.
int CMklData::ContentBytes() const
{
    return m_nRows * m_nCols * 4 * m_type.load();
}

int CMklData::IsEmpty() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return ContentBytes() == 0;
}

void CMklData::FreeMem()
{
    SetDim(0, 0);
}

int CMklData::GetMemSize() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return ContentBytes();
}

int CMklData::GetDimSize(int dim) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return dim == 1 ? m_nRows : m_nCols;
}

int CMklData::GetElementSize() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return 4 * m_type.load();
}

// Leaves the new bytes uninitialised and the shape for the caller to set. Memory is obtained
// before the old buffer is freed, so a failed allocation changes nothing.
unsigned char* CMklData::Alloc(int bytes)
{
    void* raw = std::malloc(static_cast<std::size_t>(bytes) + kAlignment);
    if (!raw)
        throw std::bad_alloc();
    Free();
    m_pRaw = raw;
    m_nCapacity = bytes;
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to a multiple of 64, for example 0x1010 to 0x1040. The mask needs kAlignment to be
    // a power of two, and m_pRaw keeps the address that std::free must get.
    m_pData = reinterpret_cast<unsigned char*>((address + kAlignment - 1) & ~(kAlignment - 1));
    return m_pData;
}

// Copies by hand instead of calling std::realloc, because the aligned start can sit at a different
// offset in the new memory. Bytes past the old capacity stay uninitialised, and earlier data
// pointers become invalid.
unsigned char* CMklData::Realloc(int bytes)
{
    void* raw = std::malloc(static_cast<std::size_t>(bytes) + kAlignment);
    if (!raw)
        throw std::bad_alloc();
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw);
    auto* data = reinterpret_cast<unsigned char*>((address + kAlignment - 1) & ~(kAlignment - 1));
    if (m_pData) {
        const int keep = m_nCapacity < bytes ? m_nCapacity : bytes;
        std::memcpy(data, m_pData, static_cast<std::size_t>(keep));
    }
    std::free(m_pRaw);
    m_pRaw = raw;
    m_pData = data;
    m_nCapacity = bytes;
    return m_pData;
}

void CMklData::Free()
{
    std::free(m_pRaw);
    m_pRaw = nullptr;
    m_pData = nullptr;
    m_nCapacity = 0;
}

// The count is atomic and takes no lock: a reference can be taken or dropped while any
// other lock is held, so counting never adds an edge to the lock order.
std::int32_t CMklData::AddRef()
{
    return CInstance::AddRef();
}

std::int32_t CMklData::Release()
{
    return CInstance::Release();
}

// Returns with the lock held and a reference taken, which the same thread must give back through
// UnaccessData.
void CMklData::AccessData()
{
    m_lock.lock();
    try {
        AddRef();
    } catch (...) {
        m_lock.unlock();
        throw;
    }
}

void CMklData::UnaccessData()
{
    // The lock is left before the reference goes, so the last reference can delete the block.
    m_lock.unlock();
    Release();
}

// On an empty block the access is undone before the throw, so a caller that catches the exception
// owes no UnaccessData. The typed overloads keep the same rule.
void CMklData::AccessContent()
{
    AccessData();
    if (!m_pData || ContentBytes() == 0) {
        UnaccessData();
        throw CMklException(MklEmptyArray, 1u);
    }
}

void CMklData::AccessData(int** data)
{
    AccessContent();
    if (m_type.load() != MklInteger) {
        UnaccessData();
        throw CMklException(MklInternalError, 12u);
    }
    *data = reinterpret_cast<int*>(m_pData);
}

// Asking for doubles converts an integer block in place, so a later request for int* throws. The
// conversion also moves the buffer, which invalidates an int* that the same thread obtained
// earlier under the recursive lock.
void CMklData::AccessData(double** data)
{
    AccessContent();
    try {
        if (m_type.load() == MklComplex)
            throw CMklException(MklTypeError, 2u);
        if (m_type.load() == MklInteger)
            ConvertInteger2Double();
    } catch (...) {
        UnaccessData();
        throw;
    }
    *data = reinterpret_cast<double*>(m_pData);
}

void CMklData::AccessData(complexd** data)
{
    AccessContent();
    try {
        if (m_type.load() == MklInteger)
            ConvertInteger2Complex();
        else if (m_type.load() == MklDouble)
            ConvertDouble2Complex();
    } catch (...) {
        UnaccessData();
        throw;
    }
    *data = reinterpret_cast<complexd*>(m_pData);
}

// Judges narrowing only: an equal or larger code passes, and so does a change on an empty block,
// which has no values to lose. Double to integer is allowed and truncates.
void CMklData::ValidateTypeChange(int type) const
{
    const int current = m_type.load();
    if (type >= current || ContentBytes() == 0)
        return;
    if (current == MklComplex) {
        if (type == MklInteger)
            throw CMklException(MklTypeError, 8u);
        if (type == MklDouble)
            throw CMklException(MklTypeError, 2u);
        throw CMklException(MklInternalError, 12u);
    }
    if (current == MklDouble && type != MklInteger)
        throw CMklException(MklInternalError, 12u);
}

void CMklData::SetDataType(int type)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    ValidateTypeChange(type);
    // Unknown codes pass ValidateTypeChange when they are larger than the current one or the block
    // is empty, so they are stopped here.
    if (type != MklInteger && type != MklDouble && type != MklComplex)
        throw CMklException(MklInternalError, 12u);
    BlockAccess access(*this);
    if (!m_pData || ContentBytes() == 0) {
        m_type = type;
        return;
    }
    const int current = m_type.load();
    if (type == current)
        return;
    if (current == MklInteger && type == MklDouble)
        ConvertInteger2Double();
    else if (current == MklInteger && type == MklComplex)
        ConvertInteger2Complex();
    else if (current == MklDouble && type == MklComplex)
        ConvertDouble2Complex();
    else if (current == MklDouble && type == MklInteger)
        ConvertDouble2Integer();
}

// The size check and the reallocation can throw, and both run before an element or the type
// changes.
void CMklData::Widen(int type)
{
    const int count = m_nRows * m_nCols;
    const int from = m_type.load();
    Realloc(ByteSize(m_nRows, m_nCols, type));
    // Last to first, so that no source element is overwritten before it is read.
    for (int k = count - 1; k >= 0; --k) {
        // The local is needed because a target can overlap its own source. From integer to double,
        // writing element 1 covers bytes 8 to 15, where integers 2 and 3 have already been read.
        double value;
        if (from == MklInteger)
            value = reinterpret_cast<const int*>(m_pData)[k];
        else
            value = reinterpret_cast<const double*>(m_pData)[k];
        if (type == MklDouble) {
            reinterpret_cast<double*>(m_pData)[k] = value;
        } else {
            complexd* z = reinterpret_cast<complexd*>(m_pData);
            z[k].re = value;
            z[k].im = 0.0;
        }
    }
    m_type = type;
}

void CMklData::ConvertInteger2Double()
{
    Widen(MklDouble);
}

void CMklData::ConvertInteger2Complex()
{
    Widen(MklComplex);
}

void CMklData::ConvertDouble2Complex()
{
    Widen(MklComplex);
}

void CMklData::ConvertDouble2Integer()
{
    const int count = m_nRows * m_nCols;
    const double* source = reinterpret_cast<const double*>(m_pData);
    int* target = reinterpret_cast<int*>(m_pData);
    // Runs first to last, the reverse of Widen: integer k ends at byte 4k + 3 and cannot reach
    // double k + 1, which starts at byte 8k + 8.
    for (int k = 0; k < count; ++k) {
        const double value = source[k];
        target[k] = TruncateToInteger(value);
    }
    // The type is set before the shrink, so if Realloc throws, the block still describes its
    // integers and merely keeps a larger buffer.
    m_type = MklInteger;
    Realloc(ByteSize(m_nRows, m_nCols, MklInteger));
}

// Elements that still fit keep their row and column, and new places are zero. A zero in either
// dimension stores 0 by 0, so SetDim(3, 0) leaves no rows.
void CMklData::SetDim(int rows, int cols)
{
    int type;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        type = m_type.load();
        if (rows == m_nRows && cols == m_nCols)
            return;
    }
    const int bytes = ByteSize(rows, cols, type);
    BlockAccess access(*this);
    if (bytes == 0) {
        Free();
        m_nRows = m_nCols = 0;
    } else if (m_pData) {
        ReDim(rows, cols);
    } else {
        std::memset(Alloc(bytes), 0, static_cast<std::size_t>(bytes));
        m_nRows = rows;
        m_nCols = cols;
    }
}

// Skips the zero fill only when there is no buffer yet; the caller must then write each element
// before reading it. Otherwise it acts as SetDim.
void CMklData::SetDimUninitialised(int rows, int cols)
{
    const int bytes = ByteSize(rows, cols, m_type.load());
    BlockAccess access(*this);
    if (m_pData || bytes == 0) {
        SetDim(rows, cols);
        return;
    }
    Alloc(bytes);
    m_nRows = rows;
    m_nCols = cols;
}

// Columns lie one after another, so a new row count shifts each column but the first. The buffer
// grows before the columns move and shrinks after, so kept elements stay inside it throughout.
void CMklData::ReDim(int rows, int cols)
{
    BlockAccess access(*this);
    const int e = 4 * m_type.load();
    const int r0 = m_nRows, c0 = m_nCols, r1 = rows, c1 = cols;
    const int oldBytes = ContentBytes();
    const int newBytes = ByteSize(r1, c1, m_type.load());
    if (newBytes == 0) {
        Free();
        m_nRows = m_nCols = 0;
        return;
    }
    if (newBytes > oldBytes || !m_pData) {
        Realloc(newBytes);
        std::memset(m_pData + oldBytes, 0, static_cast<std::size_t>(newBytes - oldBytes));
    }
    const int common = c0 < c1 ? c0 : c1;
    auto at = [this, e](long long elements) { return m_pData + elements * e; };
    if (r1 > r0) {
        // With more rows the columns move outward, so the last goes first to spare those not yet
        // moved. From 2 by 2 to 3 by 2, a b c d becomes a b 0 c d 0.
        for (int j = common - 1; j >= 1; --j) {
            std::memmove(at(static_cast<long long>(j) * r1), at(static_cast<long long>(j) * r0),
                         static_cast<std::size_t>(r0) * e);
            std::memset(at(static_cast<long long>(j) * r1 + r0), 0,
                        static_cast<std::size_t>(r1 - r0) * e);
        }
        // Column 0 stays in place, and its new rows are cleared last because column 1 started
        // there before the loop.
        if (common >= 1)
            std::memset(at(r0), 0, static_cast<std::size_t>(r1 - r0) * e);
    } else if (r1 < r0) {
        for (int j = 1; j < common; ++j)
            std::memmove(at(static_cast<long long>(j) * r1), at(static_cast<long long>(j) * r0),
                         static_cast<std::size_t>(r1) * e);
        // Added columns can land on old elements: from 3 by 2 to 2 by 3, offsets 4 and 5 still
        // hold leftovers of the old second column.
        if (c1 > c0)
            std::memset(at(static_cast<long long>(c0) * r1), 0,
                        static_cast<std::size_t>(c1 - c0) * r1 * e);
    }
    // Realloc keeps only the leading bytes, so it must wait until the columns are in place.
    if (newBytes < oldBytes)
        Realloc(newBytes);
    m_nRows = r1;
    m_nCols = c1;
}

// A type of 0 keeps the source's type. The old contents are freed before the copy starts, so a
// failure after that leaves this block 0 by 0 and does not restore them.
void CMklData::Copy(const CMklData* src, int type, int transpose)
{
    if (!src)
        throw CSorvanException(CSorvanException::kMissingObject);
    // A self-copy would free its own source before reading it.
    if (src == this)
        throw CMklException(MklInternalError, 12u);
    BlockAccess access(*this);
    std::lock_guard<std::recursive_mutex> sourceLock(src->m_lock);
    if (type == 0)
        type = src->m_type.load();
    try {
        Free();
        m_nRows = m_nCols = 0;
        m_type = type;
        if (!src->m_pData || src->ContentBytes() == 0)
            return;

        // A converted source is built first in a temporary block with the rules of
        // SetDataType, and serves as the source from then on.
        TInstancePtr<CMklData> converted;
        const CMklData* source = src;
        if (type != src->m_type.load()) {
            converted = new CMklData;
            converted->m_type = src->m_type.load();
            converted->m_nRows = src->m_nRows;
            converted->m_nCols = src->m_nCols;
            converted->ValidateTypeChange(type);
            const int bytes = src->ContentBytes();
            std::memcpy(converted->Alloc(bytes), src->m_pData, static_cast<std::size_t>(bytes));
            converted->SetDataType(type);
            source = converted.get();
        }

        const int rows = source->m_nRows, cols = source->m_nCols;
        const int bytes = source->ContentBytes();
        Alloc(bytes);
        if (!transpose) {
            std::memcpy(m_pData, source->m_pData, static_cast<std::size_t>(bytes));
            m_nRows = rows;
            m_nCols = cols;
            return;
        }
        // Element (i, j) of the source lands at (j, i): one strided copy per row or per
        // column of the source, along the shorter of its two dimensions.
        auto copy = [&](long long from, int fromInc, long long to, int toInc, int n) {
            // The complex kernel takes plain doubles, so offsets are doubled while increments
            // still count whole complex elements.
            if (type == MklInteger)
                mathkernel::icopy(n, reinterpret_cast<const int*>(source->m_pData) + from, fromInc,
                                  reinterpret_cast<int*>(m_pData) + to, toInc);
            else if (type == MklDouble)
                mathkernel::dcopy(n, reinterpret_cast<const double*>(source->m_pData) + from,
                                  fromInc, reinterpret_cast<double*>(m_pData) + to, toInc);
            else
                mathkernel::zcopy(n, reinterpret_cast<const double*>(source->m_pData) + 2 * from,
                                  fromInc, reinterpret_cast<double*>(m_pData) + 2 * to, toInc);
        };
        // A 2 by 3 source is read by rows, at offsets 0, 2, 4 and then 1, 3, 5, and written to 0
        // to 2 and 3 to 5. A 3 by 2 source goes by columns, again in two calls.
        if (rows <= cols)
            for (int i = 0; i < rows; ++i)
                copy(i, rows, static_cast<long long>(i) * cols, 1, cols);
        else
            for (int j = 0; j < cols; ++j)
                copy(static_cast<long long>(j) * rows, 1, j, cols, rows);
        m_nRows = cols;
        m_nCols = rows;
    } catch (...) {
        Free();
        m_nRows = m_nCols = 0;
        throw;
    }
}
