/*
 * Applies arithmetic in place to a window of a CDoubleArray, given by a start and a count. The
 * range holds a pointer to the array, so changes are seen through other ranges over it, and
 * indexes are relative to the start. Operators that take a second range or array loop over this
 * range's own count, so the operand needs at least that many elements. Assignment copies values
 * into the array, unless the range has no array yet.
 */
#include "tesk/FloatArray.h"

#include <cmath>
#include <vector>

void CDoubleRange::ResetRange()
{
    m_nStart = 0;
    m_nCount = m_pArray != nullptr ? m_pArray->GetSize() : 0;
}

void CDoubleRange::SetRange(int start, int count)
{
    m_nStart = start;
    m_nCount = count;
}

CDoubleRange CDoubleRange::operator()(int start, int count)
{
    // The copy shares the array, so writing to the result changes this range's data too. The new
    // start counts from the beginning of the array: (5, 3) on a range starting at 10 begins at
    // element 5.
    CDoubleRange range(*this);
    range.SetRange(start, count);
    return range;
}

void CDoubleRange::SetAt(int index, double value)
{
    m_pArray->SetAt(m_nStart + index, value);
}

double& CDoubleRange::ElementAt(int index)
{
    return m_pArray->ElementAt(m_nStart + index);
}

CDoubleRange& CDoubleRange::operator*=(double value)
{
    for (int i = 0; i < m_nCount; ++i)
        ElementAt(i) *= value;
    return *this;
}

CDoubleRange& CDoubleRange::operator/=(double value)
{
    for (int i = 0; i < m_nCount; ++i)
        ElementAt(i) /= value;
    return *this;
}

CDoubleRange& CDoubleRange::operator*=(const CDoubleRange& other)
{
    for (int i = 0; i < m_nCount; ++i)
        ElementAt(i) *= other.GetAt(i);
    return *this;
}

CDoubleRange& CDoubleRange::operator/=(const CDoubleRange& other)
{
    for (int i = 0; i < m_nCount; ++i)
        ElementAt(i) /= other.GetAt(i);
    return *this;
}

CDoubleRange& CDoubleRange::operator*=(const CDoubleArray& other)
{
    for (int i = 0; i < m_nCount; ++i)
        ElementAt(i) *= other.GetAt(i);
    return *this;
}

CDoubleRange& CDoubleRange::operator/=(const CDoubleArray& other)
{
    for (int i = 0; i < m_nCount; ++i)
        ElementAt(i) /= other.GetAt(i);
    return *this;
}

CDoubleRange& CDoubleRange::AddValue(double value)
{
    for (int i = 0; i < m_nCount; ++i)
        ElementAt(i) += value;
    return *this;
}

CDoubleRange& CDoubleRange::exp()
{
    for (int i = 0; i < m_nCount; ++i)
        ElementAt(i) = std::exp(ElementAt(i));
    return *this;
}

CDoubleRange& CDoubleRange::Zero()
{
    for (int i = 0; i < m_nCount; ++i)
        ElementAt(i) = 0.0;
    return *this;
}

void CDoubleRange::CopyIn(const double* source, int sourceCount)
{
    // The source may view the same array, which the resize below can move: copy it out first.
    std::vector<double> values(source, source + std::max(0, std::min(sourceCount, m_nCount)));
    // The array is sized to end where the source's data would: start 2 and 3 source values give
    // size 5. Of those values at most m_nCount are written.
    m_pArray->SetSize(m_nStart + sourceCount);
    for (std::size_t i = 0; i < values.size(); ++i)
        SetAt(static_cast<int>(i), values[i]);
}

CDoubleRange& CDoubleRange::operator=(const CDoubleRange& source)
{
    if (this == &source)
        return *this;
    // A range without an array becomes a view of the source's array, and no values are copied.
    if (m_pArray == nullptr) {
        m_nStart = source.m_nStart;
        m_nCount = source.m_nCount;
        m_pArray = source.m_pArray;
        return *this;
    }
    CopyIn(source.m_pArray->GetData() + source.m_nStart, source.m_nCount);
    return *this;
}

CDoubleRange& CDoubleRange::operator=(const CDoubleArray& source)
{
    CopyIn(source.GetData(), source.GetSize());
    return *this;
}
