#pragma once

// Growable arrays of floats and doubles, the sample store of plots and cubes, and a view over a
// stretch of a double array with element-wise arithmetic.
#include "tesk/NumberArray.h"

class CFloatArray : public TNumberArray<float>
{
public:
    CFloatArray() = default;
    CFloatArray(const CFloatArray& source) : TNumberArray<float>() { CopyFrom(source); }
    CFloatArray& operator=(const CFloatArray& source)
    {
        if (this != &source)
            CopyFrom(source);
        return *this;
    }

    using TNumberArray<float>::InsertAt;
    // Opens a gap of zeros, then copies the source in.
    virtual void InsertAt(int index, const CFloatArray* source);
};

class CDoubleArray : public TNumberArray<double>
{
public:
    CDoubleArray() = default;

    using TNumberArray<double>::InsertAt;
    // Opens a gap filled with the source's first element, then copies the source in.
    virtual void InsertAt(int index, const CDoubleArray* source);
};

class CDoubleRange
{
public:
    CDoubleRange() = default;
    explicit CDoubleRange(CDoubleArray& array) : m_nCount(array.GetSize()), m_pArray(&array) {}
    CDoubleRange(int start, int count, CDoubleArray& array)
        : m_nStart(start), m_nCount(count), m_pArray(&array)
    {
    }
    CDoubleRange(const CDoubleRange&) = default;
    virtual ~CDoubleRange() = default;

    virtual void ResetRange();
    virtual void SetRange(int start, int count);
    virtual CDoubleRange operator()(int start, int count);
    virtual void SetAt(int index, double value);
    virtual double& ElementAt(int index);

    int GetStart() const { return m_nStart; }
    int GetSize() const { return m_nCount; }
    CDoubleArray* GetArray() const { return m_pArray; }
    double GetAt(int index) const { return m_pArray->GetAt(m_nStart + index); }

    CDoubleRange& operator*=(double value);
    CDoubleRange& operator/=(double value);
    CDoubleRange& operator*=(const CDoubleRange& other);
    CDoubleRange& operator/=(const CDoubleRange& other);
    CDoubleRange& operator*=(const CDoubleArray& other);
    CDoubleRange& operator/=(const CDoubleArray& other);
    CDoubleRange& AddValue(double value);
    CDoubleRange& exp();
    CDoubleRange& Zero();
    // Resizes the viewed array to start + the source's count, then copies this range's count.
    CDoubleRange& operator=(const CDoubleRange& source);
    CDoubleRange& operator=(const CDoubleArray& source);

private:
    void CopyIn(const double* source, int sourceCount);

    int m_nStart = 0;
    int m_nCount = 0;
    CDoubleArray* m_pArray = nullptr;
};
