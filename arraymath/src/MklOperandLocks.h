#pragma once

// Helpers through which every operation reaches its operands' elements. None is exported.

#include "arraymath/MklArrayBase.h"
#include "arraymath/MklData.h"

#include "common/InstancePtr.h"

#include <initializer_list>
#include <memory>
#include <vector>

class CMklVarargin;

// Holds an array's own lock for a scope.
class CMklOwnLock
{
public:
    explicit CMklOwnLock(const CMklArrayBase& a) : m_array(a) { m_array.LockData(); }
    CMklOwnLock(const CMklOwnLock&) = delete;
    CMklOwnLock& operator=(const CMklOwnLock&) = delete;
    ~CMklOwnLock() { m_array.UnlockData(); }

private:
    const CMklArrayBase& m_array;
};

// Lock order of the library: an array's own lock (its section), then its block. Reference
// counts take no lock. An open data access holds its array's section and private block across
// calls (see cmake/tsan.supp for why the sections it takes meanwhile cannot deadlock).
//
// Locks a set of arrays for one operation: first every array lock, then the current block of
// every array, each set taken all together (take one, try the rest, back off and wait on the
// one that was busy), so no order between operands is ever relied on and two threads working
// on the same arrays in opposite roles cannot deadlock. Released in reverse order.
class CMklOperandLocks
{
public:
    CMklOperandLocks(const CMklArrayBase* const* outputs, int outputCount,
                     const CMklArrayBase* const* inputs, int inputCount);
    CMklOperandLocks(std::initializer_list<const CMklArrayBase*> arrays);
    CMklOperandLocks(const CMklOperandLocks&) = delete;
    CMklOperandLocks& operator=(const CMklOperandLocks&) = delete;
    ~CMklOperandLocks();

private:
    void LockAll();

    std::vector<const CMklArrayBase*> m_arrays;
    std::vector<TInstancePtr<CMklData>> m_blocks;
    bool m_bHeld = false;
};

// The operand lock of one array: its array lock plus its block's lock.
class CMklArrayLock
{
public:
    explicit CMklArrayLock(const CMklArrayBase* array);
    explicit CMklArrayLock(const CMklVarargin& argument);
    CMklArrayLock(const CMklArrayLock&) = delete;
    CMklArrayLock& operator=(const CMklArrayLock&) = delete;
    ~CMklArrayLock() { Unlock(); }

    void Lock();
    void Unlock();

private:
    const CMklArrayBase* m_pArray;
    bool m_bHeld = false;
    TInstancePtr<CMklData> m_block;
};

// Typed access guard on a block.
template <class T> class CMklDataAccess
{
public:
    explicit CMklDataAccess(CMklData* block) : m_block(block) {}
    CMklDataAccess(const CMklDataAccess&) = delete;
    CMklDataAccess& operator=(const CMklDataAccess&) = delete;
    ~CMklDataAccess() { End(); }

    T* Begin()
    {
        if (!m_pData)
            m_block->AccessData(&m_pData);
        return m_pData;
    }
    void End()
    {
        if (m_pData) {
            m_pData = nullptr;
            m_block->UnaccessData();
        }
    }

private:
    T* m_pData = nullptr;
    TInstancePtr<CMklData> m_block;
};

// Pointers and increments of one array for kernels and copies. Holds the block (and the index
// block) accessed for its lifetime. Element (i, j) is at pointer[Position(i, j)], or at
// data[index[Position(i, j)] - 1] with an index block; every index was checked against the
// block when the view was made.
class CMklRawView
{
public:
    explicit CMklRawView(const CMklArrayBase* array);
    CMklRawView(const CMklRawView&) = delete;
    CMklRawView& operator=(const CMklRawView&) = delete;
    ~CMklRawView();

    // An empty array made rows-by-cols of the type, its elements left for the caller to write
    // (a fresh result spared the zero fill).
    static void ReDimUninitialised(CMklArray& array, int rows, int cols, MklDataType type);

    long long Position(int i, int j) const
    {
        return static_cast<long long>(i) * m_nRowInc + static_cast<long long>(j) * m_nColInc;
    }
    // Offset of element (i, j) from the element pointer of the array's type.
    long long Element(int i, int j) const
    {
        return m_pIndex ? m_pIndex[Position(i, j)] - 1 : Position(i, j);
    }

    int m_nRowInc = 0;
    int m_nRowOffset = 0;
    int m_nRows = 0;
    int m_nColInc = 0;
    int m_nColOffset = 0;
    int m_nCols = 0;
    double* m_pDouble = nullptr;
    complexd* m_pComplex = nullptr;
    int* m_pInteger = nullptr;
    const int* m_pIndex = nullptr;
    int m_nType = MklDouble;

private:
    TInstancePtr<CMklData> m_block;
    TInstancePtr<CMklData> m_indexBlock;
    bool m_bAccessed = false;
    bool m_bIndexAccessed = false;
};

// The same snapshot as a raw view, taken under the walk lock, for the element-wise functions.
// The operand is first made to own an untransposed block of its own.
template <class T> class CMklArrayWalker
{
public:
    explicit CMklArrayWalker(CMklArrayBase* array) : m_pArray(array) {}
    CMklArrayWalker(const CMklArrayWalker&) = delete;
    CMklArrayWalker& operator=(const CMklArrayWalker&) = delete;
    ~CMklArrayWalker() { End(); }

    T* Begin();
    void End();

    int m_nRowInc = 0;
    int m_nRows = 0;
    int m_nColInc = 0;
    int m_nCols = 0;
    int m_nCount = 0;
    T* m_pFirst = nullptr;

private:
    CMklArrayBase* m_pArray;
    bool m_bStarted = false;
    std::unique_ptr<CMklArrayLock> m_lock;
    std::unique_ptr<CMklRawView> m_view;
};

// A position inside a walker's elements.
template <class T> class CMklArrayIterator
{
public:
    CMklArrayIterator(CMklArrayWalker<T>* walker, int i, int j) : m_pWalker(walker)
    {
        if (m_pWalker && m_pWalker->m_nCount > 0)
            m_nPosition = Wrap(static_cast<long long>(i) * m_pWalker->m_nRowInc +
                               static_cast<long long>(j) * m_pWalker->m_nColInc);
    }
    void AdvanceRows(int k) { Advance(k, m_pWalker ? m_pWalker->m_nRowInc : 0); }
    void AdvanceCols(int k) { Advance(k, m_pWalker ? m_pWalker->m_nColInc : 0); }
    bool AtEnd() const
    {
        return !m_pWalker || m_nPosition < 0 || m_nPosition >= m_pWalker->m_nCount;
    }
    long long Position() const { return m_nPosition; }
    T* Address() const { return AtEnd() ? nullptr : m_pWalker->m_pFirst + m_nPosition; }

private:
    long long Wrap(long long p) const
    {
        const long long n = m_pWalker->m_nCount;
        return ((p % n) + n) % n;
    }
    void Advance(int k, int inc)
    {
        if (!m_pWalker)
            return;
        // Moving along a dimension with increment 0 leaves the walker.
        if (inc == 0 || m_pWalker->m_nCount == 0) {
            m_pWalker = nullptr;
            return;
        }
        m_nPosition = Wrap(m_nPosition + static_cast<long long>(k) * inc);
    }

    CMklArrayWalker<T>* m_pWalker;
    long long m_nPosition = 0;
};

// Strided copies with the element-pointer-first convention of the raw views (element i at
// p + i * inc, also for negative increments).
void StridedCopy(int n, const int* x, int incx, int* y, int incy);
void StridedCopy(int n, const double* x, int incx, double* y, int incy);
void StridedCopy(int n, const complexd* x, int incx, complexd* y, int incy);
