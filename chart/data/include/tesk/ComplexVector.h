/*
 * Pairs a vector that keeps complex samples in a global memory block with a range that holds only
 * a start, a count and a pointer to that vector. Element access through a range adds the start and
 * ends in the vector's own data, so both see the same samples and share one lock count. Each
 * GetBuffer must be matched by a ReleaseBuffer on either of them. The inline accessors check
 * neither the index nor the lock; that is left to the caller.
 */
#pragma once

// A growable vector of complex doubles in a movable memory block, with element-wise arithmetic,
// its own radix-2 FFT (positive exponent, unscaled) and a view over a stretch of it.
// Elements are read and written only while the vector is locked (GetBuffer or Lock(TRUE)).
#include "mfc/Archive.h"
#include "win/GlobalMemory.h"

struct Complex
{
    double re;
    double im;
};

// Declared early because the vector's operators name the range, while the range's inline methods
// need the complete vector class.
class CComplexRange;

class CComplexVector
{
public:
    CComplexVector() = default;
    // Only construction from another vector is barred. To copy one, construct it empty and then
    // assign.
    CComplexVector(const CComplexVector&) = delete;
    virtual ~CComplexVector();

    virtual void Serialize(CArchive& ar);
    virtual void SetSize(int newSize, int growBy = -1);
    virtual void RemoveAll() { SetSize(0); }
    virtual void SetAt(int index, Complex value) { m_pData[index] = value; }
    virtual Complex& ElementAt(int index) { return m_pData[index]; }
    virtual void SetAtGrow(int index, Complex value);
    virtual void RemoveAt(int index, int count = 1);

    int Lock(int flag);
    // Returns the lock count, not just a yes or no, so nested locks can be told from a single one.
    int IsLocked() const { return m_nLock; }
    // A movable block may change address once unlocked, so the pointer must not be kept past the
    // matching ReleaseBuffer.
    Complex* GetBuffer()
    {
        Lock(TRUE);
        return m_pData;
    }
    void ReleaseBuffer() { Lock(FALSE); }
    int GetSize() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    int GetCapacity() const { return m_nMaxSize; }
    void FreeExtra();
    // The size is read before SetAtGrow runs: with 3 elements the value goes to index 3, and 3 is
    // returned.
    int Add(Complex value)
    {
        const int index = m_nSize;
        SetAtGrow(index, value);
        return index;
    }

    Complex GetAt(int index) const { return m_pData[index]; }
    Complex operator[](int index) const { return m_pData[index]; }
    Complex& operator[](int index) { return ElementAt(index); }

    static HGLOBAL Alloc(int count);
    static HGLOBAL ReAlloc(HGLOBAL block, int count);
    static void Free(HGLOBAL block);

    CComplexVector& Zero();
    CComplexVector& SetRealPart(double value);
    CComplexVector& SetImagPart(double value);
    CComplexVector& AddValue(double value);
    CComplexVector& operator*=(double value);
    CComplexVector& operator/=(double value);
    CComplexVector& operator*=(const CComplexVector& other);
    CComplexVector& operator/=(const CComplexVector& other);
    CComplexVector& operator*=(const CComplexRange& other);
    CComplexVector& operator/=(const CComplexRange& other);
    CComplexVector& operator=(const CComplexVector& source);
    CComplexVector& operator=(const CComplexRange& source);
    CComplexVector& Conjugate();
    CComplexVector& exp();
    CComplexVector& exp_real();
    CComplexVector& MirrorReal();
    CComplexVector& TimeShiftFFT();
    // Sizes must be powers of two of at least 2; other sizes leave the vector unchanged.
    CComplexVector& FFT();
    CComplexVector& IFFT();
    // The vector's own view; a reference from an earlier call is no longer valid.
    CComplexRange& operator()(int start, int count);

private:
    friend class CComplexRange;
    // Unlocks to 0 and returns the old count, to be restored with RelockTo.
    int UnlockAll();
    // Restoring the saved count keeps callers' nested locks balanced: a count of 2 drops to 0 and
    // comes back as 2, so their later ReleaseBuffer calls still match.
    void RelockTo(int count);
    void MultiplyBy(const Complex* other, int count);
    void DivideBy(const Complex* other, int count);
    void CopyFrom(const Complex* source, int count);

    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
    int m_nLock = 0;
    CComplexRange* m_pRange = nullptr;
    // Starts null and is used by the accessors as it stands, so a new vector needs a size and a
    // lock before an element is touched.
    Complex* m_pData = nullptr;
    HGLOBAL m_hData = nullptr;
    HGLOBAL m_hTwiddle = nullptr;
};

// Does not own the vector, which must outlive every range over it.
class CComplexRange
{
public:
    // The count is taken once; if the vector is resized later, the range keeps the old count until
    // ResetRange or SetRange is called.
    explicit CComplexRange(CComplexVector& vector) : m_nCount(vector.GetSize()), m_pVector(&vector)
    {
    }
    CComplexRange(int start, int count, CComplexVector& vector)
        : m_nStart(start), m_nCount(count), m_pVector(&vector)
    {
    }
    // Copy construction makes a second view of the same elements, whereas assignment copies sample
    // values into the viewed vector.
    CComplexRange(const CComplexRange&) = default;
    virtual ~CComplexRange() = default;

    virtual void SetAt(int index, Complex value) { m_pVector->SetAt(m_nStart + index, value); }
    virtual Complex& ElementAt(int index) { return m_pVector->ElementAt(m_nStart + index); }

    void SetRange(int start, int count)
    {
        m_nStart = start;
        m_nCount = count;
    }
    // The start counts from the vector's beginning, not from the current range: on a range
    // starting at 10, (2, 4) selects elements 2 to 5, not 12 to 15.
    CComplexRange& operator()(int start, int count)
    {
        SetRange(start, count);
        return *this;
    }
    void ResetRange() { SetRange(0, m_pVector->GetSize()); }
    int GetSize() const { return m_nCount; }
    int GetStart() const { return m_nStart; }
    // Takes a lock on the whole vector first, since the address to which the start is added is
    // valid only while locked.
    Complex* GetBuffer() { return m_pVector->GetBuffer() + m_nStart; }
    void ReleaseBuffer() { m_pVector->ReleaseBuffer(); }

    Complex GetAt(int index) const { return m_pVector->m_pData[m_nStart + index]; }
    Complex operator[](int index) const { return GetAt(index); }
    Complex& operator[](int index) { return ElementAt(index); }

    CComplexRange& Zero();
    CComplexRange& SetRealPart(double value);
    CComplexRange& SetImagPart(double value);
    CComplexRange& AddValue(double value);
    CComplexRange& exp();
    CComplexRange& exp_real();
    CComplexRange& operator*=(double value);
    CComplexRange& operator/=(double value);
    CComplexRange& operator*=(const CComplexRange& other);
    CComplexRange& operator/=(const CComplexRange& other);
    CComplexRange& operator*=(const CComplexVector& other);
    CComplexRange& operator/=(const CComplexVector& other);
    // Resizes the vector to start + the source's count, then copies this range's count.
    CComplexRange& operator=(const CComplexRange& source);
    CComplexRange& operator=(const CComplexVector& source);

private:
    friend class CComplexVector;
    template <class F> CComplexRange& ForEach(F f);
    void CopyIn(const Complex* source, int sourceCount);

    int m_nStart = 0;
    int m_nCount = 0;
    CComplexVector* m_pVector;
};
