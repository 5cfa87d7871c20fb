#pragma once

// Helpers shared by the mkl functions; none is exported.

#include "MklOperandLocks.h"
#include "arraymath/MklArray.h"
#include "arraymath/MklException.h"
#include "arraymath/MklVarargin.h"

namespace mkl {
namespace detail {

// X becomes an owning, untransposed array of the given type showing x's elements; it shares
// x's block when nothing needs to change.
void PrepareOperand(const CMklArrayBase* x, CMklArray& X, MklDataType type, const char* name);

// Both operands at the larger of their types; integers are refused for the named function.
void PrepareOperands(const CMklArrayBase* a, const CMklArrayBase* b, CMklArray& A, CMklArray& B,
                     const char* name, int checkSizes);

// y := y + alpha * x, through _DoCallback on y.
void Axpy(CMklArrayBase* y, const CMklVarargin& x, complexd alpha);

// Reads the elements of an owning, untransposed array without copying its block.
template <class T> class Reader
{
public:
    explicit Reader(const CMklArray& a) : m_lock(&a)
    {
        m_lock.Lock();
        if (a.IsTransposed() || a.IsEmpty())
            throw CMklException(MklEmptyArray, 1u);
        m_pData = static_cast<const T*>(a.GetRawData()->RawPointer());
    }
    const T* get() const { return m_pData; }
    const T& operator[](long long k) const { return m_pData[k]; }

private:
    CMklArrayLock m_lock;
    const T* m_pData = nullptr;
};

// Write access to an array for a scope.
template <class T> class Writer
{
public:
    explicit Writer(CMklArray& a) : m_array(a) { m_array.AccessData(&m_pData); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { m_array.UnaccessData(); }
    T* get() const { return m_pData; }
    T& operator[](long long k) const { return m_pData[k]; }

private:
    CMklArray& m_array;
    T* m_pData = nullptr;
};

// Index ranges for the library's own use.
struct Span : CMklRange
{
    Span(int start, int end) : CMklRange(start, 1, end, MklIndexRange) {}
};
struct All : CMklRange
{
    All() : CMklRange() {}
};
struct ValueRange : CMklRange
{
    ValueRange(double start, double inc, double end) : CMklRange(start, inc, end) {}
};

template <class A> int Rows(const A& a)
{
    return a.Size(1);
}
template <class A> int Cols(const A& a)
{
    return a.Size(2);
}

} // namespace detail
} // namespace mkl
