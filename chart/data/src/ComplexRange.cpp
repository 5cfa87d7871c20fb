/*
 * Does arithmetic and assignment on a window of a CComplexVector, given by a start and a count.
 * The in-place operations hand a lambda to ForEach, which keeps the vector locked while it visits
 * the elements; a second operand is locked as well, so that its data pointer exists and stays put.
 * Assignments copy the source values out under a lock, release it, and let CopyIn resize the
 * vector and store them.
 */
#include "tesk/ComplexVector.h"

#include <cmath>
#include <vector>

namespace {

Complex Product(Complex a, Complex b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// Multiplies by the conjugate of b over its squared magnitude: (1+2i) / (3+4i) is (11+2i) / 25, or
// 0.44+0.08i.
Complex Quotient(Complex a, Complex b)
{
    const double magnitude = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / magnitude, (a.im * b.re - a.re * b.im) / magnitude};
}

} // namespace

// Calls f with each element and its offset within the range, not within the vector, so that
// operands can be indexed from 0.
template <class F> CComplexRange& CComplexRange::ForEach(F f)
{
    m_pVector->Lock(TRUE);
    try {
        for (int i = 0; i < m_nCount; ++i)
            f(m_pVector->m_pData[m_nStart + i], i);
    } catch (...) {
        // Gives the lock back before the exception goes on, which keeps the vector's lock count
        // balanced.
        m_pVector->Lock(FALSE);
        throw;
    }
    m_pVector->Lock(FALSE);
    return *this;
}

CComplexRange& CComplexRange::Zero()
{
    return ForEach([](Complex& z, int) { z = {0.0, 0.0}; });
}

CComplexRange& CComplexRange::SetRealPart(double value)
{
    return ForEach([value](Complex& z, int) { z.re = value; });
}

CComplexRange& CComplexRange::SetImagPart(double value)
{
    return ForEach([value](Complex& z, int) { z.im = value; });
}

CComplexRange& CComplexRange::AddValue(double value)
{
    return ForEach([value](Complex& z, int) { z.re += value; });
}

CComplexRange& CComplexRange::exp()
{
    return ForEach([](Complex& z, int) {
        const double magnitude = std::exp(z.re);
        z = {magnitude * std::cos(z.im), magnitude * std::sin(z.im)};
    });
}

// Unlike exp(), leaves the imaginary part as it is.
CComplexRange& CComplexRange::exp_real()
{
    return ForEach([](Complex& z, int) { z.re = std::exp(z.re); });
}

CComplexRange& CComplexRange::operator*=(double value)
{
    return ForEach([value](Complex& z, int) {
        z.re *= value;
        z.im *= value;
    });
}

CComplexRange& CComplexRange::operator/=(double value)
{
    return ForEach([value](Complex& z, int) {
        z.re /= value;
        z.im /= value;
    });
}

// This range's count decides how many elements are read, so the other must supply at least as many
// from its start. Both may view one vector, because locks nest.
CComplexRange& CComplexRange::operator*=(const CComplexRange& other)
{
    CComplexVector& source = *other.m_pVector;
    source.Lock(TRUE);
    const Complex* b = source.m_pData + other.m_nStart;
    ForEach([b](Complex& z, int i) { z = Product(z, b[i]); });
    source.Lock(FALSE);
    return *this;
}

CComplexRange& CComplexRange::operator/=(const CComplexRange& other)
{
    CComplexVector& source = *other.m_pVector;
    source.Lock(TRUE);
    const Complex* b = source.m_pData + other.m_nStart;
    ForEach([b](Complex& z, int i) { z = Quotient(z, b[i]); });
    source.Lock(FALSE);
    return *this;
}

CComplexRange& CComplexRange::operator*=(const CComplexVector& other)
{
    // Lock changes the lock count and data pointer, so the const has to go although the values are
    // only read.
    auto& source = const_cast<CComplexVector&>(other);
    source.Lock(TRUE);
    const Complex* b = source.m_pData;
    ForEach([b](Complex& z, int i) { z = Product(z, b[i]); });
    source.Lock(FALSE);
    return *this;
}

CComplexRange& CComplexRange::operator/=(const CComplexVector& other)
{
    auto& source = const_cast<CComplexVector&>(other);
    source.Lock(TRUE);
    const Complex* b = source.m_pData;
    ForEach([b](Complex& z, int i) { z = Quotient(z, b[i]); });
    source.Lock(FALSE);
    return *this;
}

void CComplexRange::CopyIn(const Complex* source, int sourceCount)
{
    // Copied out first: the source may be this vector, whose block the resize can move.
    std::vector<Complex> values(source, source + std::max(0, std::min(sourceCount, m_nCount)));
    // The new size follows the full source length, not the clamped copy: start 4 and five source
    // values give nine elements. The lock comes afterwards, to fetch the address of the resized
    // block.
    m_pVector->SetSize(m_nStart + sourceCount);
    m_pVector->Lock(TRUE);
    for (std::size_t i = 0; i < values.size(); ++i)
        m_pVector->m_pData[m_nStart + static_cast<int>(i)] = values[i];
    m_pVector->Lock(FALSE);
}

CComplexRange& CComplexRange::operator=(const CComplexRange& source)
{
    if (this == &source)
        return *this;
    CComplexVector& from = *source.m_pVector;
    from.Lock(TRUE);
    std::vector<Complex> values(from.m_pData + source.m_nStart,
                                from.m_pData + source.m_nStart + source.m_nCount);
    // Released before CopyIn, which may resize this same vector.
    from.Lock(FALSE);
    CopyIn(values.data(), static_cast<int>(values.size()));
    return *this;
}

CComplexRange& CComplexRange::operator=(const CComplexVector& source)
{
    auto& from = const_cast<CComplexVector&>(source);
    from.Lock(TRUE);
    std::vector<Complex> values(from.m_pData, from.m_pData + from.m_nSize);
    from.Lock(FALSE);
    CopyIn(values.data(), static_cast<int>(values.size()));
    return *this;
}
