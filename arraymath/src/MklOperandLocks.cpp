/*
 * Locks arrays together with their data blocks and exposes the elements as raw pointers with
 * increments. Array locks come first, because the block an array points to is read only once its
 * lock is held; the block locks follow. A raw view opens the typed access and validates indices,
 * and a walker stacks an array lock and a view to publish one array's shape and first element.
 * Constructors that fail midway give back what they took, since their destructors will not run.
 */
#include "MklOperandLocks.h"

#include "arraymath/MklArray.h"
#include "arraymath/MklException.h"
#include "arraymath/MklSubArray.h"
#include "arraymath/MklVarargin.h"
#include "common/SorvanException.h"
#include "mathkernel/Blas.h"

#include <algorithm>
#include <thread>
#include <type_traits>

namespace {

// Takes every lock of the list: blocks on one, tries the others, and when one is busy gives
// back what it took and blocks on the busy one next. A thread never waits while holding a
// lock of the list, so two lists in any order cannot deadlock each other.
template <class Lockable, class LockFn, class TryFn, class UnlockFn>
void LockTogether(const std::vector<Lockable>& locks, LockFn lock, TryFn tryLock, UnlockFn unlock)
{
    const std::size_t n = locks.size();
    if (n == 0)
        return;
    // Index of the lock to block on; it moves to whichever lock was found busy in the last round.
    std::size_t first = 0;
    for (;;) {
        lock(locks[first]);
        // The value n means that no lock was busy.
        std::size_t failed = n;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == first)
                continue;
            if (!tryLock(locks[i])) {
                failed = i;
                break;
            }
        }
        if (failed == n)
            return;
        // Only the entries before the busy one were taken in this round. With four locks, first =
        // 2 and lock 3 busy, locks 0 and 1 go back here, then 2 below, and the next round blocks
        // on 3.
        for (std::size_t i = 0; i < failed; ++i)
            if (i != first)
                unlock(locks[i]);
        unlock(locks[first]);
        first = failed;
        // Gives the holder of the busy lock a chance to run before blocking on it.
        std::this_thread::yield();
    }
}

// Converts between the two conventions. For n = 4 and inc = -2 with p at element 7, the elements
// are 7, 5, 3, 1, and the pointer returned is that of element 1.
template <class T> T* FirstElement(T* p, int n, int inc)
{
    // BLAS addresses a negative-increment vector from its lowest element.
    return inc < 0 ? p + static_cast<long long>(n - 1) * inc : p;
}

} // namespace

void StridedCopy(int n, const int* x, int incx, int* y, int incy)
{
    mathkernel::icopy(n, FirstElement(x, n, incx), incx, FirstElement(y, n, incy), incy);
}

void StridedCopy(int n, const double* x, int incx, double* y, int incy)
{
    mathkernel::dcopy(n, FirstElement(x, n, incx), incx, FirstElement(y, n, incy), incy);
}

void StridedCopy(int n, const complexd* x, int incx, complexd* y, int incy)
{
    // The shift to the lowest element is made before the cast, while pointer steps still count
    // whole complex values; the increments passed to zcopy count them too.
    mathkernel::zcopy(n, reinterpret_cast<const double*>(FirstElement(x, n, incx)), incx,
                      reinterpret_cast<double*>(FirstElement(y, n, incy)), incy);
}

CMklOperandLocks::CMklOperandLocks(const CMklArrayBase* const* outputs, int outputCount,
                                   const CMklArrayBase* const* inputs, int inputCount)
{
    for (int i = 0; i < outputCount; ++i)
        m_arrays.push_back(outputs[i]);
    for (int i = 0; i < inputCount; ++i)
        m_arrays.push_back(inputs[i]);
    LockAll();
}

CMklOperandLocks::CMklOperandLocks(std::initializer_list<const CMklArrayBase*> arrays)
    : m_arrays(arrays)
{
    LockAll();
}

void CMklOperandLocks::LockAll()
{
    // Checked before the first lock is taken, so this throw leaves nothing to release.
    for (const CMklArrayBase* a : m_arrays)
        if (!a)
            throw CSorvanException(CSorvanException::kMissingObject);
    std::vector<CMklCriticalSection*> sections;
    for (const CMklArrayBase* a : m_arrays)
        sections.push_back(a->m_lock.get());
    LockTogether(
        sections, [](CMklCriticalSection* s) { s->Lock(); },
        [](CMklCriticalSection* s) { return s->TryLock(); },
        [](CMklCriticalSection* s) { s->Unlock(); });

    // With the arrays held their blocks cannot change under us.
    std::vector<CMklData*> blocks;
    for (const CMklArrayBase* a : m_arrays) {
        CMklData* block = a->GetRawData();
        if (!block) {
            // The destructor does not run when the constructor throws, so the array locks are
            // given back by hand; no block is locked yet.
            for (auto it = sections.rbegin(); it != sections.rend(); ++it)
                (*it)->Unlock();
            throw CSorvanException(CSorvanException::kMissingObject);
        }
        // Remembers the block that gets locked, so that the destructor unlocks this one and need
        // not ask the array again.
        m_blocks.emplace_back(block);
        blocks.push_back(block);
    }
    LockTogether(
        blocks, [](CMklData* b) { b->Lock(); }, [](CMklData* b) { return b->TryLock(); },
        [](CMklData* b) { b->Unlock(); });
    m_bHeld = true;
}

CMklOperandLocks::~CMklOperandLocks()
{
    if (!m_bHeld)
        return;
    // Blocks are unlocked before their pointers are dropped, and the array locks go last.
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
        (*it)->Unlock();
    m_blocks.clear();
    for (auto it = m_arrays.rbegin(); it != m_arrays.rend(); ++it)
        (*it)->m_lock->Unlock();
}

// Construction takes no lock; a null array is reported only when Lock is called.
CMklArrayLock::CMklArrayLock(const CMklArrayBase* array) : m_pArray(array) {}

CMklArrayLock::CMklArrayLock(const CMklVarargin& argument)
    : m_pArray(static_cast<const CMklArrayBase*>(argument))
{
}

void CMklArrayLock::Lock()
{
    // Repeated calls take nothing more, so a single Unlock always undoes them.
    if (m_bHeld)
        return;
    if (!m_pArray)
        throw CSorvanException(CSorvanException::kMissingObject);
    m_pArray->m_lock->Lock();
    CMklData* block = m_pArray->GetRawData();
    if (!block) {
        // m_bHeld is still false, so the destructor would not release this lock.
        m_pArray->m_lock->Unlock();
        throw CSorvanException(CSorvanException::kMissingObject);
    }
    m_block = block;
    m_block->Lock();
    m_bHeld = true;
}

void CMklArrayLock::Unlock()
{
    // Makes an early Unlock compatible with the one in the destructor.
    if (!m_bHeld)
        return;
    m_bHeld = false;
    m_pArray->m_lock->Unlock();
    m_block->Unlock();
    m_block = nullptr;
}

void CMklRawView::ReDimUninitialised(CMklArray& array, int rows, int cols, MklDataType type)
{
    // One array: its own lock is enough, and the shape is read from the block under it (each
    // accessor would take the lock again).
    CMklArrayLock lock(&array);
    lock.Lock();
    const CMklData* block = array.m_data.get();
    // The shortcut needs a block with one owner, no elements, a real type and a map whose entry 1
    // is not 2. Anything else goes through the ordinary ReDim.
    if (!block || block->GetOwners() != 1 || block->GetDimSize(1) * block->GetDimSize(2) != 0 ||
        array.m_map[1] == 2 || type == MklNoType) {
        array.ReDim(rows, cols, type);
        return;
    }
    array.m_data->SetDataType(type);
    array.m_data->SetDimUninitialised(rows, cols);
}

CMklRawView::CMklRawView(const CMklArrayBase* a)
{
    m_nRowInc = a->GetInc(1);
    m_nRowOffset = a->GetOffset(1);
    m_nRows = a->Size(1);
    m_nColInc = a->GetInc(2);
    m_nColOffset = a->GetOffset(2);
    m_nCols = a->Size(2);
    m_nType = a->GetDataType();
    // Position of the array's first element, applied below either to the index pointer or to the
    // data pointer, never to both.
    const long long first = a->_FirstPosition();
    m_block = a->GetRawData();
    if (!m_block)
        throw CSorvanException(CSorvanException::kMissingObject);
    if (a->IsKindOf(&CMklSubArray::classCMklSubArray) && a->GetIndexData())
        m_indexBlock = a->GetIndexData();

    // A single row or column does not move along its unit dimension.
    if (m_nRows == 1)
        m_nRowInc = 0;
    // With the increment at 0, Position ignores that dimension. Otherwise it adds up both:
    // increments 1 and 3 put element (2, 1) at 2 + 3 = 5.
    if (m_nCols == 1)
        m_nColInc = 0;

    // Each flag is set only after its access has succeeded, so the handler returns exactly what
    // was opened.
    try {
        if (m_indexBlock) {
            int* index = nullptr;
            m_indexBlock->AccessData(&index);
            m_bIndexAccessed = true;
            m_pIndex = index + first;
        }
        // Index values count from the start of the whole block, so the data pointer stays
        // unshifted when there is an index block.
        long long offset = m_indexBlock ? 0 : first;
        if (m_nType == MklInteger) {
            m_block->AccessData(&m_pInteger);
            m_pInteger += offset;
        } else if (m_nType == MklDouble) {
            m_block->AccessData(&m_pDouble);
            m_pDouble += offset;
        } else {
            m_block->AccessData(&m_pComplex);
            m_pComplex += offset;
            // A complex block can also be read as doubles, real and imaginary parts alternating.
            m_pDouble = reinterpret_cast<double*>(m_pComplex);
        }
        m_bAccessed = true;

        // Indices come from an array the caller filled: check every one that will be used.
        if (m_pIndex) {
            // Multiplied as long long, since the product of the two dimensions may exceed an int.
            const long long limit =
                static_cast<long long>(m_block->GetDimSize(1)) * m_block->GetDimSize(2);
            for (int j = 0; j < m_nCols; ++j)
                for (int i = 0; i < m_nRows; ++i) {
                    const int k = m_pIndex[Position(i, j)];
                    if (k < 1 || k > limit)
                        throw CMklException(MklIndexError, 6u);
                }
        }
    } catch (...) {
        if (m_bAccessed)
            m_block->UnaccessData();
        if (m_bIndexAccessed)
            m_indexBlock->UnaccessData();
        throw;
    }
}

CMklRawView::~CMklRawView()
{
    if (m_bAccessed)
        m_block->UnaccessData();
    if (m_bIndexAccessed)
        m_indexBlock->UnaccessData();
}

template <class T> T* CMklArrayWalker<T>::Begin()
{
    if (m_bStarted)
        return m_pFirst;
    // Comes before the lock and the view, because both must see the block that the array ends up
    // with.
    m_pArray->RemoveLazyOperations(MklNoType);
    m_lock = std::make_unique<CMklArrayLock>(m_pArray);
    m_lock->Lock();
    // The double and complex forms widen the block as a typed access does.
    if constexpr (!std::is_same_v<T, int>) {
        // This access closes at the end of the scope; the view created next then reads the type as
        // it stands after widening.
        CMklDataAccess<T> widen(m_pArray->GetRawData());
        widen.Begin();
    }
    m_view = std::make_unique<CMklRawView>(m_pArray);
    std::lock_guard<std::mutex> walk(MklWalkLock());
    m_nRowInc = m_view->m_nRowInc;
    m_nRows = m_view->m_nRows;
    m_nColInc = m_view->m_nColInc;
    m_nCols = m_view->m_nCols;
    m_nCount = m_nRows * m_nCols;
    if constexpr (std::is_same_v<T, int>)
        m_pFirst = m_view->m_pInteger;
    else if constexpr (std::is_same_v<T, complexd>)
        m_pFirst = m_view->m_pComplex;
    else
        m_pFirst = m_view->m_pDouble;
    // The view sets only the pointers that fit the block's type, so a mismatch such as an int
    // walker on a double block arrives here as null.
    if (!m_pFirst)
        throw CMklException(MklInternalError, 12u);
    m_bStarted = true;
    return m_pFirst;
}

template <class T> void CMklArrayWalker<T>::End()
{
    // Tests the members as well as the flag: if Begin throws after locking, m_bStarted is false
    // but the lock or view still has to go.
    if (!m_bStarted && !m_view && !m_lock)
        return;
    {
        std::lock_guard<std::mutex> walk(MklWalkLock());
        m_pFirst = nullptr;
        m_nRowInc = m_nRows = m_nColInc = m_nCols = m_nCount = 0;
    }
    // The view ends its data access while the array is still locked, so it must go before the
    // lock.
    m_view.reset();
    m_lock.reset();
    m_bStarted = false;
}

// Begin and End are defined in this source file, so other files can link only against the element
// types instantiated here.
template class CMklArrayWalker<int>;
template class CMklArrayWalker<double>;
template class CMklArrayWalker<complexd>;
