/*
 * Keeps a growable array of complex numbers in a movable global memory block, with element-wise
 * arithmetic, an in-place FFT and archive storage. The data pointer exists only while the nested
 * lock count is above zero, so methods lock before they touch elements, and a resize that may move
 * the block drops all locks and takes them again afterwards. Capacity can exceed the size, which
 * makes later growth cheap. The FFT caches its factors in a second block, and IFFT is built on
 * FFT. Ranges handed out by operator() belong to the vector.
 */
#include "tesk/ComplexVector.h"

#include "tesk/NumberArray.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Locks a vector for the length of a scope.
class ScopedLock
{
public:
    // If Lock throws, this destructor does not run; Lock has then already taken its own count
    // back.
    explicit ScopedLock(CComplexVector& vector) : m_vector(vector) { m_vector.Lock(TRUE); }
    ~ScopedLock() { m_vector.Lock(FALSE); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CComplexVector& m_vector;
};

Complex Product(Complex a, Complex b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// a / b: the product with the conjugate over the squared magnitude.
Complex Quotient(Complex a, Complex b)
{
    const double magnitude = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / magnitude, (a.im * b.re - a.re * b.im) / magnitude};
}

} // namespace

CComplexVector::~CComplexVector()
{
    while (m_nLock > 0) {
        try {
            Lock(FALSE);
        } catch (...) {
            // A failed unlock restores the count, so without this exit the loop would never end.
            break;
        }
    }
    // Called directly because Free can throw, which a destructor must not do.
    GlobalFree(m_hData);
    GlobalFree(m_hTwiddle);
    delete m_pRange;
}

// The block is movable, so the result is a handle that needs GlobalLock, and its contents start
// out undefined.
HGLOBAL CComplexVector::Alloc(int count)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<std::size_t>(count) * sizeof(Complex));
    if (block == nullptr)
        throw CMemoryException();
    return block;
}

// On failure the old block and its handle remain valid, which lets callers relock it before
// passing the exception on.
HGLOBAL CComplexVector::ReAlloc(HGLOBAL block, int count)
{
    HGLOBAL resized =
        GlobalReAlloc(block, static_cast<std::size_t>(count) * sizeof(Complex), GMEM_MOVEABLE);
    if (resized == nullptr)
        throw CMemoryException();
    return resized;
}

void CComplexVector::Free(HGLOBAL block)
{
    // GlobalFree returns null on success and the handle on failure.
    if (block != nullptr && GlobalFree(block) != nullptr)
        throw CMemoryException();
}

// Counts nested locks, while the block itself is locked just once: the first lock fetches the
// address and the last unlock drops it. Without a block only the count moves and m_pData stays
// null. Unlocking at zero does nothing.
int CComplexVector::Lock(int flag)
{
    if (flag) {
        ++m_nLock;
        if (m_pData == nullptr && m_hData != nullptr) {
            m_pData = static_cast<Complex*>(GlobalLock(m_hData));
            if (m_pData == nullptr) {
                --m_nLock;
                throw CMemoryException();
            }
        }
    } else if (m_nLock > 0) {
        --m_nLock;
        if (m_nLock == 0 && m_pData != nullptr) {
            // GlobalUnlock returns non-zero while the block's own lock count is still above zero.
            if (GlobalUnlock(m_hData)) {
                // Somebody else still holds the block: the pointer stays valid, so keep it.
                ++m_nLock;
                throw CMemoryException();
            }
            m_pData = nullptr;
        }
    }
    return flag;
}

// Returns the old count, which the caller hands to RelockTo once the block has been resized.
int CComplexVector::UnlockAll()
{
    const int old = m_nLock;
    while (m_nLock > 0)
        Lock(FALSE);
    return old;
}

void CComplexVector::RelockTo(int count)
{
    while (m_nLock < count)
        Lock(TRUE);
}

// Frees the block for sizes of zero or less, allocates exactly on first use, only changes the size
// while the capacity suffices, and otherwise reallocates. A growBy of -1 keeps the present step.
// Elements gained are not initialised.
void CComplexVector::SetSize(int newSize, int growBy)
{
    if (growBy != -1)
        m_nGrowBy = growBy;
    if (newSize <= 0) {
        const int locks = UnlockAll();
        Free(m_hData);
        m_hData = nullptr;
        m_nSize = m_nMaxSize = 0;
        // The count comes back so that a caller's later unlock still balances.
        m_nLock = locks;
    } else if (m_hData == nullptr) {
        const int locks = m_nLock;
        // Locks may have been counted while there was no block. Starting again from zero makes
        // RelockTo really call Lock and so fetch the new address.
        m_nLock = 0;
        m_hData = Alloc(newSize);
        m_nSize = m_nMaxSize = newSize;
        RelockTo(locks);
    } else if (newSize <= m_nMaxSize) {
        m_nSize = newSize;
    } else {
        // Summed in 64 bits so that it cannot overflow an int. With capacity 100 and step 50, a
        // request for 101 reserves 150, and one for 400 reserves 400.
        const long long grown = static_cast<long long>(m_nMaxSize) + std::max(m_nGrowBy, 0);
        const int newMax =
            static_cast<int>(std::min<long long>(std::max<long long>(newSize, grown), 0x7FFFFFF));
        // Reallocation may move the block, so the old address must be given up first.
        const int locks = UnlockAll();
        try {
            m_hData = ReAlloc(m_hData, newMax);
        } catch (...) {
            RelockTo(locks);
            throw;
        }
        m_nMaxSize = newMax;
        m_nSize = newSize;
        RelockTo(locks);
    }
}

void CComplexVector::FreeExtra()
{
    if (m_nSize == m_nMaxSize)
        return;
    // RemoveAt can empty the vector and leave the block in place; SetSize(0) then frees it instead
    // of reallocating to zero bytes.
    if (m_nSize == 0) {
        SetSize(0);
        return;
    }
    const int locks = UnlockAll();
    try {
        m_hData = ReAlloc(m_hData, m_nSize);
    } catch (...) {
        RelockTo(locks);
        throw;
    }
    m_nMaxSize = m_nSize;
    RelockTo(locks);
}

void CComplexVector::SetAtGrow(int index, Complex value)
{
    // Must precede the lock, since the data pointer may change. Storing at 9 in a vector of 5
    // gives size 10 and leaves elements 5 to 8 unset.
    if (index >= m_nSize)
        SetSize(index + 1);
    ScopedLock lock(*this);
    SetAt(index, value);
}

// Closes the gap by moving the tail down: with size 10, removing 3 at index 2 moves five elements
// from 5 to 2. The caller keeps index + count within the size. Capacity stays until FreeExtra.
void CComplexVector::RemoveAt(int index, int count)
{
    {
        ScopedLock lock(*this);
        const int moved = m_nSize - (index + count);
        if (moved > 0)
            std::memmove(m_pData + index, m_pData + index + count,
                         static_cast<std::size_t>(moved) * sizeof(Complex));
    }
    m_nSize -= count;
}

CComplexVector& CComplexVector::Zero()
{
    if (m_nSize == 0)
        return *this;
    ScopedLock lock(*this);
    for (int i = 0; i < m_nSize; ++i)
        m_pData[i] = {0.0, 0.0};
    return *this;
}

CComplexVector& CComplexVector::SetRealPart(double value)
{
    ScopedLock lock(*this);
    for (int i = 0; i < m_nSize; ++i)
        m_pData[i].re = value;
    return *this;
}

CComplexVector& CComplexVector::SetImagPart(double value)
{
    ScopedLock lock(*this);
    for (int i = 0; i < m_nSize; ++i)
        m_pData[i].im = value;
    return *this;
}

CComplexVector& CComplexVector::AddValue(double value)
{
    ScopedLock lock(*this);
    for (int i = 0; i < m_nSize; ++i)
        m_pData[i].re += value;
    return *this;
}

CComplexVector& CComplexVector::operator*=(double value)
{
    ScopedLock lock(*this);
    for (int i = 0; i < m_nSize; ++i) {
        m_pData[i].re *= value;
        m_pData[i].im *= value;
    }
    return *this;
}

CComplexVector& CComplexVector::operator/=(double value)
{
    ScopedLock lock(*this);
    for (int i = 0; i < m_nSize; ++i) {
        m_pData[i].re /= value;
        m_pData[i].im /= value;
    }
    return *this;
}

// Both blocks must already be locked. Product takes its operands by value, so multiplying a vector
// by itself works.
void CComplexVector::MultiplyBy(const Complex* other, int count)
{
    for (int i = 0; i < count; ++i)
        m_pData[i] = Product(m_pData[i], other[i]);
}

void CComplexVector::DivideBy(const Complex* other, int count)
{
    for (int i = 0; i < count; ++i)
        m_pData[i] = Quotient(m_pData[i], other[i]);
}

// The other vector must hold at least m_nSize elements.
CComplexVector& CComplexVector::operator*=(const CComplexVector& other)
{
    auto& source = const_cast<CComplexVector&>(other);
    ScopedLock lock(*this);
    ScopedLock sourceLock(source);
    MultiplyBy(source.m_pData, m_nSize);
    return *this;
}

CComplexVector& CComplexVector::operator/=(const CComplexVector& other)
{
    auto& source = const_cast<CComplexVector&>(other);
    ScopedLock lock(*this);
    ScopedLock sourceLock(source);
    DivideBy(source.m_pData, m_nSize);
    return *this;
}

CComplexVector& CComplexVector::operator*=(const CComplexRange& other)
{
    CComplexVector& source = *other.m_pVector;
    ScopedLock lock(*this);
    ScopedLock sourceLock(source);
    MultiplyBy(source.m_pData + other.m_nStart, m_nSize);
    return *this;
}

CComplexVector& CComplexVector::operator/=(const CComplexRange& other)
{
    CComplexVector& source = *other.m_pVector;
    ScopedLock lock(*this);
    ScopedLock sourceLock(source);
    DivideBy(source.m_pData + other.m_nStart, m_nSize);
    return *this;
}

void CComplexVector::CopyFrom(const Complex* source, int count)
{
    // The source may lie in this vector's own block, which the resize can move.
    std::vector<Complex> values(source, source + count);
    SetSize(count);
    // SetSize(0) has freed the block, so there is no address to copy to.
    if (count == 0)
        return;
    ScopedLock lock(*this);
    std::memcpy(m_pData, values.data(), values.size() * sizeof(Complex));
}

CComplexVector& CComplexVector::operator=(const CComplexVector& source)
{
    if (this == &source)
        return *this;
    auto& from = const_cast<CComplexVector&>(source);
    std::vector<Complex> values;
    {
        ScopedLock lock(from);
        values.assign(from.m_pData, from.m_pData + from.m_nSize);
    }
    CopyFrom(values.data(), static_cast<int>(values.size()));
    return *this;
}

// The range may view this very vector: v = v(2, 3) copies the three values out before the vector
// shrinks to them.
CComplexVector& CComplexVector::operator=(const CComplexRange& source)
{
    CComplexVector& from = *source.m_pVector;
    std::vector<Complex> values;
    {
        ScopedLock lock(from);
        values.assign(from.m_pData + source.m_nStart,
                      from.m_pData + source.m_nStart + source.m_nCount);
    }
    CopyFrom(values.data(), static_cast<int>(values.size()));
    return *this;
}

CComplexVector& CComplexVector::Conjugate()
{
    ScopedLock lock(*this);
    for (int i = 0; i < m_nSize; ++i)
        m_pData[i].im = -m_pData[i].im;
    return *this;
}

CComplexVector& CComplexVector::exp()
{
    ScopedLock lock(*this);
    for (int i = 0; i < m_nSize; ++i) {
        const double magnitude = std::exp(m_pData[i].re);
        const double angle = m_pData[i].im;
        m_pData[i] = {magnitude * std::cos(angle), magnitude * std::sin(angle)};
    }
    return *this;
}

CComplexVector& CComplexVector::exp_real()
{
    ScopedLock lock(*this);
    for (int i = 0; i < m_nSize; ++i)
        m_pData[i].re = std::exp(m_pData[i].re);
    return *this;
}

// Makes the real parts symmetric about the middle: with 8 elements, 5, 6 and 7 take those of 3, 2
// and 1. Elements 0 and 4 and the imaginary parts stay.
CComplexVector& CComplexVector::MirrorReal()
{
    ScopedLock lock(*this);
    const int half = m_nSize / 2;
    for (int k = 1; k < half; ++k)
        m_pData[half + k].re = m_pData[half - k].re;
    return *this;
}

// Negating the odd elements multiplies element k by (-1)^k, which for an even length shifts the
// transform by half that length.
CComplexVector& CComplexVector::TimeShiftFFT()
{
    ScopedLock lock(*this);
    for (int i = 1; i < m_nSize; i += 2) {
        m_pData[i].re = -m_pData[i].re;
        m_pData[i].im = -m_pData[i].im;
    }
    return *this;
}

// Unscaled in-place radix-2 transform with a positive exponent: X[k] sums x[j] * e^(+2πi*jk/n), so
// {0, 1, 0, 0} becomes {1, i, -1, -i}.
CComplexVector& CComplexVector::FFT()
{
    const int n = m_nSize;
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 12 & 11 is 8. Other
    // lengths leave the data unchanged.
    if (n < 2 || (n & (n - 1)) != 0)
        return *this;
    const int m = n / 2;
    const std::size_t tableBytes = static_cast<std::size_t>(m) * sizeof(Complex);
    bool rebuild = false;
    if (m_hTwiddle == nullptr) {
        m_hTwiddle = Alloc(m);
        rebuild = true;
    } else if (GlobalSize(m_hTwiddle) != tableBytes) {
        m_hTwiddle = ReAlloc(m_hTwiddle, m);
        rebuild = true;
    }

    ScopedLock lock(*this);
    auto* w = static_cast<Complex*>(GlobalLock(m_hTwiddle));
    if (w == nullptr)
        throw CMemoryException();

    if (rebuild) {
        int bits = 0; // the bits of m below its highest: m = 2^bits
        while ((1 << (bits + 1)) <= m)
            ++bits;
        // Angles are stored in bit-reversed order so that each stage can index them by group
        // number. For n = 8 the multipliers of 2π/8 are 0, 2, 1, 3.
        for (int k = 0; k < m; ++k) {
            int reversed = 0;
            for (int b = 0; b < bits; ++b)
                if (k & (1 << b))
                    reversed |= 1 << (bits - 1 - b);
            const double theta = 2.0 * std::numbers::pi * reversed / n;
            w[k] = {std::cos(theta), std::sin(theta)};
        }
    }

    Complex* x = m_pData;
    // Each stage halves the span and doubles the groups, from one group of n elements down to n/2
    // pairs, with one factor per group.
    for (int span = m; span >= 1; span /= 2) {
        for (int group = 0, start = 0; start < n; ++group, start += 2 * span) {
            const Complex factor = w[group];
            for (int j = start; j < start + span; ++j) {
                const Complex a = x[j];
                const Complex t = Product(factor, x[j + span]);
                x[j] = {a.re + t.re, a.im + t.im};
                x[j + span] = {a.re - t.re, a.im - t.im};
            }
        }
    }

    // The stages leave results in bit-reversed order. Here j counts along as the reversal of i,
    // for n = 8 as 0, 4, 2, 6, 1, 5, 3, and i < j swaps each pair once. The last index is its own
    // reversal; stepping j past it would take k to 0 and never leave the inner loop.
    for (int i = 0, j = 0; i < n - 1; ++i) {
        if (i < j)
            std::swap(x[i], x[j]);
        int k = m;
        while (j >= k) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    GlobalUnlock(m_hTwiddle);
    return *this;
}

// Uses the identity that the inverse is the conjugate of FFT applied to the conjugate, divided by
// n.
CComplexVector& CComplexVector::IFFT()
{
    const int n = m_nSize;
    // Repeats FFT's test, because FFT would return untouched data that the division below would
    // still scale.
    if (n < 2 || (n & (n - 1)) != 0)
        return *this;
    ScopedLock lock(*this);
    Conjugate();
    FFT();
    Conjugate();
    *this /= static_cast<double>(n);
    return *this;
}

// The vector keeps one range at a time. The reference lasts until the next call on this vector or
// its destruction, so two from the same vector cannot be used together.
CComplexRange& CComplexVector::operator()(int start, int count)
{
    delete m_pRange;
    // Cleared so that the destructor does not delete the old range again if new throws.
    m_pRange = nullptr;
    m_pRange = new CComplexRange(start, count, *this);
    return *m_pRange;
}

void CComplexVector::Serialize(CArchive& ar)
{
    ScopedLock lock(*this);
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(m_nSize);
        for (int i = 0; i < m_nSize; ++i)
            ar << m_pData[i].re << m_pData[i].im;
        return;
    }
    const int count = tesk_detail::ReadRecordCount(ar);
    // Read into a buffer first, so an exception during the reading leaves the vector's contents as
    // they were.
    std::vector<unsigned char> bytes;
    tesk_detail::ReadRecordValues(ar, static_cast<std::size_t>(count), sizeof(Complex), bytes);
    // Restores the lock held by this scope, so m_pData already points at the resized block for the
    // copy.
    SetSize(count);
    if (count > 0)
        std::memcpy(m_pData, bytes.data(), bytes.size());
}
